// Showing, enabling and repainting windows.
#include "pm_private.h"

using namespace os2pm;

/* Shows or hides a window. Showing also turns its painting back on after
   WinEnableWindowUpdate(FALSE), as on OS/2, where both are one flag. */
BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    if (fShow)
        widget->setUpdatesEnabled(true);
    widget->setVisible(fShow != FALSE);
    return TRUE;
}

/* Enables or disables a window for input. */
BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setEnabled(fEnable != FALSE);
    return TRUE;
}

/* TRUE when the window takes input. */
BOOL APIENTRY WinIsWindowEnabled(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    return widget && widget->isEnabled();
}

/* TRUE when the window and all its parents are shown and painting; a window whose painting
   WinEnableWindowUpdate turned off counts as not visible, as on OS/2. */
BOOL APIENTRY WinIsWindowVisible(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    return widget && widget->isVisible() && widget->updatesEnabled();
}

/* Turns the painting of a window on or off, leaving it shown; turning it on repaints it. */
BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setUpdatesEnabled(fEnable != FALSE);
    return TRUE;
}

/* Schedules a repaint of a window, or of a rectangle of it (y upwards). Children are
   repainted with it when fIncludeChildren is TRUE. */
BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    if (prcl) {
        const int height = widget->height();
        widget->update(QRect(prcl->xLeft, height - prcl->yTop, prcl->xRight - prcl->xLeft,
                             prcl->yTop - prcl->yBottom));
    } else {
        widget->update();
    }
    if (fIncludeChildren) {
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->update();
    }
    return TRUE;
}

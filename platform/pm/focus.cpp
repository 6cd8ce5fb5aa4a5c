// The keyboard focus: giving it to a window, asking which window has it, and handing the
// activation back when a modal window closes.
#include "pm_private.h"

#include <QApplication>

namespace os2pm {

// The window manager gives the activation back to the window that a closing dialog belonged
// to; without a window manager nothing would, and the keys would reach no window until a
// click. So a modal window that closes while it is active activates the window that was
// active as it opened; one that closes in the background leaves the activation alone.
void HideModal(QWidget *modal, QWidget *activeBefore)
{
    const bool active = modal->isActiveWindow();
    modal->hide();
    if (active && activeBefore && activeBefore != modal && activeBefore->isVisible())
        activeBefore->activateWindow();
}

} // namespace os2pm

using namespace os2pm;

/* Gives the keyboard focus to a window (its client, for a frame); NULLHANDLE takes it away. */
BOOL APIENTRY WinSetFocus(HWND, HWND hwndFocus)
{
    if (hwndFocus == NULLHANDLE || hwndFocus == HWND_DESKTOP) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        return TRUE;
    }
    Window *window = Find(hwndFocus);
    if (!window || !window->widget)
        return FALSE;
    if (window->kind == Kind::Frame) {
        if (Window *client = FindChild(hwndFocus, FID_CLIENT))
            window = client;
    }
    QWidget *widget = window->widget;
    widget->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

/* Answers the window that has the keyboard focus: the focus widget of the active window, or
   of the topmost modal window while the window system has activated none (offscreen) or has
   not yet activated the modal one, which alone takes input. */
HWND APIENTRY WinQueryFocus(HWND, BOOL)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->focusWidget() && (!focus || focus->window() != modal))
        focus = modal->focusWidget();
    if (!focus) {
        QWidget *top = QApplication::activeModalWidget();
        if (!top)
            top = QApplication::activeWindow();
        if (top)
            focus = top->focusWidget();
    }
    return focus ? HandleOf(focus) : NULLHANDLE;
}

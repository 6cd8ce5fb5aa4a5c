// Positions and sizes of windows, y counted upwards from the parent's lower left corner.
#include "pm_private.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace os2pm {

int ParentHeight(const QWidget *widget)
{
    if (widget)
        return widget->height();
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

QRect ToQtRect(const QWidget *parent, LONG x, LONG y, LONG cx, LONG cy)
{
    return QRect(x, ParentHeight(parent) - y - cy, cx, cy);
}

QPoint KeepOnScreen(QPoint topLeft, QSize size)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect avail = screen->availableGeometry();
    const int x = std::max(avail.left(), std::min(topLeft.x(), avail.right() + 1 - size.width()));
    const int y = std::max(avail.top(), std::min(topLeft.y(), avail.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

} // namespace os2pm

using namespace os2pm;

/* Moves, sizes, shows, hides, minimizes, maximizes, restores or restacks a window. Positions
   count y upwards from the parent's lower left corner (the screen's for a top-level window,
   whose position and size include the window manager's border). SWP_ACTIVATE on a child window
   does nothing. */
BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget)
        return FALSE;
    QWidget *widget = window->widget;
    if (window->kind == Kind::TitleBar || window->kind == Kind::Menu)
        return TRUE;
    if ((fs & (SWP_SIZE | SWP_MOVE)) && widget->isWindow()) {
        // A top-level window's position and size are its frame's, the window manager's border
        // included where the toolkit knows it.
        const QRect frame = widget->frameGeometry();
        const int borderWidth = frame.width() - widget->width();
        const int borderHeight = frame.height() - widget->height();
        const int width = (fs & SWP_SIZE) ? cx : frame.width();
        const int height = (fs & SWP_SIZE) ? cy : frame.height();
        const int screenHeight = ParentHeight(nullptr);
        if (fs & SWP_SIZE)
            widget->resize(std::max(0, width - borderWidth), std::max(0, height - borderHeight));
        if (fs & SWP_MOVE)
            widget->move(x, screenHeight - y - height);
    } else if (fs & (SWP_SIZE | SWP_MOVE)) {
        QWidget *parent = widget->parentWidget();
        const int width = (fs & SWP_SIZE) ? cx : widget->width();
        const int height = (fs & SWP_SIZE) ? cy : widget->height();
        const int parentHeight = ParentHeight(parent);
        const int left = (fs & SWP_MOVE) ? x : widget->x();
        const int bottom = (fs & SWP_MOVE) ? y : parentHeight - widget->y() - widget->height();
        widget->setGeometry(QRect(left, parentHeight - bottom - height, std::max(0, width), std::max(0, height)));
    }
    if (fs & SWP_ZORDER) {
        if (Window *parent = Find(window->parent)) {
            auto &siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
            if (hwndInsertBehind == HWND_BOTTOM)
                siblings.push_back(hwnd);
            else
                siblings.insert(siblings.begin(), hwnd);
        }
        if (hwndInsertBehind == HWND_BOTTOM)
            widget->lower();
        else
            widget->raise();
    }
    if (fs & SWP_MINIMIZE)
        widget->showMinimized();
    else if (fs & SWP_MAXIMIZE)
        widget->showMaximized();
    else if (fs & SWP_RESTORE)
        widget->showNormal();
    if (fs & SWP_SHOW)
        widget->show();
    if (fs & SWP_HIDE)
        widget->hide();
    if ((fs & SWP_ACTIVATE) && widget->isWindow())
        widget->activateWindow();
    return TRUE;
}

/* Answers a window's position (y upwards from its parent's lower left corner, the screen's for
   a top-level window, whose frame includes the window manager's border) and size, and whether
   it is shown, minimized or maximized. */
BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget || !pswp)
        return FALSE;
    QWidget *widget = window->widget;
    QRect rect = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
    int parentHeight = ParentHeight(widget->isWindow() ? nullptr : widget->parentWidget());
    if (!window->ownsWidget && window->kind != Kind::ScrollBar) {
        // Title bar and menu stand for their frame.
        rect = widget->window()->frameGeometry();
        parentHeight = ParentHeight(nullptr);
    }
    pswp->fs = 0;
    if (widget->isVisible())
        pswp->fs |= SWP_SHOW;
    if (widget->isMinimized())
        pswp->fs |= SWP_MINIMIZE;
    if (widget->isMaximized())
        pswp->fs |= SWP_MAXIMIZE;
    pswp->cx = static_cast<SHORT>(rect.width());
    pswp->cy = static_cast<SHORT>(rect.height());
    pswp->x = static_cast<SHORT>(rect.x());
    pswp->y = static_cast<SHORT>(parentHeight - rect.y() - rect.height());
    pswp->hwndInsertBehind = NULLHANDLE;
    pswp->hwnd = hwnd;
    return TRUE;
}

/* Answers a window's rectangle in its own coordinates: (0, 0) to its width and height. */
BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget || !prclDest)
        return FALSE;
    prclDest->xLeft = 0;
    prclDest->yBottom = 0;
    prclDest->xRight = window->widget->width();
    prclDest->yTop = window->widget->height();
    return TRUE;
}

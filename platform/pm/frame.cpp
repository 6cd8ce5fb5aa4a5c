// Standard frames: the frame window with its title bar, menu, scroll bar and icon, and the
// client windows of registered classes.
#include "pm_private.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>

namespace os2pm {

MRESULT EXPENTRY FrameProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY TitleBarProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

namespace {

// A window of a registered class: its procedure paints it and hears of its size.
class ClientWidget : public QWidget {
public:
    explicit ClientWidget(QWidget *parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const HWND hwnd = OwnHandle(this);
        Window *window = Find(hwnd);
        if (!window || !window->created)
            return;
        QPainter painter(this);
        PaintPendingInk(*window, painter);
        window->painter = &painter;
        window->paintRect = event->rect();
        WinSendMsg(hwnd, WM_PAINT, MPVOID, MPVOID);
        if (Window *again = Find(hwnd))
            again->painter = nullptr;
    }

    void resizeEvent(QResizeEvent *event) override
    {
        const HWND hwnd = OwnHandle(this);
        Window *window = Find(hwnd);
        if (!window)
            return;
        // Children keep their distance from the lower left corner, where the platform's
        // coordinates start.
        const int dy = event->size().height() - event->oldSize().height();
        if (event->oldSize().isValid() && dy != 0) {
            for (HWND child : window->children) {
                Window *c = Find(child);
                if (c && c->widget && c->ownsWidget)
                    c->widget->move(c->widget->x(), c->widget->y() + dy);
            }
        }
        if (!window->created)
            return;
        const QSize old = event->oldSize().isValid() ? event->oldSize() : QSize(0, 0);
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(old.width(), old.height()),
                   MPFROM2SHORT(event->size().width(), event->size().height()));
    }
};

// The frame: WM_CLOSE for the system menu's Close and the window manager's close goes to
// the procedures, which decide; Qt closes nothing by itself.
class FrameWidget : public QMainWindow {
public:
    HPOINTER icon = NULLHANDLE;

protected:
    // F1 asks for help as the menu's Help item does: WM_HELP with that item's id, nothing
    // while the item is disabled. The keys that no control of the frame takes arrive here.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier) {
            QMainWindow::keyPressEvent(event);
            return;
        }
        event->accept();
        const HWND hwnd = OwnHandle(this);
        USHORT id = 0;
        if (hwnd && HelpItemOf(WinWindowFromID(hwnd, FID_MENU), id))
            WinSendMsg(hwnd, WM_HELP, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    }


    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        const HWND hwnd = OwnHandle(this);
        if (hwnd)
            WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    }
};

// Frames placed by ShellPosition so far, for the next one's step: the window thread only.
int g_cascade = 0;

// A first position as a shell gives it: a good part of the screen, each new frame a step
// down and to the right of the one before.
QRect ShellPosition()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int width = avail.width() * 3 / 5;
    const int height = avail.height() / 2;
    const int step = 32 * (g_cascade++ % 8);
    return QRect(avail.left() + avail.width() / 10 + step, avail.top() + avail.height() / 10 + step, width,
                 height);
}

HWND RegisterPart(HWND hwndFrame, Kind kind, USHORT id, QWidget *widget, PFNWP proc)
{
    Window part;
    part.kind = kind;
    part.id = id;
    part.parent = hwndFrame;
    part.owner = hwndFrame;
    part.widget = widget;
    part.proc = proc;
    part.ownsWidget = false;
    const HWND hwnd = Register(std::move(part));
    if (Window *frame = Find(hwndFrame))
        frame->children.push_back(hwnd);
    return hwnd;
}

} // namespace

QWidget *CreateClientWidget(QWidget *parent)
{
    return new ClientWidget(parent);
}

void SetTitle(Window &window, const std::string &text)
{
    if (window.widget)
        window.widget->window()->setWindowTitle(FromCp437(text.c_str()));
}

HWND TitleBarOf(HWND hwndFrame)
{
    if (Window *bar = FindChild(hwndFrame, FID_TITLEBAR))
        return bar->hwnd;
    Window *frame = Find(hwndFrame);
    if (!frame)
        return NULLHANDLE;
    return RegisterPart(hwndFrame, Kind::TitleBar, FID_TITLEBAR, frame->widget, TitleBarProc);
}

MRESULT EXPENTRY TitleBarProc(HWND, USHORT, MPARAM, MPARAM)
{
    return MRESULT(0);
}

/* The frame's procedure: WM_CLOSE, commands and help go on to the client; WM_SETICON sets
   the frame's icon and WM_QUERYICON answers it. */
MRESULT EXPENTRY FrameProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    Window *frame = Find(hwnd);
    if (!frame)
        return MRESULT(0);
    auto *widget = static_cast<FrameWidget *>(frame->widget.data());
    switch (msg) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_HELP:
    case WM_CONTROL:
        if (Window *client = FindChild(hwnd, FID_CLIENT))
            return WinSendMsg(client->hwnd, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SETICON: {
        const HPOINTER hptr = LONGFROMMP(mp1);
        if (widget) {
            widget->icon = hptr;
            widget->setWindowIcon(QIcon(IconPixmap(hptr)));
        }
        return MRFROMSHORT(TRUE);
    }
    case WM_QUERYICON:
        return MRFROMLONG(widget ? widget->icon : NULLHANDLE);
    case WM_PAINT:
        if (widget)
            widget->update();
        return MRESULT(0);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace os2pm

using namespace os2pm;

/* Creates a standard frame and its client. The flags choose the title bar, system menu,
   menu (resource idResources of hmod: MIS_SUBMENU, MIS_SEPARATOR, MIS_HELP, MIS_BUTTONSEPARATOR),
   size border, minimize and maximize buttons, vertical scroll bar, icon (resource idResources)
   and a shell position; the window manager draws the decorations. WM_CREATE reaches the client
   before the call returns. A menu resource that is missing fails the call, as the frame's
   commands would be lost; a missing icon leaves the window manager's default. */
HWND APIENTRY WinCreateStdWindow(HWND, ULONG flStyle, PULONG pflCreateFlags, PSZ pszClientClass, PSZ pszTitle,
                                 ULONG flClientStyle, HMODULE hmod, USHORT idResources, PHWND phwndClient)
{
    if (phwndClient)
        *phwndClient = NULLHANDLE;
    if (!Initialized() || !ToolkitWindows())
        return NULLHANDLE;
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    const MENUDEF *menu = nullptr;
    if (flags & FCF_MENU) {
        menu = FindMenu(hmod, idResources);
        if (!menu)
            return NULLHANDLE;
    }

    auto *widget = new FrameWidget;
    Qt::WindowFlags windowFlags = Qt::Window | Qt::CustomizeWindowHint;
    if (flags & FCF_TITLEBAR)
        windowFlags |= Qt::WindowTitleHint;
    if (flags & FCF_SYSMENU)
        windowFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (flags & FCF_MINBUTTON)
        windowFlags |= Qt::WindowMinimizeButtonHint;
    if (flags & FCF_MAXBUTTON)
        windowFlags |= Qt::WindowMaximizeButtonHint;
    widget->setWindowFlags(windowFlags);
    SetFrameControls(widget, flags);

    Window frame;
    frame.kind = Kind::Frame;
    frame.proc = FrameProc;
    frame.widget = widget;
    frame.id = idResources;
    frame.style = flStyle;
    frame.parent = HWND_DESKTOP;
    frame.text = pszTitle ? pszTitle : "";
    const HWND hwndFrame = Register(std::move(frame));
    SetTitle(*Find(hwndFrame), Find(hwndFrame)->text);

    if (flags & FCF_TITLEBAR)
        RegisterPart(hwndFrame, Kind::TitleBar, FID_TITLEBAR, widget, TitleBarProc);
    if (menu) {
        QWidget *bar = BuildMenuBar(widget, menu, hwndFrame);
        widget->setMenuBar(static_cast<QMenuBar *>(bar));
        RegisterPart(hwndFrame, Kind::Menu, FID_MENU, bar, MenuProc);
    }
    if (flags & FCF_ICON) {
        const HPOINTER icon = LoadIcon(hmod, idResources);
        if (icon != NULLHANDLE)
            FrameProc(hwndFrame, WM_SETICON, MPFROMLONG(icon), MPVOID);
    }

    QWidget *central = new QWidget(widget);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    widget->setCentralWidget(central);
    if (flags & FCF_VERTSCROLL) {
        QWidget *scroll = CreateScrollBar(central, SBS_VERT);
        RegisterPart(hwndFrame, Kind::ScrollBar, FID_VERTSCROLL, scroll, ScrollBarProc);
        layout->addWidget(scroll);
    }

    const QRect position = (flags & FCF_SHELLPOSITION) ? ShellPosition() : QRect(0, 0, 0, 0);
    widget->move(position.topLeft());
    widget->resize(position.size());
    if (!(flags & FCF_SIZEBORDER) && (flags & FCF_SHELLPOSITION))
        widget->setFixedSize(position.size());

    if (pszClientClass) {
        const HWND hwndClient = CreateWindowOf(hwndFrame, pszClientClass, pszTitle, flClientStyle & ~WS_VISIBLE,
                                               0, 0, 0, 0, hwndFrame, HWND_BOTTOM, FID_CLIENT, nullptr);
        Window *client = Find(hwndClient);
        if (!client) {
            WinDestroyWindow(hwndFrame);
            return NULLHANDLE;
        }
        client->widget->setParent(central);
        layout->insertWidget(0, client->widget, 1);
        client->widget->show();
        if (phwndClient)
            *phwndClient = hwndClient;
    }
    if (flStyle & WS_VISIBLE)
        widget->show();
    return hwndFrame;
}

// The frame controls of top-level windows: what the window manager is asked to draw around
// a frame, a dialog or a message box, from the frame flags and nothing more.
#include "pm_private.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace os2pm {
namespace {

// The Motif hints, which X window managers read for a window's functions and decorations.
// The toolkit writes them too, but cannot leave a window every function but moving, so a
// dialog with a title bar alone would be offered minimise and maximise.
constexpr uint32_t kHintsFunctions = 1;
constexpr uint32_t kHintsDecorations = 2;
constexpr uint32_t kFunctionResize = 2;
constexpr uint32_t kFunctionMove = 4;
constexpr uint32_t kFunctionMinimize = 8;
constexpr uint32_t kFunctionMaximize = 16;
constexpr uint32_t kFunctionClose = 32;
constexpr uint32_t kDecorBorder = 2;
constexpr uint32_t kDecorResizeHandle = 4;
constexpr uint32_t kDecorTitle = 8;
constexpr uint32_t kDecorMenu = 16;
constexpr uint32_t kDecorMinimize = 32;
constexpr uint32_t kDecorMaximize = 64;
constexpr char kHintsAtom[] = "_MOTIF_WM_HINTS";

const char *const kControlsProperty = "os2pm.framecontrols";

struct MotifHints {
    uint32_t flags = kHintsFunctions | kHintsDecorations;
    uint32_t functions = 0;
    uint32_t decorations = kDecorBorder;
    uint32_t inputMode = 0;
    uint32_t status = 0;
};

MotifHints HintsOf(ULONG flControls)
{
    MotifHints hints;
    if (flControls & FCF_TITLEBAR) {
        hints.functions |= kFunctionMove;
        hints.decorations |= kDecorTitle;
    }
    if (flControls & FCF_SYSMENU) {
        hints.functions |= kFunctionClose;
        hints.decorations |= kDecorMenu;
    }
    if (flControls & FCF_MINBUTTON) {
        hints.functions |= kFunctionMinimize;
        hints.decorations |= kDecorMinimize;
    }
    if (flControls & FCF_MAXBUTTON) {
        hints.functions |= kFunctionMaximize;
        hints.decorations |= kDecorMaximize;
    }
    if (flControls & FCF_SIZEBORDER) {
        hints.functions |= kFunctionResize;
        hints.decorations |= kDecorResizeHandle;
    }
    if (!(flControls & FCF_TITLEBAR) && hints.functions == 0)
        hints.decorations = 0; // the platform draws such a window's border itself
    return hints;
}

ULONG ControlsOf(const MotifHints &hints)
{
    ULONG controls = 0;
    if (hints.decorations & kDecorTitle)
        controls |= FCF_TITLEBAR;
    if ((hints.decorations & kDecorMenu) && (hints.functions & kFunctionClose))
        controls |= FCF_SYSMENU;
    if ((hints.decorations & kDecorMinimize) && (hints.functions & kFunctionMinimize))
        controls |= FCF_MINBUTTON;
    if ((hints.decorations & kDecorMaximize) && (hints.functions & kFunctionMaximize))
        controls |= FCF_MAXBUTTON;
    if (hints.functions & kFunctionResize)
        controls |= FCF_SIZEBORDER;
    return controls;
}

xcb_connection_t *X11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t HintsAtom(xcb_connection_t *connection)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kHintsAtom - 1, kHintsAtom), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

} // namespace

void SetFrameControls(QWidget *window, ULONG flControls)
{
    const ULONG controls = flControls & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SIZEBORDER);
    window->setProperty(kControlsProperty, QVariant::fromValue<quint32>(controls));
    // The native window exists from here on; the toolkit wrote its own hints as it made it.
    const auto xwindow = static_cast<xcb_window_t>(window->winId());
    xcb_connection_t *connection = X11Connection();
    if (!connection)
        return;
    const xcb_atom_t atom = HintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    const MotifHints hints = HintsOf(controls);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xwindow, atom, atom, 32, 5, &hints);
    xcb_flush(connection);
}

ULONG FrameControlsOf(QWidget *window)
{
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window->windowHandle())
        return window->property(kControlsProperty).value<quint32>();
    const xcb_atom_t atom = HintsAtom(connection);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()), atom, atom, 0, 5), nullptr);
    MotifHints hints;
    if (reply && xcb_get_property_value_length(reply) >= static_cast<int>(sizeof hints))
        std::memcpy(&hints, xcb_get_property_value(reply), sizeof hints);
    std::free(reply);
    return ControlsOf(hints);
}

} // namespace os2pm

// The display: whether the toolkit's window system can start, asked before it is started,
// because the toolkit ends the process when it cannot reach its display.
#include "pm_private.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace os2pm {
namespace {

// An X server answers at the display that DISPLAY names.
bool XServerAnswers()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

} // namespace

// The toolkit tries the platforms of QT_QPA_PLATFORM in turn (xcb when it is unset); the
// xcb platform needs an X server, every other one (offscreen among them) starts without.
bool WindowSystemCanStart()
{
    const char *platforms = std::getenv("QT_QPA_PLATFORM");
    std::string_view rest = (platforms && *platforms) ? platforms : "xcb";
    for (;;) {
        const size_t end = rest.find(';');
        const std::string_view name = rest.substr(0, end);
        if (name.substr(0, name.find(':')) != "xcb" || XServerAnswers())
            return true;
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
}

} // namespace os2pm

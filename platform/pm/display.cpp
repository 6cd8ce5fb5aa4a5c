// The display: whether the toolkit's window system can start, asked before it is started,
// because the toolkit ends the process when it cannot reach its display.
#include "pm_private.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace os2pm {

// The toolkit tries the platforms of QT_QPA_PLATFORM in turn (xcb when it is unset); the
// xcb platform needs an X server at the display that DISPLAY names, every other one
// (offscreen among them) starts without.
WindowSystemProbe::WindowSystemProbe()
{
    const char *platforms = std::getenv("QT_QPA_PLATFORM");
    std::string_view rest = (platforms && *platforms) ? platforms : "xcb";
    for (;;) {
        const size_t end = rest.find(';');
        const std::string_view name = rest.substr(0, end);
        if (name.substr(0, name.find(':')) != "xcb") {
            m_canStart = true;
            return;
        }
        if (!m_connection) {
            m_connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(m_connection) == 0) {
                m_canStart = true;
                return;
            }
        }
        if (end == std::string_view::npos)
            return;
        rest.remove_prefix(end + 1);
    }
}

WindowSystemProbe::~WindowSystemProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

} // namespace os2pm

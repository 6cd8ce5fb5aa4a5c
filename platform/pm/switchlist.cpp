// The switch list: the entries that programs add for their windows. The desktop's task bar
// shows each window by its title anyway, so the list is kept as a table to answer queries.
#include "pm_private.h"

#include <map>

namespace os2pm {
namespace {

// Entries by handle, and the next handle: the window thread only, no lock.
std::map<HSWITCH, SWCNTRL> g_entries;
HSWITCH g_nextEntry = 1;

} // namespace

void ClearSwitchList()
{
    g_entries.clear();
}

} // namespace os2pm

using namespace os2pm;

/* Adds an entry and answers its handle, or NULLHANDLE for a missing record. The title is kept
   as given, cut to MAXNAMEL characters and always terminated. */
HSWITCH APIENTRY WinAddSwitchEntry(PSWCNTRL pswctl)
{
    if (!pswctl)
        return NULLHANDLE;
    SWCNTRL entry = *pswctl;
    entry.szSwtitle[MAXNAMEL] = '\0';
    const HSWITCH hsw = g_nextEntry++;
    g_entries.emplace(hsw, entry);
    return hsw;
}

/* Removes an entry; answers 0, or 1 for a handle that names none. */
USHORT APIENTRY WinRemoveSwitchEntry(HSWITCH hsw)
{
    return g_entries.erase(hsw) ? 0 : 1;
}

/* Copies an entry out; answers 0, or 1 for a handle that names none. */
USHORT APIENTRY WinQuerySwitchEntry(HSWITCH hsw, PSWCNTRL pswctl)
{
    auto it = g_entries.find(hsw);
    if (it == g_entries.end() || !pswctl)
        return 1;
    *pswctl = it->second;
    return 0;
}

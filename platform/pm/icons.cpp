// Icons (pointers) loaded from a module's XPM resources.
#include "pm_private.h"

#include <QPixmap>

#include <map>

namespace os2pm {
namespace {

// Icons by handle, and the next handle: the window thread only, no lock.
std::map<HPOINTER, QPixmap> g_icons;
HPOINTER g_nextIcon = 0x00020000;

} // namespace

HPOINTER LoadIcon(HMODULE hmod, USHORT id)
{
    const ICONDEF *def = FindIcon(hmod, id);
    if (!def || !def->ppszXpm || !Initialized() || !ToolkitWindows())
        return NULLHANDLE;
    QPixmap pixmap(def->ppszXpm);
    if (pixmap.isNull())
        return NULLHANDLE;
    const HPOINTER hptr = g_nextIcon++;
    g_icons.emplace(hptr, pixmap);
    return hptr;
}

QPixmap IconPixmap(HPOINTER hptr)
{
    auto it = g_icons.find(hptr);
    return it == g_icons.end() ? QPixmap() : it->second;
}

void ClearIcons()
{
    g_icons.clear();
}

} // namespace os2pm

using namespace os2pm;

/* Loads icon idres of module hmod (0: the program) from its XPM resource and answers a new
   handle each time, or NULLHANDLE when the module has no such icon. */
HPOINTER APIENTRY WinLoadPointer(HWND, HMODULE hmod, USHORT idres)
{
    return LoadIcon(hmod, idres);
}

/* Frees an icon handle; a frame that shows the icon keeps showing it. */
BOOL APIENTRY WinDestroyPointer(HPOINTER hptr)
{
    return g_icons.erase(hptr) != 0;
}

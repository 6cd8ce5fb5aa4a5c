// Finding menus, dialog templates and icons in the resource tables that modules register.
#include "pm_private.h"

namespace os2pm {
namespace {

// Os2QueryModuleResources's result is cast here without a check of its type; a null passes
// through, and each finder below tests for it before reading a count.
const RESOURCETABLE *ResourcesOf(HMODULE hmod)
{
    return static_cast<const RESOURCETABLE *>(Os2QueryModuleResources(hmod));
}

} // namespace

// Scans in table order, so the first of two entries with the same id wins. The result points into
// the module's table, not at a copy, so it lasts only as long as that table.
const MENUDEF *FindMenu(HMODULE hmod, USHORT id)
{
    const RESOURCETABLE *table = ResourcesOf(hmod);
    if (!table)
        return nullptr;
    for (USHORT i = 0; i < table->cMenus; ++i)
        if (table->pMenus[i].id == id)
            return &table->pMenus[i];
    return nullptr;
}

const DLGTEMPLATEDEF *FindDialog(HMODULE hmod, USHORT id)
{
    const RESOURCETABLE *table = ResourcesOf(hmod);
    if (!table)
        return nullptr;
    for (USHORT i = 0; i < table->cDialogs; ++i)
        if (table->pDialogs[i].id == id)
            return &table->pDialogs[i];
    return nullptr;
}

const ICONDEF *FindIcon(HMODULE hmod, USHORT id)
{
    const RESOURCETABLE *table = ResourcesOf(hmod);
    if (!table)
        return nullptr;
    for (USHORT i = 0; i < table->cIcons; ++i)
        if (table->pIcons[i].id == id)
            return &table->pIcons[i];
    return nullptr;
}

} // namespace os2pm

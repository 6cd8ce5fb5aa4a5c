// The form in which a module keeps its menus, dialog templates and icons: plain C++ tables,
// registered with Os2RegisterModule when the module is loaded.
#pragma once

#include "os2/types.h"

typedef struct _MENUITEMDEF {
    USHORT afStyle;     // MIS_* flags
    USHORT afAttribute; // MIA_* flags of the initial state
    USHORT id;
    PCSZ pszText; // code page 437, "~" before the mnemonic
    const struct _MENUITEMDEF *pSubmenu;
    USHORT cSubmenu;
} MENUITEMDEF;

typedef struct _MENUDEF {
    USHORT id;
    const MENUITEMDEF *pItems;
    USHORT cItems;
} MENUDEF;

// One control of a dialog template, or the dialog's frame. Positions and sizes are dialog
// units: x in quarters of the average character width, y in eighths of the character
// height, counted upwards from the lower left corner of the dialog.
typedef struct _DLGITEMDEF {
    PSZ pszClass; // a WC_* class or a registered class name
    PCSZ pszText; // code page 437; for SS_ICON a "#id" names an icon resource
    ULONG flStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    USHORT id;
    ULONG flCreateFlags; // FCF_* flags of a dialog frame; 0 for controls
} DLGITEMDEF;

typedef struct _DLGTEMPLATEDEF {
    USHORT id;
    DLGITEMDEF frame;
    const DLGITEMDEF *pControls;
    USHORT cControls;
} DLGTEMPLATEDEF;

// An icon as an XPM image.
typedef struct _ICONDEF {
    USHORT id;
    const char *const *ppszXpm;
} ICONDEF;

typedef struct _RESOURCETABLE {
    const MENUDEF *pMenus;
    USHORT cMenus;
    const DLGTEMPLATEDEF *pDialogs;
    USHORT cDialogs;
    const ICONDEF *pIcons;
    USHORT cIcons;
} RESOURCETABLE;

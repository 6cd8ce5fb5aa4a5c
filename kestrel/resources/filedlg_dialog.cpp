// The library's resources: the file selection dialog 300, registered under the module name KESTREL.
#include <os2.h>

#include "ids.h"

namespace {

// WS_GROUP makes every label start a new group, so cursor-key movement among the controls before
// it stops there.
constexpr ULONG kLabel = SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE;
// LS_NOADJUSTPOS keeps a list at exactly the height given instead of shrinking it to whole rows.
constexpr ULONG kList = LS_NOADJUSTPOS | LS_HORZSCROLL | WS_TABSTOP | WS_VISIBLE;

// Positions count from the bottom left, with y growing upward: the directory list starts at 34 and
// is 72 high, so its label at 106 sits directly on top of it.
const DLGITEMDEF kFileDialogControls[] = {
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 21, 6, 38, 13, IDB_FILEDLG_OK, 0},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 73, 6, 38, 13, IDB_FILEDLG_CANCEL, 0},
    {WC_LISTBOX, "", kList, 9, 34, 116, 72, IDL_FILEDLG_DIRS, 0},
    {WC_LISTBOX, "", kList, 133, 8, 108, 98, IDL_FILEDLG_FILES, 0},
    {WC_ENTRYFIELD, "", ES_LEFT | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 83, 120, 155, 8,
     IDE_FILEDLG_ENTRY, 0},
    {WC_STATIC, "Enter Filename:", kLabel, 9, 118, 68, 8, IDT_FILEDLG_LABEL, 0},
    {WC_STATIC, "Path:", kLabel, 9, 134, 24, 8, IDT_FILEDLG_LABEL, 0},
    {WC_STATIC, "", kLabel, 41, 134, 200, 8, IDT_FILEDLG_PATH, 0},
    {WC_STATIC, "Directories:", kLabel, 9, 106, 108, 8, IDT_FILEDLG_LABEL, 0},
    {WC_STATIC, "Files:", kLabel, 133, 106, 104, 8, IDT_FILEDLG_LABEL, 0},
    {WC_STATIC, "Select the file with the mouse or type in the  filename box.", kLabel | DT_WORDBREAK, 9, 146,
     228, 20, IDT_FILEDLG_HINT, 0},
};

// The control count comes from the array's size, so a control added above is counted without a
// change here.
const DLGTEMPLATEDEF kDialogs[] = {
    {IDD_FILEDLG,
     {WC_FRAME, "File Selection", FS_DLGBORDER | FS_NOBYTEALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS | WS_VISIBLE, -37,
      -47, 247, 170, IDD_FILEDLG, FCF_TITLEBAR},
     kFileDialogControls,
     sizeof kFileDialogControls / sizeof kFileDialogControls[0]},
};

// Only dialogs are supplied; the other two tables are null with a count of 0.
const RESOURCETABLE kResources = {nullptr, 0, kDialogs, sizeof kDialogs / sizeof kDialogs[0], nullptr, 0};

// The library registers its resources as it is loaded, so that DosLoadModule("KESTREL")
// answers a handle that reaches dialog 300.
struct RegisterResources {
    // Runs during static initialization; kRegistered stays below the tables because objects in one
    // source file are initialized in order of definition.
    RegisterResources() { Os2RegisterModule("KESTREL", &kResources, FALSE); }
} const kRegistered;

} // namespace

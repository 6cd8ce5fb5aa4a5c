// The program's menu, icon and dialog templates, held as the platform's resource tables.
#include "resources.h"

#include "ids.h"

namespace {

#include "record.xpm"

// File submenu: the commands that start work, the end of the program and the About box.
const MENUITEMDEF FileItems[] = {
    {MIS_TEXT, 0, IDM_OPEN, "~Open...", nullptr, 0},
    {MIS_TEXT, 0, IDM_IMMEDIATE, "~Immediate...", nullptr, 0},
    {MIS_TEXT, 0, IDM_EXIT, "~Exit", nullptr, 0},
    {MIS_SEPARATOR, MIA_DISABLED, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, IDM_ABOUT, "A~bout Corvane...", nullptr, 0},
};

// Actions submenu: the defaults, and Cancel, which is enabled only while a pass runs.
const MENUITEMDEF ActionItems[] = {
    {MIS_TEXT, 0, IDM_DEFAULTS, "Set ~Defaults...", nullptr, 0},
    {MIS_TEXT, MIA_DISABLED, IDM_CANCEL, "~Cancel", nullptr, 0},
};

// The menu bar. Help is a menu button at the right end of the bar that sends WM_HELP.
const MENUITEMDEF BarItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "~File", FileItems, sizeof FileItems / sizeof FileItems[0]},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_ACTIONS, "~Actions", ActionItems, sizeof ActionItems / sizeof ActionItems[0]},
    {MIS_HELP | MIS_BUTTONSEPARATOR, 0, IDM_HELP, "~Help", nullptr, 0},
};

// The menu tree hangs together by pointers: this entry points to BarItems, whose File and Actions
// rows point to FileItems with 5 items and ActionItems with 2. A separator is a row like the
// others and counts as an item. Each submenu array therefore has to be defined above the bar that
// names it. The counts come from sizeof, so a row added to an array is picked up without touching
// a number. Here the division gives 3 for the bar.
const MENUDEF Menus[] = {
    {ID_RECORD, BarItems, sizeof BarItems / sizeof BarItems[0]},
};

// The icon may carry the same id as the menu, 256, because the two kinds sit in separate tables.
// The About box refers to this icon through the text "#256" of its SS_ICON control. That text is a
// literal, not built from ID_RECORD, so a new value for the macro needs the same change there. The
// pixmap is included inside the unnamed namespace, which keeps its name local to this source.
const ICONDEF Icons[] = {
    {ID_RECORD, record_xpm},
};

// About box.
const DLGITEMDEF AboutControls[] = {
    {WC_STATIC, "Synchronize Directories", SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE, 10, 64, 180, 8,
     0xFFFF, 0},
    {WC_STATIC, "#256", SS_ICON | WS_VISIBLE, 8, 56, 0, 0, 0xFFFF, 0},
    {WC_STATIC, "Directory Synchronize Program v1.2", SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE, 10, 40, 180,
     8, 0xFFFF, 0},
    {WC_STATIC, "Keeps pairs of directories in step.", SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE, 10, 32,
     180, 8, 0xFFFF, 0},
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 80, 8, 40, 16, DID_OK,
     0},
};

// Immediate Path Selection: two directories and the direction of one pass.
const DLGITEMDEF ImmediateControls[] = {
    {WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE, 79, 70, 199, 8, IDC_FIRSTPATH, 0},
    {WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE, 79, 54, 199, 8, IDC_SECONDPATH, 0},
    {WC_STATIC, "First Path:", SS_TEXT | WS_GROUP | WS_VISIBLE, 10, 71, 64, 8, 0xFFFF, 0},
    {WC_STATIC, "Second Path:", SS_TEXT | WS_VISIBLE, 10, 55, 64, 8, 0xFFFF, 0},
    {WC_STATIC, "Enter the names of the two directories to synchronize.",
     SS_TEXT | DT_CENTER | DT_WORDBREAK | WS_GROUP | WS_VISIBLE, 11, 88, 280, 8, 0xFFFF, 0},
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 77, 30, 44, 13, IDB_OK, 0},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 75, 10, 46, 13, IDB_CANCEL, 0},
    {WC_STATIC, "Select Option", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 141, 8, 140, 42, 0xFFFF, 0},
    {WC_BUTTON, "Copy both directions", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 149, 32, 126, 10,
     IDC_BOTHDIRECTIONS, 0},
    {WC_BUTTON, "Copy first to second only", BS_AUTORADIOBUTTON | WS_VISIBLE, 149, 22, 126, 10,
     IDC_FIRSTTOSECOND, 0},
    {WC_BUTTON, "Copy second to first only", BS_AUTORADIOBUTTON | WS_VISIBLE, 149, 12, 126, 10,
     IDC_SECONDTOFIRST, 0},
};

// Synchronize Paths: the confirmation of one pair of a list file.
const DLGITEMDEF ConfirmControls[] = {
    {WC_BUTTON, "Yes", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 47, 54, 38, 13, IDB_YES,
     0},
    {WC_BUTTON, "No", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 101, 54, 38, 13, IDB_NO, 0},
    {WC_STATIC, "Do you want to synch:", SS_TEXT | WS_GROUP | WS_VISIBLE, 8, 101, 180, 8, 0xFFFF, 0},
    {WC_STATIC, "", SS_TEXT | WS_VISIBLE, 29, 71, 163, 8, IDC_CONFIRMDIR2, 0},
    {WC_STATIC, "with", SS_TEXT | WS_VISIBLE, 11, 81, 20, 8, 0xFFFF, 0},
    {WC_STATIC, "", SS_TEXT | WS_VISIBLE, 27, 91, 164, 8, IDC_CONFIRMDIR1, 0},
    {WC_STATIC, "Set Options", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 9, 5, 180, 41, 0xFFFF, 0},
    {WC_BUTTON, "Copy both directions", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 39, 25, 114, 10,
     IDC_BOTHDIRECTIONS, 0},
    {WC_BUTTON, "Copy first to second only", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 39, 16, 118, 10,
     IDC_FIRSTTOSECOND, 0},
    {WC_BUTTON, "Copy second to first only", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 39, 7, 123, 10,
     IDC_SECONDTOFIRST, 0},
};

// Defaults. Laid out as the Immediate dialog: the two fields with their labels on the left
// above the buttons, the direction group on the right, "Save Defaults" above OK and Cancel.
const DLGITEMDEF DefaultsControls[] = {
    {WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 79, 70, 199, 8,
     IDC_PATTERN, 0},
    {WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE, 79, 54, 199, 8, IDC_PATH, 0},
    {WC_STATIC, "Search Pattern:", SS_TEXT | WS_GROUP | WS_VISIBLE, 10, 71, 64, 8, 0xFFFF, 0},
    {WC_STATIC, "Search Path:", SS_TEXT | WS_VISIBLE, 10, 55, 64, 8, 0xFFFF, 0},
    {WC_STATIC, "Enter Option", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 141, 8, 140, 42, 0xFFFF, 0},
    {WC_BUTTON, "Copy both directions", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 149, 32, 126, 10,
     IDC_BOTHDIRECTIONS, 0},
    {WC_BUTTON, "Copy first to second only", BS_AUTORADIOBUTTON | WS_VISIBLE, 149, 22, 126, 10,
     IDC_FIRSTTOSECOND, 0},
    {WC_BUTTON, "Copy second to first only", BS_AUTORADIOBUTTON | WS_VISIBLE, 149, 12, 126, 10,
     IDC_SECONDTOFIRST, 0},
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 14, 10, 44, 13, IDB_OK,
     0},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 72, 10, 46, 13, IDB_CANCEL, 0},
    {WC_BUTTON, "Save Defaults", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 14, 32, 104, 10,
     IDC_SAVEDEFAULTS, 0},
};

// The array is taken by reference, so the compiler deduces its length N: AboutControls gives 5,
// ImmediateControls 11. A plain pointer does not match the parameter and fails to compile, where
// the sizeof division would compile and yield a wrong number. The cast narrows the length to the
// USHORT type, which holds at most 65535.
template <typename T, size_t N> constexpr USHORT Count(const T (&)[N]) { return static_cast<USHORT>(N); }

// Each entry joins a dialog id, the frame window, and the control array with its count. The id is
// what a WinDlgBox call passes to choose a template, as the client does with IDD_ABOUT and
// IDD_DEFAULTS. Positions are in dialog units measured from the bottom left, so a larger y is
// higher up. Controls have to fit the frame's size: in dialog 1100 the instruction line ends at 88
// + 8 = 96 under a height of 100. Dialog 1400 has no such line, its labels end at 71 + 8 = 79, and
// a height of 90 is enough.
const DLGTEMPLATEDEF Dialogs[] = {
    {IDD_ABOUT,
     {WC_FRAME, nullptr, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, 32, 32, 200, 88, 0, FCF_DLGBORDER},
     AboutControls, Count(AboutControls)},
    {IDD_IMMEDIATE,
     {WC_FRAME, "Immediate Path Selection",
      WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN, -75, 3, 296, 100,
      IDD_IMMEDIATE, FCF_TITLEBAR},
     ImmediateControls, Count(ImmediateControls)},
    {IDD_CONFIRM,
     {WC_FRAME, "Synchronize Paths", WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN,
      1, -18, 200, 118, IDD_CONFIRM, FCF_TITLEBAR},
     ConfirmControls, Count(ConfirmControls)},
    {IDD_DEFAULTS,
     {WC_FRAME, "Synchronize Directories - Defaults",
      WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN, -75, 3, 296, 90, IDD_DEFAULTS,
      FCF_TITLEBAR},
     DefaultsControls, Count(DefaultsControls)},
};

} // namespace

// This is the one object here that other sources can name; the tables above are reached only
// through its pointers. A const object at namespace scope is local to its source by default in
// C++. The extern declaration in resources.h, included at the top, is what gives this one external
// linkage, so that include must stay. Each pointer is followed by its own count, here 1 menu, 4
// dialogs and 1 icon, and the pairs must keep this order.
const RESOURCETABLE RecordResources = {
    Menus, Count(Menus), Dialogs, Count(Dialogs), Icons, Count(Icons),
};

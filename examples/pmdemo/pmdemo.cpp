// A small program built from the window layer's calls alone: a frame with a menu and a list
// box client, a dialog from a template (entry field, radio group, OK and Cancel) and message
// boxes. It shows what the layer draws, for screenshots and for trying the keyboard.
#include <cstdio>
#include <cstring>

#include "os2.h"

namespace {

// Constant menu, dialog and icon tables, tied together by these ids, are registered before main
// creates the frame and pumps messages. ClientProc keeps the list box as large as the client and
// hands menu commands to Command, which runs a dialog or message box and logs the outcome through
// LogLine. NameDlgProc shares its values with Command through g_name and g_size, which also fill
// the dialog when it opens again.
enum : USHORT {
    ID_MAIN = 256,
    ID_FILE = 10,
    ID_ENTER = 11,
    ID_ASK = 12,
    ID_EXIT = 13,
    ID_HELP = 30,
    ID_LOG = 50,
    ID_NAMEDLG = 500,
    ID_NAME = 510,
    ID_SMALL = 520,
    ID_MEDIUM = 521,
    ID_LARGE = 522,
    ID_OK = 9998,
    ID_CANCEL = 9999,
};

const MENUITEMDEF kFileItems[] = {
    {MIS_TEXT, 0, ID_ENTER, "~Enter a name...", nullptr, 0},
    {MIS_TEXT, 0, ID_ASK, "~Ask a question...", nullptr, 0},
    {MIS_SEPARATOR, 0, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, ID_EXIT, "E~xit", nullptr, 0},
};
// The 4 counts the entries of kFileItems, separator included, and must change with that table.
const MENUITEMDEF kBarItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, ID_FILE, "~File", kFileItems, 4},
    {MIS_HELP | MIS_BUTTONSEPARATOR, 0, ID_HELP, "~Help", nullptr, 0},
};
const MENUDEF kMenus[] = {{ID_MAIN, kBarItems, 2}};

// Positions count upward from the dialog's lower edge, so Small at 48 stands above Large at 28.
// WS_GROUP on the Size box and next on OK encloses the three radio buttons, which keeps the arrow
// keys among them.
const DLGITEMDEF kNameControls[] = {
    {WC_STATIC, "Name:", SS_TEXT | WS_GROUP | WS_VISIBLE, 8, 76, 40, 8, 0xFFFF, 0},
    {WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE, 52, 76, 120, 8, ID_NAME, 0},
    {WC_STATIC, "Size", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 8, 26, 110, 44, 0xFFFF, 0},
    {WC_BUTTON, "S~mall", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 16, 48, 90, 10, ID_SMALL, 0},
    {WC_BUTTON, "M~edium", BS_AUTORADIOBUTTON | WS_VISIBLE, 16, 38, 90, 10, ID_MEDIUM, 0},
    {WC_BUTTON, "~Large", BS_AUTORADIOBUTTON | WS_VISIBLE, 16, 28, 90, 10, ID_LARGE, 0},
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 130, 44, 44, 13, ID_OK, 0},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 130, 26, 44, 13, ID_CANCEL, 0},
    {WC_STATIC, "Enter presses OK; Escape cancels.",
     SS_TEXT | DT_CENTER | DT_WORDBREAK | WS_GROUP | WS_VISIBLE, 8, 4, 172, 16, 0xFFFF, 0},
};
const DLGTEMPLATEDEF kDialogs[] = {
    {ID_NAMEDLG,
     {WC_FRAME, "Enter a Name", WS_VISIBLE | FS_DLGBORDER, 20, 20, 184, 92, ID_NAMEDLG, FCF_TITLEBAR},
     kNameControls,
     sizeof kNameControls / sizeof kNameControls[0]},
};

// The XPM header promises 16 columns, 16 rows, 3 colours and 1 character per pixel, so three
// colour lines and 16 strings of 16 characters must follow.
const char *const kIconXpm[] = {
    "16 16 3 1",
    "  c None",
    ". c #1F3F9F",
    "# c #FFFFFF",
    "                ",
    " .............. ",
    " .############. ",
    " .#..........#. ",
    " .#.########.#. ",
    " .#.#......#.#. ",
    " .#.#.####.#.#. ",
    " .#.#.#..#.#.#. ",
    " .#.#.#..#.#.#. ",
    " .#.#.####.#.#. ",
    " .#.#......#.#. ",
    " .#.########.#. ",
    " .#..........#. ",
    " .############. ",
    " .............. ",
    "                ",
};
const ICONDEF kIcons[] = {{ID_MAIN, kIconXpm}};

const RESOURCETABLE kResources = {kMenus, 1, kDialogs, 1, kIcons, 1};

char g_name[64] = "";
// Holds the control id of a radio button, so NameDlgProc can address the button to check with it
// directly.
USHORT g_size = ID_MEDIUM;

// Inserting at index 0 puts the newest line on top.
void LogLine(HWND hwndClient, const char *line)
{
    WinSendDlgItemMsg(hwndClient, ID_LOG, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP(const_cast<char *>(line)));
}

MRESULT EXPENTRY NameDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // The limit is 63 characters, which leaves room in g_name for the terminating zero.
        WinSendDlgItemMsg(hwnd, ID_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(sizeof g_name - 1), MPVOID);
        WinSetDlgItemText(hwnd, ID_NAME, g_name);
        WinSendDlgItemMsg(hwnd, g_size, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        return MRFROMSHORT(FALSE);
    case WM_CONTROL:
        // The range test relies on the three size ids being consecutive, 520 to 522; notifications
        // from the entry field, 510, fall outside it.
        if (SHORT1FROMMP(mp1) >= ID_SMALL && SHORT1FROMMP(mp1) <= ID_LARGE)
            g_size = SHORT1FROMMP(mp1);
        return MRESULT(0);
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == ID_OK) {
            // The text is read while the dialog still exists; result 0 then tells Command to log
            // it.
            WinQueryDlgItemText(hwnd, ID_NAME, sizeof g_name, g_name);
            WinDismissDlg(hwnd, 0);
            return MRESULT(0);
        }
        // Commands other than ID_OK end here with 1, leaving g_name as it was and logging nothing.
        WinDismissDlg(hwnd, 1);
        return MRESULT(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

void Command(HWND hwnd, USHORT id)
{
    char line[128];
    switch (id) {
    case ID_ENTER:
        if (WinDlgBox(HWND_DESKTOP, hwnd, NameDlgProc, 0, ID_NAMEDLG, nullptr) == 0) {
            const char *size = g_size == ID_SMALL ? "small" : g_size == ID_LARGE ? "large" : "medium";
            // A name of 63 characters with "medium" takes 75 bytes and a terminator, well within
            // line. The name "Ann" with id 521 ends as "Ann (medium)".
            std::snprintf(line, sizeof line, "\xC4\xC4 %s (%s)", g_name, size);
            LogLine(hwnd, line);
        }
        break;
    case ID_ASK: {
        const USHORT answer = WinMessageBox(HWND_DESKTOP, hwnd,
                                            const_cast<PSZ>("Is this a good day?\n\nAnswer with the buttons."),
                                            const_cast<PSZ>("Window Layer Demo"), 0, MB_YESNO | MB_ICONQUESTION);
        // The space after the second \xC4 ends the escape; without it the "a" of "a good day"
        // would be read as another hex digit.
        LogLine(hwnd, answer == MBID_YES ? "\xC4\xC4 a good day" : "\xC4\xC4 not a good day");
        break;
    }
    case ID_EXIT:
        // WM_CLOSE falls through ClientProc to the default procedure, which posts WM_QUIT and so
        // ends main's loop.
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        break;
    default:
        break;
    }
}

MRESULT EXPENTRY ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        // The list box must exist before LogLine addresses it by ID_LOG. Its size of zero lasts
        // until WM_SIZE supplies the client's width and height.
        WinCreateWindow(hwnd, WC_LISTBOX, const_cast<PSZ>("Log"), WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_BOTTOM, ID_LOG,
                        nullptr, nullptr);
        LogLine(hwnd, "The window layer over Qt: choose File to try a dialog or a box.");
        return MRESULT(0);
    case WM_SIZE:
        WinSetWindowPos(WinWindowFromID(hwnd, ID_LOG), NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                        SWP_SIZE | SWP_MOVE);
        return MRESULT(0);
    case WM_COMMAND:
        Command(hwnd, SHORT1FROMMP(mp1));
        return MRESULT(0);
    // The MIS_HELP style makes the Help item arrive as WM_HELP instead of WM_COMMAND, so Command
    // has no case for ID_HELP.
    case WM_HELP:
        WinMessageBox(HWND_DESKTOP, hwnd, const_cast<PSZ>("The demo has no help of its own."),
                      const_cast<PSZ>("Window Layer Demo"), 0, MB_OK | MB_ICONEXCLAMATION);
        return MRESULT(0);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

int main()
{
    // Registration comes first because FCF_MENU and FCF_ICON make the frame look for resources
    // under ID_MAIN.
    Os2RegisterModule("PMDEMO", &kResources, TRUE);
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, const_cast<PSZ>("PmDemo"), ClientProc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION |
                  FCF_TASKLIST | FCF_ICON;
    HWND hwndClient = NULLHANDLE;
    const HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, const_cast<PSZ>("PmDemo"),
                                              const_cast<PSZ>("Window Layer Demo"), 0, 0, ID_MAIN, &hwndClient);
    if (!hwndFrame) {
        std::fprintf(stderr, "pmdemo: the main window could not be made\n");
        return 1;
    }
    QMSG qmsg;
    // WinGetMsg answers FALSE for WM_QUIT; the window, queue and anchor block are then released in
    // reverse order of creation.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}

// The window-layer tests' fixture and resources.
#include "pm_fixture.h"

#include <QApplication>
#include <QWidget>

namespace pmtest {
namespace {

// Supplies what the window-layer tests share: a menu tree, two dialog templates and an icon,
// gathered into one resource table, a message log, and helpers that read the log, find a window's
// widget and probe buffer limits. The tables are built from the leaves up, as each refers to those
// above it. PmTest::SetUp clears the log and registers the table before it starts the layer, its
// queue and the class; TearDown ends the queue and then the layer. Both window procedures log a
// message before they pass it to the default procedure, so messages sent during default handling
// stand after the one that caused them.
const MENUITEMDEF kMoreItems[] = {
    {MIS_TEXT, 0, ID_DEEP, "~Deep", nullptr, 0},
};
const MENUITEMDEF kFileItems[] = {
    {MIS_TEXT, 0, ID_OPEN, "~Open...", nullptr, 0},
    {MIS_TEXT, 0, ID_EXIT, "E~xit", nullptr, 0},
    {MIS_SEPARATOR, MIA_DISABLED, 0, nullptr, nullptr, 0},
    {MIS_TEXT | MIS_SUBMENU, 0, ID_MORE, "~More", kMoreItems, 1},
};
const MENUITEMDEF kActionItems[] = {
    {MIS_TEXT, 0, ID_DEFAULTS, "Set ~Defaults...", nullptr, 0},
    {MIS_TEXT, MIA_DISABLED, ID_CANCELITEM, "~Cancel", nullptr, 0},
};
// The last number of a submenu row is the length of the array it points to, 4 for kFileItems with
// its separator and 2 for kActionItems; change both together.
const MENUITEMDEF kBarItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, ID_FILE, "~File", kFileItems, 4},
    {MIS_HELP | MIS_BUTTONSEPARATOR, 0, ID_HELP, "~Help", nullptr, 0},
    {MIS_TEXT | MIS_SUBMENU, 0, ID_ACTIONS, "~Actions", kActionItems, 2},
};
const MENUDEF kMenus[] = {{ID_MAIN, kBarItems, 3}};

// Y grows upwards: One at 58 lies above Two at 46 and Three at 34, all inside the group box, which
// spans 28 to 78. The icon's text "#256" refers to ID_MAIN by number.
const DLGITEMDEF kDialogControls[] = {
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 10, 8, 40, 14, ID_OK, 0},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 8, 40, 14, ID_CANCEL, 0},
    {WC_ENTRYFIELD, "", WS_TABSTOP | WS_GROUP | WS_VISIBLE, 10, 80, 100, 8, ID_ENTRY, 0},
    {WC_STATIC, "Options", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 120, 28, 80, 50, ID_GROUPBOX, 0},
    {WC_BUTTON, "One", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 124, 58, 70, 10, ID_RADIO1, 0},
    {WC_BUTTON, "Two", BS_AUTORADIOBUTTON | WS_VISIBLE, 124, 46, 70, 10, ID_RADIO2, 0},
    {WC_BUTTON, "Three", BS_AUTORADIOBUTTON | WS_VISIBLE, 124, 34, 70, 10, ID_RADIO3, 0},
    {WC_BUTTON, "Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 120, 8, 60, 10, ID_CHECK, 0},
    {WC_LISTBOX, "", WS_TABSTOP | WS_GROUP | WS_VISIBLE, 10, 30, 100, 40, ID_LIST, 0},
    {WC_STATIC, "#256", SS_ICON | WS_VISIBLE, 180, 90, 0, 0, ID_ICONSTATIC, 0},
    {WC_STATIC, "Centred text that is long enough to wrap", SS_TEXT | DT_CENTER | DT_WORDBREAK | WS_GROUP | WS_VISIBLE,
     120, 84, 56, 24, ID_TEXT, 0},
};
// Push buttons and a list box in one group, then a group of radio buttons that are each a
// tab stop of their own.
const DLGITEMDEF kStopsControls[] = {
    {WC_BUTTON, "Yes", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 10, 60, 40, 14, ID_OK, 0},
    {WC_BUTTON, "No", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 60, 40, 14, ID_CANCEL, 0},
    {WC_LISTBOX, "", WS_TABSTOP | WS_VISIBLE, 110, 40, 80, 40, ID_LIST, 0},
    {WC_STATIC, "Options", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 10, 4, 90, 50, ID_GROUPBOX, 0},
    {WC_BUTTON, "One", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 14, 34, 70, 10, ID_RADIO1, 0},
    {WC_BUTTON, "Two", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 14, 22, 70, 10, ID_RADIO2, 0},
    {WC_BUTTON, "Three", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 14, 10, 70, 10, ID_RADIO3, 0},
};
const DLGTEMPLATEDEF kDialogs[] = {
    {ID_DIALOG,
     {WC_FRAME, "Test Dialog", WS_VISIBLE | FS_DLGBORDER, 20, 20, 210, 110, ID_DIALOG, FCF_TITLEBAR},
     kDialogControls,
     sizeof kDialogControls / sizeof kDialogControls[0]},
    {ID_STOPS,
     {WC_FRAME, "Stops", WS_VISIBLE | FS_DLGBORDER, 20, 20, 200, 84, ID_STOPS, FCF_TITLEBAR},
     kStopsControls,
     sizeof kStopsControls / sizeof kStopsControls[0]},
};

// The header line reads 4 wide, 4 high, 2 colours, 1 character a pixel; the two colour lines and
// four pixel rows must agree with it.
const char *const kIconXpm[] = {
    "4 4 2 1",
    ". c #000000",
    "# c #FFFFFF",
    ".##.",
    "#..#",
    "#..#",
    ".##.",
};
const ICONDEF kIcons[] = {{ID_MAIN, kIconXpm}};

// Each number is the length of the array before it and must follow when a menu, dialog or icon is
// added.
const RESOURCETABLE kResources = {kMenus, 1, kDialogs, 2, kIcons, 1};

std::vector<Received> g_log;

} // namespace

const char *const kClientClass = "PmTestClient";

std::vector<Received> &Log()
{
    return g_log;
}

std::vector<Received> LogOf(USHORT msg)
{
    // Copies the entries, so the result stays valid while later messages make the log grow.
    std::vector<Received> found;
    for (const Received &r : g_log)
        if (r.msg == msg)
            found.push_back(r);
    return found;
}

MRESULT EXPENTRY LogClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    g_log.push_back({hwnd, msg, mp1, mp2});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY LogDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    g_log.push_back({hwnd, msg, mp1, mp2});
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void ExpectCutToTheBuffer(const std::string &text, const std::function<LONG(SHORT cchMax, PCH pchBuffer)> &query)
{
    struct Row {
        const char *name;
        SHORT cchMax;
        std::string expected;
    };
    // For "abc" the rows ask with 64, 4, 3 and 1 and expect "abc", "abc", "ab" and "". The text
    // must not be empty, and must be shorter than 64 to pass the first row.
    const SHORT cch = SHORT(text.size());
    const Row rows[] = {
        {"large", 64, text},
        {"exactly enough", SHORT(cch + 1), text},
        {"one too small", cch, text.substr(0, text.size() - 1)},
        {"room for the terminator only", 1, ""},
    };
    for (const Row &row : rows) {
        GuardedBuffer buffer(80);
        // The answer leaves the terminator out, unlike that of PrfQueryProfileString.
        EXPECT_EQ(query(row.cchMax, buffer.data()), LONG(row.expected.size())) << row.name;
        EXPECT_STREQ(buffer.data(), row.expected.c_str()) << row.name;
        EXPECT_EQ(buffer[row.expected.size() + 1], kSentinel) << row.name;
    }
}

QWidget *WidgetFor(HWND hwnd)
{
    // Widgets without the property give an invalid QVariant and are passed over; null means that
    // no widget carries the handle.
    for (QWidget *widget : QApplication::allWidgets()) {
        const QVariant value = widget->property("os2pm.hwnd");
        if (value.isValid() && value.value<quint32>() == hwnd)
            return widget;
    }
    return nullptr;
}

void RegisterTestResources()
{
    Os2RegisterModule("PMTEST", &kResources, TRUE);
}

void PmTest::SetUp()
{
    g_log.clear();
    RegisterTestResources();
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    os2pm::test::Enable();
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kClientClass), LogClientProc, CS_SIZEREDRAW, 8));
}

void PmTest::TearDown()
{
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

HWND PmTest::CreateMainWindow(HWND *phwndClient)
{
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION |
                  FCF_TASKLIST | FCF_ICON;
    // Menu and icon are both looked up under ID_MAIN, so the resources must be registered first.
    // The frame is returned; the client comes back through phwndClient.
    return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, const_cast<PSZ>(kClientClass), const_cast<PSZ>(""),
                              0, 0, ID_MAIN, phwndClient);
}

} // namespace pmtest

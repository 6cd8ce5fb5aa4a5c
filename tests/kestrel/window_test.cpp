// Window utilities on a real standard window: menu items, title, task list, icon, scroll
// bar, segments and the About box procedure.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/pmtest.h>

#include "guarded.h"
#include "tempdrive.h"

namespace {

// The menu and the first icon share this number because WinCreateStdWindow takes a single resource
// id for everything its creation flags ask for.
constexpr USHORT kIdResources = 256;
constexpr USHORT kIdOtherIcon = 257;
constexpr USHORT kIdAbout = 1000;
constexpr USHORT kIdList = 5;
constexpr USHORT kIdStart = 21;
constexpr USHORT kIdCancel = 22;
constexpr USHORT kIdHelp = 30;

// Start begins enabled and Cancel disabled, so the tests have one item to switch in each
// direction.
const MENUITEMDEF kActions[] = {
    {MIS_TEXT, 0, kIdStart, "~Start", nullptr, 0},
    {MIS_TEXT, MIA_DISABLED, kIdCancel, "~Cancel", nullptr, 0},
};
// The second entry sits directly on the bar without a submenu, to cover items that are found
// without descending. The number that closes an entry with a submenu is the length of its array.
const MENUITEMDEF kBar[] = {
    {MIS_SUBMENU | MIS_TEXT, 0, 20, "~Actions", kActions, 2},
    {MIS_TEXT, 0, kIdHelp, "~Other", nullptr, 0},
};
const MENUDEF kMenus[] = {{kIdResources, kBar, 2}};

// The two images differ in colour and have separate ids, so changing the icon has a visible
// effect.
const char *const kRedIcon[] = {"2 2 1 1", "r c #FF0000", "rr", "rr"};
const char *const kBlueIcon[] = {"2 2 1 1", "b c #0000FF", "bb", "bb"};
const ICONDEF kIcons[] = {{kIdResources, kRedIcon}, {kIdOtherIcon, kBlueIcon}};

// OK is the default button, which is why Enter presses it. There is no Cancel button, so Escape
// has to work without one.
const DLGITEMDEF kAboutControls[] = {
    {WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 10, 4, 38, 13, DID_OK, 0},
};
const DLGTEMPLATEDEF kDialogs[] = {
    {kIdAbout, {WC_FRAME, "About", FS_DLGBORDER | WS_VISIBLE, 10, 10, 120, 60, kIdAbout, FCF_TITLEBAR},
     kAboutControls, 1},
};
// Each table is followed by its number of entries, which must be kept in step when one is added.
const RESOURCETABLE kResources = {kMenus, 1, kDialogs, 1, kIcons, 2};

// Globals, because the window procedure is a plain function and cannot reach the fixture.
std::vector<USHORT> g_commands;
std::vector<USHORT> g_messages;

MRESULT EXPENTRY ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // Noted before any message is handled, so this list also holds the commands.
    g_messages.push_back(msg);
    if (msg == WM_COMMAND) {
        g_commands.push_back(SHORT1FROMMP(mp1));
        return MRFROMSHORT(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MapDrives({{'C', m_drive.path()}});
        // The module must be known before the frame is created, because the frame loads its menu
        // and icon from it.
        Os2RegisterModule("KUITEST", &kResources, TRUE);
        m_hab = WinInitialize(0);
        // Presentation Manager needs a message queue on the thread before it can create windows.
        WinCreateMsgQueue(m_hab, 0);
        os2pm::test::Enable();
        char szClass[] = "KuiWindowClient";
        WinRegisterClass(m_hab, szClass, ClientProc, 0, 0);
        ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_ICON | FCF_SIZEBORDER;
        char szTitle[] = "First";
        m_hwndFrame =
            WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, szClass, szTitle, 0, 0, kIdResources, &m_hwndClient);
        ASSERT_NE(m_hwndFrame, 0u);
        ASSERT_NE(m_hwndClient, 0u);
        // Creating the frame already sends messages to ClientProc; they are dropped here so that
        // tests see only their own.
        g_commands.clear();
        g_messages.clear();
    }

    BOOL IsDisabled(USHORT idItem)
    {
        HWND hwndMenu = WinWindowFromID(m_hwndFrame, FID_MENU);
        // TRUE makes the query search submenus too; without it Start and Cancel would not be found
        // from the bar. The mask limits the answer to the disabled bit.
        return SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(idItem, TRUE),
                                       MPFROMSHORT(MIA_DISABLED))) != 0;
    }

    testsupport::TempDir m_drive;
    HAB m_hab = 0;
    HWND m_hwndFrame = 0;
    HWND m_hwndClient = 0;
};

struct MenuCase {
    const char *name;
    USHORT idItem;
    USHORT fEnable;
    BOOL fDisabledAfter;
};

// The rows share one window and build on each other: the first enables Cancel, so the second shows
// that flag 2 leaves an enabled item enabled.
const MenuCase kMenuCases[] = {
    {"flag 1 enables an item of a submenu", kIdCancel, 1, FALSE},
    {"flag 2 enables like 1", kIdCancel, 2, FALSE},
    {"flag 0 disables an item of a submenu", kIdStart, 0, TRUE},
    {"an item on the bar", kIdHelp, 0, TRUE},
};

TEST_F(WindowTest, MenuEnableSetsTheItemStateThatTheMenuObeys)
{
    for (const auto &row : kMenuCases) {
        // MENUENABLE is given the client window and has to find the frame's menu from there.
        EXPECT_NE(MENUENABLE(m_hwndClient, row.idItem, row.fEnable), 0) << row.name;
        EXPECT_EQ(IsDisabled(row.idItem), row.fDisabledAfter) << row.name;

        g_commands.clear();
        // Checks the effect as well as the attribute: choosing a disabled item must produce no
        // command at all.
        os2pm::test::ChooseMenuItem(m_hwndFrame, row.idItem);
        // The queue has to be emptied before the comparison, as a menu choice arrives as a posted
        // command.
        os2pm::test::ProcessPending();
        std::vector<USHORT> expected;
        if (!row.fDisabledAfter)
            expected.push_back(row.idItem);
        EXPECT_EQ(g_commands, expected) << row.name;
    }
}

TEST_F(WindowTest, MenuEnableDisablesAndEnablesAgain)
{
    // Cancel is disabled in the resource, so it is enabled first; the later calls then show real
    // changes in both directions.
    MENUENABLE(m_hwndClient, kIdCancel, TRUE);
    MENUENABLE(m_hwndClient, kIdCancel, FALSE);
    EXPECT_TRUE(IsDisabled(kIdCancel));
    MENUENABLE(m_hwndClient, kIdCancel, TRUE);
    EXPECT_FALSE(IsDisabled(kIdCancel));
}

TEST_F(WindowTest, SetTitleTextSetsTheFramesTitle)
{
    char szTitle[] = "Synchronize Directories - C:\\DATA";
    EXPECT_TRUE(SETTITLETEXT(m_hwndClient, szTitle));
    testsupport::GuardedBuffer title(80);
    // Reads the title bar control itself, although SETTITLETEXT was given the client window.
    WinQueryWindowText(WinWindowFromID(m_hwndFrame, FID_TITLEBAR), SHORT(title.size()), title.data());
    EXPECT_STREQ(title.data(), szTitle);
}

struct TaskListCase {
    const char *name;
    size_t cchTitle;
    size_t cchExpected;
};

// The entry takes 60 characters and a terminator: a title of 61 loses its last character, one of
// 60 is kept whole.
const TaskListCase kTaskListCases[] = {
    {"short title", 5, 5},
    {"exactly the entry's room", 60, 60},
    {"one too long", 61, 60},
    {"far too long", 200, 60},
};

TEST_F(WindowTest, AddToTaskListFillsTheEntry)
{
    PID pid = 0;
    TID tid = 0;
    ASSERT_TRUE(WinQueryWindowProcess(m_hwndFrame, &pid, &tid));
    HWND hwndIcon = static_cast<HWND>(LONGFROMMR(WinSendMsg(m_hwndFrame, WM_QUERYICON, MPVOID, MPVOID)));
    ASSERT_NE(hwndIcon, 0u);

    for (const auto &row : kTaskListCases) {
        std::string title;
        // The letters run through the alphabet instead of repeating one, so a title cut at the
        // wrong end would not match.
        for (size_t i = 0; i < row.cchTitle; ++i)
            title += static_cast<char>('A' + i % 26);
        HSWITCH hsw = ADDTOTASKLIST(m_hwndFrame, title.data());
        ASSERT_NE(hsw, 0u) << row.name;

        SWCNTRL swctl;
        // Filled beforehand, so the zeros expected below must really come from the query.
        std::memset(&swctl, testsupport::kSentinel, sizeof swctl);
        ASSERT_EQ(WinQuerySwitchEntry(hsw, &swctl), 0) << row.name;
        // The length is bounded by the field, so a title without a terminator cannot make the
        // check read past it.
        EXPECT_EQ(std::string(swctl.szSwtitle, strnlen(swctl.szSwtitle, sizeof swctl.szSwtitle)),
                  title.substr(0, row.cchExpected))
            << row.name;
        EXPECT_EQ(swctl.szSwtitle[row.cchExpected], '\0') << row.name;
        EXPECT_EQ(swctl.hwnd, m_hwndFrame) << row.name;
        EXPECT_EQ(swctl.hwndIcon, hwndIcon) << row.name;
        EXPECT_EQ(swctl.hprog, 0u) << row.name;
        EXPECT_EQ(swctl.idProcess, pid) << row.name;
        EXPECT_EQ(swctl.idSession, 0) << row.name;
        EXPECT_EQ(swctl.uchVisibility, SWL_VISIBLE) << row.name;
        EXPECT_EQ(swctl.fbJump, SWL_JUMPABLE) << row.name;
    }
}

TEST_F(WindowTest, ShowNewIconSoundsTheNoteAndChangesTheIcon)
{
    ULONG hptrBefore = LONGFROMMR(WinSendMsg(m_hwndFrame, WM_QUERYICON, MPVOID, MPVOID));
    EXPECT_TRUE(SHOWNEWICON(m_hwndFrame, kIdOtherIcon));
    ULONG hptrAfter = LONGFROMMR(WinSendMsg(m_hwndFrame, WM_QUERYICON, MPVOID, MPVOID));
    EXPECT_NE(hptrAfter, 0u);
    EXPECT_NE(hptrAfter, hptrBefore);
    // Exactly one alarm is expected, and it must be the note.
    EXPECT_EQ(os2pm::test::Alarms(), std::vector<USHORT>{WA_NOTE});
}

TEST_F(WindowTest, VScrollMaxDownMovesOnlyTheScrollBar)
{
    char szEmpty[] = "";
    // The client is both parent and owner of the list, so notifications from the list would end up
    // in g_messages.
    HWND hwndList = WinCreateWindow(m_hwndClient, WC_LISTBOX, szEmpty, WS_VISIBLE, 0, 0, 120, 60, m_hwndClient,
                                    HWND_TOP, kIdList, nullptr, nullptr);
    ASSERT_NE(hwndList, 0u);
    for (int i = 0; i < 100; ++i) {
        std::string item = "line " + std::to_string(i);
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item.data()));
    }
    // Pending work is processed first, so the scroll bar reflects all the lines.
    os2pm::test::ProcessPending();
    HWND hwndScroll = WinWindowFromID(hwndList, FID_VERTSCROLL);
    ASSERT_NE(hwndScroll, 0u);
    USHORT usLast = SHORT2FROMMR(WinSendMsg(hwndScroll, SBM_QUERYRANGE, MPVOID, MPVOID));
    // With an empty range the last position would be 0, where the bar already stands, and the test
    // would prove nothing.
    ASSERT_GT(usLast, 0) << "a hundred lines must not fit the list";
    ASSERT_EQ(SHORT1FROMMR(WinSendMsg(hwndScroll, SBM_QUERYPOS, MPVOID, MPVOID)), 0);

    // Drops what creating and filling the list caused, leaving only messages from the call under
    // test.
    g_messages.clear();
    VSCROLLMAXDOWN(m_hwndClient, kIdList);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hwndScroll, SBM_QUERYPOS, MPVOID, MPVOID)), usLast);
    for (USHORT msg : g_messages)
        EXPECT_NE(msg, WM_VSCROLL) << "no scroll message reaches the owner";
}

struct GetMainCase {
    const char *name;
    ULONG cb;
    bool fPointers;
    bool fFail;
    size_t cbExpected;
};

// Only the low 16 bits of the size count, and zero there means 65536 bytes: 0x10000 leaves 0 and
// gives a full segment, 0x30010 leaves 0x10 and gives 16.
const GetMainCase kGetMainCases[] = {
    {"small segment", 100, true, false, 100},
    {"both pointers null", 100, false, false, 100},
    {"low 16 bits zero asks for a full segment", 0x10000, true, false, 65536},
    {"size 0 asks for a full segment", 0, true, false, 65536},
    {"only the low 16 bits count", 0x30010, true, false, 16},
    {"allocation fails", 100, true, true, 0},
    {"allocation fails, pointers null", 100, false, true, 0},
};

TEST_F(WindowTest, GetMainAllocatesTheLow16BitsOfTheSize)
{
    for (const auto &row : kGetMainCases) {
        ULONG cLive = Os2HeapLiveBlocks();
        USHORT usRC = 0xBEEF;
        USHORT usReserved = 0xBEEF;
        if (row.fFail)
            Os2HeapFailAt(1);
        PVOID pSegment = GETMAIN(row.cb, 0xDEADBEEF, row.fPointers ? &usRC : nullptr,
                                 row.fPointers ? &usReserved : nullptr);
        // Disarmed on every pass, whether or not this row asked for a failure.
        Os2HeapFailAt(0);
        if (row.fPointers) {
            EXPECT_EQ(usRC, row.fFail ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR) << row.name;
            // This value is 1 on success and on failure alike, so it does not tell the two apart.
            EXPECT_EQ(usReserved, 1) << row.name;
        }
        if (row.fFail) {
            EXPECT_EQ(pSegment, nullptr) << row.name;
            EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << row.name;
            continue;
        }
        ASSERT_NE(pSegment, nullptr) << row.name;
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive + 1) << row.name << ": the caller owns the segment";
        // Writes the whole expected size, to show that the segment is usable to its end.
        std::memset(pSegment, testsupport::kSentinel, row.cbExpected);
        EXPECT_EQ(DosFreeSeg(pSegment), NO_ERROR) << row.name;
    }
}

struct AboutCase {
    const char *name;
    USHORT usCommand; // sent as WM_COMMAND; 0 presses a key instead
    os2pm::test::Key key;
    USHORT usResult;
};

// Command 2 is the telling row: the default procedure would end the dialog with the command's own
// number, as command 3 shows, so TRUE must come from ABOUTDLGPROC.
const AboutCase kAboutCases[] = {
    {"Enter presses OK", 0, os2pm::test::Key::Enter, TRUE},
    {"Escape cancels", 0, os2pm::test::Key::Escape, TRUE},
    {"command 1", DID_OK, {}, TRUE},
    {"command 2", DID_CANCEL, {}, TRUE},
    {"command 3 goes to the default procedure", 3, {}, 3},
};

TEST_F(WindowTest, AboutDialogEndsWithTrueForOkAndCancel)
{
    for (const auto &row : kAboutCases) {
        // Installed before WinDlgBox, which returns only once the dialog has ended, so the input
        // has to come from inside. The handler refers to the current row, and its dialog is over
        // before the loop moves on.
        os2pm::test::OnDialog([&](HWND hwndDlg, USHORT idDlg) {
            EXPECT_EQ(idDlg, kIdAbout) << row.name;
            if (row.usCommand)
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(row.usCommand), MPFROM2SHORT(CMDSRC_OTHER, 0));
            else
                os2pm::test::PressKey(hwndDlg, row.key);
        });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, m_hwndFrame, ABOUTDLGPROC, 0, kIdAbout, nullptr), row.usResult)
            << row.name;
    }
}

} // namespace

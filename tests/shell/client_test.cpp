// The main window: start-up state, the menu's commands, the notifications of a pass, the
// close rule and the one-pass rule.
#include <cstring>

#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Drives the program's main window through its menu, keys and commands and judges it by what a
// user would see: log lines, message boxes, enabled menu items and the files on disk. A test of a
// pass lays out directories A and B first, then calls Start, begins the pass with Immediate and
// waits for its closing line or its message box. Where a question needs a certain answer, the
// handler that gives it is registered before the command that raises the question.
class ClientTest : public ShellFixture {
protected:
    // Two directories, A with the given files, B empty, so that a pass copies them all.
    void MakePair(const std::vector<std::string> &names)
    {
        MakeDir(Host("A"));
        MakeDir(Host("B"));
        for (const std::string &name : names) {
            // The content is the file's own name, so a copy can be recognized by what it holds.
            WriteFile(Host("A/" + name), name);
        }
    }
};

TEST_F(ClientTest, StartsWithTitleEmptyLogAndOnlyCancelDisabled)
{
    Start();
    testsupport::GuardedBuffer title(64);
    WinQueryWindowText(WinWindowFromID(app.hwndFrame, FID_TITLEBAR), SHORT(title.size()), title.data());
    EXPECT_STREQ(title.data(), "Synchronize Directories");
    EXPECT_TRUE(Log().empty());
    for (USHORT id : {IDM_FILE, IDM_OPEN, IDM_IMMEDIATE, IDM_EXIT, IDM_ABOUT, IDM_ACTIONS, IDM_DEFAULTS, IDM_HELP}) {
        EXPECT_FALSE(MenuDisabled(id)) << "menu item " << id;
    }
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
}

TEST_F(ClientTest, LogFillsTheClientAfterEveryResize)
{
    Start();
    HWND hwndLog = WinWindowFromID(app.hwndClient, ID_LOG);
    ASSERT_NE(hwndLog, NULLHANDLE);
    struct Row {
        const char *name;
        USHORT fs;
        SHORT cx;
        SHORT cy;
    } rows[] = {
        {"smaller", SWP_SIZE | SWP_MOVE, 300, 150},
        {"larger", SWP_SIZE | SWP_MOVE, 640, 480},
        {"maximized", SWP_MAXIMIZE, 0, 0},
        {"restored", SWP_RESTORE, 0, 0},
        {"narrow", SWP_SIZE, 200, 300},
    };
    // The rows run in order on one window: "restored" needs the maximized state left by the row
    // before it. Neither of those two sets SWP_SIZE, so their zero sizes are not used.
    for (const Row &row : rows) {
        WinSetWindowPos(app.hwndFrame, NULLHANDLE, 10, 10, row.cx, row.cy, row.fs);
        // Lets queued messages run, so that the positions read below are those after the resize.
        pmt::ProcessPending();
        SWP swpClient, swpLog;
        ASSERT_TRUE(WinQueryWindowPos(app.hwndClient, &swpClient));
        ASSERT_TRUE(WinQueryWindowPos(hwndLog, &swpLog));
        EXPECT_EQ(swpLog.x, 0) << row.name;
        EXPECT_EQ(swpLog.y, 0) << row.name;
        EXPECT_EQ(swpLog.cx, swpClient.cx) << row.name;
        EXPECT_EQ(swpLog.cy, swpClient.cy) << row.name;
        // Without this, a client and a log that are both 0 wide would pass the comparison above.
        EXPECT_GT(swpLog.cx, 0) << row.name;
    }
}

TEST_F(ClientTest, ImmediatePassLogsEveryCopyBelowItsClosingLine)
{
    MakePair({"ONE.TXT", "TWO.TXT"});
    // Only B has this file, so the pass has to copy in both directions.
    WriteFile(Host("B/THREE.TXT"), "three");
    Start();
    Immediate("C:\\A", "C:\\B");
    EXPECT_FALSE(MenuDisabled(IDM_CANCEL));
    EXPECT_EQ(WaitForPassEnd(), kComplete);

    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    // New lines go in at the top: the closing line, logged last, is at index 0, and the first
    // copy, ONE.TXT, is at index 3.
    EXPECT_EQ(log[0], kComplete);
    EXPECT_EQ(log[1], "THREE.TXT  copied  from C:\\B to C:\\A");
    EXPECT_EQ(log[2], "TWO.TXT  copied  from C:\\A to C:\\B");
    EXPECT_EQ(log[3], "ONE.TXT  copied  from C:\\A to C:\\B");
    EXPECT_EQ(ReadFile(Host("B/ONE.TXT")), "ONE.TXT");
    EXPECT_EQ(ReadFile(Host("A/THREE.TXT")), "three");
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

// The log takes the focus with a click and then shows its cursor on the line clicked, which
// it keeps while later lines go on top.
TEST_F(ClientTest, TheLogWithTheFocusShowsItsCursorOnTheLineClicked)
{
    MakePair({"ONE.TXT", "TWO.TXT"});
    Start();
    Immediate("C:\\A", "C:\\B");
    ASSERT_EQ(WaitForPassEnd(), kComplete);
    HWND hwndLog = WinWindowFromID(app.hwndClient, ID_LOG);
    auto cursors = [hwndLog] {
        pmt::ClearRecords();
        WinSendMsg(hwndLog, WM_PAINT, MPVOID, MPVOID);
        std::vector<SHORT> indexes;
        for (const pmt::DrawnCursor &cursor : pmt::DrawnCursors()) {
            EXPECT_EQ(cursor.hwnd, hwndLog);
            indexes.push_back(cursor.index);
        }
        return indexes;
    };
    EXPECT_TRUE(cursors().empty()) << "no cursor before the log has the focus";

    // The user brings the window to the front, as the window manager would, and clicks.
    WinSetWindowPos(app.hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    ASSERT_TRUE(pmt::RunUntil([] { return WinQueryFocus(HWND_DESKTOP, FALSE) != NULLHANDLE; }));
    pmt::ClickListItem(hwndLog, 1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndLog);
    EXPECT_EQ(cursors(), std::vector<SHORT>{1});

    WriteFile(Host("A/THREE.TXT"), "three");
    Immediate("C:\\A", "C:\\B");
    ASSERT_EQ(WaitForPassEnd(2), kComplete);
    ASSERT_EQ(Log().size(), 5u);
    EXPECT_EQ(cursors(), std::vector<SHORT>{3}) << "two lines more on top";
    EXPECT_EQ(Log()[3], "TWO.TXT  copied  from C:\\A to C:\\B");
}

TEST_F(ClientTest, PassFailureShowsItsMessageAndEndsThePass)
{
    // More files on the second side than a snapshot takes.
    MakePair({});
    // The names run from F0 to F256. A stays empty, so anything found there at the end would come
    // from a copy made in spite of the failure.
    for (int i = 0; i < 257; ++i) {
        WriteFile(Host("B/F" + std::to_string(i)), "");
    }
    Start();
    Immediate("C:\\A", "C:\\B");
    // There is no closing line to wait for when a pass fails, so the test waits for the message
    // box instead of calling WaitForPassEnd.
    ASSERT_TRUE(pmt::RunUntil([] { return !pmt::MessageBoxes().empty(); }));
    pmt::ProcessPending();
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(LIBMSG_TOO_MANY_FILES, MSGSRC_LIBRARY));
    EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
    EXPECT_EQ(boxes[0].hwndOwner, app.hwndClient);
    EXPECT_TRUE(Log().empty()) << "a failed pass logs no closing line";
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
    EXPECT_TRUE(testsupport::ListDir(Host("A")).empty());
}

TEST_F(ClientTest, FailedCopyIsShownAndThePassGoesOn)
{
    // A target that exists as a directory cannot be replaced.
    MakePair({"BAD", "GOOD.TXT"});
    MakeDir(Host("B/BAD"));
    Start();
    Immediate("C:\\A", "C:\\B");
    EXPECT_EQ(WaitForPassEnd(), kComplete);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_ACCESS_DENIED, MSGSRC_SYSTEM));
    EXPECT_EQ(ReadFile(Host("B/GOOD.TXT")), "GOOD.TXT");
    // Only the copy that succeeded is logged: BAD leaves no line, so the log has two entries, not
    // three.
    EXPECT_EQ(Log(), (std::vector<std::string>{kComplete, "GOOD.TXT  copied  from C:\\A to C:\\B"}));
}

TEST_F(ClientTest, HelpShowsItsBox)
{
    struct Row {
        const char *name;
        std::function<void(HWND hwndFrame)> ask;
    } const rows[] = {
        {"the Help item", [](HWND hwndFrame) { pmt::ChooseMenuItem(hwndFrame, IDM_HELP); }},
        {"F1", [](HWND hwndFrame) { pmt::PressKey(hwndFrame, pmt::Key::F1); }},
    };
    Start();
    for (const Row &row : rows) {
        // Drops the box of the previous row, so that exactly one is expected in each round.
        pmt::ClearRecords();
        row.ask(app.hwndFrame);
        pmt::ProcessPending();
        std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << row.name;
        EXPECT_EQ(boxes[0].text, "No help implemented yet") << row.name;
        EXPECT_EQ(boxes[0].caption, "Synchronize Directories") << row.name;
        EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION) << row.name;
        EXPECT_EQ(boxes[0].hwndOwner, app.hwndClient) << row.name;
    }
}

TEST_F(ClientTest, CommandsWithoutMenuItemsChangeNothing)
{
    Start();
    for (USHORT id = 15; id <= 20; ++id) {
        Command(id);
    }
    pmt::ProcessPending();
    EXPECT_TRUE(pmt::MessageBoxes().empty());
    EXPECT_TRUE(pmt::Alarms().empty());
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
    EXPECT_FALSE(MenuDisabled(IDM_IMMEDIATE));
}

TEST_F(ClientTest, AboutBoxOpensAndCloses)
{
    Start();
    std::string line1, line4;
    bool fOpened = false;
    // The handler runs while the dialog is open: it notes whether the about box is the one that
    // came up and presses Enter to close it. fOpened stays false if no dialog opens at all.
    pmt::OnDialog([&](HWND hwndDlg, USHORT idDlg) {
        fOpened = idDlg == IDD_ABOUT;
        pmt::PressKey(hwndDlg, pmt::Key::Enter);
    });
    pmt::ChooseMenuItem(app.hwndFrame, IDM_ABOUT);
    pmt::ProcessPending();
    EXPECT_TRUE(fOpened);
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(ClientTest, ExitWithoutAPassEndsAtOnce)
{
    Start();
    pmt::ChooseMenuItem(app.hwndFrame, IDM_EXIT);
    RUNRECORD(&app);
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(ClientTest, CloseFromTheSystemMenuWithoutAPassEndsAtOnce)
{
    Start();
    pmt::CloseFromSystemMenu(app.hwndFrame);
    RUNRECORD(&app);
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(ClientTest, CloseDuringAPassAnsweredNoKeepsWindowAndPass)
{
    MakePair({"ONE.TXT", "TWO.TXT", "THREE.TXT"});
    Start();
    Immediate("C:\\A", "C:\\B");
    // Set after the pass has begun but before the close request, so the No is ready when the
    // question comes.
    pmt::OnMessageBox([](const pmt::MessageBoxRecord &) { return USHORT(MBID_NO); });
    pmt::CloseFromSystemMenu(app.hwndFrame);
    EXPECT_EQ(WaitForPassEnd(), kComplete);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Synch in progress\n\nDo you really want to close?");
    EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
    EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(WinIsWindow(app.hab, app.hwndFrame));
    // Three copies and the closing line: the pass ran to its end in spite of the question.
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(ClientTest, CloseDuringAPassAnsweredYesEndsTheLoop)
{
    MakePair({"ONE.TXT", "TWO.TXT", "THREE.TXT"});
    Start();
    Immediate("C:\\A", "C:\\B");
    pmt::OnMessageBox([](const pmt::MessageBoxRecord &) { return USHORT(MBID_YES); });
    // Takes the Exit item where the test above closes from the system menu; both ways lead to the
    // same question.
    pmt::ChooseMenuItem(app.hwndFrame, IDM_EXIT);
    RUNRECORD(&app);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Synch in progress\n\nDo you really want to close?");
}

TEST_F(ClientTest, StartsNothingWhileAPassRuns)
{
    MakePair({"ONE.TXT", "TWO.TXT"});
    Start();
    Immediate("C:\\A", "C:\\B");
    for (USHORT id : {IDM_IMMEDIATE, IDM_OPEN}) {
        pmt::ClearRecords();
        // No dialog may open: none is expected, and the layer fails a test whose dialog has
        // nothing to do.
        Command(id);
        // Read straight after Command, with no waiting, so the refusal has to be recorded by the
        // time that call returns.
        std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "command " << id;
        EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
        EXPECT_NE(boxes[0].text.find("synchronization is running"), std::string::npos);
        EXPECT_EQ(pmt::Alarms(), std::vector<USHORT>{WA_WARNING}) << "command " << id;
    }
    EXPECT_EQ(WaitForPassEnd(), kComplete);
    // One logged pass shows that neither refused command had a pass of its own completed by then.
    EXPECT_EQ(PassesLogged(), 1u);
}

} // namespace

// List files: Open, the lines and their tokens, the confirmation of each pair, the passes
// that follow, and every way processing ends.
#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::WriteFile;

// One confirmation as the user saw it.
struct Asked {
    std::string first;
    std::string second;
    bool operator==(const Asked &) const = default;
};

// googletest prints a failed comparison through this operator, which it finds by
// argument-dependent lookup, so it must stay in the namespace of Asked.
std::ostream &operator<<(std::ostream &out, const Asked &asked)
{
    return out << "(" << asked.first << ", " << asked.second << ")";
}

// The maximum path length is 32, so that long lines and tokens stay small.
class ListFileTest : public ShellFixture {
protected:
    ListFileTest() : ShellFixture(32) {}

    void SetUp() override { Start(); }

    // Queues answers for the next confirmations, recording what each one showed.
    void Answer(const std::vector<USHORT> &answers)
    {
        for (USHORT idButton : answers) {
            // The button is captured by value because the handler runs when a later dialog opens,
            // after answers may be gone; the pair goes into a member, which lives as long as the
            // test.
            pmt::OnDialog([this, idButton](HWND hwndDlg, USHORT idDlg) {
                EXPECT_EQ(idDlg, IDD_CONFIRM);
                asked.push_back({ItemText(hwndDlg, IDC_CONFIRMDIR1), ItemText(hwndDlg, IDC_CONFIRMDIR2)});
                Click(hwndDlg, idButton);
            });
        }
    }

    // Opens the list file and works it through to the end of processing; queue() queues the
    // handlers of what follows the file dialog.
    void OpenList(const std::string &content, const std::function<void()> &queue)
    {
        WriteFile(Host("LIST.SYC"), content);
        ChooseFile("C:\\LIST.SYC");
        // Handlers are taken in the order they were queued, so the one for the file dialog has to
        // come before those of the confirmations.
        queue();
        Command(IDM_OPEN);
        // The list may still be open when the command returns, so messages are run until it is
        // closed; the call after this one handles what is still waiting then.
        EXPECT_TRUE(pmt::RunUntil([] { return !LISTFILEOPEN(); })) << "processing did not end";
        pmt::ProcessPending();
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const pmt::MessageBoxRecord &box : pmt::MessageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // Grows over every list that a test opens, so a test that opens several empties it in between.
    std::vector<Asked> asked;
};

TEST_F(ListFileTest, LinesAndTokens)
{
    const std::string longest(31, 'L');  // a token that just fits a path buffer
    // The two paths with their blank take 9 characters and the last token 31, so 95 - 9 - 31 = 55
    // blanks fill the line to 95, which is 3 x 32 - 1.
    const std::string line95 = "C:\\A C:\\B" + std::string(95 - 9 - longest.size(), ' ') + longest;
    struct Row {
        const char *name;
        // In the row with Ctrl-Z the literal is split after \x1A, since the C that follows is a
        // hexadecimal digit and would be read as part of the escape.
        std::string content;
        std::vector<Asked> asked;
        // A line with one token, equal tokens or a token too long costs one message and only
        // itself; a line too long also ends the list, so the pair after it is not offered. An
        // unfinished last line is dropped with no message.
        std::vector<std::string> messages;
    } rows[] = {
        {"empty file", "", {}, {}},
        {"only empty and blank lines", "\r\n \t \r\n\n\r", {}, {}},
        {"last line without its line end", "C:\\A C:\\B", {}, {}},
        {"the same line with CR LF", "C:\\A C:\\B\r\n", {{"C:\\A", "C:\\B"}}, {}},
        {"LF and CR alone end lines too", "C:\\A C:\\B\nC:\\C C:\\D\r", {{"C:\\A", "C:\\B"}, {"C:\\C", "C:\\D"}}, {}},
        {"Ctrl-Z ends the list", "C:\\A C:\\B\r\n\x1A" "C:\\C C:\\D\r\n", {{"C:\\A", "C:\\B"}}, {}},
        {"tabs, blanks and a third token", " \t C:\\A\t \t C:\\B  C:\\THIRD\r\n", {{"C:\\A", "C:\\B"}}, {}},
        {"one token, then the next line", "C:\\A\r\nC:\\C C:\\D\r\n", {{"C:\\C", "C:\\D"}},
         {MessageText(LIBMSG_ONE_DIRECTORY, MSGSRC_LIBRARY)}},
        {"equal tokens, then the next line", "C:\\A C:\\A\r\nC:\\C C:\\D\r\n", {{"C:\\C", "C:\\D"}},
         {MessageText(LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY)}},
        {"tokens differing in case are offered", "C:\\A c:\\a\r\n", {{"C:\\A", "c:\\a"}}, {}},
        {"longest token", "C:\\A " + longest + "\r\n", {{"C:\\A", longest}}, {}},
        {"token one too long, then the next line", longest + "X C:\\A\r\nC:\\C C:\\D\r\n", {{"C:\\C", "C:\\D"}},
         {MessageText(LIBMSG_DIRECTORY_TOO_LONG, MSGSRC_LIBRARY)}},
        {"second token one too long", "C:\\A " + longest + "X\r\nC:\\C C:\\D\r\n", {{"C:\\C", "C:\\D"}},
         {MessageText(LIBMSG_DIRECTORY_TOO_LONG, MSGSRC_LIBRARY)}},
        {"line of 3 x 32 - 1 characters", line95 + "\r\n", {{"C:\\A", "C:\\B"}}, {}},
        {"one character more ends the list", line95 + " \r\nC:\\C C:\\D\r\n", {},
         {MessageText(LIBMSG_LINE_TOO_LONG, MSGSRC_LIBRARY)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        pmt::ClearRecords();
        asked.clear();
        // Every pair is declined, so no pass starts and the log can be checked once, after all
        // rows.
        OpenList(row.content, [&] { Answer(std::vector<USHORT>(row.asked.size(), IDB_NO)); });
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(BoxTexts(), row.messages);
    }
    EXPECT_TRUE(Log().empty()) << "no pass ran";
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
    // A token too long has a message of its own, which says that the line was skipped.
    EXPECT_NE(MessageText(LIBMSG_DIRECTORY_TOO_LONG, MSGSRC_LIBRARY).find("The line has been skipped."),
              std::string::npos);
}

TEST_F(ListFileTest, ThreeGoodLinesGiveThreeConfirmationsAndThreePasses)
{
    std::string content;
    for (char side : {'1', '2', '3'}) {
        MakeDir(Host(std::string("A") + side));
        MakeDir(Host(std::string("B") + side));
        WriteFile(Host(std::string("A") + side + "/F" + side + ".TXT"), "data");
        content += std::string("C:\\A") + side + " C:\\B" + side + "\r\n";
    }
    OpenList(content, [&] { Answer({IDB_YES, IDB_YES, IDB_YES}); });
    EXPECT_EQ(asked, (std::vector<Asked>{{"C:\\A1", "C:\\B1"}, {"C:\\A2", "C:\\B2"}, {"C:\\A3", "C:\\B3"}}));
    // New lines go in at the top, so the log reads backwards: the closing line of the third pass,
    // its copy line, and so on down to the copy line of the first.
    EXPECT_EQ(Log(), (std::vector<std::string>{kComplete, "F3.TXT  copied  from C:\\A3 to C:\\B3", kComplete,
                                               "F2.TXT  copied  from C:\\A2 to C:\\B2", kComplete,
                                               "F1.TXT  copied  from C:\\A1 to C:\\B1"}));
    EXPECT_TRUE(pmt::MessageBoxes().empty());
    EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
}

TEST_F(ListFileTest, FailedPassIsFollowedByTheNextPair)
{
    MakeDir(Host("A"));
    MakeDir(Host("B"));
    WriteFile(Host("A/F.TXT"), "data");
    // The worker refuses a missing side, a mistyped last directory on either side, and
    // two spellings of one directory.
    OpenList("C:\\A C:\\MISSING\\X\r\nC:\\A C:\\TYPO\r\nC:\\TYPO C:\\A\r\nC:\\A C:\\A\\\r\nC:\\A C:\\B\r\n",
             [&] { Answer({IDB_YES, IDB_YES, IDB_YES, IDB_YES, IDB_YES}); });
    EXPECT_EQ(asked.size(), 5u);
    const std::string notFound = MessageText(ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{notFound, notFound, notFound,
                                                    MessageText(LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY)}));
    EXPECT_EQ(Log(), (std::vector<std::string>{kComplete, "F.TXT  copied  from C:\\A to C:\\B"}));
    EXPECT_EQ(ListDir(Host("")), (std::vector<std::string>{"A", "B", "LIST.SYC"})) << "the root is left alone";
    EXPECT_EQ(ListDir(Host("A")), std::vector<std::string>{"F.TXT"});
}

TEST_F(ListFileTest, CancelledPassIsFollowedByTheNextPair)
{
    MakeDir(Host("A"));
    MakeDir(Host("B"));
    MakeDir(Host("C"));
    MakeDir(Host("D"));
    for (const char *name : {"F1.TXT", "F2.TXT", "F3.TXT"}) {
        WriteFile(Host(std::string("A/") + name), "data");
    }
    WriteFile(Host("C/G.TXT"), "data");
    OpenList("C:\\A C:\\B\r\nC:\\C C:\\D\r\n", [&] {
        // Cancel is chosen right after Yes, ahead of every notification of the new pass.
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            Click(hwndDlg, IDB_YES);
            // Posted, not sent: the command waits in the queue instead of running inside this
            // handler.
            WinPostMsg(app.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_CANCEL), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        });
        // The box that the cancel brings up is answered with Yes; the pass then closes with the
        // aborted line.
        pmt::OnMessageBox([](const pmt::MessageBoxRecord &) { return USHORT(MBID_YES); });
        Answer({IDB_YES});
    });
    std::vector<std::string> log = Log();
    // Three lines must be there before they are indexed: the two of the second pass on top, then
    // the closing line of the cancelled one.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], kComplete);
    EXPECT_EQ(log[1], "G.TXT  copied  from C:\\C to C:\\D");
    EXPECT_EQ(log[2], kAborted);
    // The cancel may take effect when the first file is already under way, so one of the three may
    // have arrived, but not more.
    EXPECT_LE(ListDir(Host("B")).size(), 1u);
}

TEST_F(ListFileTest, EveryPairStartsFromTheDefaultDirectionAndEscapeDoesNotClose)
{
    std::vector<USHORT> checked;
    OpenList("C:\\A C:\\B\r\nC:\\C C:\\D\r\n", [&] {
        for (int i = 0; i < 2; ++i) {
            pmt::OnDialog([&](HWND hwndDlg, USHORT) {
                checked.push_back(CheckedDirection(hwndDlg));
                // The direction is changed after it was recorded, so a choice carried over to the
                // second dialog would show up as IDC_SECONDTOFIRST in checked.
                Click(hwndDlg, IDC_SECONDTOFIRST);
                pmt::PressKey(hwndDlg, pmt::Key::Escape);
                pmt::ProcessPending();
                EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
                Click(hwndDlg, IDB_NO);
            });
        }
    });
    EXPECT_EQ(checked, (std::vector<USHORT>{IDC_BOTHDIRECTIONS, IDC_BOTHDIRECTIONS}));
}

TEST_F(ListFileTest, NewOpenAfterATooLongLineStartsFromTheFirstLine)
{
    // 96 characters are one more than the 95 a line may have, so the list ends here and one answer
    // is enough.
    OpenList("C:\\A C:\\B\r\n" + std::string(96, 'X') + "\r\nC:\\C C:\\D\r\n", [&] { Answer({IDB_NO}); });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{MessageText(LIBMSG_LINE_TOO_LONG, MSGSRC_LIBRARY)});

    // The file is edited by another program, and opened again.
    asked.clear();
    // The new content puts another pair first, so a reading position kept from the first run would
    // show as a missing C:\X.
    OpenList("C:\\X C:\\Y\r\nC:\\A C:\\B\r\n", [&] { Answer({IDB_NO, IDB_NO}); });
    EXPECT_EQ(asked, (std::vector<Asked>{{"C:\\X", "C:\\Y"}, {"C:\\A", "C:\\B"}}));
}

TEST_F(ListFileTest, ListFileIsClosedAtTheEnd)
{
    OpenList("C:\\A C:\\B\r\n", [&] { Answer({IDB_NO}); });
    // Another open of this process that denies writers would fail against a list left open.
    HFILE hf = 0;
    USHORT usAction = 0;
    EXPECT_EQ(DosOpen(const_cast<PSZ>("C:\\LIST.SYC"), &hf, &usAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, 0),
              0);
    DosClose(hf);
}

TEST_F(ListFileTest, MissingListFileIsReported)
{
    ChooseFile("C:\\NOSUCH.SYC");
    Command(IDM_OPEN);
    pmt::ProcessPending();
    EXPECT_FALSE(LISTFILEOPEN());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{MessageText(ERROR_FILE_NOT_FOUND, MSGSRC_SYSTEM)});
}

TEST_F(ListFileTest, StartsNothingWhileAListIsWorkedThrough)
{
    OpenList("C:\\A C:\\B\r\n", [&] {
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            for (USHORT id : {IDM_OPEN, IDM_IMMEDIATE}) {
                // Sent from within the confirmation, while the list is still open; each command is
                // refused with a box and a warning alarm, so two commands give two of each.
                Command(id);
            }
            Click(hwndDlg, IDB_NO);
        });
    });
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const pmt::MessageBoxRecord &box : boxes) {
        EXPECT_NE(box.text.find("synchronization is running"), std::string::npos);
    }
    EXPECT_EQ(pmt::Alarms(), (std::vector<USHORT>{WA_WARNING, WA_WARNING}));
}

} // namespace

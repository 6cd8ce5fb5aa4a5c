// Cancel: the question, its answers, and a question that outlives its pass.
#include <filesystem>

#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::WriteFile;

class CancelTest : public ShellFixture {
protected:
    // A holds three files, B is emptied, so that a full pass makes three copies.
    void MakePair()
    {
        std::filesystem::remove_all(Host("B"));
        MakeDir(Host("A"));
        MakeDir(Host("B"));
        for (const char *name : {"F1.TXT", "F2.TXT", "F3.TXT"}) {
            WriteFile(Host(std::string("A/") + name), "data");
        }
    }
};

TEST_F(CancelTest, AnswerDecidesHowThePassEnds)
{
    struct Row {
        const char *name;
        USHORT usAnswer;
        std::string closing;
        size_t cMaxCopies;
        size_t cMinCopies;
    } rows[] = {
        // The worker may have made its first copy before the question held it.
        {"yes", MBID_YES, kAborted, 1, 0},
        {"no", MBID_NO, kComplete, 3, 3},
    };
    Start();
    size_t cPasses = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MakePair();
        size_t cLinesBefore = Log().size();
        Immediate("C:\\A", "C:\\B");
        pmt::ClearRecords();
        pmt::OnMessageBox([&](const pmt::MessageBoxRecord &) { return row.usAnswer; });
        Command(IDM_CANCEL);
        std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Do you really want to cancel this operation?");
        EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
        EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(boxes[0].hwndOwner, app.hwndClient);

        EXPECT_EQ(WaitForPassEnd(++cPasses), row.closing);
        size_t cCopies = Log().size() - cLinesBefore - 1;
        EXPECT_LE(cCopies, row.cMaxCopies);
        EXPECT_GE(cCopies, row.cMinCopies);
        EXPECT_EQ(ListDir(Host("B")).size(), cCopies);
        EXPECT_TRUE(MenuDisabled(IDM_CANCEL));
    }
}

// A list's pass ends while its question is open and the next pair's pass starts; the Yes
// that follows belongs to the pass that has ended and must not cancel the one that runs.
TEST_F(CancelTest, YesToAQuestionThatOutlivedItsPassCancelsNothing)
{
    MakeDir(Host("E1"));
    MakeDir(Host("E2"));
    MakePair();
    WriteFile(Host("LIST.SYC"), "C:\\E1 C:\\E2\r\nC:\\A C:\\B\r\n");
    Start();
    ChooseFile("C:\\LIST.SYC");
    // Yes for the first pair, and Cancel chosen before any notification of its pass: the
    // command is queued ahead of everything the new worker posts.
    pmt::OnDialog([&](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, IDD_CONFIRM);
        Click(hwndDlg, IDB_YES);
        WinPostMsg(app.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_CANCEL), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    });
    pmt::OnMessageBox([&](const pmt::MessageBoxRecord &box) {
        EXPECT_EQ(box.text, "Do you really want to cancel this operation?");
        // The first pass ends and the second pair is accepted while the question is open.
        pmt::OnDialog([](HWND hwndDlg, USHORT) { Click(hwndDlg, IDB_YES); });
        EXPECT_TRUE(pmt::RunUntil([&] { return PassesLogged() == 1 && !MenuDisabled(IDM_CANCEL); }));
        return USHORT(MBID_YES);
    });
    Command(IDM_OPEN);
    EXPECT_EQ(WaitForPassEnd(2), kComplete);
    EXPECT_EQ(ListDir(Host("B")).size(), 3u);
    EXPECT_EQ(pmt::MessageBoxes().size(), 1u);
}

} // namespace

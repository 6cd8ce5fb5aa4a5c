// The Immediate command and dialog 1100: qualification of the two fields, refusals, and
// the ways the dialog ends.
#include <cstring>

#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::MakeDir;
using testsupport::WriteFile;

// The tests work at two levels: RunDialog opens the dialog alone and shows what it stores in the
// job, while STARTIMMEDIATE runs the whole command, including what follows the dialog. The job
// points at the fixture's two guarded buffers, so the tests read the results from dir1 and dir2
// after the dialog has ended.
class ImmediateTest : public ShellFixture {
protected:
    // The base fixture takes the path limit at construction, before SetUp starts the window
    // system, so a derived fixture has to pass it through here.
    explicit ImmediateTest(int maxPath = 0) : ShellFixture(maxPath) {}

    // Runs dialog 1100 by itself on a job of our own; answers the dialog's result.
    USHORT RunDialog(const std::function<void(HWND)> &act)
    {
        // Queued before WinDlgBox, which comes back only once the handler has ended the dialog.
        pmt::OnDialog([act](HWND hwndDlg, USHORT idDlg) {
            EXPECT_EQ(idDlg, IDD_IMMEDIATE);
            act(hwndDlg);
        });
        return WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IMMEDIATEDLGPROC, 0, IDD_IMMEDIATE, &job);
    }

    void SetUp() override
    {
        StartWindowSystem();
        // The job borrows these buffers and frees nothing; they last as long as the fixture,
        // longer than a dialog.
        job.pszDir1 = dir1.data();
        job.pszDir2 = dir2.data();
        job.pDefaults = &defaults;
    }

    testsupport::GuardedBuffer dir1{1024};
    testsupport::GuardedBuffer dir2{1024};
    SYNCHDEFAULTS defaults = {};
    SYNCHJOB job = {};
    USHORT usRunState = RUN_IDLE;
};

TEST_F(ImmediateTest, OkStoresBothSidesQualified)
{
    MakeDir(Host("DATA"));
    MakeDir(Host("DATA/SUB"));
    WriteFile(Host("DATA/FILE.TXT"), "x");
    struct Row {
        const char *name;
        const char *typed;
        const char *stored;
    } rows[] = {
        {"relative directory", "data", "C:\\DATA\\*.*"},
        {"directory with drive and full path", "c:\\data\\sub", "C:\\DATA\\SUB\\*.*"},
        {"trailing backslash", "C:\\DATA\\", "C:\\DATA\\*.*"},
        {"root", "C:\\", "C:\\*.*"},
        {"wildcard kept as qualified", "data\\*.txt", "C:\\DATA\\*.TXT"},
        {"existing file kept as qualified", "data\\file.txt", "C:\\DATA\\FILE.TXT"},
    };
    for (const Row &row : rows) {
        USHORT usResult = RunDialog([&](HWND hwndDlg) {
            Type(hwndDlg, IDC_FIRSTPATH, row.typed);
            // The same in each row, so a difference in the results comes from the first field.
            Type(hwndDlg, IDC_SECONDPATH, "C:\\DATA\\SUB");
            // Enter has to act as the OK button although the focus is in a text field.
            pmt::PressKey(hwndDlg, pmt::Key::Enter);
        });
        EXPECT_EQ(usResult, IMMEDIATE_OK) << row.name;
        EXPECT_STREQ(dir1.data(), row.stored) << row.name;
        EXPECT_STREQ(dir2.data(), "C:\\DATA\\SUB\\*.*") << row.name;
    }
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(ImmediateTest, OpensEmptyWhateverWasTypedBefore)
{
    MakeDir(Host("A"));
    RunDialog([](HWND hwndDlg) {
        Type(hwndDlg, IDC_FIRSTPATH, "C:\\A");
        Type(hwndDlg, IDC_SECONDPATH, "C:\\A");
        Click(hwndDlg, IDB_CANCEL);
    });
    // Nothing from the first run may show here; unlike the Defaults dialog, this one starts blank.
    RunDialog([](HWND hwndDlg) {
        EXPECT_EQ(ItemText(hwndDlg, IDC_FIRSTPATH), "");
        EXPECT_EQ(ItemText(hwndDlg, IDC_SECONDPATH), "");
        Click(hwndDlg, IDB_CANCEL);
    });
}

TEST_F(ImmediateTest, RefusedFirstFieldKeepsTheDialogOpenAndTheSecondUnexamined)
{
    MakeDir(Host("GOOD"));
    std::vector<pmt::MessageBoxRecord> boxesWhileOpen;
    USHORT usResult = RunDialog([&](HWND hwndDlg) {
        // Both fields are wrong on purpose: a single box then proves that the check stopped at the
        // first.
        Type(hwndDlg, IDC_FIRSTPATH, "C:\\MISSING\\DIR");
        Type(hwndDlg, IDC_SECONDPATH, "C:\\ALSO\\MISSING");
        Click(hwndDlg, IDB_OK);
        // Copied at once, because ClearRecords empties the record further down.
        boxesWhileOpen = pmt::MessageBoxes();
        EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
        EXPECT_EQ(ItemText(hwndDlg, IDC_FIRSTPATH), "C:\\MISSING\\DIR");
        EXPECT_EQ(ItemText(hwndDlg, IDC_SECONDPATH), "C:\\ALSO\\MISSING");
        // Once the first is mended, the second is looked at.
        pmt::ClearRecords();
        Type(hwndDlg, IDC_FIRSTPATH, "C:\\GOOD");
        Click(hwndDlg, IDB_OK);
        // The first field now passes, so this one box belongs to the second field.
        EXPECT_EQ(pmt::MessageBoxes().size(), 1u);
        Type(hwndDlg, IDC_SECONDPATH, "C:\\");
        Click(hwndDlg, IDB_OK);
    });
    EXPECT_EQ(usResult, IMMEDIATE_OK);
    ASSERT_EQ(boxesWhileOpen.size(), 1u);
    EXPECT_EQ(boxesWhileOpen[0].text, MessageText(ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM));
    EXPECT_EQ(boxesWhileOpen[0].caption, "Synchronize Directories");
    // A refusal sounds the error alarm as well as showing the message.
    EXPECT_EQ(pmt::Alarms().front(), WA_ERROR);
    EXPECT_STREQ(dir1.data(), "C:\\GOOD\\*.*");
    EXPECT_STREQ(dir2.data(), "C:\\*.*");
}

// Two backslashes in a row are an empty component, no directory: the field is refused with
// the message for 3 and the dialog stays open, so that no pass runs with such a path.
TEST_F(ImmediateTest, EmptyComponentIsRefusedAndTheDialogStaysOpen)
{
    MakeDir(Host("GOOD/SUB"));
    // idMended names the wrong field, which the handler then corrects. In the second row two
    // backslashes stand at the end; a single one there would be accepted.
    struct Row {
        const char *name;
        const char *first, *second;
        USHORT idMended;
    } rows[] = {
        {"first field", "C:\\GOOD\\\\SUB", "C:\\GOOD", IDC_FIRSTPATH},
        {"second field", "C:\\GOOD", "C:\\GOOD\\SUB\\\\", IDC_SECONDPATH},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        pmt::ClearRecords();
        std::vector<pmt::MessageBoxRecord> boxesWhileOpen;
        USHORT usResult = RunDialog([&](HWND hwndDlg) {
            Type(hwndDlg, IDC_FIRSTPATH, row.first);
            Type(hwndDlg, IDC_SECONDPATH, row.second);
            Click(hwndDlg, IDB_OK);
            // Taken before the second OK, so the copy holds just what the first OK caused.
            boxesWhileOpen = pmt::MessageBoxes();
            EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
            Type(hwndDlg, row.idMended, "C:\\GOOD\\SUB");
            Click(hwndDlg, IDB_OK);
        });
        EXPECT_EQ(usResult, IMMEDIATE_OK);
        ASSERT_EQ(boxesWhileOpen.size(), 1u);
        EXPECT_EQ(boxesWhileOpen[0].text, MessageText(ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM));
        // Only the corrected field ends up as C:\GOOD\SUB\*.*; the other one keeps C:\GOOD\*.*.
        EXPECT_STREQ(row.idMended == IDC_FIRSTPATH ? dir1.data() : dir2.data(), "C:\\GOOD\\SUB\\*.*");
    }
}

// A last directory that does not exist is refused in either field, however it is typed,
// so that no pass ever runs on the directory that holds it.
TEST_F(ImmediateTest, MistypedDirectoryIsRefusedAndTheDialogStaysOpen)
{
    MakeDir(Host("PARENT"));
    WriteFile(Host("PARENT/FILE.TXT"), "x");
    struct Row {
        const char *name;
        USHORT idField;
        const char *typed;
    } rows[] = {
        {"first field", IDC_FIRSTPATH, "C:\\PARENT\\TYPO"},
        {"second field", IDC_SECONDPATH, "C:\\PARENT\\TYPO"},
        {"relative", IDC_FIRSTPATH, "parent\\typo"},
        {"below the root", IDC_SECONDPATH, "C:\\TYPO"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        pmt::ClearRecords();
        bool fOpenAfterOk = false;
        std::string textAfterOk;
        USHORT usResult = RunDialog([&](HWND hwndDlg) {
            // Both fields first get directories that exist, then the row overwrites one of them,
            // so only the mistyped text can cause the refusal.
            Type(hwndDlg, IDC_FIRSTPATH, "C:\\PARENT");
            Type(hwndDlg, IDC_SECONDPATH, "C:\\");
            Type(hwndDlg, row.idField, row.typed);
            Click(hwndDlg, IDB_OK);
            // Looked up before Cancel, since the window is gone once the dialog has ended.
            fOpenAfterOk = WinIsWindowVisible(hwndDlg);
            textAfterOk = ItemText(hwndDlg, row.idField);
            Click(hwndDlg, IDB_CANCEL);
        });
        EXPECT_EQ(usResult, IMMEDIATE_CANCEL);
        EXPECT_TRUE(fOpenAfterOk);
        EXPECT_EQ(textAfterOk, row.typed);
        std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // Here a missing last name is reported as a path not found, although PARENT exists; the
        // Defaults dialog has its own message for that case.
        EXPECT_EQ(boxes[0].text, MessageText(ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM));
    }
}

TEST_F(ImmediateTest, EscapeAndCancelEndTheDialogAndLeaveNothingBehind)
{
    struct Row {
        const char *name;
        std::function<void(HWND)> close;
    } rows[] = {
        {"Escape", [](HWND hwndDlg) { pmt::PressKey(hwndDlg, pmt::Key::Escape); }},
        {"Cancel", [](HWND hwndDlg) { Click(hwndDlg, IDB_CANCEL); }},
    };
    for (const Row &row : rows) {
        // Counted around the whole command, so memory that STARTIMMEDIATE itself obtained must be
        // released too.
        ULONG cLiveBefore = Os2HeapLiveBlocks();
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            // Gives the dialog a typed path and a changed direction to discard.
            Type(hwndDlg, IDC_FIRSTPATH, "C:\\");
            Click(hwndDlg, IDC_SECONDTOFIRST);
            row.close(hwndDlg);
        });
        STARTIMMEDIATE(HWND_DESKTOP, &usRunState, &job);
        // A cancelled command must leave the state idle, which is also how the next row has to
        // find it.
        EXPECT_EQ(usRunState, RUN_IDLE) << row.name;
        EXPECT_EQ(Os2HeapLiveBlocks(), cLiveBefore) << row.name;
    }
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(ImmediateTest, SameDirectoryTwiceIsRefusedWithMessage2)
{
    MakeDir(Host("A"));
    pmt::OnDialog([](HWND hwndDlg, USHORT) {
        Type(hwndDlg, IDC_FIRSTPATH, "C:\\A");
        // Lower case and a trailing backslash make the texts differ as typed, but both qualify to
        // C:\A\*.*, and that is the form in which they count as the same directory.
        Type(hwndDlg, IDC_SECONDPATH, "c:\\a\\");
        pmt::PressKey(hwndDlg, pmt::Key::Enter);
    });
    STARTIMMEDIATE(HWND_DESKTOP, &usRunState, &job);
    EXPECT_EQ(usRunState, RUN_IDLE);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY));
    // The dialog itself accepts the two fields. The refusal comes after it has closed, so the box
    // belongs to the window that was passed to STARTIMMEDIATE.
    EXPECT_EQ(boxes[0].hwndOwner, HWND_DESKTOP);
}

TEST_F(ImmediateTest, DialogWithoutItsTextBufferClosesWithCancel)
{
    // No dialog handler is queued: a dialog that stayed open would fail the test.
    Os2HeapFailAt(1);
    // Called directly because RunDialog would queue a handler.
    USHORT usResult = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IMMEDIATEDLGPROC, 0, IDD_IMMEDIATE, &job);
    Os2HeapFailAt(0);
    // The dialog has to end itself with the cancel result, which the caller handles like a Cancel
    // by the user.
    EXPECT_EQ(usResult, IMMEDIATE_CANCEL);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM));
}

// With a maximum path length of 32, a qualified directory of 28 characters still takes its
// "*.*"; one of 29 does not fit and is refused rather than cut.
class ImmediateShortPathTest : public ImmediateTest {
protected:
    ImmediateShortPathTest() : ImmediateTest(32) {}
};

TEST_F(ImmediateShortPathTest, DirectoryWhoseWildcardDoesNotFitIsRefusedWith206)
{
    // The terminator counts as well. With 24 letters the text takes 3 + 24 + 1 = 28 characters,
    // and *.* and the terminator bring it to exactly 32; with 25 letters it would need 33.
    struct Row {
        const char *name;
        std::string directory; // below C:\, so the qualified text is C:\ + name + backslash
        bool fAccepted;
    } rows[] = {
        {"exactly fits", std::string(24, 'D'), true},
        {"one too long", std::string(25, 'E'), false},
    };
    for (const Row &row : rows) {
        // The directory is created in both rows, so the longer one is refused for its length and
        // not because it is missing.
        MakeDir(Host(row.directory));
        pmt::ClearRecords();
        bool fOpenAfterOk = false;
        RunDialog([&](HWND hwndDlg) {
            Type(hwndDlg, IDC_FIRSTPATH, "C:\\" + row.directory);
            Type(hwndDlg, IDC_SECONDPATH, "C:\\");
            Click(hwndDlg, IDB_OK);
            fOpenAfterOk = WinIsWindowVisible(hwndDlg);
            // After an accepted OK the dialog is closed and has no Cancel button left to click.
            if (fOpenAfterOk) {
                Click(hwndDlg, IDB_CANCEL);
            }
        });
        if (row.fAccepted) {
            EXPECT_FALSE(fOpenAfterOk) << row.name;
            // All 31 characters must arrive, which shows that the limit is not applied one
            // character too early.
            EXPECT_EQ(std::string(dir1.data()), "C:\\" + row.directory + "\\*.*") << row.name;
            EXPECT_TRUE(pmt::MessageBoxes().empty()) << row.name;
        } else {
            EXPECT_TRUE(fOpenAfterOk) << row.name;
            ASSERT_EQ(pmt::MessageBoxes().size(), 1u) << row.name;
            EXPECT_EQ(pmt::MessageBoxes()[0].text, MessageText(ERROR_FILENAME_EXCED_RANGE, MSGSRC_SYSTEM))
                << row.name;
        }
    }
}

} // namespace

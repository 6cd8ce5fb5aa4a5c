// The Defaults dialog 1400: the check of the search path, OK with and without saving,
// Cancel, the reload at opening and the buffers it replaces.
#include <cstring>

#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::MakeDir;
using testsupport::WriteFile;

// Drives the Defaults dialog as a user would and checks what it leaves in the live record and in
// the user profile. SetUp loads the record, and RunDialog hands it to DEFAULTSDLGPROC while a
// queued handler types and clicks. Opening the dialog reloads the record from the profile, OK puts
// the accepted fields into it and also saves them if the box is checked, and Cancel leaves the
// reloaded values. The later tests make allocations fail, then run the whole program to follow a
// root search path from the profile to the file dialog.
class DefaultsDlgTest : public ShellFixture {
protected:
    void SetUp() override
    {
        StartWindowSystem();
        MakeDir(Host("DATA"));
        WriteFile(Host("DATA/FILE.TXT"), "x");
        ASSERT_EQ(LOADDEFAULTS(&live), 0);
    }
    void TearDown() override
    {
        Os2HeapFree(live.pattern);
        Os2HeapFree(live.path);
    }

    // The handler must be queued first, because WinDlgBox returns only when the dialog has ended.
    // The handler therefore has to dismiss the dialog itself. The result is 0 after an accepted OK
    // and 1 after Cancel.
    USHORT RunDialog(const std::function<void(HWND)> &act)
    {
        pmt::OnDialog([act](HWND hwndDlg, USHORT idDlg) {
            EXPECT_EQ(idDlg, IDD_DEFAULTS);
            act(hwndDlg);
        });
        return WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DEFAULTSDLGPROC, 0, IDD_DEFAULTS, &live);
    }


    // The dialog may swap the buffers in this record, so TearDown frees whichever pair it holds at
    // the end.
    SYNCHDEFAULTS live = {};
};

TEST_F(DefaultsDlgTest, SearchPathMustNameADirectory)
{
    struct Row {
        const char *name;
        const char *typed;
        const char *stored;  // null when refused
        USHORT usMsg;        // the refusal's message
        USHORT usSource;
    } rows[] = {
        {"relative directory", "data", "C:\\DATA", 0, 0},
        {"directory with trailing backslash", "c:\\data\\", "C:\\DATA", 0, 0},
        {"root", "C:\\", "C:\\", 0, 0},
        {"root of the current drive", "\\", "C:\\", 0, 0},
        {"wildcard", "data\\*.txt", nullptr, LIBMSG_SEARCH_PATH_NOT_DIRECTORY, MSGSRC_LIBRARY},
        {"existing file", "data\\file.txt", nullptr, LIBMSG_SEARCH_PATH_NOT_DIRECTORY, MSGSRC_LIBRARY},
        {"missing name", "data\\missing", nullptr, LIBMSG_SEARCH_PATH_NOT_DIRECTORY, MSGSRC_LIBRARY},
        {"missing directory", "C:\\NO\\SUCH", nullptr, ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM},
    };
    // An accepted path is stored in full and in upper case, without a trailing backslash unless it
    // is a root: "c:\data\" becomes "C:\DATA", but "C:\" stays.
    for (const Row &row : rows) {
        pmt::ClearRecords();
        bool fOpenAfterOk = false;
        USHORT usResult = RunDialog([&](HWND hwndDlg) {
            Type(hwndDlg, IDC_PATH, row.typed);
            Type(hwndDlg, IDC_PATTERN, "*.LST");
            // The box is checked when the dialog opens, so this click clears it. Nothing reaches
            // the profile, and each row starts again from the built-in defaults.
            Click(hwndDlg, IDC_SAVEDEFAULTS);
            Click(hwndDlg, IDB_OK);
            // Read inside the handler, as the window is gone once RunDialog returns.
            fOpenAfterOk = WinIsWindowVisible(hwndDlg);
            if (fOpenAfterOk) {
                // A refusal leaves the typed text as it was, so the user can correct it.
                EXPECT_EQ(ItemText(hwndDlg, IDC_PATH), row.typed) << row.name;
                Click(hwndDlg, IDB_CANCEL);
            }
        });
        if (row.stored != nullptr) {
            EXPECT_EQ(usResult, 0) << row.name;
            EXPECT_FALSE(fOpenAfterOk) << row.name;
            EXPECT_STREQ(live.path, row.stored) << row.name;
            EXPECT_STREQ(live.pattern, "*.LST") << row.name;
            EXPECT_TRUE(pmt::MessageBoxes().empty()) << row.name;
        } else {
            EXPECT_EQ(usResult, 1) << row.name;
            EXPECT_TRUE(fOpenAfterOk) << row.name;
            // Opening reloaded the live record from the profile, where nothing was saved.
            EXPECT_STREQ(live.path, "C:\\") << row.name;
            ASSERT_EQ(pmt::MessageBoxes().size(), 1u) << row.name;
            EXPECT_EQ(pmt::MessageBoxes()[0].text, MessageText(row.usMsg, row.usSource)) << row.name;
        }
    }
    EXPECT_EQ(UserProfileString("SynchPath"), "<none>") << "nothing saved with the box unchecked";
}

TEST_F(DefaultsDlgTest, OkSavesOnlyWithSaveDefaultsChecked)
{
    RunDialog([](HWND hwndDlg) {
        EXPECT_EQ(ItemText(hwndDlg, IDC_PATTERN), "*.SYC");
        EXPECT_EQ(ItemText(hwndDlg, IDC_PATH), "C:\\");
        EXPECT_EQ(Checked(hwndDlg, IDC_SAVEDEFAULTS), 1);
        Type(hwndDlg, IDC_PATTERN, "*.ONE");
        Type(hwndDlg, IDC_PATH, "C:\\DATA");
        Click(hwndDlg, IDC_FIRSTTOSECOND);
        Click(hwndDlg, IDB_OK);
    });
    EXPECT_EQ(UserProfileString("SynchPattern"), "*.ONE");
    EXPECT_EQ(UserProfileString("SynchPath"), "C:\\DATA");
    EXPECT_EQ(live.option, DIR_FIRST_TO_SECOND);

    // Unsaved: the live record changes, the profile keeps the earlier values.
    RunDialog([](HWND hwndDlg) {
        Type(hwndDlg, IDC_PATTERN, "*.TWO");
        Type(hwndDlg, IDC_PATH, "C:\\");
        Click(hwndDlg, IDC_SECONDTOFIRST);
        // Clears the box, which is checked again at each opening whatever was chosen before.
        Click(hwndDlg, IDC_SAVEDEFAULTS);
        Click(hwndDlg, IDB_OK);
    });
    EXPECT_STREQ(live.pattern, "*.TWO");
    EXPECT_STREQ(live.path, "C:\\");
    EXPECT_EQ(live.option, DIR_SECOND_TO_FIRST);
    EXPECT_EQ(UserProfileString("SynchPattern"), "*.ONE");
    EXPECT_EQ(UserProfileString("SynchPath"), "C:\\DATA");

    // The next opening shows the unsaved values and the direction that OK would commit;
    // Cancel leaves the reloaded, stored values.
    RunDialog([](HWND hwndDlg) {
        EXPECT_EQ(ItemText(hwndDlg, IDC_PATTERN), "*.TWO");
        EXPECT_EQ(ItemText(hwndDlg, IDC_PATH), "C:\\");
        EXPECT_EQ(CheckedDirection(hwndDlg), IDC_SECONDTOFIRST);
        Click(hwndDlg, IDB_CANCEL);
    });
    EXPECT_STREQ(live.pattern, "*.ONE");
    EXPECT_STREQ(live.path, "C:\\DATA");
    EXPECT_EQ(live.option, DIR_FIRST_TO_SECOND);
}

TEST_F(DefaultsDlgTest, CancelNeverWritesTheProfile)
{
    USHORT usResult = RunDialog([](HWND hwndDlg) {
        Type(hwndDlg, IDC_PATTERN, "*.XYZ");
        Type(hwndDlg, IDC_PATH, "C:\\DATA");
        Click(hwndDlg, IDC_FIRSTTOSECOND);
        Click(hwndDlg, IDB_CANCEL);
    });
    EXPECT_EQ(usResult, 1);
    EXPECT_EQ(UserProfileString("SynchPattern"), "<none>");
    EXPECT_EQ(UserProfileString("SynchPath"), "<none>");
    // The reload at opening found no stored entries, so the record holds the built-in defaults and
    // none of the typed text.
    EXPECT_STREQ(live.pattern, "*.SYC");
    EXPECT_EQ(live.option, DIR_BOTH);
}

TEST_F(DefaultsDlgTest, OtherCommandsLeaveTheDialogOpen)
{
    RunDialog([](HWND hwndDlg) {
        pmt::PressKey(hwndDlg, pmt::Key::Escape);
        // The dialog ends on its own button ids, so DID_OK from a source other than a button must
        // not close it.
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        pmt::ProcessPending();
        EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
        Click(hwndDlg, IDB_CANCEL);
    });
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

TEST_F(DefaultsDlgTest, ClosingReleasesTheBuffersThatTheReloadReplaced)
{
    for (USHORT idButton : {IDB_OK, IDB_CANCEL}) {
        ULONG cLive = Os2HeapLiveBlocks();
        // Kept for its address alone, since its buffer is released during the dialog. The reload
        // takes new buffers while the old ones are still held, so the new address must differ.
        PSZ pszPatternBefore = live.pattern;
        RunDialog([idButton](HWND hwndDlg) { Click(hwndDlg, idButton); });
        EXPECT_NE(live.pattern, pszPatternBefore) << "button " << idButton;
        // Two buffers taken and two released leave the count unchanged, whichever button ends the
        // dialog.
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << "button " << idButton;
    }
}

TEST_F(DefaultsDlgTest, ReloadWithoutBuffersWorksOnTheLiveRecord)
{
    SYNCHDEFAULTS before = live;
    ULONG cLive = Os2HeapLiveBlocks();
    // The reload's first buffer is the first allocation after the dialog has opened.
    Os2HeapFailAt(1);
    RunDialog([](HWND hwndDlg) {
        // The reload has already failed by now. Without this reset the failure could not be told
        // apart from one in the OK that follows.
        Os2HeapFailAt(0);
        Type(hwndDlg, IDC_PATTERN, "*.MEM");
        Type(hwndDlg, IDC_PATH, "C:\\NO\\SUCH");
        Click(hwndDlg, IDB_OK);
        EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
        Type(hwndDlg, IDC_PATH, "C:\\DATA");
        Click(hwndDlg, IDB_OK);
    });
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    // One box comes from the failed reload and one from the refused path. The second OK adds none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM));
    EXPECT_EQ(boxes[1].text, MessageText(ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM));
    // With no new buffers the dialog writes the accepted texts into the old ones, so the addresses
    // stay and only the contents change.
    EXPECT_EQ(live.pattern, before.pattern);
    EXPECT_EQ(live.path, before.path);
    EXPECT_STREQ(live.pattern, "*.MEM");
    EXPECT_STREQ(live.path, "C:\\DATA");
    // No buffer was replaced, so closing must not release any: the record still uses both.
    EXPECT_EQ(Os2HeapLiveBlocks(), cLive);
}

TEST_F(DefaultsDlgTest, CommandWithoutItsScratchBlockReportsAndStaysOpen)
{
    RunDialog([](HWND hwndDlg) {
        // Set inside the handler, after the reload has taken its buffers, so that the allocation
        // that fails is the one made for the OK command.
        Os2HeapFailAt(1);
        Click(hwndDlg, IDB_OK);
        Os2HeapFailAt(0);
        EXPECT_TRUE(WinIsWindowVisible(hwndDlg));
        Click(hwndDlg, IDB_CANCEL);
    });
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM));
}

// A search path at a drive's root stays the root: File, Open then starts there, and not in
// the drive's current directory, whether the root was set in the dialog or a profile holds
// the drive alone.
class SearchPathRootTest : public ShellFixture {
protected:
    // Starts the program, and works in C:\A from then on, as when it was started there.
    void StartInA()
    {
        MakeDir(Host("A"));
        Start();
        // Makes C:\A the current directory of the drive. A bare "C:" would then mean C:\A, while
        // "C:\" still means the root, so the two can be told apart.
        ASSERT_EQ(DosChDir(const_cast<PSZ>("C:\\A"), 0), 0);
    }

    // The path line of the file dialog that File, Open shows, which is then cancelled.
    std::string OpenDialogPath()
    {
        std::string shown;
        pmt::OnDialog([&shown](HWND hwndDlg, USHORT idDlg) {
            EXPECT_EQ(idDlg, 300);
            shown = ItemText(hwndDlg, 320);
            Click(hwndDlg, 370);
        });
        // Returns after the dialog has closed, so the handler has filled the captured string by
        // then.
        Command(IDM_OPEN);
        return shown;
    }

    // The search path that the Defaults dialog shows, which is then cancelled.
    std::string DefaultsDialogPath()
    {
        std::string shown;
        pmt::OnDialog([&shown](HWND hwndDlg, USHORT) {
            shown = ItemText(hwndDlg, IDC_PATH);
            Click(hwndDlg, IDB_CANCEL);
        });
        Command(IDM_DEFAULTS);
        return shown;
    }
};

TEST_F(SearchPathRootTest, TheRootSetInTheDialogIsStoredWithItsBackslashAndOpenStartsThere)
{
    StartInA();
    pmt::OnDialog([](HWND hwndDlg, USHORT) {
        Type(hwndDlg, IDC_PATH, "C:\\");
        Click(hwndDlg, IDB_OK);
    });
    Command(IDM_DEFAULTS);
    // The save box was left checked, so OK also writes the profile, where the root must keep its
    // backslash.
    EXPECT_EQ(UserProfileString("SynchPath"), "C:\\");
    EXPECT_EQ(OpenDialogPath(), "C:\\");
    EXPECT_EQ(DefaultsDialogPath(), "C:\\");
}

TEST_F(SearchPathRootTest, AProfileThatHoldsTheDriveAloneOpensAtItsRoot)
{
    // Must come before the start, which loads the defaults that File, Open uses.
    PrfWriteProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchPath"), const_cast<PSZ>("C:"));
    StartInA();
    // The load turned "C:" into "C:\". Without that the dialog would start in C:\A.
    EXPECT_EQ(OpenDialogPath(), "C:\\");
    EXPECT_EQ(DefaultsDialogPath(), "C:\\");
}

} // namespace

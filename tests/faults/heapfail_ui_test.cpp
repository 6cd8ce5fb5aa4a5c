// Every allocation of the error box, of the file selection dialog and of the shell's
// commands made to fail in turn: each failure is shown as message 8 (or the error box's
// text for a missing buffer), the command ends soundly or carries on as if nothing had
// happened, and every block taken is given back.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/extensions.h>
#include <os2/pmtest.h>

#include "faultsupport.h"
#include "guarded.h"
#include "ids.h"
#include "listboxlines.h"
#include "shell.h"
#include "tempdrive.h"

namespace {

namespace pmt = os2pm::test;

// The text that the error box shows for a message, as the message files hold it.
std::string MessageText(USHORT usMsg, USHORT usSource)
{
    char text[1024] = {};
    USHORT cb = 0;
    char file[16];
    strcpy(file, usSource == MSGSRC_LIBRARY ? "kestrel.msg" : "oso001.msg");
    EXPECT_EQ(DosGetMessage(nullptr, 0, text, sizeof text - 1, usMsg, file, &cb), NO_ERROR);
    STRIPCRLF(text);
    return text;
}

// A box that says memory ran out: message 8, or the error box's own text for a text buffer
// that it could not take.
bool SaysNoMemory(const std::string &text)
{
    static const std::string kNoMemory = MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
    return text == kNoMemory ||
           (text.size() > 7 && text.compare(0, 3, "MSG") == 0 &&
            text.find(": Error text unavailable due to lack of storage\n") != std::string::npos);
}

std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const auto &box : pmt::MessageBoxes())
        texts.push_back(box.text);
    return texts;
}

std::string Lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += "  " + line + "\n";
    return text;
}

void QueueUser(int count);

// Runs scenario once as it goes without faults, then once for every allocation it makes
// with that one failing. The outcome of a faulty run must be the clean outcome, or show a
// box that says memory ran out; every box is one of the clean run's or such a box; and the
// heap holds what it held before once settled() answers true. The user's part is g_act,
// for the dialogs of one run.
void SweepAllocations(const std::function<void()> &prepare, const std::function<void()> &scenario,
                      const std::function<std::string()> &outcome, const std::function<bool()> &settled,
                      int dialogs = 0)
{
    ULONG liveBefore = Os2HeapLiveBlocks();
    prepare();
    pmt::ClearRecords();
    QueueUser(dialogs);
    unsigned long allocations = faults::CountAllocations([&] {
        scenario();
        ASSERT_TRUE(pmt::RunUntil(settled));
    });
    ASSERT_GT(allocations, 0u);
    ASSERT_EQ(Os2HeapLiveBlocks(), liveBefore);
    std::vector<std::string> cleanBoxes = BoxTexts();
    std::string cleanOutcome = outcome();
    std::set<std::string> known(cleanBoxes.begin(), cleanBoxes.end());

    for (unsigned long nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << allocations << " fails");
        prepare();
        pmt::ClearRecords();
        QueueUser(dialogs);
        Os2HeapFailAt(nth);
        scenario();
        Os2HeapFailAt(0);
        EXPECT_TRUE(pmt::RunUntil([&] { return settled() && Os2HeapLiveBlocks() == liveBefore; }))
            << Os2HeapLiveBlocks() - liveBefore << " blocks not given back";
        std::vector<std::string> boxes = BoxTexts();
        bool toldNoMemory = false;
        for (const auto &text : boxes) {
            toldNoMemory = toldNoMemory || SaysNoMemory(text);
            EXPECT_TRUE(SaysNoMemory(text) || known.count(text)) << "unexpected box: " << text;
        }
        if (!toldNoMemory) {
            EXPECT_EQ(outcome(), cleanOutcome) << "a failure that nobody was told of; boxes:\n" << Lines(boxes);
        }
    }
}

// What the user does in each dialog. The same handler serves every dialog, so a faulty
// run that skips a dialog only leaves one of them waiting for the next run.
std::function<void(HWND, USHORT)> g_act;
int g_handlersQueued = 0;
int g_handlersRun = 0;

// Makes sure that count handlers wait for the dialogs of the next run.
void QueueUser(int count)
{
    while (g_handlersQueued - g_handlersRun < count) {
        ++g_handlersQueued;
        pmt::OnDialog([](HWND hwndDlg, USHORT idDlg) {
            ++g_handlersRun;
            if (g_act)
                g_act(hwndDlg, idDlg);
        });
    }
}

void Type(HWND hwndDlg, USHORT id, const std::string &text)
{
    HWND hwndField = WinWindowFromID(hwndDlg, id);
    char empty[] = "";
    WinSetDlgItemText(hwndDlg, id, empty);
    WinSetFocus(HWND_DESKTOP, hwndField);
    pmt::TypeText(hwndField, text.c_str());
    pmt::ProcessPending();
}

// Presses a dialog's button, and again while the dialog refuses for want of memory: with
// a box that says so, or with the alarm alone (the file dialog's answer to a name that
// cannot be judged).
void PressUntilAccepted(HWND hwndDlg, USHORT idButton)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        size_t boxes = pmt::MessageBoxes().size();
        size_t alarms = pmt::Alarms().size();
        WinSendDlgItemMsg(hwndDlg, idButton, BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
        auto after = pmt::MessageBoxes();
        bool refusedByBox = after.size() > boxes && SaysNoMemory(after.back().text);
        bool refusedByAlarm = after.size() == boxes && pmt::Alarms().size() > alarms;
        if (!refusedByBox && !refusedByAlarm)
            return;
    }
}

MRESULT EXPENTRY OwnerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class LibraryHeapFailTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MapDrives({{'C', m_root.path()}});
        testsupport::ChangeHostDirectory(m_root.path());
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        pmt::Enable();
        char szClass[] = "FaultsOwner";
        WinRegisterClass(hab, szClass, OwnerProc, 0, 0);
        ULONG flCreate = FCF_TITLEBAR;
        char szTitle[] = "Owner";
        HWND hwndClient = 0;
        m_hwndOwner = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, szClass, szTitle, 0, 0, 0, &hwndClient);
        ASSERT_NE(m_hwndOwner, 0u);
    }

    testsupport::TempDir m_root;
    HWND m_hwndOwner = 0;
};

TEST_F(LibraryHeapFailTest, EveryAllocationOfERRORHANDLER)
{
    struct Report {
        USHORT usMsg, usSource;
    };
    for (Report report :
         {Report{8, MSGSRC_SYSTEM}, Report{LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY}, Report{4382, MSGSRC_SYSTEM}}) {
        SCOPED_TRACE(testing::Message() << "message " << report.usMsg << " of source " << report.usSource);
        char caption[] = "Synchronize Directories";
        SweepAllocations([] {},
                         [&] { ERRORHANDLER(m_hwndOwner, caption, nullptr, 0, report.usMsg, report.usSource, 0); },
                         [] { return std::to_string(pmt::MessageBoxes().size()); }, [] { return true; });
        // The alarm sounds once for each box, memory or not.
        EXPECT_EQ(pmt::Alarms().size(), pmt::MessageBoxes().size());
    }
}

TEST_F(LibraryHeapFailTest, EveryAllocationOfOBTAINFILENAME)
{
    testsupport::MakeDir(m_root / "data");
    testsupport::WriteFile(m_root / "data/list.syc", "C:\\A C:\\B\r\n");
    testsupport::WriteFile(m_root / "data/other.txt", "x");
    g_act = [](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, 300);
        Type(hwndDlg, 330, "list.syc");
        PressUntilAccepted(hwndDlg, 360);
    };
    testsupport::GuardedBuffer result(300);
    USHORT usAnswer = 0;
    SweepAllocations(
        [&] { result.Fill(); },
        [&] {
            char title[] = "Synchronize Directories", pattern[] = "*.SYC", path[] = "C:\\DATA";
            usAnswer = OBTAINFILENAME(m_hwndOwner, title, 0, pattern, path, result.data(), 0);
        },
        [&] { return std::to_string(usAnswer) + ":" + (usAnswer == FILEDLG_CHOSEN ? result.Text() : ""); },
        [] { return true; }, 1);
    g_act = nullptr;
}

// The program itself, started as a user starts it, on drive C.
class ShellHeapFailTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MapDrives({{'C', m_root.path()}});
        testsupport::ChangeHostDirectory(m_root.path());
        setenv("USER_INI", (m_profiles / "user.ini").c_str(), 1);
        setenv("SYSTEM_INI", (m_profiles / "system.ini").c_str(), 1);
        testsupport::MakeDir(m_root / "one");
        testsupport::MakeDir(m_root / "two");
        pmt::Enable();
        ASSERT_EQ(STARTRECORD(&m_app), 0);
        pmt::ProcessPending();
    }

    void TearDown() override
    {
        g_act = nullptr;
        ENDRECORD(&m_app);
    }

    std::vector<std::string> Log() const { return testsupport::ListBoxLines(WinWindowFromID(m_app.hwndClient, ID_LOG)); }

    bool PassRunning() const
    {
        HWND hwndMenu = WinWindowFromID(m_app.hwndFrame, FID_MENU);
        USHORT fsAttr = SHORT1FROMMR(
            WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_CANCEL, TRUE), MPFROMSHORT(MIA_DISABLED)));
        return (fsAttr & MIA_DISABLED) == 0;
    }

    void Command(USHORT id)
    {
        WinSendMsg(m_app.hwndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }

    // TRUE when nothing keeps the list file open: it can be opened for writing.
    bool ListClosed()
    {
        HFILE hf = 0;
        USHORT usAction = 0;
        char name[] = "C:\\LIST.SYC";
        if (DosOpen(name, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY, 0) != NO_ERROR)
            return false;
        DosClose(hf);
        return true;
    }

    testsupport::TempDir m_root;
    testsupport::TempDir m_profiles;
    RECORDAPP m_app = {};
};

TEST_F(ShellHeapFailTest, EveryAllocationOfAListRun)
{
    // A pair that the user declines, a line of one token, an empty line, two equal tokens.
    testsupport::WriteFile(m_root / "list.syc", "ONE TWO\r\nSINGLE\r\n\r\nSAME SAME\r\n");
    g_act = [](HWND hwndDlg, USHORT idDlg) {
        if (idDlg == 300) {
            Type(hwndDlg, 330, "C:\\LIST.SYC");
            PressUntilAccepted(hwndDlg, 360);
        } else {
            EXPECT_EQ(idDlg, IDD_CONFIRM);
            WinSendDlgItemMsg(hwndDlg, IDB_NO, BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
        }
    };
    SweepAllocations([] {}, [&] { Command(IDM_OPEN); },
                     [&] { return Lines(BoxTexts()) + (ListClosed() ? "closed" : "open"); },
                     [&] { return !LISTFILEOPEN() && ListClosed(); }, 2);
}

TEST_F(ShellHeapFailTest, EveryAllocationOfAnImmediatePass)
{
    time_t stamp = testsupport::UtcTime(2024, 4, 4, 4, 0, 0);
    g_act = [](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, IDD_IMMEDIATE);
        Type(hwndDlg, IDC_FIRSTPATH, "ONE");
        Type(hwndDlg, IDC_SECONDPATH, "C:\\TWO");
        PressUntilAccepted(hwndDlg, IDB_OK);
    };
    SweepAllocations(
        [&] {
            unlink((m_root / "two/a.txt").c_str());
            testsupport::WriteFile(m_root / "one/a.txt", "a", stamp);
        },
        [&] { Command(IDM_IMMEDIATE); },
        [&] {
            std::vector<std::string> log = Log();
            return Lines(log.size() >= 2 ? std::vector<std::string>(log.begin(), log.begin() + 2) : log) +
                   (testsupport::Exists(m_root / "two/a.txt") ? testsupport::ReadFile(m_root / "two/a.txt") : "-");
        },
        [&] { return !PassRunning(); }, 1);
}

TEST_F(ShellHeapFailTest, EveryAllocationOfTheDefaultsDialog)
{
    g_act = [](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, IDD_DEFAULTS);
        Type(hwndDlg, IDC_PATTERN, "*.LST");
        Type(hwndDlg, IDC_PATH, "C:\\ONE");
        PressUntilAccepted(hwndDlg, IDB_OK);
    };
    SweepAllocations([] {}, [&] { Command(IDM_DEFAULTS); },
                     [] {
                         char app[] = SYNCH_TITLE, pattern[] = PRF_SYNCHPATTERN, path[] = PRF_SYNCHPATH;
                         char none[] = "";
                         char value1[300] = {}, value2[300] = {};
                         PrfQueryProfileString(HINI_USERPROFILE, app, pattern, none, value1, sizeof value1);
                         PrfQueryProfileString(HINI_USERPROFILE, app, path, none, value2, sizeof value2);
                         return std::string(value1) + "|" + value2;
                     },
                     [] { return true; }, 1);
}

} // namespace

// Posted and sent messages, the message loop, timers, and the default window procedure.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Follows messages from a post or a send to the window procedure, whose log the tests then read
// with LogOf. Workers post numbered messages, while the window thread must keep running messages,
// through RunUntil, a WinGetMsg loop or a modal dialog, for them to arrive. A worker is joined
// before its results are read. The check for a queue left behind by its thread runs in a child
// process.
constexpr int kCount = 1000;

HWND CreateClient()
{
    return WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>(kClientClass), const_cast<PSZ>(""), 0, 0, 0, 10, 10,
                           NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
}

// The numbers carried by the logged WM_USER messages, in order of arrival, to be compared with
// Expected; a lost, doubled or swapped message makes the two differ.
std::vector<ULONG> UserValues()
{
    std::vector<ULONG> values;
    for (const Received &r : LogOf(WM_USER))
        values.push_back(LONGFROMMP(r.mp1));
    return values;
}

std::vector<ULONG> Expected()
{
    std::vector<ULONG> values;
    for (int i = 0; i < kCount; ++i)
        values.push_back(static_cast<ULONG>(i));
    return values;
}

// Runs on the worker. Refusals are counted and not asserted here, so that the test thread can
// check the sum once it has joined the worker.
void PostFromWorker(HWND hwnd, std::atomic<int> &refused)
{
    for (int i = 0; i < kCount; ++i)
        if (!WinPostMsg(hwnd, WM_USER, MPFROMLONG(i), MPVOID))
            ++refused;
}

class MessagesTest : public PmTest {};

// A function that DosCreateThread started makes the window layer and its queue and leaves
// without ending them; the functions started after it each ask for a queue.
struct QueueLeftBehind {
    // A semaphore in memory, set by the starter and cleared by the thread as its last act on the
    // struct, which lives on the stack of the starter.
    ULONG done = 0;
    HMQ hmq = NULLHANDLE;
};

void MakeQueueAndLeave(PVOID argument)
{
    auto *left = static_cast<QueueLeftBehind *>(argument);
    const HAB hab = WinInitialize(WI_NODISPLAY | WI_OBJECTWINDOWS);
    left->hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
    // Cleared after hmq is written: the waiter reads hmq as soon as it wakes.
    DosSemClear(&left->done);
}

// Asks without a WinInitialize of its own, so a handle could only come from what an earlier thread
// left behind.
void AskForAQueue(PVOID argument)
{
    auto *left = static_cast<QueueLeftBehind *>(argument);
    left->hmq = WinCreateMsgQueue(1, 0);
    DosSemClear(&left->done);
}

// The body of the child process. It prints one line for EXPECT_EXIT to match and does not return.
[[noreturn]] void StartAfterAQueueLeftBehind()
{
    QueueLeftBehind first;
    // Set before the thread starts; the other way round, a quick thread could clear it first and
    // the wait would not end.
    DosSemSet(&first.done);
    TID tid;
    DosCreateThread(MakeQueueAndLeave, &first, &tid, nullptr, 0);
    DosSemWait(&first.done, SEM_INDEFINITE_WAIT);
    int queuesHandedOn = 0;
    // Whether a new function lands on a host thread used before is up to chance, so it is tried
    // 200 times; a single queue handed on is enough to change the printed count.
    for (int round = 0; round < 200; ++round) {
        QueueLeftBehind later;
        DosSemSet(&later.done);
        DosCreateThread(AskForAQueue, &later, &tid, nullptr, 0);
        DosSemWait(&later.done, SEM_INDEFINITE_WAIT);
        queuesHandedOn += later.hmq != NULLHANDLE;
    }
    // "made" belongs to the expected text because a first thread without a queue would leave
    // nothing to hand on, and the 0 would prove nothing.
    std::fprintf(stderr, "first queue: %s, queues handed on: %d\n", first.hmq ? "made" : "none", queuesHandedOn);
    // Ends the process without destructors or exit handlers, as the window layer was left open on
    // purpose.
    std::_Exit(0);
}

} // namespace

// The queue belongs to the thread that made it: a later function that DosCreateThread starts,
// on whichever host thread, gets none, also when the one that made it never ended it.
TEST(MessagesDeathTest, AQueueLeftBehindByAThreadIsHandedToNoLaterThread)
{
    // The threadsafe style starts the test program anew for the child, so its threads begin in a
    // fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAfterAQueueLeftBehind(), testing::ExitedWithCode(0), "first queue: made, queues handed on: 0");
}

TEST_F(MessagesTest, PostedFromAnotherThreadArriveInOrder)
{
    const HWND hwnd = CreateClient();
    ASSERT_NE(hwnd, 0u);
    std::atomic<int> refused{0};
    std::thread worker(PostFromWorker, hwnd, std::ref(refused));
    // Runs messages on the window thread while the worker still posts; joining comes after, and
    // only then is the count of refusals final.
    EXPECT_TRUE(t::RunUntil([] { return LogOf(WM_USER).size() == kCount; }));
    worker.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(UserValues(), Expected());
}

TEST_F(MessagesTest, PostedMessagesAreHandledWhileAMessageBoxIsOpen)
{
    const HWND hwnd = CreateClient();
    std::atomic<int> refused{0};
    std::thread worker;
    size_t handledWhileOpen = 0;
    // The worker starts only once the box is open, and the count is taken before the answer closes
    // it, so messages handled afterwards cannot pass for handled inside. The thread object lives
    // outside the callback because it is joined after the box has gone.
    t::OnMessageBox([&](const t::MessageBoxRecord &) {
        worker = std::thread(PostFromWorker, hwnd, std::ref(refused));
        t::RunUntil([] { return LogOf(WM_USER).size() == kCount; });
        handledWhileOpen = LogOf(WM_USER).size();
        return USHORT(MBID_OK);
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, hwnd, const_cast<PSZ>("Busy"), const_cast<PSZ>("Caption"), 0, MB_OK),
              MBID_OK);
    worker.join();
    EXPECT_EQ(handledWhileOpen, size_t(kCount));
    EXPECT_EQ(UserValues(), Expected());
}

TEST_F(MessagesTest, WinGetMsgAnswersPostedMessagesInOrderAndFalseForQuit)
{
    const HWND hwnd = CreateClient();
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER, MPFROMLONG(1), MPFROMLONG(2)));
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(3), MPVOID));
    ASSERT_TRUE(WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID));
    std::vector<USHORT> seen;
    QMSG qmsg;
    // WM_QUIT ends the loop by the FALSE answer, but qmsg is still filled with it, so it can be
    // checked below though it is not among those seen.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        EXPECT_EQ(qmsg.hwnd, hwnd);
        seen.push_back(qmsg.msg);
        WinDispatchMsg(hab, &qmsg);
    }
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    EXPECT_EQ(seen, (std::vector<USHORT>{WM_USER, WM_USER + 1}));
    ASSERT_EQ(LogOf(WM_USER).size(), 1u);
    EXPECT_EQ(LONGFROMMP(LogOf(WM_USER)[0].mp1), 1u);
    EXPECT_EQ(LONGFROMMP(LogOf(WM_USER)[0].mp2), 2u);
}

// A timer's WM_TIMER comes through the queue with the timer's id, again and again, until the
// timer is stopped; a timer that cannot be is refused.
TEST_F(MessagesTest, ATimerPostsWmTimerThroughTheQueueUntilItIsStopped)
{
    const HWND hwnd = CreateClient();
    ASSERT_EQ(WinStartTimer(hab, hwnd, 5, 10), 5u);
    int timers = 0;
    QMSG qmsg;
    // The count is tested first, so after the third WM_TIMER no further message is taken, and the
    // log holds exactly three.
    while (timers < 3 && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        if (qmsg.msg == WM_TIMER) {
            EXPECT_EQ(qmsg.hwnd, hwnd);
            EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), 5);
            ++timers;
        }
        WinDispatchMsg(hab, &qmsg);
    }
    EXPECT_EQ(LogOf(WM_TIMER).size(), 3u);
    EXPECT_TRUE(WinStopTimer(hab, hwnd, 5));
    // The timer is already gone, so a second stop has nothing to stop and answers FALSE.
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 5));
    // 0 is the answer for a refused timer: an id of 0, an id above TID_USERMAX, a handle that is
    // no window and, below, a call from a worker.
    EXPECT_EQ(WinStartTimer(hab, hwnd, 0, 10), 0u);
    EXPECT_EQ(WinStartTimer(hab, hwnd, TID_USERMAX + 1, 10), 0u);
    EXPECT_EQ(WinStartTimer(hab, 0x7FFFFFFF, 1, 10), 0u);
    USHORT fromWorker = 1;
    std::thread worker([&] { fromWorker = WinStartTimer(hab, hwnd, 1, 10); });
    worker.join();
    EXPECT_EQ(fromWorker, 0u);
}

// The one WM_CLOSE is dispatched and logged, the default procedure answers it with WM_QUIT, and
// that ends the loop without being dispatched, hence a count of 1.
TEST_F(MessagesTest, DefaultProcedureAnswersCloseWithQuit)
{
    const HWND hwnd = CreateClient();
    ASSERT_TRUE(WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID));
    QMSG qmsg;
    int dispatched = 0;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(LogOf(WM_CLOSE).size(), 1u);
}

TEST_F(MessagesTest, SendCallsTheProcedureAtOnce)
{
    const HWND hwnd = CreateClient();
    // Creating the window may log messages of its own, so the log is emptied to leave just the one
    // sent. No loop runs between the send and the check.
    Log().clear();
    WinSendMsg(hwnd, WM_USER + 5, MPFROMLONG(7), MPVOID);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].msg, WM_USER + 5);
    EXPECT_EQ(WinSendMsg(0x7FFFFFFF, WM_USER, MPVOID, MPVOID), MRESULT(0));
}

TEST_F(MessagesTest, PostAnswersFalseOnceTheWindowIsGone)
{
    const HWND hwnd = CreateClient();
    EXPECT_TRUE(WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID));
    ASSERT_TRUE(WinDestroyWindow(hwnd));
    EXPECT_FALSE(WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID));
    EXPECT_FALSE(WinIsWindow(hab, hwnd));
    // What was posted before the window went is dropped, not delivered to a dead handle.
    t::ProcessPending();
    EXPECT_TRUE(LogOf(WM_USER).empty());
}

TEST_F(MessagesTest, PostAnswersFalseAfterWinTerminateAlsoOnAWorker)
{
    const HWND hwnd = CreateClient();
    ASSERT_TRUE(WinTerminate(hab));
    // Starts as TRUE, so the FALSE checked below must come from the call on the worker.
    BOOL fromWorker = TRUE;
    std::thread worker([&] { fromWorker = WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID); });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_FALSE(WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID));
    // The test ended the window layer, so the hab of the fixture is made anew in place of the
    // ended one.
    hab = WinInitialize(0);
}

TEST_F(MessagesTest, WindowWordsKeepPointersWhole)
{
    const HWND hwnd = CreateClient();
    int object = 0;
    ASSERT_TRUE(WinSetWindowPtr(hwnd, QWL_USER, &object));
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), &object);
    // The highest bit is set on purpose: read back as a 64-bit pointer, the value must have zeros
    // above it, where a sign extension would fill in ones and a leftover of the old pointer would
    // show.
    ASSERT_TRUE(WinSetWindowULong(hwnd, QWL_USER, 0xFEDCBA98u));
    EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_USER), 0xFEDCBA98u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(WinQueryWindowPtr(hwnd, QWL_USER)), uintptr_t(0xFEDCBA98u));
    // The class has 8 bytes of window words beyond QWL_USER.
    EXPECT_TRUE(WinSetWindowULong(hwnd, 4, 42));
    EXPECT_EQ(WinQueryWindowULong(hwnd, 4), 42u);
    // Four bytes from offset 6 would reach to 10, past the 8 there are, so the write is refused;
    // from offset 4 they end exactly at 8.
    EXPECT_FALSE(WinSetWindowULong(hwnd, 6, 1));
}

namespace {

const char *const kOpenerClass = "PmTestOpener";

// Logs like the other clients, but WM_USER + 10 opens a modal dialog, so the WinDispatchMsg that
// brought it does not return until that dialog ends.
MRESULT EXPENTRY OpenerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    Log().push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_USER + 10)
        WinDlgBox(HWND_DESKTOP, hwnd, WinDefDlgProc, 0, ID_DIALOG, nullptr);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

TEST_F(MessagesTest, MessagesTheLoopHasTakenAreHandledInsideADialogOpenedMeanwhile)
{
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kOpenerClass), OpenerProc, 0, 0));
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>(kOpenerClass), nullptr, 0, 0, 0, 10, 10,
                                      NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    // The three are taken by WinGetMsg together; the first opens a dialog.
    WinPostMsg(hwnd, WM_USER + 10, MPVOID, MPVOID);
    WinPostMsg(hwnd, WM_USER, MPFROMLONG(1), MPVOID);
    WinPostMsg(hwnd, WM_USER, MPFROMLONG(2), MPVOID);
    bool handledInside = false;
    t::OnDialog([&](HWND dlg, USHORT) {
        // The outer loop is stuck in its first dispatch here, so the two WM_USER messages can
        // reach the log only through the messages run inside the dialog.
        handledInside = t::RunUntil([] { return LogOf(WM_USER).size() == 2; });
        // Posted for the outer loop, which would otherwise wait for more messages after the dialog
        // has closed.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        WinDismissDlg(dlg, 0);
    });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    EXPECT_TRUE(handledInside);
    // Exactly two, so neither was handled again when the outer loop went on.
    ASSERT_EQ(LogOf(WM_USER).size(), 2u);
    EXPECT_EQ(LONGFROMMP(LogOf(WM_USER)[0].mp1), 1u);
    EXPECT_EQ(LONGFROMMP(LogOf(WM_USER)[1].mp1), 2u);
}

// The window layer started for object windows only (WI_OBJECTWINDOWS): object windows take
// sent and posted messages as ever, and everything that needs the toolkit's windows is refused.
#include <QCoreApplication>
#include <QGuiApplication>

#include <thread>

#include "pm_fixture.h"

using namespace pmtest;

namespace {

// Checks object windows in a layer started without a display: tests make a window whose procedure,
// LogClientProc, records what it receives in the shared log, then compare that log with what was
// sent or posted. The fixture clears the log, registers the resources, starts the layer, makes the
// queue and registers the class, in that order, before any window is made. PostedThroughTheLoop is
// the common probe: a second thread posts numbered messages while the test's thread drains the
// queue. The last test repeats the probe in a layer started with its widgets.
constexpr int kCount = 500;

HWND CreateObjectWindow()
{
    return WinCreateWindow(HWND_OBJECT, const_cast<PSZ>(kClientClass), const_cast<PSZ>(""), 0, 0, 0, 0, 0,
                           NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
}

// A worker posts kCount messages and WM_QUIT; the loop hands each to the window in order.
std::vector<ULONG> PostedThroughTheLoop(HAB hab, HWND hwnd)
{
    // The thread makes no queue of its own and needs only the handle, which it captures by value.
    std::thread worker([hwnd] {
        for (int i = 0; i < kCount; ++i)
            WinPostMsg(hwnd, WM_USER, MPFROMLONG(i), MPVOID);
        // Posted last, so WinGetMsg answers FALSE only after the numbered messages are taken;
        // without it the loop would wait for ever.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
    });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    worker.join();
    std::vector<ULONG> values;
    // The log is not cleared here, so a WM_USER message received earlier in the same test would
    // spoil the comparison with InOrder.
    for (const Received &r : LogOf(WM_USER))
        values.push_back(LONGFROMMP(r.mp1));
    return values;
}

std::vector<ULONG> InOrder()
{
    std::vector<ULONG> values;
    for (int i = 0; i < kCount; ++i)
        values.push_back(static_cast<ULONG>(i));
    return values;
}

class ObjectWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        RegisterTestResources();
        hab = WinInitialize(WI_NODISPLAY | WI_OBJECTWINDOWS);
        // A failed ASSERT ends SetUp and skips the test body, but gtest still runs TearDown.
        ASSERT_NE(hab, 0u);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kClientClass), LogClientProc, 0, 8));
    }
    void TearDown() override { WinTerminate(hab); }

    HAB hab = 0;
};

} // namespace

TEST_F(ObjectWindowsTest, StartsNoWindowSystem)
{
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // The cast also gives null for a null instance, so the check above is what makes this one mean
    // "a plain QCoreApplication".
    EXPECT_EQ(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
}

TEST_F(ObjectWindowsTest, AnObjectWindowTakesSentAndPostedMessages)
{
    const HWND hwnd = CreateObjectWindow();
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(LogOf(WM_CREATE).size(), 1u);
    EXPECT_TRUE(WinIsWindow(hab, hwnd));
    int object = 0;
    // The class was registered with 8 bytes of window words, room for one 64-bit pointer.
    ASSERT_TRUE(WinSetWindowPtr(hwnd, QWL_USER, &object));
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), &object);
    WinSendMsg(hwnd, WM_USER + 1, MPFROMLONG(7), MPVOID);
    // Nothing has run the loop yet: a sent message must arrive before WinSendMsg returns.
    ASSERT_EQ(LogOf(WM_USER + 1).size(), 1u);
    EXPECT_EQ(PostedThroughTheLoop(hab, hwnd), InOrder());
    ASSERT_TRUE(WinDestroyWindow(hwnd));
    EXPECT_EQ(LogOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID));
}

TEST_F(ObjectWindowsTest, EverythingThatNeedsTheToolkitsWindowsIsRefused)
{
    const HWND hwndObject = CreateObjectWindow();
    ASSERT_NE(hwndObject, 0u);
    ULONG flags = FCF_TITLEBAR | FCF_MENU | FCF_ICON;
    // Starts as 1, so the first row holds only if the refused call itself sets it to NULLHANDLE.
    HWND hwndClient = 1;
    RECTL rect;
    struct Row {
        const char *name;
        bool refused;
    };
    // The calls run in row order while the array is filled; the loop below only reports, so one
    // failure hides no other.
    const Row rows[] = {
        {"a standard window",
         WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, const_cast<PSZ>(kClientClass), const_cast<PSZ>(""), 0,
                            0, ID_MAIN, &hwndClient) == NULLHANDLE &&
             hwndClient == NULLHANDLE},
        {"a window on the desktop",
         WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>(kClientClass), nullptr, 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP,
                         2, nullptr, nullptr) == NULLHANDLE},
        {"a control as an object window",
         WinCreateWindow(HWND_OBJECT, WC_LISTBOX, nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 3, nullptr,
                         nullptr) == NULLHANDLE},
        {"a dialog", WinDlgBox(HWND_DESKTOP, hwndObject, LogDlgProc, 0, ID_DIALOG, nullptr) == DID_ERROR},
        {"a message box",
         WinMessageBox(HWND_DESKTOP, hwndObject, const_cast<PSZ>("text"), const_cast<PSZ>("caption"), 0, MB_OK) ==
             MBID_ERROR},
        {"an icon", WinLoadPointer(HWND_DESKTOP, 0, ID_MAIN) == NULLHANDLE},
        {"a presentation space of the desktop", WinGetPS(HWND_DESKTOP) == NULLHANDLE},
        {"a presentation space of the object window", WinGetPS(hwndObject) == NULLHANDLE},
        {"the object window's rectangle", !WinQueryWindowRect(hwndObject, &rect)},
        {"an alarm", !WinAlarm(HWND_DESKTOP, WA_ERROR)},
    };
    for (const Row &row : rows)
        EXPECT_TRUE(row.refused) << row.name;
    EXPECT_EQ(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
    // The object window is unharmed by all of it.
    EXPECT_EQ(PostedThroughTheLoop(hab, hwndObject), InOrder());
}

TEST_F(ObjectWindowsTest, PostingAnswersFalseOnceTheLayerHasEnded)
{
    const HWND hwnd = CreateObjectWindow();
    ASSERT_TRUE(WinTerminate(hab));
    // Starts as TRUE, so only an answer of FALSE from the call can pass.
    BOOL fromWorker = TRUE;
    std::thread worker([&] { fromWorker = WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID); });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // TearDown ends hab, so a new layer is started for it to end.
    hab = WinInitialize(WI_NODISPLAY | WI_OBJECTWINDOWS);
}

// A layer with the toolkit's windows makes object windows the same way: messages only.
TEST(ObjectWindowsBesideWindowsTest, AnObjectWindowTakesPostedMessages)
{
    Log().clear();
    const HAB hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kClientClass), LogClientProc, 0, 8));
    const HWND hwnd = CreateObjectWindow();
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(WidgetFor(hwnd), nullptr);
    EXPECT_EQ(PostedThroughTheLoop(hab, hwnd), InOrder());
    WinTerminate(hab);
}

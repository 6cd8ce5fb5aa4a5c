// The window table: windows are the window thread's, and a window reached from another thread
// stops a test but not a user's session.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pm_fixture.h"
#include "stderrcapture.h"

using namespace pmtest;

namespace {

constexpr char kWarning[] = "was reached from a thread other than the window thread";

HWND CreateClient(const char *className)
{
    return WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>(className), const_cast<PSZ>(""), 0, 0, 0, 10, 10,
                           NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
}

// Calls that reach a window through the table: its words, its text and its widget.
struct OffThreadCall {
    const char *name;
    void (*call)(HWND hwnd);
};

const OffThreadCall kCalls[] = {
    {"WinQueryWindowULong", [](HWND hwnd) { WinQueryWindowULong(hwnd, QWL_USER); }},
    {"WinQueryWindowText",
     [](HWND hwnd) {
         char text[8];
         WinQueryWindowText(hwnd, sizeof text, text);
     }},
    {"WinIsWindowVisible", [](HWND hwnd) { WinIsWindowVisible(hwnd); }},
};

void CallFromWorker(void (*call)(HWND), HWND hwnd)
{
    std::thread worker(call, hwnd);
    worker.join();
}

// A session outside test mode: a worker reads a window word twice, and what standard error
// received meanwhile is summed up on it for the test to match.
[[noreturn]] void RunUserSession()
{
    const HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, const_cast<PSZ>("Session"), WinDefWindowProc, 0, 0);
    const HWND hwnd = CreateClient("Session");
    WinSetWindowULong(hwnd, QWL_USER, 42);
    ULONG first = 0;
    ULONG second = 0;
    size_t warnings = 0;
    {
        testsupport::StderrCapture capture;
        std::thread worker([&] {
            first = WinQueryWindowULong(hwnd, QWL_USER);
            second = WinQueryWindowULong(hwnd, QWL_USER);
        });
        worker.join();
        for (const std::string &line : capture.Lines())
            warnings += line.find(kWarning) != std::string::npos;
    }
    std::fprintf(stderr, "warnings: %zu, answers: %lu %lu\n", warnings, static_cast<unsigned long>(first),
                 static_cast<unsigned long>(second));
    std::exit(0);
}

using HandlesDeathTest = PmTest;

} // namespace

TEST_F(HandlesDeathTest, AWindowReachedFromAnotherThreadStopsATest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HWND hwnd = CreateClient(kClientClass);
    ASSERT_NE(hwnd, 0u);
    for (const OffThreadCall &row : kCalls) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(CallFromWorker(row.call, hwnd), std::string("window 0x[0-9a-f]+ ") + kWarning);
    }
}

TEST(HandlesSessionDeathTest, AUserSessionIsToldOnceAndGoesOn)
{
#ifndef NDEBUG
    GTEST_SKIP() << "a debug build stops at the first window reached from another thread";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunUserSession(), testing::ExitedWithCode(0), "warnings: 1, answers: 42 42");
}

// Tests of threads and the process: DosCreateThread, DosExit.
#include <os2.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

// Runs workers that report back through structures on the test's stack. The structure goes in as
// the thread's argument, the worker fills its fields and then clears a RAM semaphore that the test
// waits on. The clear has to come last, because the test may read the fields, or return and drop
// the structure, right after it. Process exit is tested in a child process, through the files it
// leaves.
struct Start {
    ULONG done = 0;
    PVOID seen = nullptr;
    bool afterExit = false;
    bool unwound = false;
};

void RecordArgument(PVOID argument)
{
    auto *start = static_cast<Start *>(argument);
    start->seen = argument;
    DosSemClear(&start->done);
}

TEST(Threads, ThreadRunsWithItsArgumentAndASmallId)
{
    Start first, second;
    DosSemSet(&first.done);
    DosSemSet(&second.done);
    TID tid1 = 0, tid2 = 0;
    BYTE stack[8192];
    // The caller's stack is named by its top, the address just past the array; the second call
    // shows that null with size 0 is accepted too.
    ASSERT_EQ(DosCreateThread(RecordArgument, &first, &tid1, stack + sizeof stack, sizeof stack), NO_ERROR);
    ASSERT_EQ(DosCreateThread(RecordArgument, &second, &tid2, nullptr, 0), NO_ERROR);
    ASSERT_EQ(DosSemWait(&first.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    ASSERT_EQ(DosSemWait(&second.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(first.seen, &first);
    EXPECT_EQ(second.seen, &second);
    EXPECT_GT(tid1, 1);
    EXPECT_LT(tid1, 64);
    EXPECT_GT(tid2, 1);
    EXPECT_EQ(DosCreateThread(nullptr, nullptr, &tid1, nullptr, 0), ERROR_INVALID_PARAMETER);
}

struct Live {
    ULONG started = 0;
    ULONG release = 0;
    ULONG ended = 0;
};

void WaitForRelease(PVOID argument)
{
    auto *live = static_cast<Live *>(argument);
    DosSemClear(&live->started);
    DosSemWait(&live->release, SEM_INDEFINITE_WAIT);
    DosSemClear(&live->ended);
}

TEST(Threads, LiveThreadsHaveDistinctIds)
{
    Live live[3];
    TID tids[3];
    for (int i = 0; i < 3; ++i) {
        DosSemSet(&live[i].started);
        DosSemSet(&live[i].release);
        DosSemSet(&live[i].ended);
        ASSERT_EQ(DosCreateThread(WaitForRelease, &live[i], &tids[i], nullptr, 0), NO_ERROR);
    }
    // The ids are compared while all three threads are held at their release semaphore, so the
    // test asks nothing about the id of a thread that has ended.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(DosSemWait(&live[i].started, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_NE(tids[0], tids[1]);
    EXPECT_NE(tids[1], tids[2]);
    EXPECT_NE(tids[0], tids[2]);
    for (int i = 0; i < 3; ++i) {
        DosSemClear(&live[i].release);
        ASSERT_EQ(DosSemWait(&live[i].ended, SEM_INDEFINITE_WAIT), NO_ERROR);
    }
}

// Signals when the thread's frames are unwound by DosExit.
struct Unwinding {
    Start *start;
    ~Unwinding()
    {
        start->unwound = true;
        DosSemClear(&start->done);
    }
};

void EndThroughDosExit(PVOID argument)
{
    auto *start = static_cast<Start *>(argument);
    // The guard's destructor signals the test. Should DosExit return, afterExit would be set
    // before the guard is destroyed, so the test would still wake and see it.
    Unwinding guard{start};
    DosExit(EXIT_THREAD, 0);
    start->afterExit = true;
}

TEST(Threads, ExitThreadEndsOnlyTheCallingThread)
{
    Start start;
    DosSemSet(&start.done);
    TID tid;
    ASSERT_EQ(DosCreateThread(EndThroughDosExit, &start, &tid, nullptr, 0), NO_ERROR);
    ASSERT_EQ(DosSemWait(&start.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_TRUE(start.unwound);
    EXPECT_FALSE(start.afterExit);
}

// A static object whose destructor leaves a mark: ending the process must not run it.
std::string g_markPath;
struct StaticMark {
    ~StaticMark()
    {
        // The path is empty outside the process exit test, so a normal end of the program writes
        // nothing. The string is declared before this object and therefore destroyed after it, so
        // it can still be read here.
        if (!g_markPath.empty())
            WriteFile(g_markPath, "destructor ran");
    }
} g_staticMark;

ULONG g_workerStarted = 0;

void Spin(PVOID)
{
    DosSemClear(&g_workerStarted);
    // Nobody clears this local word, so the thread is still blocked when the process is told to
    // end.
    ULONG never = 1;
    DosSemWait(&never, SEM_INDEFINITE_WAIT);
}

TEST(Threads, ExitProcessEndsAtOnceWithTheCodeAfterFlushingStdio)
{
    TempDir temp;
    const std::string output = temp / "output";
    g_markPath = temp / "mark";
    // The block runs in a child process. The text fits the 4096-byte buffer and the file is never
    // closed, so it reaches the disk only if DosExit flushes stdio.
    EXPECT_EXIT(
        {
            FILE *file = std::fopen(output.c_str(), "w");
            std::setvbuf(file, nullptr, _IOFBF, 4096);
            std::fputs("buffered", file);
            DosSemSet(&g_workerStarted);
            TID tid;
            DosCreateThread(Spin, nullptr, &tid, nullptr, 0);
            DosSemWait(&g_workerStarted, SEM_INDEFINITE_WAIT);
            DosExit(EXIT_PROCESS, 7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(ReadFile(output), "buffered");
    EXPECT_FALSE(Exists(g_markPath));
    g_markPath.clear();
}

}  // namespace

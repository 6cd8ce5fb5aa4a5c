// Tests of threads and the process: DosCreateThread, DosExit.
#include <os2.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A function may run on a host thread that ran an earlier one: these mark the host thread
// that ran one which left state behind, and one that asked to end with its function.
thread_local bool t_leftStateBehind = false;
thread_local bool t_askedToEnd = false;

// The signals whose blocking the functions below change or look at.
constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2};

std::vector<int> BlockedOf(const sigset_t &mask)
{
    std::vector<int> blocked;
    for (int signal : kWatchedSignals)
        if (sigismember(&mask, signal))
            blocked.push_back(signal);
    return blocked;
}

std::vector<int> BlockedNow()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return BlockedOf(mask);
}

// An earlier function leaves its host thread with SIGUSR1 blocked and errno set, and ends by
// returning or through DosExit from a nested call, its destructors marking that they ran.
struct Earlier {
    ULONG done = 0;
    bool exitNested = false;
    bool outerUnwound = false;
    bool innerUnwound = false;
    bool afterExit = false;
};

struct Mark {
    bool *mark;
    ~Mark() { *mark = true; }
};

void EndFromInside(Earlier *earlier)
{
    Mark inner{&earlier->innerUnwound};
    DosExit(EXIT_THREAD, 0);
    earlier->afterExit = true;
}

void LeaveStateBehind(PVOID argument)
{
    auto *earlier = static_cast<Earlier *>(argument);
    struct Done {
        Earlier *earlier;
        ~Done() { DosSemClear(&earlier->done); }
    } done{earlier};
    Mark outer{&earlier->outerUnwound};
    t_leftStateBehind = true;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    errno = EIO;
    if (earlier->exitNested)
        EndFromInside(earlier);
}

// A later function notes what it found of its host thread.
struct Later {
    ULONG done = 0;
    bool reused = false;
    bool askedToEnd = false;
    std::vector<int> blocked;
    int error = -1;
};

void NoteWhatIsFound(PVOID argument)
{
    auto *later = static_cast<Later *>(argument);
    later->error = errno;
    later->reused = t_leftStateBehind;
    later->askedToEnd = t_askedToEnd;
    later->blocked = BlockedNow();
    DosSemClear(&later->done);
}

// A function starts as on a new host thread, whatever the function before it on the same
// host thread left: its creator's signal mask and errno 0. Starts repeat until a later
// function has met a host thread that ran an earlier one a few times.
TEST(Threads, AFunctionStartsAsOnANewHostThread)
{
    struct Row {
        const char *name;
        bool exitNested;
        int creatorBlocks;
    };
    const Row rows[] = {
        {"the earlier returns", false, 0},
        {"the earlier ends through DosExit from a nested call", true, 0},
        {"the creator blocks SIGUSR2", false, SIGUSR2},
        {"the creator blocks SIGUSR2, the earlier ends through DosExit", true, SIGUSR2},
    };
    constexpr int kReusesWanted = 4;
    constexpr int kMostRounds = 2000;
    for (const Row &row : rows) {
        sigset_t creator, saved;
        sigemptyset(&creator);
        if (row.creatorBlocks)
            sigaddset(&creator, row.creatorBlocks);
        pthread_sigmask(SIG_BLOCK, &creator, &saved);
        const std::vector<int> creatorBlocked = BlockedNow();
        int reuses = 0;
        for (int round = 0; round < kMostRounds && reuses < kReusesWanted; ++round) {
            Earlier earlier;
            earlier.exitNested = row.exitNested;
            DosSemSet(&earlier.done);
            TID tid;
            ASSERT_EQ(DosCreateThread(LeaveStateBehind, &earlier, &tid, nullptr, 0), NO_ERROR) << row.name;
            ASSERT_EQ(DosSemWait(&earlier.done, SEM_INDEFINITE_WAIT), NO_ERROR) << row.name;
            ASSERT_TRUE(earlier.outerUnwound) << row.name;
            ASSERT_EQ(earlier.innerUnwound, row.exitNested) << row.name;
            ASSERT_FALSE(earlier.afterExit) << row.name;
            Later later;
            DosSemSet(&later.done);
            ASSERT_EQ(DosCreateThread(NoteWhatIsFound, &later, &tid, nullptr, 0), NO_ERROR) << row.name;
            ASSERT_EQ(DosSemWait(&later.done, SEM_INDEFINITE_WAIT), NO_ERROR) << row.name;
            ASSERT_EQ(later.blocked, creatorBlocked) << row.name << ", round " << round;
            ASSERT_EQ(later.error, 0) << row.name << ", round " << round;
            reuses += later.reused;
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        EXPECT_EQ(reuses, kReusesWanted) << row.name << ": no host thread ran a second function";
    }
}

// The host thread of a function that asks for it ends with the function: no later
// function finds what it left.
void EndHostThreadToo(PVOID argument)
{
    t_askedToEnd = true;
    Os2EndThreadWithFunction();
    DosSemClear(static_cast<ULONG *>(argument));
}

TEST(Threads, AHostThreadAskedToEndWithItsFunctionRunsNoOther)
{
    for (int round = 0; round < 200; ++round) {
        ULONG done = 0;
        DosSemSet(&done);
        TID tid;
        ASSERT_EQ(DosCreateThread(EndHostThreadToo, &done, &tid, nullptr, 0), NO_ERROR);
        ASSERT_EQ(DosSemWait(&done, SEM_INDEFINITE_WAIT), NO_ERROR);
        Later later;
        DosSemSet(&later.done);
        ASSERT_EQ(DosCreateThread(NoteWhatIsFound, &later, &tid, nullptr, 0), NO_ERROR);
        ASSERT_EQ(DosSemWait(&later.done, SEM_INDEFINITE_WAIT), NO_ERROR);
        ASSERT_FALSE(later.askedToEnd) << "round " << round;
    }
}

// One start among many: it must run exactly once, with its own argument.
struct Counted {
    ULONG done = 0;
    std::atomic<int> runs{0};
    PVOID seen = nullptr;
    bool exit = false;
};

void CountRun(PVOID argument)
{
    auto *counted = static_cast<Counted *>(argument);
    counted->seen = argument;
    counted->runs.fetch_add(1);
    DosSemClear(&counted->done);
    if (counted->exit)
        DosExit(EXIT_THREAD, 0);
}

// Several threads start functions at once, a few at a time, half of them ending through
// DosExit: no start is lost and none runs twice or with another's argument.
TEST(Threads, ManyStartsFromSeveralThreadsAtOnce)
{
    constexpr int kCreators = 4;
    constexpr int kBatches = 100;
    constexpr int kBatch = 6;
    std::vector<std::unique_ptr<Counted[]>> records;
    for (int i = 0; i < kCreators; ++i)
        records.emplace_back(new Counted[kBatches * kBatch]);
    std::atomic<int> failedStarts{0}, lostStarts{0};
    std::vector<std::thread> creators;
    for (int c = 0; c < kCreators; ++c) {
        creators.emplace_back([&, c] {
            Counted *mine = records[c].get();
            for (int batch = 0; batch < kBatches; ++batch) {
                Counted *group = mine + batch * kBatch;
                for (int i = 0; i < kBatch; ++i) {
                    group[i].exit = i % 2 != 0;
                    DosSemSet(&group[i].done);
                    TID tid;
                    if (DosCreateThread(CountRun, &group[i], &tid, nullptr, 0) != NO_ERROR)
                        failedStarts.fetch_add(1);
                }
                for (int i = 0; i < kBatch; ++i)
                    if (DosSemWait(&group[i].done, 60000) != NO_ERROR)
                        lostStarts.fetch_add(1);
            }
        });
    }
    for (std::thread &creator : creators)
        creator.join();
    ASSERT_EQ(failedStarts.load(), 0);
    ASSERT_EQ(lostStarts.load(), 0);
    for (int c = 0; c < kCreators; ++c) {
        for (int i = 0; i < kBatches * kBatch; ++i) {
            Counted &counted = records[c][i];
            EXPECT_EQ(counted.runs.load(), 1) << "creator " << c << ", start " << i;
            EXPECT_EQ(counted.seen, &counted) << "creator " << c << ", start " << i;
        }
    }
}

// A child that fork makes while host threads wait for a start has none of them: its own
// starts make threads of its own and run.
TEST(Threads, AChildMadeWhileThreadsWaitStartsThreads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts no thread in a child of a process with threads";
#endif
    Live live[4];
    TID tid;
    for (Live &one : live) {
        DosSemSet(&one.started);
        DosSemSet(&one.release);
        DosSemSet(&one.ended);
        ASSERT_EQ(DosCreateThread(WaitForRelease, &one, &tid, nullptr, 0), NO_ERROR);
    }
    for (Live &one : live) {
        ASSERT_EQ(DosSemWait(&one.started, SEM_INDEFINITE_WAIT), NO_ERROR);
        DosSemClear(&one.release);
    }
    for (Live &one : live)
        ASSERT_EQ(DosSemWait(&one.ended, SEM_INDEFINITE_WAIT), NO_ERROR);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A start handed to a parent's thread would never run: the wait's bound says so.
        Start start;
        DosSemSet(&start.done);
        TID childTid;
        const bool ran = DosCreateThread(RecordArgument, &start, &childTid, nullptr, 0) == NO_ERROR &&
                         DosSemWait(&start.done, 30000) == NO_ERROR && start.seen == &start;
        _exit(ran ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's thread did not run";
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

// Threads and the process: DosCreateThread, DosExit.
#include "cpprivate.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Thread ids are small platform numbers: 1 is the first thread, later threads take the
// lowest free number from 2 up, freed again when they end.
constexpr TID kFirstThread = 1;

// The thread ids in use, taken and given back by any thread under the lock.
struct TidTable {
    std::mutex lock;
    std::set<TID> live;
};

// Never destroyed: a detached thread may still give its number back while the process
// runs its exit handlers.
TidTable &Tids()
{
    static TidTable *table = new TidTable;
    return *table;
}

bool AllocateTid(TID &tid)
{
    TidTable &table = Tids();
    std::lock_guard guard(table.lock);
    auto &live = table.live;
    TID candidate = kFirstThread + 1;
    for (TID used : live) {
        if (used != candidate)
            break;
        ++candidate;
    }
    if (candidate == 0)
        return false;
    live.insert(candidate);
    tid = candidate;
    return true;
}

void ReleaseTid(TID tid)
{
    TidTable &table = Tids();
    std::lock_guard guard(table.lock);
    table.live.erase(tid);
}

struct ThreadStart {
    void (*function)(PVOID);
    PVOID argument;
    TID tid;
    sigset_t mask;  // the creator's signal mask, which a new host thread would inherit
};

// Frees the thread's number however the function ends: by returning or through DosExit,
// which unwinds this frame.
struct TidGuard {
    TID tid;
    ~TidGuard() { ReleaseTid(tid); }
};

// Host threads whose function has ended wait here for the next DosCreateThread rather than
// end: a walk starts a worker for every pass, and starting and ending a host thread costs
// more than a pass over a small directory. A function starts as on a new host thread: with
// its creator's signal mask and errno 0. What a function leaves with its thread ends with
// the function: its number and its search on HDIR_SYSTEM; a thread that holds what the
// next function must not find (the window layer's queue) ends with its function instead
// (Os2EndThreadWithFunction). The rest of a host thread's state is the same for every
// function, as no one here changes it: its name, priority, affinity, cancel state and
// namespaces (a thread that enters namespaces of its own does so before it starts any), and
// the toolkit's record of the thread. A few wait at most; the others end.
struct WaitingThread {
    std::condition_variable wake;
    ThreadStart *next = nullptr;
};

constexpr size_t kMostWaiting = 4;

struct WaitingThreads {
    std::mutex lock;
    std::vector<WaitingThread *> waiting;
};

// Never destroyed: waiting threads wait on it while the process ends.
WaitingThreads &Waiting();

// A child made by fork has none of its parent's threads: none waits there. The lock is held
// across the fork, so that the child's copy is not one that a thread held mid-change.
void LockWaiting()
{
    Waiting().lock.lock();
}

void UnlockWaiting()
{
    Waiting().lock.unlock();
}

void ForgetWaitingInChild()
{
    Waiting().waiting.clear();
    Waiting().lock.unlock();
}

WaitingThreads &Waiting()
{
    static WaitingThreads *threads = [] {
        auto *made = new WaitingThreads;
        pthread_atfork(LockWaiting, UnlockWaiting, ForgetWaitingInChild);
        return made;
    }();
    return *threads;
}

// Hands the start to a waiting thread; false when none waits.
bool WakeWaiting(ThreadStart *start)
{
    WaitingThreads &threads = Waiting();
    std::lock_guard guard(threads.lock);
    if (threads.waiting.empty())
        return false;
    WaitingThread *thread = threads.waiting.back();
    threads.waiting.pop_back();
    thread->next = start;
    thread->wake.notify_one();
    return true;
}

// Waits for the next start; null when enough threads wait already. A waiting thread takes
// no signal, as one that has ended cannot: a signal sent to the process goes to a thread
// that runs.
ThreadStart *WaitForNext()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    WaitingThreads &threads = Waiting();
    std::unique_lock guard(threads.lock);
    if (threads.waiting.size() >= kMostWaiting)
        return nullptr;
    WaitingThread self;
    threads.waiting.push_back(&self);
    self.wake.wait(guard, [&] { return self.next != nullptr; });
    return self.next;
}

// Thrown by DosExit(EXIT_THREAD) on a thread that DosCreateThread started and caught where
// its function was called: its frames unwind as pthread_exit unwinds them, and the host
// thread lives on to wait for the next start. Like pthread_exit's unwinding it must meet no
// noexcept frame and no catch (...) that keeps it; the one caller, SYNCHTHREAD, ends its
// own body with it.
struct EndOfFunction {};

thread_local bool t_started = false;
thread_local bool t_endsWithFunction = false;

void RunStart(ThreadStart *raw)
{
    ThreadStart start = *raw;
    delete raw;
    pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
    errno = 0;
    {
        TidGuard guard{start.tid};
        try {
            start.function(start.argument);
        } catch (const EndOfFunction &) {
        }
    }
    os2cp::EndThreadSearch();
}

void *ThreadMain(void *raw)
{
    t_started = true;
    for (auto *start = static_cast<ThreadStart *>(raw); start; start = WaitForNext()) {
        RunStart(start);
        if (t_endsWithFunction)
            break;
    }
    return nullptr;
}

bool OnFirstThread()
{
    return syscall(SYS_gettid) == getpid();
}

[[noreturn]] void EndProcess(USHORT code)
{
    std::fflush(nullptr);
    os2cp::EndListings();
    _exit(os2cp::EndingStatus(code));
}

}  // namespace

// Starts a thread running pfnFun(pArg) and writes its id: a host thread that waits after
// the function it ran, else a new one. The thread runs on a host stack of its own: the
// caller's stack block is accepted and not used, since a host thread cannot safely run on a
// block the caller might reuse. Answers 8 when no thread can be started.
USHORT APIENTRY DosCreateThread(VOID (*pfnFun)(PVOID), PVOID pArg, PTID ptidThread, PBYTE pbThrdStack,
                                USHORT cbStack)
{
    (void)pbThrdStack;
    (void)cbStack;
    if (!pfnFun)
        return ERROR_INVALID_PARAMETER;
    TID tid;
    if (!AllocateTid(tid))
        return ERROR_NOT_ENOUGH_MEMORY;
    auto *start = new (std::nothrow) ThreadStart{pfnFun, pArg, tid, {}};
    if (!start) {
        ReleaseTid(tid);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &start->mask);
    // The id is in place before the thread runs, for a thread that reads it from a record.
    if (ptidThread)
        *ptidThread = tid;
    if (WakeWaiting(start))
        return NO_ERROR;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, ThreadMain, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        ReleaseTid(tid);
        return os2cp::HostError(error, os2cp::HostContext::StartThread);
    }
    return NO_ERROR;
}

// EXIT_THREAD ends the calling thread (on the first thread it ends the process, as on
// OS/2); EXIT_PROCESS ends the process at once with the code, after flushing stdio, without
// running static destructors under threads that still run. Once a termination signal has
// come, the process ends with 128 plus the signal, whichever thread ends it.
VOID APIENTRY DosExit(USHORT fTerminate, USHORT usExitCode)
{
    // A thread that DosCreateThread started is never the first; it is told so without
    // asking the kernel, as a walk ends a function for every pass.
    if (fTerminate == EXIT_THREAD && t_started)
        throw EndOfFunction{};
    if (fTerminate == EXIT_THREAD && !OnFirstThread())
        pthread_exit(nullptr);
    EndProcess(usExitCode);
}

// Ends the calling thread's host thread with the function that DosCreateThread started on
// it, so that no later function runs there; on any other thread it changes nothing.
VOID APIENTRY Os2EndThreadWithFunction(VOID)
{
    t_endsWithFunction = true;
}

// Threads and the process: DosCreateThread, DosExit.
#include "cpprivate.h"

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
};

// Frees the thread's number however the thread ends: by returning or through DosExit,
// whose pthread_exit unwinds this frame.
struct TidGuard {
    TID tid;
    ~TidGuard() { ReleaseTid(tid); }
};

void *ThreadMain(void *raw)
{
    ThreadStart start = *static_cast<ThreadStart *>(raw);
    delete static_cast<ThreadStart *>(raw);
    TidGuard guard{start.tid};
    start.function(start.argument);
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

// Starts a thread running pfnFun(pArg) and writes its id. The thread gets a host stack of
// its own: the caller's stack block is accepted and not used, since a host thread cannot
// safely run on a block the caller might reuse. Answers 8 when no thread can be started.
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
    auto *start = new (std::nothrow) ThreadStart{pfnFun, pArg, tid};
    if (!start) {
        ReleaseTid(tid);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // The id is in place before the thread runs, for a thread that reads it from a record.
    if (ptidThread)
        *ptidThread = tid;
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
    if (fTerminate == EXIT_THREAD && !OnFirstThread())
        pthread_exit(nullptr);
    EndProcess(usExitCode);
}

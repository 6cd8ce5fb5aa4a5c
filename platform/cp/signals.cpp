// Signals: DosSetSigHandler for the terminal's interrupt (SIG_CTRLC, the host's SIGINT).
#include "cpprivate.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace os2cp {

namespace {

// The handler and what the process does with the signal. Any thread may set them: they
// change under the lock; the delivering thread reads the handler atomically.
std::mutex g_lock;
std::atomic<PFNSIGHANDLER> g_handler{nullptr};
USHORT g_action = SIGA_KILL;
// The pipe from the host's signal handler to the delivering thread; -1 until it exists.
int g_pipe[2] = {-1, -1};

// The host's handler may do almost nothing: it only wakes the delivering thread.
void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Calls the handler once for each signal, outside the host's signal context, so that the
// handler may post messages, take locks and write text.
void Deliver()
{
    for (;;) {
        char byte = 0;
        ssize_t count = RetryEintr([&] { return read(g_pipe[0], &byte, 1); });
        if (count <= 0)
            return;
        if (PFNSIGHANDLER handler = g_handler.load())
            handler(0, SIG_CTRLC);
    }
}

// The pipe and the delivering thread, made at the first handler; they last as long as the
// process. Called with the lock held. The delivering thread is born with every signal
// blocked, so that a signal always reaches a thread that can run its host handler: one that
// landed on the thread waiting for the pipe could wait with it (a thread sanitizer runs a
// handler only when the thread it met next calls something).
bool StartDelivery()
{
    if (g_pipe[0] >= 0)
        return true;
    if (pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    bool started = true;
    try {
        std::thread(Deliver).detach();
    } catch (const std::system_error &) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!started) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
    return started;
}

bool SetHostAction(void (*hostHandler)(int))
{
    struct sigaction action = {};
    action.sa_handler = hostHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

USHORT APIENTRY DosSetSigHandler(PFNSIGHANDLER pfnSigHandler, PFNSIGHANDLER *ppfnPrev, PUSHORT pfsPrevAction,
                                 USHORT fsAction, USHORT usSigNum)
{
    if (usSigNum != SIG_CTRLC)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    if (fsAction == SIGA_ACKNOWLEDGE)
        return NO_ERROR;
    if (ppfnPrev)
        *ppfnPrev = g_handler.load();
    if (pfsPrevAction)
        *pfsPrevAction = g_action;
    switch (fsAction) {
    case SIGA_ACCEPT:
        if (!pfnSigHandler)
            return ERROR_INVALID_PARAMETER;
        if (!StartDelivery())
            return ERROR_NOT_ENOUGH_MEMORY;
        g_handler.store(pfnSigHandler);
        if (!SetHostAction(OnSignal))
            return ERROR_INVALID_PARAMETER;
        break;
    case SIGA_IGNORE:
        SetHostAction(SIG_IGN);
        break;
    case SIGA_KILL:
        SetHostAction(SIG_DFL);
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    g_action = fsAction;
    return NO_ERROR;
}

// Signals: DosSetSigHandler for the terminal's interrupt (SIG_CTRLC, the host's SIGINT), and
// the termination signals, which end the copies under way as cleanly as Ctrl+C would.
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

// The signals that end a process, as a service manager, a closed terminal or a user stop
// it; and whether each got this layer's handler, so that it is armed once.
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
std::atomic<bool> g_armed{false};
// The termination signal that ends the process, once one has come; 0 before.
std::atomic<int> g_ending{0};

// The host's handler may do almost nothing: it only wakes the delivering thread, with the
// number of the signal.
void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

// A termination signal: the copies under way stop at their next step and remove their
// working files, no copy starts any more, and the process ends as a shell reports a process
// ended by the signal.
[[noreturn]] void EndOnSignal(int signal)
{
    g_ending.store(signal);
    AbandonCopiesUnderWay(true);
    DosExit(EXIT_PROCESS, static_cast<USHORT>(128 + signal));
    std::abort();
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
        if (byte != SIGINT)
            EndOnSignal(byte);
        if (PFNSIGHANDLER handler = g_handler.load())
            handler(0, SIG_CTRLC);
    }
}

// A child that fork made has no delivering thread: its signals take their default again,
// and its first copy arms the termination signals anew. The lock is held across the fork,
// so that the child never inherits it taken.
void BeforeFork()
{
    g_lock.lock();
}

void AfterForkInParent()
{
    g_lock.unlock();
}

void AfterForkInChild()
{
    if (g_armed.load()) {
        for (int signal : kTerminationSignals)
            ::signal(signal, SIG_DFL);
        g_armed.store(false);
    }
    if (g_action == SIGA_ACCEPT) {
        ::signal(SIGINT, SIG_DFL);
        g_action = SIGA_KILL;
    }
    g_handler.store(nullptr);
    if (g_pipe[0] >= 0) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
    g_lock.unlock();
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

bool SetHostAction(void (*hostHandler)(int), int signal = SIGINT)
{
    struct sigaction action = {};
    action.sa_handler = hostHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

// A program that ends itself meanwhile (its pass ended with the abandoned copy) ends as the
// signal ends it, so that its caller sees why.
USHORT EndingStatus(USHORT code)
{
    const int signal = g_ending.load();
    return signal ? static_cast<USHORT>(128 + signal) : code;
}

// Only a signal that the program left at its default action is taken: one that it handles
// or ignores (nohup ignores SIGHUP) stays as the program set it. Until the first copy the
// process has nothing to clean up, and the signals keep their default.
void ArmTerminationSignals()
{
    if (g_armed.load(std::memory_order_acquire))
        return;
    static const bool forksHandled = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    std::lock_guard guard(g_lock);
    if (g_armed.load() || !forksHandled || !StartDelivery())
        return;
    for (int signal : kTerminationSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            SetHostAction(OnSignal, signal);
    }
    g_armed.store(true, std::memory_order_release);
}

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

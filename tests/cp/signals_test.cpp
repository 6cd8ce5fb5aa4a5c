// Tests of signals: DosSetSigHandler and the thread that calls the handler.
#include <os2.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

ULONG g_called = 0;
pid_t g_handlerThread = 0;

VOID APIENTRY NoteCtrlC(USHORT, USHORT usSigNum)
{
    if (usSigNum == SIG_CTRLC)
        g_handlerThread = static_cast<pid_t>(syscall(SYS_gettid));
    DosSemClear(&g_called);
}

// The signals that a thread of the process blocks, from the host's account of it.
unsigned long long BlockedSignals(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    ADD_FAILURE() << "no signal mask for thread " << thread;
    return 0;
}

} // namespace

// Ctrl+C sent to the process reaches the handler on a thread of the platform's, which takes
// no signal itself: a signal that landed on the thread that waits to call the handler could
// wait with it, so every signal goes to a thread that runs the host's handler at once.
TEST(Signals, CtrlCReachesTheHandlerOnAThreadThatTakesNoSignal)
{
    DosSemSet(&g_called);
    ASSERT_EQ(DosSetSigHandler(NoteCtrlC, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC), NO_ERROR);
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    ASSERT_EQ(DosSemWait(&g_called, SEM_INDEFINITE_WAIT), NO_ERROR);
    ASSERT_NE(g_handlerThread, 0);
    EXPECT_NE(g_handlerThread, static_cast<pid_t>(syscall(SYS_gettid)));
    const unsigned long long blocked = BlockedSignals(g_handlerThread);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD})
        EXPECT_TRUE(blocked & (1ULL << (signal - 1))) << "signal " << signal << " is not blocked";
    EXPECT_EQ(DosSetSigHandler(nullptr, nullptr, nullptr, SIGA_KILL, SIG_CTRLC), NO_ERROR);
}

// The program in the surroundings that a timer or a service manager gives it: its standard
// streams closed, a home directory whose name is no text in any encoding. The real program
// runs in a process of its own over real directories mapped as drive C.
#include "clifixture.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clitest {
namespace {

class SurroundingsTest : public CommandLineTest {
protected:
    // Runs the program as Run does but with the given standard streams closed, as a service
    // manager may start it; answers its exit status (-1 when a signal ended it, -2 when it did
    // not end within kChildPatience and was killed).
    int RunClosed(const std::vector<std::string> &arguments, const std::vector<int> &closed) const
    {
        const Environment environment = Drives();
        const pid_t pid = fork();
        if (pid == 0) {
            for (int fd : closed)
                close(fd);
            faults::ExecInChild(RECORD_PROGRAM, arguments, environment);
        }
        if (pid < 0)
            return -2;
        // With nothing to read from the child, its end is awaited through a descriptor of its own.
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        pollfd entry = {ended, POLLIN, 0};
        int ready;
        do {
            ready = poll(&entry, 1, faults::kChildPatience * 1000);
        } while (ready < 0 && errno == EINTR);
        const bool hung = ended >= 0 && ready == 0;
        if (hung) {
            ADD_FAILURE() << "the program did not end within " << faults::kChildPatience << " s";
            kill(pid, SIGKILL);
        }
        if (ended >= 0)
            close(ended);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || hung)
            return -2;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Started with descriptors 0, 1 and 2 closed, the program's own descriptors never take
// their numbers: the failed first copy's message goes nowhere instead of into the pipe that
// carries Ctrl+C, and the other four copies are made.
TEST_F(SurroundingsTest, WithItsStandardStreamsClosedThePassCompletes)
{
    faults::LayOut(m_root.path(), {{"A.TXT", true, "a", kOld, false, "", 0},
                                   {"B.TXT", true, "b", kOld, false, "", 0},
                                   {"C.TXT", true, "c", kOld, false, "", 0},
                                   {"D.TXT", true, "d", kOld, false, "", 0},
                                   {"E.TXT", true, "e", kOld, false, "", 0}});
    // A directory where the first copy would go makes that copy fail, and say so.
    testsupport::MakeDir(m_root / "two/A.TXT");
    EXPECT_EQ(RunClosed({"C:\\ONE", "C:\\TWO"}, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 1)
        << "one copy failed and the others were made";
    const faults::Tree second = faults::Picture(m_root / "two");
    for (const char *name : {"B.TXT", "C.TXT", "D.TXT", "E.TXT"})
        EXPECT_TRUE(second.count(name)) << name << " was not copied";
    ASSERT_TRUE(second.count("A.TXT"));
    EXPECT_EQ(second.at("A.TXT").kind, faults::EntryState::Kind::Directory);
}

// A home directory whose name holds a byte that is no character of the locale's encoding:
// the defaults saved under it are found there, whatever the locale of the run, so a timer
// that relies on them copies one way only.
TEST_F(SurroundingsTest, TheSavedDefaultsAreFoundUnderAHomeWhoseNameIsNoText)
{
    const std::string home = m_root / "h\xFFme";
    testsupport::MakeDir(home);
    testsupport::MakeDir(home + "/.config");
    testsupport::MakeDir(home + "/.config/os2");
    // The direction "first to second only", as the program saves it.
    testsupport::WriteFile(home + "/.config/os2/os2.ini",
                           "[Synchronize%20Directories]\nSynchDefaults=@ByteArray(\\x1\\0)\n");
    for (const char *locale : {"C.UTF-8", "C"}) {
        faults::LayOut(m_root.path(), {{"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
                                       {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew}});
        const ChildResult result = Run({"C:\\ONE", "C:\\TWO"}, {{"HOME", home},
                                                                 {"USER_INI", ""},
                                                                 {"XDG_CONFIG_HOME", ""},
                                                                 {"LC_ALL", locale}});
        EXPECT_EQ(result.exitCode, 0) << locale << "\n" << faults::Describe(result);
        const std::vector<std::string> lines = result.Lines();
        ASSERT_FALSE(lines.empty()) << locale << "\n" << faults::Describe(result);
        EXPECT_EQ(lines[0], Line("NEW1.TXT", "copied", "C:\\ONE", "C:\\TWO")) << locale << "\n"
                                                                            << faults::Describe(result);
        EXPECT_EQ(testsupport::ReadFile(m_root / "two/NEW1.TXT"), "first, newer") << locale;
        EXPECT_EQ(testsupport::ReadFile(m_root / "one/NEW2.TXT"), "first, older") << locale;
    }
    EXPECT_EQ(testsupport::ListDir(m_root.path()), (std::vector<std::string>{"h\xFFme", "one", "two"}))
        << "nothing is made beside the home directory";
}

} // namespace
} // namespace clitest

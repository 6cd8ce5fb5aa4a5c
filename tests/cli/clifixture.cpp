// The command line's test fixture: the program run as a caller runs it, and a terminal.
#include "clifixture.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

namespace {

// The user that RunUnprivileged runs the program as, when the tests run as root.
constexpr uid_t kNobody = 65534;

// The group is set to the same number as the user. Links are changed themselves and not followed,
// so a link in the tree does not give away what it points to. Errors are passed over: the
// error_code forms do not throw, and a directory that cannot be read ends the walk.
void GiveTo(const std::string &directory, uid_t user)
{
    std::error_code error;
    chown(directory.c_str(), user, user);
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        lchown(it->path().c_str(), user, user);
}

} // namespace

std::string Line(const std::string &name, const char *verb, const std::string &from, const std::string &to)
{
    return name + "  " + verb + "  from " + from + " to " + to;
}

// For the pair of LayOutPair copied in both directions the counts are 4, 0, 1, 0, 0, which gives
// "4 copied, 0 failed, 1 equal to the minute, 0 left by the direction, 0 not taking part; " and
// then the direction words.
std::string Summary(int copied, int failed, int sameMinute, int direction, int notTakingPart,
                    const std::string &directionWords)
{
    return std::to_string(copied) + " copied, " + std::to_string(failed) + " failed, " + std::to_string(sameMinute) +
           " equal to the minute, " + std::to_string(direction) + " left by the direction, " +
           std::to_string(notTakingPart) + " not taking part; " + directionWords;
}

std::vector<std::string> WithoutSummary(std::vector<std::string> lines)
{
    // pop_back on an empty vector is undefined, so a run without output gives an empty list back.
    if (!lines.empty())
        lines.pop_back();
    return lines;
}

Environment CommandLineTest::Drives() const
{
    return {{"OS2_DRIVES", "C=" + m_root.path()},
            {"USER_INI", m_profiles / "user.ini"},
            {"SYSTEM_INI", m_profiles / "system.ini"},
            {"HOME", m_root.path()},
            {"LC_ALL", "C.UTF-8"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""}};
}

// A variable named in extra drops out of the list from Drives and is appended at the end, so that
// the two never both set one name. With extra {LC_ALL=C}, the seven other variables come first and
// LC_ALL=C last.
Environment CommandLineTest::With(const Environment &extra) const
{
    Environment environment;
    for (const auto &variable : Drives()) {
        bool replaced = false;
        for (const auto &other : extra)
            replaced = replaced || other.first == variable.first;
        if (!replaced)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

ChildResult CommandLineTest::Run(const std::vector<std::string> &arguments, const Environment &extra) const
{
    return faults::RunChild(RECORD_PROGRAM, arguments, With(extra));
}

ChildResult CommandLineTest::RunUnprivileged(const std::vector<std::string> &arguments) const
{
    if (geteuid() != 0)
        return Run(arguments);
    // The new ownership stays after the run; a later Run in the same test, as root, still reaches
    // the files.
    GiveTo(m_root.path(), kNobody);
    GiveTo(m_profiles.path(), kNobody);
    // setpriv takes its own options first, then the program and the program's arguments, so the
    // order of this list matters.
    std::vector<std::string> wrapped = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                                        "--clear-groups", RECORD_PROGRAM};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return faults::RunChild("/usr/bin/setpriv", wrapped, Drives());
}

bool CommandLineTest::UnprivilegedCanRun() const
{
    if (geteuid() != 0)
        return true;
    // The ids are dropped in a child, because the test process could not take root back after
    // setresuid has changed all three of its user ids.
    const pid_t pid = fork();
    if (pid == 0) {
        // Groups go first and the user last: once the user is no longer root, the groups can't be
        // changed. access judges by the real ids, which are kNobody's by then.
        const bool reached = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                             setresuid(kNobody, kNobody, kNobody) == 0 && access(RECORD_PROGRAM, X_OK) == 0;
        // _exit leaves out the exit handlers and stream buffers that the child inherited from the
        // test process.
        _exit(reached ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildResult CommandLineTest::RunIntoClosedPipe(const std::vector<std::string> &arguments) const
{
    // The shell's pipe into a reader that has already gone: its read end is closed before the
    // program starts, so that every write finds it closed.
    int output[2];
    EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
    close(output[0]);
    // The errors go to a file and not a pipe, so the program can't block on a full pipe while this
    // process only waits for it. Unlinked at once, the file lasts until its last descriptor is
    // closed.
    char errorsName[] = "/tmp/cli-stderr.XXXXXX";
    int errors = mkstemp(errorsName);
    unlink(errorsName);
    const Environment environment = Drives();
    pid_t pid = fork();
    if (pid == 0) {
        // The shell's default for a pipeline's member: SIGPIPE ends it unless it says otherwise.
        signal(SIGPIPE, SIG_DFL);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        faults::ExecInChild(RECORD_PROGRAM, arguments, environment);
    }
    close(output[1]);
    ChildResult result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by SIGPIPE gives exited false, exitCode -1 and signal SIGPIPE; one that
    // returns 1 gives true, 1 and 0.
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The child's descriptor shares its file offset with this one, so the offset stands after the
    // last error written and must go back to the start.
    lseek(errors, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t count; (count = read(errors, buffer, sizeof buffer)) > 0;)
        result.errors.append(buffer, static_cast<size_t>(count));
    close(errors);
    return result;
}

std::vector<PairFile> CommandLineTest::LayOutPair()
{
    std::vector<PairFile> files = {
        {"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
        {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew},
        {"ONLY1.TXT", true, "only on the first side", kOld, false, "", 0},
        {"ONLY2.TXT", false, "", 0, true, "only on the second side", kOld},
        {"SAME.TXT", true, "alike", kOld, true, "alike", kOld},
    };
    faults::LayOut(m_root.path(), files);
    return files;
}

Terminal::Terminal(const std::vector<std::string> &arguments, const Environment &environment,
                   faults::PausePipes *pauses)
{
    const Environment full = pauses ? pauses->ChildEnvironment(environment) : environment;
    // In the child the new terminal is standard input, output and error; the parent keeps the
    // master end, through which it reads and types.
    m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
        if (pauses)
            pauses->InChild();
        faults::ExecInChild(RECORD_PROGRAM, arguments, full);
    }
    if (pauses)
        pauses->Started();
}

Terminal::~Terminal()
{
    // Finish sets m_pid to -1 once it has waited, so only a program that was not finished is
    // killed and reaped here.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        close(m_master);
}

bool Terminal::ReadUntil(const std::string &text)
{
    while (m_seen.find(text, m_from) == std::string::npos) {
        if (!ReadSome())
            return false;
    }
    // The next search starts after this match, so a prompt asked twice must come twice. With
    // "Copy? Copy? " seen, the first ReadUntil("Copy?") leaves m_from at 5 and the second at 11.
    m_from = m_seen.find(text, m_from) + text.size();
    return true;
}

void Terminal::Type(const std::string &text)
{
    // The text goes as it is, without an added newline. A failed assertion leaves only this
    // function, and the calling test goes on.
    ASSERT_EQ(write(m_master, text.data(), text.size()), ssize_t(text.size()));
}

int Terminal::Finish()
{
    // The output is drained before the wait, since a program blocked on a full terminal buffer
    // would never exit.
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program that says nothing for kChildPatience is taken for hung, so that the test fails
// with what it was waiting for.
bool Terminal::ReadSome()
{
    pollfd entry = {m_master, POLLIN, 0};
    int ready;
    do {
        // The wait starts anew with each call, so the limit is on silence between outputs and not
        // on the whole run.
        ready = poll(&entry, 1, faults::kChildPatience * 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        ADD_FAILURE() << "the program said nothing for " << faults::kChildPatience << " s after:\n" << m_seen;
    if (ready <= 0)
        return false;
    char buffer[4096];
    ssize_t count;
    do {
        count = read(m_master, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    // On Linux, reading the master fails with EIO once the program's side is closed, so an error
    // here counts as the end of output just as 0 does.
    if (count <= 0)
        return false;
    m_seen.append(buffer, static_cast<size_t>(count));
    return true;
}

} // namespace clitest

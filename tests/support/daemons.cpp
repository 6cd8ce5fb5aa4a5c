// Programs that the tests start: each a child of the test that cannot outlive it, its output
// in a log; mount daemons waited for through the mount table, never by sleeping.
#include "daemons.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>

// Finds an executable, forks it with prepared arguments and environment, and reaps it under a time
// limit. Start is the base: Run adds a wait and turns a bad ending into a text, while
// StartMountDaemon adds a loop that watches the mount table and the daemon together. A pid from
// Start has to reach WaitFor, since that is where a child is reaped. Failures travel as reason
// strings, with an empty one meaning success, and the log passed to Start supplies their detail
// through LastLine.
extern char **environ;

namespace testsupport {

namespace {

// A signal that interrupts poll is retried, so callers can read 0 as time run out and nothing
// else.
int RetryPoll(struct pollfd *fds, nfds_t count, int timeoutMs)
{
    for (;;) {
        int result = poll(fds, count, timeoutMs);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

long ElapsedMs(const struct timespec &start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still comes out right: from 1.9 s to 3.1 s gives
    // 2000 - 800 = 1200.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

} // namespace

std::string Errno(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

std::string LastLine(const std::string &log)
{
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty())
            last = line;
    }
    return last;
}

std::string FindProgram(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Appended, so a program in the caller's own PATH wins over one in the system directories.
    path += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::istringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (directory.empty())
            continue;
        std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string Describe(const std::vector<std::string> &command)
{
    std::string text;
    for (const std::string &argument : command)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

pid_t Start(const std::vector<std::string> &command, const std::string &log, std::string &reason,
            const std::vector<std::string> &environment)
{
    const std::string program = FindProgram(command[0]);
    if (program.empty()) {
        reason = command[0] + " is not installed";
        return -1;
    }
    // Everything the child needs is made before the fork: the process may run threads.
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (char **entry = environ; *entry; ++entry) {
        const char *equals = std::strchr(*entry, '=');
        bool replaced = false;
        for (const std::string &given : environment) {
            // The comparison includes the equals sign, so only whole names match: a given
            // "HOME=/tmp" drops the inherited "HOME=/root" but keeps "HOMEDIR=/x".
            if (equals && given.compare(0, size_t(equals - *entry) + 1, *entry, size_t(equals - *entry) + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            envp.push_back(*entry);
    }
    for (const std::string &given : environment)
        envp.push_back(const_cast<char *>(given.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        reason = Errno("fork");
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal is not sent for a parent that ended before prctl ran; a changed parent
        // pid reveals that case.
        if (getppid() != parent)
            _exit(127);
        int input = open("/dev/null", O_RDONLY);
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (input < 0 || output < 0)
            _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        // Returns only on failure; the exit code 127 then reaches the parent as an ordinary failed
        // ending.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid, int timeoutMs)
{
    // A pidfd turns readable when the process ends, which gives the wait a time limit that waitpid
    // lacks. After a -1 the child is still unreaped, so the caller must kill it and wait again.
    Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (pidFd.fd >= 0) {
        struct pollfd wait = {pidFd.fd, POLLIN, 0};
        if (RetryPoll(&wait, 1, timeoutMs) == 0)
            return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string Run(const std::vector<std::string> &command, const std::string &log)
{
    std::string reason;
    pid_t pid = Start(command, log, reason);
    if (pid < 0)
        return reason;
    int status = WaitFor(pid, kStepTimeoutMs);
    if (status < 0) {
        kill(pid, SIGKILL);
        WaitFor(pid, kStepTimeoutMs);
        return "`" + Describe(command) + "` did not end";
    }
    // An ending by a signal counts as a failure too, not just a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "`" + Describe(command) + "` failed: " + LastLine(log);
    return {};
}

bool IsMountPoint(const std::string &path)
{
    struct stat self, parent;
    // A mounted file system has another device number than the directory above it. The root is its
    // own parent and so answers false, as does a path that stat cannot read.
    return stat(path.c_str(), &self) == 0 && stat((path + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

std::string StartMountDaemon(const std::vector<std::string> &command, const std::string &mountPoint,
                             const std::string &log, pid_t &daemon, const std::vector<std::string> &environment)
{
    // The daemon mounts by itself; the mount table of this namespace says when it has.
    Fd mountTable(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    std::string reason;
    daemon = Start(command, log, reason, environment);
    if (daemon < 0)
        return reason;
    Fd watched(static_cast<int>(syscall(SYS_pidfd_open, daemon, 0)));
    if (watched.fd < 0 || mountTable.fd < 0) {
        // The text is taken before kill and WaitFor, which may overwrite errno.
        reason = Errno("watching the daemon");
        kill(daemon, SIGKILL);
        WaitFor(daemon, kStepTimeoutMs);
        daemon = -1;
        return reason;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!IsMountPoint(mountPoint)) {
        const long elapsedMs = ElapsedMs(start);
        struct pollfd events[2] = {{mountTable.fd, POLLPRI, 0}, {watched.fd, POLLIN, 0}};
        // Each round waits only for what is left of the limit: after 45000 ms, 15000 remain.
        // Unrelated mount changes therefore cannot extend it.
        if (elapsedMs >= kStepTimeoutMs || RetryPoll(events, 2, int(kStepTimeoutMs - elapsedMs)) == 0) {
            StopMountDaemon(mountPoint, daemon);
            return "`" + Describe(command) + "` did not mount";
        }
        // The mount is checked again because it may have appeared just before the daemon ended;
        // the loop condition then ends the wait as a success.
        if ((events[1].revents & POLLIN) && !IsMountPoint(mountPoint)) {
            WaitFor(daemon, kStepTimeoutMs);
            daemon = -1;
            return "`" + Describe(command) + "` failed: " + LastLine(log);
        }
    }
    return {};
}

void StopMountDaemon(const std::string &mountPoint, pid_t &daemon)
{
    // A mount still in use refuses the plain unmount; detaching takes it out of the tree at once
    // and lets the kernel finish when the last user leaves.
    if (IsMountPoint(mountPoint) && umount2(mountPoint.c_str(), 0) != 0)
        umount2(mountPoint.c_str(), MNT_DETACH);
    if (daemon > 0) {
        if (WaitFor(daemon, kStepTimeoutMs) < 0) {
            kill(daemon, SIGKILL);
            WaitFor(daemon, kStepTimeoutMs);
        }
        // Resetting the pid makes a second call harmless: it cannot wait for or kill a process
        // that has since been given the same number.
        daemon = -1;
    }
}

} // namespace testsupport

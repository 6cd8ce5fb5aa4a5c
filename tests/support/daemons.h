// Programs that the tests start: tools run to their end, and daemons that serve a mount
// from the foreground as children that end with the test.
#pragma once

#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// How long making, mounting or unmounting one file system may take before it counts as
// failed; a daemon that does not end by then is killed.
constexpr int kStepTimeoutMs = 60 * 1000;

// A descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int value = -1) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    void Reset(int value = -1)
    {
        if (fd >= 0)
            close(fd);
        fd = value;
    }
};

// What failed, with the text of errno.
std::string Errno(const std::string &what);
// The last line a command wrote into its log, for a reason that says what went wrong.
std::string LastLine(const std::string &log);
// The program's path: through PATH, then the system directories where system tools live,
// which a plain user's PATH may lack. Empty when it is not installed.
std::string FindProgram(const std::string &name);
std::string Describe(const std::vector<std::string> &command);

// Starts a program with standard input closed and its output appended to the log, with the
// environment of the test and the "NAME=value" entries given. The child ends when the test
// process ends, so that no daemon outlives it. Answers the pid, or -1 with the reason.
pid_t Start(const std::vector<std::string> &command, const std::string &log, std::string &reason,
            const std::vector<std::string> &environment = {});
// Waits for a child to end, at most timeoutMs; answers its wait status, or -1 when it is
// still running.
int WaitFor(pid_t pid, int timeoutMs);
// Runs a command to its end. Answers an empty string or why it failed.
std::string Run(const std::vector<std::string> &command, const std::string &log);

bool IsMountPoint(const std::string &path);

// Starts a daemon that mounts mountPoint and stays in the foreground, and waits until the
// mount is there (the mount table says so) or the daemon has ended. Answers an empty string
// with the daemon's pid, or why it did not mount (the daemon is gone then).
std::string StartMountDaemon(const std::vector<std::string> &command, const std::string &mountPoint,
                             const std::string &log, pid_t &daemon, const std::vector<std::string> &environment = {});
// Unmounts mountPoint and waits for its daemon, if any (-1: none), to end; one that does not
// end is killed. The daemon writes out what it holds once its mount is gone.
void StopMountDaemon(const std::string &mountPoint, pid_t &daemon);

} // namespace testsupport

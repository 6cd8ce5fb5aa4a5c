// Scratch file systems for the tests: images made with each file system's own tools,
// mounted on a loop device, as tmpfs, or through a FUSE daemon kept in the foreground as a
// child that ends with the test.
#include "scratchmount.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdrive.h"

namespace testsupport {

namespace {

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

std::string Errno(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// The last line a command wrote into its log, for a reason that says what went wrong.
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

// The program's path: through PATH, then the system directories where file system tools
// live, which a plain user's PATH may lack.
std::string FindProgram(const std::string &name)
{
    std::string path = getenv("PATH") ? getenv("PATH") : "";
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

// Starts a program with standard input closed and its output appended to the log. The
// child ends when the test process ends, so that no daemon outlives it. Answers the pid,
// or -1 with the reason.
pid_t Start(const std::vector<std::string> &command, const std::string &log, std::string &reason)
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
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        reason = Errno("fork");
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        int input = open("/dev/null", O_RDONLY);
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (input < 0 || output < 0)
            _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int RetryPoll(struct pollfd *fds, nfds_t count, int timeoutMs)
{
    for (;;) {
        int result = poll(fds, count, timeoutMs);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Waits for a child to end, at most timeoutMs; answers its wait status, or -1 when it is
// still running.
int WaitFor(pid_t pid, int timeoutMs)
{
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

std::string Describe(const std::vector<std::string> &command)
{
    std::string text;
    for (const std::string &argument : command)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

// Runs a command to its end. Answers an empty string or why it failed.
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "`" + Describe(command) + "` failed: " + LastLine(log);
    return {};
}

bool KernelHas(const std::string &type)
{
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() >= type.size() + 1 && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line[line.size() - type.size() - 1] == '\t' || line[line.size() - type.size() - 1] == ' '))
            return true;
    }
    return false;
}

bool IsMountPoint(const std::string &path)
{
    struct stat self, parent;
    return stat(path.c_str(), &self) == 0 && stat((path + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

// Attaches the image to a free loop device that detaches itself once nothing holds it
// open any more. Answers an empty string or why not; `device` is held open.
std::string AttachLoop(const std::string &image, Fd &device, std::string &devicePath)
{
    Fd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (control.fd < 0)
        return Errno("/dev/loop-control");
    Fd backing(open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (backing.fd < 0)
        return Errno(image);
    // Another test may take the same free device first: then ask again.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int number = ioctl(control.fd, LOOP_CTL_GET_FREE);
        if (number < 0)
            return Errno("LOOP_CTL_GET_FREE");
        devicePath = "/dev/loop" + std::to_string(number);
        device.Reset(open(devicePath.c_str(), O_RDWR | O_CLOEXEC));
        if (device.fd < 0)
            return Errno(devicePath);
        struct loop_config config = {};
        config.fd = static_cast<__u32>(backing.fd);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(device.fd, LOOP_CONFIGURE, &config) == 0)
            return {};
        if (errno != EBUSY)
            return Errno("LOOP_CONFIGURE " + devicePath);
    }
    return "no free loop device";
}

} // namespace

std::string EnterPrivateMounts()
{
    static std::string result = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return Errno("unshare(CLONE_NEWNS)");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("making the mounts private");
        return std::string();
    }();
    return result;
}

ScratchMount::~ScratchMount()
{
    Unmount();
}

std::string ScratchMount::Make(const FileSystemKind &kind, const std::string &workDir, const std::string &mountPoint)
{
    m_kind = &kind;
    m_mountPoint = mountPoint;
    m_image = workDir + "/image";
    m_log = workDir + "/log";
    MakeDir(workDir);
    MakeDir(mountPoint);
    const std::string type = kind.driver == FileSystemKind::Driver::Fuse ? "fuse" : kind.kernelType;
    if (!KernelHas(type))
        return "the kernel has no " + type + " driver";
    if (kind.driver == FileSystemKind::Driver::Fuse && access("/dev/fuse", R_OK | W_OK) != 0)
        return Errno("/dev/fuse");
    if (!kind.make.empty()) {
        Fd image(open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (image.fd < 0 || ftruncate(image.fd, off_t(kind.sizeMiB) << 20) != 0)
            return Errno(m_image);
        std::vector<std::string> command = kind.make;
        command.push_back(m_image);
        if (std::string reason = Run(command, m_log); !reason.empty())
            return reason + " (" + kind.package + ")";
    }
    std::string reason = Mount();
    return reason.empty() || !*kind.package ? reason : reason + " (" + kind.package + ")";
}

bool ScratchMount::InMemory() const
{
    return m_kind->driver == FileSystemKind::Driver::Kernel && m_kind->make.empty();
}

std::string ScratchMount::Mount(unsigned long flags)
{
    const FileSystemKind &kind = *m_kind;
    if (InMemory()) {
        std::string options = "size=" + std::to_string(kind.sizeMiB) + "m";
        if (!kind.kernelOptions.empty())
            options += "," + kind.kernelOptions;
        if (mount(kind.kernelType, m_mountPoint.c_str(), kind.kernelType, flags, options.c_str()) != 0)
            return Errno(std::string("mounting ") + kind.kernelType);
        m_mounted = true;
        return {};
    }
    Fd device;
    std::string devicePath;
    if (kind.driver == FileSystemKind::Driver::Kernel || kind.daemonNeedsDevice) {
        if (std::string reason = AttachLoop(m_image, device, devicePath); !reason.empty())
            return reason;
    }
    if (kind.driver == FileSystemKind::Driver::Kernel) {
        if (mount(devicePath.c_str(), m_mountPoint.c_str(), kind.kernelType, 0, kind.kernelOptions.c_str()) != 0)
            return Errno(std::string("mounting ") + kind.kernelType + " from " + devicePath);
        m_mounted = true;
        return {};
    }
    // The daemon mounts by itself; the mount table of this namespace says when it has.
    Fd mountTable(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    std::vector<std::string> command = kind.daemon;
    command.push_back(kind.daemonNeedsDevice ? devicePath : m_image);
    command.push_back(m_mountPoint);
    std::string reason;
    m_daemon = Start(command, m_log, reason);
    if (m_daemon < 0)
        return reason;
    Fd daemon(static_cast<int>(syscall(SYS_pidfd_open, m_daemon, 0)));
    if (daemon.fd < 0 || mountTable.fd < 0)
        return Errno("watching the daemon");
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!IsMountPoint(m_mountPoint)) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        struct pollfd events[2] = {{mountTable.fd, POLLPRI, 0}, {daemon.fd, POLLIN, 0}};
        if (elapsedMs >= kStepTimeoutMs || RetryPoll(events, 2, int(kStepTimeoutMs - elapsedMs)) == 0) {
            Unmount();
            return "`" + Describe(command) + "` did not mount";
        }
        if ((events[1].revents & POLLIN) && !IsMountPoint(m_mountPoint)) {
            WaitFor(m_daemon, kStepTimeoutMs);
            m_daemon = -1;
            return "`" + Describe(command) + "` failed: " + LastLine(m_log);
        }
    }
    m_mounted = true;
    return {};
}

std::string ScratchMount::Remount()
{
    // A file system in memory holds its files only while mounted: it is mounted anew in
    // place.
    if (InMemory())
        return Mount(MS_REMOUNT);
    Unmount();
    return Mount();
}

void ScratchMount::Unmount()
{
    if (m_mounted && umount2(m_mountPoint.c_str(), 0) != 0)
        umount2(m_mountPoint.c_str(), MNT_DETACH);
    m_mounted = false;
    if (m_daemon > 0) {
        // The daemon writes out what it holds and ends once its mount is gone.
        if (WaitFor(m_daemon, kStepTimeoutMs) < 0) {
            kill(m_daemon, SIGKILL);
            WaitFor(m_daemon, kStepTimeoutMs);
        }
        m_daemon = -1;
    }
}

} // namespace testsupport

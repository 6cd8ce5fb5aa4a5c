// A library that the fault tests preload into a child: it counts the calls by which a copy
// writes below FAULTS_ROOT and kills the process at the k-th, so that a pass can be cut
// short at every step without timers, or holds it before chosen calls until the test lets
// it go on, so that the test can act at that moment. It can also make a kernel copy or an
// unnamed file unavailable, to drive a copy down its other paths, and it refuses a blocking
// open of a FIFO below the root instead of letting the child hang.
//
// Settings, all read once when the library loads:
//   FAULTS_ROOT        host directory whose files are watched (nothing is counted without it)
//   FAULTS_KILL_AT     kill at the k-th counted call (1 = the first)
//   FAULTS_KILL_AFTER  1: kill right after that call has returned, else right before it
//   FAULTS_LOG         file that receives one line per counted call and per FIFO open
//   FAULTS_NO_COPY_RANGE  1: copy_file_range and sendfile fail with EXDEV
//   FAULTS_NO_TMPFILE     1: an open with O_TMPFILE fails with EOPNOTSUPP
//   FAULTS_FUSE           1: a file system below the root says it is a FUSE mount
//   FAULTS_FSYNC_ERROR    an errno number: an fsync of a file below the root fails with it
//   FAULTS_DIRECTORY_FSYNC_ERROR  an errno number: an fsync of a directory below the root fails
//                      with it (after the directory's flush was made)
//   FAULTS_FAIL_RENAME_ONTO  a name: the first rename or link below the root onto an entry of
//                      that name fails with EIO, before anything is done
//   FAULTS_PAUSE_ON    counted calls to stop before, separated by commas: NAME:N stops before
//                      the N-th call of that name (1 = the first), NAME:* before every one
//   FAULTS_PAUSE_FDS   "W,R": at a stop the library writes a line "NAME N" to descriptor W
//                      and waits until it reads a byte from R, or R is closed
//   FAULTS_TRACE       file that receives the order of what makes a copy durable, whatever
//                      thread makes it, one event a line behind a number that orders them
//                      all: "N fsync-begin DEV:INO" and "N fsync-end DEV:INO RESULT" for a
//                      flush below the root, "N place-begin DEV:INO NAME DIRDEV:DIRINO" and
//                      "N place-end NAME RESULT" for a link or rename below the root (the file
//                      that gets the name, the name and its directory), and "N line TEXT"
//                      for each write to standard output
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

struct Settings {
    char root[PATH_MAX] = {};
    size_t rootLength = 0;
    unsigned long killAt = 0;
    bool killAfter = false;
    int logFd = -1;
    bool noCopyRange = false;
    bool noTmpFile = false;
    bool fuse = false;
    int fsyncError = 0;
    int directoryFsyncError = 0;
    char failRenameOnto[256] = {};
    struct PausePoint {
        char name[24];
        unsigned long nth; // 0: every call of the name
    } pauses[8] = {};
    int pauseCount = 0;
    int pauseWriteFd = -1;
    int pauseReadFd = -1;
    int traceFd = -1;
};

Settings g_settings;
std::atomic<unsigned long> g_calls{0};

// The names of the counted calls, each with a count of its own for the stops.
const char *const kCallNames[] = {"write",  "pwrite", "copy_file_range", "sendfile", "fsync",    "fdatasync",
                                  "link",   "linkat", "rename",          "renameat", "renameat2"};
std::atomic<unsigned long> g_callsByName[sizeof kCallNames / sizeof kCallNames[0]];

bool Flag(const char *name)
{
    const char *value = getenv(name);
    return value && strcmp(value, "1") == 0;
}

__attribute__((constructor)) void LoadSettings()
{
    const char *root = getenv("FAULTS_ROOT");
    if (root && *root && realpath(root, g_settings.root))
        g_settings.rootLength = strlen(g_settings.root);
    if (const char *killAt = getenv("FAULTS_KILL_AT"))
        g_settings.killAt = strtoul(killAt, nullptr, 10);
    g_settings.killAfter = Flag("FAULTS_KILL_AFTER");
    g_settings.noCopyRange = Flag("FAULTS_NO_COPY_RANGE");
    g_settings.noTmpFile = Flag("FAULTS_NO_TMPFILE");
    g_settings.fuse = Flag("FAULTS_FUSE");
    if (const char *fsyncError = getenv("FAULTS_FSYNC_ERROR"))
        g_settings.fsyncError = atoi(fsyncError);
    if (const char *directoryFsyncError = getenv("FAULTS_DIRECTORY_FSYNC_ERROR"))
        g_settings.directoryFsyncError = atoi(directoryFsyncError);
    if (const char *onto = getenv("FAULTS_FAIL_RENAME_ONTO"))
        snprintf(g_settings.failRenameOnto, sizeof g_settings.failRenameOnto, "%s", onto);
    if (const char *pauses = getenv("FAULTS_PAUSE_ON")) {
        char list[512];
        snprintf(list, sizeof list, "%s", pauses);
        char *save = nullptr;
        for (char *item = strtok_r(list, ",", &save); item && g_settings.pauseCount < 8;
             item = strtok_r(nullptr, ",", &save)) {
            char *colon = strchr(item, ':');
            if (!colon)
                continue;
            *colon = '\0';
            Settings::PausePoint &point = g_settings.pauses[g_settings.pauseCount++];
            snprintf(point.name, sizeof point.name, "%s", item);
            point.nth = strcmp(colon + 1, "*") == 0 ? 0 : strtoul(colon + 1, nullptr, 10);
        }
    }
    if (const char *fds = getenv("FAULTS_PAUSE_FDS"))
        sscanf(fds, "%d,%d", &g_settings.pauseWriteFd, &g_settings.pauseReadFd);
    if (const char *trace = getenv("FAULTS_TRACE"))
        g_settings.traceFd = static_cast<int>(syscall(SYS_open, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (const char *log = getenv("FAULTS_LOG"))
        g_settings.logFd = static_cast<int>(syscall(SYS_open, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

// The next definition of a symbol that this library hides, found once.
template <typename Function> Function Next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool BelowRoot(const char *hostPath)
{
    if (g_settings.rootLength == 0)
        return false;
    return strncmp(hostPath, g_settings.root, g_settings.rootLength) == 0 &&
           (hostPath[g_settings.rootLength] == '/' || hostPath[g_settings.rootLength] == '\0');
}

bool FdPath(int fd, char *out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, out, size - 1);
    if (length < 0)
        return false;
    out[length] = '\0';
    return true;
}

bool FdBelowRoot(int fd)
{
    if (g_settings.rootLength == 0)
        return false;
    char path[PATH_MAX];
    return FdPath(fd, path, sizeof path) && BelowRoot(path);
}

// The host path that (dirfd, path) names, without following its last component.
bool AtPath(int dirfd, const char *path, char *out, size_t size)
{
    if (!path)
        return false;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return true;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return false;
    } else if (!FdPath(dirfd, base, sizeof base)) {
        return false;
    }
    // A path that does not fit is no path below the root.
    const int length = path[0] == '\0' ? snprintf(out, size, "%s", base) : snprintf(out, size, "%s/%s", base, path);
    return length >= 0 && static_cast<size_t>(length) < size;
}

bool AtBelowRoot(int dirfd, const char *path)
{
    if (g_settings.rootLength == 0)
        return false;
    char full[PATH_MAX];
    return AtPath(dirfd, path, full, sizeof full) && BelowRoot(full);
}

void Log(const char *format, ...)
{
    if (g_settings.logFd < 0)
        return;
    char line[PATH_MAX + 128];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0)
        syscall(SYS_write, g_settings.logFd, line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}

// The trace: every event takes the next number, so that the numbers order the events of all
// threads as they happened.
std::atomic<unsigned long> g_traceEvents{0};

void Trace(const char *format, ...)
{
    if (g_settings.traceFd < 0)
        return;
    char line[PATH_MAX + 256];
    int length = snprintf(line, sizeof line, "%lu ", g_traceEvents.fetch_add(1) + 1);
    va_list arguments;
    va_start(arguments, format);
    length += vsnprintf(line + length, sizeof line - static_cast<size_t>(length), format, arguments);
    va_end(arguments);
    if (length > 0)
        syscall(SYS_write, g_settings.traceFd, line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}

// A file as the trace names it: its device and inode.
void Identity(const struct stat &status, char *out, size_t size)
{
    snprintf(out, size, "%lu:%lu", static_cast<unsigned long>(status.st_dev), static_cast<unsigned long>(status.st_ino));
}

bool FdIdentity(int fd, char *out, size_t size)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return false;
    Identity(status, out, size);
    return true;
}

const char *Leaf(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Before a link or rename below the root: the file that is to get the name (named by
// oldDirFd and oldPath, or an open file through /proc/self/fd), the name and its directory.
void TracePlaceBegin(int oldDirFd, const char *oldPath, int flags, int newDirFd, const char *newPath)
{
    if (g_settings.traceFd < 0)
        return;
    struct stat file, directory;
    if (fstatat(oldDirFd, oldPath, &file, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return;
    char name[PATH_MAX];
    snprintf(name, sizeof name, "%s", newPath);
    char *slash = strrchr(name, '/');
    const char *leaf = slash ? slash + 1 : name;
    if (slash) {
        *slash = '\0';
        if (stat(name[0] ? name : "/", &directory) != 0)
            return;
    } else if ((newDirFd == AT_FDCWD ? stat(".", &directory) : fstat(newDirFd, &directory)) != 0) {
        return;
    }
    char fileId[64], directoryId[64];
    Identity(file, fileId, sizeof fileId);
    Identity(directory, directoryId, sizeof directoryId);
    Trace("place-begin %s %s %s\n", fileId, leaf, directoryId);
}

// Stops before a call that FAULTS_PAUSE_ON names: says so on the stop descriptor, then
// waits for the test's byte (or the end of its pipe).
void PauseIfChosen(const char *what)
{
    if (g_settings.pauseCount == 0 || g_settings.pauseWriteFd < 0)
        return;
    unsigned long nth = 0;
    for (size_t i = 0; i < sizeof kCallNames / sizeof kCallNames[0]; ++i)
        if (strcmp(kCallNames[i], what) == 0)
            nth = g_callsByName[i].fetch_add(1) + 1;
    for (int i = 0; i < g_settings.pauseCount; ++i) {
        const Settings::PausePoint &point = g_settings.pauses[i];
        if (strcmp(point.name, what) != 0 || (point.nth != 0 && point.nth != nth))
            continue;
        char line[64];
        int length = snprintf(line, sizeof line, "%s %lu\n", what, nth);
        syscall(SYS_write, g_settings.pauseWriteFd, line, static_cast<size_t>(length));
        char byte;
        while (syscall(SYS_read, g_settings.pauseReadFd, &byte, 1) < 0 && errno == EINTR) {
        }
        return;
    }
}

// One counted call: stops before it when it is chosen, and kills the process before it
// when it is the chosen one.
unsigned long CountCall(const char *what)
{
    PauseIfChosen(what);
    unsigned long call = g_calls.fetch_add(1) + 1;
    Log("%lu %s\n", call, what);
    if (call == g_settings.killAt && !g_settings.killAfter)
        kill(getpid(), SIGKILL);
    return call;
}

// After a counted call has returned: kills the process when it was the chosen one.
void AfterCall(unsigned long call)
{
    if (call == g_settings.killAt && g_settings.killAfter)
        kill(getpid(), SIGKILL);
}

// Whether a rename or link onto a path is the one chosen to fail: the first onto an entry of
// the chosen name.
std::atomic<bool> g_renameFailed{false};

bool FailRenameOnto(const char *newPath)
{
    if (g_settings.failRenameOnto[0] == '\0' || !newPath)
        return false;
    const char *slash = strrchr(newPath, '/');
    const char *name = slash ? slash + 1 : newPath;
    if (strcmp(name, g_settings.failRenameOnto) != 0 || g_renameFailed.exchange(true))
        return false;
    Log("0 failed-rename-onto %s\n", newPath);
    errno = EIO;
    return true;
}

// Opens: an unnamed file can be refused, and a FIFO below the root is never opened so
// that it could block.
int GuardOpen(int dirfd, const char *path, int flags)
{
    if (g_settings.rootLength == 0 || !AtBelowRoot(dirfd, path))
        return 0;
    if (g_settings.noTmpFile && (flags & O_TMPFILE) == O_TMPFILE) {
        Log("0 refused-tmpfile %s\n", path);
        errno = EOPNOTSUPP;
        return -1;
    }
    // An exclusive create never opens what is already there.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        return 0;
    struct stat status;
    if (fstatat(dirfd, path, &status, 0) == 0 && S_ISFIFO(status.st_mode)) {
        bool blocking = (flags & O_NONBLOCK) == 0;
        Log("0 fifo-open%s %s\n", blocking ? "-blocking" : "", path);
        if (blocking) {
            errno = EACCES;
            return -1;
        }
    }
    return 0;
}

mode_t ModeArgument(int flags, va_list arguments)
{
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(arguments, int));
    return 0;
}

using OpenFunction = int (*)(const char *, int, ...);
using OpenAtFunction = int (*)(int, const char *, int, ...);

} // namespace

extern "C" {

#define FAULTS_OPEN(name)                                                                                         \
    __attribute__((visibility("default"))) int name(const char *path, int flags, ...)                               \
    {                                                                                                              \
        va_list arguments;                                                                                         \
        va_start(arguments, flags);                                                                                \
        mode_t mode = ModeArgument(flags, arguments);                                                              \
        va_end(arguments);                                                                                         \
        if (GuardOpen(AT_FDCWD, path, flags) < 0)                                                                  \
            return -1;                                                                                             \
        static OpenFunction next = Next<OpenFunction>(#name);                                                      \
        return next(path, flags, mode);                                                                            \
    }

#define FAULTS_OPENAT(name)                                                                                       \
    __attribute__((visibility("default"))) int name(int dirfd, const char *path, int flags, ...)                    \
    {                                                                                                              \
        va_list arguments;                                                                                         \
        va_start(arguments, flags);                                                                                \
        mode_t mode = ModeArgument(flags, arguments);                                                              \
        va_end(arguments);                                                                                         \
        if (GuardOpen(dirfd, path, flags) < 0)                                                                     \
            return -1;                                                                                             \
        static OpenAtFunction next = Next<OpenAtFunction>(#name);                                                  \
        return next(dirfd, path, flags, mode);                                                                     \
    }

FAULTS_OPEN(open)
FAULTS_OPEN(open64)
FAULTS_OPENAT(openat)
FAULTS_OPENAT(openat64)

__attribute__((visibility("default"))) int __open_2(const char *path, int flags)
{
    if (GuardOpen(AT_FDCWD, path, flags) < 0)
        return -1;
    static auto next = Next<int (*)(const char *, int)>("__open_2");
    return next(path, flags);
}

__attribute__((visibility("default"))) int __openat_2(int dirfd, const char *path, int flags)
{
    if (GuardOpen(dirfd, path, flags) < 0)
        return -1;
    static auto next = Next<int (*)(int, const char *, int)>("__openat_2");
    return next(dirfd, path, flags);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void *buffer, size_t count)
{
    static auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    if (fd == STDOUT_FILENO && g_settings.traceFd >= 0)
        Trace("line %.*s", static_cast<int>(count), static_cast<const char *>(buffer));
    if (!FdBelowRoot(fd))
        return next(fd, buffer, count);
    unsigned long call = CountCall("write");
    ssize_t result = next(fd, buffer, count);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static auto next = Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (!FdBelowRoot(fd))
        return next(fd, buffer, count, offset);
    unsigned long call = CountCall("pwrite");
    ssize_t result = next(fd, buffer, count, offset);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset)
{
    return pwrite(fd, buffer, count, offset);
}

__attribute__((visibility("default"))) ssize_t copy_file_range(int fdIn, loff_t *offsetIn, int fdOut,
                                                               loff_t *offsetOut, size_t length, unsigned int flags)
{
    static auto next = Next<ssize_t (*)(int, loff_t *, int, loff_t *, size_t, unsigned int)>("copy_file_range");
    if (!FdBelowRoot(fdOut))
        return next(fdIn, offsetIn, fdOut, offsetOut, length, flags);
    if (g_settings.noCopyRange) {
        errno = EXDEV;
        return -1;
    }
    unsigned long call = CountCall("copy_file_range");
    ssize_t result = next(fdIn, offsetIn, fdOut, offsetOut, length, flags);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) ssize_t sendfile(int fdOut, int fdIn, off_t *offset, size_t count)
{
    static auto next = Next<ssize_t (*)(int, int, off_t *, size_t)>("sendfile");
    if (!FdBelowRoot(fdOut))
        return next(fdOut, fdIn, offset, count);
    if (g_settings.noCopyRange) {
        errno = EINVAL;
        return -1;
    }
    unsigned long call = CountCall("sendfile");
    ssize_t result = next(fdOut, fdIn, offset, count);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) ssize_t sendfile64(int fdOut, int fdIn, off_t *offset, size_t count)
{
    return sendfile(fdOut, fdIn, offset, count);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static auto next = Next<int (*)(int)>("fsync");
    if (!FdBelowRoot(fd))
        return next(fd);
    unsigned long call = CountCall("fsync");
    if (g_settings.fsyncError != 0) {
        errno = g_settings.fsyncError;
        return -1;
    }
    char id[64] = "?";
    FdIdentity(fd, id, sizeof id);
    Trace("fsync-begin %s\n", id);
    int result = next(fd);
    Trace("fsync-end %s %d\n", id, result);
    AfterCall(call);
    struct stat status;
    if (result == 0 && g_settings.directoryFsyncError != 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = g_settings.directoryFsyncError;
        return -1;
    }
    return result;
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static auto next = Next<int (*)(int)>("fdatasync");
    if (!FdBelowRoot(fd))
        return next(fd);
    unsigned long call = CountCall("fdatasync");
    int result = next(fd);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int link(const char *oldPath, const char *newPath)
{
    static auto next = Next<int (*)(const char *, const char *)>("link");
    if (!AtBelowRoot(AT_FDCWD, newPath))
        return next(oldPath, newPath);
    unsigned long call = CountCall("link");
    if (FailRenameOnto(newPath))
        return -1;
    int result = next(oldPath, newPath);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int linkat(int oldDirFd, const char *oldPath, int newDirFd,
                                                  const char *newPath, int flags)
{
    static auto next = Next<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (!AtBelowRoot(newDirFd, newPath))
        return next(oldDirFd, oldPath, newDirFd, newPath, flags);
    unsigned long call = CountCall("linkat");
    if (FailRenameOnto(newPath))
        return -1;
    TracePlaceBegin(oldDirFd, oldPath, flags, newDirFd, newPath);
    int result = next(oldDirFd, oldPath, newDirFd, newPath, flags);
    Trace("place-end %s %d\n", Leaf(newPath), result);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int rename(const char *oldPath, const char *newPath)
{
    static auto next = Next<int (*)(const char *, const char *)>("rename");
    if (!AtBelowRoot(AT_FDCWD, newPath))
        return next(oldPath, newPath);
    unsigned long call = CountCall("rename");
    if (FailRenameOnto(newPath))
        return -1;
    int result = next(oldPath, newPath);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int renameat(int oldDirFd, const char *oldPath, int newDirFd,
                                                    const char *newPath)
{
    static auto next = Next<int (*)(int, const char *, int, const char *)>("renameat");
    if (!AtBelowRoot(newDirFd, newPath))
        return next(oldDirFd, oldPath, newDirFd, newPath);
    unsigned long call = CountCall("renameat");
    if (FailRenameOnto(newPath))
        return -1;
    TracePlaceBegin(oldDirFd, oldPath, 0, newDirFd, newPath);
    int result = next(oldDirFd, oldPath, newDirFd, newPath);
    Trace("place-end %s %d\n", Leaf(newPath), result);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int renameat2(int oldDirFd, const char *oldPath, int newDirFd,
                                                     const char *newPath, unsigned int flags)
{
    static auto next = Next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (!AtBelowRoot(newDirFd, newPath))
        return next(oldDirFd, oldPath, newDirFd, newPath, flags);
    unsigned long call = CountCall("renameat2");
    if (FailRenameOnto(newPath))
        return -1;
    TracePlaceBegin(oldDirFd, oldPath, 0, newDirFd, newPath);
    int result = next(oldDirFd, oldPath, newDirFd, newPath, flags);
    Trace("place-end %s %d\n", Leaf(newPath), result);
    AfterCall(call);
    return result;
}

__attribute__((visibility("default"))) int fstatfs(int fd, struct statfs *buffer)
{
    static auto next = Next<int (*)(int, struct statfs *)>("fstatfs");
    int result = next(fd, buffer);
    if (result == 0 && g_settings.fuse && FdBelowRoot(fd))
        buffer->f_type = 0x65735546;
    return result;
}

__attribute__((visibility("default"))) int fstatfs64(int fd, struct statfs64 *buffer)
{
    static auto next = Next<int (*)(int, struct statfs64 *)>("fstatfs64");
    int result = next(fd, buffer);
    if (result == 0 && g_settings.fuse && FdBelowRoot(fd))
        buffer->f_type = 0x65735546;
    return result;
}

} // extern "C"

// File copy: DosCopy, replacing a target safely through an unnamed file and a rename.
#include "cpprivate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>

namespace os2cp {

namespace {

// The buffer of the last resort copy; its size does not follow the file's.
constexpr size_t kCopyBufferSize = 64 * 1024;
// The part of the target's name that the hidden working name repeats.
constexpr size_t kHiddenNamePart = 64;

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The hidden working name of a target while its new file is put in place: a dot, the
// start of the target's name (cut at a character boundary), a dot and six characters
// derived from the whole name. It is the same for every copy to that target, so that a copy
// cut short by the end of the process leaves at most one such name, which the next copy to
// the target takes over; nothing else is ever removed.
std::string WorkingName(const std::string &target)
{
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t length = std::min(target.size(), kHiddenNamePart);
    while (length > 0 && length < target.size() && (static_cast<unsigned char>(target[length]) & 0xC0) == 0x80)
        --length;
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (unsigned char ch : target)
        hash = (hash ^ ch) * 1099511628211ULL;
    std::string name = "." + target.substr(0, length) + ".";
    for (int i = 0; i < 6; ++i) {
        name += kCharacters[hash % (sizeof kCharacters - 1)];
        hash /= sizeof kCharacters - 1;
    }
    return name;
}

// Removes a working name left by an earlier copy to the same target; only a regular file
// is taken for one.
void RemoveStaleWorkingName(int directory, const std::string &working)
{
    struct stat st;
    if (fstatat(directory, working.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        unlinkat(directory, working.c_str(), 0);
}

// The data goes to disk while the copy runs, a chunk at a time, so that the fsync at the end
// has little left to wait for instead of the whole file.
constexpr off_t kWritebackChunk = 8 << 20;

void StartWriteback(int file, off_t offset, off_t length)
{
    // Only a hint to start writing; the fsync that follows is what makes the data safe.
    sync_file_range(file, offset, length, SYNC_FILE_RANGE_WRITE);
}

// Copies the whole source into the new file: a reflink where the file system offers one,
// else copy_file_range in the kernel, else a fixed buffer.
int CopyData(int source, int target)
{
    if (ioctl(target, FICLONE, source) == 0)
        return 0;
    off_t inOffset = 0, outOffset = 0;
    for (;;) {
        const off_t chunkStart = outOffset;
        ssize_t count = copy_file_range(source, &inOffset, target, &outOffset, kWritebackChunk, 0);
        if (count == 0)
            return 0;
        if (count > 0)
            StartWriteback(target, chunkStart, count);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // The file systems cannot copy between them in the kernel.
            if (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
                break;
            return errno;
        }
    }
    // The buffer goes on from where the kernel copy stopped.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer)
        return ENOMEM;
    off_t writtenBack = outOffset;
    for (;;) {
        ssize_t count = RetryEintr([&] { return pread(source, buffer.get(), kCopyBufferSize, inOffset); });
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        inOffset += count;
        for (ssize_t done = 0; done < count;) {
            ssize_t written = RetryEintr([&] { return pwrite(target, buffer.get() + done, count - done, outOffset); });
            if (written < 0)
                return errno;
            done += written;
            outOffset += written;
        }
        if (outOffset - writtenBack >= kWritebackChunk) {
            StartWriteback(target, writtenBack, outOffset - writtenBack);
            writtenBack = outOffset;
        }
    }
}

struct Target {
    Descriptor directory;
    std::string name;  // host name in the directory
    bool exists = false;
    struct stat existing = {};
};

// Puts the finished file in place. A new target appears under its own name in one step
// that never replaces anything that appeared meanwhile. An existing one gets the new file
// under the working name first, renamed over the old file, which stays whole until that
// instant.
int PlaceFile(const std::string &procPath, bool named, Target &target)
{
    const int directory = target.directory.get();
    const std::string working = WorkingName(target.name);
    if (!target.exists) {
        if (!named)
            return linkat(AT_FDCWD, procPath.c_str(), directory, target.name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        if (renameat2(directory, working.c_str(), directory, target.name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without the no-replace rename: a link cannot replace either.
        if (linkat(directory, working.c_str(), directory, target.name.c_str(), 0) != 0)
            return errno;
        unlinkat(directory, working.c_str(), 0);
        return 0;
    }
    if (!named && linkat(AT_FDCWD, procPath.c_str(), directory, working.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    // The old target must still be the regular file that was checked.
    struct stat now;
    int error = 0;
    if (fstatat(directory, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    else if (!S_ISREG(now.st_mode) || now.st_ino != target.existing.st_ino || now.st_dev != target.existing.st_dev)
        error = EACCES;
    else if (renameat(directory, working.c_str(), directory, target.name.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlinkat(directory, working.c_str(), 0);
    return error;
}

// Writes the source into a new file of the target directory and puts it in place.
USHORT Replace(int source, const struct stat &sourceStat, Target &target)
{
    const int directory = target.directory.get();
    const std::string working = WorkingName(target.name);
    // What an earlier copy to this target left when the process ended goes first.
    RemoveStaleWorkingName(directory, working);
    Descriptor file(openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    bool named = false;
    if (file.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return HostError(errno);
        // No unnamed files here: the file is made under its working name, removed again on
        // any failure.
        file.reset(openat(directory, working.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return errno == EEXIST ? ERROR_ACCESS_DENIED : HostError(errno);
        named = true;
    }
    const std::string procPath = "/proc/self/fd/" + std::to_string(file.get());
    const struct timespec stamps[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    int error = CopyData(source, file.get());
    if (error == 0 && fchmod(file.get(), sourceStat.st_mode & 0777) != 0)
        error = errno;
    if (error == 0 && futimens(file.get(), stamps) != 0)
        error = errno;
    if (error == 0 && fsync(file.get()) != 0)
        error = errno;
    if (error == 0)
        error = PlaceFile(procPath, named, target);
    if (error != 0) {
        if (named)
            unlinkat(directory, working.c_str(), 0);
        return error == EEXIST ? ERROR_ACCESS_DENIED : HostError(error);
    }
    fsync(directory);
    return NO_ERROR;
}

USHORT OpenSource(PSZ pszSource, Descriptor &source, struct stat &sourceStat)
{
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszSource, hostPath))
        return rc;
    // Only a regular file is opened: a FIFO or a device is never opened at all, a link is
    // not followed, and an entry swapped in after the check cannot block the open.
    struct stat entryStat;
    if (lstat(hostPath.c_str(), &entryStat) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostError(errno);
    if (!S_ISREG(entryStat.st_mode))
        return ERROR_ACCESS_DENIED;
    source.reset(RetryEintr([&] { return open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (source.get() < 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == ELOOP ? ERROR_ACCESS_DENIED : HostError(errno);
    if (fstat(source.get(), &sourceStat) != 0)
        return HostError(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return ERROR_ACCESS_DENIED;
    return CheckSharing(sourceStat.st_dev, sourceStat.st_ino, true, false);
}

USHORT FindTarget(PSZ pszTarget, bool replaceExisting, Target &target)
{
    ResolvedEntry entry;
    if (USHORT rc = ResolveName(pszTarget, entry))
        return rc;
    if (entry.hostName.empty())
        return ERROR_ACCESS_DENIED;  // a drive's root
    target.directory.reset(
        RetryEintr([&] { return open(entry.directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (target.directory.get() < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : HostError(errno);
    target.name = entry.hostName;
    target.exists = entry.exists &&
                    fstatat(target.directory.get(), target.name.c_str(), &target.existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!target.exists)
        return NO_ERROR;
    if (!replaceExisting)
        return ERROR_FILE_EXISTS;
    if (!S_ISREG(target.existing.st_mode))
        return ERROR_ACCESS_DENIED;
    return CheckSharing(target.existing.st_dev, target.existing.st_ino, false, true);
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

// Copies a regular file. With DCPY_EXISTING an existing regular target is replaced, whatever
// its read-only bit; without it an existing target answers 80. The target gets the source's
// data, permission bits and exact modification time. The data goes into an unnamed file in
// the target's directory that is put in place only when complete and on disk, so on any
// failure the old target stays whole and nothing of the attempt remains. A source that is
// not a regular file (a link, a FIFO, a directory) answers 5 without blocking, a missing one
// 2; a target that is a directory, a link, a FIFO or another non-regular entry answers 5 and
// is left alone. A new target is named as written; an existing one keeps its host name.
// DCPY_APPEND is not offered (87): no caller appends, and an append cannot be made safe
// the same way.
USHORT APIENTRY DosCopy(PSZ pszSource, PSZ pszTarget, USHORT usOption, ULONG ulReserved)
{
    (void)ulReserved;
    if (!pszSource || !pszTarget || (usOption & ~DCPY_EXISTING))
        return ERROR_INVALID_PARAMETER;
    Descriptor source;
    struct stat sourceStat;
    if (USHORT rc = OpenSource(pszSource, source, sourceStat))
        return rc;
    Target target;
    if (USHORT rc = FindTarget(pszTarget, usOption & DCPY_EXISTING, target))
        return rc;
    return Replace(source.get(), sourceStat, target);
}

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

// A failure that says the file system cannot do what was asked of a file (FAT has no
// owner and no permission bits; FAT through FUSE cannot set a length), or that this user
// may not do it.
bool CannotHold(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The state of one data copy: the kernel copy while it works, the buffer once it does not.
struct DataCopy {
    int source;
    int target;
    bool kernel = true;
    // The source has holes that its file system does not show: the kernel copy would write
    // them out, so the buffer copy finds them as runs of zeros and leaves them unwritten.
    bool findZeros = false;
    // The new file's length so far.
    off_t written = 0;
    std::unique_ptr<char[]> buffer = nullptr;
    std::unique_ptr<char[]> zeros = nullptr;
};

bool AllZero(const char *data, size_t length)
{
    return length == 0 || (data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0);
}

// Writes the whole of data at offset.
int WriteAt(int target, const char *data, size_t length, off_t offset)
{
    for (size_t done = 0; done < length;) {
        ssize_t count = RetryEintr([&] { return pwrite(target, data + done, length - done, offset + off_t(done)); });
        if (count < 0)
            return errno;
        done += static_cast<size_t>(count);
    }
    return 0;
}

// Makes the new file reach the offset: by setting its length, which leaves a hole where
// the file system keeps holes, else by writing the zeros out. Nothing is ever written past
// the file's end, which FAT through FUSE gets wrong.
int Extend(DataCopy &copy, off_t offset)
{
    if (copy.written >= offset)
        return 0;
    if (RetryEintr([&] { return ftruncate(copy.target, offset); }) == 0) {
        copy.written = offset;
        return 0;
    }
    if (!CannotHold(errno))
        return errno;
    if (!copy.zeros) {
        copy.zeros.reset(new (std::nothrow) char[kCopyBufferSize]());
        if (!copy.zeros)
            return ENOMEM;
    }
    while (copy.written < offset) {
        const size_t length = static_cast<size_t>(std::min<off_t>(offset - copy.written, kCopyBufferSize));
        if (int error = WriteAt(copy.target, copy.zeros.get(), length, copy.written))
            return error;
        copy.written += off_t(length);
    }
    return 0;
}

// Copies the bytes from start to end at the same offsets; `reached` tells where the copy
// stopped, before end where the source turns out shorter. Answers 0 or the host error.
int CopyRange(DataCopy &copy, off_t start, off_t end, off_t &reached)
{
    off_t inOffset = start, outOffset = start;
    reached = start;
    if (int error = Extend(copy, start))
        return error;
    while (copy.kernel && inOffset < end) {
        ssize_t count = copy_file_range(copy.source, &inOffset, copy.target, &outOffset,
                                        static_cast<size_t>(std::min(end - inOffset, kWritebackChunk)), 0);
        if (count > 0) {
            StartWriteback(copy.target, outOffset - count, count);
            reached = inOffset;
            copy.written = outOffset;
            continue;
        }
        if (count == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // The file systems cannot copy between them in the kernel.
        if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;
        copy.kernel = false;
    }
    if (inOffset >= end)
        return 0;
    // The buffer goes on from where the kernel copy stopped.
    if (!copy.buffer) {
        copy.buffer.reset(new (std::nothrow) char[kCopyBufferSize]);
        if (!copy.buffer)
            return ENOMEM;
    }
    char *buffer = copy.buffer.get();
    off_t writtenBack = inOffset;
    while (inOffset < end) {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(end - inOffset, kCopyBufferSize));
        ssize_t count = RetryEintr([&] { return pread(copy.source, buffer, wanted, inOffset); });
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        if (!copy.findZeros || !AllZero(buffer, static_cast<size_t>(count))) {
            if (int error = Extend(copy, inOffset))
                return error;
            if (int error = WriteAt(copy.target, buffer, static_cast<size_t>(count), inOffset))
                return error;
            copy.written = inOffset + count;
        }
        inOffset += count;
        reached = inOffset;
        if (inOffset - writtenBack >= kWritebackChunk) {
            StartWriteback(copy.target, writtenBack, inOffset - writtenBack);
            writtenBack = inOffset;
        }
    }
    return 0;
}

// Copies the whole source into the new file: a reflink where the file system offers one,
// else each run of data that the source holds, by copy_file_range in the kernel or else a
// fixed buffer. The holes between the runs are not written, so a sparse source stays
// sparse wherever the target's file system keeps holes.
int CopyData(int source, int target)
{
    if (ioctl(target, FICLONE, source) == 0)
        return 0;
    struct stat sourceStat;
    if (fstat(source, &sourceStat) != 0)
        return errno;
    DataCopy copy{source, target};
    const bool sparse = sourceStat.st_blocks * 512 < sourceStat.st_size;
    off_t length = sourceStat.st_size;
    for (off_t offset = 0; offset < length;) {
        off_t start = lseek(source, offset, SEEK_DATA);
        off_t end = length;
        if (start < 0 && errno == ENXIO)
            break;  // nothing but a hole up to the end
        if (start < 0)
            start = offset;  // a file system that cannot tell: the rest counts as data
        else if ((end = lseek(source, start, SEEK_HOLE)) < 0 || end > length)
            end = length;
        if (sparse && start == 0 && end == length && copy.kernel) {
            // Holes that the file system does not show (FUSE) are found in the buffer.
            copy.kernel = false;
            copy.findZeros = true;
        }
        off_t reached = start;
        if (int error = CopyRange(copy, start, end, reached))
            return error;
        if (reached < end) {
            length = reached;  // the source is shorter now than it was
            break;
        }
        offset = end;
    }
    return Extend(copy, length);
}

// Gives the new file the source's owner, permission bits and stamps. Owner and bits are
// best effort, as `cp -p` takes them: where they cannot be held, the file keeps what it was
// created with. The stamps must hold, since the next pass compares them; the file system
// keeps them to its own precision (two seconds on FAT).
int CopyMetadata(int file, const struct stat &source)
{
    if (fchown(file, source.st_uid, source.st_gid) != 0) {
        if (!CannotHold(errno))
            return errno;
        // The owner may not be given away; the group may still be one of this user's.
        if (errno == EPERM)
            (void)fchown(file, static_cast<uid_t>(-1), source.st_gid);
    }
    if (fchmod(file, source.st_mode & 0777) != 0 && !CannotHold(errno))
        return errno;
    const struct timespec stamps[2] = {source.st_atim, source.st_mtim};
    return futimens(file, stamps) == 0 ? 0 : errno;
}

// Some file systems stamp a file anew when a rename puts it over another (FAT through
// FUSE). Where the placed file no longer has the stamp it held before, it is given the
// source's again, and that goes to disk too.
int KeepStampInPlace(int file, const struct stat &source, const struct stat &held)
{
    struct stat placed;
    if (fstat(file, &placed) != 0)
        return errno;
    if (placed.st_mtim.tv_sec == held.st_mtim.tv_sec && placed.st_mtim.tv_nsec == held.st_mtim.tv_nsec)
        return 0;
    const struct timespec stamps[2] = {source.st_atim, source.st_mtim};
    if (futimens(file, stamps) != 0 || fsync(file) != 0)
        return errno;
    return 0;
}

struct Target {
    Descriptor directory;
    std::string name;  // host name in the directory
    bool exists = false;
    struct stat existing = {};
};

// A failed link that says the file system holds no hard links (FAT, exFAT, many network
// and FUSE file systems).
bool CannotLink(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Gives a new file its name on a file system that can neither link nor rename without
// replacing: a name that is there by now is left alone, else the file is renamed. An entry
// made between the check and the rename is the one case such a file system leaves open.
int RenameIfAbsent(int directory, const std::string &working, const std::string &name)
{
    struct stat existing;
    if (fstatat(directory, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(directory, working.c_str(), directory, name.c_str()) == 0 ? 0 : errno;
}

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
            return CannotLink(errno) ? RenameIfAbsent(directory, working, target.name) : errno;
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
    int error = CopyData(source, file.get());
    if (error == 0)
        error = CopyMetadata(file.get(), sourceStat);
    if (error == 0 && fsync(file.get()) != 0)
        error = errno;
    struct stat held = {};
    if (error == 0 && fstat(file.get(), &held) != 0)
        error = errno;
    if (error == 0)
        error = PlaceFile(procPath, named, target);
    if (error != 0) {
        if (named)
            unlinkat(directory, working.c_str(), 0);
        return error == EEXIST ? ERROR_ACCESS_DENIED : HostError(error);
    }
    if (int stampError = KeepStampInPlace(file.get(), sourceStat, held))
        return HostError(stampError);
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

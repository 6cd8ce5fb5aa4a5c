// File copy: DosCopy and Os2CopyExpecting, replacing a target safely through a working file
// of the copy's own and a rename; Os2QueryDirIdentity.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace os2cp {

namespace {

// The buffer of the last resort copy; its size does not follow the file's.
constexpr size_t kCopyBufferSize = 64 * 1024;
// The part of the target's name that the hidden working names repeat.
constexpr size_t kHiddenNamePart = 64;
// How often a copy is made in all while its source keeps changing under it.
constexpr int kCopyAttempts = 3;
// How long a working file on a share must have stood unchanged before it can be stale.
constexpr time_t kShareStaleAge = 60 * 60;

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
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A directory's identity is its host device and inode, in the record's bytes.
void EncodeIdentity(const struct stat &st, DIRIDENTITY &identity)
{
    static_assert(sizeof st.st_dev + sizeof st.st_ino <= sizeof identity.abOpaque);
    std::memset(&identity, 0, sizeof identity);
    std::memcpy(identity.abOpaque, &st.st_dev, sizeof st.st_dev);
    std::memcpy(identity.abOpaque + sizeof st.st_dev, &st.st_ino, sizeof st.st_ino);
}

bool HasIdentity(const struct stat &st, const DIRIDENTITY &identity)
{
    DIRIDENTITY now;
    EncodeIdentity(st, now);
    return std::memcmp(now.abOpaque, identity.abOpaque, sizeof now.abOpaque) == 0;
}

bool IsIdentity(const DIRIDENTITY &identity)
{
    for (BYTE byte : identity.abOpaque) {
        if (byte != 0)
            return true;
    }
    return false;
}

}  // namespace

// The form is the program's own, so that a working file left by a copy that was ended can
// be told; nothing else is ever removed.
std::string WorkingName(const std::string &target, int slot)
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
    return name + ".synch" + static_cast<char>('0' + slot);
}

namespace {

enum class Lock { Held, Taken, Unsupported };

// A copy holds a lock on its working file from before the file has a name until the name is
// gone. The host (or the file server of a share) drops the lock when the process ends, so
// a working file whose lock can be had belongs to no live copy; that is the proof of a stale
// one. Where the file system offers no locks, no working file can be proven stale.
Lock LockWorkingFile(int file)
{
    if (RetryEintr([&] { return flock(file, LOCK_EX | LOCK_NB); }) == 0)
        return Lock::Held;
    return errno == EWOULDBLOCK ? Lock::Taken : Lock::Unsupported;
}

}  // namespace

// While this holds the lock no other copy can take the file for stale, and no copy creates,
// links or renames anything onto a name that is there, so the name cannot change before it
// is removed.
bool RemoveIfStale(int directory, const std::string &name)
{
    struct stat named;
    if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return false;
    if (!RulesOf(directory).locksSeenEverywhere && time(nullptr) - named.st_ctim.tv_sec < kShareStaleAge)
        return false;
    Descriptor file(RetryEintr([&] {
        return openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat held;
    if (file.get() < 0 || fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1)
        return false;
    if (LockWorkingFile(file.get()) != Lock::Held)
        return false;
    if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(held, named))
        return false;
    return unlinkat(directory, name.c_str(), 0) == 0;
}

namespace {

// The file a copy writes: unnamed where the file system allows it, else under a working
// name of its own; an unnamed file gets a working name only to replace an existing target.
struct WorkingFile {
    Descriptor file;
    struct stat identity = {};
    std::string name;  // its working name, empty while it has none
};

bool OwnsName(int directory, const WorkingFile &working)
{
    struct stat named;
    return fstatat(directory, working.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(named, working.identity);
}

// Removes the copy's own working name, where it is still the copy's file.
void ReleaseName(int directory, WorkingFile &working)
{
    if (!working.name.empty() && OwnsName(directory, working))
        unlinkat(directory, working.name.c_str(), 0);
    working.name.clear();
}

std::string ProcPath(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}

// Clears the stale working files of a target from a slot on, so that what an ended copy
// left goes with the next copy of the target, whichever way that copy writes.
void ClearStaleNames(int directory, const std::string &target, int fromSlot)
{
    for (int slot = fromSlot; slot < kWorkingSlots; ++slot)
        RemoveIfStale(directory, WorkingName(target, slot));
}

enum class Take { Taken, InUse, Failed };

// Puts the working file under one working name, exclusively: a new named file is created
// there, an unnamed one linked in. A new file is locked and checked to be still under the
// name, so that a copy that took it for stale in between never leaves it to this one.
Take TakeName(int directory, const std::string &name, bool unnamed, WorkingFile &working, int &error)
{
    if (unnamed) {
        if (linkat(AT_FDCWD, ProcPath(working.file.get()).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Take::Taken;
        error = errno;
        return error == EEXIST ? Take::InUse : Take::Failed;
    }
    Descriptor file(RetryEintr(
        [&] { return openat(directory, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    if (file.get() < 0) {
        error = errno;
        return error == EEXIST ? Take::InUse : Take::Failed;
    }
    struct stat identity, named;
    if (fstat(file.get(), &identity) != 0) {
        error = errno;
        unlinkat(directory, name.c_str(), 0);
        return Take::Failed;
    }
    // The copy that holds the lock now took the file for stale and removes it.
    if (LockWorkingFile(file.get()) == Lock::Taken)
        return Take::InUse;
    if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, identity))
        return Take::InUse;
    working.file.reset(file.release());
    working.identity = identity;
    return Take::Taken;
}

// Gives the working file the first working name of the target that is free: one that a
// stale file holds is cleared and taken, one that a live copy holds is passed by; the
// later names are cleared where stale. Answers 0, 32 when live copies hold every name, or
// a code.
USHORT ClaimWorkingName(int directory, const std::string &target, bool unnamed, WorkingFile &working)
{
    for (int slot = 0; slot < kWorkingSlots; ++slot) {
        const std::string name = WorkingName(target, slot);
        int error = 0;
        Take take = TakeName(directory, name, unnamed, working, error);
        if (take == Take::InUse && RemoveIfStale(directory, name))
            take = TakeName(directory, name, unnamed, working, error);
        if (take == Take::Failed)
            return HostError(error);
        if (take == Take::InUse)
            continue;
        working.name = name;
        ClearStaleNames(directory, target, slot + 1);
        return NO_ERROR;
    }
    return ERROR_SHARING_VIOLATION;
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

struct Source {
    Descriptor file;
    std::string hostPath;
    struct stat opened = {};
};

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

// The data just written is the source's whole content only while the source is still the
// file that was opened, with the size and the times it had then: every write or truncation
// moves its modification and change times, and a file put under its name is another file.
// (The host stamps times with the grain of its clock; that is the finest this can see.)
bool SourceUnchanged(const Source &source)
{
    struct stat now, named;
    return fstat(source.file.get(), &now) == 0 && now.st_size == source.opened.st_size &&
           SameTime(now.st_mtim, source.opened.st_mtim) && SameTime(now.st_ctim, source.opened.st_ctim) &&
           lstat(source.hostPath.c_str(), &named) == 0 && SameFile(named, source.opened);
}

// Whether an existing target is as the listing gave it. The listing's stamp has the
// two-second grain of FDATE and FTIME, so the whole stamp is compared, its two-second field
// included (finer than the minute by which a pass compares two sides, so that a save in the
// listed minute is seen), with the size beside it: a change within the same two seconds
// that keeps the size is the one the listing cannot tell.
bool AsListed(const struct stat &target, const COPYEXPECT &expect)
{
    FDATE date;
    FTIME time;
    StampFromTime(target.st_mtim, date, time);
    return expect.fListed && date.day == expect.fdateLastWrite.day && date.month == expect.fdateLastWrite.month &&
           date.year == expect.fdateLastWrite.year && time.twosecs == expect.ftimeLastWrite.twosecs &&
           time.minutes == expect.ftimeLastWrite.minutes && time.hours == expect.ftimeLastWrite.hours &&
           ClampSize(target.st_size) == expect.cbFile;
}

// Puts the finished file in place. A new target appears under its own name in one step
// that never replaces anything that appeared meanwhile. An existing one gets the new file
// under a working name first, renamed over the old file, which stays whole until that
// instant. Just before the rename the working name is checked to be still this copy's
// file, and the old target still the regular file that was found, as the decision saw it;
// nothing else happens between those checks and the rename.
USHORT PlaceFile(WorkingFile &working, Target &target, const COPYEXPECT *expect)
{
    const int directory = target.directory.get();
    if (!target.exists) {
        if (working.name.empty()) {
            if (linkat(AT_FDCWD, ProcPath(working.file.get()).c_str(), directory, target.name.c_str(),
                       AT_SYMLINK_FOLLOW) != 0)
                return HostError(errno, HostContext::PlaceNew);
            ClearStaleNames(directory, target.name, 0);
            return NO_ERROR;
        }
        if (!OwnsName(directory, working))
            return ERROR_SHARING_VIOLATION;
        if (renameat2(directory, working.name.c_str(), directory, target.name.c_str(), RENAME_NOREPLACE) == 0) {
            working.name.clear();
            return NO_ERROR;
        }
        // A file system without the no-replace rename says so; a link cannot replace either.
        if (errno != EINVAL && errno != ENOSYS)
            return HostError(errno, HostContext::PlaceNew);
        if (linkat(directory, working.name.c_str(), directory, target.name.c_str(), 0) != 0) {
            if (!CannotLink(errno))
                return HostError(errno, HostContext::PlaceNew);
            if (int error = RenameIfAbsent(directory, working.name, target.name))
                return HostError(error, HostContext::PlaceNew);
            working.name.clear();
            return NO_ERROR;
        }
        ReleaseName(directory, working);
        return NO_ERROR;
    }
    if (working.name.empty()) {
        if (USHORT rc = ClaimWorkingName(directory, target.name, true, working))
            return rc;
    }
    if (!OwnsName(directory, working))
        return ERROR_SHARING_VIOLATION;
    struct stat now;
    if (fstatat(directory, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return HostError(errno, HostContext::RecheckTarget);
    if (!S_ISREG(now.st_mode))
        return ERROR_ACCESS_DENIED;
    if (!SameFile(now, target.existing) || (expect && !AsListed(now, *expect)))
        return ERROR_TARGET_CHANGED;
    if (renameat(directory, working.name.c_str(), directory, target.name.c_str()) != 0)
        return HostError(errno);
    working.name.clear();
    return NO_ERROR;
}

// One attempt at the copy: the whole source goes into a new file of the target directory,
// which is put in place. Sets sourceChanged, with nothing placed, when the source did not
// stay the same while it was read.
USHORT Replace(const Source &source, Target &target, const COPYEXPECT *expect, bool &sourceChanged)
{
    const int directory = target.directory.get();
    WorkingFile working;
    working.file.reset(openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (working.file.get() >= 0) {
        // Locked before it can have a name, so that no other copy ever takes it for stale.
        LockWorkingFile(working.file.get());
        if (fstat(working.file.get(), &working.identity) != 0)
            return HostError(errno);
    } else {
        // These say that the file system has no unnamed files: the file is made under a
        // working name of its own, removed again on any failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return HostError(errno);
        if (USHORT rc = ClaimWorkingName(directory, target.name, false, working))
            return rc;
    }
    const struct stat &sourceStat = source.opened;
    int error = CopyData(source.file.get(), working.file.get());
    if (error == 0)
        error = CopyMetadata(working.file.get(), sourceStat);
    if (error == 0 && fsync(working.file.get()) != 0)
        error = errno;
    struct stat held = {};
    if (error == 0 && fstat(working.file.get(), &held) != 0)
        error = errno;
    USHORT rc = error != 0 ? HostError(error) : NO_ERROR;
    if (rc == NO_ERROR && !SourceUnchanged(source))
        sourceChanged = true;
    else if (rc == NO_ERROR)
        rc = PlaceFile(working, target, expect);
    if (rc == NO_ERROR && !sourceChanged) {
        if (int stampError = KeepStampInPlace(working.file.get(), sourceStat, held))
            rc = HostError(stampError);
    }
    // The working name goes before the file is closed, and with it the lock.
    ReleaseName(directory, working);
    if (rc == NO_ERROR && !sourceChanged)
        fsync(directory);
    return rc;
}

USHORT OpenSource(PSZ pszSource, Source &source)
{
    if (USHORT rc = ResolveExisting(pszSource, source.hostPath))
        return rc;
    const std::string &hostPath = source.hostPath;
    // Only a regular file is opened: a FIFO or a device is never opened at all, a link is
    // not followed, and an entry swapped in after the check cannot block the open.
    struct stat entryStat;
    if (lstat(hostPath.c_str(), &entryStat) != 0)
        return HostError(errno);
    if (!S_ISREG(entryStat.st_mode))
        return ERROR_ACCESS_DENIED;
    source.file.reset(RetryEintr([&] { return open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (source.file.get() < 0)
        return HostError(errno, HostContext::OpenNoFollow);
    if (fstat(source.file.get(), &source.opened) != 0)
        return HostError(errno);
    if (!S_ISREG(source.opened.st_mode))
        return ERROR_ACCESS_DENIED;
    return CheckSharing(source.opened.st_dev, source.opened.st_ino, true, false);
}

// Finds the target and its directory. With an expectation, the directory must be the one
// that was listed (nothing is written anywhere else), and the target as the listing gave
// it; both are checked again where the file is placed.
USHORT FindTarget(PSZ pszTarget, bool replaceExisting, const COPYEXPECT *expect, Target &target)
{
    ResolvedEntry entry;
    if (USHORT rc = ResolveName(pszTarget, entry))
        return rc;
    if (entry.hostName.empty())
        return ERROR_ACCESS_DENIED;  // a drive's root
    target.directory.reset(
        RetryEintr([&] { return open(entry.directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (target.directory.get() < 0)
        return HostError(errno, HostContext::PathPart);
    if (expect) {
        struct stat directoryStat;
        if (fstat(target.directory.get(), &directoryStat) != 0)
            return HostError(errno);
        if (!HasIdentity(directoryStat, expect->didTarget))
            return ERROR_TARGET_DIR_CHANGED;
    }
    target.name = entry.hostName;
    target.exists = entry.exists &&
                    fstatat(target.directory.get(), target.name.c_str(), &target.existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (target.exists && !replaceExisting)
        return ERROR_FILE_EXISTS;
    if (target.exists && !S_ISREG(target.existing.st_mode))
        return ERROR_ACCESS_DENIED;
    if (expect && (target.exists ? !AsListed(target.existing, *expect) : expect->fListed))
        return ERROR_TARGET_CHANGED;
    if (!target.exists)
        return NO_ERROR;
    return CheckSharing(target.existing.st_dev, target.existing.st_ino, false, true);
}

// The copy, made again while the source changes under it, a bounded number of times.
USHORT CopyFile(PSZ pszSource, PSZ pszTarget, bool replaceExisting, const COPYEXPECT *expect)
{
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        Source source;
        if (USHORT rc = OpenSource(pszSource, source))
            return rc;
        Target target;
        if (USHORT rc = FindTarget(pszTarget, replaceExisting, expect, target))
            return rc;
        bool sourceChanged = false;
        USHORT rc = Replace(source, target, expect, sourceChanged);
        if (!sourceChanged)
            return rc;
    }
    // The source is being written: it is in use, and the old target stays whole.
    return ERROR_SHARING_VIOLATION;
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

// Copies a regular file. With DCPY_EXISTING an existing regular target is replaced, whatever
// its read-only bit; without it an existing target answers 80. The target gets the source's
// data, permission bits and exact modification time. The data goes into an unnamed file in
// the target's directory (or, where the file system has none, a hidden file under a
// working name that belongs to this copy alone) that is put in place only when complete and
// on disk, so on any failure the old target stays whole and nothing of the attempt remains.
// A source that changes while it is read is copied again; one that keeps changing answers
// 32 (so does a target that as many copies as it has working names are writing to). A
// target that changes before the rename answers 8102 and is left alone. A source that is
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
    return CopyFile(pszSource, pszTarget, usOption & DCPY_EXISTING, nullptr);
}

// DosCopy with DCPY_EXISTING for a copy decided from a listing; see extensions.h. An
// expectation without a directory identity answers 87.
USHORT APIENTRY Os2CopyExpecting(PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect)
{
    if (!pszSource || !pszTarget || !pExpect || !IsIdentity(pExpect->didTarget))
        return ERROR_INVALID_PARAMETER;
    return CopyFile(pszSource, pszTarget, true, pExpect);
}

// Takes the identity of an existing directory, links followed.
USHORT APIENTRY Os2QueryDirIdentity(PSZ pszDir, PDIRIDENTITY pdid)
{
    if (!pszDir || !pdid)
        return ERROR_INVALID_PARAMETER;
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszDir, hostPath))
        return rc;
    struct stat directoryStat;
    if (stat(hostPath.c_str(), &directoryStat) != 0)
        return HostError(errno, HostContext::PathPart);
    if (!S_ISDIR(directoryStat.st_mode))
        return ERROR_PATH_NOT_FOUND;
    EncodeIdentity(directoryStat, *pdid);
    return NO_ERROR;
}

// The data of a copy: the source's bytes into the new file, holes kept, and its owner,
// permission bits and stamps.
#include "cpprivate.h"

#include <algorithm>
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
    const CopyUnderWay &underWay;
    // The copy stopped as it was abandoned.
    bool abandoned = false;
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
        if ((copy.abandoned = copy.underWay.Abandoned()))
            return 0;
        ssize_t count = copy_file_range(copy.source, &inOffset, copy.target, &outOffset,
                                        static_cast<size_t>(std::min(end - inOffset, kWritebackChunk)), 0);
        if (count > 0) {
            StartWriteback(copy.target, outOffset - count, count);
            reached = inOffset;
            copy.underWay.Reached(reached);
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
        if ((copy.abandoned = copy.underWay.Abandoned()))
            return 0;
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
        copy.underWay.Reached(reached);
        if (inOffset - writtenBack >= kWritebackChunk) {
            StartWriteback(copy.target, writtenBack, inOffset - writtenBack);
            writtenBack = inOffset;
        }
    }
    return 0;
}

}  // namespace

// A reflink where the file system offers one, else each run of data that the source holds,
// by copy_file_range in the kernel or else a fixed buffer, a chunk at a time, with a look
// between the chunks whether the copy was abandoned. The holes between the runs are not
// written, so a sparse source stays sparse wherever the target's file system keeps holes.
int CopyData(int source, int target, const CopyUnderWay &underWay, bool &abandoned, bool &shared)
{
    abandoned = false;
    shared = ioctl(target, FICLONE, source) == 0;
    if (shared)
        return 0;
    struct stat sourceStat;
    if (fstat(source, &sourceStat) != 0)
        return errno;
    DataCopy copy{source, target, underWay};
    underWay.Sized(sourceStat.st_size);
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
        if ((abandoned = copy.abandoned))
            return 0;
        if (reached < end) {
            length = reached;  // the source is shorter now than it was
            break;
        }
        offset = end;
    }
    return Extend(copy, length);
}

// Owner and bits are best effort, as `cp -p` takes them: where they cannot be held, the file
// keeps what it was created with. The stamps must hold, since the next pass compares them;
// the file system keeps them to its own precision (two seconds on FAT).
int CopyMetadata(int file, const struct stat &source, const struct stat &created)
{
    // A change of owner is a metadata change of its own to the file system (a transaction of
    // its journal) even when it changes nothing: a file created with the source's owner and
    // group keeps them as they are.
    const bool ownerHeld = created.st_uid == source.st_uid && created.st_gid == source.st_gid;
    if (!ownerHeld && fchown(file, source.st_uid, source.st_gid) != 0) {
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

}  // namespace os2cp

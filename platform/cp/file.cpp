// Files: DosOpen, DosRead, DosWrite, DosClose, the handle table, share modes and open serials.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace os2cp {

namespace {

constexpr USHORT kAccessMask = 0x0007;
constexpr USHORT kShareMask = 0x0070;
constexpr USHORT kExistsMask = 0x000F;
constexpr USHORT kNewMask = 0x00F0;
// Handles 0 to 2 are the standard handles on OS/2 and are never handed out, so that no
// handle is taken for one of them.
constexpr HFILE kFirstHandle = 3;
constexpr HFILE kLastHandle = 0xFFFE;

// An open file. The descriptor closes when the last user lets go, so that a DosRead on one
// thread survives a DosClose of the same handle on another.
struct OpenFile {
    int fd = -1;
    ULONG serial = 0;
    USHORT access = OPEN_ACCESS_READONLY;
    USHORT share = OPEN_SHARE_DENYNONE;
    dev_t device = 0;
    ino_t inode = 0;
    ~OpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The open handles. Any thread may use a handle: the map is read and changed under the
// lock; an open file does not change once it is in the map, so its users read it through
// their pointer without the lock.
struct FileTable {
    std::mutex lock;
    std::map<HFILE, std::shared_ptr<OpenFile>> files;
};

// Never destroyed, so that a thread still using a handle while the process ends finds it.
FileTable &Table()
{
    static FileTable *table = new FileTable;
    return *table;
}

std::map<HFILE, std::shared_ptr<OpenFile>> &Files()
{
    return Table().files;
}
std::atomic<ULONG> g_nextSerial{1};

bool Reads(USHORT access)
{
    return access == OPEN_ACCESS_READONLY || access == OPEN_ACCESS_READWRITE;
}

bool Writes(USHORT access)
{
    return access == OPEN_ACCESS_WRITEONLY || access == OPEN_ACCESS_READWRITE;
}

bool DeniesRead(USHORT share)
{
    return share == OPEN_SHARE_DENYREAD || share == OPEN_SHARE_DENYREADWRITE;
}

bool DeniesWrite(USHORT share)
{
    return share == OPEN_SHARE_DENYWRITE || share == OPEN_SHARE_DENYREADWRITE;
}

// Whether an open with the given access and share mode agrees with every handle of this
// process on the same file. Called with the lock held.
bool Compatible(dev_t device, ino_t inode, bool reads, bool writes, USHORT share)
{
    for (const auto &[handle, file] : Files()) {
        if (file->device != device || file->inode != inode)
            continue;
        if ((reads && DeniesRead(file->share)) || (writes && DeniesWrite(file->share)))
            return false;
        if ((Reads(file->access) && DeniesRead(share)) || (Writes(file->access) && DeniesWrite(share)))
            return false;
    }
    return true;
}

HFILE FreeHandle()
{
    HFILE candidate = kFirstHandle;
    for (const auto &[handle, file] : Files()) {
        if (handle < candidate)
            continue;
        if (handle != candidate)
            break;
        ++candidate;
    }
    return candidate > kLastHandle ? 0 : candidate;
}

std::shared_ptr<OpenFile> FileOf(HFILE hf)
{
    std::lock_guard guard(Table().lock);
    auto it = Files().find(hf);
    return it == Files().end() ? nullptr : it->second;
}

int OpenFlagsOf(USHORT access, USHORT mode)
{
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= access == OPEN_ACCESS_READONLY ? O_RDONLY : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
    if (mode & OPEN_FLAGS_WRITE_THROUGH)
        flags |= O_DSYNC;
    return flags;
}

// Opens an existing host entry as a file; only regular files qualify, and nothing that is
// not one is opened in a way that could block or act on a device.
USHORT OpenExisting(const std::string &hostPath, int flags, bool replace, USHORT access, int &fd)
{
    struct stat st;
    if (int error = StatFresh(AT_FDCWD, hostPath.c_str(), 0, st))
        return HostError(error);
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    // A read-only file is neither written nor replaced, whoever the process runs as.
    if (!(st.st_mode & S_IWUSR) && (Writes(access) || replace))
        return ERROR_ACCESS_DENIED;
    fd = RetryEintr([&] { return open(hostPath.c_str(), flags); });
    if (fd < 0)
        return HostError(errno);
    return NO_ERROR;
}

}  // namespace

USHORT CheckSharing(dev_t device, ino_t inode, bool reads, bool writes)
{
    std::lock_guard guard(Table().lock);
    return Compatible(device, inode, reads, writes, OPEN_SHARE_DENYNONE) ? NO_ERROR : ERROR_SHARING_VIOLATION;
}

}  // namespace os2cp

using namespace os2cp;

// Opens or creates a regular file and hands out a platform handle (never a host
// descriptor). fsOpenFlags picks the action for an existing file (fail: 110, open,
// replace) and for a missing one (fail: 2, create with the name's case as written).
// Share modes hold among this process's handles (32); other processes cannot be stopped.
// Directories, FIFOs, devices and other non-regular entries answer 5 without blocking.
// Handles never pass to child processes. Every open gets a serial number of its own.
USHORT APIENTRY DosOpen(PSZ pszName, PHFILE phf, PUSHORT pusAction, ULONG cbFile, USHORT usAttr,
                        USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved)
{
    (void)ulReserved;
    const USHORT access = fsOpenMode & kAccessMask;
    const USHORT share = fsOpenMode & kShareMask;
    const USHORT ifExists = fsOpenFlags & kExistsMask;
    const USHORT ifNew = fsOpenFlags & kNewMask;
    if (!pszName || !phf || !pusAction || access > OPEN_ACCESS_READWRITE || share < OPEN_SHARE_DENYREADWRITE ||
        ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (ifNew != 0 && ifNew != OPEN_ACTION_CREATE_IF_NEW) ||
        (fsOpenMode & OPEN_FLAGS_DASD))
        return ERROR_INVALID_PARAMETER;
    // Setting a size or replacing the contents is a write: it needs write access.
    if (!Writes(access) && (ifExists == OPEN_ACTION_REPLACE_IF_EXISTS || cbFile > 0))
        return ERROR_INVALID_PARAMETER;

    ResolvedEntry entry;
    if (USHORT rc = ResolveName(pszName, entry))
        return rc;
    const std::string hostPath = HostJoin(entry.directory.hostPath, entry.hostName);
    const int flags = OpenFlagsOf(access, fsOpenMode);

    int fd = -1;
    USHORT action;
    struct stat linkStat;
    // A name the listing knows but that is gone by now counts as missing; one that cannot be
    // examined (a share that went away) answers why.
    const int examined = entry.exists ? StatFresh(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, linkStat) : ENOENT;
    if (examined != 0 && examined != ENOENT)
        return HostError(examined);
    if (examined == 0) {
        if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
            struct stat st;
            return StatFresh(AT_FDCWD, hostPath.c_str(), 0, st) == 0 && S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED
                                                                                            : ERROR_OPEN_FAILED;
        }
        if (USHORT rc = OpenExisting(hostPath, flags, ifExists == OPEN_ACTION_REPLACE_IF_EXISTS, access, fd))
            return rc;
        action = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED : FILE_EXISTED;
    } else {
        if (ifNew != OPEN_ACTION_CREATE_IF_NEW)
            return ERROR_FILE_NOT_FOUND;
        mode_t mode = (usAttr & FILE_READONLY) ? 0444 : 0666;
        fd = RetryEintr([&] { return open(hostPath.c_str(), flags | O_CREAT | O_EXCL, mode); });
        if (fd < 0)
            return HostError(errno, HostContext::Create);
        action = FILE_CREATED;
    }

    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    // A file this call created goes again when the open fails after all.
    const auto failed = [&](USHORT rc) {
        if (action == FILE_CREATED)
            unlink(hostPath.c_str());
        return rc;
    };
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return failed(ERROR_ACCESS_DENIED);  // replaced by something else between the checks
    file->device = opened.st_dev;
    file->inode = opened.st_ino;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    HFILE handle;
    {
        std::lock_guard guard(Table().lock);
        if (!Compatible(file->device, file->inode, Reads(access), Writes(access), share))
            return failed(ERROR_SHARING_VIOLATION);
        handle = FreeHandle();
        if (handle == 0)
            return failed(ERROR_TOO_MANY_OPEN_FILES);
        file->serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
        Files()[handle] = file;
    }
    // The size is set only once the share modes allow it, so a refused open changes nothing.
    if ((action == FILE_TRUNCATED || cbFile > 0) && ftruncate(fd, cbFile) != 0) {
        int error = errno;
        DosClose(handle);
        return failed(HostError(error));
    }
    if (fsOpenMode & OPEN_FLAGS_SEQUENTIAL)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (fsOpenMode & OPEN_FLAGS_RANDOM)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    *phf = handle;
    *pusAction = action;
    return NO_ERROR;
}

// Reads up to cbBuf bytes; at the end of the file it answers 0 with a count of 0.
USHORT APIENTRY DosRead(HFILE hf, PVOID pBuf, USHORT cbBuf, PUSHORT pcbBytesRead)
{
    std::shared_ptr<OpenFile> file = FileOf(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!pcbBytesRead || (!pBuf && cbBuf))
        return ERROR_INVALID_PARAMETER;
    *pcbBytesRead = 0;
    if (!Reads(file->access))
        return ERROR_ACCESS_DENIED;
    size_t done = 0;
    while (done < cbBuf) {
        ssize_t count = RetryEintr([&] { return read(file->fd, static_cast<char *>(pBuf) + done, cbBuf - done); });
        if (count < 0)
            return HostError(errno);
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    *pcbBytesRead = static_cast<USHORT>(done);
    return NO_ERROR;
}

// Writes cbBuf bytes. A write that stops short (a full disk) answers its code with the
// count of the bytes that did reach the file, never success.
USHORT APIENTRY DosWrite(HFILE hf, PVOID pBuf, USHORT cbBuf, PUSHORT pcbBytesWritten)
{
    std::shared_ptr<OpenFile> file = FileOf(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!pcbBytesWritten || (!pBuf && cbBuf))
        return ERROR_INVALID_PARAMETER;
    *pcbBytesWritten = 0;
    if (!Writes(file->access))
        return ERROR_ACCESS_DENIED;
    size_t done = 0;
    while (done < cbBuf) {
        ssize_t count =
            RetryEintr([&] { return write(file->fd, static_cast<const char *>(pBuf) + done, cbBuf - done); });
        if (count < 0) {
            *pcbBytesWritten = static_cast<USHORT>(done);
            return HostError(errno);
        }
        done += static_cast<size_t>(count);
    }
    *pcbBytesWritten = static_cast<USHORT>(done);
    return NO_ERROR;
}

// Closes a handle; 6 for one that is not open.
USHORT APIENTRY DosClose(HFILE hf)
{
    std::shared_ptr<OpenFile> file;
    {
        std::lock_guard guard(Table().lock);
        auto it = Files().find(hf);
        if (it == Files().end())
            return ERROR_INVALID_HANDLE;
        file = std::move(it->second);
        Files().erase(it);
    }
    return NO_ERROR;
}

// Answers the serial number of an open handle: numbered from 1 in order of opening and
// never reused in the process, so that a reopened handle differs from the one before.
USHORT APIENTRY Os2QueryOpenSerial(HFILE hf, PULONG pulSerial)
{
    std::shared_ptr<OpenFile> file = FileOf(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!pulSerial)
        return ERROR_INVALID_PARAMETER;
    *pulSerial = file->serial;
    return NO_ERROR;
}

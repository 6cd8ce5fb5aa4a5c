// The directories of a walk through a tree, held open and entered through their parents'
// handles, and the subdirectories that a walk creates.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct _WALKDIR {
    os2cp::Descriptor directory;
    struct stat identity = {};
    // The mount that the walk's top lies on, and whether the walk enters others below it.
    unsigned long long topMount = 0;
    bool crossMounts = false;
    // The entries that the last search of the directory read, since it was last listed.
    bool searched = false;
    std::vector<os2cp::HostDirEntry> searchRead;
};

namespace os2cp {

namespace {

// The directories that walks hold, by identity, for the reads that searches lend them. Any
// thread may search: the map and the reads it leads to are used under the lock.
struct HeldDirectories {
    std::mutex lock;
    std::multimap<std::pair<dev_t, ino_t>, _WALKDIR *> held;
};

// Never destroyed, for threads that search while the process ends.
HeldDirectories &TheHeld()
{
    static HeldDirectories *held = new HeldDirectories;
    return *held;
}

void Register(_WALKDIR *hwd)
{
    HeldDirectories &held = TheHeld();
    std::lock_guard guard(held.lock);
    held.held.emplace(std::make_pair(hwd->identity.st_dev, hwd->identity.st_ino), hwd);
}

void Unregister(_WALKDIR *hwd)
{
    HeldDirectories &held = TheHeld();
    std::lock_guard guard(held.lock);
    auto [first, last] = held.held.equal_range({hwd->identity.st_dev, hwd->identity.st_ino});
    for (auto it = first; it != last; ++it) {
        if (it->second == hwd) {
            held.held.erase(it);
            return;
        }
    }
}

// The entries of a walk's directory: those that a search read since it was last listed,
// else read now. A pass searches its two directories before it copies anything, and the walk
// lists them for their subdirectories once the pass has ended, so the search's read shows it
// all as the pass found it; the directory is not read a second time.
int EntriesOf(_WALKDIR &hwd, std::vector<HostDirEntry> &out)
{
    {
        HeldDirectories &held = TheHeld();
        std::lock_guard guard(held.lock);
        if (hwd.searched) {
            hwd.searched = false;
            out = std::move(hwd.searchRead);
            hwd.searchRead.clear();
            return 0;
        }
    }
    Descriptor fd(RetryEintr([&] { return openat(hwd.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0)
        return errno;
    return ReadHostEntries(fd.get(), out);
}

// The mount that an entry lies on (the kernel's mount id): a mount point below a top is
// told by it even where it mounts the top's own file system again (a bind mount), which a
// device number cannot tell. Where the kernel gives no mount id, the device stands for it.
unsigned long long MountIn(const struct statx &seen)
{
    return (seen.stx_mask & STATX_MNT_ID)
               ? seen.stx_mnt_id
               : (1ull << 63) | (static_cast<unsigned long long>(seen.stx_dev_major) << 32) | seen.stx_dev_minor;
}

int MountOf(int directory, const char *name, int flags, unsigned long long &mount)
{
    struct statx seen;
    if (statx(directory, name, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &seen) != 0)
        return errno;
    mount = MountIn(seen);
    return 0;
}

// The identity of a directory open as fd and the mount it lies on, in one call.
int IdentityOf(int fd, struct stat &identity, unsigned long long &mount)
{
    struct statx seen;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &seen) != 0)
        return errno;
    StatFromStatx(seen, identity);
    mount = MountIn(seen);
    return 0;
}

// What a walk makes of one entry of a directory, from its type in the listing (looked up
// where the listing does not say) and, for a directory, its mount.
USHORT KindOf(const _WALKDIR &parent, const HostDirEntry &entry, const std::string &cp437, bool nameable)
{
    unsigned char type = entry.type;
    struct stat seen;
    if (type == DT_UNKNOWN) {
        if (fstatat(parent.directory.get(), entry.host.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
            return WALK_OTHER;
        type = S_ISDIR(seen.st_mode) ? DT_DIR : S_ISLNK(seen.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) {
        const bool toDirectory =
            fstatat(parent.directory.get(), entry.host.c_str(), &seen, 0) == 0 && S_ISDIR(seen.st_mode);
        return toDirectory ? WALK_LINK : WALK_OTHER;
    }
    if (type != DT_DIR)
        return WALK_OTHER;
    if (cp437.empty() || entry.host[0] == '.')
        return WALK_HIDDEN;
    if (!nameable)
        return WALK_UNNAMEABLE;
    unsigned long long mount = 0;
    if (MountOf(parent.directory.get(), entry.host.c_str(), 0, mount) == 0 && mount != parent.topMount &&
        !parent.crossMounts)
        return WALK_MOUNT;
    return WALK_DIRECTORY;
}

struct Listed {
    std::string host;
    WALKENTRY entry;
};

// Writes a name into a field of an entry, cut to fit, always terminated.
void PutName(char *field, size_t size, std::string_view name)
{
    const size_t length = std::min(name.size(), size - 1);
    std::memcpy(field, name.data(), length);
    field[length] = '\0';
}

// A walk's handle for a directory opened as fd, whose identity is known, on the walk's rule
// for mounts.
USHORT Hold(int fd, const struct stat &identity, unsigned long long topMount, bool crossMounts, PHWALKDIR phwd)
{
    Descriptor directory(fd);
    auto *held = new (std::nothrow) _WALKDIR;
    if (!held)
        return ERROR_NOT_ENOUGH_MEMORY;
    held->identity = identity;
    held->directory.reset(directory.release());
    held->topMount = topMount;
    held->crossMounts = crossMounts;
    Register(held);
    *phwd = held;
    return NO_ERROR;
}

// The host name of a name of the walk's (code page 437) in a directory: the names that a
// listing gives are nameable, so the name leads back to the entry that was listed.
bool HostNameOf(PCSZ pszName, std::string &host)
{
    if (!pszName || !*pszName || IsUnnameable(pszName) || IsWildcard(pszName) || std::strchr(pszName, '\\'))
        return false;
    host = Cp437ToUtf8(pszName);
    return host != "." && host != "..";
}

}  // namespace

void LendSearchRead(const struct stat &directoryStat, const std::vector<HostDirEntry> &entries)
{
    HeldDirectories &held = TheHeld();
    std::lock_guard guard(held.lock);
    auto [first, last] = held.held.equal_range({directoryStat.st_dev, directoryStat.st_ino});
    for (auto it = first; it != last; ++it) {
        it->second->searched = true;
        it->second->searchRead = entries;
    }
}

}  // namespace os2cp

using namespace os2cp;

USHORT APIENTRY Os2OpenWalkTop(PSZ pszDir, BOOL fCrossMounts, PHWALKDIR phwd)
{
    if (!pszDir || !phwd)
        return ERROR_INVALID_PARAMETER;
    *phwd = nullptr;
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszDir, hostPath))
        return rc;
    const int fd = RetryEintr([&] { return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::SearchDirectory);
    struct stat identity;
    unsigned long long mount = 0;
    if (int error = IdentityOf(fd, identity, mount)) {
        close(fd);
        return HostError(error, HostContext::PathPart);
    }
    return Hold(fd, identity, mount, fCrossMounts != FALSE, phwd);
}

USHORT APIENTRY Os2ListWalkDir(HWALKDIR hwd, PFNWALKENTRY pfnEach, PVOID pContext)
{
    return Os2ListWalkDirAndUnlisted(hwd, pfnEach, pContext, nullptr, nullptr);
}

USHORT APIENTRY Os2ListWalkDirAndUnlisted(HWALKDIR hwd, PFNWALKENTRY pfnEach, PVOID pContext,
                                          PFNUNLISTED pfnUnlisted, PVOID pUnlistedContext)
{
    if (!hwd || !pfnEach)
        return ERROR_INVALID_PARAMETER;
    std::vector<HostDirEntry> read;
    if (const int error = EntriesOf(*hwd, read))
        return HostError(error, HostContext::SearchDirectory);
    if (pfnUnlisted)
        UnlistedAmong(hwd->directory.get(), read, "*.*", pfnUnlisted, pUnlistedContext);
    std::vector<Listed> listed;
    for (const HostDirEntry &entry : read) {
        if (entry.host == "." || entry.host == "..")
            continue;
        std::string cp437;
        const bool nameable = NameableHostName(entry.host, cp437);
        const USHORT usKind = KindOf(*hwd, entry, cp437, nameable);
        // Files that a search never lists (hidden, unnameable) take no part, not even as a
        // name that a directory of the other side meets.
        if (usKind == WALK_OTHER && (!nameable || entry.host[0] == '.'))
            continue;
        Listed one{entry.host, {}};
        one.entry.usKind = usKind;
        if (!nameable) {
            // The name as the code page can show it, for the line that says why it is not walked.
            cp437.clear();
            for (unsigned char ch : std::string_view(entry.host))
                cp437 += ch < 0x80 ? static_cast<char>(ch) : '?';
        }
        PutName(one.entry.achName, sizeof one.entry.achName, cp437);
        listed.push_back(std::move(one));
    }
    // The platform's order of names, in which the large entries keep their places and only
    // pointers to them move; of names that fold alike the first in byte order is the one that
    // resolution reaches, and the others are its twins.
    std::vector<Listed *> order;
    order.reserve(listed.size());
    for (Listed &one : listed)
        order.push_back(&one);
    std::sort(order.begin(), order.end(),
              [](const Listed *a, const Listed *b) { return NameLess(a->entry.achName, b->entry.achName); });
    const Listed *visible = nullptr;
    for (Listed *place : order) {
        Listed &one = *place;
        const bool twin = visible && visible->entry.usKind != WALK_UNNAMEABLE && one.entry.usKind != WALK_UNNAMEABLE &&
                          CompareFolded(visible->entry.achName, one.entry.achName) == 0;
        if (twin) {
            if (one.entry.usKind == WALK_OTHER)
                continue;
            one.entry.usKind = WALK_TWIN;
            PutName(one.entry.achVisible, sizeof one.entry.achVisible, visible->entry.achName);
        } else {
            visible = &one;
        }
        if (!pfnEach(&one.entry, pContext))
            break;
    }
    return NO_ERROR;
}

USHORT APIENTRY Os2ListWalkUnlisted(HWALKDIR hwd, PFNUNLISTED pfnEach, PVOID pContext)
{
    if (!hwd || !pfnEach)
        return ERROR_INVALID_PARAMETER;
    const int fd = RetryEintr([&] { return openat(hwd->directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::SearchDirectory);
    return ListUnlistedIn(fd, "*.*", pfnEach, pContext);
}

USHORT APIENTRY Os2OpenWalkDir(HWALKDIR hwdParent, PCSZ pszName, PHWALKDIR phwd)
{
    if (!hwdParent || !phwd)
        return ERROR_INVALID_PARAMETER;
    *phwd = nullptr;
    std::string host;
    if (!HostNameOf(pszName, host))
        return ERROR_INVALID_NAME;
    const int fd = RetryEintr([&] {
        return openat(hwdParent->directory.get(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0)
        return HostError(errno, HostContext::EnterDirectory);
    struct stat identity;
    unsigned long long mount = 0;
    if (int error = IdentityOf(fd, identity, mount)) {
        close(fd);
        return HostError(error, HostContext::PathPart);
    }
    // A mount put in its place since the listing is as foreign as one listed.
    if (mount != hwdParent->topMount && !hwdParent->crossMounts) {
        close(fd);
        return ERROR_DIR_CHANGED;
    }
    return Hold(fd, identity, hwdParent->topMount, hwdParent->crossMounts, phwd);
}

USHORT APIENTRY Os2MakeWalkDir(HWALKDIR hwdParent, PCSZ pszName, HWALKDIR hwdSource, PHWALKDIR phwd)
{
    if (!hwdParent || !hwdSource || !phwd)
        return ERROR_INVALID_PARAMETER;
    *phwd = nullptr;
    std::string host;
    if (!HostNameOf(pszName, host))
        return ERROR_INVALID_NAME;
    const int parent = hwdParent->directory.get();
    // The parent must still be a directory in the tree: one removed meanwhile takes no entry.
    struct stat parentNow;
    if (fstat(parent, &parentNow) != 0)
        return HostError(errno, HostContext::PathPart);
    if (!SameFile(parentNow, hwdParent->identity) || parentNow.st_nlink == 0)
        return ERROR_DIR_CHANGED;
    // Private until its files are in: the source's bits are given once the walk leaves it,
    // so that a directory whose source may not be written still takes its copies.
    if (mkdirat(parent, host.c_str(), 0700) != 0)
        return HostError(errno, HostContext::Create);
    const int fd = RetryEintr(
        [&] { return openat(parent, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::EnterDirectory);
    struct stat identity;
    if (fstat(fd, &identity) != 0) {
        const int error = errno;
        close(fd);
        return HostError(error, HostContext::PathPart);
    }
    HWALKDIR made = nullptr;
    if (USHORT rc = Hold(fd, identity, hwdParent->topMount, hwdParent->crossMounts, &made))
        return rc;
    const struct timespec stamps[2] = {hwdSource->identity.st_atim, hwdSource->identity.st_mtim};
    USHORT rc = futimens(fd, stamps) == 0 ? NO_ERROR : HostError(errno);
    // The new entry is on disk before anything is said of a file in it.
    if (rc == NO_ERROR)
        rc = FlushDirectory(parent);
    if (rc != NO_ERROR) {
        delete made;
        return rc;
    }
    *phwd = made;
    return NO_ERROR;
}

USHORT APIENTRY Os2FinishWalkDir(HWALKDIR hwdMade, HWALKDIR hwdSource)
{
    if (!hwdMade || !hwdSource)
        return ERROR_INVALID_PARAMETER;
    const int fd = hwdMade->directory.get();
    if (RulesOf(fd, hwdMade->identity.st_dev).keepsPermissionBits &&
        fchmod(fd, hwdSource->identity.st_mode & 0777) != 0)
        return HostError(errno);
    const struct timespec stamps[2] = {hwdSource->identity.st_atim, hwdSource->identity.st_mtim};
    if (futimens(fd, stamps) != 0)
        return HostError(errno);
    return FlushDirectory(fd);
}

USHORT APIENTRY Os2QueryWalkIdentity(HWALKDIR hwd, PDIRIDENTITY pdid)
{
    if (!hwd || !pdid)
        return ERROR_INVALID_PARAMETER;
    EncodeIdentity(hwd->identity, *pdid);
    return NO_ERROR;
}

VOID APIENTRY Os2CloseWalkDir(HWALKDIR hwd)
{
    if (hwd)
        Unregister(hwd);
    delete hwd;
}

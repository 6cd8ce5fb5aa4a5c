// What the file system of a directory guarantees, decided once per file system from its
// type, for every rule of the layer that depends on it; and the stat that asks the file
// system itself rather than a cache of the kernel's.
#include "cpprivate.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unordered_map>

namespace os2cp {

namespace {

// File systems whose every change passes through this kernel, so that a watch sees it.
constexpr __fsword_t kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC,  XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC,     TMPFS_MAGIC,          RAMFS_MAGIC,
    F2FS_SUPER_MAGIC,  MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC,     OVERLAYFS_SUPER_MAGIC, NILFS_SUPER_MAGIC,
    REISERFS_SUPER_MAGIC,
    0x7366746e,  // ntfs3
    0x3153464a,  // jfs
};

// File systems that fold case themselves: a name is found under any spelling. The kernel's
// SMB clients are among them, as the servers they speak to fold case.
constexpr __fsword_t kCaseFoldingFileSystems[] = {
    MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC,
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
};

// File systems reached through a server or a daemon, which others change too: the kernel
// keeps a cache of their attributes, their locks may stay on this machine or this mount, a
// rename over a name may be made in steps that a failure leaves half done, and the inode
// numbers may be the daemon's own for a name (sshfs numbers its entries by path, so a link
// gets a number of its own).
constexpr __fsword_t kServedFileSystems[] = {
    0x65735546,  // FUSE
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x01021997,  // 9P
};

// File systems that hold no permission bits of their own: FAT and exFAT, and the shares
// whose bits the mount's options make up.
constexpr __fsword_t kNoPermissionBitsFileSystems[] = {
    MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC,
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
};

template <size_t N>
bool Holds(const __fsword_t (&types)[N], __fsword_t type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

FileSystemRules RulesOfType(__fsword_t type)
{
    FileSystemRules rules;
    rules.changesSeenHere = Holds(kLocalFileSystems, type);
    rules.foldsCase = Holds(kCaseFoldingFileSystems, type);
    const bool served = Holds(kServedFileSystems, type);
    rules.attributesFresh = !served;
    rules.locksSeenEverywhere = !served;
    rules.renameReplacesAtomically = !served;
    rules.inodesStable = !served;
    rules.keepsPermissionBits = !Holds(kNoPermissionBitsFileSystems, type);
    return rules;
}

// What nothing is known of: the rules that assume the least.
constexpr FileSystemRules kUnknownRules = {false, false, false, false, false, false, false};

// The rules of each mounted file system met so far, by its device. A device number names
// one mount while it is mounted; the few that a long process meets are kept.
struct RulesCache {
    std::mutex lock;
    std::unordered_map<dev_t, FileSystemRules> byDevice;
};

// Never destroyed, for threads that copy while the process ends.
RulesCache &TheRules()
{
    static RulesCache *cache = new RulesCache;
    return *cache;
}

}  // namespace

FileSystemRules RulesOf(int fd, dev_t device)
{
    RulesCache &cache = TheRules();
    {
        std::lock_guard guard(cache.lock);
        auto it = cache.byDevice.find(device);
        if (it != cache.byDevice.end())
            return it->second;
    }
    struct statfs fileSystem;
    if (fstatfs(fd, &fileSystem) != 0)
        return kUnknownRules;
    const FileSystemRules rules = RulesOfType(fileSystem.f_type);
    std::lock_guard guard(cache.lock);
    cache.byDevice[device] = rules;
    return rules;
}

FileSystemRules RulesOf(int fd)
{
    struct stat self;
    if (fstat(fd, &self) != 0)
        return kUnknownRules;
    return RulesOf(fd, self.st_dev);
}

// Where the file system keeps no cache the flag costs nothing; where the kernel keeps one
// (FUSE, NFS, SMB), it makes the kernel ask the file system. An entry that the kernel kept
// but that the server now holds as another kind of entry (a file replaced by a directory
// there) is dropped by FUSE with EIO at that question; asked once more, the kernel looks the
// name up anew and answers what is there now.
int StatFresh(int directory, const char *name, int flags, struct stat &out)
{
    struct statx fresh;
    const auto ask = [&] { return statx(directory, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh); };
    if (ask() != 0 && (errno != EIO || ask() != 0))
        return errno;
    StatFromStatx(fresh, out);
    return 0;
}

void StatFromStatx(const struct statx &fresh, struct stat &out)
{
    out = {};
    out.st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
    out.st_ino = fresh.stx_ino;
    out.st_mode = fresh.stx_mode;
    out.st_nlink = fresh.stx_nlink;
    out.st_uid = fresh.stx_uid;
    out.st_gid = fresh.stx_gid;
    out.st_rdev = makedev(fresh.stx_rdev_major, fresh.stx_rdev_minor);
    out.st_size = static_cast<off_t>(fresh.stx_size);
    out.st_blksize = static_cast<blksize_t>(fresh.stx_blksize);
    out.st_blocks = static_cast<blkcnt_t>(fresh.stx_blocks);
    out.st_atim = {fresh.stx_atime.tv_sec, fresh.stx_atime.tv_nsec};
    out.st_mtim = {fresh.stx_mtime.tv_sec, fresh.stx_mtime.tv_nsec};
    out.st_ctim = {fresh.stx_ctime.tv_sec, fresh.stx_ctime.tv_nsec};
}

}  // namespace os2cp

// Name resolution: platform paths to host paths, a cache of directory listings, Os2ComparePaths.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace os2cp {

namespace {

// What the platform can see of one host directory: for each case-folded name the one
// visible spelling (the first in byte order), which every spelling of the name reaches.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {};
    struct timespec changed = {};
    // A listing read in the same clock tick as the directory's last change may miss an
    // entry made in that tick; it is read again at its next use.
    bool trusted = false;
    std::unordered_map<std::string, std::string> visible;
};

constexpr size_t kMaxCachedListings = 256;

struct ListingCache {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;
};

// Never destroyed, for threads that resolve names while the process ends.
ListingCache &TheCache()
{
    static ListingCache *cache = new ListingCache;
    return *cache;
}

std::unordered_map<std::string, std::shared_ptr<const Listing>> &Cache()
{
    return TheCache().listings;
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool StillValid(const Listing &listing, const struct stat &directoryStat)
{
    return listing.trusted && listing.device == directoryStat.st_dev && listing.inode == directoryStat.st_ino &&
           SameTime(listing.modified, directoryStat.st_mtim) && SameTime(listing.changed, directoryStat.st_ctim);
}

// Reads a host directory into a listing; answers 0 or the host error.
int ReadListing(const std::string &hostDir, Listing &listing)
{
    // The coarse clock is the one the file systems stamp changes with.
    struct timespec readStart;
    clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
    int fd = RetryEintr([&] { return open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return error;
    }
    struct stat directoryStat;
    if (fstat(fd, &directoryStat) != 0) {
        int error = errno;
        closedir(dir);
        return error;
    }
    listing.device = directoryStat.st_dev;
    listing.inode = directoryStat.st_ino;
    listing.modified = directoryStat.st_mtim;
    listing.changed = directoryStat.st_ctim;
    listing.trusted = Before(directoryStat.st_mtim, readStart) && Before(directoryStat.st_ctim, readStart);
    std::string cp437;
    errno = 0;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !NameableHostName(name, cp437))
            continue;
        std::string folded = FoldName(name);
        auto [it, inserted] = listing.visible.emplace(folded, name);
        if (!inserted && name < it->second)
            it->second = std::move(name);
    }
    int error = errno;
    closedir(dir);
    return error;
}

// The listing of a host directory whose stat is known: from the cache when still valid.
int ListingOf(const std::string &hostDir, const struct stat &directoryStat, std::shared_ptr<const Listing> &out)
{
    {
        std::lock_guard guard(TheCache().lock);
        auto it = Cache().find(hostDir);
        if (it != Cache().end() && StillValid(*it->second, directoryStat)) {
            out = it->second;
            return 0;
        }
    }
    auto listing = std::make_shared<Listing>();
    if (int error = ReadListing(hostDir, *listing))
        return error;
    out = listing;
    std::lock_guard guard(TheCache().lock);
    if (Cache().size() >= kMaxCachedListings)
        Cache().clear();
    Cache()[hostDir] = std::move(listing);
    return 0;
}

USHORT LookupNameIn(const std::string &hostDir, const struct stat &directoryStat, const std::string &component,
                    bool &found, std::string &hostName)
{
    std::string written = Cp437ToUtf8(component);
    std::shared_ptr<const Listing> listing;
    int error = ListingOf(hostDir, directoryStat, listing);
    if (error == EACCES) {
        // A directory that may be searched but not read: only the exact name can be found.
        struct stat entryStat;
        found = fstatat(AT_FDCWD, HostJoin(hostDir, written).c_str(), &entryStat, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && errno != ENOENT)
            return HostPathError(errno);
        hostName = written;
        return NO_ERROR;
    }
    if (error != 0)
        return HostPathError(error);
    auto it = listing->visible.find(FoldName(written));
    found = it != listing->visible.end();
    hostName = found ? it->second : written;
    return NO_ERROR;
}

}  // namespace

std::string HostJoin(const std::string &dir, const std::string &name)
{
    if (name.empty())
        return dir;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

USHORT LookupName(const std::string &hostDir, const std::string &component, bool &found, std::string &hostName)
{
    struct stat directoryStat;
    if (stat(hostDir.c_str(), &directoryStat) != 0)
        return HostPathError(errno);
    return LookupNameIn(hostDir, directoryStat, component, found, hostName);
}

USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out)
{
    std::string hostPath;
    if (!DriveRoot(path.drive, hostPath))
        return ERROR_INVALID_DRIVE;
    struct stat directoryStat;
    if (stat(hostPath.c_str(), &directoryStat) != 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_READY;
    if (!S_ISDIR(directoryStat.st_mode))
        return ERROR_NOT_READY;
    out.hostNames.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string &component = path.components[i];
        if (IsWildcard(component) || IsUnnameable(component))
            return ERROR_PATH_NOT_FOUND;
        bool found = false;
        std::string hostName;
        if (USHORT rc = LookupNameIn(hostPath, directoryStat, component, found, hostName))
            return rc;
        if (!found)
            return ERROR_PATH_NOT_FOUND;
        std::string next = HostJoin(hostPath, hostName);
        if (stat(next.c_str(), &directoryStat) != 0)
            return HostPathError(errno);
        if (!S_ISDIR(directoryStat.st_mode))
            return ERROR_PATH_NOT_FOUND;
        std::string cp437;
        Utf8ToCp437(hostName, cp437);
        out.hostNames.push_back(std::move(cp437));
        hostPath = std::move(next);
    }
    out.hostPath = std::move(hostPath);
    return NO_ERROR;
}

USHORT ResolveEntry(const PlatformPath &path, ResolvedEntry &out)
{
    if (path.components.empty()) {
        out.exists = true;
        out.hostName.clear();
        return ResolveDirectory(path, 0, out.directory);
    }
    if (USHORT rc = ResolveDirectory(path, path.components.size() - 1, out.directory))
        return rc;
    const std::string &last = path.components.back();
    if (IsWildcard(last) || IsUnnameable(last))
        return ERROR_FILE_NOT_FOUND;
    return LookupName(out.directory.hostPath, last, out.exists, out.hostName);
}

USHORT ResolveName(PCSZ name, ResolvedEntry &out)
{
    PlatformPath path;
    if (USHORT rc = ParsePlatformPath(name, path))
        return rc;
    return ResolveEntry(path, out);
}

USHORT ResolveExisting(PCSZ name, std::string &hostPath)
{
    ResolvedEntry entry;
    if (USHORT rc = ResolveName(name, entry))
        return rc;
    if (!entry.exists)
        return ERROR_FILE_NOT_FOUND;
    hostPath = HostJoin(entry.directory.hostPath, entry.hostName);
    return NO_ERROR;
}

}  // namespace os2cp

using namespace os2cp;

namespace {

USHORT IdentityOf(PSZ pszPath, struct stat &identity)
{
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszPath, hostPath))
        return rc;
    if (stat(hostPath.c_str(), &identity) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostError(errno);
    return NO_ERROR;
}

}  // namespace

// Answers whether two existing platform paths name one host object (same device and
// inode), links followed; or the resolution's code for the first path that fails.
USHORT APIENTRY Os2ComparePaths(PSZ pszPath1, PSZ pszPath2, PBOOL pfSame)
{
    if (!pszPath1 || !pszPath2 || !pfSame)
        return ERROR_INVALID_PARAMETER;
    struct stat first, second;
    if (USHORT rc = IdentityOf(pszPath1, first))
        return rc;
    if (USHORT rc = IdentityOf(pszPath2, second))
        return rc;
    *pfSame = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return NO_ERROR;
}

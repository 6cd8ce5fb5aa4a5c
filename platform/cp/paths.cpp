// Platform paths: parsing, resolution to host paths, Os2ComparePaths, Os2QueryWithin and
// Os2QueryListedName.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace os2cp {

namespace {

// Splits a platform path at backslashes into `components`, applying "." and "..".
void AppendComponents(std::string_view rest, std::vector<std::string> &components)
{
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view name = rest.substr(start, end - start);
        if (name == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!name.empty() && name != ".") {
            components.emplace_back(name);
        }
        start = end + 1;
    }
}

}  // namespace

bool HoldsEmptyComponent(std::string_view spec)
{
    return spec.find("\\\\") != std::string_view::npos;
}

USHORT ParsePlatformPath(PCSZ spec, PlatformPath &out)
{
    if (!spec)
        return ERROR_INVALID_PARAMETER;
    const USHORT maxPath = MaxPathLength();
    if (std::strlen(spec) + 1 > maxPath)
        return ERROR_FILENAME_EXCED_RANGE;
    std::string_view rest = spec;
    int drive = kCurrentDrive;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = FoldChar(rest[0]);
        if (letter < 'A' || letter > 'Z')
            return ERROR_INVALID_DRIVE;
        drive = letter - 'A';
        rest.remove_prefix(2);
    }
    std::vector<std::string> components;
    if (!StartOfPath(drive, !rest.empty() && rest[0] == '\\', components))
        return ERROR_INVALID_DRIVE;
    if (HoldsEmptyComponent(rest))
        return ERROR_PATH_NOT_FOUND;
    out.drive = drive;
    out.components = std::move(components);
    AppendComponents(rest, out.components);
    size_t length = 3;
    for (const std::string &component : out.components) {
        if (component.size() > kMaxComponent || Cp437ToUtf8(component).size() > kMaxComponent)
            return ERROR_FILENAME_EXCED_RANGE;
        length += component.size() + 1;
    }
    if (length > maxPath)
        return ERROR_FILENAME_EXCED_RANGE;
    return NO_ERROR;
}

void SplitSpecification(std::string_view spec, std::string &directory, std::string &pattern)
{
    size_t start = (spec.size() >= 2 && spec[1] == ':') ? 2 : 0;
    size_t slash = spec.rfind('\\');
    if (slash == std::string_view::npos || slash < start) {
        directory = spec.substr(0, start);
        pattern = spec.substr(start);
    } else {
        directory = spec.substr(0, slash == start ? slash + 1 : slash);
        pattern = spec.substr(slash + 1);
    }
}

namespace {

// Looks the name as written up in the host directory itself, whatever the listing holds:
// `there` tells whether the host finds an entry under it. Only a name that is not there
// (ENOENT) is one that the host lacks; any other error stops the lookup with its code, so
// that a share that went away is never taken for a directory without the name.
USHORT LookUpWritten(const std::string &hostDir, const std::string &written, bool &there)
{
    struct stat entryStat;
    const int error = StatFresh(AT_FDCWD, HostJoin(hostDir, written).c_str(), AT_SYMLINK_NOFOLLOW, entryStat);
    there = error == 0;
    return error == 0 || error == ENOENT ? NO_ERROR : HostError(error, HostContext::PathPart);
}

// Resolution follows the host where the host folds more than the platform. A name without a
// visible name that folds alike by the platform's rule reaches the one visible name that
// folds alike with it when every letter with two cases is folded (exFAT holds café.txt and
// CAFÉ.TXT as one name), but only where the host itself finds an entry under the name as
// written, which proves that its file system folds the two alike: a case-sensitive file
// system finds nothing there, and the name stays new. Where several visible names fold so,
// none is taken for the file. A file system in user space may number each spelling it is
// asked for apart, so two spellings cannot be told to be one file by their inodes; the rule
// needs no number. It costs one lstat, and only for a name that the platform's rule leaves
// unmatched and that one such visible name folds alike with. `watched` tells whether the name
// was found as a visible name of a listing that a watch keeps current.
USHORT LookupNameIn(const std::string &hostDir, const struct stat &directoryStat, const std::string &component,
                    bool &found, std::string &hostName, bool &watched)
{
    const std::string written = Cp437ToUtf8(component);
    std::string wider;
    const bool foldsWider = FoldEveryCase(component, wider);
    ListedName listed;
    int error = LookUpListed(hostDir, directoryStat, FoldName(written), foldsWider ? &wider : nullptr, listed);
    found = listed.found;
    hostName = found ? listed.host : written;
    watched = error == 0 && listed.found && listed.watched;
    const std::vector<std::string> &alike = listed.alike;
    if (error == 0 && alike.size() == 1) {
        bool there = false;
        if (USHORT rc = LookUpWritten(hostDir, written, there))
            return rc;
        if (there) {
            found = true;
            hostName = alike.front();
        }
    }
    if (error == EACCES) {
        // A directory that may be searched but not read: only the exact name can be found.
        hostName = written;
        return LookUpWritten(hostDir, written, found);
    }
    if (error != 0)
        return HostError(error, HostContext::PathPart);
    return NO_ERROR;
}

}  // namespace

std::string HostJoin(const std::string &dir, const std::string &name)
{
    if (name.empty())
        return dir;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

namespace {

// ResolveDirectory, also answering the stat of the directory reached. The part of a path that
// a resolution whose directories have kept their names since reached is taken again for one
// stat of its host path (RecallResolution): a walk resolves the sides of each pass several
// times, each below the directory of the pass before.
USHORT ResolveDirectoryStat(const PlatformPath &path, size_t count, ResolvedDirectory &out,
                            struct stat &directoryStat)
{
    std::string hostPath;
    if (!DriveRoot(path.drive, hostPath))
        return ERROR_INVALID_DRIVE;
    const std::string root = hostPath;
    ReportsTakenOnce once;
    const uint64_t changes = count > 0 ? ListingChanges() : 0;
    const size_t recalled = count > 0 ? RecallResolution(path, count, root, changes, out, directoryStat) : 0;
    if (recalled == count && count > 0)
        return NO_ERROR;
    bool everyWatched = true;
    if (recalled > 0) {
        hostPath = out.hostPath;
    } else {
        if (int error = StatFresh(AT_FDCWD, hostPath.c_str(), 0, directoryStat))
            return HostError(error, HostContext::DriveRoot);
        if (!S_ISDIR(directoryStat.st_mode))
            return ERROR_NOT_READY;
        out.hostNames.clear();
    }
    for (size_t i = recalled; i < count; ++i) {
        const std::string &component = path.components[i];
        if (IsWildcard(component) || IsUnnameable(component))
            return ERROR_PATH_NOT_FOUND;
        bool found = false, watched = false;
        std::string hostName;
        if (USHORT rc = LookupNameIn(hostPath, directoryStat, component, found, hostName, watched))
            return rc;
        everyWatched = everyWatched && watched;
        if (!found)
            return ERROR_PATH_NOT_FOUND;
        std::string next = HostJoin(hostPath, hostName);
        if (int error = StatFresh(AT_FDCWD, next.c_str(), 0, directoryStat))
            return HostError(error, HostContext::PathPart);
        if (!S_ISDIR(directoryStat.st_mode))
            return ERROR_PATH_NOT_FOUND;
        std::string cp437;
        Utf8ToCp437(hostName, cp437);
        out.hostNames.push_back(std::move(cp437));
        hostPath = std::move(next);
    }
    out.hostPath = std::move(hostPath);
    if (count > 0 && everyWatched)
        RememberResolution(path, count, root, changes, out, directoryStat);
    return NO_ERROR;
}

}  // namespace

USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out, struct stat &directoryStat)
{
    return ResolveDirectoryStat(path, count, out, directoryStat);
}

USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out)
{
    struct stat directoryStat;
    return ResolveDirectoryStat(path, count, out, directoryStat);
}

USHORT ResolveEntry(const PlatformPath &path, ResolvedEntry &out)
{
    ReportsTakenOnce once;
    if (path.components.empty()) {
        out.exists = true;
        out.hostName.clear();
        return ResolveDirectory(path, 0, out.directory);
    }
    struct stat directoryStat;
    if (USHORT rc = ResolveDirectoryStat(path, path.components.size() - 1, out.directory, directoryStat))
        return rc;
    return LookUpEntry(out.directory.hostPath, directoryStat, path.components.back(), out.exists, out.hostName);
}

USHORT LookUpEntry(const std::string &hostDir, const struct stat &directoryStat, const std::string &component,
                   bool &exists, std::string &hostName)
{
    if (IsWildcard(component) || IsUnnameable(component))
        return ERROR_FILE_NOT_FOUND;
    bool watched = false;
    return LookupNameIn(hostDir, directoryStat, component, exists, hostName, watched);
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
    if (int error = StatFresh(AT_FDCWD, hostPath.c_str(), 0, identity))
        return HostError(error);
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

// Answers whether one existing directory is another or lies below it: from the directory,
// its parents are walked up as the kernel reaches them ("..", so links inside the path are
// followed and mount points crossed) until the other one or the host's root is met.
USHORT APIENTRY Os2QueryWithin(PSZ pszDir, PSZ pszOuter, PBOOL pfWithin)
{
    if (!pszDir || !pszOuter || !pfWithin)
        return ERROR_INVALID_PARAMETER;
    *pfWithin = FALSE;
    std::string dirPath, outerPath;
    if (USHORT rc = ResolveExisting(pszDir, dirPath))
        return rc;
    if (USHORT rc = ResolveExisting(pszOuter, outerPath))
        return rc;
    struct stat outer, here;
    if (int error = StatFresh(AT_FDCWD, outerPath.c_str(), 0, outer))
        return HostError(error, HostContext::PathPart);
    if (!S_ISDIR(outer.st_mode))
        return ERROR_PATH_NOT_FOUND;
    Descriptor directory(RetryEintr([&] { return open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.get() < 0)
        return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : HostError(errno, HostContext::PathPart);
    if (fstat(directory.get(), &here) != 0)
        return HostError(errno, HostContext::PathPart);
    for (;;) {
        if (SameFile(here, outer)) {
            *pfWithin = TRUE;
            return NO_ERROR;
        }
        Descriptor parent(
            RetryEintr([&] { return openat(directory.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        struct stat above;
        if (parent.get() < 0 || fstat(parent.get(), &above) != 0)
            return HostError(errno, HostContext::PathPart);
        if (SameFile(above, here))
            return NO_ERROR;  // the root: its parent is itself
        here = above;
        directory.reset(parent.release());
    }
}

// Answers the name under which a directory lists what a path reaches: the visible name that
// folds alike with the last component by the platform's rule, or the one that the
// directory's file system holds the component as (see LookupNameIn). 2 when the path reaches
// no listed name (a drive's root included); 206, with an empty text, when the name does not
// fit cbListed.
USHORT APIENTRY Os2QueryListedName(PSZ pszPath, PSZ pszListed, USHORT cbListed)
{
    if (!pszPath || !pszListed || cbListed == 0)
        return ERROR_INVALID_PARAMETER;
    pszListed[0] = '\0';
    ResolvedEntry entry;
    if (USHORT rc = ResolveName(pszPath, entry))
        return rc;
    std::string listed;
    if (!entry.exists || entry.hostName.empty() || !Utf8ToCp437(entry.hostName, listed))
        return ERROR_FILE_NOT_FOUND;
    if (listed.size() + 1 > cbListed)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pszListed, listed.c_str(), listed.size() + 1);
    return NO_ERROR;
}

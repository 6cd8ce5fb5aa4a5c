// Drives and current directories: the drive table, DosQCurDisk, DosSelectDisk, DosQCurDir, DosChDir.
#include "cpprivate.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace os2cp {

namespace {

// The drive map and the current position. Any thread may use it: the roots are fixed once
// read and are read without the lock; the current drive and the current directories are
// read and changed under the lock.
struct DriveTable {
    std::array<std::optional<std::string>, kDriveCount> roots;
    std::string fault;
    std::mutex lock;
    int currentDrive = 0;
    std::array<std::vector<std::string>, kDriveCount> currentDirectories;
};

// Reads OS2_DRIVES. A map with a fault maps nothing; the fault waits for the start-up check.
void ReadDriveMap(DriveTable &table)
{
    DriveMap map = ParseDriveMap(std::getenv("OS2_DRIVES"));
    table.roots = std::move(map.roots);
    table.fault = std::move(map.fault);
}

std::string CanonicalPath(const std::string &path)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

// The rest of `path` below `root`, when root is a prefix of it at a component boundary.
std::optional<std::string> RestBelow(const std::string &path, const std::string &root)
{
    if (root == "/")
        return path.substr(1);
    if (path == root)
        return std::string();
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return std::nullopt;
}

// The platform components of a host path below a drive's root; none when a component
// cannot be named or the whole does not fit the maximum path length.
std::optional<std::vector<std::string>> PlatformComponents(const std::string &rest)
{
    std::vector<std::string> components;
    size_t length = 3;  // "X:\"
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start) {
            std::string name;
            if (!NameableHostName(rest.substr(start, end - start), name))
                return std::nullopt;
            length += name.size() + (components.empty() ? 0 : 1);
            components.push_back(std::move(name));
        }
        start = end + 1;
    }
    if (length + 1 > MaxPathLength())
        return std::nullopt;
    return components;
}

// The drive whose directory holds an absolute host path, the deepest where mapped
// directories lie inside each other, and the rest of the path below it. Each root is tried
// as the map gives it and as its links lead, for the host's own paths are the latter.
struct HostPlace {
    int drive = 0;
    std::string rest;
};

std::optional<HostPlace> DriveHolding(const DriveTable &table, const std::string &path)
{
    size_t bestLength = 0;
    std::optional<HostPlace> best;
    for (int drive = 0; drive < kDriveCount; ++drive) {
        if (!table.roots[drive])
            continue;
        for (const std::string &root : {*table.roots[drive], CanonicalPath(*table.roots[drive])}) {
            std::optional<std::string> rest = RestBelow(path, root);
            if (rest && (!best || root.size() > bestLength)) {
                best = HostPlace{drive, std::move(*rest)};
                bestLength = root.size();
            }
        }
    }
    return best;
}

// Start-up position: the drive whose directory is the longest prefix of the host working
// directory, at the rest of it; other drives at their roots. Without such a drive, the
// first mapped drive at its root. With no drive mapped (a map with a fault), drive C is
// current and every call that names a drive answers 15.
void ReadStartPosition(DriveTable &table)
{
    std::optional<int> first;
    for (int drive = 0; drive < kDriveCount && !first; ++drive) {
        if (table.roots[drive])
            first = drive;
    }
    table.currentDrive = first.value_or('C' - 'A');

    std::vector<char> buffer(PATH_MAX + 1);
    if (!getcwd(buffer.data(), buffer.size()))
        return;
    std::optional<HostPlace> place = DriveHolding(table, buffer.data());
    if (!place)
        return;
    table.currentDrive = place->drive;
    if (auto components = PlatformComponents(place->rest))
        table.currentDirectories[place->drive] = std::move(*components);
}

// Read at the first use; never destroyed, for threads that outlive the exit handlers.
DriveTable &Drives()
{
    static DriveTable *table = [] {
        auto *drives = new DriveTable;
        ReadDriveMap(*drives);
        ReadStartPosition(*drives);
        return drives;
    }();
    return *table;
}

bool Mapped(int drive)
{
    return drive >= 0 && drive < kDriveCount && Drives().roots[drive].has_value();
}

std::string JoinComponents(const std::vector<std::string> &components)
{
    std::string joined;
    for (const std::string &component : components) {
        if (!joined.empty())
            joined += '\\';
        joined += component;
    }
    return joined;
}

}  // namespace

const std::string &DriveMapFault()
{
    return Drives().fault;
}

bool DriveHoldingHostPath(const std::string &path, int &drive, std::string &rest)
{
    std::optional<HostPlace> place = DriveHolding(Drives(), path);
    if (!place)
        return false;
    drive = place->drive;
    rest = std::move(place->rest);
    return true;
}

bool DriveRoot(int drive, std::string &hostRoot)
{
    if (!Mapped(drive))
        return false;
    hostRoot = *Drives().roots[drive];
    return true;
}

bool StartOfPath(int &drive, bool fromRoot, std::vector<std::string> &components)
{
    DriveTable &table = Drives();
    std::lock_guard guard(table.lock);
    if (drive == kCurrentDrive)
        drive = table.currentDrive;
    if (!Mapped(drive))
        return false;
    components.clear();
    if (!fromRoot)
        components = table.currentDirectories[drive];
    return true;
}

}  // namespace os2cp

using namespace os2cp;

// Answers the current drive (1 = A) and the map of mapped drives (bit 0 = A).
USHORT APIENTRY DosQCurDisk(PUSHORT pusDrive, PULONG pulDriveMap)
{
    DriveTable &table = Drives();
    ULONG map = 0;
    for (int drive = 0; drive < kDriveCount; ++drive) {
        if (table.roots[drive])
            map |= 1UL << drive;
    }
    std::lock_guard guard(table.lock);
    if (pusDrive)
        *pusDrive = static_cast<USHORT>(table.currentDrive + 1);
    if (pulDriveMap)
        *pulDriveMap = map;
    return NO_ERROR;
}

// Makes a drive (1 = A) the current one; 15 when its letter is not mapped. A mapped drive
// whose directory is missing can still be selected: the calls that reach it answer 21.
USHORT APIENTRY DosSelectDisk(USHORT usDrive)
{
    int drive = static_cast<int>(usDrive) - 1;
    if (!Mapped(drive))
        return ERROR_INVALID_DRIVE;
    DriveTable &table = Drives();
    std::lock_guard guard(table.lock);
    table.currentDrive = drive;
    return NO_ERROR;
}

// Answers a drive's current directory (0 = the current drive, 1 = A) without a leading
// backslash, in the host's spelling of its names, zero-terminated. When the buffer is too
// small, nothing is written but the size needed, written back through pcbPath, with 206
// (OS/2's buffer-overflow code is not one of this platform's codes).
USHORT APIENTRY DosQCurDir(USHORT usDrive, PSZ pszPath, PUSHORT pcbPath)
{
    if (!pcbPath)
        return ERROR_INVALID_PARAMETER;
    DriveTable &table = Drives();
    std::string text;
    int drive;
    {
        std::lock_guard guard(table.lock);
        drive = usDrive == 0 ? table.currentDrive : static_cast<int>(usDrive) - 1;
        if (!Mapped(drive))
            return ERROR_INVALID_DRIVE;
        text = JoinComponents(table.currentDirectories[drive]);
    }
    struct stat rootStat;
    if (stat(table.roots[drive]->c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return ERROR_NOT_READY;
    size_t needed = text.size() + 1;
    if (!pszPath || *pcbPath < needed) {
        *pcbPath = static_cast<USHORT>(needed);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    std::memcpy(pszPath, text.c_str(), needed);
    return NO_ERROR;
}

// Sets the current directory of the drive a path names, without selecting that drive.
// Answers 0 for a directory (a trailing backslash is accepted); 3 for a missing component,
// an empty one (two backslashes in a row), a component that is not a directory, a dangling
// link, a wildcard or a name that cannot be represented; 5 when the directory cannot be
// searched; 15 for an unmapped letter, 21 for a mapped directory that is missing, 206 for a
// path too long for the platform or the host. The directory is kept in the host's spelling
// of the names it resolved to.
USHORT APIENTRY DosChDir(PSZ pszDir, ULONG ulReserved)
{
    (void)ulReserved;
    PlatformPath path;
    if (USHORT rc = ParsePlatformPath(pszDir, path))
        return rc;
    ResolvedDirectory directory;
    if (USHORT rc = ResolveDirectory(path, path.components.size(), directory))
        return rc;
    if (access(directory.hostPath.c_str(), X_OK) != 0)
        return HostError(errno, HostContext::SearchDirectory);
    DriveTable &table = Drives();
    std::lock_guard guard(table.lock);
    table.currentDirectories[path.drive] = std::move(directory.hostNames);
    return NO_ERROR;
}

// Internal interfaces shared by the files of the Control Program layer.
#pragma once

#include <os2.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace os2cp {

// Host errors. The one table from errno to the platform's codes lives in hosterror.cpp.
USHORT HostError(int error);
// A host error met on the way to a directory or a name in it: a component that is missing
// or not a directory is a path not found (3); the rest maps through the table.
USHORT HostPathError(int error);

// Code page 437 and the host's UTF-8 names.
std::string Cp437ToUtf8(std::string_view text);
// Converts a UTF-8 text to code page 437; false when it is not valid UTF-8 or holds a
// character that the code page lacks.
bool Utf8ToCp437(std::string_view text, std::string &out);

// Case folding of the platform: a-z and A-Z only.
char FoldChar(char ch);
std::string FoldName(std::string_view name);
// Orders names case-insensitively, then by their bytes.
bool NameLess(std::string_view a, std::string_view b);

// A host name that the platform can show and name: valid UTF-8 made of code page 437
// characters, holding none of the platform's separator and wildcard characters. Writes its
// code page 437 form.
bool NameableHostName(std::string_view hostName, std::string &cp437);

// The longest name component, in bytes, in code page 437 and in UTF-8.
constexpr size_t kMaxComponent = 255;

// The maximum path length of DosQSysInfo, terminating zero included.
USHORT MaxPathLength();
// Why OS2_MAXPATH cannot be used (then the length is 260), or an empty text.
const std::string &MaxPathFault();

// The drive map that OS2_DRIVES gives (null: unset, which maps C to the host's root): a
// host directory per mapped letter, or the reason the map cannot be used. A map with a
// fault maps no drive at all, so that a mistake never reaches further than was asked.
constexpr int kDriveCount = 26;
struct DriveMap {
    std::array<std::optional<std::string>, kDriveCount> roots;
    std::string fault;  // code page 437
};
DriveMap ParseDriveMap(const char *value);
// Why the drive map in use cannot be used, or an empty text.
const std::string &DriveMapFault();
// A text from the environment, quoted for a fault: bytes that are not printable ASCII are
// shown as \xNN, so that it reads the same in a box and on a terminal; a long text is cut.
std::string QuoteSetting(std::string_view text);

// A platform path taken apart: the drive (0 = A) and its components from the root, in code
// page 437, with "." and ".." already applied.
struct PlatformPath {
    int drive = 0;
    std::vector<std::string> components;
};

// Parses a platform path against the current drive and its current directory. Answers 15
// for an unmapped letter, 3 for an empty component and 206 for a path or component that
// does not fit.
USHORT ParsePlatformPath(PCSZ spec, PlatformPath &out);
// True when a path holds an empty component: two backslashes in a row, at its start or
// anywhere else. One backslash at the start names the root, and one at the end is accepted
// behind a directory; an empty component names no directory, so a path that holds one
// is refused rather than read as if the component were not there.
bool HoldsEmptyComponent(std::string_view spec);
// The host directory that a drive stands for; false when the letter is not mapped.
bool DriveRoot(int drive, std::string &hostRoot);

// The directory a path names, resolved in the host.
struct ResolvedDirectory {
    std::string hostPath;                // UTF-8 host path
    std::vector<std::string> hostNames;  // the components as the host spells them, code page 437
};

// Resolves the first `count` components of a parsed path as directories. Answers 21 when
// the drive's directory is missing, 3 for a component that is missing, not a directory, a
// dangling link, a wildcard or unnameable, 5 when a directory on the way cannot be searched.
USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out);

// The entry a path names: its directory resolved, its last component looked up.
struct ResolvedEntry {
    ResolvedDirectory directory;
    std::string hostName;  // the existing host name, or the name as written (UTF-8)
    bool exists = false;   // a host entry of this name (case-insensitively) is there
};

// Resolves the directory part of a path and looks up its last component. A path without
// components names the drive's root: it exists, with an empty host name. A last component
// with a wildcard or a character that cannot be named answers 2.
USHORT ResolveEntry(const PlatformPath &path, ResolvedEntry &out);

// Parses a platform name and resolves the entry it names, in one step.
USHORT ResolveName(PCSZ name, ResolvedEntry &out);

// Resolves a platform name that must exist: answers 2 when it does not, and its host path.
USHORT ResolveExisting(PCSZ name, std::string &hostPath);

// Looks a name component up in a host directory: of the host names that fold alike with
// it, the visible one (the first in byte order), whatever the component's own spelling;
// the others cannot be reached. Answers 0 and sets found/hostName, or a code when the
// directory cannot be read at all.
USHORT LookupName(const std::string &hostDir, const std::string &component, bool &found,
                  std::string &hostName);

// Whether a name matches a search pattern: `*` and `?`, letters compared as FoldChar folds
// them, and a pattern ending in ".*" matching names without an extension too.
bool MatchPattern(std::string_view pattern, std::string_view name);

// A name of a host directory, as the host spells it and in code page 437.
struct DirectoryName {
    std::string host;
    std::string cp437;
};

// The names of a host directory that the platform can see, in no order: the nameable
// ones, and of names that fold alike only the visible one. From the same listing that
// resolves names, so that a search never shows a name that resolution would not reach.
USHORT VisibleNames(const std::string &hostDir, std::vector<DirectoryName> &out);

// True when a component holds a wildcard or a character that no name may hold.
bool IsWildcard(std::string_view component);
bool IsUnnameable(std::string_view component);

// Whether this process's open handles let a file be read or written by another route
// (DosCopy): 0, or 32 when a share mode forbids it.
USHORT CheckSharing(dev_t device, ino_t inode, bool reads, bool writes);

// Joins a host directory and a name.
std::string HostJoin(const std::string &dir, const std::string &name);

// File stamps from host times, in UTC, clamped to the range FDATE and FTIME can hold.
void StampFromTime(const struct timespec &time, FDATE &date, FTIME &ftime);

// A host size as a listing gives it (cbFile), held at the largest 32-bit count.
ULONG ClampSize(off_t size);

// Attributes of a host entry from its lstat and (for links) stat results.
USHORT AttributesOf(std::string_view hostName, const struct stat &linkStat, const struct stat *targetStat);

// The directory of the running executable, or an empty string.
std::string ExecutableDirectory();

// Retries a system call interrupted by a signal.
template <typename Call>
auto RetryEintr(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

}  // namespace os2cp

// Directory searches: DosFindFirst, DosFindFirst2, DosFindNext, DosFindClose.
#include "cpprivate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace os2cp {

namespace {

// One entry of a search, complete, so that DosFindNext needs no system call.
struct FoundEntry {
    std::string name;  // code page 437
    FILEFINDBUF info;
};

struct Search {
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

// HDIR_SYSTEM is one handle per thread: listings on two threads never share it, and a
// thread's search goes when the thread ends.
thread_local std::unique_ptr<Search> t_systemSearch;

constexpr HDIR kFirstCreatedHandle = 2;
constexpr HDIR kLastCreatedHandle = 0xFFFE;

// The searches on created handles. Any thread may search: the map and every search in it
// are used under the lock.
struct SearchTable {
    std::mutex lock;
    std::map<HDIR, std::unique_ptr<Search>> searches;
};

// Never destroyed, so that a thread still searching while the process ends finds it.
SearchTable &Searches()
{
    static SearchTable *table = new SearchTable;
    return *table;
}

std::map<HDIR, std::unique_ptr<Search>> &CreatedSearches()
{
    return Searches().searches;
}

FoundEntry MakeEntry(const std::string &cp437Name, USHORT attributes, const struct stat &shown)
{
    FoundEntry entry;
    entry.name = cp437Name;
    std::memset(&entry.info, 0, sizeof entry.info);
    StampFromTime(shown.st_mtim, entry.info.fdateLastWrite, entry.info.ftimeLastWrite);
    entry.info.fdateCreation = entry.info.fdateLastWrite;
    entry.info.ftimeCreation = entry.info.ftimeLastWrite;
    StampFromTime(shown.st_atim, entry.info.fdateLastAccess, entry.info.ftimeLastAccess);
    if (!(attributes & FILE_DIRECTORY)) {
        entry.info.cbFile = ClampSize(shown.st_size);
        entry.info.cbFileAlloc = ClampSize(static_cast<off_t>(shown.st_blocks) * 512);
    }
    entry.info.attrFile = attributes;
    entry.info.cchName = static_cast<UCHAR>(cp437Name.size());
    std::memcpy(entry.info.achName, cp437Name.data(), cp437Name.size());
    return entry;
}

// An entry is listed when every one of its hidden, system and directory bits is asked for.
bool Wanted(USHORT attributes, USHORT requested)
{
    const USHORT special = attributes & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
    return (special & ~requested) == 0;
}

// Lists the visible names of a host directory whose stat was just taken that match, with a
// stat per name that asks the file system (a share's server) rather than the kernel's cache,
// so that the stamps and sizes are the ones the file holds now. An entry that is gone since
// it was listed is left out; one that cannot be examined fails the search with its code (a
// share that went away, a directory that may be read but not searched), as leaving it out
// would show a name that is there as missing.
USHORT ListDirectory(const std::string &hostDir, const struct stat &directoryStat, const std::string &pattern,
                     USHORT requested, std::vector<FoundEntry> &out)
{
    int fd = RetryEintr([&] { return open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::PathPart);
    std::vector<DirectoryName> names;
    if (USHORT rc = SearchedNames(fd, hostDir, directoryStat, names)) {
        close(fd);
        return rc;
    }
    for (const DirectoryName &name : names) {
        if (!MatchPattern(pattern, name.cp437))
            continue;
        struct stat linkStat, targetStat;
        if (int error = StatFresh(fd, name.host.c_str(), AT_SYMLINK_NOFOLLOW, linkStat)) {
            if (error == ENOENT)
                continue;
            close(fd);
            out.clear();
            return HostError(error);
        }
        // A link whose target cannot be reached is shown as a link that leads nowhere.
        const bool link = S_ISLNK(linkStat.st_mode);
        const bool targetKnown = link && StatFresh(fd, name.host.c_str(), 0, targetStat) == 0;
        USHORT attributes = AttributesOf(name.host, linkStat, targetKnown ? &targetStat : nullptr);
        if (Wanted(attributes, requested))
            out.push_back(MakeEntry(name.cp437, attributes, targetKnown ? targetStat : linkStat));
    }
    close(fd);
    // The entries are large: their places are sorted, and each is moved once.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return NameLess(out[a].info.achName, out[b].info.achName); });
    std::vector<FoundEntry> sorted;
    sorted.reserve(out.size());
    for (size_t i : order)
        sorted.push_back(std::move(out[i]));
    out = std::move(sorted);
    return NO_ERROR;
}

// "." and ".." lead a listing of a directory below a drive's root when directories are
// asked for. They are plain directories, not hidden: they are the platform's own entries.
void AddDotEntries(const ResolvedDirectory &directory, const std::string &pattern, USHORT requested,
                   std::vector<FoundEntry> &entries)
{
    if (directory.hostNames.empty() || !(requested & FILE_DIRECTORY))
        return;
    std::vector<FoundEntry> dots;
    std::string parent = directory.hostPath.substr(0, directory.hostPath.rfind('/'));
    if (parent.empty())
        parent.assign(1, '/');
    const std::pair<const char *, const std::string *> candidates[] = {{".", &directory.hostPath}, {"..", &parent}};
    for (const auto &[name, hostPath] : candidates) {
        struct stat shown;
        if (MatchPattern(pattern, name) && StatFresh(AT_FDCWD, hostPath->c_str(), 0, shown) == 0)
            dots.push_back(MakeEntry(name, FILE_DIRECTORY, shown));
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
}

size_t EntrySize(const FoundEntry &entry)
{
    return offsetof(FILEFINDBUF, achName) + entry.name.size() + 1;
}

// Copies up to *pcSearch entries, packed one after the other, into the caller's buffer.
USHORT FillBuffer(Search &search, PVOID buffer, USHORT cbBuf, PUSHORT pcSearch)
{
    const USHORT wanted = *pcSearch;
    *pcSearch = 0;
    if (search.next >= search.entries.size())
        return ERROR_NO_MORE_FILES;
    if (EntrySize(search.entries[search.next]) > cbBuf)
        return ERROR_INVALID_PARAMETER;
    auto *bytes = static_cast<char *>(buffer);
    size_t offset = 0;
    USHORT count = 0;
    while (count < wanted && search.next < search.entries.size()) {
        const FoundEntry &entry = search.entries[search.next];
        size_t size = EntrySize(entry);
        if (offset + size > cbBuf)
            break;
        std::memcpy(bytes + offset, &entry.info, size);
        offset += size;
        ++count;
        ++search.next;
    }
    *pcSearch = count;
    return NO_ERROR;
}

USHORT StartSearch(PSZ pszFSpec, USHORT usAttr, Search &search)
{
    if (std::strlen(pszFSpec) + 1 > MaxPathLength())
        return ERROR_FILENAME_EXCED_RANGE;
    if (HoldsEmptyComponent(pszFSpec))
        return ERROR_PATH_NOT_FOUND;
    std::string directorySpec, pattern;
    SplitSpecification(pszFSpec, directorySpec, pattern);
    if (pattern.size() > kMaxComponent || Cp437ToUtf8(pattern).size() > kMaxComponent)
        return ERROR_FILENAME_EXCED_RANGE;
    PlatformPath path;
    if (USHORT rc = ParsePlatformPath(directorySpec.c_str(), path))
        return rc;
    ReportsTakenOnce once;
    ResolvedDirectory directory;
    struct stat directoryStat;
    if (USHORT rc = ResolveDirectory(path, path.components.size(), directory, directoryStat))
        return rc;
    if (pattern.empty() || IsUnnameable(pattern))
        return ERROR_NO_MORE_FILES;
    if (USHORT rc = ListDirectory(directory.hostPath, directoryStat, pattern, usAttr, search.entries))
        return rc;
    AddDotEntries(directory, pattern, usAttr, search.entries);
    return search.entries.empty() ? ERROR_NO_MORE_FILES : NO_ERROR;
}

HDIR AllocateHandle()
{
    auto &searches = CreatedSearches();
    HDIR candidate = kFirstCreatedHandle;
    for (const auto &[handle, search] : searches) {
        if (handle != candidate)
            break;
        ++candidate;
    }
    return candidate > kLastCreatedHandle ? 0 : candidate;
}

}  // namespace

void EndThreadSearch()
{
    t_systemSearch.reset();
}

}  // namespace os2cp

using namespace os2cp;

// Starts a search at level FIL_STANDARD and fills up to *pcSearch entries (writing back how
// many). Normal files are always found; usAttr adds hidden, system and directory entries.
// Entries come in case-insensitive name order, "." and ".." first below a root. They are
// taken once, here, from the listing that name resolution uses, so that a search shows
// exactly the names the other calls reach: of names that fold alike only the first in byte
// order. HDIR_SYSTEM is the calling thread's own handle (OS/2 shares one per process) and a
// new search on it replaces the thread's last one; HDIR_CREATE writes a fresh handle back.
// Answers 18 when nothing matches, 87 when the buffer cannot hold the first entry (OS/2's
// buffer-overflow code is not one of this platform's), 3 for a missing directory part or an
// empty component, 15 and 21 for drives, 21 for a share that went away, 5 for a directory
// that may be read but not searched, 206 for a path too long for the platform or the host.
USHORT APIENTRY DosFindFirst2(PSZ pszFSpec, PHDIR phdir, USHORT usAttr, PVOID pfindbuf, USHORT cbBuf,
                              PUSHORT pcSearch, USHORT usInfoLevel, ULONG ulReserved)
{
    (void)ulReserved;
    if (!pszFSpec || !phdir || !pfindbuf || !pcSearch || *pcSearch == 0 || usInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_PARAMETER;
    const HDIR requested = *phdir;
    if (requested != HDIR_SYSTEM && requested != HDIR_CREATE) {
        std::lock_guard guard(Searches().lock);
        if (!CreatedSearches().count(requested))
            return ERROR_INVALID_HANDLE;
    }
    if (requested == HDIR_SYSTEM)
        t_systemSearch.reset();

    auto search = std::make_unique<Search>();
    USHORT rc = StartSearch(pszFSpec, usAttr, *search);
    if (rc == NO_ERROR)
        rc = FillBuffer(*search, pfindbuf, cbBuf, pcSearch);
    else
        *pcSearch = 0;

    if (requested == HDIR_SYSTEM) {
        if (rc == NO_ERROR)
            t_systemSearch = std::move(search);
        return rc;
    }
    std::lock_guard guard(Searches().lock);
    if (requested != HDIR_CREATE) {
        // A search started again on a created handle replaces the one it held.
        if (rc == NO_ERROR)
            CreatedSearches()[requested] = std::move(search);
        else
            CreatedSearches().erase(requested);
        return rc;
    }
    if (rc != NO_ERROR)
        return rc;
    HDIR handle = AllocateHandle();
    if (handle == 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    CreatedSearches()[handle] = std::move(search);
    *phdir = handle;
    return NO_ERROR;
}

// DosFindFirst2 at level FIL_STANDARD.
USHORT APIENTRY DosFindFirst(PSZ pszFSpec, PHDIR phdir, USHORT usAttr, PFILEFINDBUF pfindbuf, USHORT cbBuf,
                             PUSHORT pcSearch, ULONG ulReserved)
{
    return DosFindFirst2(pszFSpec, phdir, usAttr, pfindbuf, cbBuf, pcSearch, FIL_STANDARD, ulReserved);
}

// Hands out the next entries of a search from what DosFindFirst read; no system call.
// Answers 18 when no entry is left, 6 for a handle without a search.
USHORT APIENTRY DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearch)
{
    if (!pfindbuf || !pcSearch || *pcSearch == 0)
        return ERROR_INVALID_PARAMETER;
    if (hdir == HDIR_SYSTEM) {
        if (!t_systemSearch)
            return ERROR_INVALID_HANDLE;
        return FillBuffer(*t_systemSearch, pfindbuf, cbBuf, pcSearch);
    }
    std::lock_guard guard(Searches().lock);
    auto it = CreatedSearches().find(hdir);
    if (it == CreatedSearches().end())
        return ERROR_INVALID_HANDLE;
    return FillBuffer(*it->second, pfindbuf, cbBuf, pcSearch);
}

// Ends a search. Closing HDIR_SYSTEM always succeeds; another handle must be open (6).
USHORT APIENTRY DosFindClose(HDIR hdir)
{
    if (hdir == HDIR_SYSTEM) {
        t_systemSearch.reset();
        return NO_ERROR;
    }
    std::lock_guard guard(Searches().lock);
    return CreatedSearches().erase(hdir) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

// What a directory holds beside the files that a search lists: Os2ListUnlisted.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace os2cp;

namespace {

// A host name in code page 437 for a person to read: a character that the code page lacks,
// or a byte that is no UTF-8, becomes '?'.
std::string Readable(const std::string &hostName)
{
    std::string cp437;
    if (Utf8ToCp437(hostName, cp437))
        return cp437;
    cp437.clear();
    for (size_t at = 0; at < hostName.size();) {
        const auto lead = static_cast<unsigned char>(hostName[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string one;
        cp437 += Utf8ToCp437(hostName.substr(at, length), one) ? one : "?";
        at += length;
    }
    return cp437;
}

struct HostEntry {
    std::string host;
    std::string cp437;
    bool nameable;
    unsigned char type;  // the directory's word on the entry's type, DT_UNKNOWN where it has none
};

// Why a searched directory's entry is not among the files a search lists, or 0 when it is.
// The type comes from the directory read where the file system gives it there, so that a
// directory of plain files costs no call per file.
USHORT KindOf(int directory, const HostEntry &entry)
{
    if (!entry.nameable)
        return UNLISTED_UNNAMEABLE;
    if (entry.host[0] == '.')
        return UNLISTED_HIDDEN;
    mode_t type = DTTOIF(entry.type);
    if (entry.type == DT_UNKNOWN) {
        struct stat entryStat;
        if (fstatat(directory, entry.host.c_str(), &entryStat, AT_SYMLINK_NOFOLLOW) != 0)
            return 0;  // gone since it was read
        type = entryStat.st_mode & S_IFMT;
    }
    if (S_ISLNK(type))
        return UNLISTED_LINK;
    if (S_ISDIR(type))
        return UNLISTED_DIRECTORY;
    if (!S_ISREG(type))
        return UNLISTED_SPECIAL;
    return 0;
}

}  // namespace

namespace os2cp {

void UnlistedAmong(int directory, const std::vector<HostDirEntry> &read, const std::string &pattern,
                   PFNUNLISTED pfnEach, PVOID pContext)
{
    std::vector<HostEntry> entries;
    for (const HostDirEntry &one : read) {
        if (one.host == "." || one.host == "..")
            continue;
        std::string cp437;
        const bool nameable = NameableHostName(one.host, cp437);
        entries.push_back({one.host, nameable ? cp437 : Readable(one.host), nameable, one.type});
    }
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry &a, const HostEntry &b) { return NameLess(a.cp437, b.cp437); });
    // The visible name of each fold is the first nameable one in byte order: in this order
    // the nameable names that fold alike follow one another, the visible one first.
    const HostEntry *visible = nullptr;
    for (const HostEntry &entry : entries) {
        const bool twin =
            entry.nameable && visible && CompareFolded(visible->cp437.c_str(), entry.cp437.c_str()) == 0;
        if (entry.nameable && !twin)
            visible = &entry;
        if (!MatchPattern(pattern, entry.cp437))
            continue;
        UNLISTEDBUF buffer = {};
        if (twin) {
            buffer.usKind = UNLISTED_TWIN;
            std::strncpy(buffer.achVisible, visible->cp437.c_str(), sizeof buffer.achVisible - 1);
        } else {
            buffer.usKind = KindOf(directory, entry);
        }
        if (buffer.usKind == 0)
            continue;
        std::strncpy(buffer.achName, entry.cp437.c_str(), sizeof buffer.achName - 1);
        if (!pfnEach(&buffer, pContext))
            break;
    }
}

// Reads a directory once, as a search does, and hands what it holds beside the files that a
// search lists to the caller (UnlistedAmong). Closes fd.
USHORT ListUnlistedIn(int fd, const std::string &pattern, PFNUNLISTED pfnEach, PVOID pContext)
{
    std::vector<HostDirEntry> entries;
    const int error = ReadHostEntries(fd, entries);
    if (error == 0)
        UnlistedAmong(fd, entries, pattern, pfnEach, pContext);
    close(fd);
    return error == 0 ? NO_ERROR : HostError(error, HostContext::PathPart);
}

}  // namespace os2cp

USHORT APIENTRY Os2ListUnlisted(PSZ pszSpec, PFNUNLISTED pfnEach, PVOID pContext)
{
    if (!pszSpec || !pfnEach)
        return ERROR_INVALID_PARAMETER;
    std::string directoryPart, pattern;
    SplitSpecification(pszSpec, directoryPart, pattern);
    PlatformPath path;
    if (USHORT rc = ParsePlatformPath(directoryPart.c_str(), path))
        return rc;
    ResolvedDirectory directory;
    if (USHORT rc = ResolveDirectory(path, path.components.size(), directory))
        return rc;
    int fd = RetryEintr([&] { return open(directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::PathPart);
    return ListUnlistedIn(fd, pattern, pfnEach, pContext);
}

// The file that a copy is about to replace, kept first in a directory of the caller's
// (Os2CopyKeeping): under its own name and the caller's suffix, as a hard link where one can
// be made, else as a copy, and on disk before the target changes.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace os2cp {

namespace {

// How many names a kept file tries: its name with the suffix, then with "-2" up to this.
constexpr int kKeepNames = 100;

// A link that cannot be made there, for a reason that a copy gets round: another file system,
// one without hard links, or a file of another user's that protected links refuse.
bool LinkCannotBeMade(int error)
{
    return error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

USHORT KeepFailed(COPYKEEP &request, USHORT rc)
{
    request.fKeepFailed = TRUE;
    return rc;
}

// The n-th name that a kept file tries, in code page 437.
std::string KeptName(const std::string &listed, PCSZ suffix, int n)
{
    std::string name = listed + suffix;
    if (n > 1)
        name += "-" + std::to_string(n);
    return name;
}

// A name of the keeping directory as the platform names it; empty where it does not fit the
// maximum path length.
std::string InKeepingDirectory(PCSZ directory, const std::string &name)
{
    std::string path = directory;
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += name;
    return path.size() + 1 > MaxPathLength() ? std::string() : path;
}

}  // namespace

// Each name is looked up first by the platform's rule, so that no kept file is taken for
// another that folds alike; the link, or the copy's placing, is what refuses a name taken
// meanwhile, or one that the directory's file system holds as one with another. The link
// goes to disk with a flush of the directory; the copy flushes its file and its directory
// itself. Once a link cannot be made there, the other names go straight to a copy.
USHORT KeepOldTarget(const CopyTarget &target)
{
    COPYKEEP &request = *target.keep.request;
    std::string listed;
    if (!Utf8ToCp437(target.name, listed))
        return KeepFailed(request, ERROR_INVALID_NAME);
    Descriptor directory;
    bool linking = true;
    for (int n = 1; n <= kKeepNames; ++n) {
        const std::string kept = KeptName(listed, request.pszSuffix, n);
        const std::string path = InKeepingDirectory(request.pszDir, kept);
        if (kept.size() > kMaxComponent || Cp437ToUtf8(kept).size() > kMaxComponent ||
            kept.size() + 1 > request.cbKept || path.empty())
            return KeepFailed(request, ERROR_FILENAME_EXCED_RANGE);
        ResolvedEntry entry;
        if (USHORT rc = ResolveName(path.c_str(), entry))
            return KeepFailed(request, rc);
        if (entry.exists)
            continue;
        if (linking && directory.get() < 0) {
            directory.reset(RetryEintr(
                [&] { return open(entry.directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
            if (directory.get() < 0)
                return KeepFailed(request, HostError(errno, HostContext::PathPart));
        }
        if (linking) {
            if (linkat(target.directory.get(), target.name.c_str(), directory.get(), entry.hostName.c_str(), 0) == 0) {
                if (USHORT rc = FlushDirectory(directory.get()))
                    return KeepFailed(request, rc);
                std::memcpy(request.pszKept, kept.c_str(), kept.size() + 1);
                return NO_ERROR;
            }
            if (errno == EEXIST)
                continue;
            if (!LinkCannotBeMade(errno))
                return KeepFailed(request, HostError(errno));
            linking = false;
        }
        std::string to = path;
        USHORT rc = DosCopy(target.keep.target, to.data(), 0, 0);
        if (rc == ERROR_FILE_EXISTS || rc == ERROR_TARGET_CHANGED)
            continue;
        if (rc != NO_ERROR)
            return KeepFailed(request, rc);
        std::memcpy(request.pszKept, kept.c_str(), kept.size() + 1);
        return NO_ERROR;
    }
    return KeepFailed(request, ERROR_FILE_EXISTS);
}

}  // namespace os2cp

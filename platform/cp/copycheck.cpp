// What a copy would meet, seen without copying: Os2ForeseeCopy.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace os2cp;

namespace {

// The source is checked as the copy opens it: a regular file, opened without following a
// link and without blocking, and closed again at once.
USHORT ForeseeSource(PSZ pszSource)
{
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszSource, hostPath))
        return rc;
    struct stat entryStat;
    if (lstat(hostPath.c_str(), &entryStat) != 0)
        return HostError(errno);
    if (!S_ISREG(entryStat.st_mode))
        return ERROR_ACCESS_DENIED;
    int fd = RetryEintr([&] { return open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0)
        return HostError(errno, HostContext::OpenNoFollow);
    close(fd);
    return NO_ERROR;
}

// The target must be a regular file where one exists, and its directory one that this
// process may write into.
USHORT ForeseeTarget(PSZ pszTarget, PUSHORT pusForeseen)
{
    ResolvedEntry entry;
    if (USHORT rc = ResolveName(pszTarget, entry))
        return rc;
    *pusForeseen = COPY_FORESEEN_TARGET;
    if (entry.hostName.empty())
        return ERROR_ACCESS_DENIED;  // a drive's root
    struct stat existing;
    if (entry.exists && fstatat(AT_FDCWD, HostJoin(entry.directory.hostPath, entry.hostName).c_str(), &existing,
                                AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(existing.st_mode))
        return ERROR_ACCESS_DENIED;
    *pusForeseen = COPY_FORESEEN_DIRECTORY;
    if (faccessat(AT_FDCWD, entry.directory.hostPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return HostError(errno, HostContext::PathPart);
    *pusForeseen = COPY_FORESEEN_NONE;
    return NO_ERROR;
}

}  // namespace

USHORT APIENTRY Os2ForeseeCopy(PSZ pszSource, PSZ pszTarget, PUSHORT pusForeseen)
{
    if (!pszSource || !pszTarget || !pusForeseen)
        return ERROR_INVALID_PARAMETER;
    *pusForeseen = COPY_FORESEEN_SOURCE;
    if (USHORT rc = ForeseeSource(pszSource))
        return rc;
    return ForeseeTarget(pszTarget, pusForeseen);
}

// The one table from host errors (errno) to the platform's error codes.
#include "cpprivate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace os2cp {

namespace {

struct ErrorMapping {
    int hostError;
    USHORT code;
};

constexpr ErrorMapping kErrorTable[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_NOT_READY},
    {ENXIO, ERROR_NOT_READY},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {EBUSY, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_FILE_EXISTS},
    {EXDEV, ERROR_ACCESS_DENIED},
    {ENODEV, ERROR_NOT_READY},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_DISK_FULL},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_INVALID_PARAMETER},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_ACCESS_DENIED},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {ENOTEMPTY, ERROR_ACCESS_DENIED},
    {EDQUOT, ERROR_DISK_FULL},
    {EOVERFLOW, ERROR_INVALID_PARAMETER},
    {ESTALE, ERROR_NOT_READY},
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_INVALID_FUNCTION},
};

}  // namespace

// Maps a host error to the platform's code. An error without an entry is a gap in the
// table: debug builds say so on stderr, and the caller gets the general "access denied".
USHORT HostError(int error)
{
    for (const ErrorMapping &mapping : kErrorTable) {
        if (mapping.hostError == error)
            return mapping.code;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "os2cp: host error %d (%s) has no platform code\n", error, std::strerror(error));
#endif
    return ERROR_ACCESS_DENIED;
}

// On the way to a directory a missing entry is a missing path component, not a missing
// file; every other error, a name too long for the host included, keeps its code.
USHORT HostPathError(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    return HostError(error);
}

}  // namespace os2cp

// The one table from host errors (errno) to the platform's error codes, by the context of the call.
#include "cpprivate.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

namespace os2cp {

namespace {

struct ErrorMapping {
    int hostError;
    USHORT code;
};

// The codes of host errors wherever the context has none of its own.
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
    {EBUSY, ERROR_SHARING_VIOLATION},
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
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {ENOTEMPTY, ERROR_ACCESS_DENIED},
    {EDQUOT, ERROR_DISK_FULL},
    {EOVERFLOW, ERROR_INVALID_PARAMETER},
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_INVALID_FUNCTION},
};

// A share that went away: the daemon behind a mount ended (ENOTCONN), its server stopped
// answering or its handle is no longer known there. It is not ready in every context that
// asks a file system, as a drive without its directory is, never a missing name: a search or
// a lookup that took it for one would show the share as empty.
constexpr ErrorMapping kShareGone[] = {
    {ENOTCONN, ERROR_NOT_READY},
    {ETIMEDOUT, ERROR_NOT_READY},
    {EHOSTDOWN, ERROR_NOT_READY},
    {ECONNABORTED, ERROR_NOT_READY},
    {ESTALE, ERROR_NOT_READY},
};

// The general code of an error that no row names.
constexpr USHORT kGeneralCode = ERROR_ACCESS_DENIED;

// On the way to a name a missing entry is a missing path component, not a missing file.
constexpr ErrorMapping kPathPart[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
};

// A drive whose directory cannot be reached is not ready, unless it may not be searched.
constexpr ErrorMapping kDriveRoot[] = {
    {EACCES, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_NOT_READY},
    {ENOTDIR, ERROR_NOT_READY},
    {ELOOP, ERROR_NOT_READY},
    {ENAMETOOLONG, ERROR_NOT_READY},
    {EIO, ERROR_NOT_READY},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
};

// A directory just resolved that cannot be entered is a path not found, unless it may not
// be searched.
constexpr ErrorMapping kSearchDirectory[] = {
    {EACCES, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, ERROR_PATH_NOT_FOUND},
};

// A name that the listing lacked but that is there when it is created exclusively.
constexpr ErrorMapping kCreate[] = {
    {EEXIST, ERROR_ACCESS_DENIED},
};

// A file opened without following links that is a link by now.
constexpr ErrorMapping kOpenNoFollow[] = {
    {ELOOP, ERROR_ACCESS_DENIED},
};

// A walk's subdirectory that is a link or no directory by now leads out of the walk.
constexpr ErrorMapping kEnterDirectory[] = {
    {ELOOP, ERROR_DIR_CHANGED},
    {ENOTDIR, ERROR_DIR_CHANGED},
    {ENOENT, ERROR_PATH_NOT_FOUND},
};

// A new file's link or rename that never replaces: a name there by now is a changed target.
constexpr ErrorMapping kPlaceNew[] = {
    {EEXIST, ERROR_TARGET_CHANGED},
};

// The target looked at again before the rename over it: one that is gone has changed.
constexpr ErrorMapping kRecheckTarget[] = {
    {ENOENT, ERROR_TARGET_CHANGED},
};

// A thread that cannot be started is a want of memory, whatever the host's reason.
constexpr ErrorMapping kStartThread[] = {
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
};

// A process without a terminal (no controlling terminal: ENXIO) has none to open.
constexpr ErrorMapping kTerminal[] = {
    {ENXIO, ERROR_OPEN_FAILED},
};

// Whether a context asks a file system, where a share may have gone away.
enum class Asks { FileSystem, Other };

// What a context answers: its own rows first; then, where it asks a file system, the rows of
// a share that went away; then the general table (rest 0), or for a context of one meaning,
// its own code for every other error (rest).
struct ContextRule {
    const char *what;  // the context, for the report of an error without a row
    std::span<const ErrorMapping> rows;
    USHORT rest;
    Asks asks = Asks::FileSystem;
};

ContextRule RuleOf(HostContext context)
{
    switch (context) {
    case HostContext::Call:
        return {"in a call", {}, 0};
    case HostContext::PathPart:
        return {"on the way to a name", kPathPart, 0};
    case HostContext::DriveRoot:
        return {"at the directory of a drive", kDriveRoot, ERROR_NOT_READY};
    case HostContext::SearchDirectory:
        return {"entering a directory", kSearchDirectory, ERROR_PATH_NOT_FOUND};
    case HostContext::Create:
        return {"creating a file", kCreate, 0};
    case HostContext::OpenNoFollow:
        return {"opening a file without following links", kOpenNoFollow, 0};
    case HostContext::EnterDirectory:
        return {"entering a subdirectory of a walk", kEnterDirectory, 0};
    case HostContext::PlaceNew:
        return {"naming a new file", kPlaceNew, 0};
    case HostContext::RecheckTarget:
        return {"checking a target again", kRecheckTarget, 0};
    case HostContext::StartThread:
        return {"starting a thread", kStartThread, ERROR_NOT_ENOUGH_MEMORY, Asks::Other};
    case HostContext::Terminal:
        return {"opening the terminal", kTerminal, ERROR_OPEN_FAILED, Asks::Other};
    }
    return {"in a call", {}, 0};
}

const ErrorMapping *Find(std::span<const ErrorMapping> rows, int error)
{
    for (const ErrorMapping &mapping : rows) {
        if (mapping.hostError == error)
            return &mapping;
    }
    return nullptr;
}

// Which host errors have been reported, a flag per error number (the host numbers them
// below 256). Any thread may map an error: each flag is set once, atomically, by the thread
// that reports it. The flags are trivially destroyed, so threads that map errors while the
// process ends still find them.
constexpr int kReportedErrors = 256;
std::array<std::atomic<bool>, kReportedErrors> g_reported{};

// An error without a row is a gap in the table: it is said on standard error, once per
// error and process (a number beyond the flags every time), in every build, with where it
// was met.
void ReportGap(int error, const char *what, USHORT code, const char *file, int line)
{
    if (error >= 0 && error < kReportedErrors && g_reported[static_cast<size_t>(error)].exchange(true))
        return;
    const char *name = strerrorname_np(error);
    const char *description = strerrordesc_np(error);
    const char *base = std::strrchr(file, '/');
    std::fprintf(stderr, "os2cp: host error %s (%d: %s) %s has no platform code; answered %u (%s:%d)\n",
                 name ? name : "without a name", error, description ? description : "unknown", what,
                 static_cast<unsigned>(code), base ? base + 1 : file, line);
}

}  // namespace

USHORT HostError(int error, HostContext context, const char *file, int line)
{
    const ContextRule rule = RuleOf(context);
    if (const ErrorMapping *mapping = Find(rule.rows, error))
        return mapping->code;
    if (rule.asks == Asks::FileSystem) {
        if (const ErrorMapping *mapping = Find(kShareGone, error))
            return mapping->code;
    }
    if (rule.rest == 0) {
        if (const ErrorMapping *mapping = Find(kErrorTable, error))
            return mapping->code;
    }
    const USHORT code = rule.rest != 0 ? rule.rest : kGeneralCode;
    ReportGap(error, rule.what, code, file, line);
    return code;
}

}  // namespace os2cp

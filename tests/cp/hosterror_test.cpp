// Tests of the one table from host errors to the platform's codes, through the layer's own
// interface (HostError): each context's rows, the general table behind them, and what an
// error without a row answers and says.
#include "cpprivate.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stderrcapture.h"

using os2cp::HostContext;
using os2cp::HostError;

namespace {

// Where the tests say the error was met; the report names the file without its folder.
constexpr const char *kCaller = "platform/cp/caller.cpp";
constexpr int kCallerLine = 42;

struct KnownRow {
    const char *name;
    HostContext context;
    int error;
    USHORT code;
};

TEST(HostErrors, EachContextAnswersByItsRowsThenByTheGeneralTable)
{
    const KnownRow rows[] = {
        // Any call: the general table.
        {"a missing file", HostContext::Call, ENOENT, ERROR_FILE_NOT_FOUND},
        {"a part of the path that is no directory", HostContext::Call, ENOTDIR, ERROR_PATH_NOT_FOUND},
        {"a loop of links", HostContext::Call, ELOOP, ERROR_PATH_NOT_FOUND},
        {"no access", HostContext::Call, EACCES, ERROR_ACCESS_DENIED},
        {"not permitted", HostContext::Call, EPERM, ERROR_ACCESS_DENIED},
        {"a name that is there", HostContext::Call, EEXIST, ERROR_FILE_EXISTS},
        {"a read-only file system", HostContext::Call, EROFS, ERROR_WRITE_PROTECT},
        {"a full disk", HostContext::Call, ENOSPC, ERROR_DISK_FULL},
        {"a quota used up", HostContext::Call, EDQUOT, ERROR_DISK_FULL},
        {"a file too large", HostContext::Call, EFBIG, ERROR_DISK_FULL},
        {"too many open files", HostContext::Call, EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {"too many open files in the system", HostContext::Call, ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {"a file that runs", HostContext::Call, ETXTBSY, ERROR_SHARING_VIOLATION},
        // A client of a share that refuses to rename or remove a file that is open.
        {"a file in use", HostContext::Call, EBUSY, ERROR_SHARING_VIOLATION},
        {"a name too long", HostContext::Call, ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {"a descriptor that is none", HostContext::Call, EBADF, ERROR_INVALID_HANDLE},
        {"no memory", HostContext::Call, ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {"a device that fails", HostContext::Call, EIO, ERROR_NOT_READY},
        {"an operation the file system lacks", HostContext::Call, EOPNOTSUPP, ERROR_INVALID_FUNCTION},
        {"a bad argument", HostContext::Call, EINVAL, ERROR_INVALID_PARAMETER},
        // On the way to a name a missing entry is a missing part of the path.
        {"on the way, missing", HostContext::PathPart, ENOENT, ERROR_PATH_NOT_FOUND},
        {"on the way, no directory", HostContext::PathPart, ENOTDIR, ERROR_PATH_NOT_FOUND},
        {"on the way, no access", HostContext::PathPart, EACCES, ERROR_ACCESS_DENIED},
        {"on the way, too long", HostContext::PathPart, ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        // A drive's directory that cannot be reached is not ready, unless it may not be searched.
        {"drive, no access", HostContext::DriveRoot, EACCES, ERROR_ACCESS_DENIED},
        {"drive, missing", HostContext::DriveRoot, ENOENT, ERROR_NOT_READY},
        {"drive, no directory", HostContext::DriveRoot, ENOTDIR, ERROR_NOT_READY},
        {"drive, a loop of links", HostContext::DriveRoot, ELOOP, ERROR_NOT_READY},
        {"drive, too long", HostContext::DriveRoot, ENAMETOOLONG, ERROR_NOT_READY},
        {"drive, a device that fails", HostContext::DriveRoot, EIO, ERROR_NOT_READY},
        // A directory just resolved that cannot be entered is a path not found.
        {"entered, no access", HostContext::SearchDirectory, EACCES, ERROR_ACCESS_DENIED},
        {"entered, missing", HostContext::SearchDirectory, ENOENT, ERROR_PATH_NOT_FOUND},
        {"entered, no directory", HostContext::SearchDirectory, ENOTDIR, ERROR_PATH_NOT_FOUND},
        {"entered, a loop of links", HostContext::SearchDirectory, ELOOP, ERROR_PATH_NOT_FOUND},
        {"entered, too long", HostContext::SearchDirectory, ENAMETOOLONG, ERROR_PATH_NOT_FOUND},
        // An exclusive create of a name the listing lacked.
        {"created, there by now", HostContext::Create, EEXIST, ERROR_ACCESS_DENIED},
        {"created, directory gone", HostContext::Create, ENOENT, ERROR_FILE_NOT_FOUND},
        {"created, disk full", HostContext::Create, ENOSPC, ERROR_DISK_FULL},
        // A file opened without following links.
        {"opened, a link by now", HostContext::OpenNoFollow, ELOOP, ERROR_ACCESS_DENIED},
        {"opened, gone", HostContext::OpenNoFollow, ENOENT, ERROR_FILE_NOT_FOUND},
        // A new file's link or rename that never replaces.
        {"placed, a name there by now", HostContext::PlaceNew, EEXIST, ERROR_TARGET_CHANGED},
        {"placed, disk full", HostContext::PlaceNew, ENOSPC, ERROR_DISK_FULL},
        // The target looked at again before the rename over it.
        {"rechecked, gone", HostContext::RecheckTarget, ENOENT, ERROR_TARGET_CHANGED},
        {"rechecked, no access", HostContext::RecheckTarget, EACCES, ERROR_ACCESS_DENIED},
        // A share that went away is not ready wherever a file system is asked, never a
        // missing name nor a part of the path that is not there.
        {"a share whose daemon ended", HostContext::Call, ENOTCONN, ERROR_NOT_READY},
        {"a share gone stale", HostContext::Call, ESTALE, ERROR_NOT_READY},
        {"on the way, a server that does not answer", HostContext::PathPart, ETIMEDOUT, ERROR_NOT_READY},
        {"drive, a share whose daemon ended", HostContext::DriveRoot, ENOTCONN, ERROR_NOT_READY},
        {"drive, a share gone stale", HostContext::DriveRoot, ESTALE, ERROR_NOT_READY},
        {"entered, a server that is down", HostContext::SearchDirectory, EHOSTDOWN, ERROR_NOT_READY},
        {"entered, a share whose daemon ended", HostContext::SearchDirectory, ENOTCONN, ERROR_NOT_READY},
        {"created, a connection cut", HostContext::Create, ECONNABORTED, ERROR_NOT_READY},
        {"rechecked, a share whose daemon ended", HostContext::RecheckTarget, ENOTCONN, ERROR_NOT_READY},
        // A thread that cannot be started.
        {"thread, no resources", HostContext::StartThread, EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
        // The terminal of a process that has none.
        {"terminal, none", HostContext::Terminal, ENXIO, ERROR_OPEN_FAILED},
    };
    testsupport::StderrCapture captured;
    for (const KnownRow &row : rows)
        EXPECT_EQ(HostError(row.error, row.context, kCaller, kCallerLine), row.code) << row.name;
    EXPECT_EQ(captured.Lines(), std::vector<std::string>{}) << "an error with a row is not reported";
}

struct GapRow {
    const char *name;
    HostContext context;
    int error;
    USHORT code;
    const char *said;  // the error and the context as standard error names them; null: nothing is said
};

// An error without a row answers the context's own code, else the general one (5), and is
// said once per error and process, with the context and the place of the call; an error
// beyond the ones the host numbers is said every time.
TEST(HostErrors, AnErrorWithoutARowIsSaidOnceWithItsContextAndPlace)
{
    const GapRow rows[] = {
        {"in a call", HostContext::Call, EREMOTEIO, 5, "EREMOTEIO (121: Remote I/O error) in a call"},
        {"the same error again", HostContext::Call, EREMOTEIO, 5, nullptr},
        {"the same error in another context", HostContext::PathPart, EREMOTEIO, 5, nullptr},
        {"on the way to a name", HostContext::PathPart, EPROTO, 5, "EPROTO (71: Protocol error) on the way to a name"},
        {"at a drive, which has a code of its own", HostContext::DriveRoot, EPERM, 21,
         "EPERM (1: Operation not permitted) at the directory of a drive"},
        {"entering a directory, which has a code of its own", HostContext::SearchDirectory, EIO, 3,
         "EIO (5: Input/output error) entering a directory"},
        {"creating a file", HostContext::Create, ECOMM, 5, "ECOMM (70: Communication error on send) creating a file"},
        {"opening without links", HostContext::OpenNoFollow, ENOLINK, 5,
         "ENOLINK (67: Link has been severed) opening a file without following links"},
        {"naming a new file", HostContext::PlaceNew, EADDRINUSE, 5,
         "EADDRINUSE (98: Address already in use) naming a new file"},
        {"checking a target again", HostContext::RecheckTarget, EBADMSG, 5,
         "EBADMSG (74: Bad message) checking a target again"},
        {"starting a thread, which has a code of its own", HostContext::StartThread, EINVAL, 8,
         "EINVAL (22: Invalid argument) starting a thread"},
        {"beyond the host's numbers", HostContext::Call, 300, 5, "without a name (300: unknown) in a call"},
        {"beyond the host's numbers, again", HostContext::Call, 300, 5, "without a name (300: unknown) in a call"},
    };
    for (const GapRow &row : rows) {
        testsupport::StderrCapture captured;
        EXPECT_EQ(HostError(row.error, row.context, kCaller, kCallerLine), row.code) << row.name;
        std::vector<std::string> expected;
        if (row.said)
            expected.push_back("os2cp: host error " + std::string(row.said) + " has no platform code; answered " +
                               std::to_string(row.code) + " (caller.cpp:42)");
        EXPECT_EQ(captured.Lines(), expected) << row.name;
    }
}

// The place is the caller's own by default: the file and line where HostError is called.
TEST(HostErrors, TheReportNamesWhereTheCallWasMade)
{
    testsupport::StderrCapture captured;
    const int line = __LINE__ + 1;
    EXPECT_EQ(HostError(EL3HLT), ERROR_ACCESS_DENIED);
    EXPECT_EQ(captured.Lines(), std::vector<std::string>{"os2cp: host error EL3HLT (46: Level 3 halted) in a call has "
                                                         "no platform code; answered 5 (hosterror_test.cpp:" +
                                                         std::to_string(line) + ")"});
}

}  // namespace

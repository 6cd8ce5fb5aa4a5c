// The file that a copy is about to replace, kept first in a directory of the caller's
// (Os2CopyKeeping, Os2StageCopyKeeping): under its own name and the caller's suffix, as a
// hard link where one can be made, else as a copy, and on disk before the target changes;
// and the kept name taken away again where the copy then replaces nothing.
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

// Notes what a keep made: its name for the caller, and its host name and identity for a copy
// that may have to take it away again. A kept file that cannot be looked at is never taken
// away, as its identity then matches nothing.
void Made(KeepRequest &keep, const std::string &hostName, const std::string &kept)
{
    keep.kept = true;
    keep.hostName = hostName;
    keep.made = {};
    StatFresh(keep.directory.get(), hostName.c_str(), AT_SYMLINK_NOFOLLOW, keep.made);
    std::memcpy(keep.request->pszKept, kept.c_str(), kept.size() + 1);
}

}  // namespace

USHORT BeginKeep(COPYKEEP *keep)
{
    if (!keep || !keep->pszDir || !keep->pszSuffix || !keep->pszKept || keep->cbKept == 0)
        return ERROR_INVALID_PARAMETER;
    keep->pszKept[0] = '\0';
    keep->fKeepFailed = FALSE;
    return NO_ERROR;
}

// Each name is looked up first by the platform's rule, so that no kept file is taken for
// another that folds alike; the link, or the copy's placing, is what refuses a name taken
// meanwhile, or one that the directory's file system holds as one with another. The copy
// flushes its file and its directory itself. Once a link cannot be made there, the other
// names go straight to a copy. What was made is noted before anything can fail after it, so
// that a failed flush still lets the copy take the name away again.
USHORT KeepOldTarget(CopyTarget &target, KeepFlush flush)
{
    KeepRequest &keep = target.keep;
    COPYKEEP &request = *keep.request;
    std::string listed;
    if (!Utf8ToCp437(target.name, listed))
        return KeepFailed(request, ERROR_INVALID_NAME);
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
        if (keep.directory.get() < 0) {
            keep.directory.reset(RetryEintr(
                [&] { return open(entry.directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
            if (keep.directory.get() < 0)
                return KeepFailed(request, HostError(errno, HostContext::PathPart));
        }
        if (linking) {
            if (linkat(target.directory, target.name.c_str(), keep.directory.get(), entry.hostName.c_str(), 0) == 0) {
                Made(keep, entry.hostName, kept);
                keep.unflushed = flush == KeepFlush::ByCaller;
                if (flush == KeepFlush::Now) {
                    if (USHORT rc = FlushDirectory(keep.directory.get()))
                        return KeepFailed(request, rc);
                }
                return NO_ERROR;
            }
            if (errno == EEXIST)
                continue;
            if (!LinkCannotBeMade(errno))
                return KeepFailed(request, HostError(errno));
            linking = false;
        }
        std::string to = path;
        USHORT rc = DosCopy(keep.target, to.data(), 0, 0);
        if (rc == ERROR_FILE_EXISTS || rc == ERROR_TARGET_CHANGED)
            continue;
        if (rc != NO_ERROR)
            return KeepFailed(request, rc);
        Made(keep, entry.hostName, kept);
        return NO_ERROR;
    }
    return KeepFailed(request, ERROR_FILE_EXISTS);
}

// The kept name goes only while the target's name still holds the file that was kept (the
// old target, or what the link took where that had changed under it), and the kept name
// still holds what the keep made; its removal goes to disk as the keep did, and the caller's
// kept name is emptied with it.
void DropKeptUnlessReplaced(CopyTarget &target)
{
    KeepRequest &keep = target.keep;
    if (!keep.kept)
        return;
    keep.kept = false;
    keep.unflushed = false;
    struct stat now, kept;
    if (StatFresh(target.directory, target.name.c_str(), AT_SYMLINK_NOFOLLOW, now) != 0 ||
        !(SameFile(now, target.existing) || SameFile(now, keep.made)))
        return;
    if (StatFresh(keep.directory.get(), keep.hostName.c_str(), AT_SYMLINK_NOFOLLOW, kept) != 0 ||
        !SameFile(kept, keep.made))
        return;
    if (unlinkat(keep.directory.get(), keep.hostName.c_str(), 0) != 0)
        return;
    keep.request->pszKept[0] = '\0';
    FlushDirectory(keep.directory.get());
}

}  // namespace os2cp

// File copy: DosCopy, Os2CopyExpecting and Os2CopyKeeping, a copy in named steps that reads
// the source that was listed and replaces a target safely through a working file of the
// copy's own; Os2QueryDirIdentity.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace os2cp {

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The listing's stamp has the two-second grain of FDATE and FTIME, so the whole stamp is
// compared, its two-second field included (finer than the minute by which a pass compares
// two sides, so that a save in the listed minute is seen), with the size beside it: a change
// within the same two seconds that keeps the size is the one the listing cannot tell.
bool AsListed(const struct stat &entry, FDATE listedDate, FTIME listedTime, ULONG size)
{
    FDATE date;
    FTIME time;
    StampFromTime(entry.st_mtim, date, time);
    return date.day == listedDate.day && date.month == listedDate.month && date.year == listedDate.year &&
           time.twosecs == listedTime.twosecs && time.minutes == listedTime.minutes &&
           time.hours == listedTime.hours && ClampSize(entry.st_size) == size;
}

void EncodeIdentity(const struct stat &st, DIRIDENTITY &identity)
{
    static_assert(sizeof st.st_dev + sizeof st.st_ino <= sizeof identity.abOpaque);
    std::memset(&identity, 0, sizeof identity);
    std::memcpy(identity.abOpaque, &st.st_dev, sizeof st.st_dev);
    std::memcpy(identity.abOpaque + sizeof st.st_dev, &st.st_ino, sizeof st.st_ino);
}

namespace {

bool HasIdentity(int directory, const DIRIDENTITY &identity)
{
    struct stat st;
    if (fstat(directory, &st) != 0)
        return false;
    DIRIDENTITY now;
    EncodeIdentity(st, now);
    return std::memcmp(now.abOpaque, identity.abOpaque, sizeof now.abOpaque) == 0;
}

bool IsIdentity(const DIRIDENTITY &identity)
{
    for (BYTE byte : identity.abOpaque) {
        if (byte != 0)
            return true;
    }
    return false;
}

// Resolves a copy's end and opens the directory it lies in. With a listed identity, that
// must be the directory that was listed, checked through the handle that the copy then uses,
// else the copy answers `changed`.
USHORT OpenEnd(PSZ pszName, const DIRIDENTITY *listed, USHORT changed, ResolvedEntry &entry, Descriptor &directory)
{
    if (USHORT rc = ResolveName(pszName, entry))
        return rc;
    if (entry.hostName.empty())
        return ERROR_ACCESS_DENIED;  // a drive's root
    directory.reset(
        RetryEintr([&] { return open(entry.directory.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.get() < 0)
        return HostError(errno, HostContext::PathPart);
    return listed && !HasIdentity(directory.get(), *listed) ? changed : NO_ERROR;
}

// Resolves one end of a copy by its path into a directory handle of the copy's own and the
// host name there.
template <typename End>
USHORT OpenEndByPath(PSZ pszName, const DIRIDENTITY *listed, USHORT changed, End &end, bool &exists)
{
    ResolvedEntry entry;
    if (USHORT rc = OpenEnd(pszName, listed, changed, entry, end.ownDirectory))
        return rc;
    end.directory = end.ownDirectory.get();
    end.name = entry.hostName;
    exists = entry.exists;
    return NO_ERROR;
}

// Opens the source by its path: its directory must be the one that was listed.
USHORT OpenSource(PSZ pszSource, const COPYEXPECT *expect, CopySource &source)
{
    bool exists = false;
    if (USHORT rc = OpenEndByPath(pszSource, expect ? &expect->didSource : nullptr, ERROR_SOURCE_DIR_CHANGED, source,
                                  exists))
        return rc;
    return OpenSourceNamed(exists, expect, source);
}

// Finds the target by its path: its directory must be the one that was listed (nothing is
// written anywhere else).
USHORT FindTarget(PSZ pszTarget, bool replaceExisting, const COPYEXPECT *expect, CopyTarget &target)
{
    bool exists = false;
    if (USHORT rc = OpenEndByPath(pszTarget, expect ? &expect->didTarget : nullptr, ERROR_TARGET_DIR_CHANGED, target,
                                  exists))
        return rc;
    return FindTargetNamed(exists, replaceExisting, expect, target);
}

// Writes the whole source into the working file and puts it on disk.
USHORT WriteWorkingFile(const CopySource &source, WorkingFile &working, const CopyUnderWay &underWay)
{
    if (USHORT rc = WriteWorkingData(source, working, underWay))
        return rc;
    if (fsync(working.file.get()) != 0)
        return HostError(errno);
    return NoteFlushed(working);
}

// One attempt at the copy: the whole source goes into a working file of the target
// directory, which is put in place and flushed into the directory. Sets sourceChanged, with
// nothing placed, when the source did not stay the same while it was read.
USHORT Replace(const CopySource &source, CopyTarget &target, const COPYEXPECT *expect, const CopyUnderWay &underWay,
               bool &sourceChanged)
{
    const int directory = target.directory;
    ClearStaleWorkingNames(directory);
    WorkingFile working;
    if (USHORT rc = CreateWorkingFile(directory, target.name, working))
        return rc;
    USHORT rc = WriteWorkingFile(source, working, underWay);
    if (rc == NO_ERROR && !SourceUnchanged(source))
        sourceChanged = true;
    else if (rc == NO_ERROR && underWay.Abandoned())
        rc = ERROR_INTERRUPT;
    else if (rc == NO_ERROR)
        rc = PlaceFile(working, target, expect, source.opened);
    ReleaseWorkingFile(directory, working);
    if (rc == NO_ERROR && !sourceChanged)
        rc = FlushDirectory(directory);
    return rc;
}

}  // namespace

// A regular file is opened only: a FIFO or a device is never opened at all, a link is not
// followed, and an entry swapped in after the check cannot block the open. With an
// expectation the file opened must be the one the listing gave, by its stamp and size, so
// that a copy never reads another file put under the name.
USHORT OpenSourceNamed(bool exists, const COPYEXPECT *expect, CopySource &source)
{
    if (!exists)
        return ERROR_FILE_NOT_FOUND;
    const int directory = source.directory;
    struct stat entryStat;
    if (int error = StatFresh(directory, source.name.c_str(), AT_SYMLINK_NOFOLLOW, entryStat))
        return HostError(error);
    if (!S_ISREG(entryStat.st_mode))
        return ERROR_ACCESS_DENIED;
    source.file.reset(RetryEintr([&] {
        return openat(directory, source.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }));
    if (source.file.get() < 0)
        return HostError(errno, HostContext::OpenNoFollow);
    if (int error = StatFresh(source.file.get(), "", AT_EMPTY_PATH, source.opened))
        return HostError(error);
    if (!S_ISREG(source.opened.st_mode))
        return ERROR_ACCESS_DENIED;
    if (expect && !AsListed(source.opened, expect->fdateSource, expect->ftimeSource, expect->cbSource))
        return ERROR_SOURCE_CHANGED;
    return CheckSharing(source.opened.st_dev, source.opened.st_ino, true, false);
}

// The target as the listing gave it is checked again where the file is placed.
USHORT FindTargetNamed(bool exists, bool replaceExisting, const COPYEXPECT *expect, CopyTarget &target)
{
    target.exists =
        exists && StatFresh(target.directory, target.name.c_str(), AT_SYMLINK_NOFOLLOW, target.existing) == 0;
    if (target.exists && !replaceExisting)
        return ERROR_FILE_EXISTS;
    if (target.exists && !S_ISREG(target.existing.st_mode))
        return ERROR_ACCESS_DENIED;
    if (expect && (target.exists ? !expect->fListed || !AsListed(target.existing, expect->fdateLastWrite,
                                                                 expect->ftimeLastWrite, expect->cbFile)
                                 : expect->fListed))
        return ERROR_TARGET_CHANGED;
    if (!target.exists)
        return NO_ERROR;
    return CheckSharing(target.existing.st_dev, target.existing.st_ino, false, true);
}

USHORT WriteWorkingData(const CopySource &source, WorkingFile &working, const CopyUnderWay &underWay)
{
    bool abandoned = false;
    int error = CopyData(source.file.get(), working.file.get(), underWay, abandoned, working.shared);
    if (error == 0 && abandoned)
        return ERROR_INTERRUPT;
    if (error == 0)
        error = CopyMetadata(working.file.get(), source.opened, working.identity);
    return error == 0 ? NO_ERROR : HostError(error);
}

USHORT NoteFlushed(WorkingFile &working)
{
    if (int error = StatFresh(working.file.get(), "", AT_EMPTY_PATH, working.identity))
        return HostError(error);
    working.flushed = true;
    return NO_ERROR;
}

// The data just written is the source's whole content only while the source is still the
// file that was opened, with the size and the times it had then: every write or truncation
// moves its modification and change times, and a file put under its name is another file.
// (The host stamps times with the grain of its clock; that is the finest this can see.)
bool SourceUnchanged(const CopySource &source)
{
    struct stat now, named;
    return StatFresh(source.file.get(), "", AT_EMPTY_PATH, now) == 0 && now.st_size == source.opened.st_size &&
           SameTime(now.st_mtim, source.opened.st_mtim) && SameTime(now.st_ctim, source.opened.st_ctim) &&
           StatFresh(source.directory, source.name.c_str(), AT_SYMLINK_NOFOLLOW, named) == 0 &&
           SameFile(named, source.opened);
}

// The target directory's new entry goes to disk before the copy counts as made, so that no
// copy is reported that a power cut would undo. A file system that cannot flush a directory
// at all says so (EINVAL, or that the call is not supported) and has nothing to flush.
USHORT FlushDirectory(int directory)
{
    if (fsync(directory) == 0)
        return NO_ERROR;
    if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
        return NO_ERROR;
    return HostError(errno);
}

// The copy is registered as under way for its whole length, so that it can be abandoned.
// Where keep asks for it, the file that it replaces is kept first; an attempt that fails
// without replacing it takes the kept name away again.
USHORT CopyByPaths(PSZ pszSource, PSZ pszTarget, bool replaceExisting, const COPYEXPECT *expect, int attempts,
                   COPYKEEP *keep)
{
    CopyUnderWay underWay(pszSource);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (underWay.Abandoned())
            return ERROR_INTERRUPT;
        CopySource source;
        if (USHORT rc = OpenSource(pszSource, expect, source))
            return rc;
        CopyTarget target;
        target.keep.request = keep;
        target.keep.target = pszTarget;
        if (USHORT rc = FindTarget(pszTarget, replaceExisting, expect, target))
            return rc;
        bool sourceChanged = false;
        USHORT rc = Replace(source, target, expect, underWay, sourceChanged);
        if (rc != NO_ERROR || sourceChanged)
            DropKeptUnlessReplaced(target);
        if (!sourceChanged)
            return rc;
    }
    // The source is being written: it is in use, and the old target stays whole.
    return ERROR_SHARING_VIOLATION;
}

}  // namespace os2cp

using namespace os2cp;

// Copies a regular file. With DCPY_EXISTING an existing regular target is replaced, whatever
// its read-only bit; without it an existing target answers 80. The target gets the source's
// data, permission bits and exact modification time. The data goes into an unnamed file in
// the target's directory (or, where the file system has none or this process cannot name it
// again, a hidden file under a working name that no other copy ever makes) that is put in
// place only when complete and on disk, so on any failure the old target stays whole and
// nothing of the attempt remains; the copy succeeds only once the directory is flushed too
// (a failed flush answers its code). A source that changes while it is read is copied again;
// one that keeps changing answers 32. A target that changes before the rename answers 8102
// and is left alone. A copy abandoned meanwhile (Os2AbandonCopies) answers 95. A source that is
// not a regular file (a link, a FIFO, a directory) answers 5 without blocking, a missing one
// 2; a target that is a directory, a link, a FIFO or another non-regular entry answers 5 and
// is left alone. A new target is named as written; an existing one keeps its host name.
// DCPY_APPEND is not offered (87): no caller appends, and an append cannot be made safe
// the same way.
USHORT APIENTRY DosCopy(PSZ pszSource, PSZ pszTarget, USHORT usOption, ULONG ulReserved)
{
    (void)ulReserved;
    if (!pszSource || !pszTarget || (usOption & ~DCPY_EXISTING))
        return ERROR_INVALID_PARAMETER;
    return CopyByPaths(pszSource, pszTarget, usOption & DCPY_EXISTING, nullptr, kCopyAttempts);
}

// DosCopy with DCPY_EXISTING for a copy decided from listings; see extensions.h. An
// expectation without both directory identities answers 87.
USHORT APIENTRY Os2CopyExpecting(PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect)
{
    if (!pszSource || !pszTarget || !pExpect || !IsIdentity(pExpect->didTarget) || !IsIdentity(pExpect->didSource))
        return ERROR_INVALID_PARAMETER;
    return CopyByPaths(pszSource, pszTarget, true, pExpect, kCopyAttempts);
}

// Os2CopyExpecting that keeps the file it replaces first; see extensions.h.
USHORT APIENTRY Os2CopyKeeping(PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect, PCOPYKEEP pKeep)
{
    if (USHORT rc = BeginKeep(pKeep))
        return rc;
    if (!pszSource || !pszTarget || !pExpect || !IsIdentity(pExpect->didTarget) || !IsIdentity(pExpect->didSource))
        return ERROR_INVALID_PARAMETER;
    return CopyByPaths(pszSource, pszTarget, true, pExpect, kCopyAttempts, pKeep);
}

// Takes the identity of an existing directory, links followed.
USHORT APIENTRY Os2QueryDirIdentity(PSZ pszDir, PDIRIDENTITY pdid)
{
    if (!pszDir || !pdid)
        return ERROR_INVALID_PARAMETER;
    // The stat that resolving the whole path took is the directory's; a path that reaches no
    // directory is looked up again as an entry, for the code that says why.
    PlatformPath path;
    ResolvedDirectory resolved;
    struct stat reached;
    if (ParsePlatformPath(pszDir, path) == NO_ERROR &&
        ResolveDirectory(path, path.components.size(), resolved, reached) == NO_ERROR) {
        EncodeIdentity(reached, *pdid);
        return NO_ERROR;
    }
    std::string hostPath;
    if (USHORT rc = ResolveExisting(pszDir, hostPath))
        return rc;
    struct stat directoryStat;
    if (stat(hostPath.c_str(), &directoryStat) != 0)
        return HostError(errno, HostContext::PathPart);
    if (!S_ISDIR(directoryStat.st_mode))
        return ERROR_PATH_NOT_FOUND;
    EncodeIdentity(directoryStat, *pdid);
    return NO_ERROR;
}

// The working file of a copy: made unnamed or under a working name of its own, put in the
// target's place once it is whole and on disk, and removed again when it cannot be. Where a
// file system's rename over a name cannot be trusted to be atomic, the old target is set
// aside under a working name first, so that no failure of that rename can lose it.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace os2cp {

namespace {

// Names are never made twice; this bounds the loop only against a file system that says
// that a name is taken where it is not.
constexpr int kNameAttempts = 16;

// A client of a share may still be closing a file on the server when the close has returned
// (FUSE ends a file asynchronously), and the server refuses to rename or remove a file that
// is open (EBUSY). Such a call is made again for a while, about four seconds in all (a busy
// client or a slow server takes that long), before its refusal counts.
template <typename Call>
int RetryWhileBusy(Call call)
{
    for (useconds_t wait = 1000;; wait *= 2) {
        const int result = RetryEintr(call);
        if (result == 0 || errno != EBUSY || wait > 2048 * 1000)
            return result;
        usleep(wait);
    }
}

// How this process names an open file of its own again.
std::string ProcPath(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}

// An unnamed file is of use only where this process can name it again to link it in; a
// mount namespace without /proc cannot.
bool CanNameAgain(int file, const struct stat &identity)
{
    struct stat named;
    return stat(ProcPath(file).c_str(), &named) == 0 && SameFile(named, identity);
}

// These say that the file system has no unnamed files.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// A failed link that says the file system holds no hard links (FAT, exFAT, many network
// and FUSE file systems).
bool CannotLink(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Whether an entry is the file that was seen before as `held`: the same inode where the file
// system keeps a file's inode number through renames and links, else (a daemon that numbers
// entries by name, as sshfs does) the same size, which another file put under the name shows
// almost always; callers compare stamps where they must.
bool SameEntry(const FileSystemRules &rules, const struct stat &entry, const struct stat &held)
{
    if (entry.st_dev != held.st_dev || entry.st_size != held.st_size)
        return false;
    return !rules.inodesStable || entry.st_ino == held.st_ino;
}

// Whether an entry is the working file: the same file and, once it was flushed, of the size
// and with the stamp that it had then.
bool IsWorkingFile(const FileSystemRules &rules, const struct stat &entry, const WorkingFile &working)
{
    if (!working.flushed)
        return SameFile(entry, working.identity);
    return SameEntry(rules, entry, working.identity) && SameTime(entry.st_mtim, working.identity.st_mtim);
}

// A new working file under a working name of its own, created exclusively.
USHORT CreateNamed(int directory, const std::string &target, WorkingFile &working)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = NewWorkingName(target, WorkingRole::NewFile);
        Descriptor file(RetryEintr([&] {
            return openat(directory, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return HostError(errno);
        }
        if (fstat(file.get(), &working.identity) != 0) {
            const int error = errno;
            file.reset();
            unlinkat(directory, name.c_str(), 0);
            return HostError(error);
        }
        working.file.reset(file.release());
        working.name = name;
        return NO_ERROR;
    }
    return ERROR_SHARING_VIOLATION;
}

// Gives an unnamed working file a working name, to be renamed over the target.
USHORT NameUnnamed(int directory, const std::string &target, WorkingFile &working)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = NewWorkingName(target, WorkingRole::NewFile);
        if (linkat(AT_FDCWD, ProcPath(working.file.get()).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            working.name = name;
            return NO_ERROR;
        }
        if (errno != EEXIST)
            return HostError(errno);
    }
    return ERROR_SHARING_VIOLATION;
}

// A new target appears under its own name in one step that never replaces anything that
// appeared meanwhile: an unnamed file is linked there directly, while it is still open.
USHORT LinkUnnamed(WorkingFile &working, CopyTarget &target)
{
    const int linked = linkat(AT_FDCWD, ProcPath(working.file.get()).c_str(), target.directory,
                              target.name.c_str(), AT_SYMLINK_FOLLOW);
    working.file.reset();
    return linked == 0 ? NO_ERROR : HostError(errno, HostContext::PlaceNew);
}

// A named working file is renamed to the new target's name, never over anything that
// appeared there meanwhile.
USHORT PlaceNew(WorkingFile &working, CopyTarget &target)
{
    if (int error = RenameNoReplace(target.directory, working.name, target.name))
        return HostError(error, HostContext::PlaceNew);
    working.name.clear();
    return NO_ERROR;
}

// The old target, looked at just before it is replaced: still the regular file that was
// found, as the decision saw it. Writes what it is now.
USHORT RecheckTarget(const CopyTarget &target, const COPYEXPECT *expect, struct stat &now)
{
    if (int error = StatFresh(target.directory, target.name.c_str(), AT_SYMLINK_NOFOLLOW, now))
        return HostError(error, HostContext::RecheckTarget);
    if (!S_ISREG(now.st_mode))
        return ERROR_ACCESS_DENIED;
    if (!SameFile(now, target.existing))
        return ERROR_TARGET_CHANGED;
    if (expect && (!expect->fListed || !AsListed(now, expect->fdateLastWrite, expect->ftimeLastWrite, expect->cbFile)))
        return ERROR_TARGET_CHANGED;
    return NO_ERROR;
}

// Some file systems stamp a file anew when a rename moves it (FAT through FUSE, even onto a
// free name), or when it is closed after it was written (an SMB server). Where the file under
// a name no longer has the stamp that it held before, it is given its stamps again, through a
// descriptor of that very file, never by the name alone, and that goes to disk too. Answers
// 0, 8102 when another file stands under the name by now, or a code.
USHORT KeepStamp(int directory, const std::string &name, const struct stat &held, const struct timespec (&stamps)[2])
{
    const FileSystemRules rules = RulesOf(directory);
    struct stat now;
    if (int error = StatFresh(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, now))
        return HostError(error, HostContext::RecheckTarget);
    if (!S_ISREG(now.st_mode) || !SameEntry(rules, now, held))
        return ERROR_TARGET_CHANGED;
    if (SameTime(now.st_mtim, held.st_mtim))
        return NO_ERROR;
    Descriptor file(RetryEintr([&] {
        return openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat opened;
    if (file.get() < 0 || fstat(file.get(), &opened) != 0)
        return HostError(errno);
    if (!S_ISREG(opened.st_mode) || !SameEntry(rules, opened, held))
        return ERROR_TARGET_CHANGED;
    if (futimens(file.get(), stamps) != 0 || fsync(file.get()) != 0)
        return HostError(errno);
    return NO_ERROR;
}

// Puts a target that was set aside back under its name, with its own stamp. Where that
// fails the old target stays whole under its working name, which a later copy into the
// directory puts back once this process is gone.
void PutBack(int directory, const std::string &aside, const std::string &target, const struct stat &old)
{
    if (RenameNoReplace(directory, aside, target) == 0) {
        const struct timespec stamps[2] = {old.st_atim, old.st_mtim};
        KeepStamp(directory, target, old, stamps);
    }
}

// Replaces the old target by renaming the working file over it, in one step that leaves the
// old file whole until that instant.
USHORT ReplaceAtomically(WorkingFile &working, CopyTarget &target)
{
    const int directory = target.directory;
    if (RetryWhileBusy([&] { return renameat(directory, working.name.c_str(), directory, target.name.c_str()); }) != 0)
        return HostError(errno);
    working.name.clear();
    return NO_ERROR;
}

// Replaces the old target on a file system whose rename over a name may take it away before
// it fails (a client of an SMB share unlinks the old name first): the old target is moved
// to a working name of its own, the new file renamed to the free name, and the old one
// removed only once the new one stands there. Where the new file cannot be placed, the old
// one is put back.
USHORT ReplaceThroughAside(WorkingFile &working, CopyTarget &target, const struct stat &checked)
{
    const int directory = target.directory;
    const std::string aside = NewWorkingName(target.name, WorkingRole::OldTarget);
    if (RetryWhileBusy([&] { return renameat(directory, target.name.c_str(), directory, aside.c_str()); }) != 0)
        return HostError(errno, HostContext::RecheckTarget);
    // The file moved aside must be the one that was checked (its stamp may have moved with
    // the rename): another file put under the name in between goes back and is left alone.
    struct stat moved;
    if (StatFresh(directory, aside.c_str(), AT_SYMLINK_NOFOLLOW, moved) != 0 ||
        !SameEntry(RulesOf(directory), moved, checked)) {
        PutBack(directory, aside, target.name, checked);
        return ERROR_TARGET_CHANGED;
    }
    if (int error = RenameNoReplace(directory, working.name, target.name)) {
        PutBack(directory, aside, target.name, checked);
        return HostError(error, HostContext::PlaceNew);
    }
    working.name.clear();
    // An old target that cannot be removed now goes with a later copy, once this one is gone.
    RetryWhileBusy([&] { return unlinkat(directory, aside.c_str(), 0); });
    return NO_ERROR;
}

// Replaces the old target, once it is checked to be still what was found. Where the copy
// keeps the file that it replaces and has not kept it yet, that is kept first, and the target
// is checked again after it, as a copy of it may take a while; a batch keeps its copies'
// targets before it places any of them, and the check here is then the one after.
USHORT ReplaceExisting(WorkingFile &working, CopyTarget &target, const COPYEXPECT *expect)
{
    if (target.keep.request && !target.keep.kept) {
        if (USHORT rc = KeepBeforeReplace(target, expect, KeepFlush::Now))
            return rc;
    }
    struct stat now;
    if (USHORT rc = RecheckTarget(target, expect, now))
        return rc;
    if (RulesOf(target.directory).renameReplacesAtomically)
        return ReplaceAtomically(working, target);
    return ReplaceThroughAside(working, target, now);
}

}  // namespace

USHORT KeepBeforeReplace(CopyTarget &target, const COPYEXPECT *expect, KeepFlush flush)
{
    struct stat now;
    if (USHORT rc = RecheckTarget(target, expect, now))
        return rc;
    return KeepOldTarget(target, flush);
}

// The no-replace rename where the file system has it; else a link and the old name's
// removal; else, where the file system can do neither, a rename after a look that the name is
// free (an entry made between the two is the one case such a file system leaves open).
int RenameNoReplace(int directory, const std::string &from, const std::string &to)
{
    const auto noReplace = [&] { return renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE); };
    if (RetryWhileBusy(noReplace) == 0)
        return 0;
    // A file system without the no-replace rename says so.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (RetryWhileBusy([&] { return linkat(directory, from.c_str(), directory, to.c_str(), 0); }) == 0) {
        // A name that cannot be removed now goes with a later copy, once this one is gone.
        RetryWhileBusy([&] { return unlinkat(directory, from.c_str(), 0); });
        return 0;
    }
    if (!CannotLink(errno))
        return errno;
    struct stat existing;
    const int error = StatFresh(directory, to.c_str(), AT_SYMLINK_NOFOLLOW, existing);
    if (error == 0)
        return EEXIST;
    if (error != ENOENT)
        return error;
    return RetryWhileBusy([&] { return renameat(directory, from.c_str(), directory, to.c_str()); }) == 0 ? 0 : errno;
}

USHORT CreateWorkingFile(int directory, const std::string &target, WorkingFile &working)
{
    working.file.reset(openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (working.file.get() < 0) {
        if (!NoUnnamedFiles(errno))
            return HostError(errno);
        return CreateNamed(directory, target, working);
    }
    if (fstat(working.file.get(), &working.identity) != 0)
        return HostError(errno);
    if (CanNameAgain(working.file.get(), working.identity))
        return NO_ERROR;
    working.file.reset();
    return CreateNamed(directory, target, working);
}

bool OwnsName(int directory, const WorkingFile &working)
{
    struct stat named;
    return StatFresh(directory, working.name.c_str(), AT_SYMLINK_NOFOLLOW, named) == 0 &&
           IsWorkingFile(RulesOf(directory), named, working);
}

// The file is closed before its name goes: some clients of shares refuse to remove an open
// file. Its stamp is not asked for, as a close may have moved it.
void ReleaseWorkingFile(int directory, WorkingFile &working)
{
    working.file.reset();
    struct stat named;
    if (!working.name.empty() && StatFresh(directory, working.name.c_str(), AT_SYMLINK_NOFOLLOW, named) == 0 &&
        S_ISREG(named.st_mode) &&
        (working.flushed ? SameEntry(RulesOf(directory), named, working.identity) : SameFile(named, working.identity)))
        RetryWhileBusy([&] { return unlinkat(directory, working.name.c_str(), 0); });
    working.name.clear();
}

// The working file is closed before it is renamed: some clients of shares (smbnetfs) refuse
// to rename an open file. Once closed it is given the source's stamp again where the close
// moved it (an SMB server stamps a written file as it is closed): its working name is its
// own, made by no other copy. Just before the rename the working name is checked to be
// still this copy's file, and the old target still the regular file that was found, as the
// decision saw it.
USHORT PlaceFile(WorkingFile &working, CopyTarget &target, const COPYEXPECT *expect, const struct stat &source)
{
    const int directory = target.directory;
    const struct timespec stamps[2] = {source.st_atim, source.st_mtim};
    USHORT rc = NO_ERROR;
    if (!target.exists && working.name.empty()) {
        rc = LinkUnnamed(working, target);
    } else {
        if (working.name.empty())
            rc = NameUnnamed(directory, target.name, working);
        working.file.reset();
        if (rc == NO_ERROR)
            rc = KeepStamp(directory, working.name, working.identity, stamps);
        if (rc == ERROR_TARGET_CHANGED || (rc == NO_ERROR && !OwnsName(directory, working)))
            rc = ERROR_SHARING_VIOLATION;
        if (rc == NO_ERROR)
            rc = target.exists ? ReplaceExisting(working, target, expect) : PlaceNew(working, target);
    }
    if (rc == NO_ERROR)
        rc = KeepStamp(directory, target.name, working.identity, stamps);
    return rc;
}

}  // namespace os2cp

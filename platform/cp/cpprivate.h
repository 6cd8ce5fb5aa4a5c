// Internal interfaces shared by the files of the Control Program layer.
#pragma once

#include <os2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace os2cp {

// Host errors. The one table from errno to the platform's codes lives in hosterror.cpp; no
// errno is mapped anywhere else. Where a call met the error decides some codes.
enum class HostContext {
    Call,             // any call: the general table
    PathPart,         // a directory that a path names or passes, or a name looked up in one:
                      // a missing entry is a path not found (3)
    DriveRoot,        // the directory that a drive stands for: 5 when it may not be searched,
                      // else 21
    SearchDirectory,  // a directory just resolved, entered: 5 when it may not be searched,
                      // else 3
    Create,           // the exclusive create of a name that the listing lacked: a name there
                      // by now is 5
    OpenNoFollow,     // a regular file opened without following links: a link by now is 5
    EnterDirectory,   // a walk's subdirectory opened through its parent without following
                      // links: a link or another entry in its place by now is 8111
    PlaceNew,         // a new file's link or rename that never replaces: a name there by now
                      // is a changed target (8102)
    RecheckTarget,    // the target looked at again before the rename over it: one that is
                      // gone is a changed target (8102)
    StartThread,      // a host thread started: 8, whatever the reason
    Terminal,         // the process's terminal opened: 110 (there is none), whatever the reason
};
// Maps a host error met in a context to the platform's code. A share that went away
// (ENOTCONN, ETIMEDOUT, EHOSTDOWN, ECONNABORTED, ESTALE) is not ready (21) in every context
// that asks a file system. An error that the table does not know is said once on standard
// error, in every build, with the context and the place of the call (the file and line where
// HostError is called, which the compiler fills in), and answers the context's general code
// (5 where it has none of its own).
USHORT HostError(int error, HostContext context = HostContext::Call, const char *file = __builtin_FILE(),
                 int line = __builtin_LINE());

// Code page 437 and the host's UTF-8 names (codepage.cpp).
std::string Cp437ToUtf8(std::string_view text);
// Converts a UTF-8 text to code page 437; false when it is not valid UTF-8 or holds a
// character that the code page lacks.
bool Utf8ToCp437(std::string_view text, std::string &out);

// The name rules (names.cpp): folding, order, matching and what can be named.

// Case folding of the platform: a-z and A-Z only.
char FoldChar(char ch);
std::string FoldName(std::string_view name);
// Compares names as they fold: below 0, 0 (they fold alike: one name to the platform) or
// above 0, byte by byte as unsigned, a name before the longer names that it begins.
int CompareFolded(PCSZ a, PCSZ b);
// Orders names as they fold, then names that fold alike by their bytes: a search's order.
bool NameLess(PCSZ a, PCSZ b);
bool NameLess(const std::string &a, const std::string &b);
// The wider fold that file systems which fold case themselves apply (exFAT, NTFS, FAT by its
// code page): every letter of code page 437 whose other case the code page has too goes to
// upper case, a-z and A-Z as well as e acute and E acute, sigma and Sigma, ... Writes the
// folded code page 437 name and answers true when the name holds such a letter beyond a to
// z; false (folded left empty) when its wider fold is FoldName's own. It is no rule of the
// platform's: resolution uses it only to follow a file system that folds so.
bool FoldEveryCase(std::string_view cp437, std::string &folded);

// Whether a name matches a search pattern: `*` and `?`, letters compared as FoldChar folds
// them, and a pattern ending in ".*" matching names without an extension too.
bool MatchPattern(std::string_view pattern, std::string_view name);

// True when a component holds a wildcard or a character that no name may hold.
bool IsWildcard(std::string_view component);
bool IsUnnameable(std::string_view component);

// A host name that the platform can show and name: valid UTF-8 made of code page 437
// characters, holding none of the platform's separator and wildcard characters. Writes its
// code page 437 form.
bool NameableHostName(std::string_view hostName, std::string &cp437);

// The longest name component, in bytes, in code page 437 and in UTF-8.
constexpr size_t kMaxComponent = 255;

// The maximum path length of DosQSysInfo, terminating zero included (sysinfo.cpp).
USHORT MaxPathLength();
// Why OS2_MAXPATH cannot be used (then the length is 260), or an empty text.
const std::string &MaxPathFault();

// The drive map that OS2_DRIVES gives (drivemap.cpp; null: unset, which maps C to the host's
// root): a host directory per mapped letter, or the reason the map cannot be used. A map
// with a fault maps no drive at all, so that a mistake never reaches further than was asked.
constexpr int kDriveCount = 26;
struct DriveMap {
    std::array<std::optional<std::string>, kDriveCount> roots;
    std::string fault;  // code page 437
};
DriveMap ParseDriveMap(const char *value);
// A text from the environment, quoted for a fault: bytes that are not printable ASCII are
// shown as \xNN, so that it reads the same in a box and on a terminal; a long text is cut.
std::string QuoteSetting(std::string_view text);

// The drives in use (drives.cpp).

// Why the drive map in use cannot be used, or an empty text.
const std::string &DriveMapFault();
// The host directory that a drive stands for; false when the letter is not mapped.
bool DriveRoot(int drive, std::string &hostRoot);
// The drive whose host directory holds an absolute host path (the deepest, where mapped
// directories lie inside each other; each root taken as mapped and as its links lead), and
// the rest of the path below it, without a leading slash. False when no mapped drive holds it.
bool DriveHoldingHostPath(const std::string &path, int &drive, std::string &rest);
// Where a path starts. `drive` is the drive that a path names (0 = A), or kCurrentDrive for
// a path without a letter, which then becomes the current drive; for a path that does not
// start at the root, `components` receives that drive's current directory. Both are read
// together, so that a path never meets one drive's directory on another drive. False when
// the drive is not mapped.
constexpr int kCurrentDrive = -1;
bool StartOfPath(int &drive, bool fromRoot, std::vector<std::string> &components);

// Platform paths (paths.cpp): parsing and resolution.

// A platform path taken apart: the drive (0 = A) and its components from the root, in code
// page 437, with "." and ".." already applied.
struct PlatformPath {
    int drive = 0;
    std::vector<std::string> components;
};

// Parses a platform path against the current drive and its current directory. Answers 15
// for an unmapped letter, 3 for an empty component and 206 for a path or component that
// does not fit.
USHORT ParsePlatformPath(PCSZ spec, PlatformPath &out);
// True when a path holds an empty component: two backslashes in a row, at its start or
// anywhere else. One backslash at the start names the root, and one at the end is accepted
// behind a directory; an empty component names no directory, so a path that holds one
// is refused rather than read as if the component were not there.
bool HoldsEmptyComponent(std::string_view spec);
// Splits a search specification into the directory to list and the pattern (its last
// component).
void SplitSpecification(std::string_view spec, std::string &directory, std::string &pattern);

// The directory a path names, resolved in the host.
struct ResolvedDirectory {
    std::string hostPath;                // UTF-8 host path
    std::vector<std::string> hostNames;  // the components as the host spells them, code page 437
};

// Resolves the first `count` components of a parsed path as directories. Answers 21 when
// the drive's directory is missing, 3 for a component that is missing, not a directory, a
// dangling link, a wildcard or unnameable, 5 when a directory on the way cannot be searched.
USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out);
// ResolveDirectory, also answering the stat of the directory reached, taken as it was reached.
USHORT ResolveDirectory(const PlatformPath &path, size_t count, ResolvedDirectory &out, struct stat &directoryStat);

// The entry a path names: its directory resolved, its last component looked up.
struct ResolvedEntry {
    ResolvedDirectory directory;
    std::string hostName;  // the existing host name, or the name as written (UTF-8)
    bool exists = false;   // a host entry of this name (case-insensitively) is there
};

// Resolves the directory part of a path and looks up its last component. A path without
// components names the drive's root: it exists, with an empty host name. A last component
// with a wildcard or a character that cannot be named answers 2.
USHORT ResolveEntry(const PlatformPath &path, ResolvedEntry &out);

// Parses a platform name and resolves the entry it names, in one step.
USHORT ResolveName(PCSZ name, ResolvedEntry &out);

// Resolves a platform name that must exist: answers 2 when it does not, and its host path.
USHORT ResolveExisting(PCSZ name, std::string &hostPath);

// Looks a last component (code page 437) up in a host directory already resolved, whose stat
// was just taken: `exists` and the existing host name, or the name as written (UTF-8). Answers
// 2 for a component with a wildcard or a character that cannot be named.
USHORT LookUpEntry(const std::string &hostDir, const struct stat &directoryStat, const std::string &component,
                   bool &exists, std::string &hostName);

// Joins a host directory and a name.
std::string HostJoin(const std::string &dir, const std::string &name);

// The listings of host directories (listing.cpp), which resolution and searches share.

// A name of a host directory, as the host spells it and in code page 437.
struct DirectoryName {
    std::string host;
    std::string cp437;
};

// The names of a host directory open as fd, whose stat was just taken, that the platform can
// see, in no order: the nameable ones, and of names that fold alike only the visible one, as
// the listing that resolves names groups them, so that a search never shows a name that
// resolution would not reach. The kept listing gives them where it is current; else they are
// read through fd and not kept: a search resolves nothing through its directory, and a walk
// searches each directory of a tree once, so a listing kept and watched for it would be
// dropped unused.
USHORT SearchedNames(int fd, const std::string &hostDir, const struct stat &directoryStat,
                     std::vector<DirectoryName> &out);

// What the listing of a host directory holds for a name.
struct ListedName {
    bool found = false;              // a visible name folds alike with it by the platform's rule
    std::string host;                // that visible name, as the host spells it
    std::vector<std::string> alike;  // where none does: the visible names of the wider fold asked for
    bool watched = false;            // a watch keeps the listing current (ListingChanges)
};
// Looks a folded name (FoldName) up in the current listing of a host directory whose stat is
// known; wider is the name's wider fold (FoldEveryCase), or null when it has none. Answers 0
// or the host error of reading the directory.
int LookUpListed(const std::string &hostDir, const struct stat &directoryStat, const std::string &folded,
                 const std::string *wider, ListedName &out);

// What a directory open as fd holds beside the files that a search lists (unlisted.cpp), as
// Os2ListUnlisted hands it over for a pattern. Closes fd. Answers 0 or the read's code.
USHORT ListUnlistedIn(int fd, const std::string &pattern, PFNUNLISTED pfnEach, PVOID pContext);

// An entry as a read of its directory gives it: its host name, and the directory's word on
// its type (DT_UNKNOWN where it gives none).
struct HostDirEntry {
    std::string host;
    unsigned char type;
};
// Reads every entry of the directory open as fd, from the start, "." and ".." included.
// Answers 0 or the host error.
int ReadHostEntries(int fd, std::vector<HostDirEntry> &out);
// Hands the entries that a search read of a directory to the walks that hold it (walk.cpp),
// which list them in place of a read of their own.
void LendSearchRead(const struct stat &directoryStat, const std::vector<HostDirEntry> &entries);
// Of the entries that one read of the directory open as `directory` gave, hands those that the
// pattern matches and no search for files lists to the caller, in the order of the platform's
// names; names that fold alike are grouped as the listing groups them, all but the first in
// byte order twins of that one.
void UnlistedAmong(int directory, const std::vector<HostDirEntry> &entries, const std::string &pattern,
                   PFNUNLISTED pfnEach, PVOID pContext);

// Within one platform call, the kernel's reports of changes are taken once, at the call's
// first use of the listings, rather than before every lookup: the call then sees every
// listing as it stood at that moment, as a call made a moment earlier would, and a path of
// many components costs one read of the reports. Held for the length of the call (a
// resolution, a search); calls within it share it.
class ReportsTakenOnce {
public:
    ReportsTakenOnce();
    ~ReportsTakenOnce();
    ReportsTakenOnce(const ReportsTakenOnce &) = delete;
    ReportsTakenOnce &operator=(const ReportsTakenOnce &) = delete;

private:
    bool m_outermost;
};

// Removes the watches that keep the listings current, for the end of the process.
void EndListings();

// Ends the calling thread's search on HDIR_SYSTEM, as the end of the thread's function does.
void EndThreadSearch();

// A count that moves whenever a listing kept current by a watch may have changed, or was
// dropped with its watch; the kernel's pending reports are taken first. While it stands
// still, every name of every watched listing is as it was.
uint64_t ListingChanges();

// Resolutions kept for as long as the directories they went through keep their names
// (resolutions.cpp). RecallResolution answers how many of the first `count` components of the
// path it could take from the longest such resolution, with the directory they reach and its
// stat taken now: one made while ListingChanges stood at `changes`, where it stands now, in which every
// directory on the way was looked up in a watched listing, and whose host path still leads to
// the directory then reached. It answers 0 where none can be taken.
size_t RecallResolution(const PlatformPath &path, size_t count, const std::string &root, uint64_t changes,
                        ResolvedDirectory &out, struct stat &directoryStat);
// Keeps a resolution made from `root`, begun when ListingChanges stood at `changes`.
void RememberResolution(const PlatformPath &path, size_t count, const std::string &root, uint64_t changes,
                        const ResolvedDirectory &resolved, const struct stat &directoryStat);

// What the file system of a directory guarantees (filesystems.cpp), decided once per file
// system from its type; every rule of the layer that depends on the file system asks here.
struct FileSystemRules {
    bool changesSeenHere;           // every change passes through this kernel: a watch sees it
    bool foldsCase;                 // the file system finds a name under any spelling
    bool attributesFresh;           // a plain stat answers what the file system holds now
    bool locksSeenEverywhere;       // a lock taken here is seen through every mount and machine
    bool renameReplacesAtomically;  // a rename over a name never loses the old file when it fails
    bool inodesStable;              // a file keeps its inode number when it is renamed or linked
    bool keepsPermissionBits;       // an entry keeps the permission bits that it is given
};
// The rules of the file system that fd lies on, whose device is known or is looked up. A
// file system that cannot be asked gets the rules that assume the least.
FileSystemRules RulesOf(int fd, dev_t device);
FileSystemRules RulesOf(int fd);
// fstatat (flags AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH) answered by the file system itself,
// never by the kernel's cache of its attributes, so that a change made through another
// mount or on the server is seen. Answers 0 or the host error.
int StatFresh(int directory, const char *name, int flags, struct stat &out);
// The stat of what statx answered.
void StatFromStatx(const struct statx &seen, struct stat &out);

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1);
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool SameFile(const struct stat &a, const struct stat &b);
bool SameTime(const struct timespec &a, const struct timespec &b);

// The copies under way (underway.cpp). Each copy is registered for as long as it runs, so
// that it can be abandoned on request (Os2AbandonCopies, the termination signals): it then
// stops at its next step, removes its working file and answers 95. Its data copy tells how
// far it has come, for Os2QueryCopyProgress; pszSource names it there.
class CopyUnderWay {
public:
    explicit CopyUnderWay(PCSZ pszSource = nullptr);
    ~CopyUnderWay();
    CopyUnderWay(const CopyUnderWay &) = delete;
    CopyUnderWay &operator=(const CopyUnderWay &) = delete;
    bool Abandoned() const;
    // The size of the data to copy, and the bytes of it copied so far.
    void Sized(off_t total) const;
    void Reached(off_t done) const;

private:
    unsigned long long m_serial;
};
// How many times copies have been abandoned in this process so far, so that a caller that
// holds copies between its calls can tell cheaply that it must end them.
unsigned long long AbandonCount();
// Abandons the copies under way and waits until each has ended. For the end of the process
// (forEver), every copy that starts afterwards is abandoned at once as well.
void AbandonCopiesUnderWay(bool forEver);

// Makes the termination signals (SIGTERM, SIGHUP, SIGQUIT), where the program has no handler
// of its own for them, abandon the copies under way and end the process with 128 plus the
// signal (signals.cpp). Called as a copy starts; only the first call does anything.
void ArmTerminationSignals();
// The status that the process ends with: 128 plus the termination signal once one has
// come, else the code given.
USHORT EndingStatus(USHORT code);

// The working names of copies (workingnames.cpp): the hidden names under which a copy
// writes its new file, or sets the old target aside while the new one is put in place.
// Every name is its copy's alone, never made again by any copy of any process or machine:
// it says who made it (this machine, its boot, the process and when it started, a serial of
// the process's own), so that a name left by a copy that ended without removing it is
// judged on evidence that a live copy cannot lose, never on times or locks.
enum class WorkingRole {
    NewFile,    // the file a copy writes
    OldTarget,  // the target set aside until the new file stands under its name
};
// What a working name says: its role, the target it is for, and its maker. Each field of the
// maker is 0 where it could not be known, and such a name is never judged stale.
struct WorkingNameParts {
    WorkingRole role = WorkingRole::NewFile;
    std::string target;                // the target's whole name, or empty where the name holds it cut
    unsigned long long machine = 0;    // the machine's id with its host name
    unsigned long long boot = 0;       // the kernel's boot with the process namespace
    unsigned long long process = 0;    // the process's number there
    unsigned long long startTicks = 0; // when the process started, in ticks after the boot
    unsigned long long startedAt = 0;  // the same in seconds of the clock
    unsigned long long serial = 0;     // the process's count of the names it made
};
// The working name of a target (its host name) for a role and a maker: a dot, the start of
// the target's name (at most 64 bytes, cut at a character boundary), a dot, six letters and
// digits derived from the whole name, ".synch-", the role (w or a) and the maker's fields in
// base 36, each after a "-".
std::string WorkingNameOf(const std::string &target, const WorkingNameParts &parts);
// A new working name for a target, made by this process: never made before by any copy.
std::string NewWorkingName(const std::string &target, WorkingRole role);
// Reads a name of the form that WorkingNameOf makes; false for any other name.
bool ParseWorkingName(const std::string &name, WorkingNameParts &parts);
// Whether the copy that made a working name is provably gone: it ran on this machine and in
// this process's view of its processes, and its boot is over (it started before this boot
// did) or its process no longer lives (no process of its number, or one that started at
// another time). A name of another machine, or one that cannot be judged, is never stale.
bool MakerGone(const WorkingNameParts &parts);
// Clears the working files in a host directory (open as `directory`) whose makers are
// provably gone, once per directory and process: a left new file is removed; a left old
// target is put back under its name where that is free, and removed where a file stands
// there again (the replacement was made). Entries of another kind than a regular file are
// never touched.
void ClearStaleWorkingNames(int directory);

// The file a copy writes (workingfile.cpp): unnamed where the file system allows it
// and this process can name it again (through /proc), else under a working name of its own.
// Its descriptor is closed before the file is renamed or removed, which some clients of
// shares refuse for an open file.
struct WorkingFile {
    Descriptor file;
    struct stat identity = {};  // its device and inode; once flushed, its size and stamp too
    bool flushed = false;       // its data and stamp are on disk, as identity holds them
    bool shared = false;        // its data shares the source's blocks (a reflink): none to write
    std::string name;           // its working name, empty while it has none
};
// Gives a file another name in its directory without replacing what stands there. Answers 0
// or the host error, EEXIST where the name is taken.
int RenameNoReplace(int directory, const std::string &from, const std::string &to);
// Creates the working file of a target in its directory. Answers 0 or a code.
USHORT CreateWorkingFile(int directory, const std::string &target, WorkingFile &working);
// Whether the working name still holds the copy's own file.
bool OwnsName(int directory, const WorkingFile &working);
// Closes the working file and removes its working name, where that still holds it.
void ReleaseWorkingFile(int directory, WorkingFile &working);

// What a copy that keeps the file it replaces was asked (Os2CopyKeeping, Os2StageCopyKeeping):
// the request, and the target as the platform names it, from which a copy of the kept file
// reads; and once the file is kept, what the keep made: the keeping directory, the kept
// file's host name there and its identity, so that a copy that then replaces nothing can
// take the name away again, and whether that directory still waits for its flush.
struct KeepRequest {
    COPYKEEP *request = nullptr;
    PSZ target = nullptr;
    bool kept = false;
    Descriptor directory;
    std::string hostName;
    struct stat made = {};
    bool unflushed = false;
};

// The copy's target: its directory (a handle of the copy's own, or one that a batch holds
// for all its copies), its host name, the entry that was found there, and where the file
// that it replaces is kept first, if anywhere.
struct CopyTarget {
    Descriptor ownDirectory;
    int directory = -1;
    std::string name;
    bool exists = false;
    struct stat existing = {};
    KeepRequest keep;
};

// The copy's source: its directory (as the target's), its host name there, and the file
// opened.
struct CopySource {
    Descriptor ownDirectory;
    int directory = -1;
    std::string name;
    Descriptor file;
    struct stat opened = {};
};

// The steps of a copy (copy.cpp) that a batch of copies takes one by one.
// Opens the source under its host name in its directory (`exists` as the lookup found it):
// a regular file, not followed through a link, without blocking, and with an expectation the
// file that the listing gave by its stamp and size (else 8104).
USHORT OpenSourceNamed(bool exists, const COPYEXPECT *expect, CopySource &source);
// Takes the target as it stands in its directory: a regular file or nothing, and with an
// expectation what the listing gave (else 8102).
USHORT FindTargetNamed(bool exists, bool replaceExisting, const COPYEXPECT *expect, CopyTarget &target);
// Writes the whole source into the working file with its owner, bits and stamps, not yet
// flushed. Answers 95 when the copy was abandoned meanwhile.
USHORT WriteWorkingData(const CopySource &source, WorkingFile &working, const CopyUnderWay &underWay);
// Takes the flushed working file's size and stamp as they stand on disk, for the checks
// made while it is placed.
USHORT NoteFlushed(WorkingFile &working);
// Whether the source is still the file that was opened, unchanged.
bool SourceUnchanged(const CopySource &source);
// Flushes a directory's entries to disk; a file system that cannot flush a directory has
// nothing to flush. Answers 0 or the code.
USHORT FlushDirectory(int directory);
// The whole copy by paths, made again while the source changes under it, at most `attempts`
// times in all (then 32), keeping the file it replaces where keep asks for it (see
// Os2CopyKeeping). Answers 0 or a code.
USHORT CopyByPaths(PSZ pszSource, PSZ pszTarget, bool replaceExisting, const COPYEXPECT *expect, int attempts,
                   COPYKEEP *keep = nullptr);
// How often a copy is made in all while its source keeps changing under it.
constexpr int kCopyAttempts = 3;
// A directory's identity, in the record's bytes.
void EncodeIdentity(const struct stat &st, DIRIDENTITY &identity);
// Whether an entry's stamp and size are what a listing gave: the whole stamp with its
// two-second field, and the size.
bool AsListed(const struct stat &entry, FDATE date, FTIME time, ULONG size);
// Puts the finished, flushed working file in place of the target (workingfile.cpp): a new
// target appears under its name without replacing anything that appeared meanwhile; an
// existing one is replaced only while it is still the file that was found and, with an
// expectation, what the listing gave. The old target is never lost: where the file system's
// rename over a name cannot be trusted to be atomic it is set aside first and put back when
// the new file cannot be placed. Closes the working file. The copy's file is checked to stand
// there whole afterwards, with the source's stamp, which is given again where the rename took
// it. Answers 0 or a code; on failure the working file may still have its working name, for
// the caller to release.
USHORT PlaceFile(WorkingFile &working, CopyTarget &target, const COPYEXPECT *expect, const struct stat &source);

// Takes a caller's keep request (keeping.cpp): 87 where it lacks a part, else 0 with its kept
// name emptied and fKeepFailed clear.
USHORT BeginKeep(COPYKEEP *keep);

// Whether the keeping directory's new entry goes to disk in the keep itself, or is left to a
// caller that keeps several files there and flushes the directory once for all of them.
enum class KeepFlush { Now, ByCaller };

// Keeps the file that a copy is about to replace (keeping.cpp), where target.keep asks for it:
// in the request's directory, under its name with the request's suffix (and "-2", "-3", ...
// where that is taken), as a hard link where that can be made, else as a copy; a copy is on
// disk with its directory entry before this returns, and so is a link with KeepFlush::Now
// (with ByCaller, target.keep.unflushed tells that the directory waits for its flush).
// Writes the kept name into the request and what was made into target.keep. Answers 0 or
// the code, with the request's fKeepFailed set.
USHORT KeepOldTarget(CopyTarget &target, KeepFlush flush);

// The step before an existing target is replaced where the copy keeps it (workingfile.cpp):
// the target checked to be still what was found, then kept.
USHORT KeepBeforeReplace(CopyTarget &target, const COPYEXPECT *expect, KeepFlush flush);

// Takes away the name that a copy kept its target under, where the copy failed and its target
// still holds the file that was kept, so that a file that was not replaced leaves no kept
// name behind: above all no hard link, a second name through which later edits of the live
// file would show. The name goes only while it still holds what the keep made. A target that
// was replaced, or is gone, keeps its kept file.
void DropKeptUnlessReplaced(CopyTarget &target);

// The data of a copy (copydata.cpp). Copies the whole source into the new file; answers 0
// or the host error, and sets abandoned, with the copy stopped, when the copy was
// abandoned meanwhile.
int CopyData(int source, int target, const CopyUnderWay &underWay, bool &abandoned, bool &shared);
// Gives the new file the source's owner and permission bits where the file system can hold
// them, and its exact stamps; created is the new file as it was created. Answers 0 or the
// host error.
int CopyMetadata(int file, const struct stat &source, const struct stat &created);

// Whether this process's open handles let a file be read or written by another route
// (DosCopy): 0, or 32 when a share mode forbids it.
USHORT CheckSharing(dev_t device, ino_t inode, bool reads, bool writes);

// File stamps from host times, in UTC, clamped to the range FDATE and FTIME can hold.
void StampFromTime(const struct timespec &time, FDATE &date, FTIME &ftime);

// A host size as a listing gives it (cbFile), held at the largest 32-bit count.
ULONG ClampSize(off_t size);

// Attributes of a host entry from its lstat and (for links) stat results.
USHORT AttributesOf(std::string_view hostName, const struct stat &linkStat, const struct stat *targetStat);

// The directory of the running executable, or an empty string.
std::string ExecutableDirectory();

// Retries a system call interrupted by a signal.
template <typename Call>
auto RetryEintr(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

}  // namespace os2cp

// Calls of this platform that OS/2 does not have: the heap that the system allocates
// from, the host thread that ends with its function, the numbering of opens, the check of
// the settings, the listed name that a spelling reaches, the comparison and folding of
// names and their matching against search patterns, the identity of directories and
// whether one lies within another, the copy that takes an expectation, the copy that keeps
// the file it replaces and what a copy would meet, copies made in a batch whose flushes are
// grouped, the abandon and the progress of the copies under way, whether a file system
// holds the cases of a name as one, what a directory holds beside the files a search
// lists, the directories of a walk through a tree, the registry of modules and their
// resources, and profile writes gathered into one; also the maximum path length, with no
// failure to handle; and for a program run from a terminal or a script: host paths and
// texts taken in, texts written to the standard streams and the terminal, whether a stream
// is a terminal and how wide, and answers read from the terminal.
#pragma once

#include "os2/types.h"

OS2_BEGIN_DECLS

// The heap. Every allocation of the system goes through it, so that a test can make the
// n-th allocation from now fail and count the blocks still live.
OS2_API PVOID APIENTRY Os2HeapAlloc(ULONG cb);
OS2_API VOID APIENTRY Os2HeapFree(PVOID p);
// Makes the n-th allocation after this call fail (1 = the next one); 0 turns it off.
OS2_API VOID APIENTRY Os2HeapFailAt(ULONG ulNth);
// Number of blocks allocated and not yet freed.
OS2_API ULONG APIENTRY Os2HeapLiveBlocks(VOID);

// A function that DosCreateThread starts may run on a host thread that ran an earlier one.
// A function that leaves the host thread holding what a later function must not find (the
// window layer's queue) calls this: the host thread then ends with the function.
OS2_API VOID APIENTRY Os2EndThreadWithFunction(VOID);

// Every successful DosOpen gets a number of its own, never reused within the process, so
// that a reader keeping read-ahead for a handle can tell a reopened handle from the old one.
OS2_API USHORT APIENTRY Os2QueryOpenSerial(HFILE hf, PULONG pulSerial);

// Answers in *pfSame whether two existing paths name the same file system object (the
// same host device and inode), so that two spellings of one directory can be told apart
// from two directories. Answers the resolution's code when either path cannot be resolved.
OS2_API USHORT APIENTRY Os2ComparePaths(PSZ pszPath1, PSZ pszPath2, PBOOL pfSame);

// Answers in pszListed the name under which the directory of a path lists the file (or
// directory) that the path reaches: the visible name that folds alike with the path's last
// component (a to z), or, where the directory's file system itself holds the component as
// one of its listed names under another spelling (exFAT holds e acute and E acute alike),
// that name. A caller that pairs the names of two directories asks this for a name that the
// platform's rule leaves without a pair. Answers 2 when the path reaches no listed name, 206
// (pszListed empty) when the name does not fit cbListed, and the resolution's code when the
// path's directory cannot be reached.
OS2_API USHORT APIENTRY Os2QueryListedName(PSZ pszPath, PSZ pszListed, USHORT cbListed);

// Compares two names (or paths) by the platform's rule for names, the one by which names
// resolve and searches order them: the letters a to z fold onto A to Z, and every other
// byte, the letters beyond a to z included, stands for itself. Answers 0 when the two fold
// alike, which makes them one name to the platform; else -1 or 1 as the first comes before
// or after the second, folded byte by folded byte (bytes unsigned), a name before the
// longer names that it begins. A search lists names in this order, and names that fold
// alike in the order of their bytes. A null pointer compares as an empty name. Where a file
// system folds more letters than these (exFAT, NTFS), Os2QueryListedName tells which listed
// name a spelling reaches; this rule stays the platform's own.
OS2_API SHORT APIENTRY Os2CompareNames(PCSZ psz1, PCSZ psz2);

// Folds a text in place by the same rule: each of the letters a to z becomes its capital,
// every other byte stays as it is. A null pointer is left alone.
OS2_API VOID APIENTRY Os2FoldCase(PSZ psz);

// Answers TRUE when a name (one component, code page 437) matches a search pattern by the
// rule that DosFindFirst lists by: `*` and `?` are wildcards, letters match whatever their
// case, and a pattern ending in ".*" also matches names without an extension ("*.*"
// matches every name). A name that a search with the pattern lists always matches it.
OS2_API BOOL APIENTRY Os2MatchName(PCSZ pszPattern, PCSZ pszName);

// The identity of a directory: the file system object that a path led to when it was
// taken. Its bytes are the platform's own; a caller keeps the record and hands it back,
// and never looks inside. A record of zeros is no identity.
typedef struct _DIRIDENTITY {
    BYTE abOpaque[16];
} DIRIDENTITY;
typedef DIRIDENTITY *PDIRIDENTITY;

// Takes the identity of the existing directory that pszDir names (links followed; a
// drive's root as "C:\"). Answers the resolution's code, or 3 when the path names no
// directory.
OS2_API USHORT APIENTRY Os2QueryDirIdentity(PSZ pszDir, PDIRIDENTITY pdid);

// Answers in *pfWithin whether the existing directory pszDir is the directory pszOuter or lies
// anywhere below it, as the kernel reaches the two (links followed, mount points crossed), so
// that a caller can keep a directory of its own out of another one's way. Answers the
// resolution's code when either cannot be reached, 3 when either names no directory.
OS2_API USHORT APIENTRY Os2QueryWithin(PSZ pszDir, PSZ pszOuter, PBOOL pfWithin);

// What the decision to copy saw of its two ends: the directory it listed of each, the
// source with the stamp and size that its listing gave, and whether the target's listing
// held the target and with which stamp and size.
typedef struct _COPYEXPECT {
    DIRIDENTITY didTarget;  // the target's directory when it was listed
    BOOL fListed;           // the listing held the target
    FDATE fdateLastWrite;   // the target's stamp and size in that listing
    FTIME ftimeLastWrite;
    ULONG cbFile;
    DIRIDENTITY didSource;  // the source's directory when it was listed
    FDATE fdateSource;      // the source's stamp and size in that listing
    FTIME ftimeSource;
    ULONG cbSource;
} COPYEXPECT;
typedef COPYEXPECT *PCOPYEXPECT;

// DosCopy with DCPY_EXISTING, for a copy decided from listings: the source is read only
// while it is the file that was listed, and the target replaced only while it is still what
// the decision saw. Answers 8103 (nothing written) when the source's path no longer leads to
// the directory that was listed, 8104 (nothing written) when the file there has another
// stamp or size than the listing gave (one that is gone answers 2, one that is no regular
// file 5, as DosCopy does); 8101 (nothing written) when the target's path no longer leads to
// the directory that was listed, 8102 (the target left as it is) when the target is no
// longer what the listing gave: present where it was absent, absent where it was present, or
// with another stamp or size. Stamps are compared with the two seconds of FDATE and FTIME.
// An expectation without both directory identities answers 87. See DosCopy for everything
// else.
OS2_API USHORT APIENTRY Os2CopyExpecting(PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect);

// Os2CopyExpecting that keeps the file it replaces: before an existing target is replaced, it
// is kept in the directory pszDir under its own name with pszSuffix behind it, and behind
// that "-2", "-3", ... where the name is taken (a kept file never replaces anything, and
// names that the directory's file system holds as one count as taken). It is kept as a hard
// link where that can be made (pszDir on the target's file system, which holds links), else
// as a copy made as DosCopy makes one; either way it is on disk, its entry in pszDir
// included, before the target changes, and the target is checked once more after it. The
// name it was kept under (the name alone, code page 437) goes to pszKept, which is empty
// where the copy replaced nothing. A target that cannot be kept is not replaced: the copy
// answers the keep's code with fKeepFailed set (206 where the kept name does not fit a name,
// cbKept or the maximum path length; 80 where every name tried is taken). A copy that fails
// after its target was kept and leaves the target as it was takes the kept name away again
// (where it still holds what the keep made) and empties pszKept, so that a file that was not
// replaced is never left with a second name in pszDir through which its later edits would
// show; a target that was replaced, or has gone meanwhile, keeps its kept file. pKeep must
// stay valid during the call. See Os2CopyExpecting for everything else.
typedef struct _COPYKEEP {
    PSZ pszDir;        // the existing directory that keeps the replaced files
    PCSZ pszSuffix;    // what a kept file's name carries behind the name of the file it was
    PSZ pszKept;       // receives the name it was kept under: cbKept bytes
    USHORT cbKept;
    BOOL fKeepFailed;  // set when the copy failed because its target could not be kept
} COPYKEEP;
typedef COPYKEEP *PCOPYKEEP;
OS2_API USHORT APIENTRY Os2CopyKeeping(PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect, PCOPYKEEP pKeep);

// Copies made in a batch, so that their flushes are grouped and each is still durable before
// it counts as made. Os2StageCopy makes a copy as Os2CopyExpecting does up to its data: the
// source checked and read into a working file of the target's directory, not yet flushed,
// the target checked as the listing gave it. Os2FlushCopies then flushes every staged working
// file together, checks and places each in the order staged (the source still the file
// read, unchanged; the target still what the listing gave), flushes each target directory
// once, and only then gives each copy its code: a copy counts as made only once its file,
// its placement and its directory are on disk. A failed flush of the working files fails
// every copy of the batch with its code, and none of them is placed; a failed flush of a
// directory fails the copies placed in it. The two ends' directories are resolved once per
// batch and held open; before each copy one look tells that each path still leads to the
// directory held, and a path that leads elsewhere is resolved again, as a single copy
// resolves it. A batch is used by one thread at a time.
typedef struct _COPYBATCH *HCOPYBATCH;
typedef HCOPYBATCH *PHCOPYBATCH;
// What a batch holds after each call, for the caller that decides where a group ends.
typedef struct _COPYBATCHSTATE {
    USHORT cStaged;     // copies staged and not yet flushed
    USHORT cMaxStaged;  // the most it holds at once: each staged copy keeps two descriptors
                        // open, and all of them stay well below the process's limit
    ULONG cbStaged;     // the bytes of their data that the flush has to write: a copy that
                        // shares its source's blocks (a reflink) has none
    ULONG msStaged;     // milliseconds since the first of them was begun
    BOOL fFlushNow;     // the batch must be flushed before anything more is staged: it is
                        // full, or its copies were abandoned (Os2AbandonCopies, a signal)
} COPYBATCHSTATE;
typedef COPYBATCHSTATE *PCOPYBATCHSTATE;
// Answers 0, or 8 when no batch can be had.
OS2_API USHORT APIENTRY Os2OpenCopyBatch(PHCOPYBATCH phcb);
// Stages a copy with the expectation that Os2CopyExpecting takes. Answers 0 when it is
// staged (its code comes from Os2FlushCopies), else the copy's code, with nothing staged:
// every code of Os2CopyExpecting that a copy meets before its data is written or while it is
// written, and 87 for a batch that is full (flush it first) or an expectation without both
// directory identities. *pState, where given, tells what the batch holds now.
OS2_API USHORT APIENTRY Os2StageCopy(HCOPYBATCH hcb, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect,
                                     PCOPYBATCHSTATE pState);
// Os2StageCopy for a copy that keeps the file it replaces, as Os2CopyKeeping keeps it. The
// keeping is done by Os2FlushCopies, after the flush of the working files and before any
// copy of the batch is placed: every target that a copy replaces is kept, then each keeping
// directory is flushed once, and only then does any target change; a copy whose target
// cannot be kept is not placed, and one that is not placed after all takes the kept name
// away again. pKeep must stay valid until the batch has been flushed or closed; its pszKept
// and fKeepFailed are written there. Answers as Os2StageCopy, and 87 for an incomplete pKeep.
OS2_API USHORT APIENTRY Os2StageCopyKeeping(HCOPYBATCH hcb, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect,
                                            PCOPYKEEP pKeep, PCOPYBATCHSTATE pState);
// Flushes, places and finishes the staged copies as said above, and writes the code of each
// into ausRC in the order staged (cRC must hold them all, else 87 and nothing done). A copy
// whose source changed while it was read is made again on its own, as Os2CopyExpecting makes
// it. Answers 0 once every copy has its code; the batch is empty again.
OS2_API USHORT APIENTRY Os2FlushCopies(HCOPYBATCH hcb, PUSHORT ausRC, USHORT cRC);
// Tells what a batch holds now, as Os2StageCopy does after each copy. Answers 0, or 87.
OS2_API USHORT APIENTRY Os2QueryCopyBatch(HCOPYBATCH hcb, PCOPYBATCHSTATE pState);
// Closes a batch. Copies still staged are abandoned: their working files are removed and
// their targets left as they were.
OS2_API VOID APIENTRY Os2CloseCopyBatch(HCOPYBATCH hcb);

// Abandons the copies under way in this process (DosCopy, Os2CopyExpecting, Os2CopyKeeping,
// and the copies of a batch, which are under way from their staging until they are placed):
// each stops at its next step, removes the working file it wrote, leaves its target as it was
// and answers 95; a copy whose file is already being put in place finishes instead. Returns
// once every one of them has ended (a batch's, once the batch is flushed or closed). Copies started after the call are not touched. Must not be called
// from a thread that is copying. The termination signals (SIGTERM, SIGHUP, SIGQUIT) of a
// process that has no handler of its own for them abandon the copies this way and then end
// the process with 128 plus the signal's number, as Ctrl+C would leave the files.
OS2_API VOID APIENTRY Os2AbandonCopies(VOID);

// How far the copy under way in this process that started last has come (DosCopy,
// Os2CopyExpecting, Os2CopyKeeping, a copy staged in a batch, and the copy that keeps a
// replaced file), for a program that shows it: its number, how long it has been under way,
// the bytes of its data written so far and in all, and its source's name. A copy whose file system copies the data in one
// step (a reflink) has nothing to show between. Any thread may ask as often as it likes: the
// answer costs no system call. Answers 0, with ulCopy 0 when no copy is under way.
typedef struct _COPYPROGRESS {
    ULONG ulCopy;          // the copy's number in this process, never given to another; 0: none
    ULONG ulMilliseconds;  // how long it has been under way
    ULONGLONG cbDone;      // the bytes of its data copied so far, holes of a sparse file included
    ULONGLONG cbTotal;     // the size of its source
    CHAR achName[256];     // its source's name, the last component, in code page 437
} COPYPROGRESS;
typedef COPYPROGRESS *PCOPYPROGRESS;
OS2_API USHORT APIENTRY Os2QueryCopyProgress(PCOPYPROGRESS pcp);

// What a copy from pszSource onto pszTarget would meet, seen without copying anything, for a
// preview that reports the copies that would fail: a source that is not a regular file or
// cannot be opened for reading, a target that exists as a directory, a link or another entry
// that is no regular file, a target directory that this process may not write into. Answers
// the code that the copy would answer (5, 19, 2, ...) with *pusForeseen saying which of the
// three it met, or 0 with COPY_FORESEEN_NONE when none can be seen; the copy may still fail
// in ways that only the copy itself meets (a full disk, a file changed meanwhile).
#define COPY_FORESEEN_NONE 0
#define COPY_FORESEEN_SOURCE 1
#define COPY_FORESEEN_TARGET 2
#define COPY_FORESEEN_DIRECTORY 3
OS2_API USHORT APIENTRY Os2ForeseeCopy(PSZ pszSource, PSZ pszTarget, PUSHORT pusForeseen);

// Answers in *pfFolds whether the file system of an existing directory holds names that
// differ only in the case of their letters (any letter of two cases: e acute and E acute as
// well as a and A) as one name, as FAT, exFAT and SMB shares do, so that a caller that plans
// copies into the directory without making them (a preview) can tell that a second name would
// land on the first. Decided from the file system's type where it tells, and otherwise by
// asking the file system about names it holds, without writing anything; one that cannot be
// asked counts as keeping names apart. Answers the resolution's code when the directory
// cannot be reached.
OS2_API USHORT APIENTRY Os2QueryFoldsCase(PSZ pszDir, PBOOL pfFolds);

// Folds a name in place as such a file system does: every letter of code page 437 whose
// other case the code page holds becomes its capital, a to z among them. Two names that fold
// alike so are one name there. A null pointer is left alone.
OS2_API VOID APIENTRY Os2FoldEveryCase(PSZ psz);

// What a directory holds beside the files that a search lists, for a caller that says why a
// name takes no part: each host entry whose name the specification's last component matches
// and that a search for files (DosFindFirst with FILE_ARCHIVED) does not list, with the
// reason. Its name is in code page 437, a character that the code page lacks shown as '?'.
#define UNLISTED_HIDDEN 1      // its name begins with a dot
#define UNLISTED_LINK 2        // a symbolic link, whatever it leads to
#define UNLISTED_DIRECTORY 3   // a subdirectory
#define UNLISTED_SPECIAL 4     // a FIFO, a socket or a device
#define UNLISTED_UNNAMEABLE 5  // code page 437 cannot hold its name (or it holds * ? \)
#define UNLISTED_TWIN 6        // it folds alike with achVisible, the one of them that is seen
typedef struct _UNLISTEDBUF {
    USHORT usKind;
    CHAR achName[256];
    CHAR achVisible[256];  // with UNLISTED_TWIN; else empty
} UNLISTEDBUF;
typedef UNLISTEDBUF *PUNLISTEDBUF;
// Called for each entry, in the order in which a search lists names; answers FALSE to stop.
typedef BOOL (*PFNUNLISTED)(const UNLISTEDBUF *pEntry, PVOID pContext);
// Answers 0, or the resolution's or the read's code for the specification's directory.
OS2_API USHORT APIENTRY Os2ListUnlisted(PSZ pszSpec, PFNUNLISTED pfnEach, PVOID pContext);

// The directories of a walk through a tree of directories, each held open and entered
// through its parent's handle without following links, so that no link, no mount put in
// place and no ".." name can lead a walk outside its top directory. A walk keeps open only
// the directories on the way down to the one under way.
typedef struct _WALKDIR *HWALKDIR;
typedef HWALKDIR *PHWALKDIR;
// What a directory of a walk holds under a name.
#define WALK_DIRECTORY 1   // a subdirectory that the walk enters
#define WALK_OTHER 2       // a file, a link to one, or another entry that is no directory
#define WALK_LINK 3        // a symbolic link to a directory: never followed
#define WALK_HIDDEN 4      // a subdirectory whose name begins with a dot
#define WALK_UNNAMEABLE 5  // a subdirectory whose name code page 437 cannot hold (shown with '?')
#define WALK_MOUNT 6       // a subdirectory on another mount than the top's
#define WALK_TWIN 7        // a subdirectory whose name folds alike with achVisible, which is seen
typedef struct _WALKENTRY {
    USHORT usKind;
    CHAR achName[256];     // code page 437
    CHAR achVisible[256];  // with WALK_TWIN; else empty
} WALKENTRY;
typedef WALKENTRY *PWALKENTRY;
// Called for each entry in the platform's order of names (Os2CompareNames); FALSE stops.
typedef BOOL (*PFNWALKENTRY)(const WALKENTRY *pEntry, PVOID pContext);
// Opens the existing directory pszDir (a drive's root as "C:\") as the top of a walk, links
// on its path followed as any path's. With fCrossMounts the walk enters the subdirectories
// that other file systems are mounted on; without, it lists them as WALK_MOUNT.
OS2_API USHORT APIENTRY Os2OpenWalkTop(PSZ pszDir, BOOL fCrossMounts, PHWALKDIR phwd);
// Lists a directory of a walk: every subdirectory with its kind, and the names of the
// entries that are no directory (hidden and unnameable ones left out, as no search lists
// them). Answers 0 or the read's code.
OS2_API USHORT APIENTRY Os2ListWalkDir(HWALKDIR hwd, PFNWALKENTRY pfnEach, PVOID pContext);
// What a directory of a walk holds beside the files that a search lists, as Os2ListUnlisted
// gives it for "*.*", read through the walk's handle rather than a path.
OS2_API USHORT APIENTRY Os2ListWalkUnlisted(HWALKDIR hwd, PFNUNLISTED pfnEach, PVOID pContext);
// One read of a directory of a walk for both: first what it holds beside the files that a
// search lists, to pfnUnlisted (when given) as Os2ListWalkUnlisted gives it, then its entries
// to pfnEach as Os2ListWalkDir gives them. Answers 0 or the read's code, before either is
// called.
OS2_API USHORT APIENTRY Os2ListWalkDirAndUnlisted(HWALKDIR hwd, PFNWALKENTRY pfnEach, PVOID pContext,
                                                  PFNUNLISTED pfnUnlisted, PVOID pUnlistedContext);
// Enters a subdirectory that the listing gave as WALK_DIRECTORY. Answers 8111 when the name
// holds a link, no directory or another mount by now, 3 when it is gone.
OS2_API USHORT APIENTRY Os2OpenWalkDir(HWALKDIR hwdParent, PCSZ pszName, PHWALKDIR phwd);
// Creates the subdirectory pszName in hwdParent for the directory hwdSource of the other
// side, exclusively (a name there by now, a link among them, answers 5 and nothing is
// touched), while hwdParent is still a directory of the tree (else 8111); gives it the
// source's stamp, flushes it into its parent, and opens it. It is private to the user until
// Os2FinishWalkDir, so that it takes its copies whatever the source's bits.
OS2_API USHORT APIENTRY Os2MakeWalkDir(HWALKDIR hwdParent, PCSZ pszName, HWALKDIR hwdSource, PHWALKDIR phwd);
// Gives a directory that Os2MakeWalkDir made, once its files are in, the source's permission
// bits where its file system keeps them, and the source's stamp again; flushes it.
OS2_API USHORT APIENTRY Os2FinishWalkDir(HWALKDIR hwdMade, HWALKDIR hwdSource);
// The identity of a directory of a walk, as Os2QueryDirIdentity gives one for a path.
OS2_API USHORT APIENTRY Os2QueryWalkIdentity(HWALKDIR hwd, PDIRIDENTITY pdid);
OS2_API VOID APIENTRY Os2CloseWalkDir(HWALKDIR hwd);

// Makes a static text control show a path: a path too long for the control shows its
// beginning and its end with "..." between, and the whole path as the control's tooltip. The
// control's text stays the whole path. Answers FALSE for a window that is no static text.
OS2_API BOOL APIENTRY Os2ShowAsPath(HWND hwndStatic);

// The settings that the platform takes from the environment: the drive map (OS2_DRIVES)
// and the maximum path length (OS2_MAXPATH). Answers 0 when both can be used; otherwise 13,
// and pszText receives one line for each setting at fault, saying which entry is wrong and
// why, in code page 437, cut to cbText and always terminated. While the drive map is at
// fault no drive is mapped, so that a mistake in it never reaches further than was asked;
// a maximum path length at fault leaves the length at 260. A program checks this before
// anything else and does not start when it is not 0.
OS2_API USHORT APIENTRY Os2QuerySettingsFault(PSZ pszText, USHORT cbText);

// The maximum path length in bytes, terminating zero included: the value that DosQSysInfo
// index 0 answers, read once per process. It never fails and is never 0: 260, or OS2_MAXPATH
// where that gives a length from 16 to 21845 (a setting at fault keeps 260, and
// Os2QuerySettingsFault says why). DosQSysInfo itself fails only for a buffer that cannot
// hold the value, so a caller above the platform that sizes its buffers by this call has no
// failure to handle and never makes a buffer of 0 bytes.
OS2_API USHORT APIENTRY Os2QueryMaxPath(VOID);

// Modules register themselves when they are loaded: their module name (KESTREL for
// libKESTREL.so) and their resource table (see os2/resources.h). The program's own
// resources are registered with fProgram TRUE and are module handle 0.
OS2_API VOID APIENTRY Os2RegisterModule(PCSZ pszModName, const VOID *pResources, BOOL fProgram);
OS2_API const VOID *APIENTRY Os2QueryModuleResources(HMODULE hmod);

// Profile writes gathered into one: after Os2DeferProfileWrites, the writes to the file
// that hini writes (the user profile for HINI_PROFILE and HINI_USERPROFILE, the system
// profile for HINI_SYSTEMPROFILE) are kept, and Os2CommitProfileWrites replaces the file
// once with all of them, in order, so that a set of entries reaches the file whole or not
// at all, and a large profile is read and written once. Meanwhile each write answers TRUE
// when it was taken, and queries answer from the file as it stands; writes not committed
// when the process ends are lost. Defer answers FALSE when writes are already being
// gathered; Commit answers whether the file took them, and FALSE when no gathering is open
// for that file.
OS2_API BOOL APIENTRY Os2DeferProfileWrites(HINI hini);
OS2_API BOOL APIENTRY Os2CommitProfileWrites(HINI hini);

// A host path (as a shell or a user gives it: absolute, relative to the host's working
// directory, or starting with "~" for the home directory) as the platform names it: the drive
// whose host directory holds it (the deepest, where mapped directories lie inside each other)
// and the components below, in code page 437, as C:\DATA\DOCS. The path names what the
// kernel reaches: a path whose text holds ".." is resolved by the kernel ("link/../x" is the x
// beside the link's target), one without is named as written, links and all; the part that
// does not exist yet is kept as written. A last component with a wildcard is a pattern
// (/home/me/mail/*.txt), kept behind its directory's name. The name must lead back to what the
// path names: where the platform would take another entry for it (a directory holding A and
// a, which fold alike, shows A alone, so ./a would become A), the call answers 8110 with the
// name in pszName, for the caller to say why. Answers 15 when no mapped drive holds the path,
// 123 when a component holds a character that names cannot hold, 206 when the name does not
// fit cbName (or the maximum path length), 3 for an empty path (it names nothing, not the
// working directory), for ".." in a part that does not exist, and when a relative path has
// no working directory or "~" no home.
OS2_API USHORT APIENTRY Os2MapHostPath(PCSZ pszHostPath, PSZ pszName, USHORT cbName);

// A text from the host (an argument of the program, UTF-8 as the host's names are) in code
// page 437. Answers 123 when it holds a character that the code page lacks or is no valid
// UTF-8, 206 when it does not fit cbText.
OS2_API USHORT APIENTRY Os2FromHostText(PCSZ pszHost, PSZ pszText, USHORT cbText);

// The text streams of a program: standard output, standard error, and the terminal that
// the process was started from.
#define TEXT_STDOUT 1
#define TEXT_STDERR 2
#define TEXT_TERMINAL 3

// Writes a text in code page 437 to one of the streams, at once and whole, in the encoding of
// the host's locale: UTF-8 where the locale says so; elsewhere each character as the
// locale's character set can show it (the line characters as '-'), '?' for one that it
// cannot. A stream whose reader has gone (a closed pipe) answers 109 and never ends the
// process, a closed stream 6. Answers 6 for TEXT_TERMINAL before Os2OpenTerminal, else the
// write's code.
OS2_API USHORT APIENTRY Os2WriteText(USHORT usStream, PCSZ pszText);
// Writes a text of the host's own (an argument as the program was given it) to one of the
// streams byte for byte, as Os2WriteText writes.
OS2_API USHORT APIENTRY Os2WriteHostText(USHORT usStream, PCSZ pszHostText);

// Answers 0 when the stream is a terminal, with its width in characters in *pusColumns (80
// where the terminal does not say), so that a line that is written over again can be kept to
// one row; 1 when it is something else (a pipe, a file, /dev/null), 6 when it is not open
// (TEXT_TERMINAL before Os2OpenTerminal).
OS2_API USHORT APIENTRY Os2QueryTerminalWidth(USHORT usStream, PUSHORT pusColumns);

// Writes a text made of pieces to one of the streams in one write, as Os2WriteText and
// Os2WriteHostText write each piece: a piece with fHost is the host's own bytes, any other
// code page 437. A line so written reaches a reader whole, however many pieces it has.
typedef struct _TEXTPIECE {
    PCSZ pszText;
    BOOL fHost;
} TEXTPIECE;
OS2_API USHORT APIENTRY Os2WriteTexts(USHORT usStream, const TEXTPIECE *apiece, USHORT cPieces);

// Opens the terminal that the process was started from, for TEXT_TERMINAL and
// Os2ReadTerminalLine, whatever its standard streams were redirected to, so that a question
// is asked of a person and never answered by a pipe. Answers 0 (also when it is open
// already), or 110 when the process has no terminal (a timer's job, a service).
OS2_API USHORT APIENTRY Os2OpenTerminal(VOID);

// Reads one line that the person types at the terminal, without its line end, in code page
// 437 (a character that the code page lacks becomes '?'), cut to cbLine with the rest of the
// line read and dropped. Answers 38 at the end of the input (Ctrl+D), 6 before
// Os2OpenTerminal, else the read's code.
OS2_API USHORT APIENTRY Os2ReadTerminalLine(PSZ pszLine, USHORT cbLine);

OS2_END_DECLS

// What a client of the synchronization engine includes: the job record that the client and
// the worker thread share, the direction options, the notifications of a pass, and the
// routines that a client calls: the job's buffers, the qualification of a side, the start of
// a pass and its cancel flag. Everything else of the engine is its own (internal.h).
#pragma once

#include <os2.h>

// Direction option of a pass, and direction of a single copy.
#define DIR_BOTH 0
#define DIR_FIRST_TO_SECOND 1
#define DIR_SECOND_TO_FIRST 2

// Notifications; both message parameters are always 0, the data lies in the job.
#define UM_NEXTPAIR (WM_USER + 1)
#define UM_SCANFAILED (WM_USER + 2)
#define UM_PREPFAILED (WM_USER + 3)
#define UM_COPYFAILED (WM_USER + 4)
#define UM_PATHFAILED (WM_USER + 5)
#define UM_FILECOPIED (WM_USER + 6)
#define UM_SYNCHDONE (WM_USER + 7)
// Sent only to a client that asks for it (fExplain): a name that the pass leaves alone, with
// the report handshake (semReport) and the reason in the job's report.
#define UM_FILELEFT (WM_USER + 8)

// Why a pass leaves a name alone (UM_FILELEFT, in the report's usReason).
#define LEFT_SAME_MINUTE 1   // both sides' files carry stamps of the same minute
#define LEFT_DIRECTION 2     // the copy that it calls for runs against the direction option
#define LEFT_NOT_MATCHED 3   // the other side's pattern does not match its name
#define LEFT_HELD_AS_ONE 4   // the other side's file system holds it as one name with
                             // pszOtherName, a file that the pass compares or copies instead
#define LEFT_NOT_A_FILE 5    // the other side holds its name as a directory, a link or another
                             // entry that is no file (only for a client that asks: fLeaveNoFiles)

// The most files that the second side may hold for a pass to compare them.
#define SYNCH_MAX_SECOND_FILES 256

// Size of the worker's stack block.
#define SYNCH_STACK_SIZE 8192

struct _SYNCHDEFAULTS;

// What the latest report of a pass is about, for a client that writes its own lines; the
// engine fills it for every report handshake (UM_FILECOPIED, UM_COPYFAILED, UM_FILELEFT),
// and its pointers stay valid until the client clears the semaphore.
typedef struct _SYNCHREPORTINFO {
    PCSZ pszName;         // the file's name as its side lists it (the first side for a copy
                          // between two names that one file system holds as one)
    PCSZ pszOtherName;    // with LEFT_HELD_AS_ONE, the name it is held as one with; else null
    USHORT usDirection;   // a copy's direction: DIR_FIRST_TO_SECOND or DIR_SECOND_TO_FIRST
    USHORT usSide;        // a name left alone: 1 when the first side holds it, 2 the second
    USHORT usReason;      // UM_FILELEFT: LEFT_*; a preview's UM_COPYFAILED: what it foresaw
                          // (COPY_FORESEEN_*); else 0
    BOOL fOnBothSides;    // LEFT_DIRECTION: the other side holds the name too, an older file
    FDATE fdateFirst;     // LEFT_SAME_MINUTE: the stamps of the two files
    FTIME ftimeFirst;
    FDATE fdateSecond;
    FTIME ftimeSecond;
    PCSZ pszKept;         // UM_FILECOPIED where the job keeps replaced files: the name in
                          // pszKeepDir that the file the copy replaced was kept under; else null
    BOOL fKept;           // UM_FILECOPIED where the job keeps replaced files: the copy replaced
                          // a file (in a preview: would replace one), kept first
    BOOL fKeepFailed;     // UM_COPYFAILED: the copy failed (in a preview: would fail) because the
                          // file it replaces could not be kept in pszKeepDir
} SYNCHREPORTINFO;

typedef struct _SYNCHJOB {
    HWND hwndClient;      // target of every notification
    USHORT usRC;          // result of the latest step, numbered in usMsgSource's file
    USHORT usMsgSource;   // MSGSRC_LIBRARY or MSGSRC_SYSTEM
    USHORT fCancel;       // 1 once the user confirmed Cancel; only through SYNCHSETCANCEL and
                          // SYNCHQUERYCANCEL, as two threads share it
    ULONG semReport;      // report handshake: worker sets, window clears
    ULONG semHold;        // hold before copies, failed-copy handshake, Cancel question
    PSZ pszMessage;       // 2 x maximum path length + 25: the latest report line; with
                          // UM_COPYFAILED the copy that failed, "NAME  from DIR to DIR"
    PSZ pszDir1;          // first side as given; after validation its directory part
    PSZ pszDir2;          // second side, likewise
    PSZ pszSpec1;         // full search specification of the first side
    PSZ pszSpec2;         // full search specification of the second side
    USHORT usOption;      // direction option of the pass
    PBYTE pStack;         // the worker's stack block
    struct _SYNCHDEFAULTS *pDefaults; // the window's defaults; the engine never reads it
    USHORT fPreview;      // 1 makes the pass a preview: every decision made, each copy it would
                          // make reported, each failure that can be seen without copying
                          // reported as a failed copy, nothing copied; the window leaves it 0
    USHORT fExplain;      // 1 makes the pass tell its client more: each name that it leaves
                          // alone (UM_FILELEFT), the second side's count in cSecondFiles; and
                          // a name that a file system holds as one with a name this pass
                          // makes there is left alone before its copy, so that a preview
                          // decides as the pass does; the window leaves it 0
    SYNCHREPORTINFO report; // what the latest report is about
    ULONG cSecondFiles;   // with fExplain: at UM_PREPFAILED for too many files, how many take
                          // part on the second side; at UM_SYNCHDONE, how many it holds after
                          // the pass (would hold, after a preview)
    PSZ pszKeepDir;       // null, or an existing directory (a name of the program's) where each
                          // file that a copy replaces is kept first, under its name and
                          // pszKeepSuffix (Os2CopyKeeping, Os2StageCopyKeeping); the window
                          // leaves it null
    PSZ pszKeepSuffix;    // with pszKeepDir: what a kept file's name carries behind the name
    PSZ pszKept;          // with pszKeepDir: the client's buffer of the maximum path length, for
                          // the name that a replaced file was kept under by a copy made alone
                          // (report.pszKept; a copy made in a group names a buffer of its own)
    USHORT fCountLeft;    // with fExplain, 1 counts the names left alone in acLeft instead of
                          // telling each (no UM_FILELEFT), for a client that shows only how
                          // many there were; the window leaves it 0
    ULONG acLeft[LEFT_NOT_A_FILE + 1]; // with fCountLeft: the names left alone so far in
                          // the pass, by their reason (LEFT_*); read at the ending notification
    DIRIDENTITY didWalked1; // zeros, or the directory that a walk through a tree reached as the
    DIRIDENTITY didWalked2; // first (second) side, which the walk names in full (pszDir1/2, no
                          // "\*.*"): the pass takes it as named rather than qualify it, and a
                          // side whose path leads to another directory, at the start or by the
                          // time it is listed, ends the pass (8111) with nothing copied there;
                          // the window leaves them zeros
    USHORT fLeaveNoFiles; // 1 leaves alone a file whose name the side that lacks it holds as a
                          // directory, a link or another entry that is no file (LEFT_NOT_A_FILE),
                          // rather than fail its copy, for a walk through a tree that says such
                          // names of its own; the window leaves it 0
} SYNCHJOB;
typedef SYNCHJOB *PSYNCHJOB;

// The job's buffers (job.cpp): SYNCHALLOCBUFFERS takes the four path buffers, pszMessage and
// the stack block, each of its size for the maximum path length, zero-filled; it answers 0,
// or 8 with none of them kept. SYNCHFREEBUFFERS gives back what the job holds and leaves its
// pointers null. A job's buffers serve every pass of its life.
USHORT SYNCHALLOCBUFFERS(PSYNCHJOB pjob);
VOID SYNCHFREEBUFFERS(PSYNCHJOB pjob);

// The cancel flag (job.cpp), set by the client while the worker reads it.
VOID SYNCHSETCANCEL(PSYNCHJOB pjob, USHORT fCancel);
BOOL SYNCHQUERYCANCEL(PSYNCHJOB pjob);

// The qualification of one side as the pass makes it (worker.cpp), for a client that checks a
// side before it starts a pass, and the start of a pass on a worker thread of its own
// (job.cpp).
USHORT SYNCHQUALIFY(PSZ pszText, PSZ pszSpec);
USHORT SYNCHSTART(PSYNCHJOB pjob);

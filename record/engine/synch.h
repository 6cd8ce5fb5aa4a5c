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

// Size of the worker's stack block.
#define SYNCH_STACK_SIZE 8192

struct _SYNCHDEFAULTS;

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
                          // make reported, nothing copied; the window leaves it 0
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

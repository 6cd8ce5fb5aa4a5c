// The worker's side of a pass: the snapshot of the second side, the copy of one file with its
// report, the pass itself and its start.
#pragma once

#include <os2.h>

#include "synch.h"

// What the snapshot keeps of one file of the second side.
typedef struct _SNAPENTRY {
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile; // the size the listing gave
    PSZ pszName; // as the listing spelled it; null once the entry is consumed
    PSZ pszFirstName; // the first side's listed name that its file system holds pszName as,
                      // where that is another name than the platform's rule pairs; else null
} SNAPENTRY;
typedef SNAPENTRY *PSNAPENTRY;

// The most files a second side may hold.
#define SNAP_MAX_ENTRIES 256

// Snapshot of the second side (snapshot.cpp).
USHORT SYNCHSNAPSHOT(PSYNCHJOB pjob, PSNAPENTRY *apEntries, PUSHORT pcEntries);
USHORT SYNCHFIRSTNAMES(PSZ pszDir1, PSNAPENTRY *apEntries, USHORT cEntries);
USHORT SYNCHLOOKUPLISTED(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries);
USHORT SYNCHLOOKUP(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries);
VOID SYNCHCONSUME(PSNAPENTRY *apEntries, USHORT iEntry);
VOID SYNCHRELEASE(PSNAPENTRY *apEntries, USHORT cEntries);

// Copy of one file and the two handshakes that hand its outcome to the window (copy.cpp).
// Each answers FALSE only when the window could not be told (its post failed): the window
// is gone and the pass must stop. pExpect is what the decision saw of the copy's target.
BOOL SYNCHCOPY(PSYNCHJOB pjob, PSZ pszName, PSZ pszSecondName, USHORT usDirection, const COPYEXPECT *pExpect);
BOOL SYNCHREPORT(PSYNCHJOB pjob, PSZ pszName, PSZ pszFromDir, PSZ pszToDir);
BOOL SYNCHFAILED(PSYNCHJOB pjob, USHORT usRC);

// The job's buffers taken through a routine of the caller's (job.cpp): the one list of which
// buffers a job has and of which size, that SYNCHALLOCBUFFERS takes from the platform's heap;
// an engine test takes them through a routine that guards each one. Stops at the first that
// pfnTake cannot give and answers 8, the buffers taken before it left in the job; answers 0
// when all six are taken.
typedef PVOID (*PFNTAKEBUFFER)(ULONG cb, PVOID pContext);
USHORT SYNCHTAKEBUFFERS(PSYNCHJOB pjob, PFNTAKEBUFFER pfnTake, PVOID pContext);

// The pass (pass.cpp): the qualification of one side, which the dialogs share, the worker
// thread's body, and its start by the window.
USHORT SYNCHQUALIFY(PSZ pszText, PSZ pszSpec);
VOID SYNCHTHREAD(PVOID pJob);
USHORT SYNCHSTART(PSYNCHJOB pjob);

// The engine's own side of a pass: the snapshot of the second side, the copy of one file with
// its report, the worker thread's body, and small helpers that they share. Only the engine and
// its tests include this header; a client of the engine includes synch.h.
#pragma once

#include <cstring>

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
#define SNAP_MAX_ENTRIES SYNCH_MAX_SECOND_FILES

// Snapshot of the second side (snapshot.cpp).
USHORT SYNCHSNAPSHOT(PSYNCHJOB pjob, PSNAPENTRY *apEntries, PUSHORT pcEntries);
USHORT SYNCHFIRSTNAMES(PSZ pszDir1, PSNAPENTRY *apEntries, USHORT cEntries);
USHORT SYNCHLOOKUPLISTED(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries);
USHORT SYNCHLOOKUP(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries);
VOID SYNCHCONSUME(PSNAPENTRY *apEntries, USHORT iEntry);
VOID SYNCHRELEASE(PSNAPENTRY *apEntries, USHORT cEntries);

// Copy of one file and the two handshakes that hand its outcome to the window (copy.cpp).
// Each answers FALSE only when the window could not be told (its post failed): the window
// is gone and the pass must stop. pExpect is what the decision saw of the copy's source and
// target. *pfMade, where given, is set to TRUE when the copy was made (in a preview: would
// be made).
BOOL SYNCHCOPY(PSYNCHJOB pjob, PSZ pszName, PSZ pszSecondName, USHORT usDirection, const COPYEXPECT *pExpect,
               PBOOL pfMade = nullptr);
BOOL SYNCHREPORT(PSYNCHJOB pjob, PSZ pszName, PSZ pszFromDir, PSZ pszToDir);
BOOL SYNCHFAILED(PSYNCHJOB pjob, USHORT usRC);

// The copy of a job that keeps the files that its copies replace (keep.cpp, pszKeepDir set):
// the file that the copy replaces is kept first, and the report says under which name, or
// that it could not be kept. SYNCHFORESEEKEEPING is a preview's foresight of it, after the
// copy's own: what a copy into the keeping directory would meet, with *pusForeseen as
// Os2ForeseeCopy sets it; the report says that the replaced file would be kept, or that it
// could not be.
USHORT SYNCHCOPYKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect);
USHORT SYNCHFORESEEKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, PUSHORT pusForeseen);

// What the pass tells a client that asks for more (explain.cpp): that it leaves a name alone,
// and why. Answers TRUE at once where the client did not ask (fExplain 0); else as the
// handshakes above.
BOOL SYNCHLEFT(PSYNCHJOB pjob, const SYNCHREPORTINFO &info);

// The worker thread's body: one pass over the pair in the job (worker.cpp). SYNCHSTART runs it.
VOID SYNCHTHREAD(PVOID pJob);

// The job's buffers taken through a routine of the caller's (job.cpp): the one list of which
// buffers a job has and of which size, that SYNCHALLOCBUFFERS takes from the platform's heap;
// the tests' client window takes them through a routine that guards each one. Stops at the
// first that pfnTake cannot give and answers 8, the buffers taken before it left in the job;
// answers 0 when all six are taken.
typedef PVOID (*PFNTAKEBUFFER)(ULONG cb, PVOID pContext);
USHORT SYNCHTAKEBUFFERS(PSYNCHJOB pjob, PFNTAKEBUFFER pfnTake, PVOID pContext);

namespace synch {

// The size of the job's report buffer pszMessage: room for the longest report line, a
// preview's "would be copied" included. A line is written only for paths that were built,
// so its name and one directory fit a path of the maximum path length and the other
// directory fits another: at most 2 x (maximum path length) + 24 bytes.
inline ULONG MessageSize()
{
    return 2 * static_cast<ULONG>(Os2QueryMaxPath()) + 25;
}

// What a report of a name left alone holds: the name, its side and the reason.
inline SYNCHREPORTINFO LeftAlone(PCSZ pszName, USHORT usSide, USHORT usReason, PCSZ pszOtherName = nullptr)
{
    SYNCHREPORTINFO info{};
    info.pszName = pszName;
    info.usSide = usSide;
    info.usReason = usReason;
    info.pszOtherName = pszOtherName;
    return info;
}

// Writes directory, backslash and name into a buffer of cbBuffer bytes. Answers false,
// with the buffer an empty text, when the path would not fit: a path is never cut.
inline bool JoinPath(PSZ pszBuffer, USHORT cbBuffer, PCSZ pszDir, PCSZ pszName)
{
    size_t cchDir = strlen(pszDir);
    size_t cchName = strlen(pszName);
    if (cchDir + 1 + cchName + 1 > cbBuffer) {
        if (cbBuffer)
            pszBuffer[0] = '\0';
        return false;
    }
    memcpy(pszBuffer, pszDir, cchDir);
    pszBuffer[cchDir] = '\\';
    memcpy(pszBuffer + cchDir + 1, pszName, cchName + 1);
    return true;
}

// Asks the platform under which name a directory lists the file that a name reaches in it
// (Os2QueryListedName), into pszListed; pszPath is a buffer for the path asked about. Both
// buffers have cbBuffer bytes. A path that does not fit answers 206.
inline USHORT QueryListedName(PCSZ pszDir, PCSZ pszName, PSZ pszPath, PSZ pszListed, USHORT cbBuffer)
{
    if (!JoinPath(pszPath, cbBuffer, pszDir, pszName))
        return ERROR_FILENAME_EXCED_RANGE;
    return Os2QueryListedName(pszPath, pszListed, cbBuffer);
}

// The last component of a path: the text behind its last backslash.
inline PCSZ LastComponent(PCSZ pszPath)
{
    PCSZ pszLast = strrchr(pszPath, '\\');
    return pszLast ? pszLast + 1 : pszPath;
}

// Whether a file of either side takes part in the pass: its name must match the last
// component of both specifications, judged by the platform's own rule for searches. Every
// other name is left alone on both sides, so that no file is copied over one that the
// other side's pattern never let the pass compare it with.
inline bool TakesPart(PSYNCHJOB pjob, PCSZ pszName)
{
    return Os2MatchName(LastComponent(pjob->pszSpec1), pszName) &&
           Os2MatchName(LastComponent(pjob->pszSpec2), pszName);
}

} // namespace synch

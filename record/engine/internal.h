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

namespace synch {
class CopyGroup;
}

// Copy of one file and the two handshakes that hand its outcome to the window (copy.cpp).
// Each answers FALSE only when the window could not be told (its post failed): the window
// is gone and the pass must stop. pExpect is what the decision saw of the copy's source and
// target. With a group (pGroup), the copy is made in it and reported when the group ends;
// without, at once. *pfMade, where given, is set to TRUE when the copy was made (in a
// preview: would be made); the copy's group is then ended before SYNCHCOPY returns, so that
// its outcome is known. *pcMade, where given, is counted up once the copy is made.
BOOL SYNCHCOPY(PSYNCHJOB pjob, PSZ pszName, PSZ pszSecondName, USHORT usDirection, const COPYEXPECT *pExpect,
               PBOOL pfMade = nullptr, synch::CopyGroup *pGroup = nullptr, PULONG pcMade = nullptr);
BOOL SYNCHREPORT(PSYNCHJOB pjob, PSZ pszName, PSZ pszFromDir, PSZ pszToDir);
BOOL SYNCHFAILED(PSYNCHJOB pjob, USHORT usRC);
// Hands a copy's outcome to the window: with usRC 0 its report line (and *pcMade counted up,
// where given), else its failure, with the copy named in pszMessage. info names the copy and
// its direction.
BOOL SYNCHREPORTCOPY(PSYNCHJOB pjob, const SYNCHREPORTINFO &info, USHORT usRC, PULONG pcMade);

// The copy of a job that keeps the files that its copies replace (keep.cpp, pszKeepDir set):
// the file that the copy replaces is kept first, and the report says under which name, or
// that it could not be kept. SYNCHFORESEEKEEPING is a preview's foresight of it, after the
// copy's own: what a copy into the keeping directory would meet, with *pusForeseen as
// Os2ForeseeCopy sets it; the report says that the replaced file would be kept, or that it
// could not be.
USHORT SYNCHCOPYKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect);
USHORT SYNCHFORESEEKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, PUSHORT pusForeseen);

namespace synch {
// The keep request of one copy of such a job, whose kept name goes to pszKept (cbKept bytes),
// and what its report then says: the name that the replaced file was kept under where the
// copy was made (usRC 0), and whether it failed as that file could not be kept (keep.cpp).
COPYKEEP KeepInto(PSYNCHJOB pjob, PSZ pszKept, USHORT cbKept);
void NoteKept(SYNCHREPORTINFO &info, USHORT usRC, const COPYKEEP &keep);
} // namespace synch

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

struct GroupEntry;

// The copies of a pass made in groups (group.cpp): each copy is made into its working file
// in decision order (Take), the names left alone between them wait behind them (Tell), and a
// group ends (End) at a count, a byte total or a time: the platform's batch flushes its
// copies together, places each in order and flushes each target directory once, and only
// then is every report of the group handed over through the usual handshakes, in decision
// order. The pass ends the group before its ending notification.
class CopyGroup {
public:
    explicit CopyGroup(PSYNCHJOB pjob);
    ~CopyGroup();
    CopyGroup(const CopyGroup &) = delete;
    CopyGroup &operator=(const CopyGroup &) = delete;

    // Makes a copy in the group, or takes one that failed before it could be begun (rcBefore,
    // with info naming it). Answers false, having done nothing, when the group cannot be had
    // (no memory for it): the copy is then made alone. fWindowThere is FALSE when a group
    // that ended could not be reported.
    bool Take(USHORT rcBefore, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect, const SYNCHREPORTINFO &info,
              PULONG pcMade, BOOL &fWindowThere);
    // A name left alone: told at once when no report waits, else behind the group's.
    BOOL Tell(const SYNCHREPORTINFO &info);
    // The hold before a copy (semHold); a Cancel question open ends the group first.
    BOOL HoldBeforeCopy();
    BOOL End();
    // Whether the last copy that End reported was made.
    bool LastMade() const { return m_fLastMade; }

private:
    bool Ready();
    GroupEntry &Add(const SYNCHREPORTINFO &info);

    PSYNCHJOB m_pjob;
    HCOPYBATCH m_hcb = nullptr;
    bool m_fUnavailable = false;
    GroupEntry *m_aEntries = nullptr;
    PUSHORT m_ausRC = nullptr;
    USHORT m_cEntries = 0;
    bool m_fLastMade = false;
};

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

// Whether a name holds a letter beyond a to z whose other case code page 437 has (e acute,
// sigma): only such a name can be held by a file system under a listed name that the
// platform's rule would not pair with it, so only such a name is worth asking about.
inline bool FoldsWider(PCSZ pszName)
{
    CHAR achPlatform[CCHMAXPATHCOMP], achEvery[CCHMAXPATHCOMP];
    if (strlen(pszName) >= CCHMAXPATHCOMP)
        return true;
    strcpy(achPlatform, pszName);
    strcpy(achEvery, pszName);
    Os2FoldCase(achPlatform);
    Os2FoldEveryCase(achEvery);
    return strcmp(achPlatform, achEvery) != 0;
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

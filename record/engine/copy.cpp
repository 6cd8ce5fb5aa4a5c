// The copy of one file from one side to the other, and the handshakes that hand its
// outcome to the main window.
#include <cstdio>

#include "internal.h"

// SYNCHREPORT: the report handshake of a copy that succeeded, or in a preview of a copy that
// the pass would make. Writes the report line into pszMessage ("copied", in a preview "would
// be copied"; the longest either can be fits the buffer), sets semReport, posts
// UM_FILECOPIED and waits until the window has taken the line over and cleared the
// semaphore. Answers FALSE, with semReport clear again, when the post fails: the window is
// gone and nobody would ever clear it.
BOOL SYNCHREPORT(PSYNCHJOB pjob, PSZ pszName, PSZ pszFromDir, PSZ pszToDir)
{
    PCSZ pszVerb = pjob->fPreview ? "would be copied" : "copied";
    snprintf(pjob->pszMessage, synch::MessageSize(), "%s  %s  from %s to %s", pszName, pszVerb, pszFromDir,
             pszToDir);
    DosSemSet(&pjob->semReport);
    if (!WinPostMsg(pjob->hwndClient, UM_FILECOPIED, MPVOID, MPVOID)) {
        DosSemClear(&pjob->semReport);
        return FALSE;
    }
    DosSemWait(&pjob->semReport, SEM_INDEFINITE_WAIT);
    return TRUE;
}

// SYNCHFAILED: the failed-copy handshake. Stores the code in usRC, sets semHold, posts
// UM_COPYFAILED and waits until the window has shown the error and cleared the semaphore.
// Answers FALSE, with semHold clear again, when the post fails.
BOOL SYNCHFAILED(PSYNCHJOB pjob, USHORT usRC)
{
    pjob->usRC = usRC;
    DosSemSet(&pjob->semHold);
    if (!WinPostMsg(pjob->hwndClient, UM_COPYFAILED, MPVOID, MPVOID)) {
        DosSemClear(&pjob->semHold);
        return FALSE;
    }
    DosSemWait(&pjob->semHold, SEM_INDEFINITE_WAIT);
    return TRUE;
}

namespace {

// The copy itself, which a preview leaves undone so that nothing on disk changes: the
// preview answers as the copy would where the failure can be seen without copying (a source
// that cannot be read, a target that is no file, a directory that cannot be written, and
// where the job keeps replaced files, a keeping directory that cannot take one), and keeps
// what it foresaw in the report; otherwise as a copy that succeeded, and its report says that
// the copy would be made.
USHORT CopyUnlessPreview(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect)
{
    if (!pjob->fPreview)
        return pjob->pszKeepDir ? SYNCHCOPYKEEPING(pjob, pszSource, pszTarget, pExpect)
                                : Os2CopyExpecting(pszSource, pszTarget, pExpect);
    USHORT usForeseen = COPY_FORESEEN_NONE;
    USHORT rc = Os2ForeseeCopy(pszSource, pszTarget, &usForeseen);
    if (rc == NO_ERROR && pjob->pszKeepDir && pExpect && pExpect->fListed)
        rc = SYNCHFORESEEKEEPING(pjob, pszSource, pszTarget, &usForeseen);
    pjob->report.usReason = rc == NO_ERROR ? 0 : usForeseen;
    return rc;
}

// What a copy's reports are about: its name and direction.
SYNCHREPORTINFO CopyReport(PCSZ pszName, USHORT usDirection)
{
    SYNCHREPORTINFO info{};
    info.pszName = pszName;
    info.usDirection = usDirection;
    return info;
}

} // namespace

BOOL SYNCHREPORTCOPY(PSYNCHJOB pjob, const SYNCHREPORTINFO &info, USHORT usRC, PULONG pcMade)
{
    const bool fFirstToSecond = info.usDirection == DIR_FIRST_TO_SECOND;
    PSZ pszFromDir = fFirstToSecond ? pjob->pszDir1 : pjob->pszDir2;
    PSZ pszToDir = fFirstToSecond ? pjob->pszDir2 : pjob->pszDir1;
    pjob->report = info;
    if (usRC != NO_ERROR) {
        // The copy that failed, for a client that names it beside the error.
        snprintf(pjob->pszMessage, synch::MessageSize(), "%s  from %s to %s", info.pszName, pszFromDir, pszToDir);
        return SYNCHFAILED(pjob, usRC);
    }
    pjob->usRC = NO_ERROR;
    if (pcMade)
        ++*pcMade;
    return SYNCHREPORT(pjob, const_cast<PSZ>(info.pszName), pszFromDir, pszToDir);
}

// SYNCHCOPY: copies the file pszName in usDirection unless the direction option rules it
// out, after resting on semHold and only while no cancel has been confirmed; the outcome
// goes to the window through one of the two handshakes, at once or, in a group, when the
// group ends. pszName is the file's name on the
// first side, which the report line names, and pszSecondName its name on the second side:
// pszName again, or the other spelling under which that side lists the one file (its file
// system holds the two as one). Each side's path takes that side's own name, so that a copy
// replaces the file it was compared with and never makes a second name beside it. The copy
// reads only the source that pExpect says the decision saw, in the directory that was
// listed, and is made only into the directory that was listed and only over a target that is
// still what the decision saw; otherwise it is a failed copy (8103, 8104, 8101, 8102) and
// the target is left alone, for the next pass to decide anew. A copy that cannot be attempted is
// reported as a failed copy like one that the system refused: 8 when the two path buffers
// cannot be had, 206 when a source or target path does not fit the maximum path length (it
// is never cut); pszMessage then names the copy that failed. A preview (fPreview) goes
// through all of this but the copy: it reports each copy that it would make, and each that it
// can see would fail as a failed copy, and changes nothing. A copy that the direction option
// rules out is told to a client that asks (fExplain) as a name left alone. The report holds
// the name and the direction for a client that writes its own lines. Answers FALSE only when
// the window is gone.
BOOL SYNCHCOPY(PSYNCHJOB pjob, PSZ pszName, PSZ pszSecondName, USHORT usDirection, const COPYEXPECT *pExpect,
               PBOOL pfMade, synch::CopyGroup *pGroup, PULONG pcMade)
{
    if (pfMade)
        *pfMade = FALSE;
    if ((usDirection == DIR_FIRST_TO_SECOND && pjob->usOption == DIR_SECOND_TO_FIRST) ||
        (usDirection == DIR_SECOND_TO_FIRST && pjob->usOption == DIR_FIRST_TO_SECOND)) {
        SYNCHREPORTINFO left = synch::LeftAlone(pszName, usDirection == DIR_FIRST_TO_SECOND ? 1 : 2, LEFT_DIRECTION);
        left.fOnBothSides = pExpect && pExpect->fListed;
        return pGroup ? pGroup->Tell(left) : SYNCHLEFT(pjob, left);
    }

    const bool fFirstToSecond = usDirection == DIR_FIRST_TO_SECOND;
    PSZ pszFromDir = fFirstToSecond ? pjob->pszDir1 : pjob->pszDir2;
    PSZ pszToDir = fFirstToSecond ? pjob->pszDir2 : pjob->pszDir1;
    PSZ pszFromName = fFirstToSecond ? pszName : pszSecondName;
    PSZ pszToName = fFirstToSecond ? pszSecondName : pszName;
    USHORT cbMaxPath = Os2QueryMaxPath();
    auto pszSource = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    auto pszTarget = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    USHORT rcPaths = NO_ERROR;
    if (!pszSource || !pszTarget)
        rcPaths = ERROR_NOT_ENOUGH_MEMORY;
    else if (!synch::JoinPath(pszSource, cbMaxPath, pszFromDir, pszFromName) ||
             !synch::JoinPath(pszTarget, cbMaxPath, pszToDir, pszToName))
        rcPaths = ERROR_FILENAME_EXCED_RANGE;

    BOOL fWindowThere = TRUE;
    if (pGroup)
        fWindowThere = pGroup->HoldBeforeCopy();
    else
        DosSemWait(&pjob->semHold, SEM_INDEFINITE_WAIT);
    if (fWindowThere && !SYNCHQUERYCANCEL(pjob)) {
        const SYNCHREPORTINFO info = CopyReport(pszName, usDirection);
        if (pGroup && pGroup->Take(rcPaths, pszSource, pszTarget, pExpect, info, pcMade, fWindowThere)) {
            if (pfMade && fWindowThere) {
                fWindowThere = pGroup->End();
                *pfMade = pGroup->LastMade();
            }
        } else {
            pjob->report = info;
            USHORT rc = rcPaths != NO_ERROR ? rcPaths : CopyUnlessPreview(pjob, pszSource, pszTarget, pExpect);
            if (pfMade)
                *pfMade = rc == NO_ERROR;
            SYNCHREPORTINFO told = pjob->report;
            fWindowThere = SYNCHREPORTCOPY(pjob, told, rc, pcMade);
        }
    }
    if (pszSource)
        Os2HeapFree(pszSource);
    if (pszTarget)
        Os2HeapFree(pszTarget);
    return fWindowThere;
}

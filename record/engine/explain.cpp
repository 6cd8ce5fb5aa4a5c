// What a pass tells a client that asks for more than the window does: the names that it
// leaves alone, and why.
#include <cstdio>

#include "internal.h"

// SYNCHLEFT: the report handshake of a name that the pass leaves alone, for a client that
// asked for it (fExplain): the report holds the name, its side and the reason, pszMessage the
// name; semReport is set, UM_FILELEFT posted, and the worker waits until the client has taken
// it and cleared the semaphore. A client that asked for the numbers alone (fCountLeft) has the
// name counted by its reason; one that did not ask is told nothing. Answers FALSE, with
// semReport clear again, when the post fails: the client is gone.
BOOL SYNCHLEFT(PSYNCHJOB pjob, const SYNCHREPORTINFO &info)
{
    if (!pjob->fExplain)
        return TRUE;
    if (pjob->fCountLeft) {
        if (info.usReason <= LEFT_NOT_A_FILE)
            ++pjob->acLeft[info.usReason];
        return TRUE;
    }
    pjob->report = info;
    snprintf(pjob->pszMessage, synch::MessageSize(), "%s", info.pszName);
    DosSemSet(&pjob->semReport);
    if (!WinPostMsg(pjob->hwndClient, UM_FILELEFT, MPVOID, MPVOID)) {
        DosSemClear(&pjob->semReport);
        return FALSE;
    }
    DosSemWait(&pjob->semReport, SEM_INDEFINITE_WAIT);
    return TRUE;
}

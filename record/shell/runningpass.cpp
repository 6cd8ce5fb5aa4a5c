// The running pass as the main window sees it: its start, its end, and the number that
// every pass gets.
#include "shell.h"

#include "ids.h"

namespace {

// Number of the pass that runs now, 0 while none does. Main thread only.
ULONG ulRunningPass = 0;
// Number of the latest pass started; passes are numbered from 1.
ULONG ulLastPass = 0;

} // namespace

// Starts the worker for the pair that the job holds and marks the pass as running in the
// given run state, with Cancel enabled. When the thread cannot be started, message 4382 is
// shown and nothing changes. Answers 0 once the pass runs, else the thread start's code.
// Every pass gets a number of its own, so that a question asked about one pass cannot act on
// the next one.
USHORT STARTPASS(HWND hwndClient, PUSHORT pusRunState, USHORT usRunState, PSYNCHJOB pjob)
{
    USHORT usRC = SYNCHSTART(pjob);
    if (usRC != NO_ERROR) {
        REPORTERROR(hwndClient, ERROR_THREAD_NOT_STARTED_MSG, MSGSRC_SYSTEM);
        return usRC;
    }
    ulRunningPass = ++ulLastPass;
    *pusRunState = usRunState;
    MENUENABLE(hwndClient, IDM_CANCEL, TRUE);
    return NO_ERROR;
}

// Notes that the running pass has ended; called by the main window's end-of-pass duties.
VOID ENDPASS(VOID)
{
    ulRunningPass = 0;
}

// Answers the number of the running pass, or 0 while no pass runs.
ULONG RUNNINGPASS(VOID)
{
    return ulRunningPass;
}

// The Cancel command: asks whether the running pass should stop, and holds it meanwhile.
#include "shell.h"

// Asks the user whether the running pass should be cancelled. The worker is held before its
// next copy while the question is open (semHold), and a Yes sets the job's cancel flag.
// A question belongs to the pass it was asked about: notifications are handled while the box
// is open, so that pass may end, and another start, before the answer comes. A Yes then
// falls away instead of cancelling a pass that the user was never asked about.
VOID CANCELSYNCH(HWND hwndClient, PSYNCHJOB pjob)
{
    ULONG ulPass = RUNNINGPASS();
    DosSemSet(&pjob->semHold);
    USHORT usAnswer = WinMessageBox(HWND_DESKTOP, hwndClient,
                                    const_cast<PSZ>("Do you really want to cancel this operation?"),
                                    const_cast<PSZ>(SYNCH_TITLE), 0, MB_YESNO | MB_ICONQUESTION);
    if (usAnswer == MBID_YES && ulPass != 0 && RUNNINGPASS() == ulPass) {
        SYNCHSETCANCEL(pjob, 1);
    }
    DosSemClear(&pjob->semHold);
}

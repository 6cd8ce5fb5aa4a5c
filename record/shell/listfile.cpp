// List files: the Open command, and the pairs of the list worked through one line at a time.
#include "shell.h"


#include "ids.h"

namespace {

// TRUE from a successful Open until processing ends and the file is closed. Main thread only.
BOOL fListOpen = FALSE;

// The end of processing: the file is closed and no further UM_NEXTPAIR is posted.
VOID ENDLIST(HFILE hfList)
{
    DosClose(hfList);
    fListOpen = FALSE;
}

} // namespace

// The Open command: the user picks a list file with the file selection dialog, starting
// from the defaults' pattern and path, and the file is opened for reading, denying writers.
// Processing then begins with the first line. Cancel in the file dialog ends silently.
// A list that ended early (on a line too long, say) leaves nothing behind for the next Open:
// the file is closed at every end, and the line reader keeps its read-ahead for one open of
// a file only, so a new Open starts from the first line of the file it opens.
VOID OPENLISTFILE(HWND hwndClient, PSYNCHDEFAULTS pdef, PHFILE phfList)
{
    PSZ pszName = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    if (pszName == nullptr) {
        REPORTERROR(hwndClient, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        return;
    }
    if (OBTAINFILENAME(hwndClient, const_cast<PSZ>(SYNCH_TITLE), 0, pdef->pattern, pdef->path, pszName, 0) !=
        FILEDLG_CHOSEN) {
        Os2HeapFree(pszName);
        return;
    }
    USHORT usAction = 0;
    USHORT usRC = DosOpen(pszName, phfList, &usAction, 0, FILE_NORMAL,
                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                          OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_NOINHERIT |
                              OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY,
                          0);
    if (usRC != NO_ERROR) {
        REPORTERROR(hwndClient, usRC, MSGSRC_SYSTEM);
        Os2HeapFree(pszName);
        return;
    }
    fListOpen = TRUE;
    WinPostMsg(hwndClient, UM_NEXTPAIR, MPVOID, MPVOID);
    Os2HeapFree(pszName);
}

// Reads the next line of the list file (READLISTLINE) and offers its pair in dialog 1200;
// Yes starts a pass, whose end asks for the next line. A line passed over is followed by the
// next one, after its message. Processing also ends when a pass cannot be started; the file
// is closed at every end. A UM_NEXTPAIR that comes while no list is open, or while a pass
// runs, reads nothing.
VOID NEXTLISTPAIR(HWND hwndClient, PUSHORT pusRunState, HFILE hfList, PSYNCHJOB pjob)
{
    if (!fListOpen || *pusRunState != RUN_IDLE) {
        return;
    }
    USHORT usMsg = 0;
    USHORT usSource = MSGSRC_SYSTEM;
    USHORT usLine = READLISTLINE(hfList, pjob, &usMsg, &usSource);
    if (usMsg != 0) {
        REPORTERROR(hwndClient, usMsg, usSource);
    }
    if (usLine == LISTLINE_END) {
        ENDLIST(hfList);
        return;
    }
    if (usLine == LISTLINE_SKIP) {
        WinPostMsg(hwndClient, UM_NEXTPAIR, MPVOID, MPVOID);
        return;
    }
    switch (WinDlgBox(HWND_DESKTOP, hwndClient, CONFIRMDLGPROC, 0, IDD_CONFIRM, pjob)) {
    case CONFIRM_NO:
        WinPostMsg(pjob->hwndClient, UM_NEXTPAIR, MPVOID, MPVOID);
        return;
    case CONFIRM_YES:
        if (STARTPASS(hwndClient, pusRunState, RUN_LIST, pjob) != NO_ERROR) {
            ENDLIST(hfList);
        }
        return;
    default:
        ENDLIST(hfList);
        return;
    }
}

// Answers whether a list file is being worked through.
BOOL LISTFILEOPEN(VOID)
{
    return fListOpen;
}

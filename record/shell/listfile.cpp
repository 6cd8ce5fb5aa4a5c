// List files: the Open command, and the pairs of the list worked through one line at a time.
#include "shell.h"

#include <cstring>

#include "ids.h"

namespace {

// TRUE from a successful Open until processing ends and the file is closed. Main thread only.
BOOL fListOpen = FALSE;

// The end of processing: the file is closed and no further UM_NEXTPAIR is posted.
VOID ENDLIST(HFILE hfList, PSZ pszLine)
{
    Os2HeapFree(pszLine);
    DosClose(hfList);
    fListOpen = FALSE;
}

// The line is done with and the next one follows.
VOID NEXTLINE(HWND hwndClient, PSZ pszLine)
{
    WinPostMsg(hwndClient, UM_NEXTPAIR, MPVOID, MPVOID);
    Os2HeapFree(pszLine);
}

BOOL ISSEPARATOR(CHAR ch)
{
    return ch == ' ' || ch == '\t';
}

// Cuts the next token out of the line in place: answers its start, or null when only
// separators remain, and leaves *ppch behind it.
PSZ NEXTTOKEN(PSZ *ppch)
{
    PSZ pch = *ppch;
    while (ISSEPARATOR(*pch)) {
        ++pch;
    }
    if (*pch == '\0') {
        *ppch = pch;
        return nullptr;
    }
    PSZ pszToken = pch;
    while (*pch != '\0' && !ISSEPARATOR(*pch)) {
        ++pch;
    }
    if (*pch != '\0') {
        *pch++ = '\0';
    }
    *ppch = pch;
    return pszToken;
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

// Reads the next line of the list file and offers its pair in dialog 1200; Yes starts a
// pass, whose end asks for the next line. Lines without tokens are skipped, a line with one
// token gives LIBMSG_ONE_DIRECTORY and two equal tokens LIBMSG_SAME_DIRECTORY, and the next
// line follows. A line too long for the line buffer ends processing with
// LIBMSG_LINE_TOO_LONG. A token too long for a path buffer is never cut, as a cut token
// would name another directory: the line is skipped with LIBMSG_DIRECTORY_TOO_LONG, which
// says so, and the next line follows. Processing also ends at the end of the file, on a read
// error, and when a pass cannot be started; the file is closed at every end. A UM_NEXTPAIR
// that comes while no list is open, or while a pass runs, reads nothing.
VOID NEXTLISTPAIR(HWND hwndClient, PUSHORT pusRunState, HFILE hfList, PSYNCHJOB pjob)
{
    if (!fListOpen || *pusRunState != RUN_IDLE) {
        return;
    }
    USHORT cbMaxPath = Os2QueryMaxPath();
    USHORT cbLine = static_cast<USHORT>(3 * cbMaxPath);
    PSZ pszLine = static_cast<PSZ>(Os2HeapAlloc(cbLine));
    if (pszLine == nullptr) {
        REPORTERROR(hwndClient, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        ENDLIST(hfList, pszLine);
        return;
    }
    USHORT usStatus = FGETS_ERROR;
    pjob->usRC = OS2FGETS(pszLine, cbLine, hfList, &usStatus);
    switch (usStatus) {
    case FGETS_LINE:
        break;
    case FGETS_TOOLONG:
        REPORTERROR(hwndClient, LIBMSG_LINE_TOO_LONG, MSGSRC_LIBRARY);
        ENDLIST(hfList, pszLine);
        return;
    case FGETS_EOF:
        ENDLIST(hfList, pszLine);
        return;
    default:
        REPORTERROR(hwndClient, pjob->usRC, MSGSRC_SYSTEM);
        ENDLIST(hfList, pszLine);
        return;
    }

    PSZ pch = pszLine;
    PSZ pszFirst = NEXTTOKEN(&pch);
    if (pszFirst == nullptr) {
        NEXTLINE(hwndClient, pszLine);
        return;
    }
    PSZ pszSecond = NEXTTOKEN(&pch);
    if (std::strlen(pszFirst) >= cbMaxPath || (pszSecond != nullptr && std::strlen(pszSecond) >= cbMaxPath)) {
        REPORTERROR(hwndClient, LIBMSG_DIRECTORY_TOO_LONG, MSGSRC_LIBRARY);
        NEXTLINE(hwndClient, pszLine);
        return;
    }
    std::strcpy(pjob->pszDir1, pszFirst);
    if (pszSecond == nullptr) {
        REPORTERROR(hwndClient, LIBMSG_ONE_DIRECTORY, MSGSRC_LIBRARY);
        NEXTLINE(hwndClient, pszLine);
        return;
    }
    std::strcpy(pjob->pszDir2, pszSecond);
    if (std::strcmp(pjob->pszDir1, pjob->pszDir2) == 0) {
        REPORTERROR(hwndClient, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
        NEXTLINE(hwndClient, pszLine);
        return;
    }

    switch (WinDlgBox(HWND_DESKTOP, hwndClient, CONFIRMDLGPROC, 0, IDD_CONFIRM, pjob)) {
    case CONFIRM_NO:
        NEXTLINE(pjob->hwndClient, pszLine);
        return;
    case CONFIRM_YES:
        if (STARTPASS(hwndClient, pusRunState, RUN_LIST, pjob) != NO_ERROR) {
            ENDLIST(hfList, pszLine);
            return;
        }
        Os2HeapFree(pszLine);
        return;
    default:
        ENDLIST(hfList, pszLine);
        return;
    }
}

// Answers whether a list file is being worked through.
BOOL LISTFILEOPEN(VOID)
{
    return fListOpen;
}

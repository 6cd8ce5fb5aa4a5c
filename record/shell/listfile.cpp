// List files: the Open command, and the pairs of the list worked through one line at a time.
#include "shell.h"

#include <cstring>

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

// Reads the next line of the list file into the job's two sides. Lines without tokens are
// passed over, a line with one token gives LIBMSG_ONE_DIRECTORY and two equal tokens
// LIBMSG_SAME_DIRECTORY, to be passed over after the message. A token too long for a path
// buffer is never cut, as a cut token would name another directory: the line is passed over
// with LIBMSG_DIRECTORY_TOO_LONG, which says so. A line too long for the line buffer ends
// processing with LIBMSG_LINE_TOO_LONG; the end of the file and a read error end it too.
// *pusMsg and *pusSource receive the message to show, *pusMsg 0 when there is none.
USHORT READLISTLINE(HFILE hfList, PSYNCHJOB pjob, PUSHORT pusMsg, PUSHORT pusSource)
{
    *pusMsg = 0;
    *pusSource = MSGSRC_SYSTEM;
    USHORT cbMaxPath = Os2QueryMaxPath();
    USHORT cbLine = static_cast<USHORT>(3 * cbMaxPath);
    PSZ pszLine = static_cast<PSZ>(Os2HeapAlloc(cbLine));
    if (pszLine == nullptr) {
        *pusMsg = ERROR_NOT_ENOUGH_MEMORY;
        return LISTLINE_END;
    }
    USHORT usStatus = FGETS_ERROR;
    USHORT usRC = OS2FGETS(pszLine, cbLine, hfList, &usStatus);
    USHORT usResult = LISTLINE_PAIR;
    PSZ pch = pszLine;
    PSZ pszFirst = nullptr;
    PSZ pszSecond = nullptr;
    if (usStatus == FGETS_TOOLONG) {
        *pusMsg = LIBMSG_LINE_TOO_LONG;
        *pusSource = MSGSRC_LIBRARY;
        usResult = LISTLINE_END;
    } else if (usStatus == FGETS_EOF) {
        usResult = LISTLINE_END;
    } else if (usStatus != FGETS_LINE) {
        *pusMsg = usRC;
        usResult = LISTLINE_END;
    } else if ((pszFirst = NEXTTOKEN(&pch)) == nullptr) {
        usResult = LISTLINE_SKIP;
    } else {
        *pusSource = MSGSRC_LIBRARY;
        pszSecond = NEXTTOKEN(&pch);
        if (std::strlen(pszFirst) >= cbMaxPath || (pszSecond != nullptr && std::strlen(pszSecond) >= cbMaxPath)) {
            *pusMsg = LIBMSG_DIRECTORY_TOO_LONG;
        } else if (pszSecond == nullptr) {
            *pusMsg = LIBMSG_ONE_DIRECTORY;
        } else if (std::strcmp(pszFirst, pszSecond) == 0) {
            *pusMsg = LIBMSG_SAME_DIRECTORY;
        } else {
            std::strcpy(pjob->pszDir1, pszFirst);
            std::strcpy(pjob->pszDir2, pszSecond);
        }
        if (*pusMsg != 0) {
            usResult = LISTLINE_SKIP;
        }
    }
    Os2HeapFree(pszLine);
    return usResult;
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

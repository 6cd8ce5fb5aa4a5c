// The main window: its procedure CLIENTWNDPROC, the copy log, the commands of the menu and
// the notifications of the worker.
#include "shell.h"

#include "ids.h"

namespace {

// The program's state; the main thread owns all of it for the life of the process.
SYNCHJOB job = {};
SYNCHDEFAULTS defaults = {};
USHORT usRunState = RUN_IDLE;
HFILE hfList = 0;
BOOL fCreateFailed = FALSE;

constexpr char szComplete[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Complete";
constexpr char szAborted[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Aborted";

// One pass at a time: the program is busy while a pass runs and while a list file is being
// worked through, for a second start would share the job record with the running worker.
BOOL ISBUSY()
{
    return usRunState != RUN_IDLE || LISTFILEOPEN();
}

VOID REFUSEBUSY(HWND hwnd)
{
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    WinMessageBox(HWND_DESKTOP, hwnd,
                  const_cast<PSZ>("A synchronization is running. Wait until it has ended, or cancel it, "
                                  "before you start another one."),
                  const_cast<PSZ>(SYNCH_TITLE), 0, MB_OK | MB_ICONEXCLAMATION);
}

VOID INSERTLOGLINE(HWND hwnd, PCSZ pszLine)
{
    WinSendDlgItemMsg(hwnd, ID_LOG, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP(const_cast<PSZ>(pszLine)));
}

VOID CLEARCANCEL()
{
    SYNCHSETCANCEL(&job, 0);
}

// Takes the job record's buffers and the defaults. When any of them cannot be had, the
// buffers already taken go back, the failure is shown, and the window is not created: the
// program never runs with a half-made job record.
BOOL CLIENTCREATE(HWND hwnd)
{
    job.hwndClient = hwnd;
    job.usMsgSource = MSGSRC_SYSTEM;
    job.usRC = 0;
    SYNCHSETCANCEL(&job, 0);
    job.pDefaults = &defaults;

    if (SYNCHALLOCBUFFERS(&job) != NO_ERROR || LOADDEFAULTS(&defaults) != NO_ERROR) {
        SYNCHFREEBUFFERS(&job);
        fCreateFailed = TRUE;
        REPORTERROR(hwnd, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        return FALSE;
    }

    WinCreateWindow(hwnd, WC_LISTBOX, const_cast<PSZ>("Copy Messages"), WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 0, 0,
                    hwnd, HWND_BOTTOM, ID_LOG, nullptr, nullptr);
    SETTITLETEXT(hwnd, const_cast<PSZ>(SYNCH_TITLE));
    return TRUE;
}

// The copy log covers the whole client.
VOID CLIENTSIZE(HWND hwnd, MPARAM mp2)
{
    WinSetWindowPos(WinWindowFromID(hwnd, ID_LOG), NULLHANDLE, 0, 0, static_cast<SHORT>(SHORT1FROMMP(mp2)),
                    static_cast<SHORT>(SHORT2FROMMP(mp2)), SWP_SIZE | SWP_MOVE | SWP_ACTIVATE);
}

VOID CLIENTCOMMAND(HWND hwnd, USHORT usCommand)
{
    switch (usCommand) {
    case IDM_OPEN:
        if (ISBUSY()) {
            REFUSEBUSY(hwnd);
        } else {
            OPENLISTFILE(hwnd, &defaults, &hfList);
        }
        break;
    case IDM_IMMEDIATE:
        if (ISBUSY()) {
            REFUSEBUSY(hwnd);
        } else {
            STARTIMMEDIATE(hwnd, &usRunState, &job);
        }
        break;
    case IDM_EXIT:
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        break;
    case IDM_ABOUT:
        WinDlgBox(HWND_DESKTOP, hwnd, ABOUTDLGPROC, 0, IDD_ABOUT, nullptr);
        break;
    case IDM_DEFAULTS:
        WinDlgBox(HWND_DESKTOP, hwnd, DEFAULTSDLGPROC, 0, IDD_DEFAULTS, &defaults);
        break;
    case IDM_CANCEL:
        CANCELSYNCH(hwnd, &job);
        break;
    default:
        break;
    }
}

VOID CLIENTHELP(HWND hwnd)
{
    WinMessageBox(HWND_DESKTOP, hwnd, const_cast<PSZ>("No help implemented yet"), const_cast<PSZ>(SYNCH_TITLE), 0,
                  MB_OK | MB_ICONEXCLAMATION);
}

// The close rule: with no pass running the program ends at once; during a pass the user is
// asked, and only Yes ends it, the pass abandoned wherever it is.
MRESULT CLIENTCLOSE(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (usRunState != RUN_IDLE &&
        WinMessageBox(HWND_DESKTOP, hwnd, const_cast<PSZ>("Synch in progress\n\nDo you really want to close?"),
                      const_cast<PSZ>(SYNCH_TITLE), 0, MB_YESNO | MB_ICONQUESTION) != MBID_YES) {
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A pass ended with a failure: the box, then the end-of-pass duties.
VOID PASSFAILED(HWND hwnd)
{
    REPORTERROR(hwnd, job.usRC, job.usMsgSource);
    if (usRunState == RUN_LIST) {
        WinPostMsg(hwnd, UM_NEXTPAIR, MPVOID, MPVOID);
    }
    usRunState = RUN_IDLE;
    CLEARCANCEL();
    MENUENABLE(hwnd, IDM_CANCEL, FALSE);
    ENDPASS();
}

// A copy failed: the worker waits until the user has closed the box.
VOID COPYFAILED(HWND hwnd)
{
    REPORTERROR(hwnd, job.usRC, MSGSRC_SYSTEM);
    DosSemClear(&job.semHold);
}

// A copy succeeded: its line goes to the top of the log before the worker may reuse the
// buffer.
VOID FILECOPIED(HWND hwnd)
{
    INSERTLOGLINE(hwnd, job.pszMessage);
    DosSemClear(&job.semReport);
}

// A pass went through to its end or stopped at a cancel: the closing line, then the
// end-of-pass duties.
VOID SYNCHDONE(HWND hwnd)
{
    INSERTLOGLINE(hwnd, SYNCHQUERYCANCEL(&job) ? szAborted : szComplete);
    MENUENABLE(hwnd, IDM_CANCEL, FALSE);
    if (usRunState == RUN_LIST) {
        WinPostMsg(hwnd, UM_NEXTPAIR, MPVOID, MPVOID);
    }
    usRunState = RUN_IDLE;
    CLEARCANCEL();
    ENDPASS();
}

} // namespace

// The procedure of the main window's client. Each message is handed to a routine of its
// own; everything else goes to the default procedure. WM_CREATE answers TRUE, which stops
// the creation of the window, when the job record or the defaults cannot be made.
MRESULT EXPENTRY CLIENTWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        return MRFROMSHORT(CLIENTCREATE(hwnd) ? FALSE : TRUE);
    case WM_SIZE:
        CLIENTSIZE(hwnd, mp2);
        return 0;
    case WM_COMMAND:
        CLIENTCOMMAND(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_HELP:
        CLIENTHELP(hwnd);
        return 0;
    case WM_CLOSE:
        return CLIENTCLOSE(hwnd, msg, mp1, mp2);
    case UM_NEXTPAIR:
        NEXTLISTPAIR(hwnd, &usRunState, hfList, &job);
        return 0;
    case UM_SCANFAILED:
    case UM_PREPFAILED:
    case UM_PATHFAILED:
        PASSFAILED(hwnd);
        return 0;
    case UM_COPYFAILED:
        COPYFAILED(hwnd);
        return 0;
    case UM_FILECOPIED:
        FILECOPIED(hwnd);
        return 0;
    case UM_SYNCHDONE:
        SYNCHDONE(hwnd);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Answers whether the main window refused its creation, having already said why.
BOOL CLIENTCREATEFAILED(VOID)
{
    return fCreateFailed;
}

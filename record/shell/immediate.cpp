// The Immediate command: dialog 1100 takes two directories and a direction, and one pass
// synchronizes them.
#include "shell.h"

#include <cstring>
#include <initializer_list>

#include "ids.h"

namespace {

// The dialog's text buffer, taken at WM_INITDLG; one dialog at a time, on the main thread.
PSZ pszImmediateText = nullptr;
USHORT cbImmediateMaxPath = 0;

VOID RELEASEIMMEDIATETEXT()
{
    Os2HeapFree(pszImmediateText);
    pszImmediateText = nullptr;
}

VOID ENDIMMEDIATEDLG(HWND hwndDlg, USHORT usResult)
{
    WinDismissDlg(hwndDlg, usResult);
    RELEASEIMMEDIATETEXT();
}

// Reads one field and qualifies it into the job's buffer as the pass will: a directory
// gets "*.*", a text that names nothing that exists is refused with 3, and a directory
// whose "*.*" would not fit the buffer with 206 rather than cut. A refused text is reported
// with the system's message for its code.
BOOL QUALIFYFIELD(HWND hwndDlg, USHORT idField, PSZ pszTarget)
{
    WinQueryDlgItemText(hwndDlg, idField, static_cast<SHORT>(cbImmediateMaxPath), pszImmediateText);
    USHORT usRC = SYNCHQUALIFY(pszImmediateText, pszTarget);
    if (usRC != NO_ERROR) {
        REPORTERROR(hwndDlg, usRC, MSGSRC_SYSTEM);
        return FALSE;
    }
    return TRUE;
}

// OK: both fields are qualified in turn; the second is looked at only once the first has
// been accepted, and the dialog stays open on the first refusal.
VOID IMMEDIATEOK(HWND hwndDlg, PSYNCHJOB pjob)
{
    if (QUALIFYFIELD(hwndDlg, IDC_FIRSTPATH, pjob->pszDir1) && QUALIFYFIELD(hwndDlg, IDC_SECONDPATH, pjob->pszDir2)) {
        ENDIMMEDIATEDLG(hwndDlg, IMMEDIATE_OK);
    }
}

PSYNCHJOB DIALOGJOB(HWND hwndDlg)
{
    return static_cast<PSYNCHJOB>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

} // namespace

// Runs dialog 1100 and starts a pass for the pair it gives. A pair whose two qualified
// specifications are the same, byte for byte, is refused with LIBMSG_SAME_DIRECTORY. The
// text buffer of the dialog is released here whatever way the dialog ended, so that a
// dialog closed through the platform's own cancel command leaves nothing behind.
VOID STARTIMMEDIATE(HWND hwndClient, PUSHORT pusRunState, PSYNCHJOB pjob)
{
    USHORT usResult = WinDlgBox(HWND_DESKTOP, hwndClient, IMMEDIATEDLGPROC, 0, IDD_IMMEDIATE, pjob);
    RELEASEIMMEDIATETEXT();
    if (usResult != IMMEDIATE_OK) {
        return;
    }
    if (std::strcmp(pjob->pszDir1, pjob->pszDir2) == 0) {
        REPORTERROR(hwndClient, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
        return;
    }
    STARTPASS(hwndClient, pusRunState, RUN_IMMEDIATE, pjob);
}

// The procedure of dialog 1100. The job's address is kept in the pointer-sized QWL_USER
// word, which holds a 64-bit address whole. A dialog whose text buffer cannot be had
// reports message 8 and closes itself with Cancel, as it could not read its fields.
MRESULT EXPENTRY IMMEDIATEDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        PSYNCHJOB pjob = static_cast<PSYNCHJOB>(PVOIDFROMMP(mp2));
        WinSetWindowPtr(hwnd, QWL_USER, pjob);
        cbImmediateMaxPath = Os2QueryMaxPath();
        pszImmediateText = static_cast<PSZ>(Os2HeapAlloc(cbImmediateMaxPath));
        if (pszImmediateText == nullptr) {
            REPORTERROR(hwnd, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
            WinDismissDlg(hwnd, IMMEDIATE_CANCEL);
            return 0;
        }
        INITIMMEDIATEDLG(hwnd, pjob);
        return 0;
    }
    case WM_CONTROL:
        if (PSYNCHJOB pjob = DIALOGJOB(hwnd)) {
            SETDIRECTIONOPTION(hwnd, SHORT1FROMMP(mp1), &pjob->usOption);
        }
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDB_OK:
            IMMEDIATEOK(hwnd, DIALOGJOB(hwnd));
            return 0;
        case IDB_CANCEL:
            ENDIMMEDIATEDLG(hwnd, IMMEDIATE_CANCEL);
            return 0;
        default:
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

// Fills dialog 1100 as it opens: both fields empty, and the default direction checked and
// taken into the job. A field takes one character less than the maximum path length, the
// most that its buffer holds with the terminating zero, so that the read of the field
// never cuts off a last character and a typed path never silently becomes another one.
VOID INITIMMEDIATEDLG(HWND hwndDlg, PSYNCHJOB pjob)
{
    USHORT cchLimit = static_cast<USHORT>(Os2QueryMaxPath() - 1);
    for (USHORT idField : {IDC_FIRSTPATH, IDC_SECONDPATH}) {
        WinSendDlgItemMsg(hwndDlg, idField, EM_SETTEXTLIMIT, MPFROMSHORT(cchLimit), MPVOID);
        WinSetDlgItemText(hwndDlg, idField, const_cast<PSZ>(""));
    }
    pjob->usOption = pjob->pDefaults->option;
    SETDIRECTIONBUTTON(hwndDlg, pjob->pDefaults);
}

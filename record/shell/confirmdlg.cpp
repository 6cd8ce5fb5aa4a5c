// The confirmation dialog 1200: one pair of a list file, its direction, Yes or No.
#include "shell.h"

#include "ids.h"

// The procedure of dialog 1200. It shows the two tokens exactly as the file holds them (a
// token too long for its field with its middle left out, whole in its tooltip) and starts
// from the default direction for every pair. The job's address is kept in the
// pointer-sized QWL_USER word (the original's 32-bit word would cut a 64-bit address).
MRESULT EXPENTRY CONFIRMDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        PSYNCHJOB pjob = static_cast<PSYNCHJOB>(PVOIDFROMMP(mp2));
        WinSetWindowPtr(hwnd, QWL_USER, pjob);
        // A token too long for its field shows its beginning and its end, so that pairs
        // that differ late in their paths do not look alike.
        Os2ShowAsPath(WinWindowFromID(hwnd, IDC_CONFIRMDIR1));
        Os2ShowAsPath(WinWindowFromID(hwnd, IDC_CONFIRMDIR2));
        WinSetDlgItemText(hwnd, IDC_CONFIRMDIR1, pjob->pszDir1);
        WinSetDlgItemText(hwnd, IDC_CONFIRMDIR2, pjob->pszDir2);
        pjob->usOption = pjob->pDefaults->option;
        SETDIRECTIONBUTTON(hwnd, pjob->pDefaults);
        return 0;
    }
    case WM_COMMAND:
        CONFIRMDLGCOMMAND(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_CONTROL:
        if (PSYNCHJOB pjob = static_cast<PSYNCHJOB>(WinQueryWindowPtr(hwnd, QWL_USER))) {
            SETDIRECTIONOPTION(hwnd, SHORT1FROMMP(mp1), &pjob->usOption);
        }
        return 0;
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

// Ends dialog 1200 for Yes or No. Every other command, the one that Escape sends among them,
// is ignored, so the dialog ends only through an answer.
VOID CONFIRMDLGCOMMAND(HWND hwndDlg, USHORT usCommand)
{
    switch (usCommand) {
    case IDB_YES:
        WinDismissDlg(hwndDlg, CONFIRM_YES);
        break;
    case IDB_NO:
        WinDismissDlg(hwndDlg, CONFIRM_NO);
        break;
    default:
        break;
    }
}

// The default dialog procedure, and the calls that reach a dialog's controls by their ids.
#include "pm_private.h"

using namespace os2pm;

/* The default dialog procedure: WM_COMMAND dismisses the dialog with the command's id as its
   result (so Escape's DID_CANCEL closes a dialog that does not handle it); WM_CLOSE posts
   WM_COMMAND DID_CANCEL; WM_HELP (F1) goes on to the owner, so that a dialog without help of
   its own gives the program's; WM_INITDLG answers FALSE so that the first tab stop gets the
   focus. */
MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return MRESULT(0);
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRESULT(0);
    case WM_HELP:
        if (Window *dialog = Find(hwndDlg); dialog && dialog->owner != HWND_DESKTOP && Exists(dialog->owner))
            return WinSendMsg(dialog->owner, WM_HELP, mp1, mp2);
        return MRESULT(0);
    case WM_INITDLG:
        return MRFROMSHORT(FALSE);
    default:
        return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

/* Sends a message to the control idItem of a dialog. */
MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    return hwnd ? WinSendMsg(hwnd, msg, mp1, mp2) : MRESULT(0);
}

/* Sets the text of the control idItem of a dialog. */
BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PSZ pszText)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    return hwnd ? WinSetWindowText(hwnd, pszText) : FALSE;
}

/* Copies a control's text: at most cchBufferMax - 1 bytes and a NUL, so a long text arrives
   cut. Answers the bytes copied. */
USHORT APIENTRY WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    if (!hwnd) {
        CopyOut(std::string(), pchBuffer, cchBufferMax);
        return 0;
    }
    return static_cast<USHORT>(WinQueryWindowText(hwnd, cchBufferMax, pchBuffer));
}

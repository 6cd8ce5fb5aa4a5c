// The Defaults dialog 1400: the list pattern, the search path and the default direction,
// saved to the profile when "Save Defaults" stays checked.
#include "shell.h"

#include <cstring>

#include "ids.h"

namespace {

// The dialog's state while it is open; one dialog at a time, on the main thread.
PSYNCHDEFAULTS pdefDialogLive = nullptr;
SYNCHDEFAULTS defDialogWork = {};
USHORT cbDialogMaxPath = 0;

// Copies a text between two buffers of the maximum path length; when the reload could not
// give the live record fresh buffers, both records share them and there is nothing to copy.
VOID COPYTEXT(PSZ pszTarget, PSZ pszSource)
{
    if (pszTarget != pszSource) {
        std::strcpy(pszTarget, pszSource);
    }
}

// Ends the dialog and releases the buffers that the reload replaced, which only the working
// record still holds.
VOID ENDDEFAULTSDLG(HWND hwndDlg, USHORT usResult, PSYNCHDEFAULTS pdefWork, PSYNCHDEFAULTS pdefLive)
{
    WinDismissDlg(hwndDlg, usResult);
    if (pdefWork->pattern != pdefLive->pattern) {
        Os2HeapFree(pdefWork->pattern);
    }
    if (pdefWork->path != pdefLive->path) {
        Os2HeapFree(pdefWork->path);
    }
    *pdefWork = {};
}

// OK: the search path must name a directory; it is kept fully qualified and without its
// trailing backslash. A root keeps its backslash: its drive and colon alone would name that
// drive's current directory, and Open would start there instead of at the root that was
// chosen. The pattern is taken as typed.
// The scratch block holds the typed path and, behind it, its qualified form, so that a
// refused path leaves both records as they were, also when they share their buffers.
VOID DEFAULTSOK(HWND hwndDlg, PSZ pszTemp, PSYNCHDEFAULTS pdefWork, PSYNCHDEFAULTS pdefLive)
{
    PSZ pszFull = pszTemp + cbDialogMaxPath;
    WinQueryDlgItemText(hwndDlg, IDC_PATH, static_cast<SHORT>(cbDialogMaxPath), pszTemp);
    USHORT usKind = PATH_INVALID;
    USHORT usRC = PARSEFILENAME(pszTemp, pszFull, &usKind);
    if (usKind == PATH_INVALID) {
        REPORTERROR(hwndDlg, usRC, MSGSRC_SYSTEM);
        return;
    }
    if (usKind != PATH_DIRECTORY) {
        REPORTERROR(hwndDlg, LIBMSG_SEARCH_PATH_NOT_DIRECTORY, MSGSRC_LIBRARY);
        return;
    }
    PSZ pchBackslash = std::strrchr(pszFull, '\\');
    if (pchBackslash != nullptr && pchBackslash != pszFull + 2) {
        *pchBackslash = '\0';
    }
    COPYTEXT(pdefWork->path, pszFull);
    WinQueryDlgItemText(hwndDlg, IDC_PATTERN, static_cast<SHORT>(cbDialogMaxPath), pdefWork->pattern);
    COPYTEXT(pdefLive->path, pdefWork->path);
    COPYTEXT(pdefLive->pattern, pdefWork->pattern);
    pdefLive->option = pdefWork->option;
    if (SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, IDC_SAVEDEFAULTS, BM_QUERYCHECK, MPVOID, MPVOID)) != 0) {
        SAVEDEFAULTS(pdefLive);
    }
    ENDDEFAULTSDLG(hwndDlg, 0, pdefWork, pdefLive);
}

} // namespace

// The procedure of dialog 1400. It works on a copy of the live record, which keeps the
// buffers of the moment the dialog opened; WM_COMMAND never reaches the default procedure,
// so the dialog ends only through OK or Cancel.
MRESULT EXPENTRY DEFAULTSDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        pdefDialogLive = static_cast<PSYNCHDEFAULTS>(PVOIDFROMMP(mp2));
        defDialogWork = *pdefDialogLive;
        INITDEFAULTSDLG(hwnd, pdefDialogLive);
        return 0;
    case WM_COMMAND:
        DEFAULTSDLGCOMMAND(hwnd, SHORT1FROMMP(mp1), &defDialogWork, pdefDialogLive);
        return 0;
    case WM_CONTROL:
        SETDIRECTIONOPTION(hwnd, SHORT1FROMMP(mp1), &defDialogWork.option);
        return 0;
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

// Fills dialog 1400 as it opens with the live defaults, then reloads the live record from
// the profile. The direction shown is the working record's, the one that OK commits: after
// an unsaved OK that changed it, the stored direction would otherwise be shown and another
// one committed. When the reload cannot get its buffers, message 8 is shown and the live
// record keeps its own, which the dialog then works on. Each field takes one character less
// than the maximum path length, so that reading it back never cuts what was typed.
VOID INITDEFAULTSDLG(HWND hwndDlg, PSYNCHDEFAULTS pdefLive)
{
    cbDialogMaxPath = Os2QueryMaxPath();
    USHORT cchLimit = static_cast<USHORT>(cbDialogMaxPath - 1);
    WinSendDlgItemMsg(hwndDlg, IDC_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(cchLimit), MPVOID);
    WinSetDlgItemText(hwndDlg, IDC_PATH, pdefLive->path);
    WinSendDlgItemMsg(hwndDlg, IDC_PATTERN, EM_SETTEXTLIMIT, MPFROMSHORT(cchLimit), MPVOID);
    WinSetDlgItemText(hwndDlg, IDC_PATTERN, pdefLive->pattern);
    if (LOADDEFAULTS(pdefLive) != NO_ERROR) {
        REPORTERROR(hwndDlg, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
    }
    SETDIRECTIONBUTTON(hwndDlg, &defDialogWork);
    WinSendDlgItemMsg(hwndDlg, IDC_SAVEDEFAULTS, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
}

// Carries out a command of dialog 1400: OK checks and accepts, Cancel leaves without a
// change, every other command (the platform's own cancel command among them) does nothing.
// Without memory for its scratch block a command reports message 8 and the dialog stays.
VOID DEFAULTSDLGCOMMAND(HWND hwndDlg, USHORT usCommand, PSYNCHDEFAULTS pdefWork, PSYNCHDEFAULTS pdefLive)
{
    PSZ pszTemp = static_cast<PSZ>(Os2HeapAlloc(2UL * cbDialogMaxPath));
    if (pszTemp == nullptr) {
        REPORTERROR(hwndDlg, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        return;
    }
    switch (usCommand) {
    case IDB_OK:
        DEFAULTSOK(hwndDlg, pszTemp, pdefWork, pdefLive);
        break;
    case IDB_CANCEL:
        ENDDEFAULTSDLG(hwndDlg, 1, pdefWork, pdefLive);
        break;
    default:
        break;
    }
    Os2HeapFree(pszTemp);
}

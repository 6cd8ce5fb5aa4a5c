// The file selection dialog: walk drives and directories, pick or type a file name.
#include <cstring>

#include <kestrel.h>

#include "resources/ids.h"

namespace {

// The creation parameter of dialog 300.
struct FILEDLGPARMS {
    PSZ pszTitle;
    ULONG ulReserved;
    PSZ pszPattern;  // what the file list shows; a typed wildcard replaces it
    PSZ pszPathText; // the starting directory, then the path line of each filling
    PSZ pszResult;   // the caller's buffer for the chosen file's full path
};

// The state of the one file selection dialog that a process can have open.
struct FileDialogState {
    FILEDLGPARMS *pParms = nullptr;
    USHORT cbMaxPath = 0;
    PSZ pszEntry = nullptr; // the entry field's text, or a list item's text
    PSZ pszFull = nullptr;  // PARSEFILENAME's full path for a typed name
};

FileDialogState g_dialog;

char g_szDefaultTitle[] = "File Selection Dialog";
char g_szRootOfC[] = "C:\\";
char g_szAllEntries[] = "*.*";

constexpr USHORT kListAttributes = FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY;
constexpr USHORT kFileAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY;

// Copies pszSource into a buffer of cb bytes (at least 1), cutting it so that it stays
// terminated.
void CopyText(PSZ pszTarget, const char *pszSource, USHORT cb)
{
    USHORT cch = 0;
    while (pszSource && pszSource[cch] && cch + 1 < cb) {
        pszTarget[cch] = pszSource[cch];
        ++cch;
    }
    pszTarget[cch] = '\0';
}

PSZ AllocateText(USHORT cb)
{
    return static_cast<PSZ>(Os2HeapAlloc(cb));
}

void ReleaseDialogBuffers()
{
    Os2HeapFree(g_dialog.pszEntry);
    Os2HeapFree(g_dialog.pszFull);
    g_dialog.pszEntry = nullptr;
    g_dialog.pszFull = nullptr;
}

void InsertSorted(HWND hwndList, PSZ pszItem)
{
    WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(pszItem));
}

// Lists the matches of pszSpec with the attributes usAttributes, one entry per call. The
// dialog uses the calling thread's HDIR_SYSTEM, which is per thread on this platform, so a
// pass of the worker is never disturbed; each search replaces the last one of the thread,
// so nothing is left to close.
template <typename Visit> void ForEachMatch(PSZ pszSpec, USHORT usAttributes, Visit visit)
{
    FILEFINDBUF findbuf;
    HDIR hdir = HDIR_SYSTEM;
    USHORT cFound = 1;
    USHORT usRC = DosFindFirst2(pszSpec, &hdir, usAttributes, &findbuf, sizeof findbuf, &cFound, FIL_STANDARD, 0);
    while (usRC == NO_ERROR && cFound != 0) {
        visit(findbuf);
        cFound = 1;
        usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cFound);
    }
}

// Shows the current drive and directory in the path line and lists every drive and the
// subdirectories of the current directory. When the current directory cannot be read
// (a drive whose mapped directory has gone), the path line shows the drive's root and
// only the drive entries are listed, so the user can still move to another drive.
void FillDirectoryList(HWND hwnd)
{
    USHORT usDrive = 0;
    ULONG ulDriveMap = 0;
    DosQCurDisk(&usDrive, &ulDriveMap);

    PSZ pszPath = g_dialog.pParms->pszPathText;
    pszPath[0] = static_cast<CHAR>(DRIVE_LETTER_BASE + usDrive);
    pszPath[1] = ':';
    pszPath[2] = '\\';
    USHORT cbDir = static_cast<USHORT>(g_dialog.cbMaxPath - 3);
    BOOL fReadable = DosQCurDir(0, pszPath + 3, &cbDir) == NO_ERROR;
    if (!fReadable)
        pszPath[3] = '\0';
    WinSetDlgItemText(hwnd, IDT_FILEDLG_PATH, pszPath);

    HWND hwndList = WinWindowFromID(hwnd, IDL_FILEDLG_DIRS);
    WinSendMsg(hwndList, LM_DELETEALL, MPVOID, MPVOID);
    WinEnableWindowUpdate(hwndList, FALSE);
    for (USHORT usEachDrive = 1; usEachDrive <= 26; ++usEachDrive) {
        if (ulDriveMap & (1UL << (usEachDrive - 1))) {
            char szDrive[] = "[ d: ]";
            szDrive[2] = static_cast<CHAR>(DRIVE_LETTER_BASE + usEachDrive);
            WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(szDrive));
        }
    }
    if (fReadable) {
        ForEachMatch(g_szAllEntries, kListAttributes, [hwndList](FILEFINDBUF &findbuf) {
            if ((findbuf.attrFile & FILE_DIRECTORY) && std::strcmp(findbuf.achName, ".") != 0)
                InsertSorted(hwndList, findbuf.achName);
        });
    }
    WinShowWindow(hwndList, TRUE);
}

// Lists the files (hidden and system ones too, no directories) that the pattern matches.
void FillFileList(HWND hwnd)
{
    HWND hwndList = WinWindowFromID(hwnd, IDL_FILEDLG_FILES);
    WinEnableWindowUpdate(hwndList, FALSE);
    WinSendMsg(hwndList, LM_DELETEALL, MPVOID, MPVOID);
    ForEachMatch(g_dialog.pParms->pszPattern, kFileAttributes,
                 [hwndList](FILEFINDBUF &findbuf) { InsertSorted(hwndList, findbuf.achName); });
    WinShowWindow(hwndList, TRUE);
}

void Refill(HWND hwnd)
{
    FillDirectoryList(hwnd);
    FillFileList(hwnd);
}

void ShowPattern(HWND hwnd)
{
    WinSetDlgItemText(hwnd, IDE_FILEDLG_ENTRY, g_dialog.pParms->pszPattern);
}

// Ends the dialog with the full path in pszFull as the chosen file.
void ChooseFile(HWND hwnd)
{
    CopyText(g_dialog.pParms->pszResult, g_dialog.pszFull, g_dialog.cbMaxPath);
    WinDismissDlg(hwnd, FILEDLG_CHOSEN);
}

// A typed wildcard becomes the pattern. When the text names a directory as well
// ("D:\DATA\*.BAK"), the dialog moves to that directory and its drive and keeps only the
// last component as the pattern, so that the file list shows what the user asked for
// (a pattern with a directory part would match nothing in the listed directory). The full
// path always has the form "D:\...\pattern", so the same split serves a bare "*.BAK".
void TakeWildcard()
{
    PSZ pszFull = g_dialog.pszFull;
    PSZ pszLastSlash = std::strrchr(pszFull, '\\');
    if (!pszLastSlash)
        return;
    CopyText(g_dialog.pParms->pszPattern, pszLastSlash + 1, g_dialog.cbMaxPath);
    pszLastSlash[1] = '\0';
    DosChDir(pszFull, 0);
    DosSelectDisk(static_cast<USHORT>(pszFull[0] - DRIVE_LETTER_BASE));
}

// OK: judge the entry field's text.
void CommandOk(HWND hwnd)
{
    WinQueryDlgItemText(hwnd, IDE_FILEDLG_ENTRY, static_cast<SHORT>(g_dialog.cbMaxPath), g_dialog.pszEntry);
    USHORT usKind = PATH_INVALID;
    PARSEFILENAME(g_dialog.pszEntry, g_dialog.pszFull, &usKind);
    switch (usKind) {
    case PATH_FILE:
    case PATH_NEWFILE:
        ChooseFile(hwnd);
        return;
    case PATH_WILDCARD:
        TakeWildcard();
        break;
    case PATH_DIRECTORY:
        break;
    default:
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        break;
    }
    Refill(hwnd);
}

// LN_ENTER on the directory list: move to the drive or directory of the entry.
void EnterDirectoryItem(HWND hwnd)
{
    PSZ pszEntry = g_dialog.pszEntry;
    if (pszEntry[0] == '[')
        DosSelectDisk(static_cast<USHORT>(pszEntry[2] - DRIVE_LETTER_BASE));
    else
        DosChDir(pszEntry, 0);
    Refill(hwnd);
    ShowPattern(hwnd);
}

// LN_ENTER on the file list ends the dialog with that file. The name is classified first
// and only an existing or creatable file is taken, so that a failing classification never
// hands back a partial path as a chosen file; otherwise the alarm sounds and the lists
// are brought up to date.
void EnterFileItem(HWND hwnd)
{
    USHORT usKind = PATH_INVALID;
    PARSEFILENAME(g_dialog.pszEntry, g_dialog.pszFull, &usKind);
    if (usKind == PATH_FILE || usKind == PATH_NEWFILE) {
        ChooseFile(hwnd);
        return;
    }
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    Refill(hwnd);
}

MRESULT InitDialog(HWND hwnd, MPARAM mp2)
{
    g_dialog.pParms = static_cast<FILEDLGPARMS *>(PVOIDFROMMP(mp2));
    WinSetWindowText(WinWindowFromID(hwnd, FID_TITLEBAR), g_dialog.pParms->pszTitle);
    g_dialog.cbMaxPath = Os2QueryMaxPath();
    g_dialog.pszEntry = AllocateText(g_dialog.cbMaxPath);
    g_dialog.pszFull = AllocateText(g_dialog.cbMaxPath);
    if (!g_dialog.pszEntry || !g_dialog.pszFull) {
        ReleaseDialogBuffers();
        ERRORHANDLER(WinQueryWindow(hwnd, QW_OWNER, FALSE), g_dialog.pParms->pszTitle, nullptr, 0,
                     ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM, 0);
        WinDismissDlg(hwnd, FILEDLG_FAILED);
        return MRFROMSHORT(0);
    }
    // The limit leaves room for the terminating zero, so that a text read back is never
    // cut to a different name.
    WinSendDlgItemMsg(hwnd, IDE_FILEDLG_ENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(g_dialog.cbMaxPath - 1), MPVOID);
    ShowPattern(hwnd);
    Refill(hwnd);
    return MRFROMSHORT(0);
}

MRESULT ListNotification(HWND hwnd, USHORT idList, USHORT usNotify, MPARAM mp1, MPARAM mp2)
{
    // A single-selection list answers its selection whatever the start index; LIT_FIRST
    // asks from the first item.
    SHORT sSelected =
        static_cast<SHORT>(SHORT1FROMMR(WinSendDlgItemMsg(hwnd, idList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
    if (sSelected == LIT_NONE)
        return MRFROMSHORT(0);
    WinSendDlgItemMsg(hwnd, idList, LM_QUERYITEMTEXT, MPFROM2SHORT(sSelected, g_dialog.cbMaxPath),
                      MPFROMP(g_dialog.pszEntry));

    if (idList == IDL_FILEDLG_DIRS && usNotify == LN_ENTER) {
        EnterDirectoryItem(hwnd);
    } else if (idList == IDL_FILEDLG_FILES && usNotify == LN_SELECT) {
        WinSetDlgItemText(hwnd, IDE_FILEDLG_ENTRY, g_dialog.pszEntry);
    } else if (idList == IDL_FILEDLG_FILES && usNotify == LN_ENTER) {
        EnterFileItem(hwnd);
    } else {
        return WinDefDlgProc(hwnd, WM_CONTROL, mp1, mp2);
    }
    return MRFROMSHORT(0);
}

} // namespace

// OBTAINFILENAME: runs the file selection dialog, starting in pszPath with the file pattern
// pszPattern; answers 0 with the chosen file's full path in pszResult, 2 when the user
// cancelled (pszResult untouched), 1 when the dialog could not be run (the reason shown).
// Nothing is written past a buffer and nothing is kept: a pattern longer than a path is cut
// to the path length, a starting directory that does not fit is treated as one that cannot
// be entered, and every buffer, the dialog's own included, is released on every path.
USHORT APIENTRY OBTAINFILENAME(HWND hwndOwner, PSZ pszTitle, ULONG ulReserved, PSZ pszPattern, PSZ pszPath,
                               PSZ pszResult, USHORT)
{
    PSZ pszCaption = pszTitle ? pszTitle : g_szDefaultTitle;
    USHORT cbMaxPath = Os2QueryMaxPath();

    PSZ pszPatternCopy = AllocateText(cbMaxPath);
    PSZ pszPathText = AllocateText(cbMaxPath);
    FILEDLGPARMS *pParms = static_cast<FILEDLGPARMS *>(Os2HeapAlloc(sizeof(FILEDLGPARMS)));
    auto release = [&] {
        Os2HeapFree(pszPatternCopy);
        Os2HeapFree(pszPathText);
        Os2HeapFree(pParms);
    };
    auto fail = [&](USHORT usCode) {
        release();
        ERRORHANDLER(hwndOwner, pszCaption, nullptr, 0, usCode, MSGSRC_SYSTEM, 0);
        return static_cast<USHORT>(FILEDLG_FAILED);
    };
    if (!pszPatternCopy || !pszPathText || !pParms)
        return fail(ERROR_NOT_ENOUGH_MEMORY);

    CopyText(pszPatternCopy, pszPattern, cbMaxPath);
    USHORT usRC = ERROR_FILENAME_EXCED_RANGE;
    if (pszPath && std::strlen(pszPath) < cbMaxPath) {
        CopyText(pszPathText, pszPath, cbMaxPath);
        usRC = DosChDir(pszPathText, 0);
    }
    if (usRC != NO_ERROR) {
        CopyText(pszPathText, g_szRootOfC, cbMaxPath);
        usRC = DosChDir(pszPathText, 0);
        if (usRC != NO_ERROR)
            return fail(usRC);
    }

    pParms->pszTitle = pszCaption;
    pParms->ulReserved = ulReserved;
    pParms->pszPattern = pszPatternCopy;
    pParms->pszPathText = pszPathText;
    pParms->pszResult = pszResult;

    char szModule[] = "KESTREL";
    HMODULE hmod = 0;
    usRC = DosLoadModule(nullptr, 0, szModule, &hmod);
    if (usRC != NO_ERROR)
        return fail(usRC);

    USHORT usResult = WinDlgBox(HWND_DESKTOP, hwndOwner, FILEDLGPROC, hmod, IDD_FILEDLG, pParms);

    ReleaseDialogBuffers();
    g_dialog.pParms = nullptr;
    release();
    DosFreeModule(hmod);
    return usResult;
}

// FILEDLGPROC: the procedure of dialog 300; its creation parameter is OBTAINFILENAME's
// parameter record. It ends the dialog with 0 (a file chosen) or 2 (cancelled), and with 1
// when its own buffers cannot be had (reported first), as it cannot work without them.
MRESULT EXPENTRY FILEDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG)
        return InitDialog(hwnd, mp2);
    if (!g_dialog.pszEntry)
        return WinDefDlgProc(hwnd, msg, mp1, mp2);

    switch (msg) {
    case WM_CONTROL: {
        USHORT idControl = SHORT1FROMMP(mp1);
        if (idControl == IDL_FILEDLG_DIRS || idControl == IDL_FILEDLG_FILES)
            return ListNotification(hwnd, idControl, SHORT2FROMMP(mp1), mp1, mp2);
        break;
    }
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDB_FILEDLG_OK:
            CommandOk(hwnd);
            return MRFROMSHORT(0);
        case IDB_FILEDLG_CANCEL:
            WinDismissDlg(hwnd, FILEDLG_CANCELLED);
            return MRFROMSHORT(0);
        }
        break;
    case WM_DESTROY:
        ReleaseDialogBuffers();
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

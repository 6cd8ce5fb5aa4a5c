// Window utilities: menu items, titles, the task list, icons, scroll bars, segments, the About box.
#include <cstring>

#include <kestrel.h>

namespace {

// The frame of a standard window's client.
HWND FrameOf(HWND hwndClient)
{
    return WinQueryWindow(hwndClient, QW_PARENT, FALSE);
}

} // namespace

// MENUENABLE: enables (fEnable nonzero) or disables the item idItem of the menu of the frame
// around hwndClient, also when the item lies in a submenu; answers MM_SETITEMATTR's answer.
BOOL APIENTRY MENUENABLE(HWND hwndClient, USHORT idItem, USHORT fEnable)
{
    HWND hwndMenu = WinWindowFromID(FrameOf(hwndClient), FID_MENU);
    MRESULT mr = WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(idItem, TRUE),
                            MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED));
    return SHORT1FROMMR(mr);
}

// SETTITLETEXT: sets the title bar text of the frame around hwndClient.
BOOL APIENTRY SETTITLETEXT(HWND hwndClient, PSZ pszTitle)
{
    return WinSetWindowText(WinWindowFromID(FrameOf(hwndClient), FID_TITLEBAR), pszTitle);
}

// ADDTOTASKLIST: puts hwndFrame into the task list under pszTitle, with the frame's icon;
// answers the switch-list handle. The entry is never removed by the library.
// A title longer than the entry holds (60 characters) is cut to its first 60 characters,
// so that the entry stays terminated.
HSWITCH APIENTRY ADDTOTASKLIST(HWND hwndFrame, PSZ pszTitle)
{
    PID pid = 0;
    TID tid = 0;
    WinQueryWindowProcess(hwndFrame, &pid, &tid);

    SWCNTRL swctl;
    std::memset(&swctl, 0, sizeof swctl);
    swctl.hwnd = hwndFrame;
    swctl.hwndIcon = static_cast<HWND>(LONGFROMMR(WinSendMsg(hwndFrame, WM_QUERYICON, MPVOID, MPVOID)));
    swctl.hprog = 0;
    swctl.idProcess = pid;
    swctl.idSession = 0;
    swctl.uchVisibility = SWL_VISIBLE;
    swctl.fbJump = SWL_JUMPABLE;
    for (USHORT i = 0; pszTitle && i < MAXNAMEL && pszTitle[i]; ++i)
        swctl.szSwtitle[i] = pszTitle[i];
    return WinAddSwitchEntry(&swctl);
}

// SHOWNEWICON: sounds the note alarm, gives hwndFrame the icon idIcon of the calling
// program's resources and repaints the frame; answers WinInvalidateRect's result. The icon
// handle is kept by the frame and not destroyed here.
BOOL APIENTRY SHOWNEWICON(HWND hwndFrame, USHORT idIcon)
{
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    HPOINTER hptr = WinLoadPointer(HWND_DESKTOP, 0, idIcon);
    WinSendMsg(hwndFrame, WM_SETICON, MPFROMLONG(hptr), MPVOID);
    return WinInvalidateRect(hwndFrame, nullptr, TRUE);
}

// VSCROLLMAXDOWN: moves the vertical scroll bar of the child idChild of hwndParent to its
// last position and tells the child to paint; answers the child's answer to WM_PAINT. No
// scroll message is sent: only the bar moves.
MRESULT APIENTRY VSCROLLMAXDOWN(HWND hwndParent, USHORT idChild)
{
    HWND hwndChild = WinWindowFromID(hwndParent, idChild);
    HWND hwndScroll = WinWindowFromID(hwndChild, FID_VERTSCROLL);
    USHORT usLast = SHORT2FROMMR(WinSendMsg(hwndScroll, SBM_QUERYRANGE, MPVOID, MPVOID));
    WinSendMsg(hwndScroll, SBM_SETPOS, MPFROMSHORT(usLast), MPVOID);
    return WinSendMsg(hwndChild, WM_PAINT, MPVOID, MPVOID);
}

// GETMAIN: allocates an unshared segment of the low 16 bits of cb bytes (0 asks for 65,536);
// stores the allocation's code through pusRC and 1 through pusReserved when they are given;
// answers the segment, or null. The caller owns the segment.
PVOID APIENTRY GETMAIN(ULONG cb, ULONG, PUSHORT pusRC, PUSHORT pusReserved)
{
    PVOID pSegment = nullptr;
    USHORT usRC = DosAllocSeg(LOUSHORT(cb), &pSegment, SEG_NONSHARED);
    if (pusRC)
        *pusRC = usRC;
    if (pusReserved)
        *pusReserved = 1;
    return usRC == NO_ERROR ? pSegment : nullptr;
}

// ABOUTDLGPROC: the procedure of a plain About box: OK (1) and Cancel (2) end it with TRUE;
// everything else goes to the default dialog procedure.
MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        USHORT usCommand = SHORT1FROMMP(mp1);
        if (usCommand == DID_OK || usCommand == DID_CANCEL) {
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

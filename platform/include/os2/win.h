// Presentation Manager window calls: anchor blocks and queues, windows and classes,
// messages, timers, the public window classes, dialogs, menus, message boxes and icons.
#pragma once

#include "os2/types.h"

// Every message reaches a window through a function of this type, and what mp1, mp2 and the result
// mean depends on msg. Messages that it does not handle go to WinDefWindowProc, or to
// WinDefDlgProc in a dialog procedure.
typedef MRESULT(EXPENTRY *PFNWP)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

typedef struct _QMSG {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
} QMSG;
typedef QMSG *PQMSG;

// Special window handles.
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// WinInitialize options of this platform: no display, and object windows only (see
// WinInitialize).
#define WI_NODISPLAY 0x0001
#define WI_OBJECTWINDOWS 0x0002

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
// A push button passes its id in the low word of mp1 and its source in the low word of mp2.
// BS_HELP makes it send WM_HELP and BS_SYSCOMMAND makes it send WM_SYSCOMMAND, with the same
// parameters.
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
// WinGetMsg answers FALSE when it takes this message, which ends the usual message loop.
#define WM_QUIT 0x002A
// The low word of mp1 is the control's id and the high word its notification code. The codes of
// different classes overlap, 1 being BN_CLICKED and also LN_SELECT, so check the id first.
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_INITDLG 0x003B
#define WM_SETICON 0x0047
#define WM_QUERYICON 0x0048
#define WM_CHAR 0x007A
// A program numbers its own messages from here upwards, clear of the window messages and the
// control messages such as BM_*, LM_* and SBM_*.
#define WM_USER 0x1000

// WM_COMMAND sources (SHORT1FROMMP(mp2)).
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

// Dialog results and standard command ids.
#define DID_OK 1
#define DID_CANCEL 2
// Keep a dialog's result in a USHORT. In a SHORT this value becomes -1, which does not compare
// equal to 0xFFFF.
#define DID_ERROR 0xFFFF

// Frame control ids.
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

// Window styles.
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL
// A group runs from a control with this style up to the next one that has it. Arrow keys move
// within it and automatic radio buttons are exclusive within it, so a control inserted in between
// with WS_GROUP splits the group.
#define WS_GROUP 0x00010000UL
// A button without this style can still take the focus by a click, but the Tab key passes it by.
#define WS_TABSTOP 0x00020000UL
#define WS_MULTISELECT 0x00040000UL

// Class styles.
#define CS_MOVENOTIFY 0x00000001UL
#define CS_SIZEREDRAW 0x00000004UL
#define CS_HITTEST 0x00000008UL
#define CS_PUBLIC 0x00000010UL
#define CS_FRAME 0x00000020UL
#define CS_CLIPCHILDREN 0x20000000UL
#define CS_CLIPSIBLINGS 0x10000000UL
#define CS_PARENTCLIP 0x08000000UL
#define CS_SAVEBITS 0x04000000UL
#define CS_SYNCPAINT 0x02000000UL

// Frame creation flags.
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
// This is FCF_MINBUTTON and FCF_MAXBUTTON together, so testing it for nonzero is also true when
// just one of them is set.
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
// The value joins the title bar, system menu, menu, size border, minimize and maximize buttons
// (0x003F), shell position and task list (0x0C00), and icon and accelerator table (0xC000). The
// menu, icon and accelerator table come from resources under idResources, so clear the bits of
// those that the module does not have.
#define FCF_STANDARD 0x0000CC3FUL

// Frame styles.
#define FS_ICON 0x00000001UL
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_NOMOVEWITHOWNER 0x00000020UL
#define FS_SYSMODAL 0x00000040UL
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SCREENALIGN 0x00000200UL
#define FS_MOUSEALIGN 0x00000400UL
#define FS_SIZEBORDER 0x00000800UL

// Public window classes, named by small numbers as the platform does.
#define WC_FRAME ((PSZ)(uintptr_t)0xFFFF0001UL)
#define WC_COMBOBOX ((PSZ)(uintptr_t)0xFFFF0002UL)
#define WC_BUTTON ((PSZ)(uintptr_t)0xFFFF0003UL)
#define WC_MENU ((PSZ)(uintptr_t)0xFFFF0004UL)
#define WC_STATIC ((PSZ)(uintptr_t)0xFFFF0005UL)
#define WC_ENTRYFIELD ((PSZ)(uintptr_t)0xFFFF0006UL)
#define WC_LISTBOX ((PSZ)(uintptr_t)0xFFFF0007UL)
#define WC_SCROLLBAR ((PSZ)(uintptr_t)0xFFFF0008UL)
#define WC_TITLEBAR ((PSZ)(uintptr_t)0xFFFF0009UL)

// Button styles, messages and notifications.
#define BS_PUSHBUTTON 0x0000UL
#define BS_CHECKBOX 0x0001UL
#define BS_AUTOCHECKBOX 0x0002UL
#define BS_RADIOBUTTON 0x0003UL
#define BS_AUTORADIOBUTTON 0x0004UL
#define BS_3STATE 0x0005UL
#define BS_AUTO3STATE 0x0006UL
#define BS_USERBUTTON 0x0007UL
#define BS_PRIMARYSTYLES 0x000FUL
// If a push button has both this style and BS_SYSCOMMAND, this one decides and WM_HELP is sent.
#define BS_HELP 0x0100UL
#define BS_SYSCOMMAND 0x0200UL
#define BS_DEFAULT 0x0400UL
// With WS_TABSTOP the button then takes the focus from the Tab key alone, and without it from
// neither key nor pointer.
#define BS_NOPOINTERFOCUS 0x0800UL
#define BM_CLICK 0x0120
// Only radio buttons are counted, from 0, so other buttons in the group do not shift the index.
// The answer for none checked arrives as 0xFFFF and needs a cast to SHORT to equal -1.
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
// The state 2 is distinct only for a three-state box; any other checkable button treats each
// nonzero value as checked. A push button ignores the message and answers 0.
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3

// Static styles and text drawing flags.
#define SS_TEXT 0x0001UL
#define SS_GROUPBOX 0x0002UL
#define SS_ICON 0x0003UL
#define SS_BITMAP 0x0004UL
#define SS_FGNDRECT 0x0005UL
#define SS_HALFTONERECT 0x0006UL
#define SS_BKGNDRECT 0x0007UL
#define SS_FGNDFRAME 0x0008UL
#define SS_HALFTONEFRAME 0x0009UL
#define SS_BKGNDFRAME 0x000AUL
#define SS_SYSICON 0x000BUL
// DT_LEFT and DT_TOP are zero and cannot be tested with &. Text is at the left when neither
// DT_CENTER nor DT_RIGHT is set.
#define DT_LEFT 0x0000UL
#define DT_QUERYEXTENT 0x0002UL
#define DT_UNDERSCORE 0x0010UL
#define DT_STRIKEOUT 0x0020UL
#define DT_TEXTATTRS 0x0040UL
#define DT_EXTERNALLEADING 0x0080UL
#define DT_CENTER 0x0100UL
#define DT_RIGHT 0x0200UL
#define DT_TOP 0x0000UL
#define DT_VCENTER 0x0400UL
#define DT_BOTTOM 0x0800UL
#define DT_HALFTONE 0x1000UL
#define DT_MNEMONIC 0x2000UL
#define DT_WORDBREAK 0x4000UL
#define DT_ERASERECT 0x8000UL

// Entry fields.
#define ES_LEFT 0x0000UL
#define ES_CENTER 0x0001UL
#define ES_RIGHT 0x0002UL
#define ES_AUTOSCROLL 0x0004UL
#define ES_MARGIN 0x0008UL
#define ES_AUTOTAB 0x0010UL
#define ES_READONLY 0x0020UL
#define ES_COMMAND 0x0040UL
#define ES_UNREADABLE 0x0080UL
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
// The limit does not count the terminating zero, so a field limited to 8 characters needs a buffer
// of 9 bytes.
#define EM_SETTEXTLIMIT 0x0143
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EN_SCROLL 0x0008
#define EN_MEMERROR 0x0010
#define EN_OVERFLOW 0x0020

// List boxes.
#define LS_MULTIPLESEL 0x0001UL
#define LS_OWNERDRAW 0x0002UL
#define LS_NOADJUSTPOS 0x0004UL
#define LS_HORZSCROLL 0x0008UL
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_QUERYTOPINDEX 0x016D
#define LM_DELETEALL 0x016E
// The same numbers serve as answers and as arguments. LIT_NONE answers that nothing is selected,
// LIT_FIRST starts a search of the selection and LIT_END appends an item, all as -1, while -2 and
// -3 are errors in an answer but sort orders in LM_INSERTITEM.
#define LIT_ERROR (-3)
#define LIT_MEMERROR (-2)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
// A double click sends LN_SELECT before LN_ENTER, so a handler of LN_ENTER finds the item already
// selected.
#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5

// Menus.
#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800
// Attributes are kept apart from the MIS_* styles because the bits overlap: 0x0020 is
// MIA_NODISMISS here and MIS_MULTMENU there.
#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_QUERYITEMTEXT 0x018B
#define MM_SETITEMTEXT 0x018E
#define MM_QUERYITEMATTR 0x0191
// The low word of mp2 is a mask of the attributes to change and the high word their new values.
// MIA_CHECKED in both sets the check mark, and MIA_CHECKED with 0 removes it.
#define MM_SETITEMATTR 0x0192

// Scroll bars.
#define SBS_HORZ 0x0000UL
#define SBS_VERT 0x0001UL
// mp1 carries the position and mp2 the first and last values of the range, which sets all three at
// once.
#define SBM_SETSCROLLBAR 0x01A0
#define SBM_SETPOS 0x01A1
#define SBM_QUERYPOS 0x01A2
#define SBM_QUERYRANGE 0x01A3
#define SBM_SETTHUMBSIZE 0x01A6

// Message boxes.
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_ERROR MB_ICONHAND
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_INFORMATION MB_ICONASTERISK
#define MB_QUERY MB_ICONQUESTION
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
// This answer means that the box could not be shown, so no button was chosen. Code that tests only
// for MBID_NO would take it for consent.
#define MBID_ERROR 0xFFFF

// Alarms.
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

// WinQueryWindow relations.
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8

// Window words. QWL_USER is pointer-sized here: WinSetWindowPtr keeps it whole, and
// WinSetWindowULong on it keeps the low 32 bits.
#define QWL_USER 0
// The window's id, a 16-bit word of its own.
#define QWS_ID (-1)

// WinSetWindowPos flags.
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

// A window's position and size, y upwards from its parent's lower left corner.
typedef struct _SWP {
    USHORT fs;
    // The height comes before the width and y before x, the reverse of the arguments of
    // WinSetWindowPos. Set the fields by name, or an initializer list swaps them unnoticed.
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    HWND hwndInsertBehind;
    HWND hwnd;
} SWP;
typedef SWP *PSWP;

OS2_BEGIN_DECLS

// Anchor blocks and message queues. fsOptions is 0, or WI_NODISPLAY: the window layer runs
// without a display, its windows made and sent messages as ever but never shown on a screen,
// for a program that runs from a terminal, a script or a timer where no display may exist.
// WI_OBJECTWINDOWS (which needs no display either) is for a program that makes object windows
// alone (children of HWND_OBJECT, which take sent and posted messages and are never shown):
// the layer then starts none of the toolkit's window system, which costs a process that only
// passes messages more than its work, and refuses every other window, dialog, message box,
// icon, presentation space and alarm.
OS2_API HAB APIENTRY WinInitialize(USHORT fsOptions);
OS2_API BOOL APIENTRY WinTerminate(HAB hab);
// The queue comes after WinInitialize and before the first window. At the end the order is
// reversed: windows, queue, then WinTerminate.
OS2_API HMQ APIENTRY WinCreateMsgQueue(HAB hab, SHORT cmsg);
OS2_API BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
OS2_API BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst,
                                USHORT msgFilterLast);
OS2_API MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);

// Classes and windows.
OS2_API BOOL APIENTRY WinRegisterClass(HAB hab, PSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                                       USHORT cbWindowData);
// The answer is the frame, and the client's handle is stored through phwndClient. Title, position
// and destruction go through the frame, while painting belongs to the client.
OS2_API HWND APIENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                                         PSZ pszClientClass, PSZ pszTitle, ULONG flClientStyle, HMODULE hmod,
                                         USHORT idResources, PHWND phwndClient);
OS2_API HWND APIENTRY WinCreateWindow(HWND hwndParent, PSZ pszClass, PSZ pszName, ULONG flStyle, SHORT x,
                                      SHORT y, SHORT cx, SHORT cy, HWND hwndOwner, HWND hwndInsertBehind,
                                      USHORT id, PVOID pCtlData, PVOID pPresParams);
OS2_API BOOL APIENTRY WinDestroyWindow(HWND hwnd);
OS2_API HWND APIENTRY WinQueryWindow(HWND hwnd, SHORT cmd, BOOL fLock);
OS2_API HWND APIENTRY WinWindowFromID(HWND hwndParent, USHORT id);
OS2_API BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy,
                                      USHORT fs);
OS2_API BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp);
// The rectangle is in the window's own coordinates, so its lower left corner is 0, 0.
// WinQueryWindowPos gives the place within the parent.
OS2_API BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
OS2_API BOOL APIENTRY WinSetWindowText(HWND hwnd, PSZ pszText);
// cchBufferMax includes the terminating zero, but the length in the answer does not.
OS2_API SHORT APIENTRY WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer);
OS2_API BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow);
OS2_API BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable);
OS2_API BOOL APIENTRY WinIsWindowEnabled(HWND hwnd);
OS2_API BOOL APIENTRY WinIsWindowVisible(HWND hwnd);
OS2_API BOOL APIENTRY WinIsWindow(HAB hab, HWND hwnd);
OS2_API BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
OS2_API BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
OS2_API BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
OS2_API HWND APIENTRY WinQueryFocus(HWND hwndDesktop, BOOL fLock);
OS2_API BOOL APIENTRY WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);
OS2_API BOOL APIENTRY WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul);
OS2_API ULONG APIENTRY WinQueryWindowULong(HWND hwnd, SHORT index);
OS2_API BOOL APIENTRY WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p);
OS2_API PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, SHORT index);
OS2_API USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, SHORT index);

// Messages.
OS2_API MRESULT APIENTRY WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
OS2_API BOOL APIENTRY WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
OS2_API MRESULT APIENTRY WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Timers. WinStartTimer makes the window get WM_TIMER (mp1: the timer's id) every dtTimeout
// milliseconds, through its queue, for as long as the timer runs; started again, a timer
// takes the new interval. Timers belong to the window thread: another thread, a window that
// does not exist, and the id 0 or one above TID_USERMAX get 0; else the id is answered. A
// timer stops with WinStopTimer (FALSE for one that does not run) or its window's end.
#define TID_USERMAX 0x7FFF
OS2_API USHORT APIENTRY WinStartTimer(HAB hab, HWND hwnd, USHORT idTimer, USHORT dtTimeout);
OS2_API BOOL APIENTRY WinStopTimer(HAB hab, HWND hwnd, USHORT idTimer);

// Dialogs.
OS2_API USHORT APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                                  PVOID pCreateParams);
OS2_API HWND APIENTRY WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                                 PVOID pCreateParams);
OS2_API USHORT APIENTRY WinProcessDlg(HWND hwndDlg);
// This ends the modal loop and hides the dialog but does not destroy it. A dialog from WinLoadDlg
// can thus still be asked for its fields, and then needs WinDestroyWindow.
OS2_API BOOL APIENTRY WinDismissDlg(HWND hwndDlg, USHORT usResult);
// By default WM_COMMAND dismisses the dialog with the command's id as its result. A procedure that
// wants to stay open, for example after a failed check of the input, must return without passing
// that message on.
OS2_API MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2);
OS2_API MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2);
OS2_API BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PSZ pszText);
OS2_API USHORT APIENTRY WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer);

// Message boxes and alarms.
OS2_API USHORT APIENTRY WinMessageBox(HWND hwndParent, HWND hwndOwner, PSZ pszText, PSZ pszCaption, USHORT idWindow,
                                      USHORT flStyle);
OS2_API BOOL APIENTRY WinAlarm(HWND hwndDesktop, USHORT rgfType);

// Icons.
OS2_API HPOINTER APIENTRY WinLoadPointer(HWND hwndDesktop, HMODULE hmod, USHORT idres);
OS2_API BOOL APIENTRY WinDestroyPointer(HPOINTER hptr);

OS2_END_DECLS

// KESTREL, the support library: path services, file stamps, line input, error reporting,
// the file selection dialog, window utilities and text drawing.
#pragma once

#include <os2.h>

// Path kinds answered by PARSEFILENAME.
#define PATH_INVALID 0
#define PATH_DIRECTORY 1
#define PATH_WILDCARD 2
#define PATH_FILE 3
#define PATH_NEWFILE 4

// Answers of CHECKDATES.
#define DATES_FIRST_OLDER 0
#define DATES_SAME_MINUTE 1
#define DATES_FIRST_NEWER 2

// Message sources of ERRORHANDLER.
#define MSGSRC_LIBRARY 0
#define MSGSRC_SYSTEM 1
#define MSGSRC_HLLAPI 2

// The library's own messages in kestrel.msg, shown by ERRORHANDLER with MSGSRC_LIBRARY.
#define LIBMSG_TOO_MANY_FILES 1             // the second directory holds more than 256 files
#define LIBMSG_SAME_DIRECTORY 2             // both sides of a pair are one directory
#define LIBMSG_ONE_DIRECTORY 4              // a list-file line names only one directory
#define LIBMSG_LINE_TOO_LONG 5              // a list-file line is too long to be read
#define LIBMSG_DIRECTORY_TOO_LONG 6         // a list-file line names a directory too long for a path
#define LIBMSG_SEARCH_PATH_NOT_DIRECTORY 12 // the defaults' search path names no directory

// Line statuses of OS2FGETS.
#define FGETS_LINE 0
#define FGETS_TOOLONG 1
#define FGETS_GATHERING 2
#define FGETS_EOF 3
#define FGETS_ERROR 4

// Answers of OBTAINFILENAME.
#define FILEDLG_CHOSEN 0
#define FILEDLG_FAILED 1
#define FILEDLG_CANCELLED 2

#define KESTREL_API __attribute__((visibility("default")))

OS2_BEGIN_DECLS

KESTREL_API USHORT APIENTRY PARSEFILENAME(PSZ pszSpec, PSZ pszFull, PUSHORT pusKind);
KESTREL_API VOID APIENTRY SPLITFN(PSZ pszPath, PSZ pszDir, USHORT usReserved1, USHORT usReserved2);
KESTREL_API USHORT APIENTRY SAVEPATH(PSZ *ppszSaved);
KESTREL_API USHORT APIENTRY RESTOREPATH(PSZ *ppszSaved);
KESTREL_API USHORT APIENTRY CHECKDATES(FDATE fdate1, FTIME ftime1, FDATE fdate2, FTIME ftime2);
KESTREL_API USHORT APIENTRY OS2FGETS(PCH pchLine, USHORT cbLine, HFILE hf, PUSHORT pusStatus);
KESTREL_API USHORT APIENTRY STRIPCRLF(PSZ psz);
KESTREL_API USHORT APIENTRY ERRORHANDLER(HWND hwndOwner, PSZ pszCaption, PCH *apchIns, USHORT cIns, USHORT usMsg,
                                         USHORT usSource, USHORT usReserved);
KESTREL_API USHORT APIENTRY ERRORTEXT(PCHAR pchText, USHORT cbText, PCH *apchIns, USHORT cIns, USHORT usMsg,
                                      USHORT usSource);
KESTREL_API USHORT APIENTRY OBTAINFILENAME(HWND hwndOwner, PSZ pszTitle, ULONG ulReserved, PSZ pszPattern,
                                           PSZ pszPath, PSZ pszResult, USHORT usReserved);
KESTREL_API MRESULT EXPENTRY FILEDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
KESTREL_API BOOL APIENTRY MENUENABLE(HWND hwndClient, USHORT idItem, USHORT fEnable);
KESTREL_API BOOL APIENTRY SETTITLETEXT(HWND hwndClient, PSZ pszTitle);
KESTREL_API HSWITCH APIENTRY ADDTOTASKLIST(HWND hwndFrame, PSZ pszTitle);
KESTREL_API BOOL APIENTRY SHOWNEWICON(HWND hwndFrame, USHORT idIcon);
KESTREL_API MRESULT APIENTRY VSCROLLMAXDOWN(HWND hwndParent, USHORT idChild);
KESTREL_API PVOID APIENTRY GETMAIN(ULONG cb, ULONG ulReserved, PUSHORT pusRC, PUSHORT pusReserved);
KESTREL_API MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
KESTREL_API BOOL APIENTRY GETFONTSIZES(HWND hwnd);
KESTREL_API LONG APIENTRY DRAWATHLINECENTERED(HPS hps, SHORT sLine, PSZ psz, SHORT cxWidth, SHORT yBase);
KESTREL_API LONG APIENTRY DRAWATHLINE(HPS hps, SHORT sLine, PSZ psz, USHORT cchTab, SHORT yBase);

OS2_END_DECLS

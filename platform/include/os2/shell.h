// Presentation Manager shell calls: profiles and the switch list.
#pragma once

#include "os2/types.h"

// Profiles: HINI_PROFILE reads the user profile, then the system profile.
#define HINI_PROFILE ((HINI)0)
// HINI is 32 bits wide, so these top values are kept whole by the cast. They stand in the place of
// a handle and are not opened or closed.
#define HINI_USERPROFILE ((HINI)0xFFFFFFFFUL)
#define HINI_SYSTEMPROFILE ((HINI)0xFFFFFFFEUL)

// Switch list.
#define MAXNAMEL 60
// The first three values belong in uchVisibility and the next two in fbJump. The numbers overlap,
// 0x02 being both SWL_GRAYED and SWL_JUMPABLE, so a value put in the wrong field still compiles.
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02

typedef struct _SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    ULONG hprog;
    USHORT idProcess;
    USHORT idSession;
    UCHAR uchVisibility;
    UCHAR fbJump;
    // The extra byte holds the terminating zero, so a title of up to 60 characters fits.
    CHAR szSwtitle[MAXNAMEL + 1];
    BYTE fReserved;
} SWCNTRL;
typedef SWCNTRL *PSWCNTRL;

OS2_BEGIN_DECLS

OS2_API ULONG APIENTRY PrfQueryProfileString(HINI hini, PSZ pszApp, PSZ pszKey, PSZ pszDefault, PVOID pBuffer,
                                             ULONG cchBufferMax);
// pcbBuffer works both ways: it holds the buffer's size on entry and the length of the data on
// return, so set it again before each call.
OS2_API BOOL APIENTRY PrfQueryProfileData(HINI hini, PSZ pszApp, PSZ pszKey, PVOID pBuffer, PULONG pcbBuffer);
OS2_API BOOL APIENTRY PrfWriteProfileString(HINI hini, PSZ pszApp, PSZ pszKey, PSZ pszData);
OS2_API BOOL APIENTRY PrfWriteProfileData(HINI hini, PSZ pszApp, PSZ pszKey, PVOID pData, ULONG cchDataLen);

OS2_API HSWITCH APIENTRY WinAddSwitchEntry(PSWCNTRL pswctl);
OS2_API USHORT APIENTRY WinRemoveSwitchEntry(HSWITCH hsw);
OS2_API USHORT APIENTRY WinQuerySwitchEntry(HSWITCH hsw, PSWCNTRL pswctl);

OS2_END_DECLS

// Resource and control ids of the program, shared by its templates and its code.
#pragma once

// Menu and icon of the main window.
#define ID_RECORD 256

// Menu items.
#define IDM_FILE 10
#define IDM_OPEN 11
#define IDM_IMMEDIATE 12
#define IDM_EXIT 13
#define IDM_ABOUT 14
#define IDM_ACTIONS 20
#define IDM_DEFAULTS 21
#define IDM_CANCEL 22
#define IDM_HELP 30

// The copy log, the client's list box.
#define ID_LOG 50

// Push buttons shared by the dialogs.
#define IDB_YES 9996
#define IDB_NO 9997
#define IDB_OK 9998
#define IDB_CANCEL 9999

// About box.
#define IDD_ABOUT 1000

// Immediate Path Selection.
#define IDD_IMMEDIATE 1100
#define IDC_FIRSTPATH 1110
#define IDC_SECONDPATH 1120

// Synchronize Paths, the confirmation of one list-file pair.
#define IDD_CONFIRM 1200
#define IDC_CONFIRMDIR1 1210
#define IDC_CONFIRMDIR2 1220

// Direction buttons, the same three in dialogs 1100, 1200 and 1400.
#define IDC_FIRSTTOSECOND 1300
#define IDC_SECONDTOFIRST 1310
#define IDC_BOTHDIRECTIONS 1320

// Defaults.
#define IDD_DEFAULTS 1400
#define IDC_PATTERN 1410
#define IDC_PATH 1420
#define IDC_SAVEDEFAULTS 1430

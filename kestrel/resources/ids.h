// Ids of the library's own resources: the file selection dialog 300 and its controls.
#pragma once

#define IDD_FILEDLG 300
#define IDT_FILEDLG_HINT 310
#define IDT_FILEDLG_PATH 320
#define IDE_FILEDLG_ENTRY 330
#define IDL_FILEDLG_DIRS 340
#define IDL_FILEDLG_FILES 350
#define IDB_FILEDLG_OK 360
#define IDB_FILEDLG_CANCEL 370

// The id of labels that no code addresses.
#define IDT_FILEDLG_LABEL ((USHORT)-1)

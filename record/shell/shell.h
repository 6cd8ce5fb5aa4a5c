// The application shell: the defaults record, the run state of the main window, and the
// routines of the window, its commands and dialogs, list-file processing and the profile.
#pragma once

#include <os2.h>

#include <kestrel.h>

#include "synch.h"

// The three defaults, kept in the user profile between runs.
typedef struct _SYNCHDEFAULTS {
    PSZ pattern;   // list-file search pattern; a buffer of the maximum path length
    PSZ path;      // directory in which the search for list files starts; same size
    USHORT option; // direction option that the direction dialogs start from
} SYNCHDEFAULTS;
typedef SYNCHDEFAULTS *PSYNCHDEFAULTS;

// Run state of the main window, usRunState: which kind of pass runs. Main thread only.
#define RUN_IDLE 0
#define RUN_LIST 1
#define RUN_IMMEDIATE 2

// Results of the confirmation dialog 1200.
#define CONFIRM_YES 0
#define CONFIRM_NO 1

// Results of the Immediate dialog 1100.
#define IMMEDIATE_OK 0
#define IMMEDIATE_CANCEL 1

// Caption of every box of the program, and the class and title of its main window.
#define SYNCH_TITLE "Synchronize Directories"

// Profile entries, all under the application name SYNCH_TITLE.
#define PRF_SYNCHPATH "SynchPath"
#define PRF_SYNCHPATTERN "SynchPattern"
#define PRF_SYNCHDEFAULTS "SynchDefaults"
#define DEFAULT_SYNCHPATH "C:\\"
#define DEFAULT_SYNCHPATTERN "*.SYC"

// The program's state from start-up to the end of the message loop.
typedef struct _RECORDAPP {
    HAB hab;
    HMQ hmq;
    HWND hwndFrame;
    HWND hwndClient;
} RECORDAPP;
typedef RECORDAPP *PRECORDAPP;

OS2_BEGIN_DECLS

// Start-up and message loop (startup.cpp).
USHORT STARTRECORD(PRECORDAPP papp);
VOID RUNRECORD(PRECORDAPP papp);
VOID ENDRECORD(PRECORDAPP papp);
int RECORDMAIN(VOID);

// The main window (client.cpp). Exported by name from the program.
OS2_API MRESULT EXPENTRY CLIENTWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
BOOL CLIENTCREATEFAILED(VOID);

// Cancel (cancel.cpp).
VOID CANCELSYNCH(HWND hwndClient, PSYNCHJOB pjob);
// The running pass as the main window sees it: its start, its end and its number
// (runningpass.cpp).
USHORT STARTPASS(HWND hwndClient, PUSHORT pusRunState, USHORT usRunState, PSYNCHJOB pjob);
VOID ENDPASS(VOID);
ULONG RUNNINGPASS(VOID);

// Immediate path selection (immediate.cpp).
VOID STARTIMMEDIATE(HWND hwndClient, PUSHORT pusRunState, PSYNCHJOB pjob);
MRESULT EXPENTRY IMMEDIATEDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
VOID INITIMMEDIATEDLG(HWND hwndDlg, PSYNCHJOB pjob);

// Defaults and profile (defaults.cpp).
USHORT LOADDEFAULTS(PSYNCHDEFAULTS pdef);
VOID SAVEDEFAULTS(PSYNCHDEFAULTS pdef);

// Defaults dialog (defaultsdlg.cpp).
MRESULT EXPENTRY DEFAULTSDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
VOID INITDEFAULTSDLG(HWND hwndDlg, PSYNCHDEFAULTS pdefLive);
VOID DEFAULTSDLGCOMMAND(HWND hwndDlg, USHORT usCommand, PSYNCHDEFAULTS pdefWork, PSYNCHDEFAULTS pdefLive);

// Direction buttons (direction.cpp).
VOID SETDIRECTIONBUTTON(HWND hwndDlg, PSYNCHDEFAULTS pdef);
VOID SETDIRECTIONOPTION(HWND hwndDlg, USHORT idControl, PUSHORT pusOption);

// List files (listfile.cpp). READLISTLINE answers what the next line gave.
#define LISTLINE_PAIR 0 // a pair, in the job's two sides
#define LISTLINE_SKIP 1 // a line to pass over
#define LISTLINE_END 2  // the end of processing
USHORT READLISTLINE(HFILE hfList, PSYNCHJOB pjob, PUSHORT pusMsg, PUSHORT pusSource);
VOID OPENLISTFILE(HWND hwndClient, PSYNCHDEFAULTS pdef, PHFILE phfList);
VOID NEXTLISTPAIR(HWND hwndClient, PUSHORT pusRunState, HFILE hfList, PSYNCHJOB pjob);
BOOL LISTFILEOPEN(VOID);

// Confirmation of one pair (confirmdlg.cpp).
MRESULT EXPENTRY CONFIRMDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
VOID CONFIRMDLGCOMMAND(HWND hwndDlg, USHORT usCommand);

// Small helpers shared by the shell (shellutil.cpp).
VOID REPORTERROR(HWND hwndOwner, USHORT usMsg, USHORT usSource);

OS2_END_DECLS

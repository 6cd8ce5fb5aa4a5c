// The application shell, the window program: the run state of the main window, and the
// routines of the window, its commands and dialogs, and list-file processing. What it shares
// with the command line (the defaults, the list file's lines, the answers to a pair's
// question) is in common.h.
#pragma once

#include "common.h"

// Run state of the main window, usRunState: which kind of pass runs. Main thread only.
#define RUN_IDLE 0
#define RUN_LIST 1
#define RUN_IMMEDIATE 2

// Results of the Immediate dialog 1100.
#define IMMEDIATE_OK 0
#define IMMEDIATE_CANCEL 1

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

// Defaults dialog (defaultsdlg.cpp).
MRESULT EXPENTRY DEFAULTSDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
VOID INITDEFAULTSDLG(HWND hwndDlg, PSYNCHDEFAULTS pdefLive);
VOID DEFAULTSDLGCOMMAND(HWND hwndDlg, USHORT usCommand, PSYNCHDEFAULTS pdefWork, PSYNCHDEFAULTS pdefLive);

// Direction buttons (direction.cpp).
VOID SETDIRECTIONBUTTON(HWND hwndDlg, PSYNCHDEFAULTS pdef);
VOID SETDIRECTIONOPTION(HWND hwndDlg, USHORT idControl, PUSHORT pusOption);

// List files (listfile.cpp).
VOID OPENLISTFILE(HWND hwndClient, PSYNCHDEFAULTS pdef, PHFILE phfList);
VOID NEXTLISTPAIR(HWND hwndClient, PUSHORT pusRunState, HFILE hfList, PSYNCHJOB pjob);
BOOL LISTFILEOPEN(VOID);

// Confirmation of one pair (confirmdlg.cpp).
MRESULT EXPENTRY CONFIRMDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
VOID CONFIRMDLGCOMMAND(HWND hwndDlg, USHORT usCommand);

// Small helpers shared by the shell (shellutil.cpp).
VOID REPORTERROR(HWND hwndOwner, USHORT usMsg, USHORT usSource);

OS2_END_DECLS

// Control Program calls: files, searches, drives and directories, the date and time,
// semaphores, threads, messages, modules and memory.
#pragma once

#include "os2/errors.h"
#include "os2/types.h"

// File attributes.
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020

// Directory searches.
#define HDIR_SYSTEM ((HDIR)0x0001)
#define HDIR_CREATE ((HDIR)0xFFFF)
#define FIL_STANDARD 1
#define CCHMAXPATHCOMP 256

// One search result at level FIL_STANDARD. Several results in one buffer follow each
// other, each taking offsetof(FILEFINDBUF, achName) + cchName + 1 bytes.
typedef struct _FILEFINDBUF {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    USHORT attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF;
typedef FILEFINDBUF *PFILEFINDBUF;

// DosOpen: what to do when the file exists, or does not.
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

// DosOpen: access, sharing and flags.
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_SEQUENTIAL 0x0100
#define OPEN_FLAGS_RANDOM 0x0200
#define OPEN_FLAGS_NO_CACHE 0x1000
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000
#define OPEN_FLAGS_WRITE_THROUGH 0x4000
#define OPEN_FLAGS_DASD 0x8000

// DosOpen: the action taken.
#define FILE_EXISTED 0x0001
#define FILE_CREATED 0x0002
#define FILE_TRUNCATED 0x0003

// DosCopy options.
#define DCPY_EXISTING 0x0001
#define DCPY_APPEND 0x0002

// DosQSysInfo indexes.
#define Q_MAX_PATH_LENGTH 0

// Drive numbers of DosQCurDisk, DosSelectDisk and DosQCurDir count from 1 for A (0 names
// the current drive where a call takes it), and bit 0 of the drive map stands for drive 1:
// a drive's letter is DRIVE_LETTER_BASE plus its number. The name is this platform's own.
#define DRIVE_LETTER_BASE '@'

// DosError flags.
#define HARDERROR_DISABLE 0x0000
#define HARDERROR_ENABLE 0x0001

// DosExit actions.
#define EXIT_THREAD 0
#define EXIT_PROCESS 1

// Signals that DosSetSigHandler takes, and what a process does with one.
#define SIG_CTRLC 1
#define SIGA_KILL 0
#define SIGA_IGNORE 1
#define SIGA_ACCEPT 2
#define SIGA_ACKNOWLEDGE 4

// DosSemWait time-outs, in milliseconds.
#define SEM_INDEFINITE_WAIT (-1L)
#define SEM_IMMEDIATE_RETURN 0L

// The date and time of day (DosGetDateTime), in the host's local time.
typedef struct _DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;  // minutes west of UTC (east is negative)
    UCHAR weekday;   // 0 is Sunday
} DATETIME;
typedef DATETIME *PDATETIME;

// DosAllocSeg flags.
#define SEG_NONSHARED 0x0000
#define SEG_GIVEABLE 0x0001
#define SEG_GETTABLE 0x0002
#define SEG_DISCARDABLE 0x0004

OS2_BEGIN_DECLS

// System information.
OS2_API USHORT APIENTRY DosQSysInfo(USHORT usIndex, PVOID pBuf, USHORT cbBuf);
OS2_API USHORT APIENTRY DosError(USHORT fEnable);

// The date and time of day, in the host's local time zone (TZ, else the system's).
OS2_API USHORT APIENTRY DosGetDateTime(PDATETIME pdt);

// Drives and current directories.
OS2_API USHORT APIENTRY DosQCurDisk(PUSHORT pusDrive, PULONG pulDriveMap);
OS2_API USHORT APIENTRY DosSelectDisk(USHORT usDrive);
OS2_API USHORT APIENTRY DosQCurDir(USHORT usDrive, PSZ pszPath, PUSHORT pcbPath);
OS2_API USHORT APIENTRY DosChDir(PSZ pszDir, ULONG ulReserved);

// Directory searches.
OS2_API USHORT APIENTRY DosFindFirst(PSZ pszFSpec, PHDIR phdir, USHORT usAttr, PFILEFINDBUF pfindbuf,
                                     USHORT cbBuf, PUSHORT pcSearch, ULONG ulReserved);
OS2_API USHORT APIENTRY DosFindFirst2(PSZ pszFSpec, PHDIR phdir, USHORT usAttr, PVOID pfindbuf, USHORT cbBuf,
                                      PUSHORT pcSearch, USHORT usInfoLevel, ULONG ulReserved);
OS2_API USHORT APIENTRY DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearch);
OS2_API USHORT APIENTRY DosFindClose(HDIR hdir);

// Files.
OS2_API USHORT APIENTRY DosOpen(PSZ pszName, PHFILE phf, PUSHORT pusAction, ULONG cbFile, USHORT usAttr,
                                USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
OS2_API USHORT APIENTRY DosRead(HFILE hf, PVOID pBuf, USHORT cbBuf, PUSHORT pcbBytesRead);
OS2_API USHORT APIENTRY DosWrite(HFILE hf, PVOID pBuf, USHORT cbBuf, PUSHORT pcbBytesWritten);
OS2_API USHORT APIENTRY DosClose(HFILE hf);
OS2_API USHORT APIENTRY DosCopy(PSZ pszSource, PSZ pszTarget, USHORT usOption, ULONG ulReserved);

// RAM semaphores.
OS2_API USHORT APIENTRY DosSemSet(HSEM hsem);
OS2_API USHORT APIENTRY DosSemClear(HSEM hsem);
OS2_API USHORT APIENTRY DosSemWait(HSEM hsem, LONG lTimeOut);

// Threads and the process.
OS2_API USHORT APIENTRY DosCreateThread(VOID (*pfnFun)(PVOID), PVOID pArg, PTID ptidThread, PBYTE pbThrdStack,
                                        USHORT cbStack);
OS2_API VOID APIENTRY DosExit(USHORT fTerminate, USHORT usExitCode);

// Signals. Only SIG_CTRLC (the terminal's interrupt key, or an interrupt sent to the process)
// is known. With SIGA_ACCEPT the handler is called once for each signal, on a thread of the
// platform's own rather than inside the thread that the signal met, so that it may call any
// routine that another thread may call; each signal is delivered without an acknowledgement,
// and SIGA_ACKNOWLEDGE changes nothing. SIGA_IGNORE drops the signal, SIGA_KILL ends the
// process as the host does. Answers 87 for another signal or action, 8 when the handler's
// thread cannot be started.
typedef VOID(APIENTRY *PFNSIGHANDLER)(USHORT usSigArg, USHORT usSigNum);
OS2_API USHORT APIENTRY DosSetSigHandler(PFNSIGHANDLER pfnSigHandler, PFNSIGHANDLER *ppfnPrev, PUSHORT pfsPrevAction,
                                         USHORT fsAction, USHORT usSigNum);

// Messages.
OS2_API USHORT APIENTRY DosGetMessage(PCHAR *ppchVTable, USHORT usVCount, PCHAR pchBuf, USHORT cbBuf,
                                      USHORT usMsgNum, PSZ pszFileName, PUSHORT pcbMsg);

// Modules.
OS2_API USHORT APIENTRY DosLoadModule(PSZ pszFailName, USHORT cbFailName, PSZ pszModName, PHMODULE phmod);
OS2_API USHORT APIENTRY DosFreeModule(HMODULE hmod);

// Memory segments.
OS2_API USHORT APIENTRY DosAllocSeg(USHORT usSize, PVOID *ppSeg, USHORT fsAlloc);
OS2_API USHORT APIENTRY DosFreeSeg(PVOID pSeg);

OS2_END_DECLS

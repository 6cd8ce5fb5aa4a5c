// What the two clients of the engine share, the window program and the command line: the
// defaults and their entries in the profile, the reading of a list file's pairs, and the
// answers to the question asked of each pair. Each client includes this header and the
// engine's synch.h, never the other client's header.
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

// The answers to the question asked of one pair of a list file (dialog 1200, or the
// command line's question at the terminal).
#define CONFIRM_YES 0
#define CONFIRM_NO 1

// Caption of every box of the program, the class and title of its main window, and the
// application name of its profile entries.
#define SYNCH_TITLE "Synchronize Directories"

// Profile entries, all under the application name SYNCH_TITLE.
#define PRF_SYNCHPATH "SynchPath"
#define PRF_SYNCHPATTERN "SynchPattern"
#define PRF_SYNCHDEFAULTS "SynchDefaults"
#define DEFAULT_SYNCHPATH "C:\\"
#define DEFAULT_SYNCHPATTERN "*.SYC"

OS2_BEGIN_DECLS

// Defaults and profile (defaults.cpp).
USHORT LOADDEFAULTS(PSYNCHDEFAULTS pdef);
VOID SAVEDEFAULTS(PSYNCHDEFAULTS pdef);
// Answers whether the profile holds a saved direction, rather than the built-in one.
BOOL DIRECTIONSAVED(VOID);

// The lines of a list file (listline.cpp). READLISTLINE answers what the next line gave.
#define LISTLINE_PAIR 0 // a pair, in the job's two sides
#define LISTLINE_SKIP 1 // a line to pass over
#define LISTLINE_END 2  // the end of processing
USHORT READLISTLINE(HFILE hfList, PSYNCHJOB pjob, PUSHORT pusMsg, PUSHORT pusSource);

OS2_END_DECLS

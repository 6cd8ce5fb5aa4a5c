// The command line of the program: one pass over a pair, or the pairs of a list file, run
// from a terminal, a script or a timer without a display, and the preview of either.
#pragma once

#include "common.h"

// Exit statuses of the command line.
#define CLI_DONE 0          // every copy was made
#define CLI_COPYFAILED 1    // a copy failed, or a pass failed partway
#define CLI_NOTSTARTED 2    // bad arguments, a refused side, a list file that cannot be read
#define CLI_INTERRUPTED 130 // Ctrl+C
// PARSECLIOPTIONS: the options were read and the program goes on.
#define CLI_GOON (-1)

// What the command line asks for; the texts are the arguments as the host gave them.
typedef struct _CLIOPTIONS {
    BOOL fList;          // --list: the pairs of a list file
    BOOL fPreview;       // --dry-run
    BOOL fDirection;     // --direction was given
    USHORT usDirection;  // its direction option
    PCSZ pszFirst;       // FIRST and SECOND, or null
    PCSZ pszSecond;
    PCSZ pszListFile;    // FILE of --list, or null
} CLIOPTIONS;
typedef CLIOPTIONS *PCLIOPTIONS;

OS2_BEGIN_DECLS

// Reads the arguments (options.cpp). Answers CLI_GOON with the options filled in; or, once
// the help or the version has been shown, CLI_DONE; or, once a wrong argument has been said
// on standard error, CLI_NOTSTARTED.
int PARSECLIOPTIONS(int argc, char **argv, PCLIOPTIONS popt);

// The whole program when it is started with arguments (cli.cpp); answers its exit status.
int RECORDCLI(int argc, char **argv);

// Says a text on standard error behind the program's name, with its line end (cli.cpp).
VOID CLISAY(PCSZ pszText);
// Says the text of a message, as the window's box shows it, on standard error; pszWhat, when
// not null, goes before it (the argument that the message is about).
VOID CLISAYMESSAGE(PCSZ pszWhat, USHORT usMsg, USHORT usSource);

// Asks at the terminal whether the pair in the job is to be synchronized, and in which
// direction, starting from usOption (confirm.cpp). Answers CONFIRM_YES with the job's
// direction set, CONFIRM_NO, or CLI_ANSWEREND at the end of the terminal's input.
#define CLI_ANSWEREND 2
USHORT CLICONFIRM(PSYNCHJOB pjob, USHORT usOption);

OS2_END_DECLS

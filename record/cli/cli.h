// The command line of the program: one pass over a pair, or the pairs of a list file, run
// from a terminal, a script or a timer without a display, and the preview of either.
#pragma once

#include <string>
#include <vector>

#include "common.h"

// Exit statuses of the command line.
#define CLI_DONE 0          // every copy was made
#define CLI_COPYFAILED 1    // a copy failed (or would fail, in a preview), or a pass failed partway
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
    BOOL fQuiet;         // --quiet: messages only
    BOOL fVerbose;       // --verbose: a line for every name left alone, with its reason
    BOOL fYes;           // --yes: every pair of a list file runs without a question
    BOOL fRecursive;     // -r: the pair of FIRST and SECOND and every pair of subdirectories
    BOOL fCrossMounts;   // --cross-file-systems: -r enters other mounted file systems too
    USHORT usProgress;   // CLI_PROGRESS_*: --progress, --no-progress, or neither
    PCSZ pszKeepDir;     // DIR of --backup-dir, or null
    PCSZ pszFirst;       // FIRST and SECOND, or null
    PCSZ pszSecond;
    PCSZ pszListFile;    // FILE of --list, or null
} CLIOPTIONS;

// Whether the copy under way is shown: on a terminal unless --quiet, always there with
// --progress, never with --no-progress.
#define CLI_PROGRESS_AUTO 0
#define CLI_PROGRESS_ON 1
#define CLI_PROGRESS_OFF 2
typedef CLIOPTIONS *PCLIOPTIONS;

// Reads the arguments (options.cpp). Answers CLI_GOON with the options filled in; or, once
// the help or the version has been shown, CLI_DONE; or, once a wrong argument has been said
// on standard error, CLI_NOTSTARTED.
int PARSECLIOPTIONS(int argc, char **argv, PCLIOPTIONS popt);

// The whole program when it is started with arguments (cli.cpp); answers its exit status.
int RECORDCLI(int argc, char **argv);

// Asks at the terminal whether the pair in the job is to be synchronized, and in which
// direction, starting from usOption (confirm.cpp). Answers CONFIRM_YES with the job's
// direction set, CONFIRM_NO, or CLI_ANSWEREND at the end of the terminal's input.
#define CLI_ANSWEREND 2
USHORT CLICONFIRM(PSYNCHJOB pjob, USHORT usOption);

// One line of the command line's own (output.cpp), built from texts of the program (code page
// 437) and texts of the host (the arguments as given, which are written byte for byte), and
// written whole once built: Out on standard output, Say on standard error behind the
// program's name. Standard output that can no longer be written (a closed pipe) stops the
// lines that go there, says so once on standard error, and lets the work go on.
class CliLine {
public:
    CliLine &Text(PCSZ pszText);
    CliLine &Text(const std::string &text) { return Text(text.c_str()); }
    CliLine &Host(PCSZ pszHostText);
    CliLine &Host(const std::string &hostText) { return Host(hostText.c_str()); }
    // The message of a message file, as the window's box shows it, on one line.
    CliLine &Message(USHORT usMsg, USHORT usSource);
    VOID Out();
    VOID Say();

private:
    struct Piece {
        bool host;
        std::string text;
    };
    USHORT Write(USHORT usStream);
    std::vector<Piece> m_pieces;
};

// Texts on standard error behind the program's name (output.cpp): a text of the host's,
// written as it stands (the program's own ASCII words, with the arguments as given in them),
// and the message of a message file behind a host text that it is about (an argument), or
// behind nothing. Texts of the program's in code page 437 go through CliLine.
VOID CLISAY(PCSZ pszText);
VOID CLISAYMESSAGE(PCSZ pszHostWhat, USHORT usMsg, USHORT usSource);
// A status line on standard error, which the next status line writes over and any other
// line takes away first (output.cpp): for a terminal only, kept to one row by the caller.
VOID CLISHOWSTATUS(PCSZ pszText);
VOID CLIERASESTATUS(VOID);
// Standard output is not written after --quiet (output.cpp).
VOID CLISETQUIET(BOOL fQuiet);
BOOL CLIQUIET(VOID);

// How the lines of a pass name its two sides (output.cpp): the directory as the job holds
// it, or, for a side given as a host path, that path as given, up to its directory.
VOID CLISHOWSIDEASHOST(USHORT usSide, PCSZ pszHostArgument, PCSZ pszName, PCSZ pszSpec);
VOID CLISHOWSIDESASNAMED(VOID);
// A walk's subdirectory below a side given as a host path is named by that path and the
// components below it, '/' between them (code page 437; empty for the top itself).
VOID CLISHOWSIDEBELOW(USHORT usSide, PCSZ pszBelow);
CliLine &CLISIDE(CliLine &line, PSYNCHJOB pjob, USHORT usSide);

// The copy under way on the terminal (progress.cpp). CLIPROGRESSSTART decides once whether
// it is shown, as the options and standard error allow, and starts the window's timer
// CLI_PROGRESS_TIMER; --progress where standard error is no terminal is said to show
// nothing. CLIPROGRESSTICK, at each WM_TIMER, draws the status line or takes it away.
#define CLI_PROGRESS_TIMER 1
VOID CLIPROGRESSSTART(HAB hab, HWND hwnd, USHORT usProgress, BOOL fQuiet);
VOID CLIPROGRESSTICK(VOID);

// The directory of --backup-dir, which keeps each file that a copy replaces (keep.cpp).
// CLIKEEPIN takes it at the start, given as pszArgument and named pszName: it must be an
// existing directory; it fills the job's keeping fields, or says why not and answers FALSE.
// CLIKEEPFORPASS, before each pass, refuses (said, FALSE) a directory that lies within
// either side of the pair in the job, and gives the pass the suffix of its kept files: its
// time. CLIKEEPDIR and CLIKEPTAS add to a line the directory and the kept file, named as the
// argument named the directory.
BOOL CLIKEEPIN(PSYNCHJOB pjob, PCSZ pszArgument, PCSZ pszName, BOOL fProgramName);
BOOL CLIKEEPFORPASS(PSYNCHJOB pjob);
CliLine &CLIKEEPDIR(CliLine &line);
CliLine &CLIKEPTAS(CliLine &line, PCSZ pszKept);

// What a pass came to, for its summary line and its status (tally.cpp).
typedef struct _CLITALLY {
    ULONG cCopied;
    ULONG cKept;          // of the copies, those whose replaced file was kept (would be)
    ULONG cFailed;
    ULONG cSameMinute;
    ULONG cDirection;
    ULONG cNotTakingPart;
    ULONG cAbandoned;     // copies abandoned, by Ctrl+C again or a termination signal
    // Over the passes of a walk (-r):
    ULONG cPasses;        // passes run
    ULONG cRefused;       // pairs whose pass could not start, or that could not be entered
    ULONG cDirsMade;      // directories created (would be, in a preview)
    ULONG cDirsLeft;      // subdirectories left alone: against the direction, beside a file of
                          // their name on the other side, on another file system
} CLITALLY;
typedef CLITALLY *PCLITALLY;

// Where the direction of a pass came from, for its summary.
#define CLI_FROM_OPTION 0    // --direction
#define CLI_FROM_SAVED 1     // the saved defaults
#define CLI_FROM_BUILTIN 2   // nothing saved: both directions
#define CLI_FROM_ANSWER 3    // the answer to a list file's question

// Tells a name that the pass left alone (UM_FILELEFT): counted, and with --verbose said with
// its reason (tally.cpp).
VOID CLITELLLEFT(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose);
// Counts and, with --verbose, names what the two sides hold beside the files that a search
// lists: hidden files, links, subdirectories, ... (tally.cpp).
VOID CLITELLUNLISTED(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose);
// Counts and, with --verbose, names what the two sides of a walk's pair hold beside their
// files, as CLITELLUNLISTED does, read through the walk's handles, leaving out the
// subdirectories, which the walk takes care of; usOnly 1 or 2 names one side alone
// (tally.cpp).
VOID CLITELLUNLISTEDWALKED(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose, const HWALKDIR ahwd[2],
                           USHORT usOnly = 0);
// Lists side usSide of a walk's pair for the walk (pfnEach with pContext, as Os2ListWalkDir)
// and, with fUnlisted, from the same read counts and names what it holds beside its files, as
// CLITELLUNLISTEDWALKED does, before its entries. Answers 0 or the read's code (tally.cpp).
USHORT CLILISTWALKEDSIDE(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose, HWALKDIR hwd, USHORT usSide,
                         BOOL fUnlisted, PFNWALKENTRY pfnEach, PVOID pContext);
// The summary line that follows a pass's closing line (tally.cpp); after a walk (fTree), the
// counts over all of its passes, led by the passes and the directories.
VOID CLISUMMARY(PSYNCHJOB pjob, const CLITALLY *ptally, USHORT usFrom, BOOL fTree = FALSE);
// Adds the counts of one pass to those of a walk (tally.cpp).
VOID CLIADDTALLY(PCLITALLY ptotal, const CLITALLY *ppass);

// The worst of two statuses: an interrupt, then a pass that could not start, then a
// failed copy (cli.cpp).
int CLIWORSE(int iStatus1, int iStatus2);

// The walk of -r (walk.cpp): the pair of the two top directories (names of the program's,
// each a directory without a backslash behind it, a drive's root as "C:"), then each pair of
// subdirectories, parents first and siblings in the platform's order of names. pfnPass runs
// the pass over the pair in the job, adds its counts to the walk's and tells whether the
// pass ran to its end; pfnStopped tells that Ctrl+C ended the run. A subdirectory that one side lacks is created there where the
// direction allows it (said, and in a preview only said). Answers the worst status of all.
typedef struct _CLIWALK {
    PSYNCHJOB pjob;
    PCLIOPTIONS popt;
    PCSZ apszTop[2];
    int (*pfnPass)(PCLITALLY ptally, PBOOL pfRanToEnd);
    BOOL (*pfnStopped)(VOID);
} CLIWALK;
int CLIWALKTREE(const CLIWALK *pwalk, PCLITALLY ptally);
// Says that the second side holds more files than a pass compares: the refusal, or after a
// pass that left it so, that the next pass will be refused (tally.cpp).
VOID CLITOOMANY(PSYNCHJOB pjob, BOOL fAfterPass);

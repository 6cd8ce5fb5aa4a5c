// The command line's run: the window layer without a display, a window that takes the
// worker's notifications as the main window does and prints them, one pass over the pair
// of the arguments or the pairs of a list file, and Ctrl+C as the Cancel command.
#include "cli.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The program's state; the main thread owns it, but for what the Ctrl+C handler reads.
SYNCHJOB job = {};
SYNCHDEFAULTS defaults = {};
HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;
HWND hwndCli = NULLHANDLE;

// What the running pass came to: set by the window procedure, read by the pass's runner.
BOOL fPassEnded = FALSE;
int iPassStatus = CLI_DONE;
ULONG cCopiesFailed = 0;

// Whether a pass runs, which the Ctrl+C handler asks: while one runs, Ctrl+C cancels it
// between two copies; at any other time nothing is under way and the program ends at once.
// The handler runs on a thread of the platform's, so both go under the lock.
std::mutex passLock;
BOOL fPassRunning = FALSE;
std::atomic<bool> fInterrupted{false};

constexpr CHAR CLASS_CLI[] = "Synchronize Directories Command Line";
constexpr CHAR szComplete[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Complete";
constexpr CHAR szAborted[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Aborted";

// Says the text of a message on standard error, as the window's box shows it, behind what it
// is about: a text of the host's (an argument) or of the program's own (a copy).
VOID SAYMESSAGE(PCSZ pszHostWhat, PCSZ pszWhat, USHORT usMsg, USHORT usSource)
{
    CHAR achText[1024];
    ERRORTEXT(achText, sizeof achText, nullptr, 0, usMsg, usSource);
    // The text is one line, the message file's line ends turned into blanks; a line on a
    // terminal ends without them.
    for (size_t cch = std::strlen(achText); cch > 0 && achText[cch - 1] == ' '; --cch) {
        achText[cch - 1] = '\0';
    }
    std::fprintf(stderr, "record: %s%s", pszHostWhat ? pszHostWhat : "", pszHostWhat ? ": " : "");
    if (pszWhat) {
        Os2WriteText(TEXT_STDERR, pszWhat);
        Os2WriteText(TEXT_STDERR, ": ");
    }
    Os2WriteText(TEXT_STDERR, achText);
    Os2WriteText(TEXT_STDERR, "\n");
}

VOID PRINTLINE(PCSZ pszLine)
{
    Os2WriteText(TEXT_STDOUT, pszLine);
    Os2WriteText(TEXT_STDOUT, "\n");
}

// The worst of two statuses: an interrupt, then a pass that could not start, then a
// failed copy.
int WORSE(int iStatus1, int iStatus2)
{
    auto rank = [](int iStatus) {
        return iStatus == CLI_INTERRUPTED ? 3 : iStatus == CLI_NOTSTARTED ? 2 : iStatus == CLI_COPYFAILED ? 1 : 0;
    };
    return rank(iStatus1) >= rank(iStatus2) ? iStatus1 : iStatus2;
}

VOID ENDOFPASS(int iStatus)
{
    iPassStatus = iStatus;
    fPassEnded = TRUE;
}

// The notifications of the worker, answered as the main window answers them, the log line
// and the boxes printed instead of shown.
MRESULT EXPENTRY CLIWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case UM_FILECOPIED:
        PRINTLINE(job.pszMessage);
        DosSemClear(&job.semReport);
        return 0;
    case UM_COPYFAILED:
        SAYMESSAGE(nullptr, job.pszMessage, job.usRC, MSGSRC_SYSTEM);
        ++cCopiesFailed;
        DosSemClear(&job.semHold);
        return 0;
    case UM_PATHFAILED:
    case UM_PREPFAILED:
        CLISAYMESSAGE(nullptr, job.usRC, job.usMsgSource);
        ENDOFPASS(CLI_NOTSTARTED);
        return 0;
    case UM_SCANFAILED:
        CLISAYMESSAGE(nullptr, job.usRC, job.usMsgSource);
        ENDOFPASS(CLI_COPYFAILED);
        return 0;
    case UM_SYNCHDONE: {
        BOOL fCancelled = SYNCHQUERYCANCEL(&job);
        PRINTLINE(fCancelled ? szAborted : szComplete);
        ENDOFPASS(fCancelled ? CLI_INTERRUPTED : cCopiesFailed ? CLI_COPYFAILED : CLI_DONE);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Ctrl+C: a running pass is cancelled as the Cancel command cancels it, and ends after the
// copy under way; with no pass running the program ends at once, as nothing is half done.
VOID APIENTRY CTRLCHANDLER(USHORT, USHORT)
{
    std::lock_guard lock(passLock);
    fInterrupted = true;
    if (fPassRunning) {
        SYNCHSETCANCEL(&job, 1);
        CLISAY("cancelled; the pass ends after the copy under way.");
        return;
    }
    Os2WriteText(TEXT_STDERR, "\n");
    DosExit(EXIT_PROCESS, CLI_INTERRUPTED);
}

VOID SETPASSRUNNING(BOOL fRunning)
{
    std::lock_guard lock(passLock);
    fPassRunning = fRunning;
}

// Runs one pass over the pair in the job and answers its status once it has ended.
int RUNPASS(VOID)
{
    fPassEnded = FALSE;
    iPassStatus = CLI_DONE;
    cCopiesFailed = 0;
    SYNCHSETCANCEL(&job, 0);
    SETPASSRUNNING(TRUE);
    if (SYNCHSTART(&job) != NO_ERROR) {
        SETPASSRUNNING(FALSE);
        CLISAYMESSAGE(nullptr, ERROR_THREAD_NOT_STARTED_MSG, MSGSRC_SYSTEM);
        return CLI_NOTSTARTED;
    }
    QMSG qmsg;
    while (!fPassEnded && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }
    SETPASSRUNNING(FALSE);
    // A pass that Ctrl+C met ends with the status of an interrupt, however it ended.
    return fInterrupted ? CLI_INTERRUPTED : iPassStatus;
}

// A side or a file as the command line gives it, as the program names it: a text that
// begins with a drive letter and a colon is a name of the program's already; anything else
// is a host path, named on its drive. Answers 0, or the code with its refusal said.
USHORT NAMEOFARGUMENT(PCSZ pszArgument, PSZ pszName)
{
    // An empty argument is most often a script's unset variable: it names nothing, and is
    // never taken for the working directory.
    if (pszArgument[0] == '\0') {
        CLISAY("an empty argument names no directory or file.");
        return ERROR_PATH_NOT_FOUND;
    }
    const BOOL fProgramName = std::isalpha(static_cast<unsigned char>(pszArgument[0])) && pszArgument[1] == ':';
    USHORT usRC = fProgramName ? Os2FromHostText(pszArgument, pszName, Os2QueryMaxPath())
                               : Os2MapHostPath(pszArgument, pszName, Os2QueryMaxPath());
    if (usRC == ERROR_INVALID_DRIVE && !fProgramName) {
        CLISAY((std::string(pszArgument) + ": no mapped drive holds this path; the drive map (OS2_DRIVES) names "
                                           "the directories that the program reaches")
                   .c_str());
    } else if (usRC != NO_ERROR) {
        CLISAYMESSAGE(pszArgument, usRC, MSGSRC_SYSTEM);
    }
    return usRC;
}

// One side qualified into the job's buffer as the Immediate dialog qualifies it: a text
// that names nothing that exists is refused with 3, a directory whose "*.*" does not fit
// with 206. A refusal is said with the system's message for its code.
BOOL QUALIFYSIDE(PCSZ pszArgument, PSZ pszName, PSZ pszSide)
{
    if (NAMEOFARGUMENT(pszArgument, pszName) != NO_ERROR) {
        return FALSE;
    }
    USHORT usRC = SYNCHQUALIFY(pszName, pszSide);
    if (usRC != NO_ERROR) {
        CLISAYMESSAGE(pszArgument, usRC, MSGSRC_SYSTEM);
        return FALSE;
    }
    return TRUE;
}

// The pair of the arguments: both sides qualified in turn, the second only once the first
// has been accepted; two equal specifications are refused as the Immediate dialog refuses
// them; then one pass.
int RUNPAIR(PCLIOPTIONS popt, PSZ pszName)
{
    if (!QUALIFYSIDE(popt->pszFirst, pszName, job.pszDir1) || !QUALIFYSIDE(popt->pszSecond, pszName, job.pszDir2)) {
        return CLI_NOTSTARTED;
    }
    if (std::strcmp(job.pszDir1, job.pszDir2) == 0) {
        CLISAYMESSAGE(nullptr, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
        return CLI_NOTSTARTED;
    }
    return RUNPASS();
}

// The pairs of a list file, as the Open command works through them: each line's pair is
// offered at the terminal, and Yes runs its pass; a line passed over is said and the next one
// follows. The file is opened for reading, denying writers. Without a terminal nothing runs,
// for no pair may run unconfirmed.
int RUNLIST(PCLIOPTIONS popt, PSZ pszName)
{
    if (Os2OpenTerminal() != NO_ERROR) {
        CLISAY("--list asks at the terminal before each pair, and this process has none; no pair was run.");
        return CLI_NOTSTARTED;
    }
    if (NAMEOFARGUMENT(popt->pszListFile, pszName) != NO_ERROR) {
        return CLI_NOTSTARTED;
    }
    HFILE hfList = 0;
    USHORT usAction = 0;
    USHORT usRC = DosOpen(pszName, &hfList, &usAction, 0, FILE_NORMAL,
                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                          OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_NOINHERIT |
                              OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY,
                          0);
    if (usRC != NO_ERROR) {
        CLISAYMESSAGE(popt->pszListFile, usRC, MSGSRC_SYSTEM);
        return CLI_NOTSTARTED;
    }
    int iStatus = CLI_DONE;
    for (;;) {
        USHORT usMsg = 0;
        USHORT usSource = MSGSRC_SYSTEM;
        USHORT usLine = READLISTLINE(hfList, &job, &usMsg, &usSource);
        if (usMsg != 0) {
            CLISAYMESSAGE(nullptr, usMsg, usSource);
            iStatus = WORSE(iStatus, CLI_NOTSTARTED);
        }
        if (usLine == LISTLINE_END) {
            break;
        }
        if (usLine == LISTLINE_SKIP) {
            continue;
        }
        USHORT usOption = popt->fDirection ? popt->usDirection : defaults.option;
        USHORT usAnswer = CLICONFIRM(&job, usOption);
        if (usAnswer == CLI_ANSWEREND) {
            break;
        }
        if (usAnswer == CONFIRM_YES) {
            iStatus = WORSE(iStatus, RUNPASS());
            if (fInterrupted) {
                break;
            }
        }
    }
    DosClose(hfList);
    return iStatus;
}

// Says why the platform's settings cannot be used, one line for each reason.
BOOL SETTINGSUSABLE(VOID)
{
    CHAR achFault[1024];
    if (Os2QuerySettingsFault(achFault, sizeof achFault) == NO_ERROR) {
        return TRUE;
    }
    for (PSZ pszLine = std::strtok(achFault, "\n"); pszLine; pszLine = std::strtok(nullptr, "\n")) {
        CLISAY(pszLine);
    }
    CLISAY("Nothing is run until the settings are mended.");
    return FALSE;
}

// The window layer without a display, and the window that takes the worker's notifications.
BOOL STARTCLI(VOID)
{
    hab = WinInitialize(WI_NODISPLAY);
    hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
    if (!hmq || !WinRegisterClass(hab, const_cast<PSZ>(CLASS_CLI), CLIWNDPROC, 0, 0)) {
        CLISAY("the window layer cannot be started.");
        return FALSE;
    }
    hwndCli = WinCreateWindow(HWND_OBJECT, const_cast<PSZ>(CLASS_CLI), const_cast<PSZ>(""), 0, 0, 0, 0, 0,
                              NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
    if (!hwndCli) {
        CLISAY("the window layer cannot be started.");
        return FALSE;
    }
    return TRUE;
}

} // namespace

VOID CLISAY(PCSZ pszText)
{
    std::fprintf(stderr, "record: %s\n", pszText);
}

VOID CLISAYMESSAGE(PCSZ pszWhat, USHORT usMsg, USHORT usSource)
{
    SAYMESSAGE(pszWhat, nullptr, usMsg, usSource);
}

// The command line's whole run. It leaves through DosExit(EXIT_PROCESS), as the window
// program does, so that a worker's last steps never meet static destructors.
int RECORDCLI(int argc, char **argv)
{
    CLIOPTIONS opt;
    int iStatus = PARSECLIOPTIONS(argc, argv, &opt);
    if (iStatus != CLI_GOON) {
        std::fflush(stdout);
        DosExit(EXIT_PROCESS, static_cast<USHORT>(iStatus));
        return iStatus;
    }
    iStatus = CLI_NOTSTARTED;
    PSZ pszName = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    if (SETTINGSUSABLE() && STARTCLI()) {
        job.hwndClient = hwndCli;
        job.usMsgSource = MSGSRC_SYSTEM;
        job.pDefaults = &defaults;
        job.fPreview = opt.fPreview ? 1 : 0;
        if (!pszName || SYNCHALLOCBUFFERS(&job) != NO_ERROR || LOADDEFAULTS(&defaults) != NO_ERROR) {
            CLISAYMESSAGE(nullptr, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        } else {
            if (defaults.option > DIR_SECOND_TO_FIRST) {
                defaults.option = DIR_BOTH;
            }
            job.usOption = opt.fDirection ? opt.usDirection : defaults.option;
            DosSetSigHandler(CTRLCHANDLER, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
            iStatus = opt.fList ? RUNLIST(&opt, pszName) : RUNPAIR(&opt, pszName);
        }
    }
    DosExit(EXIT_PROCESS, static_cast<USHORT>(iStatus));
    return iStatus;
}

// The command line's run: the window layer without a display, a window that takes the
// worker's notifications as the main window does and says them in the command line's own
// words, one pass over the pair of the arguments or the pairs of a list file, Ctrl+C as the
// Cancel command and, once more, as the abandon of the copy under way.
#include "cli.h"

#include <atomic>
#include <cctype>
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
BOOL fVerbose = FALSE;
// A walk (-r) runs: its passes say their lines, and the walk what the sides hold beside their
// files, its closing line and its summary.
BOOL fWalking = FALSE;
// The pass just run came to its closing (UM_SYNCHDONE).
BOOL fRanToEnd = FALSE;

// What the running pass came to: set by the window procedure, read by the pass's runner.
BOOL fPassEnded = FALSE;
int iPassStatus = CLI_DONE;
CLITALLY tally = {};
USHORT usDirectionFrom = CLI_FROM_BUILTIN;

// Whether a pass runs, which the Ctrl+C handler asks: while one runs, Ctrl+C cancels it
// between two copies; at any other time nothing is under way and the program ends at once.
// The handler runs on a thread of the platform's, so both go under the lock.
std::mutex passLock;
BOOL fPassRunning = FALSE;
std::atomic<bool> fInterrupted{false};

constexpr CHAR CLASS_CLI[] = "Synchronize Directories Command Line";
constexpr CHAR szComplete[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Complete";
constexpr CHAR szAborted[] = "\xC4\xC4\xC4\xC4\xC4\xC4 Synch Aborted";

VOID ENDOFPASS(int iStatus)
{
    iPassStatus = iStatus;
    fPassEnded = TRUE;
}

// "NAME  copied  from FIRST to SECOND", the sides named as the caller gave them.
CliLine &COPYLINE(CliLine &line, PCSZ pszVerb)
{
    const BOOL fFirstToSecond = job.report.usDirection == DIR_FIRST_TO_SECOND;
    line.Text(job.report.pszName).Text(pszVerb).Text("from ");
    CLISIDE(line, &job, fFirstToSecond ? 1 : 2).Text(" to ");
    return CLISIDE(line, &job, fFirstToSecond ? 2 : 1);
}

// What a preview foresaw of a copy that would fail, in words, before the system's message.
PCSZ FORESEENTEXT(USHORT usForeseen)
{
    switch (usForeseen) {
    case COPY_FORESEEN_SOURCE:
        return "the file cannot be read: ";
    case COPY_FORESEEN_TARGET:
        return "a directory, a link or another entry that is no file is where the copy would go: ";
    case COPY_FORESEEN_DIRECTORY:
        return "the directory it would go to cannot be written: ";
    default:
        return "";
    }
}

// A copy that failed, or would fail: with the reason that a preview foresaw, or that the file
// it would replace could not be kept.
VOID TELLFAILED(VOID)
{
    CliLine line;
    COPYLINE(line, job.fPreview ? "  would fail  " : "  ").Text(": ");
    if (job.report.fKeepFailed) {
        CLIKEEPDIR(line.Text(job.fPreview ? "the file it would replace cannot be kept in "
                                          : "the file it would replace could not be kept in "))
            .Text(job.fPreview ? ": " : ", and is left as it was: ");
    } else if (job.fPreview) {
        line.Text(FORESEENTEXT(job.report.usReason));
    }
    line.Message(job.usRC, MSGSRC_SYSTEM).Say();
}

// A copy that was abandoned, by a second Ctrl+C or a termination signal: the user's doing,
// said as such and not counted as a failure.
VOID TELLABANDONED(VOID)
{
    ++tally.cAbandoned;
    CliLine line;
    COPYLINE(line, "  abandoned  ")
        .Text(": its part-written file is removed, and the file it would replace is left as it was.")
        .Say();
}

// A copy made, or in a preview one that would be made, with the file it replaced kept.
VOID TELLCOPIED(VOID)
{
    ++tally.cCopied;
    CliLine line;
    COPYLINE(line, job.fPreview ? "  would be copied  " : "  copied  ");
    if (job.report.fKept) {
        ++tally.cKept;
        if (job.fPreview) {
            CLIKEEPDIR(line.Text(", the file it replaces would be kept in "));
        } else {
            CLIKEPTAS(line.Text(", the file it replaced kept as "), job.report.pszKept);
        }
    }
    line.Out();
}

// The end of a pass that ran: what the sides hold beside their files, the closing line, the
// summary, and a second side that has grown past what a pass compares. A pass whose copies
// were abandoned (a termination signal, which ends the program) was cut short as by Ctrl+C.
VOID TELLDONE(VOID)
{
    const BOOL fCancelled = SYNCHQUERYCANCEL(&job) || tally.cAbandoned > 0;
    tally.cSameMinute += job.acLeft[LEFT_SAME_MINUTE];
    tally.cDirection += job.acLeft[LEFT_DIRECTION];
    tally.cNotTakingPart +=
        job.acLeft[LEFT_NOT_MATCHED] + job.acLeft[LEFT_HELD_AS_ONE] + job.acLeft[LEFT_NOT_A_FILE];
    fRanToEnd = TRUE;
    if (fWalking) {
        if (job.cSecondFiles > SYNCH_MAX_SECOND_FILES) {
            CLITOOMANY(&job, TRUE);
        }
        ENDOFPASS(fCancelled ? CLI_INTERRUPTED : tally.cFailed ? CLI_COPYFAILED : CLI_DONE);
        return;
    }
    CLITELLUNLISTED(&job, &tally, fVerbose);
    CliLine closing;
    closing.Text(fCancelled ? szAborted : szComplete);
    if (job.fPreview) {
        closing.Text(" (preview)");
    }
    closing.Out();
    CLISUMMARY(&job, &tally, usDirectionFrom);
    if (job.cSecondFiles > SYNCH_MAX_SECOND_FILES) {
        CLITOOMANY(&job, TRUE);
    }
    ENDOFPASS(fCancelled ? CLI_INTERRUPTED : tally.cFailed ? CLI_COPYFAILED : CLI_DONE);
}

// A pass that could not start: a second side with too many files is said with its count.
VOID TELLNOTSTARTED(VOID)
{
    if (job.usMsgSource == MSGSRC_LIBRARY && job.usRC == LIBMSG_TOO_MANY_FILES) {
        CLITOOMANY(&job, FALSE);
    } else {
        CLISAYMESSAGE(nullptr, job.usRC, job.usMsgSource);
    }
    ENDOFPASS(CLI_NOTSTARTED);
}

// The notifications of the worker, answered as the main window answers them; each report
// is said in the command line's words, and each box's message on standard error.
MRESULT EXPENTRY CLIWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case UM_FILECOPIED:
        TELLCOPIED();
        DosSemClear(&job.semReport);
        return 0;
    case UM_FILELEFT:
        CLITELLLEFT(&job, &tally, fVerbose);
        DosSemClear(&job.semReport);
        return 0;
    case UM_COPYFAILED:
        if (job.usRC == ERROR_INTERRUPT) {
            TELLABANDONED();
        } else {
            ++tally.cFailed;
            TELLFAILED();
        }
        DosSemClear(&job.semHold);
        return 0;
    case UM_PATHFAILED:
    case UM_PREPFAILED:
        TELLNOTSTARTED();
        return 0;
    case UM_SCANFAILED:
        CLISAYMESSAGE(nullptr, job.usRC, job.usMsgSource);
        ENDOFPASS(CLI_COPYFAILED);
        return 0;
    case UM_SYNCHDONE:
        TELLDONE();
        return 0;
    case WM_TIMER:
        CLIPROGRESSTICK();
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Ctrl+C: a running pass is cancelled as the Cancel command cancels it, and ends after the
// copy under way; Ctrl+C again abandons that copy at once (its working file removed, the old
// target whole), and the pass ends with it. With no pass running the program ends at once,
// as nothing is half done. The abandon waits for the copy to stop, outside the lock, which
// the main thread takes as the pass ends.
VOID APIENTRY CTRLCHANDLER(USHORT, USHORT)
{
    {
        std::lock_guard lock(passLock);
        fInterrupted = true;
        if (!fPassRunning) {
            CLIERASESTATUS();
            Os2WriteText(TEXT_STDERR, "\n");
            DosExit(EXIT_PROCESS, CLI_INTERRUPTED);
        }
        if (!SYNCHQUERYCANCEL(&job)) {
            SYNCHSETCANCEL(&job, 1);
            CLISAY("cancelled; the pass ends after the copy under way (Ctrl+C again stops that copy at once).");
            return;
        }
        CLISAY("stopping the copy under way.");
    }
    Os2AbandonCopies();
}

VOID SETPASSRUNNING(BOOL fRunning)
{
    std::lock_guard lock(passLock);
    fPassRunning = fRunning;
}

// Runs one pass over the pair in the job and answers its status once it has ended.
int RUNPASS(USHORT usFrom)
{
    fPassEnded = FALSE;
    fRanToEnd = FALSE;
    iPassStatus = CLI_DONE;
    tally = {};
    usDirectionFrom = usFrom;
    job.cSecondFiles = 0;
    if (job.pszKeepDir && !CLIKEEPFORPASS(&job)) {
        return CLI_NOTSTARTED;
    }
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
    // A walk stays under way between its passes: Ctrl+C there ends it before the next pass.
    SETPASSRUNNING(fWalking);
    CLIERASESTATUS();
    // A pass that Ctrl+C met ends with the status of an interrupt, however it ended.
    return fInterrupted ? CLI_INTERRUPTED : iPassStatus;
}

// Whether an argument is a name of the program's already: a drive letter and a colon.
BOOL ISPROGRAMNAME(PCSZ pszArgument)
{
    return std::isalpha(static_cast<unsigned char>(pszArgument[0])) && pszArgument[1] == ':';
}

// A side or a file as the command line gives it, as the program names it: a name of the
// program's is taken as it stands, a host path is named on its drive. Answers 0, or the
// code with its refusal said.
USHORT NAMEOFARGUMENT(PCSZ pszArgument, PSZ pszName)
{
    // An empty argument is most often a script's unset variable: it names nothing, and is
    // never taken for the working directory.
    if (pszArgument[0] == '\0') {
        CLISAY("an empty argument names no directory or file.");
        return ERROR_PATH_NOT_FOUND;
    }
    const BOOL fProgramName = ISPROGRAMNAME(pszArgument);
    USHORT usRC = fProgramName ? Os2FromHostText(pszArgument, pszName, Os2QueryMaxPath())
                               : Os2MapHostPath(pszArgument, pszName, Os2QueryMaxPath());
    if (usRC == ERROR_INVALID_DRIVE && !fProgramName) {
        CLISAY((std::string(pszArgument) + ": no mapped drive holds this path; the drive map (OS2_DRIVES) names "
                                           "the directories that the program reaches")
                   .c_str());
    } else if (usRC == ERROR_NAME_LEADS_ELSEWHERE) {
        CliLine()
            .Host(pszArgument)
            .Text(": the program cannot name it: its name ")
            .Text(pszName)
            .Text(" leads to another entry beside it, whose name differs from it only in case and comes "
                  "first; rename one of the two")
            .Say();
    } else if (usRC != NO_ERROR) {
        CLISAYMESSAGE(pszArgument, usRC, MSGSRC_SYSTEM);
    }
    return usRC;
}

// One side qualified into the job's buffer as the Immediate dialog qualifies it: a text
// that names nothing that exists is refused with 3, a directory whose "*.*" does not fit
// with 206. A refusal is said with the system's message for its code. A side given as a host
// path is named so in the lines.
BOOL QUALIFYSIDE(USHORT usSide, PCSZ pszArgument, PSZ pszName, PSZ pszSide)
{
    if (NAMEOFARGUMENT(pszArgument, pszName) != NO_ERROR) {
        return FALSE;
    }
    USHORT usRC = SYNCHQUALIFY(pszName, pszSide);
    if (usRC != NO_ERROR) {
        CLISAYMESSAGE(pszArgument, usRC, MSGSRC_SYSTEM);
        return FALSE;
    }
    if (!ISPROGRAMNAME(pszArgument)) {
        CLISHOWSIDEASHOST(usSide, pszArgument, pszName, pszSide);
    }
    return TRUE;
}

// Where the direction that a pass starts from comes from: the option, else the saved
// defaults, else the built-in one.
USHORT DIRECTIONFROM(PCLIOPTIONS popt)
{
    return popt->fDirection ? CLI_FROM_OPTION : DIRECTIONSAVED() ? CLI_FROM_SAVED : CLI_FROM_BUILTIN;
}

// The pair of the arguments: both sides qualified in turn, the second only once the first
// has been accepted; two equal specifications are refused as the Immediate dialog refuses
// them; then one pass.
int RUNPAIR(PCLIOPTIONS popt, PSZ pszName)
{
    if (!QUALIFYSIDE(1, popt->pszFirst, pszName, job.pszDir1) ||
        !QUALIFYSIDE(2, popt->pszSecond, pszName, job.pszDir2)) {
        return CLI_NOTSTARTED;
    }
    if (std::strcmp(job.pszDir1, job.pszDir2) == 0) {
        CLISAYMESSAGE(nullptr, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
        return CLI_NOTSTARTED;
    }
    return RUNPASS(DIRECTIONFROM(popt));
}

// The pairs of a list file, as the Open command works through them: each line's pair is
// offered at the terminal, and Yes runs its pass; with --yes every pair runs in the direction
// of the option or the defaults, unasked, for a timer. A line passed over is said with its
// number, and the next one follows; each pair's lines begin with a line naming it. The file is
// opened for reading, denying writers. Without --yes and without a terminal nothing runs, for
// no pair may run unconfirmed; the end of the input at a question ends the list, said, with
// the status of a pass that could not start.
int RUNLIST(PCLIOPTIONS popt, PSZ pszName)
{
    if (!popt->fYes && Os2OpenTerminal() != NO_ERROR) {
        CLISAY("--list asks at the terminal before each pair, and this process has none; no pair was run. "
               "With --yes every pair runs without a question.");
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
    CLISHOWSIDESASNAMED();
    int iStatus = CLI_DONE;
    for (ULONG ulLine = 1;; ++ulLine) {
        const std::string where = std::string(popt->pszListFile) + ":" + std::to_string(ulLine);
        USHORT usMsg = 0;
        USHORT usSource = MSGSRC_SYSTEM;
        USHORT usLine = READLISTLINE(hfList, &job, &usMsg, &usSource);
        if (usMsg != 0) {
            CLISAYMESSAGE(where.c_str(), usMsg, usSource);
            iStatus = CLIWORSE(iStatus, CLI_NOTSTARTED);
        }
        if (usLine == LISTLINE_END) {
            break;
        }
        if (usLine == LISTLINE_SKIP) {
            continue;
        }
        const USHORT usStart = popt->fDirection ? popt->usDirection : defaults.option;
        USHORT usFrom = DIRECTIONFROM(popt);
        if (popt->fYes) {
            job.usOption = usStart;
        } else {
            const USHORT usAnswer = CLICONFIRM(&job, usStart);
            if (usAnswer == CLI_ANSWEREND) {
                CLISAY((where + ": the input ended at the question; this pair and the ones after it were not run.")
                           .c_str());
                iStatus = CLIWORSE(iStatus, CLI_NOTSTARTED);
                break;
            }
            if (usAnswer != CONFIRM_YES) {
                continue;
            }
            if (job.usOption != usStart) {
                usFrom = CLI_FROM_ANSWER;
            }
        }
        CliLine header;
        header.Host(where).Text(": ").Text(job.pszDir1).Text(" with ").Text(job.pszDir2).Out();
        iStatus = CLIWORSE(iStatus, RUNPASS(usFrom));
        if (fInterrupted) {
            break;
        }
    }
    DosClose(hfList);
    return iStatus;
}

// One pass of a walk, its counts added to the walk's; none once Ctrl+C has ended the run.
USHORT usWalkFrom = CLI_FROM_BUILTIN;

BOOL WALKSTOPPED(VOID)
{
    return fInterrupted ? TRUE : FALSE;
}

int WALKPASS(PCLITALLY ptotal, PBOOL pfRanToEnd)
{
    *pfRanToEnd = FALSE;
    if (fInterrupted) {
        return CLI_INTERRUPTED;
    }
    const int iStatus = RUNPASS(usWalkFrom);
    CLIADDTALLY(ptotal, &tally);
    *pfRanToEnd = fRanToEnd;
    return iStatus;
}

// The top directory of a walk from a side qualified into pszSide: a directory's
// specification without its "\*.*". Answers FALSE for a file or a pattern.
BOOL TOPOF(PSZ pszSide)
{
    const size_t cch = std::strlen(pszSide);
    if (cch < 4 || std::strcmp(pszSide + cch - 4, "\\*.*") != 0) {
        return FALSE;
    }
    pszSide[cch - 4] = '\0';
    return TRUE;
}

// The pair of the arguments and every pair of subdirectories below them (-r). Both sides
// must name directories, neither lying within the other, for a walk of one would reach the
// other and walk on into what it made there. The run ends with one closing line and the
// summary of all its passes.
int RUNTREE(PCLIOPTIONS popt, PSZ pszName)
{
    if (!QUALIFYSIDE(1, popt->pszFirst, pszName, job.pszDir1) ||
        !QUALIFYSIDE(2, popt->pszSecond, pszName, job.pszDir2)) {
        return CLI_NOTSTARTED;
    }
    for (PCSZ pszArgument : {popt->pszFirst, popt->pszSecond}) {
        if (!TOPOF(pszArgument == popt->pszFirst ? job.pszDir1 : job.pszDir2)) {
            CliLine()
                .Host(pszArgument)
                .Text(": -r walks directories, and this names a file or a pattern")
                .Say();
            return CLI_NOTSTARTED;
        }
    }
    std::string aTop[2] = {job.pszDir1, job.pszDir2};
    for (int i = 0; i < 2; ++i) {
        std::string inner = aTop[i].size() == 2 ? aTop[i] + "\\" : aTop[i];
        std::string outer = aTop[1 - i].size() == 2 ? aTop[1 - i] + "\\" : aTop[1 - i];
        BOOL fWithin = FALSE;
        const USHORT usRC = Os2QueryWithin(inner.data(), outer.data(), &fWithin);
        if (usRC != NO_ERROR) {
            CLISAYMESSAGE(i == 0 ? popt->pszFirst : popt->pszSecond, usRC, MSGSRC_SYSTEM);
            return CLI_NOTSTARTED;
        }
        if (fWithin) {
            CLISAYMESSAGE(nullptr, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
            CLISAY(std::string(i == 0 ? "FIRST lies within SECOND" : "SECOND lies within FIRST")
                       .append(", and -r walks neither of them.")
                       .c_str());
            return CLI_NOTSTARTED;
        }
    }
    // A directory for replaced files within either tree would be walked as one of its
    // subdirectories: it is refused for the whole walk, as for its top pair.
    if (job.pszKeepDir && !CLIKEEPFORPASS(&job)) {
        return CLI_NOTSTARTED;
    }
    usWalkFrom = DIRECTIONFROM(popt);
    CLITALLY total = {};
    CLIWALK walk = {&job, popt, {aTop[0].c_str(), aTop[1].c_str()}, WALKPASS, WALKSTOPPED};
    fWalking = TRUE;
    job.fLeaveNoFiles = 1;
    SETPASSRUNNING(TRUE);
    int iStatus = CLIWALKTREE(&walk, &total);
    SETPASSRUNNING(FALSE);
    job.fLeaveNoFiles = 0;
    fWalking = FALSE;
    CLIERASESTATUS();
    const BOOL fCancelled = fInterrupted || total.cAbandoned > 0;
    CliLine closing;
    closing.Text(fCancelled ? szAborted : szComplete);
    if (job.fPreview) {
        closing.Text(" (preview)");
    }
    closing.Out();
    CLISUMMARY(&job, &total, usWalkFrom, TRUE);
    return fInterrupted ? CLI_INTERRUPTED : iStatus;
}

// The directory of --backup-dir, named as a side is and taken for every pass.
BOOL TAKEKEEPDIR(PCSZ pszArgument, PSZ pszName)
{
    return NAMEOFARGUMENT(pszArgument, pszName) == NO_ERROR &&
           CLIKEEPIN(&job, pszArgument, pszName, ISPROGRAMNAME(pszArgument));
}

// Says why the platform's settings cannot be used, one line for each reason.
BOOL SETTINGSUSABLE(VOID)
{
    CHAR achFault[1024];
    if (Os2QuerySettingsFault(achFault, sizeof achFault) == NO_ERROR) {
        return TRUE;
    }
    for (PSZ pszLine = std::strtok(achFault, "\n"); pszLine; pszLine = std::strtok(nullptr, "\n")) {
        CliLine().Text(pszLine).Say();
    }
    CLISAY("Nothing is run until the settings are mended.");
    return FALSE;
}

// The window layer without a display, and the window that takes the worker's notifications.
BOOL STARTCLI(VOID)
{
    hab = WinInitialize(WI_NODISPLAY | WI_OBJECTWINDOWS);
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

int CLIWORSE(int iStatus1, int iStatus2)
{
    auto rank = [](int iStatus) {
        return iStatus == CLI_INTERRUPTED ? 3 : iStatus == CLI_NOTSTARTED ? 2 : iStatus == CLI_COPYFAILED ? 1 : 0;
    };
    return rank(iStatus1) >= rank(iStatus2) ? iStatus1 : iStatus2;
}

// The command line's whole run. It leaves through DosExit(EXIT_PROCESS), as the window
// program does, so that a worker's last steps never meet static destructors.
int RECORDCLI(int argc, char **argv)
{
    CLIOPTIONS opt;
    int iStatus = PARSECLIOPTIONS(argc, argv, &opt);
    if (iStatus != CLI_GOON) {
        DosExit(EXIT_PROCESS, static_cast<USHORT>(iStatus));
        return iStatus;
    }
    CLISETQUIET(opt.fQuiet);
    fVerbose = opt.fVerbose;
    iStatus = CLI_NOTSTARTED;
    PSZ pszName = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    if (SETTINGSUSABLE() && STARTCLI()) {
        job.hwndClient = hwndCli;
        job.usMsgSource = MSGSRC_SYSTEM;
        job.pDefaults = &defaults;
        job.fPreview = opt.fPreview ? 1 : 0;
        job.fExplain = 1;
        // Without -v the names left alone are only counted, by the pass itself.
        job.fCountLeft = fVerbose ? 0 : 1;
        if (!pszName || SYNCHALLOCBUFFERS(&job) != NO_ERROR || LOADDEFAULTS(&defaults) != NO_ERROR) {
            CLISAYMESSAGE(nullptr, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        } else {
            if (defaults.option > DIR_SECOND_TO_FIRST) {
                defaults.option = DIR_BOTH;
            }
            job.usOption = opt.fDirection ? opt.usDirection : defaults.option;
            DosSetSigHandler(CTRLCHANDLER, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
            if (!opt.pszKeepDir || TAKEKEEPDIR(opt.pszKeepDir, pszName)) {
                CLIPROGRESSSTART(hab, hwndCli, opt.usProgress, opt.fQuiet);
                iStatus = opt.fList        ? RUNLIST(&opt, pszName)
                          : opt.fRecursive ? RUNTREE(&opt, pszName)
                                           : RUNPAIR(&opt, pszName);
            }
        }
    }
    DosExit(EXIT_PROCESS, static_cast<USHORT>(iStatus));
    return iStatus;
}

// The walk of -r through the trees below two directories: a pass for the pair of tops, then
// one for each pair of subdirectories, parents before their children and siblings in the
// platform's order of names, as a list file naming every pair would run them; a subdirectory
// that one side lacks is created there where the direction allows it.
#include "cli.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A subdirectory pair to visit: its name on each side (names that fold alike pair up, and
// each side keeps its own spelling), and the side that lacks it, which the walk creates.
struct CHILD {
    std::string name[2];
    USHORT usLacking;  // 0: both sides hold it; else the side that lacks it
};

// One directory pair on the way down: its handles (null for a side that a preview would
// create), whether the walk made a side's directory (given the source's bits when the walk
// leaves it), the pair's names, and the subdirectory pairs still to visit.
struct LEVEL {
    HWALKDIR ahwd[2] = {nullptr, nullptr};
    BOOL afMade[2] = {FALSE, FALSE};
    std::string full[2];   // the directory as the program names it
    std::string below[2];  // its path below the top, '/' between components, for host lines
    std::vector<CHILD> children;
    size_t next = 0;
};

struct WALKER {
    const CLIWALK *pwalk;
    PCLITALLY ptally;
    int iStatus = CLI_DONE;
    std::vector<LEVEL> levels;
};

// What an entry is, in words, for a name that the walk leaves alone.
PCSZ KINDWORDS(USHORT usKind)
{
    switch (usKind) {
    case WALK_DIRECTORY:
        return "a directory";
    case WALK_LINK:
        return "a link to a directory";
    case WALK_MOUNT:
        return "a directory on another file system";
    default:
        return "a file";
    }
}

// Names the pair of a level in the job, as its pass and its lines name it; for a side given
// as a host path, the lines name the path below it. Answers 206 when
// either name does not fit a path.
USHORT NAMEPAIR(WALKER &walker, const LEVEL &level)
{
    PSYNCHJOB pjob = walker.pwalk->pjob;
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        const std::string &full = level.full[usSide - 1];
        // "*.*" goes behind the name when the pass qualifies it.
        if (full.size() + sizeof "\\*.*" > Os2QueryMaxPath()) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
        PSZ pszDir = usSide == 1 ? pjob->pszDir1 : pjob->pszDir2;
        std::memcpy(pszDir, full.c_str(), full.size() + 1);
        // As the pass names its sides once it has qualified them.
        Os2FoldCase(pszDir);
        CLISHOWSIDEBELOW(usSide, level.below[usSide - 1].c_str());
        DIRIDENTITY &did = usSide == 1 ? pjob->didWalked1 : pjob->didWalked2;
        did = {};
        if (level.ahwd[usSide - 1]) {
            Os2QueryWalkIdentity(level.ahwd[usSide - 1], &did);
        }
    }
    return NO_ERROR;
}

VOID SAYPAIRFAILED(WALKER &walker, USHORT usRC)
{
    CliLine line;
    CLISIDE(line, walker.pwalk->pjob, 1).Text(" with ");
    CLISIDE(line, walker.pwalk->pjob, 2).Text(": ").Message(usRC, MSGSRC_SYSTEM).Say();
}

struct LISTED {
    std::vector<WALKENTRY> entries;
};

BOOL KEEPENTRY(const WALKENTRY *pEntry, PVOID pContext)
{
    // Twins, hidden and unnameable subdirectories never take part; the pass's own lines say
    // why with -v, as for the files.
    if (pEntry->usKind != WALK_TWIN && pEntry->usKind != WALK_HIDDEN && pEntry->usKind != WALK_UNNAMEABLE) {
        static_cast<LISTED *>(pContext)->entries.push_back(*pEntry);
    }
    return TRUE;
}

// Whether the direction lets the walk create on usLacking a directory that the other side holds.
BOOL DIRECTIONCREATES(USHORT usOption, USHORT usLacking)
{
    return usOption == DIR_BOTH || (usOption == DIR_FIRST_TO_SECOND ? usLacking == 2 : usLacking == 1);
}

// Says a name of a level that the walk leaves alone, on standard error where the user must
// act (a directory on one side where the other holds something else), else with -v only.
VOID TELLLEFTDIR(WALKER &walker, PCSZ pszName, PCSZ pszReason, BOOL fAlways, USHORT usSide)
{
    ++walker.ptally->cDirsLeft;
    if (!fAlways && !walker.pwalk->popt->fVerbose) {
        return;
    }
    PSYNCHJOB pjob = walker.pwalk->pjob;
    CliLine line;
    line.Text(pszName).Text("  left alone  in ");
    if (usSide == 0) {
        CLISIDE(line, pjob, 1).Text(" and ");
        CLISIDE(line, pjob, 2);
    } else {
        CLISIDE(line, pjob, usSide);
    }
    line.Text(": ").Text(pszReason);
    if (fAlways) {
        line.Say();
    } else {
        line.Out();
    }
}

// Pairs the subdirectories of the level's two sides by name, as the pass pairs files, and
// keeps the pairs to visit; the rest is said and counted.
VOID PAIRCHILDREN(WALKER &walker, LEVEL &level, LISTED (&listed)[2])
{
    const USHORT usOption = walker.pwalk->pjob->usOption;
    size_t ai[2] = {0, 0};
    while (ai[0] < listed[0].entries.size() || ai[1] < listed[1].entries.size()) {
        const WALKENTRY *ap[2] = {
            ai[0] < listed[0].entries.size() ? &listed[0].entries[ai[0]] : nullptr,
            ai[1] < listed[1].entries.size() ? &listed[1].entries[ai[1]] : nullptr,
        };
        if (ap[0] && ap[1]) {
            const SHORT sOrder = Os2CompareNames(ap[0]->achName, ap[1]->achName);
            if (sOrder < 0) {
                ap[1] = nullptr;
            } else if (sOrder > 0) {
                ap[0] = nullptr;
            }
        }
        for (int i = 0; i < 2; ++i) {
            ai[i] += ap[i] ? 1 : 0;
        }
        const USHORT ausKind[2] = {ap[0] ? ap[0]->usKind : USHORT(0), ap[1] ? ap[1]->usKind : USHORT(0)};
        const BOOL afDir[2] = {ausKind[0] == WALK_DIRECTORY, ausKind[1] == WALK_DIRECTORY};
        PCSZ pszName = ap[0] ? ap[0]->achName : ap[1]->achName;
        if (afDir[0] && afDir[1]) {
            level.children.push_back({{ap[0]->achName, ap[1]->achName}, 0});
        } else if ((afDir[0] && !ap[1]) || (afDir[1] && !ap[0])) {
            const USHORT usLacking = afDir[0] ? 2 : 1;
            if (DIRECTIONCREATES(usOption, usLacking)) {
                level.children.push_back({{pszName, pszName}, usLacking});
            } else {
                TELLLEFTDIR(walker, pszName,
                            usLacking == 2 ? "a directory only there, and the pass copies second to first only"
                                           : "a directory only there, and the pass copies first to second only",
                            FALSE, usLacking == 2 ? 1 : 2);
            }
        } else if (afDir[0] || afDir[1]) {
            const std::string reason = std::string(KINDWORDS(ausKind[0])) + " in the first and " +
                                       KINDWORDS(ausKind[1]) + " in the second; neither is changed";
            TELLLEFTDIR(walker, pszName, reason.c_str(), TRUE, 0);
        } else {
            for (USHORT usSide = 1; usSide <= 2; ++usSide) {
                if (ausKind[usSide - 1] == WALK_MOUNT) {
                    TELLLEFTDIR(walker, ap[usSide - 1]->achName,
                                "another file system is mounted there, and -r does not enter it "
                                "(--cross-file-systems does)",
                                FALSE, usSide);
                }
            }
        }
    }
}

// What the sides of a pair (or the one side, usSide, of a pair that a preview would create)
// hold beside their files, counted and with -v said.
VOID UNLISTEDWALKED(WALKER &walker, const LEVEL &level, USHORT usSide)
{
    CLITELLUNLISTEDWALKED(walker.pwalk->pjob, walker.ptally, walker.pwalk->popt->fVerbose, level.ahwd, usSide);
}

// The files that a preview's new directory would take: every file that the source's search
// lists, as a pass over it and an empty directory copies them; where the source is the
// second side and holds more files than a pass compares, the pass would be refused instead.
// What the source holds beside its files is counted as its pass counts it.
VOID FORESEEFILES(WALKER &walker, const LEVEL &level, USHORT usSource)
{
    PSYNCHJOB pjob = walker.pwalk->pjob;
    std::string spec = std::string(usSource == 1 ? pjob->pszDir1 : pjob->pszDir2) + "\\*.*";
    std::vector<std::string> names;
    HDIR hdir = HDIR_CREATE;
    USHORT cSearch = 1;
    FILEFINDBUF findbuf;
    USHORT usRC = DosFindFirst2(spec.data(), &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch, FIL_STANDARD, 0);
    while (usRC == NO_ERROR) {
        names.push_back(findbuf.achName);
        cSearch = 1;
        usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
    }
    DosFindClose(hdir);
    if (usRC != NO_ERROR && usRC != ERROR_NO_MORE_FILES) {
        SAYPAIRFAILED(walker, usRC);
        walker.iStatus = CLIWORSE(walker.iStatus, CLI_COPYFAILED);
        return;
    }
    if (usSource == 2 && names.size() > SYNCH_MAX_SECOND_FILES) {
        pjob->cSecondFiles = ULONG(names.size());
        CLITOOMANY(pjob, FALSE);
        ++walker.ptally->cRefused;
        walker.iStatus = CLIWORSE(walker.iStatus, CLI_NOTSTARTED);
        return;
    }
    for (const std::string &name : names) {
        if (walker.pwalk->pfnStopped()) {
            return;
        }
        ++walker.ptally->cCopied;
        CliLine line;
        line.Text(name).Text("  would be copied  from ");
        CLISIDE(line, pjob, usSource).Text(" to ");
        CLISIDE(line, pjob, usSource == 1 ? 2 : 1).Out();
    }
    UNLISTEDWALKED(walker, level, usSource);
}

// The pair of a level: its pass (or, for a pair that a preview would create, the files it
// would take), then the listing of its subdirectories.
VOID VISITPAIR(WALKER &walker, LEVEL &level)
{
    PSYNCHJOB pjob = walker.pwalk->pjob;
    const USHORT usRC = NAMEPAIR(walker, level);
    if (usRC != NO_ERROR) {
        SAYPAIRFAILED(walker, usRC);
        ++walker.ptally->cRefused;
        walker.iStatus = CLIWORSE(walker.iStatus, CLI_NOTSTARTED);
        return;
    }
    if (walker.pwalk->popt->fVerbose) {
        CliLine header;
        CLISIDE(header, pjob, 1).Text(" with ");
        CLISIDE(header, pjob, 2).Out();
    }
    // What the sides hold beside their files, once their pass has run to its end, comes from
    // the read that lists their subdirectories.
    BOOL fUnlisted = FALSE;
    if (level.ahwd[0] && level.ahwd[1]) {
        BOOL fRanToEnd = FALSE;
        const int iPass = walker.pwalk->pfnPass(walker.ptally, &fRanToEnd);
        walker.iStatus = CLIWORSE(walker.iStatus, iPass);
        if (iPass == CLI_NOTSTARTED) {
            ++walker.ptally->cRefused;
        }
        if (fRanToEnd) {
            NAMEPAIR(walker, level);
            fUnlisted = TRUE;
        }
    } else {
        // The pass that the walk would run once it has made the directory.
        ++walker.ptally->cPasses;
        FORESEEFILES(walker, level, level.ahwd[0] ? 1 : 2);
    }
    if (walker.pwalk->pfnStopped()) {
        if (fUnlisted) {
            UNLISTEDWALKED(walker, level, 0);
        }
        return;
    }
    LISTED listed[2];
    USHORT ausList[2] = {NO_ERROR, NO_ERROR};
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        HWALKDIR hwd = level.ahwd[usSide - 1];
        if (hwd) {
            ausList[usSide - 1] = CLILISTWALKEDSIDE(pjob, walker.ptally, walker.pwalk->popt->fVerbose, hwd, usSide,
                                                    fUnlisted, KEEPENTRY, &listed[usSide - 1]);
        }
    }
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        const USHORT usList = ausList[usSide - 1];
        if (usList != NO_ERROR) {
            NAMEPAIR(walker, level);
            CliLine line;
            CLISIDE(line, pjob, usSide).Text(": its subdirectories cannot be listed: ").Message(usList, MSGSRC_SYSTEM).Say();
            walker.iStatus = CLIWORSE(walker.iStatus, CLI_COPYFAILED);
            return;
        }
    }
    // The pass may have renamed the job's sides; the lines about subdirectories name the pair.
    NAMEPAIR(walker, level);
    PAIRCHILDREN(walker, level, listed);
}

std::string CHILDNAME(const std::string &parent, const std::string &name)
{
    return parent + (parent.size() == 2 ? "\\" : parent.back() == '\\' ? "" : "\\") + name;
}

std::string CHILDBELOW(const std::string &parent, const std::string &name)
{
    return parent.empty() ? name : parent + "/" + name;
}

// Enters a child pair: opens the side or sides that hold it, and creates it on a side that
// lacks it (in a preview, says that it would be created). Answers FALSE, said, when the pair
// cannot be entered; the walk goes on with its next sibling.
BOOL ENTERCHILD(WALKER &walker, LEVEL &parent, const CHILD &child, LEVEL &level)
{
    PSYNCHJOB pjob = walker.pwalk->pjob;
    for (int i = 0; i < 2; ++i) {
        level.full[i] = CHILDNAME(parent.full[i], child.name[i]);
        level.below[i] = CHILDBELOW(parent.below[i], child.name[i]);
    }
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        if (usSide == child.usLacking || !parent.ahwd[usSide - 1]) {
            continue;
        }
        const USHORT usRC =
            Os2OpenWalkDir(parent.ahwd[usSide - 1], child.name[usSide - 1].c_str(), &level.ahwd[usSide - 1]);
        if (usRC != NO_ERROR) {
            NAMEPAIR(walker, level);
            SAYPAIRFAILED(walker, usRC);
            ++walker.ptally->cRefused;
            walker.iStatus = CLIWORSE(walker.iStatus, CLI_NOTSTARTED);
            return FALSE;
        }
    }
    if (child.usLacking == 0) {
        return TRUE;
    }
    const USHORT usLacking = child.usLacking;
    const USHORT usSource = usLacking == 1 ? 2 : 1;
    NAMEPAIR(walker, parent);
    CliLine line;
    line.Text(child.name[0]).Text(pjob->fPreview ? "  directory would be created  from " : "  directory created  from ");
    CLISIDE(line, pjob, usSource).Text(" to ");
    CLISIDE(line, pjob, usLacking);
    USHORT usRC = NO_ERROR;
    if (!pjob->fPreview) {
        usRC = Os2MakeWalkDir(parent.ahwd[usLacking - 1], child.name[0].c_str(), level.ahwd[usSource - 1],
                              &level.ahwd[usLacking - 1]);
    }
    if (usRC != NO_ERROR) {
        line.Text(": ").Message(usRC, MSGSRC_SYSTEM).Text(" Nothing below it was copied.").Say();
        ++walker.ptally->cFailed;
        walker.iStatus = CLIWORSE(walker.iStatus, CLI_COPYFAILED);
        return FALSE;
    }
    level.afMade[usLacking - 1] = !pjob->fPreview;
    ++walker.ptally->cDirsMade;
    line.Out();
    return TRUE;
}

// Leaves a level: a directory that the walk made takes its source's bits and stamp now that
// its files are in; the handles close.
VOID LEAVELEVEL(WALKER &walker, LEVEL &level)
{
    for (int i = 0; i < 2; ++i) {
        if (level.afMade[i]) {
            const USHORT usRC = Os2FinishWalkDir(level.ahwd[i], level.ahwd[1 - i]);
            if (usRC != NO_ERROR) {
                NAMEPAIR(walker, level);
                CliLine line;
                CLISIDE(line, walker.pwalk->pjob, USHORT(i + 1))
                    .Text(": the directory was created, but its permission bits and stamp could not be given: ")
                    .Message(usRC, MSGSRC_SYSTEM)
                    .Say();
                walker.iStatus = CLIWORSE(walker.iStatus, CLI_COPYFAILED);
            }
        }
    }
    for (HWALKDIR hwd : level.ahwd) {
        if (hwd) {
            Os2CloseWalkDir(hwd);
        }
    }
}

} // namespace

int CLIWALKTREE(const CLIWALK *pwalk, PCLITALLY ptally)
{
    WALKER walker;
    walker.pwalk = pwalk;
    walker.ptally = ptally;
    LEVEL top;
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        std::string name = pwalk->apszTop[usSide - 1];
        top.full[usSide - 1] = name;
        if (name.size() == 2) {
            name += '\\';
        }
        const USHORT usRC = Os2OpenWalkTop(name.data(), pwalk->popt->fCrossMounts, &top.ahwd[usSide - 1]);
        if (usRC != NO_ERROR) {
            CLISAYMESSAGE(usSide == 1 ? pwalk->popt->pszFirst : pwalk->popt->pszSecond, usRC, MSGSRC_SYSTEM);
            LEAVELEVEL(walker, top);
            return CLI_NOTSTARTED;
        }
    }
    walker.levels.push_back(std::move(top));
    VISITPAIR(walker, walker.levels.back());
    while (!walker.levels.empty()) {
        LEVEL &level = walker.levels.back();
        if (level.next == level.children.size() || pwalk->pfnStopped()) {
            LEAVELEVEL(walker, level);
            walker.levels.pop_back();
            continue;
        }
        const CHILD child = level.children[level.next++];
        LEVEL next;
        if (!ENTERCHILD(walker, level, child, next)) {
            LEAVELEVEL(walker, next);
            continue;
        }
        walker.levels.push_back(std::move(next));
        VISITPAIR(walker, walker.levels.back());
    }
    pwalk->pjob->didWalked1 = {};
    pwalk->pjob->didWalked2 = {};
    return walker.iStatus;
}

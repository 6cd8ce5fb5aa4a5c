// What a pass came to, in the command line's words: the names that it left alone and why,
// what the sides hold beside their files, the summary line, and the limit of the second side.
#include "cli.h"

#include <cstdio>
#include <cstring>

namespace {

// The last component of a specification: the pattern whose names take part on that side.
PCSZ PATTERNOF(PCSZ pszSpec)
{
    PCSZ pszLast = std::strrchr(pszSpec, '\\');
    return pszLast ? pszLast + 1 : pszSpec;
}

// A stamp as a person reads it: date and time of day, to the two seconds that it keeps.
std::string STAMPTEXT(FDATE fdate, FTIME ftime)
{
    CHAR achStamp[32];
    std::snprintf(achStamp, sizeof achStamp, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + fdate.year,
                  unsigned(fdate.month), unsigned(fdate.day), unsigned(ftime.hours), unsigned(ftime.minutes),
                  2u * ftime.twosecs);
    return achStamp;
}

PCSZ SIDEWORD(USHORT usSide)
{
    return usSide == 1 ? "first" : "second";
}

// The reason of a name left alone by the pass, behind "NAME  left alone  in ".
VOID LEFTREASON(CliLine &line, PSYNCHJOB pjob, const SYNCHREPORTINFO &info)
{
    const USHORT usOther = info.usSide == 1 ? 2 : 1;
    switch (info.usReason) {
    case LEFT_SAME_MINUTE:
        CLISIDE(line, pjob, 1).Text(" and ");
        CLISIDE(line, pjob, 2)
            .Text(": equal to the minute (")
            .Text(STAMPTEXT(info.fdateFirst, info.ftimeFirst))
            .Text(" and ")
            .Text(STAMPTEXT(info.fdateSecond, info.ftimeSecond))
            .Text(" UTC)");
        break;
    case LEFT_DIRECTION:
        CLISIDE(line, pjob, info.usSide)
            .Text(info.fOnBothSides ? ": newer there" : ": only there")
            .Text(", and the pass copies ")
            .Text(info.usSide == 1 ? "second to first only" : "first to second only");
        break;
    case LEFT_NOT_MATCHED:
        CLISIDE(line, pjob, info.usSide)
            .Text(": the ")
            .Text(SIDEWORD(usOther))
            .Text(" side's pattern ")
            .Text(PATTERNOF(usOther == 1 ? pjob->pszSpec1 : pjob->pszSpec2))
            .Text(" does not match it");
        break;
    case LEFT_NOT_A_FILE:
        CLISIDE(line, pjob, info.usSide).Text(": ");
        CLISIDE(line, pjob, usOther).Text(" holds its name as a directory, a link or another entry that is no file");
        break;
    default:
        CLISIDE(line, pjob, info.usSide).Text(": ");
        CLISIDE(line, pjob, usOther)
            .Text(" holds it as one name with ")
            .Text(info.pszOtherName)
            .Text(", which takes part in its place");
        break;
    }
}

// The reason of a name that never reaches the pass.
PCSZ UNLISTEDREASON(USHORT usKind)
{
    switch (usKind) {
    case UNLISTED_HIDDEN:
        return "hidden: its name begins with a dot";
    case UNLISTED_LINK:
        return "a link: links are not followed";
    case UNLISTED_DIRECTORY:
        return "a subdirectory: subdirectories are never visited";
    case UNLISTED_SPECIAL:
        return "not a plain file (a FIFO, a socket or a device)";
    case UNLISTED_UNNAMEABLE:
        return "code page 437 cannot hold its name";
    default:
        return "its name folds with ";
    }
}

struct UNLISTEDWALK {
    PSYNCHJOB pjob;
    PCLITALLY ptally;
    BOOL fVerbose;
    USHORT usSide;
    BOOL fFilesOnly;  // the subdirectories are a walk's, which says what it does with them
};

// One entry that a side holds beside its files: it counts where the other side's pattern
// matches it as well, as a file of that name would take part.
BOOL TELLONEUNLISTED(const UNLISTEDBUF *pEntry, PVOID pContext)
{
    const UNLISTEDWALK &walk = *static_cast<const UNLISTEDWALK *>(pContext);
    PCSZ pszOtherSpec = walk.usSide == 1 ? walk.pjob->pszSpec2 : walk.pjob->pszSpec1;
    if (!Os2MatchName(PATTERNOF(pszOtherSpec), pEntry->achName) ||
        (walk.fFilesOnly && pEntry->usKind == UNLISTED_DIRECTORY)) {
        return TRUE;
    }
    ++walk.ptally->cNotTakingPart;
    if (walk.fVerbose) {
        CliLine line;
        line.Text(pEntry->achName).Text("  left alone  in ");
        CLISIDE(line, walk.pjob, walk.usSide).Text(": ").Text(UNLISTEDREASON(pEntry->usKind));
        if (pEntry->usKind == UNLISTED_TWIN) {
            line.Text(pEntry->achVisible).Text(", which takes part in its place");
        }
        line.Out();
    }
    return TRUE;
}

PCSZ DIRECTIONWORDS(USHORT usOption)
{
    switch (usOption) {
    case DIR_FIRST_TO_SECOND:
        return "first to second only";
    case DIR_SECOND_TO_FIRST:
        return "second to first only";
    default:
        return "both directions";
    }
}

PCSZ FROMWORDS(USHORT usFrom)
{
    switch (usFrom) {
    case CLI_FROM_OPTION:
        return "--direction";
    case CLI_FROM_SAVED:
        return "the saved default";
    case CLI_FROM_ANSWER:
        return "answered at the question";
    default:
        return "the built-in default";
    }
}

std::string COUNT(ULONG ulCount, PCSZ pszWhat)
{
    return std::to_string(ulCount) + " " + pszWhat;
}

} // namespace

VOID CLITELLLEFT(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose)
{
    const SYNCHREPORTINFO &info = pjob->report;
    switch (info.usReason) {
    case LEFT_SAME_MINUTE:
        ++ptally->cSameMinute;
        break;
    case LEFT_DIRECTION:
        ++ptally->cDirection;
        break;
    default:
        ++ptally->cNotTakingPart;
        break;
    }
    if (fVerbose) {
        CliLine line;
        line.Text(info.pszName).Text("  left alone  in ");
        LEFTREASON(line, pjob, info);
        line.Out();
    }
}

VOID CLITELLUNLISTED(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose)
{
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        UNLISTEDWALK walk = {pjob, ptally, fVerbose, usSide, FALSE};
        Os2ListUnlisted(usSide == 1 ? pjob->pszSpec1 : pjob->pszSpec2, TELLONEUNLISTED, &walk);
    }
}

VOID CLITELLUNLISTEDWALKED(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose, const HWALKDIR ahwd[2], USHORT usOnly)
{
    for (USHORT usSide = 1; usSide <= 2; ++usSide) {
        if (usOnly != 0 && usSide != usOnly) {
            continue;
        }
        UNLISTEDWALK walk = {pjob, ptally, fVerbose, usSide, TRUE};
        Os2ListWalkUnlisted(ahwd[usSide - 1], TELLONEUNLISTED, &walk);
    }
}

USHORT CLILISTWALKEDSIDE(PSYNCHJOB pjob, PCLITALLY ptally, BOOL fVerbose, HWALKDIR hwd, USHORT usSide,
                         BOOL fUnlisted, PFNWALKENTRY pfnEach, PVOID pContext)
{
    UNLISTEDWALK walk = {pjob, ptally, fVerbose, usSide, TRUE};
    return Os2ListWalkDirAndUnlisted(hwd, pfnEach, pContext, fUnlisted ? TELLONEUNLISTED : nullptr, &walk);
}

VOID CLIADDTALLY(PCLITALLY ptotal, const CLITALLY *ppass)
{
    ptotal->cCopied += ppass->cCopied;
    ptotal->cKept += ppass->cKept;
    ptotal->cFailed += ppass->cFailed;
    ptotal->cSameMinute += ppass->cSameMinute;
    ptotal->cDirection += ppass->cDirection;
    ptotal->cNotTakingPart += ppass->cNotTakingPart;
    ptotal->cAbandoned += ppass->cAbandoned;
    ++ptotal->cPasses;
}

// "4 copied, 0 failed, 1 equal to the minute, 0 left by the direction, 2 not taking part;
// both directions (the saved default)"; a preview says first that nothing was copied. With
// --backup-dir the replaced files kept follow the copies ("4 copied, 2 kept in ~/kept, ...");
// copies abandoned by Ctrl+C again follow them where there were any. A walk's summary begins
// with its passes and directories ("12 passes, 1 not started, 3 directories created, 2
// directories left alone, 4 copied, ...").
VOID CLISUMMARY(PSYNCHJOB pjob, const CLITALLY *ptally, USHORT usFrom, BOOL fTree)
{
    CliLine line;
    if (pjob->fPreview) {
        line.Text(fTree ? "Preview, nothing was created or copied: " : "Preview, nothing was copied: ");
    }
    if (fTree) {
        const PCSZ pszMade = pjob->fPreview ? " would be created, " : " created, ";
        line.Text(COUNT(ptally->cPasses, ptally->cPasses == 1 ? "pass, " : "passes, "))
            .Text(COUNT(ptally->cRefused, "not started, "))
            .Text(COUNT(ptally->cDirsMade, ptally->cDirsMade == 1 ? "directory" : "directories"))
            .Text(pszMade)
            .Text(COUNT(ptally->cDirsLeft, ptally->cDirsLeft == 1 ? "directory left alone, " : "directories left alone, "));
    }
    line.Text(COUNT(ptally->cCopied, pjob->fPreview ? "would be copied, " : "copied, "));
    if (ptally->cAbandoned > 0) {
        line.Text(COUNT(ptally->cAbandoned, "abandoned, "));
    }
    if (pjob->pszKeepDir) {
        CLIKEEPDIR(line.Text(COUNT(ptally->cKept, pjob->fPreview ? "would be kept in " : "kept in "))).Text(", ");
    }
    line.Text(COUNT(ptally->cFailed, pjob->fPreview ? "would fail, " : "failed, "));
    line.Text(COUNT(ptally->cSameMinute, "equal to the minute, "))
        .Text(COUNT(ptally->cDirection, "left by the direction, "))
        .Text(COUNT(ptally->cNotTakingPart, "not taking part; "))
        .Text(DIRECTIONWORDS(pjob->usOption))
        .Text(" (")
        .Text(FROMWORDS(usFrom))
        .Text(")")
        .Out();
}

VOID CLITOOMANY(PSYNCHJOB pjob, BOOL fAfterPass)
{
    const std::string count = std::to_string(pjob->cSecondFiles);
    const std::string limit = std::to_string(SYNCH_MAX_SECOND_FILES);
    CliLine line;
    CLISIDE(line, pjob, 2);
    if (!fAfterPass) {
        line.Text(": the second side holds " + count + " files that take part, more than the " + limit +
                  " that a pass compares; nothing was copied for this pair.");
    } else if (pjob->fPreview) {
        line.Text(": after these copies the second side would hold " + count +
                  " files that take part, and every later pass over this pair would be refused, as a pass "
                  "compares at most " + limit + ".");
    } else {
        line.Text(": the second side now holds " + count +
                  " files that take part; every later pass over this pair will be refused, as a pass compares "
                  "at most " + limit + ".");
    }
    line.Say();
}

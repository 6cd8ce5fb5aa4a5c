// The directory that keeps each file that a copy replaces (--backup-dir): taken at the start,
// checked against the two sides of each pair, the time of each pass for the kept names, and
// the directory named in the lines as it was given.
#include "cli.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The job's keeping fields point here: the directory as the program names it, the suffix of
// the pass under way, and the buffer of a kept file's name. Taken once, for the whole run.
PSZ pszKeepDir = nullptr;
CHAR achSuffix[32] = "";
PSZ pszKept = nullptr;
// The directory as the lines name it: the argument as given, or the program's name of it.
std::string shownDir;
BOOL fShownAsHost = FALSE;

PCSZ SIDEWORD(USHORT usSide)
{
    return usSide == 1 ? "first" : "second";
}

// A side's directory as the pass qualifies it, into pszDir (a drive's root as "C:\"), with
// pszText a buffer for the qualification, which changes its text. FALSE when the side cannot
// be qualified: the pass then refuses it and says why.
BOOL SIDEDIRECTORY(PCSZ pszSide, PSZ pszText, PSZ pszDir)
{
    std::strcpy(pszText, pszSide);
    if (SYNCHQUALIFY(pszText, pszDir) != NO_ERROR) {
        return FALSE;
    }
    PSZ pszLast = std::strrchr(pszDir, '\\');
    if (!pszLast) {
        return FALSE;
    }
    pszLast[pszLast == pszDir + 2 && pszDir[1] == ':' ? 1 : 0] = '\0';
    return TRUE;
}

// Whether the keeping directory lies within the side's directory; FALSE where either cannot
// be told (the pass says what is wrong with a side).
BOOL KEEPWITHIN(PSYNCHJOB pjob, USHORT usSide, PSZ pszText, PSZ pszDir)
{
    BOOL fWithin = FALSE;
    return SIDEDIRECTORY(usSide == 1 ? pjob->pszDir1 : pjob->pszDir2, pszText, pszDir) &&
           Os2QueryWithin(pszKeepDir, pszDir, &fWithin) == NO_ERROR && fWithin;
}

} // namespace

BOOL CLIKEEPIN(PSYNCHJOB pjob, PCSZ pszArgument, PCSZ pszName, BOOL fProgramName)
{
    shownDir = fProgramName ? pszName : pszArgument;
    while (shownDir.size() > 1 && shownDir.back() == '/') {
        shownDir.pop_back();
    }
    fShownAsHost = !fProgramName;
    pszKeepDir = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    pszKept = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    if (!pszKeepDir || !pszKept) {
        CLISAYMESSAGE(nullptr, ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM);
        return FALSE;
    }
    std::strcpy(pszKeepDir, pszName);
    DIRIDENTITY did;
    USHORT usRC = Os2QueryDirIdentity(pszKeepDir, &did);
    // A directory that is not there is a path that leads nowhere, not a missing file.
    if (usRC == ERROR_FILE_NOT_FOUND) {
        usRC = ERROR_PATH_NOT_FOUND;
    }
    if (usRC != NO_ERROR) {
        CliLine line;
        CLIKEEPDIR(line).Text(": the directory for replaced files (--backup-dir) cannot be used: ")
            .Message(usRC, MSGSRC_SYSTEM)
            .Say();
        return FALSE;
    }
    pszKept[0] = '\0';
    pjob->pszKeepDir = pszKeepDir;
    pjob->pszKeepSuffix = achSuffix;
    pjob->pszKept = pszKept;
    return TRUE;
}

// A kept file's name carries the pass's local time to the second, as in
// "REPORT.TXT.2026-12-01-091402": names sort by time, and a second pass within the same
// second gets "-2" from the copy rather than a name of its own here.
BOOL CLIKEEPFORPASS(PSYNCHJOB pjob)
{
    auto pszText = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    auto pszDir = static_cast<PSZ>(Os2HeapAlloc(Os2QueryMaxPath()));
    USHORT usWithin = 0;
    if (pszText && pszDir) {
        usWithin = KEEPWITHIN(pjob, 1, pszText, pszDir) ? 1 : KEEPWITHIN(pjob, 2, pszText, pszDir) ? 2 : 0;
    }
    if (pszText) {
        Os2HeapFree(pszText);
    }
    if (pszDir) {
        Os2HeapFree(pszDir);
    }
    if (usWithin != 0) {
        CliLine line;
        CLIKEEPDIR(line).Text(": the directory for replaced files lies within the ").Text(SIDEWORD(usWithin)).Text(" side, ");
        CLISIDE(line, pjob, usWithin).Text("; it must lie outside both sides. Nothing was copied for this pair.").Say();
        return FALSE;
    }
    DATETIME now = {};
    DosGetDateTime(&now);
    std::snprintf(achSuffix, sizeof achSuffix, ".%04u-%02u-%02u-%02u%02u%02u", unsigned(now.year), unsigned(now.month),
                  unsigned(now.day), unsigned(now.hours), unsigned(now.minutes), unsigned(now.seconds));
    return TRUE;
}

CliLine &CLIKEEPDIR(CliLine &line)
{
    return fShownAsHost ? line.Host(shownDir) : line.Text(shownDir);
}

CliLine &CLIKEPTAS(CliLine &line, PCSZ pszKeptName)
{
    const char chSeparator = fShownAsHost ? '/' : '\\';
    CLIKEEPDIR(line);
    if (shownDir.empty() || shownDir.back() != chSeparator) {
        line.Text(fShownAsHost ? "/" : "\\");
    }
    return line.Text(pszKeptName);
}

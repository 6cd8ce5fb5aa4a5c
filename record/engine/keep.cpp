// The copies of a job that keeps the files that its copies replace (pszKeepDir): the copy
// that keeps the replaced file first, what its report says of it, and a preview's foresight
// of it.
#include <cstdio>

#include "internal.h"

COPYKEEP synch::KeepInto(PSYNCHJOB pjob, PSZ pszKept, USHORT cbKept)
{
    return COPYKEEP{pjob->pszKeepDir, pjob->pszKeepSuffix, pszKept, cbKept, FALSE};
}

void synch::NoteKept(SYNCHREPORTINFO &info, USHORT usRC, const COPYKEEP &keep)
{
    info.fKept = usRC == NO_ERROR && keep.pszKept[0] != '\0';
    info.pszKept = info.fKept ? keep.pszKept : nullptr;
    info.fKeepFailed = keep.fKeepFailed;
}

// SYNCHCOPYKEEPING: the copy through Os2CopyKeeping, the kept name into the job's pszKept;
// the report tells the name, or that the copy failed as the file could not be kept.
USHORT SYNCHCOPYKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect)
{
    COPYKEEP keep = synch::KeepInto(pjob, pjob->pszKept, Os2QueryMaxPath());
    USHORT rc = Os2CopyKeeping(pszSource, pszTarget, pExpect, &keep);
    synch::NoteKept(pjob->report, rc, keep);
    return rc;
}

// SYNCHFORESEEKEEPING: a replaced file is kept as a copy would put a file into the keeping
// directory, under its name and the suffix, so the preview asks what such a copy would meet
// (a directory that cannot be written, an entry of that name that is no file). The name's
// "-2" where it is taken cannot be foreseen and needs none. A kept name that does not fit
// the maximum path length answers 206, as the copy would.
USHORT SYNCHFORESEEKEEPING(PSYNCHJOB pjob, PSZ pszSource, PSZ pszTarget, PUSHORT pusForeseen)
{
    const USHORT cbMaxPath = Os2QueryMaxPath();
    auto pszKeptPath = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    USHORT rc = ERROR_NOT_ENOUGH_MEMORY;
    if (pszKeptPath) {
        const size_t cchDir = strlen(pjob->pszKeepDir);
        PCSZ pszSeparator = cchDir > 0 && pjob->pszKeepDir[cchDir - 1] == '\\' ? "" : "\\";
        const int cch = snprintf(pszKeptPath, cbMaxPath, "%s%s%s%s", pjob->pszKeepDir, pszSeparator,
                                 synch::LastComponent(pszTarget), pjob->pszKeepSuffix);
        rc = cch < 0 || cch >= cbMaxPath ? ERROR_FILENAME_EXCED_RANGE
                                         : Os2ForeseeCopy(pszSource, pszKeptPath, pusForeseen);
        Os2HeapFree(pszKeptPath);
    }
    pjob->report.fKept = rc == NO_ERROR;
    pjob->report.fKeepFailed = rc != NO_ERROR;
    return rc;
}

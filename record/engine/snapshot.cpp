// The snapshot of the second side: its files' names and stamps, looked up by name.
#include <cstring>

#include <kestrel.h>

#include "engine.h"
#include "internal.h"

namespace {

// Releases the first cEntries entries of a table, each with its name buffer if it still
// has one; the table itself stays.
void ReleaseEntries(PSNAPENTRY *apEntries, USHORT cEntries)
{
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName)
            Os2HeapFree(apEntries[i]->pszName);
        Os2HeapFree(apEntries[i]);
        apEntries[i] = nullptr;
    }
}

// Makes the entry of one listed file. A name buffer has the maximum path length; a name
// that does not fit in it (possible only with a maximum path length below 256) gets a
// buffer of its own length instead, so that the file is kept and any copy of it is
// refused with 206 where its path is built, not lost from the pass in silence.
PSNAPENTRY MakeEntry(const FILEFINDBUF &findbuf, USHORT cbMaxPath)
{
    auto pEntry = static_cast<PSNAPENTRY>(Os2HeapAlloc(sizeof(SNAPENTRY)));
    if (!pEntry)
        return nullptr;
    size_t cbName = strlen(findbuf.achName) + 1;
    if (cbName < cbMaxPath)
        cbName = cbMaxPath;
    pEntry->pszName = static_cast<PSZ>(Os2HeapAlloc(static_cast<ULONG>(cbName)));
    if (!pEntry->pszName) {
        Os2HeapFree(pEntry);
        return nullptr;
    }
    strcpy(pEntry->pszName, findbuf.achName);
    pEntry->fdateLastWrite = findbuf.fdateLastWrite;
    pEntry->ftimeLastWrite = findbuf.ftimeLastWrite;
    pEntry->cbFile = findbuf.cbFile;
    return pEntry;
}

// Adds the entry of one listed file behind the *pcEntries already made. A 257th one fails
// the snapshot with message 1, an entry that cannot be allocated with 8; either way the
// entries made so far are released and usRC and usMsgSource say why.
bool AddEntry(PSYNCHJOB pjob, const FILEFINDBUF &findbuf, USHORT cbMaxPath, PSNAPENTRY *apEntries,
              PUSHORT pcEntries)
{
    if (*pcEntries == SNAP_MAX_ENTRIES) {
        pjob->usRC = 1;
        pjob->usMsgSource = MSGSRC_LIBRARY;
        ReleaseEntries(apEntries, *pcEntries);
        return false;
    }
    PSNAPENTRY pEntry = MakeEntry(findbuf, cbMaxPath);
    if (!pEntry) {
        pjob->usRC = ERROR_NOT_ENOUGH_MEMORY;
        ReleaseEntries(apEntries, *pcEntries);
        return false;
    }
    apEntries[(*pcEntries)++] = pEntry;
    return true;
}

} // namespace

// SYNCHSNAPSHOT: lists the ordinary files of the second side (pszSpec2) that take part in
// the pass, those whose names the first side's pattern matches as well, into the table and
// stores their number; the limit of 256 counts these alone. Answers 1 when the snapshot is
// built (usRC then holds 18), 0 when it is not: usRC and usMsgSource say why and nothing
// but the table stays allocated. An entry or name buffer that cannot be allocated fails
// the snapshot with 8, as a table that cannot be allocated fails the pass.
USHORT SYNCHSNAPSHOT(PSYNCHJOB pjob, PSNAPENTRY *apEntries, PUSHORT pcEntries)
{
    HDIR hdir = HDIR_SYSTEM;
    USHORT cSearch = 1;
    FILEFINDBUF findbuf;
    pjob->usMsgSource = MSGSRC_SYSTEM;
    pjob->usRC = DosFindFirst2(pjob->pszSpec2, &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch,
                               FIL_STANDARD, 0);
    if (pjob->usRC != NO_ERROR && pjob->usRC != ERROR_NO_MORE_FILES)
        return 0;

    USHORT cbMaxPath = synch::MaxPath();
    USHORT cEntries = 0;
    while (pjob->usRC == NO_ERROR) {
        if (synch::TakesPart(pjob, findbuf.achName) && !AddEntry(pjob, findbuf, cbMaxPath, apEntries, &cEntries))
            return 0;
        cSearch = 1;
        pjob->usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
        if (pjob->usRC != NO_ERROR && pjob->usRC != ERROR_NO_MORE_FILES) {
            ReleaseEntries(apEntries, cEntries);
            return 0;
        }
    }
    *pcEntries = cEntries;
    return 1;
}

// SYNCHLOOKUP: answers the index of the unconsumed entry named pszName, or cEntries when
// there is none. Names are matched as the platform resolves them: an exact match first,
// else one that differs only in the case of a to z, so that a file whose name the two
// listings spell in different case is compared instead of being taken for missing.
USHORT SYNCHLOOKUP(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries)
{
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName && strcmp(apEntries[i]->pszName, pszName) == 0)
            return i;
    }
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName && synch::SameFolded(apEntries[i]->pszName, pszName))
            return i;
    }
    return cEntries;
}

// SYNCHCONSUME: marks entry iEntry as dealt with: its name buffer goes and it matches no
// name from then on.
VOID SYNCHCONSUME(PSNAPENTRY *apEntries, USHORT iEntry)
{
    Os2HeapFree(apEntries[iEntry]->pszName);
    apEntries[iEntry]->pszName = nullptr;
}

// SYNCHRELEASE: releases the entries 0 to cEntries - 1 with their name buffers, then the
// table.
VOID SYNCHRELEASE(PSNAPENTRY *apEntries, USHORT cEntries)
{
    ReleaseEntries(apEntries, cEntries);
    Os2HeapFree(apEntries);
}

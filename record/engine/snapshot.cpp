// The snapshot of the second side: its files' names and stamps, looked up by name.
#include <cstring>

#include <kestrel.h>

#include "internal.h"

namespace {

// Releases the first cEntries entries of a table, each with its name buffer if it still
// has one; the table itself stays.
void ReleaseEntries(PSNAPENTRY *apEntries, USHORT cEntries)
{
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName)
            Os2HeapFree(apEntries[i]->pszName);
        if (apEntries[i]->pszFirstName)
            Os2HeapFree(apEntries[i]->pszFirstName);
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
    pEntry->pszFirstName = nullptr;
    return pEntry;
}

// Adds the entry of one listed file behind the *pcEntries already made. A 257th one fails
// the snapshot with LIBMSG_TOO_MANY_FILES, an entry that cannot be allocated with 8; either
// way the entries made so far are released and usRC and usMsgSource say why.
bool AddEntry(PSYNCHJOB pjob, const FILEFINDBUF &findbuf, USHORT cbMaxPath, PSNAPENTRY *apEntries,
              PUSHORT pcEntries)
{
    if (*pcEntries == SNAP_MAX_ENTRIES) {
        pjob->usRC = LIBMSG_TOO_MANY_FILES;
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
// the snapshot with 8, as a table that cannot be allocated fails the pass. For a client that
// asks for more (fExplain), each name that does not take part is told as a name left alone,
// and the files that take part are counted into cSecondFiles, all of them where there are
// too many, so that the refusal can say how many.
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

    USHORT cbMaxPath = Os2QueryMaxPath();
    USHORT cEntries = 0;
    ULONG cBeyond = 0;
    while (pjob->usRC == NO_ERROR) {
        if (!synch::TakesPart(pjob, findbuf.achName)) {
            if (!SYNCHLEFT(pjob, synch::LeftAlone(findbuf.achName, 2, LEFT_NOT_MATCHED))) {
                ReleaseEntries(apEntries, cEntries);
                return 0;
            }
        } else if (cEntries == SNAP_MAX_ENTRIES && pjob->fExplain) {
            ++cBeyond;
        } else if (!AddEntry(pjob, findbuf, cbMaxPath, apEntries, &cEntries)) {
            return 0;
        }
        cSearch = 1;
        pjob->usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
        if (pjob->usRC != NO_ERROR && pjob->usRC != ERROR_NO_MORE_FILES) {
            ReleaseEntries(apEntries, cEntries);
            return 0;
        }
    }
    pjob->cSecondFiles = cEntries + cBeyond;
    if (cBeyond != 0) {
        pjob->usRC = LIBMSG_TOO_MANY_FILES;
        pjob->usMsgSource = MSGSRC_LIBRARY;
        ReleaseEntries(apEntries, cEntries);
        return 0;
    }
    *pcEntries = cEntries;
    return 1;
}

namespace {

// Asks the first side's directory which of its listed names one entry's name reaches there,
// and keeps that name in the entry where the platform's rule would not pair the two. A name
// whose path does not fit the maximum path length, or that reaches nothing, keeps none; nor
// does one without a letter beyond a to z that has two cases, which is not asked about.
USHORT AskAboutEntry(PSZ pszDir1, PSNAPENTRY pEntry, PSZ pszPath, PSZ pszListed, USHORT cbMaxPath)
{
    if (!synch::FoldsWider(pEntry->pszName))
        return NO_ERROR;  // the first side can hold it only under a name that pairs with it
    USHORT rc = synch::QueryListedName(pszDir1, pEntry->pszName, pszPath, pszListed, cbMaxPath);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_FILENAME_EXCED_RANGE)
        return NO_ERROR;
    if (rc != NO_ERROR || Os2CompareNames(pszListed, pEntry->pszName) == 0)
        return rc;
    pEntry->pszFirstName = static_cast<PSZ>(Os2HeapAlloc(static_cast<ULONG>(strlen(pszListed) + 1)));
    if (!pEntry->pszFirstName)
        return ERROR_NOT_ENOUGH_MEMORY;
    strcpy(pEntry->pszFirstName, pszListed);
    return NO_ERROR;
}

} // namespace

// SYNCHFIRSTNAMES: finds the unconsumed entries whose files the first side's file system
// holds under another listed name than the platform's rule would pair them with (exFAT holds
// café.txt as CAFÉ.TXT, where the platform folds a to z alone), and keeps that name in the
// entry (pszFirstName), so that the pass compares the two files instead of copying each over
// as missing. pszDir1 is the first side's directory part. One question per entry; the
// platform answers it from the listing that the walk reads as well, and asks the host itself
// only about a name that its rule leaves without a pair. Answers 0, 8 when a buffer cannot
// be had, or the code of a question that could not be answered (the first side cannot be
// read).
USHORT SYNCHFIRSTNAMES(PSZ pszDir1, PSNAPENTRY *apEntries, USHORT cEntries)
{
    USHORT iFirst = 0;
    while (iFirst < cEntries && !apEntries[iFirst]->pszName)
        ++iFirst;
    if (iFirst == cEntries)
        return NO_ERROR;
    USHORT cbMaxPath = Os2QueryMaxPath();
    auto pszPath = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    auto pszListed = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    USHORT rc = pszPath && pszListed ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
    for (USHORT i = iFirst; rc == NO_ERROR && i < cEntries; ++i) {
        if (apEntries[i]->pszName)
            rc = AskAboutEntry(pszDir1, apEntries[i], pszPath, pszListed, cbMaxPath);
    }
    if (pszPath)
        Os2HeapFree(pszPath);
    if (pszListed)
        Os2HeapFree(pszListed);
    return rc;
}

// SYNCHLOOKUPLISTED: answers the index of the unconsumed entry that the second side lists
// as pszName, or cEntries when there is none. Names are matched as the platform resolves
// them: an exact match first, else one that differs only in the case of a to z, so that a
// file whose name the two listings spell in different case is compared instead of being
// taken for missing.
USHORT SYNCHLOOKUPLISTED(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries)
{
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName && strcmp(apEntries[i]->pszName, pszName) == 0)
            return i;
    }
    for (USHORT i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName && Os2CompareNames(apEntries[i]->pszName, pszName) == 0)
            return i;
    }
    return cEntries;
}

// SYNCHLOOKUP: answers the index of the unconsumed entry that pairs with the first-side
// name pszName, or cEntries when there is none: the entry of that name (SYNCHLOOKUPLISTED),
// else one whose file the first side's file system holds as pszName (SYNCHFIRSTNAMES).
USHORT SYNCHLOOKUP(PSZ pszName, USHORT cEntries, PSNAPENTRY *apEntries)
{
    USHORT i = SYNCHLOOKUPLISTED(pszName, cEntries, apEntries);
    if (i < cEntries)
        return i;
    for (i = 0; i < cEntries; ++i) {
        if (apEntries[i]->pszName && apEntries[i]->pszFirstName &&
            Os2CompareNames(apEntries[i]->pszFirstName, pszName) == 0)
            return i;
    }
    return cEntries;
}

// SYNCHCONSUME: marks entry iEntry as dealt with: its name buffers go and it matches no
// name from then on.
VOID SYNCHCONSUME(PSNAPENTRY *apEntries, USHORT iEntry)
{
    Os2HeapFree(apEntries[iEntry]->pszName);
    apEntries[iEntry]->pszName = nullptr;
    if (apEntries[iEntry]->pszFirstName)
        Os2HeapFree(apEntries[iEntry]->pszFirstName);
    apEntries[iEntry]->pszFirstName = nullptr;
}

// SYNCHRELEASE: releases the entries 0 to cEntries - 1 with their name buffers, then the
// table.
VOID SYNCHRELEASE(PSNAPENTRY *apEntries, USHORT cEntries)
{
    ReleaseEntries(apEntries, cEntries);
    Os2HeapFree(apEntries);
}

// The worker thread's pass over one pair of directories, and its start.
#include <cstring>

#include <kestrel.h>

#include "engine.h"
#include "internal.h"

namespace {

// Qualifies one side into its search specification and its directory part.
USHORT QualifySide(PSZ pszDir, PSZ pszSpec)
{
    USHORT rc = SYNCHQUALIFY(pszDir, pszSpec);
    if (rc != NO_ERROR)
        return rc;
    SPLITFN(pszSpec, pszDir, 3, 1);
    return NO_ERROR;
}

// A directory part as a path that names the directory itself: the root's bare drive
// ("C:") would name the drive's current directory, so it becomes "C:\".
PSZ DirectoryPath(PSZ pszDir, CHAR achRoot[4])
{
    if (pszDir[0] && pszDir[1] == ':' && pszDir[2] == '\0') {
        achRoot[0] = pszDir[0];
        achRoot[1] = ':';
        achRoot[2] = '\\';
        achRoot[3] = '\0';
        return achRoot;
    }
    return pszDir;
}

// Refuses a pair whose two sides are the same: equal specifications when a to z are
// folded, or two directory parts that are one host directory under two spellings (another
// drive mapped onto it, a link), so that no file is ever copied onto itself. Answers 0,
// or the code for UM_PATHFAILED with usMsgSource set to go with it.
USHORT CheckSidesDiffer(PSYNCHJOB pjob)
{
    if (synch::SameFolded(pjob->pszSpec1, pjob->pszSpec2)) {
        pjob->usMsgSource = MSGSRC_LIBRARY;
        return 2;
    }
    CHAR achRoot1[4], achRoot2[4];
    BOOL fSame = FALSE;
    USHORT rc = Os2ComparePaths(DirectoryPath(pjob->pszDir1, achRoot1), DirectoryPath(pjob->pszDir2, achRoot2),
                                &fSame);
    if (rc != NO_ERROR)
        return rc;
    if (fSame) {
        pjob->usMsgSource = MSGSRC_LIBRARY;
        return 2;
    }
    return NO_ERROR;
}

// The outcome of looking a name up on the other side.
enum class Found { Yes, No, Failed };

// Looks for the ordinary file pszName in directory pszDir with a search of its own, so
// that the scan's search is left alone; its stamps land in findbuf. A name that the
// search would take as a pattern is checked against each match. A path that does not
// fit counts as absent: the copy that follows refuses it with 206.
Found FindOnSide(PSZ pszDir, PSZ pszName, FILEFINDBUF &findbuf, PUSHORT pusRC)
{
    USHORT cbMaxPath = synch::MaxPath();
    auto pszPath = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    if (!pszPath) {
        *pusRC = ERROR_NOT_ENOUGH_MEMORY;
        return Found::Failed;
    }
    if (!synch::JoinPath(pszPath, cbMaxPath, pszDir, pszName)) {
        Os2HeapFree(pszPath);
        return Found::No;
    }
    HDIR hdir = HDIR_CREATE;
    USHORT cSearch = 1;
    USHORT rc = DosFindFirst(pszPath, &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch, 0);
    while (rc == NO_ERROR && !synch::SameFolded(findbuf.achName, pszName)) {
        cSearch = 1;
        rc = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
    }
    if (hdir != HDIR_CREATE)
        DosFindClose(hdir);
    Os2HeapFree(pszPath);
    if (rc == NO_ERROR)
        return Found::Yes;
    if (rc == ERROR_NO_MORE_FILES || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return Found::No;
    *pusRC = rc;
    return Found::Failed;
}

// No copy: the two files lie in the same minute.
constexpr USHORT NO_COPY = 0;

// The copy that two stamps call for: from the first side's file when it is newer, from
// the second side's when it is, none within the same minute.
USHORT DirectionByStamps(const FILEFINDBUF &first, FDATE fdateSecond, FTIME ftimeSecond)
{
    switch (CHECKDATES(first.fdateLastWrite, first.ftimeLastWrite, fdateSecond, ftimeSecond)) {
    case DATES_FIRST_OLDER:
        return DIR_SECOND_TO_FIRST;
    case DATES_FIRST_NEWER:
        return DIR_FIRST_TO_SECOND;
    default:
        return NO_COPY;
    }
}

// One pass: the stages run in order and the first failure ends the pass.
class Pass {
public:
    explicit Pass(PSYNCHJOB pjob) : m_pjob(pjob) {}

    void Run()
    {
        if (!Validate() || !Snapshot())
            return;
        if (!Scan() || !Leftovers())
            return;
        End(UM_SYNCHDONE);
    }

private:
    bool Validate()
    {
        m_pjob->usMsgSource = MSGSRC_SYSTEM;
        USHORT rc = QualifySide(m_pjob->pszDir1, m_pjob->pszSpec1);
        if (rc == NO_ERROR)
            rc = QualifySide(m_pjob->pszDir2, m_pjob->pszSpec2);
        if (rc == NO_ERROR)
            rc = CheckSidesDiffer(m_pjob);
        if (rc == NO_ERROR)
            return true;
        m_pjob->usRC = rc;
        End(UM_PATHFAILED);
        return false;
    }

    bool Snapshot()
    {
        m_apEntries = static_cast<PSNAPENTRY *>(Os2HeapAlloc(SNAP_MAX_ENTRIES * sizeof(PSNAPENTRY)));
        if (!m_apEntries) {
            m_pjob->usRC = ERROR_NOT_ENOUGH_MEMORY;
            End(UM_PREPFAILED);
            return false;
        }
        if (!SYNCHSNAPSHOT(m_pjob, m_apEntries, &m_cEntries)) {
            End(UM_PREPFAILED);
            return false;
        }
        // Where the two specifications end alike, a name missing from the snapshot is
        // missing from the second side. Where they do not, a file may be there that the
        // second side's pattern passed over; it is looked up before anything is copied
        // over it, and the same holds the other way round for the leftovers.
        m_fLookUpOtherSide = !synch::SameFolded(synch::LastComponent(m_pjob->pszSpec1),
                                                synch::LastComponent(m_pjob->pszSpec2));
        return true;
    }

    // Walks the first side and copies each file the way the stamps say. After a failed
    // copy the walk goes on with the next file, so every first-side file gets its
    // comparison and no snapshot entry is left unconsumed for a leftover copy over it.
    bool Scan()
    {
        HDIR hdir = HDIR_SYSTEM;
        USHORT cSearch = 1;
        FILEFINDBUF findbuf;
        m_pjob->usRC = DosFindFirst2(m_pjob->pszSpec1, &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch,
                                     FIL_STANDARD, 0);
        while (m_pjob->usRC == NO_ERROR) {
            if (synch::Cancelled(m_pjob))
                return true;
            if (!DecideFirstSideFile(findbuf))
                return Abandon();
            cSearch = 1;
            m_pjob->usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
        }
        if (m_pjob->usRC != ERROR_NO_MORE_FILES) {
            End(UM_SCANFAILED);
            return false;
        }
        return true;
    }

    bool DecideFirstSideFile(const FILEFINDBUF &first)
    {
        PSZ pszName = const_cast<PSZ>(first.achName);
        USHORT i = SYNCHLOOKUP(pszName, m_cEntries, m_apEntries);
        USHORT usDirection = DIR_FIRST_TO_SECOND;
        if (i < m_cEntries) {
            usDirection = DirectionByStamps(first, m_apEntries[i]->fdateLastWrite, m_apEntries[i]->ftimeLastWrite);
        } else if (m_fLookUpOtherSide) {
            FILEFINDBUF second;
            USHORT rc = NO_ERROR;
            switch (FindOnSide(m_pjob->pszDir2, pszName, second, &rc)) {
            case Found::Yes:
                usDirection = DirectionByStamps(first, second.fdateLastWrite, second.ftimeLastWrite);
                break;
            case Found::No:
                break;
            case Found::Failed:
                return SYNCHFAILED(m_pjob, rc);
            }
        }
        bool fWindowThere = usDirection == NO_COPY || SYNCHCOPY(m_pjob, pszName, usDirection);
        if (i < m_cEntries)
            SYNCHCONSUME(m_apEntries, i);
        return fWindowThere;
    }

    // Copies what the scan did not meet, in the second side's listing order. A failed
    // copy here does not end the phase.
    bool Leftovers()
    {
        for (USHORT j = 0; j < m_cEntries; ++j) {
            if (synch::Cancelled(m_pjob))
                break;
            PSZ pszName = m_apEntries[j]->pszName;
            if (!pszName)
                continue;
            USHORT usDirection = DIR_SECOND_TO_FIRST;
            if (m_fLookUpOtherSide) {
                FILEFINDBUF first;
                USHORT rc = NO_ERROR;
                switch (FindOnSide(m_pjob->pszDir1, pszName, first, &rc)) {
                case Found::Yes:
                    usDirection = DirectionByStamps(first, m_apEntries[j]->fdateLastWrite,
                                                    m_apEntries[j]->ftimeLastWrite);
                    break;
                case Found::No:
                    break;
                case Found::Failed:
                    if (!SYNCHFAILED(m_pjob, rc))
                        return Abandon();
                    continue;
                }
            }
            if (usDirection != NO_COPY && !SYNCHCOPY(m_pjob, pszName, usDirection))
                return Abandon();
        }
        return true;
    }

    // Posts the pass's ending notification, the last message it posts, and releases the
    // snapshot. A post that fails changes nothing: the window is gone and the thread ends.
    void End(USHORT msg)
    {
        WinPostMsg(m_pjob->hwndClient, msg, MPVOID, MPVOID);
        ReleaseSnapshot();
    }

    // The window is gone (a post failed): the pass stops where it is, without an ending
    // notification that nobody could take.
    bool Abandon()
    {
        ReleaseSnapshot();
        return false;
    }

    void ReleaseSnapshot()
    {
        if (!m_apEntries)
            return;
        SYNCHRELEASE(m_apEntries, m_cEntries);
        m_apEntries = nullptr;
        m_cEntries = 0;
    }

    PSYNCHJOB m_pjob;
    PSNAPENTRY *m_apEntries = nullptr;
    USHORT m_cEntries = 0;
    bool m_fLookUpOtherSide = false;
};

} // namespace

// SYNCHQUALIFY: qualifies the text of one side, as typed or read from a list file, into
// its full search specification in pszSpec: a directory with "*.*" behind it, a wildcard
// pattern or an existing file as PARSEFILENAME writes it. A text that names nothing that
// exists is refused with 3, so that a mistyped last directory is never taken for a file
// name in its parent and the parent synchronised instead. Answers PARSEFILENAME's
// refusal, or 206 when the directory with "*.*" does not fit the maximum path length;
// nothing is written past pszSpec.
USHORT SYNCHQUALIFY(PSZ pszText, PSZ pszSpec)
{
    USHORT usKind = PATH_INVALID;
    USHORT rc = PARSEFILENAME(pszText, pszSpec, &usKind);
    if (rc != NO_ERROR)
        return rc;
    if (usKind == PATH_NEWFILE)
        return ERROR_PATH_NOT_FOUND;
    if (usKind == PATH_DIRECTORY) {
        size_t cchSpec = strlen(pszSpec);
        if (cchSpec + sizeof "*.*" > synch::MaxPath())
            return ERROR_FILENAME_EXCED_RANGE;
        memcpy(pszSpec + cchSpec, "*.*", sizeof "*.*");
    }
    return NO_ERROR;
}

// SYNCHTHREAD: the body of the worker thread, one pass over the pair in the job. Ends
// itself after exactly one ending notification (UM_PATHFAILED, UM_PREPFAILED,
// UM_SCANFAILED or UM_SYNCHDONE) and the release of its snapshot. Where the original
// waited on a semaphore after a post that failed, this one stops at once: a failed post
// means the window is gone, and no one would clear the semaphore.
VOID SYNCHTHREAD(PVOID pJob)
{
    {
        Pass pass(static_cast<PSYNCHJOB>(pJob));
        pass.Run();
    }
    DosExit(EXIT_THREAD, 0);
}

// SYNCHSTART: starts a pass over the pair in the job on a worker thread of its own. Clears
// fCancel first, so that a Yes given to a Cancel question still open when the previous
// pass ended never stops this one. The stack block is handed over as the original did; the
// platform gives every thread a stack of its own, so a pass never runs on the stack of a
// worker that has not yet ended. Answers DosCreateThread's code.
USHORT SYNCHSTART(PSYNCHJOB pjob)
{
    std::atomic_ref<USHORT>(pjob->fCancel).store(0);
    TID tid = 0;
    return DosCreateThread(SYNCHTHREAD, pjob, &tid, pjob->pStack, SYNCH_STACK_SIZE);
}

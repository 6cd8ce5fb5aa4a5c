// The copies of a pass made in groups: each is made into its working file in decision order,
// a group is flushed and placed together by the platform's batch, and only then are its
// reports handed to the window one by one, through the usual handshakes, in decision order.
#include <cstdio>

#include "internal.h"

namespace synch {

namespace {

// Where a group ends: at a count of reports, at a total of bytes, and after a time, so that
// large files and slow disks do not hold lines back: while copies complete, the log stands
// still for no longer than about a quarter of a second (the time, then the group's flush).
constexpr USHORT kGroupEntries = 256;
constexpr ULONG kGroupBytes = 32UL << 20;
constexpr ULONG kGroupMilliseconds = 150;

} // namespace

// One report of a group, in decision order: a copy, with its code where it failed before it
// was staged, or a name left alone. The names are kept, as the listing and the snapshot
// that they come from move on. Where the job keeps replaced files, a copy's request lives
// here until the batch has placed it, and with it the name its replaced file was kept under.
struct GroupEntry {
    BOOL fCopy;
    BOOL fStaged;  // its code comes from the batch's flush
    USHORT usRC;
    PULONG pcMade; // counts the copy once it is made, where given
    SYNCHREPORTINFO info;
    CHAR achName[CCHMAXPATHCOMP];
    CHAR achOther[CCHMAXPATHCOMP];
    COPYKEEP keep;
    CHAR achKept[CCHMAXPATHCOMP];
};

CopyGroup::CopyGroup(PSYNCHJOB pjob) : m_pjob(pjob) {}

CopyGroup::~CopyGroup()
{
    if (m_hcb)
        Os2CloseCopyBatch(m_hcb);
    if (m_aEntries)
        Os2HeapFree(m_aEntries);
    if (m_ausRC)
        Os2HeapFree(m_ausRC);
}

// The table of reports and the batch are taken at the first copy of the pass. Where either
// cannot be had, the pass makes its copies one by one as a single copy is made.
bool CopyGroup::Ready()
{
    if (m_hcb)
        return true;
    if (m_fUnavailable)
        return false;
    m_aEntries = static_cast<GroupEntry *>(Os2HeapAlloc(kGroupEntries * sizeof(GroupEntry)));
    m_ausRC = static_cast<PUSHORT>(Os2HeapAlloc(kGroupEntries * sizeof(USHORT)));
    if (m_aEntries && m_ausRC && Os2OpenCopyBatch(&m_hcb) == NO_ERROR)
        return true;
    m_hcb = nullptr;
    m_fUnavailable = true;
    return false;
}

GroupEntry &CopyGroup::Add(const SYNCHREPORTINFO &info)
{
    GroupEntry &entry = m_aEntries[m_cEntries++];
    entry = GroupEntry{};
    entry.info = info;
    snprintf(entry.achName, sizeof entry.achName, "%s", info.pszName ? info.pszName : "");
    entry.info.pszName = entry.achName;
    if (info.pszOtherName) {
        snprintf(entry.achOther, sizeof entry.achOther, "%s", info.pszOtherName);
        entry.info.pszOtherName = entry.achOther;
    }
    return entry;
}

bool CopyGroup::Take(USHORT rcBefore, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect,
                     const SYNCHREPORTINFO &info, PULONG pcMade, BOOL &fWindowThere)
{
    fWindowThere = TRUE;
    if (!Ready())
        return false;
    GroupEntry &entry = Add(info);
    entry.fCopy = TRUE;
    entry.pcMade = pcMade;
    COPYBATCHSTATE state{};
    if (rcBefore != NO_ERROR) {
        entry.usRC = rcBefore;
    } else if (m_pjob->pszKeepDir) {
        entry.keep = KeepInto(m_pjob, entry.achKept, sizeof entry.achKept);
        entry.usRC = Os2StageCopyKeeping(m_hcb, pszSource, pszTarget, pExpect, &entry.keep, &state);
    } else {
        entry.usRC = Os2StageCopy(m_hcb, pszSource, pszTarget, pExpect, &state);
    }
    entry.fStaged = rcBefore == NO_ERROR && entry.usRC == NO_ERROR;
    if (rcBefore != NO_ERROR)
        Os2QueryCopyBatch(m_hcb, &state);
    // A copy that failed before it was staged ends its group: the copies before it are
    // finished and reported, then its failure, and the worker is held until the user has
    // seen it before it starts another copy.
    if (!entry.fStaged)
        fWindowThere = End();
    else if (state.fFlushNow || state.cStaged >= state.cMaxStaged || state.cbStaged >= kGroupBytes ||
        state.msStaged >= kGroupMilliseconds || m_cEntries == kGroupEntries)
        fWindowThere = End();
    return true;
}

BOOL CopyGroup::Tell(const SYNCHREPORTINFO &info)
{
    if (m_cEntries == 0 || !m_pjob->fExplain || m_pjob->fCountLeft)
        return SYNCHLEFT(m_pjob, info);
    Add(info);
    COPYBATCHSTATE state{};
    Os2QueryCopyBatch(m_hcb, &state);
    if (state.msStaged >= kGroupMilliseconds || m_cEntries == kGroupEntries)
        return End();
    return TRUE;
}

// A Cancel question open (semHold set) ends the group before the worker comes to rest, so
// that the copies made so far are finished and shown while the user decides.
BOOL CopyGroup::HoldBeforeCopy()
{
    if (m_cEntries != 0 && DosSemWait(&m_pjob->semHold, SEM_IMMEDIATE_RETURN) != NO_ERROR && !End())
        return FALSE;
    DosSemWait(&m_pjob->semHold, SEM_INDEFINITE_WAIT);
    return TRUE;
}

// Flushes and places the staged copies together, then hands over every report of the group
// in decision order. A copy's line is handed over only once its file, its placement and its
// directory are on disk.
BOOL CopyGroup::End()
{
    if (m_cEntries == 0)
        return TRUE;
    USHORT cStaged = 0;
    for (USHORT i = 0; i < m_cEntries; ++i)
        cStaged += m_aEntries[i].fStaged ? 1 : 0;
    Os2FlushCopies(m_hcb, m_ausRC, cStaged);
    USHORT cEntries = m_cEntries;
    m_cEntries = 0;
    USHORT iStaged = 0;
    for (USHORT i = 0; i < cEntries; ++i) {
        GroupEntry &entry = m_aEntries[i];
        if (!entry.fCopy) {
            if (!SYNCHLEFT(m_pjob, entry.info))
                return FALSE;
            continue;
        }
        USHORT rc = entry.fStaged ? m_ausRC[iStaged++] : entry.usRC;
        m_fLastMade = rc == NO_ERROR;
        if (entry.fStaged && m_pjob->pszKeepDir)
            NoteKept(entry.info, rc, entry.keep);
        if (!SYNCHREPORTCOPY(m_pjob, entry.info, rc, entry.pcMade))
            return FALSE;
    }
    return TRUE;
}

} // namespace synch

// The worker thread's pass over one pair of directories, and the qualification of a side.
#include <cstring>

#include <kestrel.h>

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
    if (Os2CompareNames(pjob->pszSpec1, pjob->pszSpec2) == 0) {
        pjob->usMsgSource = MSGSRC_LIBRARY;
        return LIBMSG_SAME_DIRECTORY;
    }
    // Two sides that a walk reached as two directories are two: each is listed only while
    // its path still leads to the directory walked to (IdentityBeforeListing).
    constexpr DIRIDENTITY none{};
    if (memcmp(&pjob->didWalked1, &none, sizeof none) != 0 && memcmp(&pjob->didWalked2, &none, sizeof none) != 0 &&
        memcmp(&pjob->didWalked1, &pjob->didWalked2, sizeof none) != 0)
        return NO_ERROR;
    CHAR achRoot1[4], achRoot2[4];
    BOOL fSame = FALSE;
    USHORT rc = Os2ComparePaths(DirectoryPath(pjob->pszDir1, achRoot1), DirectoryPath(pjob->pszDir2, achRoot2),
                                &fSame);
    if (rc != NO_ERROR)
        return rc;
    if (fSame) {
        pjob->usMsgSource = MSGSRC_LIBRARY;
        return LIBMSG_SAME_DIRECTORY;
    }
    return NO_ERROR;
}

// What the decision saw of a copy: the source's directory and the source with the stamp and
// size that its listing gave; the target's directory, whose identity was taken before its
// listing, and the target with the stamp and size that the listing gave, or no target.
COPYEXPECT Expect(const DIRIDENTITY &didSource, FDATE fdateSource, FTIME ftimeSource, ULONG cbSource,
                  const DIRIDENTITY &didTarget)
{
    COPYEXPECT expect{};
    expect.didSource = didSource;
    expect.fdateSource = fdateSource;
    expect.ftimeSource = ftimeSource;
    expect.cbSource = cbSource;
    expect.didTarget = didTarget;
    return expect;
}

COPYEXPECT ExpectOver(COPYEXPECT expect, FDATE fdateTarget, FTIME ftimeTarget, ULONG cbTarget)
{
    expect.fListed = TRUE;
    expect.fdateLastWrite = fdateTarget;
    expect.ftimeLastWrite = ftimeTarget;
    expect.cbFile = cbTarget;
    return expect;
}

// Takes a side's directory identity just before its listing: a directory put in its place
// later is told apart from it, and nothing is copied there. Where a walk reached the side
// (didWalked), the path must still lead to the directory walked to, so that a link or a
// mount put in its place meanwhile never leads the pass outside the tree.
USHORT IdentityBeforeListing(PSZ pszDir, const DIRIDENTITY &didWalked, DIRIDENTITY &did)
{
    CHAR achRoot[4];
    USHORT rc = Os2QueryDirIdentity(DirectoryPath(pszDir, achRoot), &did);
    if (rc != NO_ERROR)
        return rc;
    constexpr DIRIDENTITY none{};
    if (memcmp(&didWalked, &none, sizeof none) != 0 && memcmp(&didWalked, &did, sizeof did) != 0)
        return ERROR_DIR_CHANGED;
    return NO_ERROR;
}

// Qualifies a side that a walk reached: the walk names it in full as the directory of the
// program's that it entered (upper-cased, no "\*.*" behind it), so its specification is that
// directory with "\*.*" behind it, as qualifying would write it, once its path is found to
// lead to the directory walked to. Qualifying it would change into the directory and back,
// which costs more than the pass over a small directory that a walk runs for most pairs. A
// side that is gone is a path not found, as qualifying says.
USHORT QualifyWalkedSide(PSZ pszDir, PSZ pszSpec, const DIRIDENTITY &didWalked)
{
    DIRIDENTITY did;
    USHORT rc = IdentityBeforeListing(pszDir, didWalked, did);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_PATH_NOT_FOUND;
    if (rc != NO_ERROR)
        return rc;
    const size_t cchDir = strlen(pszDir);
    if (cchDir + sizeof "\\*.*" > Os2QueryMaxPath())
        return ERROR_FILENAME_EXCED_RANGE;
    memcpy(pszSpec, pszDir, cchDir);
    memcpy(pszSpec + cchDir, "\\*.*", sizeof "\\*.*");
    return NO_ERROR;
}

bool Walked(const DIRIDENTITY &didWalked)
{
    constexpr DIRIDENTITY none{};
    return memcmp(&didWalked, &none, sizeof none) != 0;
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

// The names that a pass makes (or, in a preview, would make) in one side's directory, for a
// client that asks that a preview decide as the pass does (fExplain): where the directory's
// file system holds the cases of a name as one (exFAT holds CAFE acute and cafe acute as
// one), a second name that folds alike with a name made there would land on that file, so
// it is left alone, in the pass as in the preview, which makes nothing that a listing would
// show. Kept only on such a file system, in the platform's heap; looked up one by one, as a
// pass makes one name at a time.
class NamesMade {
public:
    ~NamesMade()
    {
        for (ULONG i = 0; i < m_cNames; ++i)
            Os2HeapFree(m_apszNames[i]);
        if (m_apszNames)
            Os2HeapFree(m_apszNames);
    }

    // Whether the directory's file system holds the cases of a name as one, asked once; one
    // that cannot be asked keeps names apart.
    bool Folds(PSZ pszDir)
    {
        if (m_folds < 0) {
            CHAR achRoot[4];
            BOOL fFolds = FALSE;
            m_folds = Os2QueryFoldsCase(DirectoryPath(pszDir, achRoot), &fFolds) == NO_ERROR && fFolds ? 1 : 0;
        }
        return m_folds == 1;
    }

    // The made name that pszName folds alike with, or null.
    PCSZ Find(PCSZ pszName) const
    {
        if (m_cNames == 0)
            return nullptr;
        CHAR achFolded[CCHMAXPATHCOMP];
        if (!Fold(pszName, achFolded))
            return nullptr;
        for (ULONG i = 0; i < m_cNames; ++i) {
            if (strcmp(m_apszNames[i], achFolded) == 0)
                return m_apszNames[i] + strlen(m_apszNames[i]) + 1;
        }
        return nullptr;
    }

    // Keeps a name made in the directory: its fold, then the name. Answers 0, or 8.
    USHORT Add(PCSZ pszName)
    {
        CHAR achFolded[CCHMAXPATHCOMP];
        if (!Fold(pszName, achFolded))
            return NO_ERROR;
        if (m_cNames == m_cSlots) {
            ULONG cSlots = m_cSlots ? 2 * m_cSlots : 64;
            auto apsz = static_cast<PSZ *>(Os2HeapAlloc(cSlots * sizeof(PSZ)));
            if (!apsz)
                return ERROR_NOT_ENOUGH_MEMORY;
            if (m_apszNames) {
                memcpy(apsz, m_apszNames, m_cNames * sizeof(PSZ));
                Os2HeapFree(m_apszNames);
            }
            m_apszNames = apsz;
            m_cSlots = cSlots;
        }
        size_t cchFolded = strlen(achFolded), cchName = strlen(pszName);
        auto psz = static_cast<PSZ>(Os2HeapAlloc(static_cast<ULONG>(cchFolded + cchName + 2)));
        if (!psz)
            return ERROR_NOT_ENOUGH_MEMORY;
        memcpy(psz, achFolded, cchFolded + 1);
        memcpy(psz + cchFolded + 1, pszName, cchName + 1);
        m_apszNames[m_cNames++] = psz;
        return NO_ERROR;
    }

private:
    static bool Fold(PCSZ pszName, CHAR achFolded[CCHMAXPATHCOMP])
    {
        if (strlen(pszName) >= CCHMAXPATHCOMP)
            return false;
        strcpy(achFolded, pszName);
        Os2FoldEveryCase(achFolded);
        return true;
    }

    int m_folds = -1;
    PSZ *m_apszNames = nullptr;
    ULONG m_cNames = 0;
    ULONG m_cSlots = 0;
};

// How the decision over one first-side file ended.
enum class Step { Done, WindowGone, Failed };

// One pass: the stages run in order and the first failure ends the pass.
class Pass {
public:
    explicit Pass(PSYNCHJOB pjob) : m_pjob(pjob), m_group(pjob) {}

    void Run()
    {
        if (!Validate() || !Snapshot())
            return;
        if (!Scan() || !Leftovers())
            return;
        if (!m_group.End()) {
            Abandon();
            return;
        }
        m_pjob->cSecondFiles = m_cEntries + m_cMadeInSecond;
        End(UM_SYNCHDONE);
    }

private:
    bool Validate()
    {
        m_pjob->usMsgSource = MSGSRC_SYSTEM;
        memset(m_pjob->acLeft, 0, sizeof m_pjob->acLeft);
        USHORT rc = Walked(m_pjob->didWalked1)
                        ? QualifyWalkedSide(m_pjob->pszDir1, m_pjob->pszSpec1, m_pjob->didWalked1)
                        : QualifySide(m_pjob->pszDir1, m_pjob->pszSpec1);
        if (rc == NO_ERROR)
            rc = Walked(m_pjob->didWalked2)
                     ? QualifyWalkedSide(m_pjob->pszDir2, m_pjob->pszSpec2, m_pjob->didWalked2)
                     : QualifySide(m_pjob->pszDir2, m_pjob->pszSpec2);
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
        USHORT rc = IdentityBeforeListing(m_pjob->pszDir2, m_pjob->didWalked2, m_didSecond);
        if (rc != NO_ERROR) {
            m_pjob->usRC = rc;
            End(UM_PREPFAILED);
            return false;
        }
        if (!SYNCHSNAPSHOT(m_pjob, m_apEntries, &m_cEntries)) {
            End(UM_PREPFAILED);
            return false;
        }
        return true;
    }

    // Walks the first side and copies each file that takes part the way the stamps say;
    // a name that the second side's pattern does not match is left alone. After a failed
    // copy the walk goes on with the next file, so every first-side file gets its
    // comparison and no snapshot entry is left unconsumed for a leftover copy over it.
    bool Scan()
    {
        HDIR hdir = HDIR_SYSTEM;
        USHORT cSearch = 1;
        FILEFINDBUF findbuf;
        m_pjob->usRC = IdentityBeforeListing(m_pjob->pszDir1, m_pjob->didWalked1, m_didFirst);
        if (m_pjob->usRC == NO_ERROR)
            m_pjob->usRC = TakeQueryBuffers();
        if (m_pjob->usRC != NO_ERROR) {
            End(UM_SCANFAILED);
            return false;
        }
        m_pjob->usRC = DosFindFirst2(m_pjob->pszSpec1, &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch,
                                     FIL_STANDARD, 0);
        while (m_pjob->usRC == NO_ERROR) {
            if (SYNCHQUERYCANCEL(m_pjob))
                return true;
            if (synch::TakesPart(m_pjob, findbuf.achName)) {
                Step step = DecideFirstSideFile(findbuf);
                if (step == Step::WindowGone)
                    return Abandon();
                if (step == Step::Failed) {
                    End(UM_SCANFAILED);
                    return false;
                }
            } else if (!Tell(synch::LeftAlone(findbuf.achName, 1, LEFT_NOT_MATCHED))) {
                return Abandon();
            }
            cSearch = 1;
            m_pjob->usRC = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
        }
        if (m_pjob->usRC != ERROR_NO_MORE_FILES) {
            End(UM_SCANFAILED);
            return false;
        }
        return true;
    }

    // The snapshot holds every second-side file that takes part, so a name that it lacks,
    // that no entry's file is held as on the first side, and that the second side's file
    // system does not hold under another spelling, is missing on the second side; where that
    // file system holds the name as one with a name that this pass made there (NamesMade), it
    // is left alone. A name left alone is told to a client that asks (fExplain). Answers
    // Failed, with the code in usRC, when the first side could not be asked or a name made
    // could not be kept.
    Step DecideFirstSideFile(const FILEFINDBUF &first)
    {
        PSZ pszName = const_cast<PSZ>(first.achName);
        USHORT i = SYNCHLOOKUP(pszName, m_cEntries, m_apEntries);
        if (i == m_cEntries && !m_fAskedFirstSide) {
            if (!AskFirstSide())
                return Step::Failed;
            i = SYNCHLOOKUP(pszName, m_cEntries, m_apEntries);
        }
        if (i == m_cEntries && m_pjob->fExplain) {
            if (PCSZ pszMade = m_madeInSecond.Find(pszName))
                return Told(synch::LeftAlone(pszName, 1, LEFT_HELD_AS_ONE, pszMade));
        }
        if (i == m_cEntries && HeldAsAnotherFile(pszName, &i))
            return Told(synch::LeftAlone(pszName, 1, LEFT_HELD_AS_ONE, m_pszListed));
        if (i == m_cEntries && HeldAsNoFile(m_pjob->pszDir2, pszName))
            return Told(synch::LeftAlone(pszName, 1, LEFT_NOT_A_FILE));
        const bool fMissing = i == m_cEntries;
        USHORT usDirection = DIR_FIRST_TO_SECOND;
        COPYEXPECT expect =
            Expect(m_didFirst, first.fdateLastWrite, first.ftimeLastWrite, first.cbFile, m_didSecond);
        PSZ pszSecondName = pszName;
        if (!fMissing) {
            const SNAPENTRY &second = *m_apEntries[i];
            usDirection = DirectionByStamps(first, second.fdateLastWrite, second.ftimeLastWrite);
            expect = usDirection == DIR_FIRST_TO_SECOND
                         ? ExpectOver(expect, second.fdateLastWrite, second.ftimeLastWrite, second.cbFile)
                         : ExpectOver(Expect(m_didSecond, second.fdateLastWrite, second.ftimeLastWrite,
                                             second.cbFile, m_didFirst),
                                      first.fdateLastWrite, first.ftimeLastWrite, first.cbFile);
            pszSecondName = second.pszName;
        }
        BOOL fMade = FALSE;
        const bool fKeep = fMissing && m_madeInSecond.Folds(m_pjob->pszDir2);
        bool fWindowThere = usDirection == NO_COPY
                                ? Tell(SameMinute(first, *m_apEntries[i]))
                                : SYNCHCOPY(m_pjob, pszName, pszSecondName, usDirection, &expect,
                                            fKeep ? &fMade : nullptr, Group(), fMissing ? &m_cMadeInSecond : nullptr);
        if (!fMissing)
            SYNCHCONSUME(m_apEntries, i);
        if (fWindowThere && fKeep && fMade && !KeepMade(m_madeInSecond, m_pjob->pszDir2, pszName))
            return Step::Failed;
        return fWindowThere ? Step::Done : Step::WindowGone;
    }

    // The report of a first-side file whose stamps lie in the same minute as its pair's.
    static SYNCHREPORTINFO SameMinute(const FILEFINDBUF &first, const SNAPENTRY &second)
    {
        SYNCHREPORTINFO info = synch::LeftAlone(first.achName, 1, LEFT_SAME_MINUTE);
        info.fOnBothSides = TRUE;
        info.fdateFirst = first.fdateLastWrite;
        info.ftimeFirst = first.ftimeLastWrite;
        info.fdateSecond = second.fdateLastWrite;
        info.ftimeSecond = second.ftimeLastWrite;
        return info;
    }

    // A name left alone, told to a client that asks.
    Step Told(const SYNCHREPORTINFO &info) { return Tell(info) ? Step::Done : Step::WindowGone; }

    // A name left alone is told in its place among the copies: behind those of the group.
    BOOL Tell(const SYNCHREPORTINFO &info) { return m_pjob->fPreview ? SYNCHLEFT(m_pjob, info) : m_group.Tell(info); }

    // The copies of a pass are made in groups; a preview makes none, and reports each at once.
    synch::CopyGroup *Group() { return m_pjob->fPreview ? nullptr : &m_group; }

    // Keeps a name that the pass made in a side's directory, where the client asks that a
    // preview decide as the pass does and that directory's file system holds the cases of a
    // name as one. Answers false, with 8 in usRC, when it cannot be kept.
    bool KeepMade(NamesMade &made, PSZ pszDir, PCSZ pszName)
    {
        if (!m_pjob->fExplain || !made.Folds(pszDir))
            return true;
        m_pjob->usRC = made.Add(pszName);
        return m_pjob->usRC == NO_ERROR;
    }

    // Finds, once per pass, the entries whose files the first side's file system holds
    // under another listed name (SYNCHFIRSTNAMES). It is asked when the platform's rule first
    // leaves a name without a pair: in the scan, a first-side name that no entry pairs with,
    // which may be such a file; else before the leftover phase, which must not copy such an
    // entry as missing. Only the entries not yet consumed are asked about, so a pass whose
    // names all pair asks nothing. Answers false, with the code in usRC, when the first side
    // could not be asked.
    bool AskFirstSide()
    {
        m_fAskedFirstSide = true;
        m_pjob->usRC = SYNCHFIRSTNAMES(m_pjob->pszDir1, m_apEntries, m_cEntries);
        return m_pjob->usRC == NO_ERROR;
    }

    // For a first-side name that the snapshot lacks: asks the second side which of its listed
    // names the name reaches there, as its file system may hold it under another spelling
    // than the platform's rule pairs (exFAT holds café.txt as CAFÉ.TXT). Sets *pi to the
    // entry of that name, to be compared with. Answers true when the second side holds the
    // name as a file that the pass does not compare with it: one already compared with
    // another first-side name that the second side holds as one with it, or one that does
    // not take part; the name is left alone, as no copy may go over a file that it was not
    // compared with. A name that the second side does not hold, or holds only as a name that
    // folds alike by the platform's rule, goes on as missing there; a name without a letter
    // beyond a to z that has two cases can be held only so, and is not asked about.
    bool HeldAsAnotherFile(PSZ pszName, USHORT *pi)
    {
        if (!synch::FoldsWider(pszName) ||
            synch::QueryListedName(m_pjob->pszDir2, pszName, m_pszQueryPath, m_pszListed, m_cbQuery) != NO_ERROR ||
            Os2CompareNames(m_pszListed, pszName) == 0)
            return false;
        *pi = SYNCHLOOKUPLISTED(m_pszListed, m_cEntries, m_apEntries);
        return *pi == m_cEntries;
    }

    // Where the client asks for it (fLeaveNoFiles): whether the side that lacks a file holds
    // its name as a directory, a link or another entry that no search lists as a file, which
    // no copy may go over.
    bool HeldAsNoFile(PSZ pszDir, PSZ pszName)
    {
        return m_pjob->fLeaveNoFiles &&
               synch::QueryListedName(pszDir, pszName, m_pszQueryPath, m_pszListed, m_cbQuery) == NO_ERROR;
    }

    // Copies what the scan did not meet, in the second side's listing order: every such
    // name takes part, and the first side's listing, which holds every first-side file
    // that takes part, did not have it. An entry that the first side's file system holds
    // under another listed name is left alone: that file was compared with its own pair,
    // or does not take part; so is one that it would hold as one with a name this phase made
    // there (NamesMade). A failed copy here does not end the phase; a first side that cannot
    // be asked about the entries, or a name made that cannot be kept, ends the pass with
    // UM_SCANFAILED.
    bool Leftovers()
    {
        for (USHORT j = 0; j < m_cEntries; ++j) {
            if (SYNCHQUERYCANCEL(m_pjob))
                break;
            PSZ pszName = m_apEntries[j]->pszName;
            if (!pszName)
                continue;
            if (!m_fAskedFirstSide && !AskFirstSide()) {
                End(UM_SCANFAILED);
                return false;
            }
            const SNAPENTRY &entry = *m_apEntries[j];
            PCSZ pszHeldAs = entry.pszFirstName;
            if (!pszHeldAs && m_pjob->fExplain)
                pszHeldAs = m_madeInFirst.Find(pszName);
            if (pszHeldAs) {
                if (!Tell(synch::LeftAlone(pszName, 2, LEFT_HELD_AS_ONE, pszHeldAs)))
                    return Abandon();
                continue;
            }
            if (HeldAsNoFile(m_pjob->pszDir1, pszName)) {
                if (!Tell(synch::LeftAlone(pszName, 2, LEFT_NOT_A_FILE)))
                    return Abandon();
                continue;
            }
            COPYEXPECT expect =
                Expect(m_didSecond, entry.fdateLastWrite, entry.ftimeLastWrite, entry.cbFile, m_didFirst);
            BOOL fMade = FALSE;
            const bool fKeep = m_madeInFirst.Folds(m_pjob->pszDir1);
            if (!SYNCHCOPY(m_pjob, pszName, pszName, DIR_SECOND_TO_FIRST, &expect, fKeep ? &fMade : nullptr, Group()))
                return Abandon();
            if (fKeep && fMade && !KeepMade(m_madeInFirst, m_pjob->pszDir1, pszName)) {
                End(UM_SCANFAILED);
                return false;
            }
        }
        return true;
    }

    // The two buffers of the questions that pair names across the sides.
    USHORT TakeQueryBuffers()
    {
        m_cbQuery = Os2QueryMaxPath();
        m_pszQueryPath = static_cast<PSZ>(Os2HeapAlloc(m_cbQuery));
        m_pszListed = static_cast<PSZ>(Os2HeapAlloc(m_cbQuery));
        return m_pszQueryPath && m_pszListed ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
    }

    // Reports the copies still in the group, then posts the pass's ending notification, the
    // last message it posts, and releases the snapshot. A post that fails changes nothing: the
    // window is gone and the thread ends.
    void End(USHORT msg)
    {
        const USHORT usRC = m_pjob->usRC;
        if (m_group.End()) {
            m_pjob->usRC = usRC;
            WinPostMsg(m_pjob->hwndClient, msg, MPVOID, MPVOID);
        }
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
        if (m_pszQueryPath)
            Os2HeapFree(m_pszQueryPath);
        if (m_pszListed)
            Os2HeapFree(m_pszListed);
        m_pszQueryPath = m_pszListed = nullptr;
        if (!m_apEntries)
            return;
        SYNCHRELEASE(m_apEntries, m_cEntries);
        m_apEntries = nullptr;
        m_cEntries = 0;
    }

    PSYNCHJOB m_pjob;
    PSNAPENTRY *m_apEntries = nullptr;
    USHORT m_cEntries = 0;
    DIRIDENTITY m_didFirst{};
    DIRIDENTITY m_didSecond{};
    PSZ m_pszQueryPath = nullptr;
    PSZ m_pszListed = nullptr;
    USHORT m_cbQuery = 0;
    bool m_fAskedFirstSide = false;
    NamesMade m_madeInFirst;
    NamesMade m_madeInSecond;
    ULONG m_cMadeInSecond = 0;
    synch::CopyGroup m_group;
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
        if (cchSpec + sizeof "*.*" > Os2QueryMaxPath())
            return ERROR_FILENAME_EXCED_RANGE;
        memcpy(pszSpec + cchSpec, "*.*", sizeof "*.*");
    }
    return NO_ERROR;
}

// SYNCHTHREAD: the body of the worker thread, one pass over the pair in the job. Ends
// itself after exactly one ending notification (UM_PATHFAILED, UM_PREPFAILED,
// UM_SCANFAILED or UM_SYNCHDONE) and the release of its snapshot. After a post that fails
// it stops at once rather than wait on the semaphore: a failed post means the window is
// gone, and no one would clear the semaphore.
VOID SYNCHTHREAD(PVOID pJob)
{
    {
        Pass pass(static_cast<PSYNCHJOB>(pJob));
        pass.Run();
    }
    DosExit(EXIT_THREAD, 0);
}

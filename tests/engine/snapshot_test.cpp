// The snapshot of the second side: what it lists, its limit, its failures, the lookup.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <kestrel.h>

#include "passfixture.h"

namespace {

using namespace testsupport;

// The tests of the listing hand SYNCHSNAPSHOT a table they have allocated and then check who owns
// what: after a success SYNCHRELEASE frees the entries and the table, after a failure the entries
// are gone and the table is left for the caller to free. The lookup test makes its entries by hand
// instead.
class SnapshotTest : public PassFixture {
protected:
    // Builds the snapshot of spec on this thread, against a first side that lets every name
    // take part; answers SYNCHSNAPSHOT's result.
    USHORT Build(const char *pszSpec)
    {
        strcpy(job.pszSpec1, "A:\\ONE\\*.*");
        strcpy(job.pszSpec2, pszSpec);
        // Stale values go in first, so a new code, a source of MSGSRC_SYSTEM or a sensible count
        // seen afterwards must have been written by the call.
        job.usRC = 0xBEEF;
        job.usMsgSource = MSGSRC_LIBRARY;
        m_apEntries = static_cast<PSNAPENTRY *>(Os2HeapAlloc(SNAP_MAX_ENTRIES * sizeof(PSNAPENTRY)));
        m_cEntries = 0xBEEF;
        return SYNCHSNAPSHOT(&job, m_apEntries, &m_cEntries);
    }
    // Valid only after a successful build: a failed one may leave m_cEntries at 0xBEEF, far beyond
    // what the table holds.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (USHORT i = 0; i < m_cEntries; ++i)
            names.emplace_back(m_apEntries[i]->pszName);
        return names;
    }

    PSNAPENTRY *m_apEntries = nullptr;
    USHORT m_cEntries = 0;
};

// The FDATE and FTIME words of a UTC time, as the platform gives stamps.
std::pair<USHORT, USHORT> Words(time_t t)
{
    struct tm tm;
    gmtime_r(&t, &tm);
    // The date word holds the years since 1980, the month and the day in 7, 4 and 5 bits; tm_year
    // counts from 1900 and tm_mon from 0. 15 June 2021 gives 41 * 512 + 6 * 32 + 15 = 21199. The
    // time word has the seconds halved: 9:30:14 gives 9 * 2048 + 30 * 32 + 7 = 19399. An odd
    // second would be lost, so the stamps compared have even ones.
    return {USHORT(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday),
            USHORT((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2))};
}

std::pair<USHORT, USHORT> Words(const SNAPENTRY &entry)
{
    USHORT usDate, usTime;
    // The two fields are bit-field structures of one word each; copying their bytes gives the
    // packed word to compare.
    memcpy(&usDate, &entry.fdateLastWrite, sizeof usDate);
    memcpy(&usTime, &entry.ftimeLastWrite, sizeof usTime);
    return {usDate, usTime};
}

TEST_F(SnapshotTest, KeepsOrdinaryFilesWithTheirStampsInListingOrder)
{
    WriteFile(HostB("TWO/b.txt"), "b", Stamp(9, 30, 14));
    WriteFile(HostB("TWO/A.TXT"), "a", Stamp(23, 59, 58));
    WriteFile(HostB("TWO/c.dat"), "c", Stamp(0, 0, 0));
    // From here on come entries that must not be listed: a hidden file, a directory, a link to an
    // ordinary file and a pipe.
    WriteFile(HostB("TWO/.hidden"), "h");
    MakeDir(HostB("TWO/SUB"));
    ASSERT_EQ(symlink("A.TXT", HostB("TWO/LINK.TXT").c_str()), 0);
    ASSERT_EQ(mkfifo(HostB("TWO/PIPE").c_str(), 0644), 0);
    ULONG liveBefore = Os2HeapLiveBlocks();

    ASSERT_EQ(Build("B:\\TWO\\*.*"), 1);
    // Success leaves a code as well: the one with which the listing ran out of files.
    EXPECT_EQ(job.usRC, ERROR_NO_MORE_FILES);
    EXPECT_EQ(job.usMsgSource, MSGSRC_SYSTEM);
    ASSERT_EQ(Names(), (std::vector<std::string>{"A.TXT", "b.txt", "c.dat"}));
    EXPECT_EQ(Words(*m_apEntries[0]), Words(Stamp(23, 59, 58)));
    EXPECT_EQ(Words(*m_apEntries[1]), Words(Stamp(9, 30, 14)));
    EXPECT_EQ(Words(*m_apEntries[2]), Words(Stamp(0, 0, 0)));

    SYNCHRELEASE(m_apEntries, m_cEntries);
    EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore) << "the release frees the entries and the table";
}

TEST_F(SnapshotTest, HoldsAtMost256Files)
{
    struct Row {
        const char *name;
        int cFiles;
        USHORT usResult, usRC, usMsgSource, cEntries;
    } rows[] = {
        {"empty side", 0, 1, ERROR_NO_MORE_FILES, MSGSRC_SYSTEM, 0},
        {"one file", 1, 1, ERROR_NO_MORE_FILES, MSGSRC_SYSTEM, 1},
        {"256 files", 256, 1, ERROR_NO_MORE_FILES, MSGSRC_SYSTEM, 256},
        {"257 files", 257, 0, LIBMSG_TOO_MANY_FILES, MSGSRC_LIBRARY, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = "N" + std::to_string(row.cFiles);
        MakeDir(HostB(dir));
        // The names have no dot, yet the *.* of the specification must take them in.
        for (int i = 0; i < row.cFiles; ++i)
            WriteFile(HostB(dir + "/F" + std::to_string(i)), "x");
        ULONG liveBefore = Os2HeapLiveBlocks();
        USHORT usResult = Build(("B:\\" + dir + "\\*.*").c_str());
        EXPECT_EQ(usResult, row.usResult);
        EXPECT_EQ(job.usRC, row.usRC);
        EXPECT_EQ(job.usMsgSource, row.usMsgSource);
        if (usResult) {
            EXPECT_EQ(m_cEntries, row.cEntries);
            // The count itself is the answer for a name not found, which for the empty side is 0.
            EXPECT_EQ(SYNCHLOOKUP((PSZ) "NOPE", m_cEntries, m_apEntries), m_cEntries);
            SYNCHRELEASE(m_apEntries, m_cEntries);
        } else {
            // Build allocates the table after liveBefore was read, hence one block more.
            EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore + 1) << "only the table stays";
            Os2HeapFree(m_apEntries);
        }
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore);
    }
}

TEST_F(SnapshotTest, ListingThatFailsLeavesItsCode)
{
    MakeDir(HostB("LOCKED"));
    WriteFile(HostB("LOCKED/F"), "x");
    // Mode 0311 keeps search but takes reading away, so the directory is found and it is the
    // listing that is refused: access denied, not path not found.
    chmod(HostB("LOCKED").c_str(), 0311);
    DropPermissionOverride();
    struct Row {
        const char *name;
        const char *pszSpec;
        USHORT usRC;
    } rows[] = {
        {"directory that cannot be read", "B:\\LOCKED\\*.*", ERROR_ACCESS_DENIED},
        {"directory that is not there", "B:\\GONE\\*.*", ERROR_PATH_NOT_FOUND},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ULONG liveBefore = Os2HeapLiveBlocks();
        EXPECT_EQ(Build(row.pszSpec), 0);
        EXPECT_EQ(job.usRC, row.usRC);
        EXPECT_EQ(job.usMsgSource, MSGSRC_SYSTEM);
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore + 1) << "only the table stays";
        Os2HeapFree(m_apEntries);
    }
}

TEST_F(SnapshotTest, EntryThatCannotBeAllocatedFailsWithNotEnoughMemory)
{
    for (const char *name : {"F1", "F2", "F3"})
        WriteFile(HostB(std::string("TWO/") + name), "x");
    // Every allocation of the build fails in turn, until one build gets through.
    for (ULONG ulNth = 1;; ++ulNth) {
        SCOPED_TRACE("allocation " + std::to_string(ulNth));
        // The table is allocated before the failure is armed, so allocation 1 is the first that
        // SYNCHSNAPSHOT causes. It also comes before liveBefore is read, so a failed build must
        // return to exactly that count.
        m_apEntries = static_cast<PSNAPENTRY *>(Os2HeapAlloc(SNAP_MAX_ENTRIES * sizeof(PSNAPENTRY)));
        ULONG liveBefore = Os2HeapLiveBlocks();
        strcpy(job.pszSpec1, "A:\\ONE\\*.*");
        strcpy(job.pszSpec2, "B:\\TWO\\*.*");
        Os2HeapFailAt(ulNth);
        USHORT usResult = SYNCHSNAPSHOT(&job, m_apEntries, &m_cEntries);
        // Disarmed at once, or a count not yet used up could hit an allocation of a later step.
        Os2HeapFailAt(0);
        if (usResult) {
            EXPECT_EQ(Names(), (std::vector<std::string>{"F1", "F2", "F3"}));
            SYNCHRELEASE(m_apEntries, m_cEntries);
            EXPECT_GT(ulNth, 6u) << "three entries and three name buffers were allocated";
            break;
        }
        EXPECT_EQ(job.usRC, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(job.usMsgSource, MSGSRC_SYSTEM);
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore) << "nothing of a failed build stays";
        Os2HeapFree(m_apEntries);
        ASSERT_LT(ulNth, 100u);
    }
}

TEST_F(SnapshotTest, LookupPrefersTheExactNameAndSkipsConsumedEntries)
{
    // The same folded name twice cannot come from one listing; it shows which match wins.
    // The last entry's file is one that the first side's file system holds as CAF\x90.TXT
    // (e acute, E acute).
    const char *names[] = {"abc", "ABC", "Readme.TXT", "other", "caf\x82.txt"};
    const char *firstNames[] = {nullptr, nullptr, nullptr, nullptr, "CAF\x90.TXT"};
    constexpr USHORT cEntries = 5;
    PSNAPENTRY apEntries[cEntries];
    for (int i = 0; i < cEntries; ++i) {
        apEntries[i] = static_cast<PSNAPENTRY>(Os2HeapAlloc(sizeof(SNAPENTRY)));
        apEntries[i]->pszName = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
        strcpy(apEntries[i]->pszName, names[i]);
        apEntries[i]->pszFirstName = nullptr;
        if (firstNames[i]) {
            apEntries[i]->pszFirstName = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
            strcpy(apEntries[i]->pszFirstName, firstNames[i]);
        }
    }
    // The rows build on one another, since a consumed entry stays consumed. Looking for abc first
    // gives 0; once entry 0 is consumed it gives 1 by folding, and once entry 1 is consumed too it
    // gives cEntries, the answer for no match.
    struct Row {
        const char *name;
        const char *pszLookFor;
        int iConsumed; // entry consumed before the lookup, or -1
        // The two differ for CAF\x90.TXT: SYNCHLOOKUP finds entry 4 by its pszFirstName, while
        // SYNCHLOOKUPLISTED goes by the second side's name and answers 5.
        USHORT usIndex;         // SYNCHLOOKUP, a first-side name
        USHORT usListedIndex;   // SYNCHLOOKUPLISTED, a second-side name
    } rows[] = {
        {"exact", "ABC", -1, 1, 1},
        {"exact, lower case", "abc", -1, 0, 0},
        {"case differs", "README.TXT", -1, 2, 2},
        {"case differs, first of two", "Abc", -1, 0, 0},
        {"absent", "README", -1, cEntries, cEntries},
        {"prefix is no match", "ab", -1, cEntries, cEntries},
        {"held as another name on the first side", "CAF\x90.TXT", -1, 4, cEntries},
        {"held name in other case of a to z", "caf\x90.txt", -1, 4, cEntries},
        {"the second side's own spelling", "caf\x82.txt", -1, 4, 4},
        {"exact consumed, folded left", "abc", 0, 1, 1},
        {"both consumed", "abc", 1, cEntries, cEntries},
        {"other consumed", "OTHER", 3, cEntries, cEntries},
        {"held entry consumed", "CAF\x90.TXT", 4, cEntries, cEntries},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.iConsumed >= 0)
            SYNCHCONSUME(apEntries, USHORT(row.iConsumed));
        EXPECT_EQ(SYNCHLOOKUP((PSZ)row.pszLookFor, cEntries, apEntries), row.usIndex);
        EXPECT_EQ(SYNCHLOOKUPLISTED((PSZ)row.pszLookFor, cEntries, apEntries), row.usListedIndex);
    }
    // Freed by hand, because apEntries is a local array and SYNCHRELEASE would free the table as
    // well.
    for (PSNAPENTRY pEntry : apEntries) {
        if (pEntry->pszName)
            Os2HeapFree(pEntry->pszName);
        if (pEntry->pszFirstName)
            Os2HeapFree(pEntry->pszFirstName);
        Os2HeapFree(pEntry);
    }
}

} // namespace

// The copy of one file: direction filter, report line, hold and cancel, failed copies.
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "passfixture.h"

namespace {

using namespace testsupport;

// Runs SYNCHCOPY for one name at a time against real files under the host directories of drives
// such as A: and B:. A test writes the files, names the two sides with SetSides, lets the copy run
// on a worker thread, then checks the files, job.usRC and the notes that reached the window. The
// worker and the test share job: its semHold makes the worker wait, and the test clears it to let
// the worker go on. Tests that must act before or during the call start the worker themselves
// instead of going through Copy.
class CopyTest : public PassFixture {
protected:
    // Calls SYNCHCOPY on a worker thread, with what the listings show of the source and the target, as the
    // pass does, and waits for it to return.
    BOOL Copy(const char *pszName, USHORT usDirection)
    {
        // A value that is neither TRUE nor FALSE. Being nonzero, it cannot pass for FALSE if the
        // call never stores a result.
        BOOL fResult = 0xBAD;
        // Gathered before the worker starts. The lambda takes this and fResult by reference, so
        // both must outlive the worker's call.
        COPYEXPECT seen = CopySeen(pszName, usDirection);
        EXPECT_TRUE(RunOnWorker([&] { fResult = SYNCHCOPY(&job, (PSZ)pszName, (PSZ)pszName, usDirection, &seen); }))
            << "SYNCHCOPY did not return";
        return fResult;
    }
};

TEST_F(CopyTest, DirectionOptionRulesCopiesOut)
{
    // A copy is expected when the option is DIR_BOTH or equals the direction, so four of the six
    // rows copy.
    struct Row {
        const char *name;
        USHORT usOption, usDirection;
        bool fCopied;
    } rows[] = {
        {"both, first to second", DIR_BOTH, DIR_FIRST_TO_SECOND, true},
        {"both, second to first", DIR_BOTH, DIR_SECOND_TO_FIRST, true},
        {"first only, first to second", DIR_FIRST_TO_SECOND, DIR_FIRST_TO_SECOND, true},
        {"first only, second to first", DIR_FIRST_TO_SECOND, DIR_SECOND_TO_FIRST, false},
        {"second only, second to first", DIR_SECOND_TO_FIRST, DIR_SECOND_TO_FIRST, true},
        {"second only, first to second", DIR_SECOND_TO_FIRST, DIR_FIRST_TO_SECOND, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, since a copying row leaves both sides alike. The stamps do
        // not decide: the first row copies the file of Stamp(10, 0, 0) over that of Stamp(11, 0,
        // 0).
        WriteFile(HostA("ONE/X.TXT"), "first", Stamp(10, 0, 0));
        WriteFile(HostB("TWO/X.TXT"), "second", Stamp(11, 0, 0));
        SetSides("A:\\ONE", "B:\\TWO", row.usOption);
        // A marker that no copy here would give: a copy that is carried out sets it to 0, one that
        // is ruled out leaves 77.
        job.usRC = 77;
        // A copy that the option rules out returns without resting on the hold.
        if (!row.fCopied)
            DosSemSet(&job.semHold);
        EXPECT_TRUE(Copy("X.TXT", row.usDirection));
        // A row that is ruled out leaves the semaphore set; cleared here, it cannot hold up the
        // copy of the next row.
        DosSemClear(&job.semHold);

        bool fFirstToSecond = row.usDirection == DIR_FIRST_TO_SECOND;
        if (row.fCopied) {
            EXPECT_EQ(job.usRC, 0);
            EXPECT_EQ(ReadFile(HostA("ONE/X.TXT")), fFirstToSecond ? "first" : "second");
            EXPECT_EQ(ReadFile(HostB("TWO/X.TXT")), fFirstToSecond ? "first" : "second");
            EXPECT_EQ(Log(), std::vector<std::string>{fFirstToSecond ? "X.TXT  copied  from A:\\ONE to B:\\TWO"
                                                                      : "X.TXT  copied  from B:\\TWO to A:\\ONE"});
        } else {
            EXPECT_EQ(job.usRC, 77);
            EXPECT_EQ(ReadFile(HostA("ONE/X.TXT")), "first");
            EXPECT_EQ(ReadFile(HostB("TWO/X.TXT")), "second");
            EXPECT_TRUE(Notes().empty());
        }
    }
}

TEST_F(CopyTest, ReportLineNamesARootAsTheBareDrive)
{
    WriteFile(HostR("F.TXT"), "f");
    WriteFile(HostB("TWO/G.TXT"), "g");
    SetSides("R:", "B:\\TWO");
    EXPECT_TRUE(Copy("F.TXT", DIR_FIRST_TO_SECOND));
    EXPECT_TRUE(Copy("G.TXT", DIR_SECOND_TO_FIRST));
    // The newest line comes first: F.TXT was copied before G.TXT but stands below it.
    EXPECT_EQ(Log(), (std::vector<std::string>{"G.TXT  copied  from B:\\TWO to R:",
                                               "F.TXT  copied  from R: to B:\\TWO"}));
    EXPECT_EQ(ReadFile(HostB("TWO/F.TXT")), "f");
    EXPECT_EQ(ReadFile(HostR("G.TXT")), "g");
}

TEST_F(CopyTest, ReplacesTheTargetWithTheSourcesDataAndStamp)
{
    // The target differs in length, data and stamp and is read-only, so equal states afterwards
    // can only come from a full replacement.
    WriteFile(HostA("ONE/DATA.BIN"), std::string(100000, 'n'), Stamp(10, 11, 13));
    WriteFile(HostB("TWO/DATA.BIN"), "old", Stamp(12, 0, 0));
    chmod(HostB("TWO/DATA.BIN").c_str(), 0444);
    SetSides("A:\\ONE", "B:\\TWO");
    EXPECT_TRUE(Copy("DATA.BIN", DIR_FIRST_TO_SECOND));
    EXPECT_EQ(job.usRC, 0);
    EXPECT_EQ(StateOf(HostB("TWO/DATA.BIN")), StateOf(HostA("ONE/DATA.BIN")));
    EXPECT_EQ(ListDir(HostB("TWO")), std::vector<std::string>{"DATA.BIN"}) << "nothing of the copy is left over";
}

TEST_F(CopyTest, CopyRestsOnTheHoldAndHonoursTheAnswer)
{
    struct Row {
        const char *name;
        USHORT fCancel;
        bool fCopied;
    } rows[] = {
        {"Cancel answered Yes", 1, false},
        {"Cancel answered No", 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(HostA("ONE/H.TXT"), "first");
        WriteFile(HostB("TWO/H.TXT"), "second");
        SetSides("A:\\ONE", "B:\\TWO");
        SetCancel(0);
        job.usRC = 77;
        // The question is open: semHold is set until it is answered.
        DosSemSet(&job.semHold);
        // Arranged before Copy, which blocks until the worker returns; with semHold set, only this
        // step lets it finish.
        Later([&] {
            EXPECT_FALSE(WorkerEnded()) << "the copy waits while the question is open";
            // The answer is stored before the semaphore is cleared. The other way round, the
            // worker could wake, still read 0 and copy although the answer was Yes.
            SetCancel(row.fCancel);
            DosSemClear(&job.semHold);
        });
        // A cancelled copy also returns TRUE; it shows in the untouched target, the absent report
        // line and usRC still at 77.
        EXPECT_TRUE(Copy("H.TXT", DIR_FIRST_TO_SECOND));
        EXPECT_EQ(ReadFile(HostB("TWO/H.TXT")), row.fCopied ? "first" : "second");
        EXPECT_EQ(CopyLines().size(), row.fCopied ? 1u : 0u);
        EXPECT_EQ(job.usRC, row.fCopied ? 0 : 77);
    }
}

TEST_F(CopyTest, RefusedTargetKeepsTheWorkerUntilTheBoxIsClosed)
{
    struct Row {
        const char *name;
        std::function<void(const std::string &)> make;
    } rows[] = {
        {"directory", [](const std::string &p) { MakeDir(p); }},
        {"link to a file", [](const std::string &p) { ASSERT_EQ(symlink("OTHER", p.c_str()), 0); }},
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    WriteFile(HostB("TWO/OTHER"), "other");
    int iRow = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own name, T0 to T2, because the refused targets stay in place.
        std::string name = "T" + std::to_string(iRow++);
        WriteFile(HostA("ONE/" + name), "first");
        row.make(HostB("TWO/" + name));
        SetSides("A:\\ONE", "B:\\TWO");
        // Leaves the failure unanswered, so that semHold stays set until the test clears it below.
        holdFailures = true;
        BOOL fResult = 0xBAD;
        COPYEXPECT seen = CopySeen(name, DIR_FIRST_TO_SECOND);
        // Copy would not return before the worker does, and this test has to look at the worker
        // while it waits.
        StartWorker([&] { fResult = SYNCHCOPY(&job, (PSZ)name.c_str(), (PSZ)name.c_str(), DIR_FIRST_TO_SECOND, &seen); });
        ASSERT_TRUE(RunUntilNotes(1));
        // Gives a second message the chance to arrive before the notes are counted.
        os2pm::test::ProcessPending();
        EXPECT_FALSE(WorkerEnded()) << "the worker waits while the error box is open";
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].msg, UM_COPYFAILED);
        EXPECT_EQ(Notes()[0].usRC, ERROR_ACCESS_DENIED);
        DosSemClear(&job.semHold);
        ASSERT_TRUE(WaitForWorker());
        EXPECT_TRUE(fResult);
        EXPECT_EQ(job.usRC, ERROR_ACCESS_DENIED);
        EXPECT_EQ(Notes().size(), 1u);
        struct stat st;
        // lstat looks at the entry itself; stat would follow the link to OTHER, a regular file,
        // and the check below would fail.
        ASSERT_EQ(lstat(HostB("TWO/" + name).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "the target is left as it was";
    }
    // The link in T1 points here, so changed contents would mean that a copy wrote through it.
    EXPECT_EQ(ReadFile(HostB("TWO/OTHER")), "other");
}

// A preview builds the paths as a copy does, and fails where the copy fails.
TEST_F(CopyTest, PathBuffersThatCannotBeHadAreReportedAsNotEnoughMemory)
{
    for (auto [ulNth, fPreview] : {std::pair{1u, 0}, {2u, 0}, {1u, 1}, {2u, 1}}) {
        SCOPED_TRACE("allocation " + std::to_string(ulNth) + (fPreview ? ", preview" : ""));
        WriteFile(HostA("ONE/M.TXT"), "first");
        SetSides("A:\\ONE", "B:\\TWO");
        job.fPreview = fPreview;
        COPYEXPECT seen = CopySeen("M.TXT", DIR_FIRST_TO_SECOND);
        ULONG liveBefore = Os2HeapLiveBlocks();
        EXPECT_TRUE(RunOnWorker([&] {
            // Set right before the call, so that the allocations counted are those of SYNCHCOPY,
            // and switched off right after it.
            Os2HeapFailAt(ulNth);
            SYNCHCOPY(&job, (PSZ) "M.TXT", (PSZ) "M.TXT", DIR_FIRST_TO_SECOND, &seen);
            Os2HeapFailAt(0);
        }));
        // When the second allocation fails, the first must have been released.
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore);
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].msg, UM_COPYFAILED);
        EXPECT_EQ(Notes()[0].usRC, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_FALSE(Exists(HostB("TWO/M.TXT")));
    }
}

TEST_F(CopyTest, PostThatFailsAnswersFalseWithTheSemaphoresClear)
{
    WriteFile(HostA("ONE/OK.TXT"), "ok");
    WriteFile(HostA("ONE/NO.TXT"), "no");
    MakeDir(HostB("TWO/NO.TXT"));
    SetSides("A:\\ONE", "B:\\TWO");
    // With the window gone, neither the report of OK.TXT nor the failure of NO.TXT, whose target
    // is a directory, can be posted.
    WinDestroyWindow(hwndClient);
    for (const char *name : {"OK.TXT", "NO.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Copy(name, DIR_FIRST_TO_SECOND));
        // A semaphore left set would make a later wait on it last for ever, as no window is there
        // to clear it.
        EXPECT_EQ(std::atomic_ref<ULONG>(job.semReport).load(), 0u);
        EXPECT_EQ(std::atomic_ref<ULONG>(job.semHold).load(), 0u);
    }
    // FALSE tells of the failed post, not of the copy: the file was written all the same.
    EXPECT_EQ(ReadFile(HostB("TWO/OK.TXT")), "ok");
}

using SmallPathCopyTest = SmallPathFixture;

TEST_F(SmallPathCopyTest, PathThatDoesNotFitIsReportedAndNothingIsWritten)
{
    // The maximum path length is 40: "B:\TWO\" and 26 letters leave room for a name of 5.
    const std::string deep = "TWO/ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    MakeDir(HostB(deep));
    WriteFile(HostA("ONE/LONGNAME.TXT"), "first");
    WriteFile(HostB(deep + "/LONGNAME.TXT"), "second");
    // The path in B: takes 33 characters for the directory, one for the separator and 12 for the
    // name, 46 in all, while A:\ONE\LONGNAME.TXT has 19. The direction thus chooses whether the
    // target or the source is too long.
    struct Row {
        const char *name;
        USHORT usDirection;
        USHORT fPreview;
    } rows[] = {
        {"target path too long", DIR_FIRST_TO_SECOND, 0},
        {"source path too long", DIR_SECOND_TO_FIRST, 0},
        {"target path too long, preview", DIR_FIRST_TO_SECOND, 1},
        {"source path too long, preview", DIR_SECOND_TO_FIRST, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetSides("A:\\ONE", "B:\\TWO\\ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        job.fPreview = row.fPreview;
        BOOL fResult = 0xBAD;
        COPYEXPECT seen = CopySeen("LONGNAME.TXT", row.usDirection);
        EXPECT_TRUE(RunOnWorker([&] { fResult = SYNCHCOPY(&job, (PSZ) "LONGNAME.TXT", (PSZ) "LONGNAME.TXT", row.usDirection, &seen); }));
        EXPECT_TRUE(fResult);
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].msg, UM_COPYFAILED);
        EXPECT_EQ(Notes()[0].usRC, ERROR_FILENAME_EXCED_RANGE);
        EXPECT_EQ(ReadFile(HostA("ONE/LONGNAME.TXT")), "first");
        EXPECT_EQ(ReadFile(HostB(deep + "/LONGNAME.TXT")), "second");
    }
}

// The longest report line there can be: the name and the first directory fill one path of
// the maximum path length, the second directory all that a path of one letter leaves.
TEST_F(SmallPathCopyTest, LongestReportLineIsWhole)
{
    // "A:\" and 34 letters make 37 characters, the separator and "N" make 39, and the terminating
    // null fills the 40.
    const std::string deep(34, 'D');
    MakeDir(HostA(deep));
    MakeDir(HostB(deep));
    WriteFile(HostA(deep + "/N"), "n");
    const std::string first = "A:\\" + deep, second = "B:\\" + deep;
    // The preview goes first, as it must leave no target file; after the real copy the file would
    // be there already.
    for (const char *pszVerb : {"would be copied", "copied"}) {
        SCOPED_TRACE(pszVerb);
        SetSides(first, second);
        job.fPreview = pszVerb[0] == 'w';
        COPYEXPECT seen = CopySeen("N", DIR_FIRST_TO_SECOND);
        EXPECT_TRUE(RunOnWorker([&] { SYNCHCOPY(&job, (PSZ) "N", (PSZ) "N", DIR_FIRST_TO_SECOND, &seen); }));
        EXPECT_EQ(Exists(HostB(deep + "/N")), !job.fPreview);
        EXPECT_EQ(CopyLines(), std::vector<std::string>{"N  " + std::string(pszVerb) + "  from " + first + " to " + second});
    }
    EXPECT_EQ(ReadFile(HostB(deep + "/N")), "n");
}

} // namespace

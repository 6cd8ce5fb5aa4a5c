// The test window and job of the engine tests.
#include "passfixture.h"

#include "listboxlines.h"
#include "seen.h"

#include <atomic>

#include <os2/pmtest.h>

namespace {

// The worker thread changes the job's semaphores while the window's thread looks at them, so the
// plain ULONG is read through an atomic_ref. Zero means clear, any other value set.
bool SemClear(ULONG &sem)
{
    return std::atomic_ref<ULONG>(sem).load() == 0;
}

} // namespace

time_t Stamp(int hour, int minute, int second)
{
    return testsupport::UtcTime(2021, 6, 15, hour, minute, second);
}

FileState StateOf(const std::string &path)
{
    return {testsupport::ReadFile(path), testsupport::Mtime(path)};
}

void PassFixture::SetUp()
{
    m_a = m_temp / "a";
    m_b = m_temp / "b";
    m_r = m_temp / "r";
    testsupport::MakeDir(m_a);
    testsupport::MakeDir(m_b);
    testsupport::MakeDir(m_r);
    testsupport::MakeDir(HostA("ONE"));
    testsupport::MakeDir(HostB("TWO"));
    testsupport::MapDrives({{'A', m_a}, {'B', m_b}, {'C', HostA("ONE")}, {'R', m_r}}, MaxPathForTest());

    // Read only after MapDrives has been given the limit from MaxPathForTest, so that SetSides
    // checks against the limit in force, 40 under SmallPathFixture.
    cbMaxPath = Os2QueryMaxPath();
    ASSERT_GT(cbMaxPath, 0);
    os2pm::test::Enable();
    ASSERT_EQ(m_client.Open(), "");
    hwndClient = m_client.Client();
    m_client.onNote = [this](const Note &note) { Check(note); };
}

void PassFixture::TearDown()
{
    ASSERT_EQ(m_client.BrokenGuards(), "");
}

// What the window sees of the handshake while it handles a notification, before it answers.
void PassFixture::Check(const Note &note)
{
    if (note.msg == UM_FILECOPIED) {
        EXPECT_FALSE(SemClear(job.semReport)) << "semReport is set before UM_FILECOPIED is posted";
        if (onCopied)
            onCopied(note);
    } else if (note.msg == UM_COPYFAILED) {
        EXPECT_FALSE(SemClear(job.semHold)) << "semHold is set before UM_COPYFAILED is posted";
    }
}

void PassFixture::SetSides(const std::string &side1, const std::string &side2, USHORT usOption)
{
    // Strictly less, to leave a byte for the terminating null: with a limit of 40 a side may have
    // at most 39 characters.
    ASSERT_LT(side1.size(), cbMaxPath);
    ASSERT_LT(side2.size(), cbMaxPath);
    ASSERT_TRUE(m_client.SetSides(side1, side2, usOption));
}

COPYEXPECT PassFixture::CopySeen(const std::string &name, USHORT usDirection)
{
    std::string from = usDirection == DIR_FIRST_TO_SECOND ? job.pszDir1 : job.pszDir2;
    std::string to = usDirection == DIR_FIRST_TO_SECOND ? job.pszDir2 : job.pszDir1;
    // A directory of two characters is a bare drive such as "R:", which would mean the drive's
    // current directory, so its root is named as "R:\". The file paths start from the bare form,
    // giving "R:\F.TXT" with a single backslash.
    auto path = [](const std::string &dir) { return dir.size() == 2 ? dir + "\\" : dir; };
    return testsupport::CopySeen(path(from), from + "\\" + name, path(to), to + "\\" + name);
}

void PassFixture::SetCancel(USHORT f)
{
    SYNCHSETCANCEL(&job, f);
}

void PassFixture::Start()
{
    // Taken before the thread exists, so that FinishPass can hold the pass to this count.
    m_liveBefore = Os2HeapLiveBlocks();
    // The function runs on the pass's thread, so failAllocationAt must be set before Start and
    // left alone until the pass has ended.
    ASSERT_TRUE(m_client.StartPass([this] {
        if (failAllocationAt)
            Os2HeapFailAt(failAllocationAt);
    }));
}

bool PassFixture::WaitForEnd()
{
    // The ending notification alone is not enough: the heap count in FinishPass is only steady
    // once the thread has ended too.
    return os2pm::test::RunUntil([this] { return Ended() && m_client.ThreadEnded(); });
}

bool PassFixture::WaitForThread()
{
    return os2pm::test::RunUntil([this] { return m_client.ThreadEnded(); });
}

void PassFixture::RunPass()
{
    Start();
    FinishPass();
}

void PassFixture::FinishPass()
{
    ASSERT_TRUE(WaitForEnd()) << "the pass did not end";
    // Handles what is still queued, so that a notification posted after the ending is counted
    // below.
    os2pm::test::ProcessPending();
    EXPECT_EQ(Os2HeapLiveBlocks(), m_liveBefore) << "the pass left heap blocks behind";
    ASSERT_FALSE(Notes().empty());
    // Each message other than the two per-file ones adds 1: a copied, a failed and a done note
    // give 0 + 0 + 1.
    int cEndings = 0;
    for (const Note &note : Notes())
        cEndings += note.msg != UM_FILECOPIED && note.msg != UM_COPYFAILED;
    EXPECT_EQ(cEndings, 1) << "a pass ends with exactly one ending notification";
    EXPECT_TRUE(Ended()) << "the ending notification is the last one posted";
    EXPECT_TRUE(SemClear(job.semReport));
    EXPECT_TRUE(SemClear(job.semHold));
}

USHORT PassFixture::StartThroughShell()
{
    // Unlike Start, this records no heap baseline and arms no failing allocation, so FinishPass
    // does not fit after it.
    return SYNCHSTART(&job);
}

bool PassFixture::RunUntilEnded()
{
    return os2pm::test::RunUntil([this] { return Ended(); });
}

void PassFixture::StartWorker(const std::function<void()> &fn)
{
    ASSERT_TRUE(m_client.StartThread(fn));
}

bool PassFixture::WorkerEnded() const
{
    return m_client.ThreadEnded();
}

bool PassFixture::WaitForWorker()
{
    return os2pm::test::RunUntil([this] { return WorkerEnded(); });
}

bool PassFixture::RunOnWorker(const std::function<void()> &fn)
{
    StartWorker(fn);
    return WaitForWorker();
}

void PassFixture::Later(std::function<void()> fn)
{
    m_client.Later(std::move(fn));
}

bool PassFixture::RunUntilNotes(size_t cNotes)
{
    // At least, not exactly, since several notifications may be handled before the condition is
    // looked at again.
    return os2pm::test::RunUntil([this, cNotes] { return Notes().size() >= cNotes; });
}

std::vector<std::string> PassFixture::Log() const
{
    return testsupport::ListBoxLines(m_client.LogWindow());
}

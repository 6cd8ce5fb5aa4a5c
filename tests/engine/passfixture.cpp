// The test window and job of the engine tests.
#include "passfixture.h"

#include "seen.h"

#include <atomic>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <os2/pmtest.h>

namespace {

PassFixture *s_fixture = nullptr;
constexpr unsigned char GUARD = 0xEE;
constexpr size_t GUARD_BYTES = 32;
// Posted by the test's threads when they end, so that the loop looks at them again.
constexpr USHORT UM_TESTWAKE = WM_USER + 90;
// Posted by Later: runs the next function queued.
constexpr USHORT UM_TESTLATER = WM_USER + 91;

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

void DropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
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

    cbMaxPath = Os2QueryMaxPath();
    ASSERT_GT(cbMaxPath, 0);
    os2pm::test::Enable();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, (PSZ) "EngineTestClient", ClientProc, 0, 0));
    hwndClient = WinCreateWindow(HWND_DESKTOP, (PSZ) "EngineTestClient", (PSZ) "", 0, 0, 0, 400, 300, 0,
                                 HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(hwndClient, 0u);
    hwndWake = WinCreateWindow(HWND_DESKTOP, (PSZ) "EngineTestClient", (PSZ) "", 0, 0, 0, 10, 10, 0, HWND_TOP, 2,
                               nullptr, nullptr);
    ASSERT_NE(hwndWake, 0u);
    ASSERT_NE(WinCreateWindow(hwndClient, WC_LISTBOX, (PSZ) "Copy Messages", WS_VISIBLE, 0, 0, 400, 300,
                              hwndClient, HWND_BOTTOM, 50, nullptr, nullptr),
              0u);
    s_fixture = this;

    // The job as the main window fills it at creation.
    job.hwndClient = hwndClient;
    job.usMsgSource = 1;
    // The job's buffers by the engine's own list, each taken with a guard behind it.
    auto takeGuarded = [](ULONG cb, PVOID pFixture) -> PVOID {
        return static_cast<PassFixture *>(pFixture)->GuardedBuffer(cb);
    };
    ASSERT_EQ(SYNCHTAKEBUFFERS(&job, takeGuarded, this), NO_ERROR);
}

void PassFixture::TearDown()
{
    CheckGuards();
    // After its ending notification a worker touches no buffer of the job.
    for (const auto &buffer : m_buffers)
        Os2HeapFree(buffer.first);
    m_buffers.clear();
    if (hwndClient && WinIsWindow(hab, hwndClient))
        WinDestroyWindow(hwndClient);
    if (hwndWake)
        WinDestroyWindow(hwndWake);
    s_fixture = nullptr;
}

// A buffer of cb bytes from the platform's heap, followed by guard bytes that a write
// past its end would change. The whole of it starts filled with the guard byte, so a
// missing terminator shows as well.
PSZ PassFixture::GuardedBuffer(size_t cb)
{
    auto psz = static_cast<PSZ>(Os2HeapAlloc(ULONG(cb + GUARD_BYTES)));
    memset(psz, GUARD, cb + GUARD_BYTES);
    m_buffers.emplace_back(psz, cb);
    return psz;
}

void PassFixture::CheckGuards()
{
    for (const auto &[psz, cb] : m_buffers) {
        for (size_t i = 0; i < GUARD_BYTES; ++i)
            ASSERT_EQ(static_cast<unsigned char>(psz[cb + i]), GUARD) << "written past a job buffer of " << cb;
    }
}

void PassFixture::SetSides(const std::string &side1, const std::string &side2, USHORT usOption)
{
    ASSERT_LT(side1.size(), cbMaxPath);
    ASSERT_LT(side2.size(), cbMaxPath);
    strcpy(job.pszDir1, side1.c_str());
    strcpy(job.pszDir2, side2.c_str());
    job.usOption = usOption;
    m_notes.clear();
    WinSendDlgItemMsg(hwndClient, 50, LM_DELETEALL, MPVOID, MPVOID);
}

COPYEXPECT PassFixture::TargetSeen(const std::string &name, USHORT usDirection)
{
    std::string dir = usDirection == DIR_FIRST_TO_SECOND ? job.pszDir2 : job.pszDir1;
    return testsupport::TargetSeen(dir.size() == 2 ? dir + "\\" : dir, dir + "\\" + name);
}

void PassFixture::SetCancel(USHORT f)
{
    SYNCHSETCANCEL(&job, f);
}

// Signals the end of a test thread: once the semaphore is clear the test may end and the
// fixture go, so nothing of it is read after that.
void PassFixture::SignalThreadEnd()
{
    const HWND hwnd = hwndWake;
    DosSemClear(&m_semThread);
    WinPostMsg(hwnd, UM_TESTWAKE, MPVOID, MPVOID);
}

// Signals the end of the pass's thread from a destructor, which also runs when the
// thread ends inside DosExit.
void PassFixture::PassThread(PVOID pArg)
{
    auto *fixture = static_cast<PassFixture *>(pArg);
    struct EndSignal {
        PassFixture *fixture;
        ~EndSignal() { fixture->SignalThreadEnd(); }
    } endSignal{fixture};
    if (fixture->failAllocationAt)
        Os2HeapFailAt(fixture->failAllocationAt);
    SYNCHTHREAD(&fixture->job);
}

void PassFixture::Start()
{
    SetCancel(0);
    m_liveBefore = Os2HeapLiveBlocks();
    DosSemSet(&m_semThread);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(PassThread, this, &tid, job.pStack, SYNCH_STACK_SIZE), 0);
}

bool PassFixture::WaitForEnd()
{
    return os2pm::test::RunUntil([this] { return Ended() && SemClear(m_semThread); });
}

bool PassFixture::WaitForThread()
{
    return os2pm::test::RunUntil([this] { return SemClear(m_semThread); });
}

void PassFixture::RunPass()
{
    Start();
    FinishPass();
}

void PassFixture::FinishPass()
{
    ASSERT_TRUE(WaitForEnd()) << "the pass did not end";
    os2pm::test::ProcessPending();
    EXPECT_EQ(Os2HeapLiveBlocks(), m_liveBefore) << "the pass left heap blocks behind";
    ASSERT_FALSE(m_notes.empty());
    int cEndings = 0;
    for (const Note &note : m_notes)
        cEndings += note.msg != UM_FILECOPIED && note.msg != UM_COPYFAILED;
    EXPECT_EQ(cEndings, 1) << "a pass ends with exactly one ending notification";
    EXPECT_TRUE(Ended()) << "the ending notification is the last one posted";
    EXPECT_TRUE(SemClear(job.semReport));
    EXPECT_TRUE(SemClear(job.semHold));
}

USHORT PassFixture::StartThroughShell()
{
    return SYNCHSTART(&job);
}

bool PassFixture::RunUntilEnded()
{
    return os2pm::test::RunUntil([this] { return Ended(); });
}

void PassFixture::WorkerThread(PVOID pArg)
{
    auto *fixture = static_cast<PassFixture *>(pArg);
    fixture->m_workerFn();
    fixture->SignalThreadEnd();
}

void PassFixture::StartWorker(const std::function<void()> &fn)
{
    m_workerFn = fn;
    DosSemSet(&m_semThread);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(WorkerThread, this, &tid, job.pStack, SYNCH_STACK_SIZE), 0);
}

bool PassFixture::WorkerEnded() const
{
    return SemClear(const_cast<ULONG &>(m_semThread));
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
    m_later.push_back(std::move(fn));
    WinPostMsg(hwndWake, UM_TESTLATER, MPVOID, MPVOID);
}

bool PassFixture::RunUntilNotes(size_t cNotes)
{
    return os2pm::test::RunUntil([this, cNotes] { return m_notes.size() >= cNotes; });
}

bool PassFixture::Ended() const
{
    if (m_notes.empty())
        return false;
    USHORT msg = m_notes.back().msg;
    return msg == UM_PATHFAILED || msg == UM_PREPFAILED || msg == UM_SCANFAILED || msg == UM_SYNCHDONE;
}

std::vector<std::string> PassFixture::Log() const
{
    std::vector<std::string> lines;
    auto cItems = SHORT1FROMMR(WinSendDlgItemMsg(hwndClient, 50, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    std::vector<char> buffer(synch::MessageSize());
    for (USHORT i = 0; i < cItems; ++i) {
        WinSendDlgItemMsg(hwndClient, 50, LM_QUERYITEMTEXT, MPFROM2SHORT(i, buffer.size()), MPFROMP(buffer.data()));
        lines.emplace_back(buffer.data());
    }
    return lines;
}

std::vector<std::string> PassFixture::CopyLines() const
{
    std::vector<std::string> lines;
    for (const Note &note : m_notes) {
        if (note.msg == UM_FILECOPIED)
            lines.push_back(note.text);
    }
    return lines;
}

MRESULT EXPENTRY PassFixture::ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (s_fixture && msg >= UM_SCANFAILED && msg <= UM_SYNCHDONE) {
        s_fixture->Handle(msg);
        return 0;
    }
    if (msg == UM_TESTWAKE)
        return 0;
    if (msg == UM_TESTLATER && s_fixture && !s_fixture->m_later.empty()) {
        auto fn = std::move(s_fixture->m_later.front());
        s_fixture->m_later.erase(s_fixture->m_later.begin());
        fn();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// What the main window does with each notification, recorded for the test.
void PassFixture::Handle(USHORT msg)
{
    Note note{msg, job.usRC, job.usMsgSource, USHORT(SYNCHQUERYCANCEL(&job)), {}};
    switch (msg) {
    case UM_FILECOPIED:
        EXPECT_FALSE(SemClear(job.semReport)) << "semReport is set before UM_FILECOPIED is posted";
        note.text = job.pszMessage;
        m_notes.push_back(note);
        if (onCopied)
            onCopied(note);
        WinSendDlgItemMsg(hwndClient, 50, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP(job.pszMessage));
        DosSemClear(&job.semReport);
        break;
    case UM_COPYFAILED:
        EXPECT_FALSE(SemClear(job.semHold)) << "semHold is set before UM_COPYFAILED is posted";
        m_notes.push_back(note);
        if (!holdFailures)
            DosSemClear(&job.semHold);
        break;
    default:
        m_notes.push_back(note);
        SetCancel(0);
        break;
    }
}

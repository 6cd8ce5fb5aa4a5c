// The client window of a pass outside the program, and the job it shares with the worker.
#include "clientwindow.h"

#include <atomic>
#include <cstring>

#include <kestrel.h>
#include <os2/extensions.h>
#include <os2/pmtest.h>

#include "internal.h"

namespace testsupport {

namespace {

// The one client window of the process; the window procedure hands it every message.
ClientWindow *g_client = nullptr;
char g_className[] = "TestClientWindow";

// Posted by a thread of StartThread when it ends (mp1: the thread's generation), and by
// Later: runs the next function queued.
constexpr USHORT UM_THREADENDED = WM_USER + 90;
constexpr USHORT UM_LATER = WM_USER + 91;

MRESULT EXPENTRY ClientWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (g_client)
        return g_client->Handle(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool SemaphoreClear(const ULONG &sem)
{
    return std::atomic_ref<ULONG>(const_cast<ULONG &>(sem)).load() == 0;
}

}  // namespace

std::string NotificationName(USHORT msg)
{
    switch (msg) {
    case UM_NEXTPAIR:
        return "UM_NEXTPAIR";
    case UM_SCANFAILED:
        return "UM_SCANFAILED";
    case UM_PREPFAILED:
        return "UM_PREPFAILED";
    case UM_COPYFAILED:
        return "UM_COPYFAILED";
    case UM_PATHFAILED:
        return "UM_PATHFAILED";
    case UM_FILECOPIED:
        return "UM_FILECOPIED";
    case UM_SYNCHDONE:
        return "UM_SYNCHDONE";
    case UM_FILELEFT:
        return "UM_FILELEFT";
    default:
        return "message " + std::to_string(msg);
    }
}

bool EndsPass(USHORT msg)
{
    return msg == UM_PATHFAILED || msg == UM_PREPFAILED || msg == UM_SCANFAILED || msg == UM_SYNCHDONE;
}

std::string ClientWindow::Open(Keep keep, Shown shown, PCSZ pszTitle)
{
    m_keep = keep;
    g_client = this;
    m_hab = WinInitialize(0);
    if (!m_hab)
        return "the window layer cannot be started";
    m_hmq = WinCreateMsgQueue(m_hab, 0);
    if (!WinRegisterClass(m_hab, g_className, ClientWindowProc, CS_SIZEREDRAW, 0))
        return "the window class cannot be registered";
    m_hwndClient = WinCreateWindow(HWND_DESKTOP, g_className, const_cast<PSZ>(pszTitle),
                                   shown == Shown::Yes ? WS_VISIBLE : 0, 0, 0, 640, 480, NULLHANDLE, HWND_TOP, 1,
                                   nullptr, nullptr);
    m_hwndWake = WinCreateWindow(HWND_DESKTOP, g_className, const_cast<PSZ>(""), 0, 0, 0, 10, 10, NULLHANDLE,
                                 HWND_TOP, 2, nullptr, nullptr);
    if (!m_hwndClient || !m_hwndWake)
        return "the client window cannot be created";
    m_hwndLog = WinCreateWindow(m_hwndClient, WC_LISTBOX, const_cast<PSZ>("Copy Messages"), WS_VISIBLE, 0, 0, 640,
                                480, m_hwndClient, HWND_BOTTOM, kLogId, nullptr, nullptr);
    if (!m_hwndLog)
        return "the log cannot be created";

    m_job.hwndClient = m_hwndClient;
    m_job.usMsgSource = MSGSRC_SYSTEM;
    // The job's buffers by the engine's own list, each with a guard behind it.
    auto takeGuarded = [](ULONG cb, PVOID pClient) -> PVOID {
        auto &buffers = static_cast<ClientWindow *>(pClient)->m_buffers;
        buffers.emplace_back(cb);
        return buffers.back().data();
    };
    if (SYNCHTAKEBUFFERS(&m_job, takeGuarded, this) != NO_ERROR)
        return "the job's buffers cannot be taken";
    return "";
}

// After its ending notification a worker touches no buffer of the job, so they go with the
// window whether or not its thread has gone.
ClientWindow::~ClientWindow()
{
    if (m_hwndClient && WinIsWindow(m_hab, m_hwndClient))
        WinDestroyWindow(m_hwndClient);
    if (m_hwndWake)
        WinDestroyWindow(m_hwndWake);
    if (g_client == this)
        g_client = nullptr;
}

std::string ClientWindow::BrokenGuards() const
{
    for (const GuardedBuffer &buffer : m_buffers) {
        if (!buffer.GuardIntact())
            return "written past a job buffer of " + std::to_string(buffer.size());
    }
    return "";
}

bool ClientWindow::SetSides(const std::string &side1, const std::string &side2, USHORT usOption)
{
    const size_t cbMaxPath = Os2QueryMaxPath();
    if (!m_job.pszDir1 || side1.size() >= cbMaxPath || side2.size() >= cbMaxPath)
        return false;
    strcpy(m_job.pszDir1, side1.c_str());
    strcpy(m_job.pszDir2, side2.c_str());
    m_job.usOption = usOption;
    m_received.clear();
    m_cCopies = m_cFailures = 0;
    m_usLastFailure = m_usEnding = 0;
    WinSendMsg(m_hwndLog, LM_DELETEALL, MPVOID, MPVOID);
    return true;
}

// The end is signalled from a destructor, which also runs when the thread ends inside
// DosExit.
void ClientWindow::ThreadMain(PVOID pArg)
{
    auto *client = static_cast<ClientWindow *>(pArg);
    struct EndSignal {
        ClientWindow *client;
        ULONG ulGeneration;
        ~EndSignal() { client->SignalThreadEnd(ulGeneration); }
    } endSignal{client, client->m_ulGeneration};
    client->m_threadFn();
}

// The window layer is told first, while the caller still waits on the semaphore: once the
// semaphore is clear the caller may end, and the window layer with it.
void ClientWindow::SignalThreadEnd(ULONG ulGeneration)
{
    WinPostMsg(m_hwndWake, UM_THREADENDED, MPFROMLONG(ulGeneration), MPVOID);
    DosSemClear(&m_semThread);
}

bool ClientWindow::StartThread(std::function<void()> fn)
{
    m_threadFn = std::move(fn);
    ++m_ulGeneration;
    DosSemSet(&m_semThread);
    TID tid = 0;
    if (DosCreateThread(ThreadMain, this, &tid, m_job.pStack, SYNCH_STACK_SIZE) != NO_ERROR) {
        DosSemClear(&m_semThread);
        return false;
    }
    return true;
}

bool ClientWindow::StartPass(std::function<void()> before)
{
    SYNCHSETCANCEL(&m_job, 0);
    return StartThread([this, before = std::move(before)] {
        if (before)
            before();
        SYNCHTHREAD(&m_job);
    });
}

bool ClientWindow::ThreadEnded() const
{
    return SemaphoreClear(m_semThread);
}

void ClientWindow::WaitForThread()
{
    DosSemWait(&m_semThread, SEM_INDEFINITE_WAIT);
}

bool ClientWindow::RunPass(const std::string &side1, const std::string &side2, USHORT usOption, int timeoutMs)
{
    if (!SetSides(side1, side2, usOption) || !StartPass())
        return false;
    // The worker still releases its snapshot after the ending notification; the pass is
    // over only once its thread has gone.
    const bool ended = os2pm::test::RunUntil([this] { return Ended(); }, timeoutMs);
    if (ended)
        WaitForThread();
    return ended;
}

void ClientWindow::Later(std::function<void()> fn)
{
    m_later.push_back(std::move(fn));
    WinPostMsg(m_hwndWake, UM_LATER, MPVOID, MPVOID);
}

std::vector<std::string> ClientWindow::CopyLines() const
{
    std::vector<std::string> lines;
    for (const Note &note : m_received) {
        if (note.msg == UM_FILECOPIED)
            lines.push_back(note.text);
    }
    return lines;
}

std::vector<USHORT> ClientWindow::FailedCodes() const
{
    std::vector<USHORT> codes;
    for (const Note &note : m_received) {
        if (note.msg == UM_COPYFAILED)
            codes.push_back(note.usRC);
    }
    return codes;
}

bool ClientWindow::Ended() const
{
    if (m_keep == Keep::Counts)
        return m_usEnding != 0;
    return !m_received.empty() && EndsPass(m_received.back().msg);
}

const Note &ClientWindow::Ending() const
{
    static const Note none;
    return !m_received.empty() && EndsPass(m_received.back().msg) ? m_received.back() : none;
}

MRESULT ClientWindow::Handle(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= UM_SCANFAILED && msg <= UM_FILELEFT) {
        Answer(msg);
        return 0;
    }
    if (msg == UM_THREADENDED) {
        // The thread of this generation clears the semaphore right after its post.
        if (ULONG(LONGFROMMP(mp1)) == m_ulGeneration)
            WaitForThread();
        return 0;
    }
    if (msg == UM_LATER && !m_later.empty()) {
        auto fn = std::move(m_later.front());
        m_later.erase(m_later.begin());
        fn();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// What the main window does with each notification: a report line goes into the log at the
// top and its semaphore is cleared (a name left alone, which only a client that asks for it
// is told, is noted and cleared); a failed copy's box is closed; an ending ends the
// pass's duties that concern the job.
void ClientWindow::Answer(USHORT msg)
{
    if (m_keep == Keep::Notes) {
        Note note{msg, m_job.usRC, m_job.usMsgSource, USHORT(SYNCHQUERYCANCEL(&m_job)), {}};
        if (msg == UM_FILECOPIED || msg == UM_FILELEFT)
            note.text = m_job.pszMessage;
        m_received.push_back(note);
        if (onNote)
            onNote(note);
    }
    switch (msg) {
    case UM_FILECOPIED:
        ++m_cCopies;
        WinSendMsg(m_hwndLog, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP(m_job.pszMessage));
        DosSemClear(&m_job.semReport);
        break;
    case UM_FILELEFT:
        DosSemClear(&m_job.semReport);
        break;
    case UM_COPYFAILED:
        ++m_cFailures;
        m_usLastFailure = m_job.usRC;
        if (!holdFailures)
            DosSemClear(&m_job.semHold);
        break;
    default:
        m_usEnding = msg;
        SYNCHSETCANCEL(&m_job, 0);
        break;
    }
}

}  // namespace testsupport

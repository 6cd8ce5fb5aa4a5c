// The fault tests' client window: one real pass of the engine, its handshakes answered as
// the main window answers them.
#include "passclient.h"

#include <cstring>

#include <kestrel.h>
#include <os2/extensions.h>
#include <os2/pmtest.h>

#include "internal.h"

namespace faults {

namespace {

PassClient *g_client = nullptr;
char g_className[] = "FaultsPassClient";

MRESULT EXPENTRY ClientWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (g_client && msg >= UM_SCANFAILED && msg <= UM_SYNCHDONE) {
        g_client->Handle(msg);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Carries the job and the semaphore that says the worker has ended. The worker leaves
// through DosExit, whose unwinding runs the destructor below after the pass has released
// everything it took.
struct WorkerStart {
    PSYNCHJOB pjob;
    ULONG *psemEnded;
};

struct EndSignal {
    ULONG *psemEnded;
    ~EndSignal() { DosSemClear(psemEnded); }
};

VOID Worker(PVOID pArg)
{
    WorkerStart start = *static_cast<WorkerStart *>(pArg);
    EndSignal signal{start.psemEnded};
    SYNCHTHREAD(start.pjob);
}

} // namespace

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
    default:
        return "message " + std::to_string(msg);
    }
}

PassClient::PassClient()
{
    g_client = this;
    m_hab = WinInitialize(0);
    m_hmq = WinCreateMsgQueue(m_hab, 0);
    WinRegisterClass(m_hab, g_className, ClientWndProc, 0, 0);
    m_hwnd = WinCreateWindow(HWND_OBJECT, g_className, nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                             nullptr);
    m_job.hwndClient = m_hwnd;
    m_job.usMsgSource = MSGSRC_SYSTEM;
    SYNCHALLOCBUFFERS(&m_job);
}

PassClient::~PassClient()
{
    SYNCHFREEBUFFERS(&m_job);
    if (m_hwnd)
        WinDestroyWindow(m_hwnd);
    g_client = nullptr;
}

bool PassClient::Run(const std::string &side1, const std::string &side2, USHORT usOption)
{
    USHORT cbMaxPath = Os2QueryMaxPath();
    if (!m_hwnd || !m_job.pszDir1 || side1.size() >= cbMaxPath || side2.size() >= cbMaxPath)
        return false;
    m_events.clear();
    m_end = PassEvent{};
    strcpy(m_job.pszDir1, side1.c_str());
    strcpy(m_job.pszDir2, side2.c_str());
    m_job.usOption = usOption;
    SYNCHSETCANCEL(&m_job, 0);

    WorkerStart start{&m_job, &m_semEnded};
    DosSemSet(&m_semEnded);
    TID tid = 0;
    if (DosCreateThread(Worker, &start, &tid, m_job.pStack, SYNCH_STACK_SIZE) != NO_ERROR) {
        DosSemClear(&m_semEnded);
        return false;
    }
    bool ended = os2pm::test::RunUntil([this] { return m_end.msg != 0; }, 120000);
    // The worker still releases its snapshot after the ending notification; the pass is over
    // only once its thread has gone.
    if (ended)
        DosSemWait(&m_semEnded, SEM_INDEFINITE_WAIT);
    return ended;
}

void PassClient::Handle(USHORT msg)
{
    PassEvent event;
    event.msg = msg;
    event.usRC = m_job.usRC;
    event.usMsgSource = m_job.usMsgSource;
    if (msg == UM_FILECOPIED)
        event.text = m_job.pszMessage;
    m_events.push_back(event);
    if (onEvent)
        onEvent(event);
    switch (msg) {
    case UM_FILECOPIED:
        DosSemClear(&m_job.semReport);
        break;
    case UM_COPYFAILED:
        DosSemClear(&m_job.semHold);
        break;
    default:
        // The ending notifications: the end-of-pass duties that concern the job.
        SYNCHSETCANCEL(&m_job, 0);
        m_end = event;
        break;
    }
}

std::vector<std::string> PassClient::Copied() const
{
    std::vector<std::string> lines;
    for (const auto &event : m_events)
        if (event.msg == UM_FILECOPIED)
            lines.push_back(event.text);
    return lines;
}

std::vector<USHORT> PassClient::Failed() const
{
    std::vector<USHORT> codes;
    for (const auto &event : m_events)
        if (event.msg == UM_COPYFAILED)
            codes.push_back(event.usRC);
    return codes;
}

} // namespace faults

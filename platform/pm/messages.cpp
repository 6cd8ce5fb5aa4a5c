// Anchor blocks, message queues, sent and posted messages, and the default window procedure.
#include "pm_private.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace os2pm {
namespace {

struct Posted {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
};

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedEvent : public QEvent {
public:
    explicit PostedEvent(const Posted &message) : QEvent(kPostedEvent), posted(message) {}
    Posted posted;
};

// Lives on the window thread. Every posted message reaches it as an event in the order
// posted, so every Qt loop (the outermost WinGetMsg, a dialog's, a message box's) hands
// them on in order.
class Dispatcher : public QObject {
public:
    bool event(QEvent *event) override;
};

std::mutex g_postMutex; // guards g_dispatcher, g_terminated and g_clock against posting threads
Dispatcher *g_dispatcher = nullptr;       // set on the window thread under g_postMutex
bool g_terminated = false;                // set on the window thread under g_postMutex
QCoreApplication *g_ownApplication = nullptr; // the window thread only
QElapsedTimer g_clock;                    // started on the window thread under g_postMutex

// Window-thread state: the window thread only, no lock.
int g_nesting = 0;
bool g_getMsgWaiting = false;
bool g_quitPending = false;
std::deque<Posted> g_queue; // messages for the outermost WinGetMsg to answer
std::atomic<unsigned long> g_delivered{0}; // counted on the window thread, read on any

// The toolkit names the windows after the program's first argument (the X window class that
// a desktop matches with the program's launcher), so that is the program's own name. Only
// WinInitialize reads them, on the window thread, and the toolkit keeps them from then on.
// Without a display the toolkit is told to use its offscreen platform, which needs none,
// whatever QT_QPA_PLATFORM says.
int g_argc = 1;
std::string g_arg0 = program_invocation_short_name;
char *g_argv[] = {g_arg0.data(), nullptr};
int g_argcNoDisplay = 3;
std::string g_platformOption = "-platform";
std::string g_platformName = "offscreen";
char *g_argvNoDisplay[] = {g_arg0.data(), g_platformOption.data(), g_platformName.data(), nullptr};

// Without a display the toolkit's notes about its own setting (a runtime directory that a
// timer's environment lacks, say) are nobody's concern, and would fill a script's log each
// run: only its critical messages go on to standard error.
void SayOnlyCritical(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void Deliver(const Posted &message)
{
    if (message.msg == WM_QUIT) {
        g_quitPending = true;
        return;
    }
    if (Exists(message.hwnd))
        WinSendMsg(message.hwnd, message.msg, message.mp1, message.mp2);
}

void DrainQueue()
{
    while (!g_queue.empty()) {
        const Posted message = g_queue.front();
        g_queue.pop_front();
        Deliver(message);
    }
}

bool Dispatcher::event(QEvent *event)
{
    // A poster built its event under this lock; taking it here, before the event is read,
    // orders that work before this read in a way the thread sanitizer can see (Qt's own
    // queue lock it cannot).
    { std::lock_guard lock(g_postMutex); }
    if (event->type() == kDrainEvent) {
        if (g_nesting > 0)
            DrainQueue();
        return true;
    }
    if (event->type() != kPostedEvent)
        return QObject::event(event);
    ++g_delivered;
    const Posted &message = static_cast<PostedEvent *>(event)->posted;
    if (g_getMsgWaiting && g_nesting == 0) {
        g_queue.push_back(message);
    } else {
        DrainQueue();
        Deliver(message);
    }
    PaintDueFrames();
    return true;
}

// The window thread's host thread holds the toolkit's application and the queue until
// WinTerminate. A function that DosCreateThread started may leave without ending them; its
// host thread then ends with it, so that a later function never finds itself the window
// thread with a queue it did not make.
void HoldWindowThread()
{
    if (OnWindowThread())
        Os2EndThreadWithFunction();
}

void Fill(PQMSG pqmsg, const Posted &message)
{
    if (!pqmsg)
        return;
    pqmsg->hwnd = message.hwnd;
    pqmsg->msg = message.msg;
    pqmsg->mp1 = message.mp1;
    pqmsg->mp2 = message.mp2;
    pqmsg->time = message.time;
    pqmsg->ptl = POINTL{0, 0};
}

} // namespace

bool OnWindowThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

bool ToolkitWindows()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void EnterNestedLoop()
{
    ++g_nesting;
    // Messages that the outermost loop had taken but not yet answered are handled inside
    // the nested loop, ahead of anything posted later.
    if (!g_queue.empty() && g_dispatcher)
        QCoreApplication::postEvent(g_dispatcher, new QEvent(kDrainEvent));
}

void LeaveNestedLoop()
{
    --g_nesting;
}

unsigned long DeliveredCount()
{
    return g_delivered.load();
}

bool Initialized()
{
    return g_dispatcher != nullptr;
}

void Notify(HWND hwndControl, USHORT notification)
{
    Window *control = Find(hwndControl);
    if (!control || !control->created)
        return;
    // Nothing reaches an owner that is still being built (a dialog before WM_INITDLG).
    Window *owner = Find(control->owner);
    if (!owner || !owner->created)
        return;
    WinSendMsg(owner->hwnd, WM_CONTROL, MPFROM2SHORT(control->id, notification), MPFROMHWND(hwndControl));
}

bool IsBlocked(const QWidget *widget)
{
    if (!widget)
        return true;
    const QWidget *top = widget->window();
    QWidget *modal = QApplication::activeModalWidget();
    return modal && top != modal;
}

} // namespace os2pm

using namespace os2pm;

/* Starts the window layer for this process: makes the QApplication (or uses the one that
   exists), named after the program, so that a desktop tells its windows by the program's name
   and finds its desktop entry, <program>.desktop. With WI_OBJECTWINDOWS it makes only the
   toolkit's event loop (a QCoreApplication: no window system, no platform plugin, no fonts),
   which is all that object windows need. Called again it answers the same anchor block. The
   calling thread becomes the window thread. Answers NULLHANDLE when the window system cannot
   start (no display answers), so that the caller can say so and end in order. */
HAB APIENTRY WinInitialize(USHORT fsOptions)
{
    std::lock_guard lock(g_postMutex);
    if (g_dispatcher)
        return 1;
    if (!QCoreApplication::instance()) {
        if (fsOptions & WI_OBJECTWINDOWS) {
            qInstallMessageHandler(SayOnlyCritical);
            g_ownApplication = new QCoreApplication(g_argc, g_argv);
        } else if (fsOptions & WI_NODISPLAY) {
            qInstallMessageHandler(SayOnlyCritical);
            g_ownApplication = new QApplication(g_argcNoDisplay, g_argvNoDisplay);
        } else {
            const WindowSystemProbe probe;
            if (!probe.CanStart())
                return NULLHANDLE;
            g_ownApplication = new QApplication(g_argc, g_argv);
        }
        if (ToolkitWindows())
            QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(g_arg0.c_str()));
    }
    // Modal loops must never end because the last window closed.
    if (ToolkitWindows())
        QApplication::setQuitOnLastWindowClosed(false);
    g_clock.start();
    g_dispatcher = new Dispatcher;
    g_terminated = false;
    g_quitPending = false;
    g_queue.clear();
    HoldWindowThread();
    return 1;
}

/* Ends the window layer: every window is destroyed and posting answers FALSE from now on,
   also for a worker thread that is still running. */
BOOL APIENTRY WinTerminate(HAB)
{
    {
        std::lock_guard lock(g_postMutex);
        if (!g_dispatcher)
            return FALSE;
        g_terminated = true;
    }
    for (HWND hwnd : AllWindows()) {
        Window *window = Find(hwnd);
        if (window && window->parent == HWND_DESKTOP)
            WinDestroyWindow(hwnd);
    }
    ClearSwitchList();
    ClearIcons();
    ClearTimers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        std::lock_guard lock(g_postMutex);
        delete g_dispatcher;
        g_dispatcher = nullptr;
    }
    g_queue.clear();
    if (g_ownApplication) {
        delete g_ownApplication;
        g_ownApplication = nullptr;
    }
    return TRUE;
}

/* Creates the message queue of the window thread. Qt has one window thread, so another
   thread gets no queue (NULLHANDLE); such threads talk to windows with WinPostMsg. */
HMQ APIENTRY WinCreateMsgQueue(HAB, SHORT)
{
    if (!OnWindowThread() || !Initialized())
        return NULLHANDLE;
    HoldWindowThread();
    return 1;
}

/* The queue is the window layer's own and lives until WinTerminate, so this only answers
   whether the handle names it. */
BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq)
{
    return hmq == 1;
}

/* Waits for the next posted message and answers it, running Qt's event loop meanwhile so
   that input reaches the window procedures. Answers FALSE for WM_QUIT. The filter arguments
   are accepted and not applied: the program never filters. */
BOOL APIENTRY WinGetMsg(HAB, PQMSG pqmsg, HWND, USHORT, USHORT)
{
    for (;;) {
        if (!g_queue.empty()) {
            const Posted message = g_queue.front();
            g_queue.pop_front();
            Fill(pqmsg, message);
            return message.msg != WM_QUIT;
        }
        if (g_quitPending || !Initialized() || g_terminated) {
            g_quitPending = false;
            Fill(pqmsg, Posted{NULLHANDLE, WM_QUIT, MPVOID, MPVOID, static_cast<ULONG>(g_clock.elapsed())});
            return FALSE;
        }
        g_getMsgWaiting = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        g_getMsgWaiting = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/* Hands a message from WinGetMsg to its window's procedure and answers its result. */
MRESULT APIENTRY WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg || !Exists(pqmsg->hwnd))
        return MRESULT(0);
    return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

/* Calls the window's procedure at once and answers its result. From another thread the
   call is carried to the window thread and waits for it there. */
MRESULT APIENTRY WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (!OnWindowThread()) {
        MRESULT result = MRESULT(0);
        std::unique_lock lock(g_postMutex);
        if (!g_dispatcher || g_terminated)
            return result;
        Dispatcher *dispatcher = g_dispatcher;
        lock.unlock();
        QMetaObject::invokeMethod(
            dispatcher, [&] { result = WinSendMsg(hwnd, msg, mp1, mp2); }, Qt::BlockingQueuedConnection);
        return result;
    }
    Window *window = Find(hwnd);
    if (!window || !window->proc)
        return MRESULT(0);
    PFNWP proc = window->proc;
    return proc(hwnd, msg, mp1, mp2);
}

/* Queues a message for a window; callable from any thread, a thread without a queue
   included. Messages are handled in the order posted, also inside the nested loops of
   dialogs and message boxes. Answers FALSE when the window does not exist (any more) or
   after WinTerminate. NULLHANDLE posts to the queue itself (WM_QUIT). */
BOOL APIENTRY WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    std::lock_guard lock(g_postMutex);
    if (!g_dispatcher || g_terminated)
        return FALSE;
    if (hwnd != NULLHANDLE && !Exists(hwnd))
        return FALSE;
    const Posted message{hwnd, msg, mp1, mp2, static_cast<ULONG>(g_clock.elapsed())};
    QCoreApplication::postEvent(g_dispatcher, new PostedEvent(message));
    return TRUE;
}

/* The default answers: WM_CLOSE posts WM_QUIT, so closing a main window ends the message
   loop; WM_PAINT validates the window; everything else answers 0. */
MRESULT APIENTRY WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM, MPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return MRESULT(0);
    case WM_PAINT: {
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return MRESULT(0);
    }
    default:
        return MRESULT(0);
    }
}

// The client window of a pass outside the program: a real window that takes the engine's
// notifications and answers the worker's handshakes as the main window does (each report
// line into its log, the semaphores cleared), with the job record it shares with the worker,
// whose buffers are guarded. The engine tests, the fault tests and their child program, and
// the benchmark drive passes through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <os2.h>

#include "guarded.h"
#include "synch.h"

namespace testsupport {

// One notification as the window received it, with the job fields it hands over.
struct Note {
    USHORT msg = 0;         // UM_SCANFAILED .. UM_SYNCHDONE
    USHORT usRC = 0;        // the job's usRC when the notification was handled
    USHORT usMsgSource = 0; // the job's usMsgSource then
    USHORT fCancel = 0;     // the job's cancel flag then
    std::string text;       // the report line of UM_FILECOPIED
};

// The name of a notification, for messages and the fault tests' child ("UM_SYNCHDONE").
std::string NotificationName(USHORT msg);
// True for the notifications that end a pass.
bool EndsPass(USHORT msg);

class ClientWindow {
public:
    // Notes: every notification is recorded as a Note. Counts: only counts are kept, so
    // that nothing but the window's own answer lies on the path of a handshake that the
    // benchmark times.
    enum class Keep { Notes, Counts };
    enum class Shown { No, Yes };
    // The id of the log, a list box that fills the client window.
    static constexpr USHORT kLogId = 50;

    ClientWindow() = default;
    ~ClientWindow();
    ClientWindow(const ClientWindow &) = delete;
    ClientWindow &operator=(const ClientWindow &) = delete;

    // Initializes the window layer on this thread, creates the client window with its log
    // and a second window for the caller's own posts, and fills the job as the main window
    // does when it is created: its window, its message source, its buffers (each guarded).
    // Drives and the maximum path length must be set before. Answers an empty text, or
    // what could not be made.
    std::string Open(Keep keep = Keep::Notes, Shown shown = Shown::No, PCSZ pszTitle = "");

    SYNCHJOB &Job() { return m_job; }
    HAB Hab() const { return m_hab; }
    HWND Client() const { return m_hwndClient; }
    HWND LogWindow() const { return m_hwndLog; }
    // The second window: posts to it still come when the client window has been destroyed.
    HWND Wake() const { return m_hwndWake; }

    // An empty text while no job buffer was written past its end; else which one was.
    std::string BrokenGuards() const;

    // Fills the job's two sides and direction as a starter does, forgets the notifications
    // and empties the log. False when a side does not fit the job's buffers.
    bool SetSides(const std::string &side1, const std::string &side2, USHORT usOption = DIR_BOTH);

    // Runs fn on a worker thread of its own. When fn returns, or the thread ends inside
    // DosExit, the thread posts to the second window, then clears the semaphore that
    // ThreadEnded reads, and touches nothing of this window, the job or the window layer
    // after that: once the caller sees the end, it may close all of them. False when the
    // thread could not be started.
    bool StartThread(std::function<void()> fn);
    // Starts a pass: the cancel flag cleared, as the shell's starter clears it, then the
    // worker's body on a thread of StartThread; before runs first on that thread.
    bool StartPass(std::function<void()> before = {});
    bool ThreadEnded() const;
    // Waits for the thread to end without handling messages.
    void WaitForThread();
    // One whole pass: the sides set, the pass started, the loop run until its ending
    // notification, then until its thread has gone. False when the pass could not be
    // started or did not end within the time.
    bool RunPass(const std::string &side1, const std::string &side2, USHORT usOption = DIR_BOTH,
                 int timeoutMs = 120000);

    // Runs fn on this thread once the loop handles a message posted now, as a user's answer
    // to a box comes in.
    void Later(std::function<void()> fn);

    // What the window received (Keep::Notes): the notifications of the pass since SetSides, in the
    // order handled; the report lines among them; the last one if it ends the pass, else a
    // note of message 0.
    const std::vector<Note> &Received() const { return m_received; }
    std::vector<std::string> CopyLines() const;
    std::vector<USHORT> FailedCodes() const;
    bool Ended() const;
    const Note &Ending() const;

    // What the window counted, whatever it keeps, since SetSides.
    ULONG CopiesCounted() const { return m_cCopies; }
    ULONG FailuresCounted() const { return m_cFailures; }
    USHORT LastFailure() const { return m_usLastFailure; }
    USHORT EndingCounted() const { return m_usEnding; }

    // Called on this thread for every notification that is recorded, once it is recorded and
    // before the window answers it: for UM_FILECOPIED and UM_COPYFAILED the worker is then
    // still waiting in its handshake, and a report line is not yet in the log.
    std::function<void(const Note &note)> onNote;
    // While set, UM_COPYFAILED is answered with semHold left set: the error box stays open.
    bool holdFailures = false;

    // The window procedure's work for one message of the client window or the second one.
    MRESULT Handle(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

private:
    static void ThreadMain(PVOID pArg);
    void SignalThreadEnd(ULONG ulGeneration);
    void Answer(USHORT msg);

    SYNCHJOB m_job{};
    Keep m_keep = Keep::Notes;
    HAB m_hab = 0;
    HMQ m_hmq = 0;
    HWND m_hwndClient = 0;
    HWND m_hwndLog = 0;
    HWND m_hwndWake = 0;
    std::vector<GuardedBuffer> m_buffers;

    ULONG m_semThread = 0;
    ULONG m_ulGeneration = 0;
    std::function<void()> m_threadFn;
    std::vector<std::function<void()>> m_later;

    std::vector<Note> m_received;
    ULONG m_cCopies = 0;
    ULONG m_cFailures = 0;
    USHORT m_usLastFailure = 0;
    USHORT m_usEnding = 0;
};

}  // namespace testsupport

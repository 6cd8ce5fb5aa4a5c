// A client window that runs one real pass of the engine and answers its handshakes as the
// main window does, recording every notification. The fault tests and their child program
// drive passes through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <os2.h>

#include "synch.h"

namespace faults {

// One notification of a pass, as the window saw it.
struct PassEvent {
    USHORT msg = 0;         // UM_FILECOPIED .. UM_SYNCHDONE
    USHORT usRC = 0;        // the job's usRC when the notification was handled
    USHORT usMsgSource = 0; // the job's usMsgSource then
    std::string text;       // the report line of UM_FILECOPIED
};

// The name of a notification, for messages and the child's output ("UM_SYNCHDONE").
std::string NotificationName(USHORT msg);

class PassClient {
public:
    // Initializes the window layer on this thread, creates the client window and takes the
    // job's buffers from the platform's heap, as the main window does when it is created.
    PassClient();
    ~PassClient();
    PassClient(const PassClient &) = delete;
    PassClient &operator=(const PassClient &) = delete;

    SYNCHJOB &Job() { return m_job; }

    // Runs one pass over the two sides and returns once the worker has ended. False when
    // the worker could not be started or the pass did not end.
    bool Run(const std::string &side1, const std::string &side2, USHORT usOption = DIR_BOTH);

    // Called on the main thread for every notification, before the window answers it: for
    // UM_FILECOPIED and UM_COPYFAILED the worker is then blocked in its handshake.
    std::function<void(const PassEvent &event)> onEvent;

    const std::vector<PassEvent> &Events() const { return m_events; }
    // The ending notification of the last pass (0 while none came).
    const PassEvent &End() const { return m_end; }
    // The report lines and the failed copies' codes of the last pass, in order.
    std::vector<std::string> Copied() const;
    std::vector<USHORT> Failed() const;

    // The window procedure's work for one notification.
    void Handle(USHORT msg);

private:
    SYNCHJOB m_job{};
    HAB m_hab = 0;
    HMQ m_hmq = 0;
    HWND m_hwnd = 0;
    ULONG m_semEnded = 0;
    std::vector<PassEvent> m_events;
    PassEvent m_end;
};

} // namespace faults

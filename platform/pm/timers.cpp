// Timers: WinStartTimer and WinStopTimer, which post WM_TIMER to a window as they come due.
#include "pm_private.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>
#include <utility>

namespace os2pm {
namespace {

// Every running timer by its window and id; the window thread only.
std::map<std::pair<HWND, USHORT>, QTimer *> g_timers;

// Ends one timer. Its Qt timer goes once its events are done, as this may run inside them.
bool StopTimer(HWND hwnd, USHORT idTimer)
{
    auto it = g_timers.find({hwnd, idTimer});
    if (it == g_timers.end())
        return false;
    it->second->stop();
    it->second->deleteLater();
    g_timers.erase(it);
    return true;
}

} // namespace

void ClearTimers()
{
    for (auto &[key, timer] : g_timers)
        delete timer;
    g_timers.clear();
}

} // namespace os2pm

using namespace os2pm;

/* Starts or restarts a timer of a window: WM_TIMER reaches it through the queue each time
   the timer comes due, one at a time, as the toolkit never lets a timer's due times pile up
   while the window thread is busy. A timer whose window has gone stops at its next due time
   (handles are never given twice). */
USHORT APIENTRY WinStartTimer(HAB, HWND hwnd, USHORT idTimer, USHORT dtTimeout)
{
    if (!OnWindowThread() || !Exists(hwnd) || idTimer == 0 || idTimer > TID_USERMAX)
        return 0;
    QTimer *&timer = g_timers[{hwnd, idTimer}];
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [hwnd, idTimer] {
            if (!Exists(hwnd) || !WinPostMsg(hwnd, WM_TIMER, MPFROMSHORT(idTimer), MPVOID))
                StopTimer(hwnd, idTimer);
        });
    }
    timer->start(dtTimeout);
    return idTimer;
}

/* Stops a timer; FALSE when the window has no timer of that id running. */
BOOL APIENTRY WinStopTimer(HAB, HWND hwnd, USHORT idTimer)
{
    return OnWindowThread() && StopTimer(hwnd, idTimer);
}

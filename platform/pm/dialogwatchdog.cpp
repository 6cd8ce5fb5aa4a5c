// The watchdog of dialogs in test mode: the queued handler runs, and an idle dialog aborts the test.
#include "pm_private.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace os2pm {
namespace {

// How long a test's modal loop may sit with nothing happening before the test is aborted.
constexpr int kIdleAbortMs = 30000;

} // namespace

void WatchDialogLoop(QEventLoop &loop, QTimer &watchdog, HWND hwndDlg, USHORT idDlg)
{
    QTimer::singleShot(0, &loop, [hwndDlg, idDlg] { RunDialogHandler(hwndDlg, idDlg); });
    watchdog.setInterval(kIdleAbortMs);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [seen = DeliveredCount(), hwndDlg, idDlg]() mutable {
        if (HandlerRunning() || DeliveredCount() != seen) {
            seen = DeliveredCount();
            return;
        }
        std::fprintf(stderr,
                     "os2pm: dialog %u (window %#x) is still open and nothing is happening; "
                     "no test handler dismissed it\n",
                     idDlg, hwndDlg);
        std::fflush(stderr);
        std::abort();
    });
    watchdog.start();
}

} // namespace os2pm

// The window table: the handles, the windows they name and the widgets behind them.
#include "pm_private.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace os2pm {
namespace {

const char *const kHandleProperty = "os2pm.hwnd";

std::mutex g_tableMutex; // guards g_windows and g_nextHandle, as any thread may ask the table
// The windows by handle: changed on the window thread only, and each window is that thread's.
std::unordered_map<HWND, std::unique_ptr<Window>> g_windows;
// Handles count up and are never reused, so a stale handle never names a new window.
HWND g_nextHandle = 0x00010000;

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// A window is the window thread's alone: the table's lock guards the table, not the windows
// in it, so a window reached from another thread is a fault of the layer. A debug build and
// test mode stop there at once, naming the window; a user's session says so once on standard
// error and goes on, so that a fault of the layer never ends the user's work.
void ExpectWindowThread(HWND hwnd)
{
    if (OnWindowThread())
        return;
    static std::atomic<bool> said{false}; // any thread
    const bool stop = kDebugBuild || TestMode();
    if (!stop && said.exchange(true))
        return;
    std::fprintf(stderr, "os2pm: window %#x was reached from a thread other than the window thread\n", hwnd);
    std::fflush(stderr);
    if (stop)
        std::abort();
}

} // namespace

HWND Register(Window window)
{
    std::lock_guard lock(g_tableMutex);
    const HWND hwnd = g_nextHandle++;
    auto entry = std::make_unique<Window>(std::move(window));
    entry->hwnd = hwnd;
    if (entry->widget && entry->ownsWidget)
        entry->widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(hwnd));
    g_windows.emplace(hwnd, std::move(entry));
    return hwnd;
}

// Takes a window and its children out of the table.
void Unregister(HWND hwnd)
{
    std::vector<HWND> subtree;
    CollectSubtree(hwnd, subtree);
    std::lock_guard lock(g_tableMutex);
    for (HWND h : subtree)
        g_windows.erase(h);
}

Window *Find(HWND hwnd)
{
    std::lock_guard lock(g_tableMutex);
    auto it = g_windows.find(hwnd);
    if (it == g_windows.end())
        return nullptr;
    ExpectWindowThread(hwnd);
    return it->second.get();
}

bool Exists(HWND hwnd)
{
    std::lock_guard lock(g_tableMutex);
    return g_windows.count(hwnd) != 0;
}

HWND HandleOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kHandleProperty);
        if (value.isValid() && Exists(value.value<quint32>()))
            return value.value<quint32>();
    }
    return NULLHANDLE;
}

HWND OwnHandle(const QWidget *widget)
{
    if (!widget)
        return NULLHANDLE;
    const QVariant value = widget->property(kHandleProperty);
    return value.isValid() ? value.value<quint32>() : NULLHANDLE;
}

std::vector<HWND> AllWindows()
{
    std::lock_guard lock(g_tableMutex);
    std::vector<HWND> all;
    for (const auto &entry : g_windows)
        all.push_back(entry.first);
    return all;
}

QWidget *WidgetOf(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP || hwnd == NULLHANDLE)
        return nullptr;
    Window *window = Find(hwnd);
    return window ? window->widget.data() : nullptr;
}

} // namespace os2pm

using namespace os2pm;

/* TRUE while the handle names a window. */
BOOL APIENTRY WinIsWindow(HAB, HWND hwnd)
{
    return Exists(hwnd);
}

/* Answers the process and thread of a window. The process id is the host's, cut to the 16
   bits that PID holds; windows belong to the thread that called WinInitialize, which the
   platform numbers 1. */
BOOL APIENTRY WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid)
{
    if (!Exists(hwnd))
        return FALSE;
    if (ppid)
        *ppid = static_cast<PID>(getpid());
    if (ptid)
        *ptid = 1;
    return TRUE;
}

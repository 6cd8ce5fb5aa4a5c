// The copy under way as a terminal shows it: its name, the bytes copied, the percent and the
// rate on one status line of standard error, drawn a few times a second from the main
// thread's timer and taken away when the copy ends.
#include "cli.h"

#include <cstdio>
#include <deque>
#include <string>

namespace {

// How often the line is drawn, and how long a copy must have run before it is: the copies of
// small files come and go unseen.
constexpr USHORT PROGRESS_INTERVAL = 250;   // milliseconds
constexpr ULONG PROGRESS_SHOWN_AFTER = 500; // milliseconds
// The rate is taken over the last second or so.
constexpr size_t PROGRESS_SAMPLES = 5;

struct SAMPLE {
    ULONG ulMilliseconds;
    ULONGLONG cbDone;
};

// The copy whose samples are kept, and its samples, the oldest first.
ULONG ulShownCopy = 0;
std::deque<SAMPLE> samples;

// A byte count as a person reads it: "512 B", "3.4 MiB", "2.0 GiB".
std::string SIZETEXT(double cb)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    while (cb >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        cb /= 1024;
        ++unit;
    }
    CHAR achText[32];
    std::snprintf(achText, sizeof achText, unit == 0 ? "%.0f %s" : "%.1f %s", cb, units[unit]);
    return achText;
}

// The bytes per second over the samples kept.
double RATE(VOID)
{
    const SAMPLE &first = samples.front(), &last = samples.back();
    if (samples.size() < 2 || last.ulMilliseconds <= first.ulMilliseconds) {
        return last.ulMilliseconds ? 1000.0 * double(last.cbDone) / last.ulMilliseconds : 0;
    }
    return 1000.0 * double(last.cbDone - first.cbDone) / (last.ulMilliseconds - first.ulMilliseconds);
}

// "BIG.ISO  512.0 MiB of 2.0 GiB  25%  310.2 MiB/s", kept within cchWidth characters: a
// name too long for the row loses its middle.
std::string PROGRESSTEXT(const COPYPROGRESS &progress, size_t cchWidth)
{
    std::string figures = "  " + SIZETEXT(double(progress.cbDone)) + " of " + SIZETEXT(double(progress.cbTotal));
    if (progress.cbTotal > 0) {
        figures += "  " + std::to_string(progress.cbDone * 100 / progress.cbTotal) + "%";
    }
    figures += "  " + SIZETEXT(RATE()) + "/s";
    std::string name = progress.achName;
    if (name.size() + figures.size() > cchWidth) {
        const size_t cchRoom = cchWidth > figures.size() + 3 ? cchWidth - figures.size() - 3 : 0;
        name = name.substr(0, cchRoom / 2) + "..." + name.substr(name.size() - (cchRoom - cchRoom / 2));
    }
    return (name + figures).substr(0, cchWidth);
}

} // namespace

VOID CLIPROGRESSSTART(HAB hab, HWND hwnd, USHORT usProgress, BOOL fQuiet)
{
    if (usProgress == CLI_PROGRESS_OFF || (usProgress == CLI_PROGRESS_AUTO && fQuiet)) {
        return;
    }
    USHORT usColumns = 0;
    if (Os2QueryTerminalWidth(TEXT_STDERR, &usColumns) != NO_ERROR) {
        if (usProgress == CLI_PROGRESS_ON) {
            CLISAY("--progress: standard error is not a terminal, so the copy under way is not shown there.");
        }
        return;
    }
    WinStartTimer(hab, hwnd, CLI_PROGRESS_TIMER, PROGRESS_INTERVAL);
}

VOID CLIPROGRESSTICK(VOID)
{
    COPYPROGRESS progress;
    Os2QueryCopyProgress(&progress);
    if (progress.ulCopy != ulShownCopy) {
        ulShownCopy = progress.ulCopy;
        samples.clear();
    }
    if (progress.ulCopy == 0 || progress.ulMilliseconds < PROGRESS_SHOWN_AFTER) {
        CLIERASESTATUS();
        return;
    }
    samples.push_back({progress.ulMilliseconds, progress.cbDone});
    if (samples.size() > PROGRESS_SAMPLES) {
        samples.pop_front();
    }
    USHORT usColumns = 80;
    Os2QueryTerminalWidth(TEXT_STDERR, &usColumns);
    // The last column is left free, where a terminal would wrap.
    CLISHOWSTATUS(PROGRESSTEXT(progress, usColumns > 1 ? usColumns - 1u : 1u).c_str());
}

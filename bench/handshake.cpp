// The report handshake alone: a worker thread runs it round after round against the real
// window, which takes each line into its log and clears the semaphore. Where a round first
// works for a while, as a copy does, the window has gone to sleep when the line comes, and
// the time that the work took is not counted.
#include "bench.h"

#include <algorithm>
#include <cstdio>

#include "clientwindow.h"
#include "internal.h"

namespace bench {

namespace {

struct HandshakeRun {
    ULONG rounds;
    Clock::duration work{};
    Clock::duration worked{};
};

// The worker's side, on a thread of the window's: the report handshake round after round.
void Handshakes(SYNCHJOB &job, HandshakeRun &run)
{
    for (ULONG i = 0; i < run.rounds; ++i) {
        if (run.work != Clock::duration{}) {
            // Busy, as a copy is, without a sleep of its own that would be counted.
            const auto start = Clock::now();
            while (Clock::now() - start < run.work) {
            }
            run.worked += Clock::now() - start;
        }
        if (!SYNCHREPORT(&job, (PSZ) "F000.DAT", (PSZ) "A:\\SMALL", (PSZ) "B:\\SMALL"))
            Fail("the window went away");
    }
}

Series HandshakeSeries(ClientWindow &window, const Options &options, const std::string &tool,
                       Clock::duration work = {})
{
    Series perFile{tool, "", {}};
    // A round with work takes longer: fewer of them give the same time.
    const ULONG rounds = work == Clock::duration{} ? ULONG(options.rounds) : std::max<ULONG>(1, options.rounds / 4);
    for (int run = 0; run < options.runs; ++run) {
        WinSendMsg(window.LogWindow(), LM_DELETEALL, MPVOID, MPVOID);
        HandshakeRun handshake{rounds, work};
        auto start = Clock::now();
        // The thread's end wakes the loop, which then finds the thread gone.
        if (!window.StartThread([&window, &handshake] { Handshakes(window.Job(), handshake); }))
            Fail("cannot start the handshake thread");
        Pump(window, [&window] { return window.ThreadEnded(); });
        double seconds = std::chrono::duration<double>(Clock::now() - start - handshake.worked).count();
        perFile.Add({seconds / rounds});
    }
    return perFile;
}

} // namespace

// The handshake as the program has it, with the log shown; then with the window hidden,
// which leaves the posting and the semaphores without the repainting of the log.
void Handshake(ClientWindow &window, const Options &options)
{
    std::vector<Series> series;
    if (!options.hidden) {
        series.push_back(HandshakeSeries(window, options, "window shown, per file"));
        g_figures["handshake.shown"] = series.back().Median();
        series.push_back(HandshakeSeries(window, options, "shown, after 1 ms of work", std::chrono::milliseconds(1)));
    }
    WinShowWindow(window.Client(), FALSE);
    series.push_back(HandshakeSeries(window, options, "window hidden, per file"));
    series.push_back(HandshakeSeries(window, options, "hidden, after 1 ms of work", std::chrono::milliseconds(1)));
    WinShowWindow(window.Client(), !options.hidden);
    std::printf("\nreport handshake with the real window, %d rounds a run (a quarter of them after work)\n",
                options.rounds);
    std::printf("  %-30s %12s %12s %12s\n", "", "median", "min", "max");
    for (const Series &s : series)
        std::printf("  %-30s %12s %12s %12s\n", s.tool.c_str(), Duration(s.Median()).c_str(),
                    Duration(s.Min()).c_str(), Duration(s.Max()).c_str());
}

} // namespace bench

// synchbench's measurements: what a run costs, the series of runs of one tool, their table,
// and the figures that each run hands to the summary.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

namespace {

double Seconds(const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; }

// The median of one field of the samples.
double MedianOf(const std::vector<Sample> &samples, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample &sample : samples)
        values.push_back(sample.*field);
    // With no samples the answer is 0; this also keeps n / 2 - 1 below from wrapping round at n =
    // 0.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // An even count has no middle value, so the two nearest are averaged: 1, 2, 3, 10 gives (2 +
    // 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

// The clock is read inside the two getrusage calls, so their own cost stays out of the wall time.
// For children the kernel counts only those already waited for, so fn has to wait for the process
// it starts before it returns, or that process adds nothing to cpu and switches.
Sample Measure(Whose whose, const std::function<void()> &fn)
{
    const int who = whose == Whose::Self ? RUSAGE_SELF : RUSAGE_CHILDREN;
    struct rusage before, after;
    getrusage(who, &before);
    auto start = Clock::now();
    fn();
    Sample sample;
    sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(who, &after);
    sample.cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
                 Seconds(before.ru_stime);
    // Voluntary switches alone: the times the process gave up the processor to wait, not the times
    // it was preempted. Report prints their median under "waits".
    sample.switches = double(after.ru_nvcsw - before.ru_nvcsw);
    return sample;
}

double Series::Median() const { return MedianOf(samples, &Sample::seconds); }

double Series::Min() const
{
    // Starts from a real sample, because a start at 0 would beat every measured time; 0 is left
    // for the empty series.
    double least = samples.empty() ? 0 : samples.front().seconds;
    for (const Sample &sample : samples)
        least = std::min(least, sample.seconds);
    return least;
}

double Series::Max() const
{
    double most = 0;
    for (const Sample &sample : samples)
        most = std::max(most, sample.seconds);
    return most;
}

double Series::MedianCpu() const { return MedianOf(samples, &Sample::cpu); }

double Series::MedianSwitches() const { return MedianOf(samples, &Sample::switches); }

// The unit is chosen before rounding: 0.0005 gives "500.0 us", 0.25 gives "250.00 ms", and
// 0.999999 is still below 1 and so prints as "1000.00 ms".
std::string Duration(double seconds)
{
    char text[32];
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

void Report(const std::string &title, const std::vector<Series> &ours, const std::vector<Series> &peers)
{
    std::printf("\n%s\n", title.c_str());
    std::printf("  %-30s %11s %11s %11s %10s %7s", "tool", "median", "min", "max", "cpu", "waits");
    for (const Series &s : ours)
        std::printf(" %12s", (s.shortName + "/tool").c_str());
    std::printf("\n");
    // Rows of peers carry one ratio more for each series of ours, under the headings printed
    // above, so both loops must go through ours in the same order. A base median of 0.5 s against
    // a peer's 1 s prints 0.50: below 1 means ours took less time.
    auto row = [&ours](const Series &s, bool peer) {
        std::printf("  %-30s %11s %11s %11s %10s %7.0f", s.tool.c_str(), Duration(s.Median()).c_str(),
                    Duration(s.Min()).c_str(), Duration(s.Max()).c_str(), Duration(s.MedianCpu()).c_str(),
                    s.MedianSwitches());
        if (peer) {
            for (const Series &base : ours)
                std::printf(" %12.2f", base.Median() / s.Median());
        }
        std::printf("\n");
    };
    for (const Series &s : ours)
        row(s, false);
    for (const Series &s : peers)
        row(s, true);
    std::fflush(stdout);
}

std::map<std::string, double> g_figures;

// One "key value" pair a line, which ReadFigures splits at white space, so a key must not contain
// any. An empty path means that nobody asked for the figures.
void WriteFigures(const std::string &path)
{
    if (path.empty())
        return;
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        Fail("cannot write " + path);
    for (const auto &[key, value] : g_figures)
        std::fprintf(file, "%s %.9g\n", key.c_str(), value);
    std::fclose(file);
}

// A file that cannot be opened gives an empty map, and reading ends at the first pair that does
// not parse. A run that ends before WriteFigures leaves the file made by RunPlatform empty, and so
// yields no figures.
std::map<std::string, double> ReadFigures(const std::string &path)
{
    std::map<std::string, double> read;
    if (FILE *file = std::fopen(path.c_str(), "r")) {
        // The 127 in the format leaves the last byte for the terminator; the two sizes have to
        // change together.
        char key[128];
        double value;
        while (std::fscanf(file, "%127s %lf", key, &value) == 2)
            read[key] = value;
        std::fclose(file);
    }
    return read;
}

} // namespace bench

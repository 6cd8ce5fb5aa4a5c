// The closing table: each target beside its figure on every file system and window platform,
// for the pass inside the benchmark and for the command line as a whole process, met or
// missed.
#include "bench.h"

#include <cstdio>

namespace bench {

namespace {

// Decides both the comparison and the form in Cell and Limit: ratios print as plain numbers, the
// two kinds of time through Duration.
enum class Kind {
    AtMost,  // a ratio, met at or below the limit
    Below,   // a time, met below the limit
    Shown,   // a time shown for reference, without a target
};

// The key is the name under which a run recorded the figure, and has to match it exactly. The
// limit is a ratio or a time in seconds, depending on the kind, and is not read for Shown.
struct Target {
    const char *key;
    const char *what;
    double limit;
    Kind kind;
};

// The cost of a file of the 3000-file pass against one of the 256-file pass, from the
// figures of one run.
constexpr char kScaling[] = "many/small.perfile";

// Rows print in this order. A text that starts with two spaces belongs under the row above it, so
// such rows have to stay behind their heading row. A key that no run recorded makes its row vanish
// without a message.
const Target kTargets[] = {
    {"small.pass/rsync-fsync", "256 x 64 KiB: pass / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"small.cli/rsync-fsync", "  command line / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"tiny.pass/rsync-fsync", "256 x 4 KiB: pass / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"tiny.cli/rsync-fsync", "  command line / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"many.pass/rsync-fsync", "3000 x 64 KiB: pass / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"many.cli/rsync-fsync", "  command line / rsync -dt --fsync", 0.5, Kind::AtMost},
    {"twoway.pass/rsync-fsync", "two-way: pass / rsync -dtu --fsync", 0.5, Kind::AtMost},
    {"twoway.cli/rsync-fsync", "  command line / rsync -dtu --fsync", 0.5, Kind::AtMost},
    {"small.pass/cp", "256 x 64 KiB: pass / cp -p && sync -f", 2.0, Kind::AtMost},
    {"small.cli/cp", "  command line / cp -p && sync -f", 2.0, Kind::AtMost},
    {kScaling, "a file of 3000 / a file of 256, pass", 1.2, Kind::AtMost},
    {"noop.cli/rsync", "no-op: command line / rsync -dt", 0.5, Kind::AtMost},
    {"noop.pass/listings", "  pass / the two listings alone", 2.0, Kind::AtMost},
    {"tree.cli/rsync", "tree, unchanged: record -r / rsync -rt -n", 2.0, Kind::AtMost},
    {"tree.memory", "  memory of a walk, 11 111 / 1 111 dirs", 1.1, Kind::AtMost},
    {"large.pass/cp", "16 x 64 MiB: pass / cp -p && sync -f", 1.1, Kind::AtMost},
    {"large.cli/cp", "  command line / cp -p && sync -f", 1.1, Kind::AtMost},
    {"handshake.shown", "handshake, window shown, per line", 50e-6, Kind::Below},
    {"startup.cli", "command line, two empty directories", 0, Kind::Shown},
    {"startup.version", "record --version", 0, Kind::Shown},
    {"startup.rsync", "rsync -dt, two empty directories", 0, Kind::Shown},
};

// Nine places, a space and six more fill the 16 of a column in Summary. The verdict uses the
// unrounded value: 0.504 against a limit of 0.5 prints as 0.50 and still says "missed".
std::string Cell(const Target &target, double value)
{
    char text[40];
    if (target.kind == Kind::AtMost)
        std::snprintf(text, sizeof text, "%9.2f %-6s", value, value <= target.limit ? "met" : "missed");
    else if (target.kind == Kind::Below)
        std::snprintf(text, sizeof text, "%9s %-6s", Duration(value).c_str(), value < target.limit ? "met" : "missed");
    else
        std::snprintf(text, sizeof text, "%9s %-6s", Duration(value).c_str(), "");
    return text;
}

// Two significant digits suit the ratios of the table: 2.0 prints as "at most 2", 1.1 as "at most
// 1.1". A limit such as 1.25 would be shown rounded while Cell compares with the exact one. The
// time of 50e-6 prints as "below 50.0 us".
std::string Limit(const Target &target)
{
    char text[32];
    if (target.kind == Kind::AtMost)
        std::snprintf(text, sizeof text, "at most %.2g", target.limit);
    else if (target.kind == Kind::Below)
        std::snprintf(text, sizeof text, "below %s", Duration(target.limit).c_str());
    else
        std::snprintf(text, sizeof text, "-");
    return text;
}

} // namespace

// Works on copies of the figures, since the ratio of kScaling is added to them. The copies keep
// the order of runs, which is what puts each cell under the heading of its own run. Without runs,
// as after an early Ctrl+C, only the heading appears.
void Summary(const std::vector<RunFigures> &runs)
{
    std::vector<std::map<std::string, double>> figures;
    for (const RunFigures &run : runs) {
        figures.push_back(run.figures);
        // The ratio needs both passes from the same run: 0.0011 over 0.001 gives 1.1, which meets
        // the limit of 1.2. A run of only one of the two datasets gets no entry.
        auto many = run.figures.find("many.perfile"), small = run.figures.find("small.perfile");
        if (many != run.figures.end() && small != run.figures.end())
            figures.back()[kScaling] = many->second / small->second;
    }
    std::printf("\n==== targets (load average now %s) ====\n  %-40s", LoadAverage().c_str(), "");
    for (const RunFigures &run : runs)
        std::printf(" %16s", (run.fileSystem + " " + run.platform).c_str());
    std::printf("  %s\n", "target");
    for (const Target &target : kTargets) {
        // A row stays if at least one run has its figure, so a choice of few datasets gives a
        // short table.
        bool any = false;
        for (const auto &figure : figures)
            any = any || figure.count(target.key);
        if (!any)
            continue;
        std::printf("  %-40s", target.what);
        for (const auto &figure : figures) {
            auto it = figure.find(target.key);
            // A run without this figure still prints a dash, or the later columns would shift
            // left. The string that Cell returns lives until the printf is done, so its c_str()
            // can be used here.
            std::printf(" %16s", it == figure.end() ? "-" : Cell(target, it->second).c_str());
        }
        std::printf("  %s\n", Limit(target).c_str());
    }
    std::fflush(stdout);
}

} // namespace bench

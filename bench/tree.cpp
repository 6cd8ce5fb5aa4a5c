// synchbench's tree: a walk of `record -r` over a tree that is already in step, as a whole
// process, beside `rsync -rt --dry-run` on the same two trees; and the walk's peak memory on
// that tree against a tree a tenth of its size, each beyond what `record --version` holds,
// which must not grow with the tree.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace bench {

namespace fs = std::filesystem;

namespace {

const time_t kTreeTime = 1600000000;

// The same tree on both sides: levels of ten subdirectories each, ten files of 100 bytes in
// each directory of the last level, stamped alike on both sides.
void LayTree(const std::string &a, const std::string &b, int cLevels)
{
    std::vector<std::string> level{""};
    for (int depth = 0; depth < cLevels; ++depth) {
        std::vector<std::string> next;
        for (const std::string &parent : level) {
            for (int i = 0; i < 10; ++i) {
                const std::string path = parent + "/D" + std::to_string(i);
                fs::create_directory(a + path);
                fs::create_directory(b + path);
                next.push_back(path);
            }
        }
        level = std::move(next);
    }
    for (const std::string &leaf : level) {
        for (int i = 0; i < 10; ++i) {
            const std::string file = leaf + "/F" + std::to_string(i) + ".DAT";
            WriteData(a + file, 100, i + 1, kTreeTime);
            WriteData(b + file, 100, i + 1, kTreeTime);
        }
    }
}

} // namespace

void Tree(const Layout &layout, const Options &options)
{
    const std::string a = layout.a + "/tree", b = layout.b + "/tree";
    const std::string smallA = layout.a + "/smalltree", smallB = layout.b + "/smalltree";
    for (const std::string &dir : {a, b, smallA, smallB})
        EmptyDirectory(dir);
    // 11 111 directories (10 000 of them holding 100 000 files), and 1 111 holding 10 000.
    LayTree(a, b, 4);
    LayTree(smallA, smallB, 3);
    SyncAll();
    Series cli{"command line (record -r)", "cli", {}}, rsync{"rsync -rt --dry-run", "", {}};
    for (int run = 0; run < options.runs; ++run) {
        cli.Add(TimeRecordTree(a, b));
        rsync.Add(Measure(Whose::Children, [&] { Run({"rsync", "-rt", "--dry-run", a + "/", b + "/"}); }));
    }
    // What the walks hold beyond what every process of the program holds. A process's peak
    // moves by some 100 KiB from run to run, which is as much as a walk holds: each peak is
    // the least of three runs, taken in turn.
    long peakKiB = 0, smallPeakKiB = 0, basePeakKiB = 0;
    for (int run = 0; run < 3; ++run) {
        const auto least = [run](long &kept, long now) { kept = run == 0 ? now : std::min(kept, now); };
        least(peakKiB, RecordPeakKiB({"-r", "-d", "both", a, b}));
        least(smallPeakKiB, RecordPeakKiB({"-r", "-d", "both", smallA, smallB}));
        least(basePeakKiB, RecordPeakKiB({"--version"}));
    }
    Report("tree, unchanged: 11 111 directories, 100 000 files of 100 bytes, the same on both sides", {cli},
           {rsync});
    if (basePeakKiB > 0)
        std::printf("  peak memory of record -r: %ld KiB for 11 111 directories, %ld KiB for 1 111, %ld KiB for "
                    "record --version\n",
                    peakKiB, smallPeakKiB, basePeakKiB);
    else
        std::printf("  peak memory of record -r: not measured, as GNU time (/usr/bin/time, package time) is not "
                    "installed\n");
    std::printf("  per directory: record -r %s, rsync -rt --dry-run %s\n", Duration(cli.Median() / 11111).c_str(),
                Duration(rsync.Median() / 11111).c_str());
    g_figures["tree.cli/rsync"] = cli.Median() / rsync.Median();
    if (basePeakKiB > 0 && smallPeakKiB > basePeakKiB)
        g_figures["tree.memory"] = double(peakKiB - basePeakKiB) / double(smallPeakKiB - basePeakKiB);
    if (!options.keep) {
        for (const std::string &dir : {a, b, smallA, smallB})
            fs::remove_all(dir);
    }
}

} // namespace bench

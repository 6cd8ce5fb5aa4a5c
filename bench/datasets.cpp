// synchbench's datasets: each laid out afresh before every run, then timed as a pass through
// the worker and a real window, as the command line's whole process, and as the peers (cp
// with sync, rsync) on the same directories.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "clientwindow.h"
#include "synch.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

const time_t kBaseTime = 1600000000; // an even second, so both stamp formats keep it

// One pass over A:\<side1> and B:\<side2>, from the start of the worker to the window's
// handling of its ending notification.
Sample RunPass(ClientWindow &window, const std::string &side1, const std::string &side2, ULONG cExpected)
{
    if (!window.SetSides(side1, side2))
        Fail("the sides do not fit: " + side1 + ", " + side2);
    Sample sample = Measure(Whose::Self, [&] {
        if (SYNCHSTART(&window.Job()) != 0)
            Fail("cannot start the worker");
        Pump(window, [&window] { return window.EndingCounted() != 0; });
    });
    if (window.EndingCounted() != UM_SYNCHDONE || window.FailuresCounted() || window.CopiesCounted() != cExpected) {
        char what[160];
        std::snprintf(what, sizeof what, "pass %s -> %s ended with 0x%x, %lu copied (%lu expected), %lu failed (%u)",
                      side1.c_str(), side2.c_str(), window.EndingCounted(), (unsigned long)window.CopiesCounted(),
                      (unsigned long)cExpected, (unsigned long)window.FailuresCounted(), window.LastFailure());
        Fail(what);
    }
    // The worker posts its ending, then releases its snapshot and ends; the next pass
    // never waits on it.
    return sample;
}

// The two listings of a pass by themselves, through the platform as the pass makes them.
ULONG ListSide(const std::string &spec)
{
    HDIR hdir = HDIR_CREATE;
    USHORT cSearch = 1;
    FILEFINDBUF findbuf;
    ULONG cFiles = 0;
    USHORT rc = DosFindFirst2((PSZ)spec.c_str(), &hdir, FILE_ARCHIVED, &findbuf, sizeof findbuf, &cSearch,
                              FIL_STANDARD, 0);
    while (rc == NO_ERROR) {
        ++cFiles;
        cSearch = 1;
        rc = DosFindNext(hdir, &findbuf, sizeof findbuf, &cSearch);
    }
    if (hdir != HDIR_CREATE)
        DosFindClose(hdir);
    return cFiles;
}

// The peers run as processes of their own: their processor time is that of their processes.
Sample RunTools(const std::function<void()> &fn) { return Measure(Whose::Children, fn); }

// The figures that a target compares: a ratio of ours to a peer, in the form the summary reads.
void Ratio(const std::string &name, const Series &ours, const Series &peer, const std::string &peerKey)
{
    g_figures[name + "." + ours.shortName + "/" + peerKey] = ours.Median() / peer.Median();
}

} // namespace

void Pump(const ClientWindow &window, const std::function<bool()> &done)
{
    QMSG qmsg;
    while (!done() && WinGetMsg(window.Hab(), &qmsg, 0, 0, 0))
        WinDispatchMsg(window.Hab(), &qmsg);
}

// What every process of the command line pays whatever it copies: the program's start and
// end alone, and a pass over two empty directories, beside rsync over the same.
void Startup(const Layout &layout, const Options &options)
{
    std::string a = layout.a + "/startup", b = layout.b + "/startup";
    EmptyDirectory(a);
    EmptyDirectory(b);
    SyncAll();
    Series version{"record --version", "version", {}}, empty{"command line (record)", "cli", {}},
        rsync{"rsync -dt", "", {}};
    for (int run = 0; run < options.runs; ++run) {
        version.Add(TimeRecordVersion());
        empty.Add(TimeRecord(a, b, 0));
        rsync.Add(RunTools([&] { Run({"rsync", "-dt", a + "/", b + "/"}); }));
    }
    Report("start-up and exit: record --version, and a pass over two empty directories", {version, empty}, {rsync});
    g_figures["startup.version"] = version.Median();
    g_figures["startup.cli"] = empty.Median();
    g_figures["startup.rsync"] = rsync.Median();
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

// A one-way dataset: cFiles files of cbFile bytes on A into an empty folder of B.
void OneWay(ClientWindow &window, const Layout &layout, const Options &options, const std::string &name,
            size_t cFiles, size_t cbFile, const std::string &title)
{
    std::string source = layout.a + "/" + name, target = layout.b + "/" + name;
    EmptyDirectory(source);
    for (size_t i = 0; i < cFiles; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/F%04zu.DAT", i);
        WriteData(source + file, cbFile, i + 1, kBaseTime + 2 * static_cast<time_t>(i));
    }
    std::vector<std::string> cpArgs = {"cp", "-p"};
    for (const std::string &path : FilesIn(source))
        cpArgs.push_back(path);
    cpArgs.push_back(target + "/");

    std::string side = name;
    std::transform(side.begin(), side.end(), side.begin(), ::toupper);
    Series pass{"pass (record)", "pass", {}}, cli{"command line (record)", "cli", {}},
        cpSync{"cp -p && sync -f", "", {}}, rsyncFsync{"rsync -dt --fsync", "", {}}, rsync{"rsync -dt", "", {}};
    auto prepare = [&target] {
        EmptyDirectory(target);
        SyncAll();
    };
    long rssBefore = MaxRssKiB();
    for (int run = 0; run < options.runs; ++run) {
        prepare();
        pass.Add(RunPass(window, "A:\\" + side, "B:\\" + side, ULONG(cFiles)));

        prepare();
        cli.Add(TimeRecord(source, target, cFiles));

        prepare();
        cpSync.Add(RunTools([&] {
            Run(cpArgs);
            Run({"sync", "-f", target});
        }));

        prepare();
        rsyncFsync.Add(RunTools([&] { Run({"rsync", "-dt", "--fsync", source + "/", target + "/"}); }));

        prepare();
        rsync.Add(RunTools([&] { Run({"rsync", "-dt", source + "/", target + "/"}); }));
    }
    Report(title, {pass, cli}, {cpSync, rsyncFsync, rsync});
    const double files = double(cFiles);
    std::printf("  per file: pass %s (cpu %s), command line %s (cpu %s), rsync -dt --fsync %s (cpu %s)\n",
                Duration(pass.Median() / files).c_str(), Duration(pass.MedianCpu() / files).c_str(),
                Duration(cli.Median() / files).c_str(), Duration(cli.MedianCpu() / files).c_str(),
                Duration(rsyncFsync.Median() / files).c_str(), Duration(rsyncFsync.MedianCpu() / files).c_str());
    std::printf("  peak memory of synchbench: %ld KiB before, %ld KiB after this dataset\n", rssBefore, MaxRssKiB());
    CountSyscalls(options, source, target, cFiles, prepare);
    for (const Series *ours : {&pass, &cli}) {
        Ratio(name, *ours, cpSync, "cp");
        Ratio(name, *ours, rsyncFsync, "rsync-fsync");
    }
    g_figures[name + ".perfile"] = pass.Median() / files;
    g_figures[name + ".cli.perfile"] = cli.Median() / files;
    if (!options.keep) {
        fs::remove_all(source);
        fs::remove_all(target);
    }
}

namespace {

// The two-way state: 128 files on each side, 64 names on both with one side two minutes
// newer (half of them each way), 64 names on each side alone.
void LayTwoWay(const std::string &a, const std::string &b)
{
    EmptyDirectory(a);
    EmptyDirectory(b);
    constexpr time_t kTwoMinutes = 120;
    for (int i = 0; i < 64; ++i) {
        char both[32], onlyA[32], onlyB[32];
        std::snprintf(both, sizeof both, "/C%03d.DAT", i);
        std::snprintf(onlyA, sizeof onlyA, "/A%03d.DAT", i);
        std::snprintf(onlyB, sizeof onlyB, "/B%03d.DAT", i);
        bool fNewerOnA = i < 32;
        WriteData(a + both, 64 * KiB, 1000 + i, kBaseTime + (fNewerOnA ? kTwoMinutes : 0));
        WriteData(b + both, 64 * KiB, 2000 + i, kBaseTime + (fNewerOnA ? 0 : kTwoMinutes));
        WriteData(a + onlyA, 64 * KiB, 3000 + i, kBaseTime);
        WriteData(b + onlyB, 64 * KiB, 4000 + i, kBaseTime);
    }
}

} // namespace

void TwoWay(ClientWindow &window, const Layout &layout, const Options &options)
{
    constexpr size_t cCopies = 192;
    std::string a = layout.a + "/twoway", b = layout.b + "/twoway";
    Series pass{"pass (record)", "pass", {}}, cli{"command line (record)", "cli", {}},
        cpSync{"cp -pu both ways && sync -f", "", {}}, rsyncFsync{"rsync -dtu --fsync both ways", "", {}},
        rsync{"rsync -dtu both ways", "", {}};
    auto cpWay = [](const std::string &from, const std::string &to) {
        std::vector<std::string> args = {"cp", "-pu"};
        for (const std::string &path : FilesIn(from))
            args.push_back(path);
        args.push_back(to + "/");
        return args;
    };
    auto prepare = [&a, &b] {
        LayTwoWay(a, b);
        SyncAll();
    };
    for (int run = 0; run < options.runs; ++run) {
        prepare();
        pass.Add(RunPass(window, "A:\\TWOWAY", "B:\\TWOWAY", cCopies));

        prepare();
        cli.Add(TimeRecord(a, b, cCopies));

        prepare();
        // The file lists are taken before the copies, as a shell's globs would be.
        auto aToB = cpWay(a, b), bToA = cpWay(b, a);
        cpSync.Add(RunTools([&] {
            Run(aToB);
            Run(bToA);
            Run({"sync", "-f", a});
        }));

        prepare();
        rsyncFsync.Add(RunTools([&] {
            Run({"rsync", "-dtu", "--fsync", a + "/", b + "/"});
            Run({"rsync", "-dtu", "--fsync", b + "/", a + "/"});
        }));

        prepare();
        rsync.Add(RunTools([&] {
            Run({"rsync", "-dtu", a + "/", b + "/"});
            Run({"rsync", "-dtu", b + "/", a + "/"});
        }));
    }
    Report("two-way: 128 files of 64 KiB on each side, 64 shared (one side 2 minutes newer), 64 alone on each",
           {pass, cli}, {cpSync, rsyncFsync, rsync});
    CountSyscalls(options, a, b, cCopies, prepare);
    for (const Series *ours : {&pass, &cli})
        Ratio("twoway", *ours, rsyncFsync, "rsync-fsync");
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

void NoOp(ClientWindow &window, const Layout &layout, const Options &options)
{
    constexpr int cFiles = 256;
    std::string a = layout.a + "/noop", b = layout.b + "/noop";
    EmptyDirectory(a);
    EmptyDirectory(b);
    for (int i = 0; i < cFiles; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/E%03d.DAT", i);
        WriteData(a + file, 64 * KiB, 5000 + i, kBaseTime);
        WriteData(b + file, 64 * KiB, 5000 + i, kBaseTime);
    }
    SyncAll();
    Series pass{"pass (record)", "pass", {}}, cli{"command line (record)", "cli", {}},
        listings{"the two listings alone", "", {}}, rsync{"rsync -dt", "", {}};
    for (int run = 0; run < options.runs; ++run) {
        SyncAll();
        pass.Add(RunPass(window, "A:\\NOOP", "B:\\NOOP", 0));
        SyncAll();
        cli.Add(TimeRecord(a, b, 0));
        SyncAll();
        listings.Add(Measure(Whose::Self, [] {
            if (ListSide("B:\\NOOP\\*.*") != cFiles || ListSide("A:\\NOOP\\*.*") != cFiles)
                Fail("the listings did not find 256 files");
        }));
        SyncAll();
        rsync.Add(RunTools([&] { Run({"rsync", "-dt", a + "/", b + "/"}); }));
    }
    Report("no-op: 256 equal files on both sides", {pass, cli}, {listings, rsync});
    CountSyscalls(options, a, b, cFiles, [] { SyncAll(); });
    Ratio("noop", pass, listings, "listings");
    for (const Series *ours : {&pass, &cli})
        Ratio("noop", *ours, rsync, "rsync");
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

} // namespace bench

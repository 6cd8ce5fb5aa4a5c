// synchbench: times full passes through the worker and a real window against cp, sync and
// rsync on the same generated data, and the report handshake by itself, once for each window
// platform (offscreen, and xcb on a real X server), and sums up the targets of both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <os2.h>

// The report handshake is measured by itself, so the benchmark reaches into the engine as
// its tests do.
#include "clientwindow.h"
#include "internal.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// ----------------------------------------------------------------------------------------
// Options

const std::set<std::string> kDatasets{"small", "many", "large", "twoway", "noop", "handshake"};

struct Options {
    std::set<std::string> datasets = kDatasets;
    int runs = 5;
    int rounds = 2000;
    std::string base;
    bool keep = false;
    bool hidden = false;
    std::vector<std::string> platforms{"offscreen", "xcb"};
    std::string display;  // the X display for xcb
    std::string figures;  // set in a run of one platform: where its figures go for the summary
    std::vector<std::string> passOn; // the options that each platform's run takes over
};

void Usage()
{
    std::printf("usage: synchbench [--datasets=LIST] [--runs=N] [--rounds=N] [--dir=PATH] [--keep]\n"
                "                  [--hidden] [--platforms=LIST] [--display=:N]\n"
                "  --datasets  comma-separated: small,many,large,twoway,noop,handshake (default: all)\n"
                "  --runs      runs per tool and dataset, at least 5 (default 5)\n"
                "  --rounds    rounds of the report handshake (default 2000)\n"
                "  --dir       where the data goes (default $TMPDIR, else /tmp, or /var/tmp\n"
                "              when /tmp is a tmpfs)\n"
                "  --keep      leave the generated data in place\n"
                "  --hidden    run the passes with the window hidden, which leaves out the\n"
                "              repainting of the log (to tell the window layer's share)\n"
                "  --platforms comma-separated window platforms, each run in a process of its\n"
                "              own: offscreen,xcb (default both)\n"
                "  --display   the X display for xcb (default $DISPLAY); when no server answers\n"
                "              there, synchbench starts Xvfb on it, and on a free display when\n"
                "              neither is given\n");
}

std::vector<std::string> SplitList(const char *list)
{
    std::vector<std::string> items;
    std::string item;
    for (const char *p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
            if (!*p)
                break;
        } else {
            item += *p;
        }
    }
    return items;
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char *name) -> const char * {
            size_t length = strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        bool passOn = true;
        if (const char *list = value("--datasets=")) {
            std::vector<std::string> items = SplitList(list);
            options.datasets = std::set<std::string>(items.begin(), items.end());
        } else if (const char *runs = value("--runs=")) {
            options.runs = std::max(5, atoi(runs));
        } else if (const char *rounds = value("--rounds=")) {
            options.rounds = std::max(1, atoi(rounds));
        } else if (const char *dir = value("--dir=")) {
            options.base = dir;
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--hidden") {
            options.hidden = true;
        } else if (const char *platforms = value("--platforms=")) {
            options.platforms = SplitList(platforms);
            passOn = false;
        } else if (const char *display = value("--display=")) {
            options.display = display;
            passOn = false;
        } else if (const char *figures = value("--figures=")) {
            options.figures = figures;
            passOn = false;
        } else {
            Usage();
            return false;
        }
        if (passOn)
            options.passOn.push_back(arg);
    }
    for (const std::string &name : options.datasets) {
        if (!kDatasets.count(name)) {
            std::fprintf(stderr, "synchbench: unknown dataset %s\n", name.c_str());
            return false;
        }
    }
    for (const std::string &name : options.platforms) {
        if (name != "offscreen" && name != "xcb") {
            std::fprintf(stderr, "synchbench: unknown platform %s\n", name.c_str());
            return false;
        }
    }
    return true;
}

// ----------------------------------------------------------------------------------------
// Host helpers: data, processes, file systems

std::string FileSystemName(const std::string &path)
{
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    case 0x2FC12FC1: return "zfs";
    case 0x6969: return "nfs";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
        return hex;
    }
    }
}

std::string ChooseBase(const std::string &given)
{
    if (!given.empty())
        return given;
    const char *tmpdir = getenv("TMPDIR");
    if (tmpdir && *tmpdir)
        return tmpdir;
    return FileSystemName("/tmp") == "tmpfs" ? "/var/tmp" : "/tmp";
}

void Fail(const std::string &what)
{
    std::fprintf(stderr, "synchbench: %s\n", what.c_str());
    std::exit(1);
}

// Runs a program with its arguments, its output thrown away, and waits for it.
void Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        Fail("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(args[0] + " failed");
}

void SyncAll() { Run({"sync"}); }

// Content that no file system can shrink: a xorshift stream seeded per file.
void WriteData(const std::string &path, size_t size, uint64_t seed, time_t mtime)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot write " + path);
    std::vector<uint64_t> block(MiB / sizeof(uint64_t));
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t done = 0; done < size;) {
        for (uint64_t &word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        size_t chunk = std::min(size - done, MiB);
        if (write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk))
            Fail("cannot write " + path);
        done += chunk;
    }
    close(fd);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void EmptyDirectory(const std::string &dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
}

std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> paths;
    for (const auto &entry : fs::directory_iterator(dir))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

long MaxRssKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ----------------------------------------------------------------------------------------
// The window and the pass

using testsupport::ClientWindow;

// The tests' client window, which does with each notification what the main window does
// (the line into the log at the top, then the semaphore cleared) and keeps only counts, so
// that nothing else lies on the path of the handshake. Shown, so that painting the log
// costs what it costs a user.
void OpenWindow(ClientWindow &window)
{
    const std::string fault = window.Open(ClientWindow::Keep::Counts, ClientWindow::Shown::Yes, "synchbench");
    if (!fault.empty())
        Fail(fault);
}

// Handles messages as the program's loop does until the flag says stop.
void Pump(const ClientWindow &window, const std::function<bool()> &done)
{
    QMSG qmsg;
    while (!done() && WinGetMsg(window.Hab(), &qmsg, 0, 0, 0))
        WinDispatchMsg(window.Hab(), &qmsg);
}

// One pass over A:\<side1> and B:\<side2>, from the start of the worker to the window's
// handling of its ending notification. Answers the seconds it took.
double RunPass(ClientWindow &window, const std::string &side1, const std::string &side2, ULONG cExpected)
{
    if (!window.SetSides(side1, side2))
        Fail("the sides do not fit: " + side1 + ", " + side2);
    auto start = Clock::now();
    if (SYNCHSTART(&window.Job()) != 0)
        Fail("cannot start the worker");
    Pump(window, [&window] { return window.EndingCounted() != 0; });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (window.EndingCounted() != UM_SYNCHDONE || window.FailuresCounted() || window.CopiesCounted() != cExpected) {
        char what[160];
        std::snprintf(what, sizeof what, "pass %s -> %s ended with 0x%x, %lu copied (%lu expected), %lu failed (%u)",
                      side1.c_str(), side2.c_str(), window.EndingCounted(), (unsigned long)window.CopiesCounted(),
                      (unsigned long)cExpected, (unsigned long)window.FailuresCounted(), window.LastFailure());
        Fail(what);
    }
    // The worker posts its ending, then releases its snapshot and ends; the next pass
    // never waits on it.
    return seconds;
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

// ----------------------------------------------------------------------------------------
// Measurements and their report

struct Series {
    std::string tool;
    std::vector<double> seconds;
    double Median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Max() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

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

void Report(const std::string &title, const std::vector<Series> &series)
{
    std::printf("\n%s\n", title.c_str());
    std::printf("  %-30s %12s %12s %12s %10s\n", "tool", "median", "min", "max", "pass/tool");
    double pass = series.front().Median();
    for (const Series &s : series) {
        std::printf("  %-30s %12s %12s %12s", s.tool.c_str(), Duration(s.Median()).c_str(), Duration(s.Min()).c_str(),
                    Duration(s.Max()).c_str());
        if (&s != &series.front())
            std::printf(" %10.2f", pass / s.Median());
        std::printf("\n");
    }
    std::fflush(stdout);
}

// The figures of the targets, written for the summary when every platform has run.
std::map<std::string, double> g_figures;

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

double Time(const std::function<void()> &fn)
{
    auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ----------------------------------------------------------------------------------------
// Datasets

struct Layout {
    std::string root; // host folder of both drives
    std::string a, b; // host folders of drives A and B
};

const time_t kBaseTime = 1600000000; // an even second, so both stamp formats keep it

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
    Series pass{"pass (record)", {}}, cpSync{"cp -p && sync -f", {}}, rsyncFsync{"rsync -dt --fsync", {}},
        rsync{"rsync -dt", {}};
    long rssBefore = MaxRssKiB();
    for (int run = 0; run < options.runs; ++run) {
        EmptyDirectory(target);
        SyncAll();
        pass.seconds.push_back(RunPass(window, "A:\\" + side, "B:\\" + side, ULONG(cFiles)));

        EmptyDirectory(target);
        SyncAll();
        cpSync.seconds.push_back(Time([&] {
            Run(cpArgs);
            Run({"sync", "-f", target});
        }));

        EmptyDirectory(target);
        SyncAll();
        rsyncFsync.seconds.push_back(Time([&] { Run({"rsync", "-dt", "--fsync", source + "/", target + "/"}); }));

        EmptyDirectory(target);
        SyncAll();
        rsync.seconds.push_back(Time([&] { Run({"rsync", "-dt", source + "/", target + "/"}); }));
    }
    Report(title, {pass, cpSync, rsyncFsync, rsync});
    std::printf("  per file: pass %s, rsync -dt --fsync %s\n", Duration(pass.Median() / cFiles).c_str(),
                Duration(rsyncFsync.Median() / cFiles).c_str());
    std::printf("  peak memory of synchbench: %ld KiB before, %ld KiB after this dataset\n", rssBefore, MaxRssKiB());
    g_figures[name + ".pass/cp"] = pass.Median() / cpSync.Median();
    g_figures[name + ".pass/rsync-fsync"] = pass.Median() / rsyncFsync.Median();
    g_figures[name + ".perfile"] = pass.Median() / cFiles;
    if (!options.keep) {
        fs::remove_all(source);
        fs::remove_all(target);
    }
}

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

void TwoWay(ClientWindow &window, const Layout &layout, const Options &options)
{
    std::string a = layout.a + "/twoway", b = layout.b + "/twoway";
    Series pass{"pass (record)", {}}, cpSync{"cp -pu both ways && sync -f", {}},
        rsyncFsync{"rsync -dtu --fsync both ways", {}}, rsync{"rsync -dtu both ways", {}};
    auto cpWay = [](const std::string &from, const std::string &to) {
        std::vector<std::string> args = {"cp", "-pu"};
        for (const std::string &path : FilesIn(from))
            args.push_back(path);
        args.push_back(to + "/");
        return args;
    };
    for (int run = 0; run < options.runs; ++run) {
        LayTwoWay(a, b);
        SyncAll();
        pass.seconds.push_back(RunPass(window, "A:\\TWOWAY", "B:\\TWOWAY", 192));

        LayTwoWay(a, b);
        SyncAll();
        // The file lists are taken before the copies, as a shell's globs would be.
        auto aToB = cpWay(a, b), bToA = cpWay(b, a);
        cpSync.seconds.push_back(Time([&] {
            Run(aToB);
            Run(bToA);
            Run({"sync", "-f", a});
        }));

        LayTwoWay(a, b);
        SyncAll();
        rsyncFsync.seconds.push_back(Time([&] {
            Run({"rsync", "-dtu", "--fsync", a + "/", b + "/"});
            Run({"rsync", "-dtu", "--fsync", b + "/", a + "/"});
        }));

        LayTwoWay(a, b);
        SyncAll();
        rsync.seconds.push_back(Time([&] {
            Run({"rsync", "-dtu", a + "/", b + "/"});
            Run({"rsync", "-dtu", b + "/", a + "/"});
        }));
    }
    Report("two-way: 128 files of 64 KiB on each side, 64 shared (one side 2 minutes newer), 64 alone on each",
           {pass, cpSync, rsyncFsync, rsync});
    g_figures["twoway.pass/rsync-fsync"] = pass.Median() / rsyncFsync.Median();
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

void NoOp(ClientWindow &window, const Layout &layout, const Options &options)
{
    std::string a = layout.a + "/noop", b = layout.b + "/noop";
    EmptyDirectory(a);
    EmptyDirectory(b);
    for (int i = 0; i < 256; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/E%03d.DAT", i);
        WriteData(a + file, 64 * KiB, 5000 + i, kBaseTime);
        WriteData(b + file, 64 * KiB, 5000 + i, kBaseTime);
    }
    SyncAll();
    Series pass{"pass (record)", {}}, listings{"the two listings alone", {}}, rsync{"rsync -dt", {}};
    for (int run = 0; run < options.runs; ++run) {
        SyncAll();
        pass.seconds.push_back(RunPass(window, "A:\\NOOP", "B:\\NOOP", 0));
        SyncAll();
        listings.seconds.push_back(Time([] {
            if (ListSide("B:\\NOOP\\*.*") != 256 || ListSide("A:\\NOOP\\*.*") != 256)
                Fail("the listings did not find 256 files");
        }));
        SyncAll();
        rsync.seconds.push_back(Time([&] { Run({"rsync", "-dt", a + "/", b + "/"}); }));
    }
    Report("no-op: 256 equal files on both sides", {pass, listings, rsync});
    g_figures["noop.pass/listings"] = pass.Median() / listings.Median();
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

// The report handshake alone: a worker thread runs it round after round against the
// real window, which takes each line into its log and clears the semaphore. Where a round
// first works for a while, as a copy does, the window has gone to sleep when the line comes,
// and the time that the work took is not counted.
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
    Series perFile{tool, {}};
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
        perFile.seconds.push_back(seconds / rounds);
    }
    return perFile;
}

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

// ----------------------------------------------------------------------------------------
// One run per window platform, and the summary of their targets

// Runs the datasets in this process, on the window platform that QT_QPA_PLATFORM names.
void RunHere(const Options &options)
{
    std::string base = ChooseBase(options.base);
    std::string pattern = base + "/synchbench.XXXXXX";
    if (!mkdtemp(pattern.data()))
        Fail("cannot make a folder in " + base);
    Layout layout{pattern, pattern + "/a", pattern + "/b"};
    fs::create_directories(layout.a);
    fs::create_directories(layout.b);
    // Drives map before the first platform call, which reads the mapping.
    std::string drives = "A=" + layout.a + ";B=" + layout.b;
    setenv("OS2_DRIVES", drives.c_str(), 1);
    unsetenv("OS2_MAXPATH");

    std::printf("synchbench: data in %s (%s), %d runs per tool, window %s on %s\n", layout.root.c_str(),
                FileSystemName(layout.root).c_str(), options.runs, options.hidden ? "hidden" : "shown",
                getenv("QT_QPA_PLATFORM"));
    std::fflush(stdout);
    ClientWindow window;
    OpenWindow(window);
    if (options.hidden)
        WinShowWindow(window.Client(), FALSE);

    if (options.datasets.count("small"))
        OneWay(window, layout, options, "small", 256, 64 * KiB, "small files: 256 files of 64 KiB into an empty side");
    if (options.datasets.count("many"))
        OneWay(window, layout, options, "many", 3000, 64 * KiB, "many files: 3000 files of 64 KiB into an empty side");
    if (options.datasets.count("twoway"))
        TwoWay(window, layout, options);
    if (options.datasets.count("noop"))
        NoOp(window, layout, options);
    if (options.datasets.count("large"))
        OneWay(window, layout, options, "large", 16, 64 * MiB, "large files: 16 files of 64 MiB into an empty side");
    if (options.datasets.count("handshake"))
        Handshake(window, options);

    if (!options.keep)
        fs::remove_all(layout.root);
    WriteFigures(options.figures);
}

// TRUE when an X server takes connections on the display (":N").
bool DisplayAnswers(const std::string &display)
{
    if (display.size() < 2 || display[0] != ':')
        return !display.empty(); // a remote or unusual display is taken as given
    const int number = atoi(display.c_str() + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// An X server that synchbench started itself, ended when the runs are over.
struct OwnServer {
    pid_t pid = 0;
    std::string display;
};

// Starts Xvfb on the display (":N"), or on a free one when it is empty, and waits until it
// takes connections: Xvfb writes its display number to a pipe when it is ready.
OwnServer StartXvfb(const std::string &display)
{
    int ready[2];
    if (pipe(ready) != 0)
        Fail("cannot make a pipe");
    std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb"};
    if (!display.empty())
        args.push_back(display);
    for (const char *arg : {"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-displayfd"})
        args.push_back(arg);
    args.push_back(fd);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    OwnServer server;
    int error = posix_spawnp(&server.pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (error != 0)
        Fail("cannot start Xvfb (install the package xvfb, or give --display)");
    char number[16] = {};
    ssize_t got = 0;
    for (ssize_t n; got < ssize_t(sizeof number - 1) && (n = read(ready[0], number + got, sizeof number - 1 - got)) > 0;)
        got += n;
    close(ready[0]);
    if (got <= 0)
        Fail("Xvfb did not start on " + (display.empty() ? std::string("a free display") : display));
    server.display = ":" + std::to_string(atoi(number));
    return server;
}

// Runs this program again for one platform, its output going where ours goes; answers the
// figures that the run wrote.
std::map<std::string, double> RunPlatform(const char *self, const Options &options, const std::string &platform,
                                          const std::string &display)
{
    char figures[] = "/tmp/synchbench-figures.XXXXXX";
    int fd = mkstemp(figures);
    if (fd < 0)
        Fail("cannot make the figures file");
    close(fd);
    std::vector<std::string> args = {self, std::string("--figures=") + figures};
    args.insert(args.end(), options.passOn.begin(), options.passOn.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    std::printf("\n==== window platform %s%s%s ====\n", platform.c_str(), display.empty() ? "" : ", display ",
                display.c_str());
    std::fflush(stdout);
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        Fail("cannot run " + std::string(self));
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> read;
    if (FILE *file = std::fopen(figures, "r")) {
        char key[128];
        double value;
        while (std::fscanf(file, "%127s %lf", key, &value) == 2)
            read[key] = value;
        std::fclose(file);
    }
    unlink(figures);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("synchbench: the run on %s failed\n", platform.c_str());
    return read;
}

struct Target {
    const char *key;
    const char *what;
    double limit; // met below it (at most it, for the ratios of 'within')
    bool microseconds;
};

// The targets, one line each, with the figure of every platform beside it.
void Summary(const std::vector<std::string> &platforms, const std::vector<std::map<std::string, double>> &figures)
{
    const Target targets[] = {
        {"small.pass/rsync-fsync", "small files: pass / rsync -dt --fsync", 1.0, false},
        {"twoway.pass/rsync-fsync", "two-way: pass / rsync -dtu --fsync", 1.0, false},
        {"noop.pass/listings", "no-op: pass / the two listings", 2.0, false},
        {"large.pass/cp", "large files: pass / cp -p && sync -f", 1.1, false},
        {"handshake.shown", "handshake, window shown, per file", 50e-6, true},
        {"many.pass/rsync-fsync", "3000 files: pass / rsync -dt --fsync", 1.0, false},
    };
    std::printf("\n==== targets ====\n  %-42s", "");
    for (const std::string &platform : platforms)
        std::printf(" %16s", platform.c_str());
    std::printf(" %14s\n", "target");
    for (const Target &target : targets) {
        bool any = false;
        for (const auto &figure : figures)
            any = any || figure.count(target.key);
        if (!any)
            continue;
        std::printf("  %-42s", target.what);
        for (const auto &figure : figures) {
            auto it = figure.find(target.key);
            if (it == figure.end()) {
                std::printf(" %16s", "-");
                continue;
            }
            char value[32];
            if (target.microseconds)
                std::snprintf(value, sizeof value, "%.1f us", it->second * 1e6);
            else
                std::snprintf(value, sizeof value, "%.2f", it->second);
            std::printf(" %9s %-6s", value, it->second <= target.limit ? "met" : "missed");
        }
        if (target.microseconds)
            std::printf(" %11s%.0f us\n", "below ", target.limit * 1e6);
        else
            std::printf(" %11s%.2g\n", target.limit == 1.0 ? "below " : "within ", target.limit);
    }
    // How the cost of a file grows with the directory: 3000 files against 256.
    for (size_t i = 0; i < figures.size(); ++i) {
        auto many = figures[i].find("many.perfile"), small = figures[i].find("small.perfile");
        if (many != figures[i].end() && small != figures[i].end())
            std::printf("  %s: a file of the 3000-file pass costs %.2fx a file of the 256-file pass\n",
                        platforms[i].c_str(), many->second / small->second);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    if (!options.figures.empty()) {
        // One platform's run, started by the run below.
        RunHere(options);
        // Leave at once, as the program does: no static destructors under the platform's threads.
        std::fflush(stdout);
        DosExit(EXIT_PROCESS, 0);
    }

    OwnServer server;
    std::string display = options.display.empty() && getenv("DISPLAY") ? getenv("DISPLAY") : options.display;
    if (std::find(options.platforms.begin(), options.platforms.end(), "xcb") != options.platforms.end() &&
        !DisplayAnswers(display)) {
        server = StartXvfb(display);
        display = server.display;
        std::printf("synchbench: started Xvfb on %s\n", display.c_str());
    }
    std::vector<std::map<std::string, double>> figures;
    for (const std::string &platform : options.platforms)
        figures.push_back(RunPlatform(argv[0], options, platform, platform == "xcb" ? display : std::string()));
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    Summary(options.platforms, figures);
    return 0;
}

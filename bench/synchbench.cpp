// synchbench: times full passes through the worker and a real window against cp, sync and
// rsync on the same generated data, and the report handshake by itself.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <os2.h>

#include "engine.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// ----------------------------------------------------------------------------------------
// Options

struct Options {
    std::set<std::string> datasets{"small", "large", "twoway", "noop", "handshake"};
    int runs = 5;
    int rounds = 2000;
    std::string base;
    bool keep = false;
    bool hidden = false;
};

void Usage()
{
    std::printf("usage: synchbench [--datasets=LIST] [--runs=N] [--rounds=N] [--dir=PATH] [--keep]\n"
                "  --datasets  comma-separated: small,large,twoway,noop,handshake (default: all)\n"
                "  --runs      runs per tool and dataset, at least 5 (default 5)\n"
                "  --rounds    rounds of the report handshake (default 2000)\n"
                "  --dir       where the data goes (default $TMPDIR, else /tmp, or /var/tmp\n"
                "              when /tmp is a tmpfs)\n"
                "  --keep      leave the generated data in place\n"
                "  --hidden    run the passes with the window hidden, which leaves out the\n"
                "              repainting of the log (to tell the window layer's share)\n");
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char *name) -> const char * {
            size_t length = strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        if (const char *list = value("--datasets=")) {
            options.datasets.clear();
            std::string item;
            for (const char *p = list;; ++p) {
                if (*p == ',' || *p == '\0') {
                    if (!item.empty())
                        options.datasets.insert(item);
                    item.clear();
                    if (!*p)
                        break;
                } else {
                    item += *p;
                }
            }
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
        } else {
            Usage();
            return false;
        }
    }
    for (const std::string &name : options.datasets) {
        if (name != "small" && name != "large" && name != "twoway" && name != "noop" && name != "handshake") {
            std::fprintf(stderr, "synchbench: unknown dataset %s\n", name.c_str());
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

struct Window {
    HAB hab = 0;
    HMQ hmq = 0;
    HWND hwnd = 0;
};

SYNCHJOB g_job;
USHORT g_cbMaxPath = 260;
USHORT g_ending = 0;
ULONG g_copied = 0;
ULONG g_failed = 0;
USHORT g_lastFailure = 0;

// Does with each notification what the main window does: the line into the log at the
// top, then the semaphore cleared.
MRESULT EXPENTRY BenchWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case UM_FILECOPIED:
        WinSendDlgItemMsg(hwnd, 50, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP(g_job.pszMessage));
        ++g_copied;
        DosSemClear(&g_job.semReport);
        return 0;
    case UM_COPYFAILED:
        ++g_failed;
        g_lastFailure = g_job.usRC;
        DosSemClear(&g_job.semHold);
        return 0;
    case UM_SCANFAILED:
    case UM_PREPFAILED:
    case UM_PATHFAILED:
    case UM_SYNCHDONE:
        g_ending = msg;
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

Window OpenWindow()
{
    Window window;
    window.hab = WinInitialize(0);
    window.hmq = WinCreateMsgQueue(window.hab, 0);
    if (!WinRegisterClass(window.hab, (PSZ) "SynchBench", BenchWndProc, CS_SIZEREDRAW, 0))
        Fail("cannot register the window class");
    window.hwnd = WinCreateWindow(HWND_DESKTOP, (PSZ) "SynchBench", (PSZ) "synchbench", WS_VISIBLE, 0, 0, 640, 480,
                                  0, HWND_TOP, 1, nullptr, nullptr);
    if (!window.hwnd || !WinCreateWindow(window.hwnd, WC_LISTBOX, (PSZ) "Copy Messages", WS_VISIBLE, 0, 0, 640,
                                         480, window.hwnd, HWND_BOTTOM, 50, nullptr, nullptr))
        Fail("cannot create the window");

    DosQSysInfo(Q_MAX_PATH_LENGTH, &g_cbMaxPath, sizeof g_cbMaxPath);
    USHORT cbMaxPath = g_cbMaxPath;
    g_job.hwndClient = window.hwnd;
    g_job.usMsgSource = 1;
    g_job.pszMessage = static_cast<PSZ>(Os2HeapAlloc(2 * cbMaxPath + 25));
    g_job.pszDir1 = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    g_job.pszDir2 = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    g_job.pszSpec1 = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    g_job.pszSpec2 = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    g_job.pStack = static_cast<PBYTE>(Os2HeapAlloc(SYNCH_STACK_SIZE));
    return window;
}

// Handles messages as the program's loop does until the flag says stop.
void Pump(const Window &window, const std::function<bool()> &done)
{
    QMSG qmsg;
    while (!done() && WinGetMsg(window.hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(window.hab, &qmsg);
}

// One pass over A:\<side1> and B:\<side2>, from the start of the worker to the window's
// handling of its ending notification. Answers the seconds it took.
double RunPass(const Window &window, const std::string &side1, const std::string &side2, ULONG cExpected)
{
    WinSendDlgItemMsg(window.hwnd, 50, LM_DELETEALL, MPVOID, MPVOID);
    std::snprintf(g_job.pszDir1, g_cbMaxPath, "%s", side1.c_str());
    std::snprintf(g_job.pszDir2, g_cbMaxPath, "%s", side2.c_str());
    g_job.usOption = DIR_BOTH;
    g_ending = 0;
    g_copied = 0;
    g_failed = 0;
    auto start = Clock::now();
    if (SYNCHSTART(&g_job) != 0)
        Fail("cannot start the worker");
    Pump(window, [] { return g_ending != 0; });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (g_ending != UM_SYNCHDONE || g_failed || g_copied != cExpected) {
        char what[160];
        std::snprintf(what, sizeof what, "pass %s -> %s ended with 0x%x, %lu copied (%lu expected), %lu failed (%u)",
                      side1.c_str(), side2.c_str(), g_ending, (unsigned long)g_copied, (unsigned long)cExpected,
                      (unsigned long)g_failed, g_lastFailure);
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
void OneWay(const Window &window, const Layout &layout, const Options &options, const std::string &name,
            size_t cFiles, size_t cbFile, const std::string &title)
{
    std::string source = layout.a + "/" + name, target = layout.b + "/" + name;
    EmptyDirectory(source);
    for (size_t i = 0; i < cFiles; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/F%03zu.DAT", i);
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
    std::printf("  peak memory of synchbench: %ld KiB before, %ld KiB after this dataset\n", rssBefore, MaxRssKiB());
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

void TwoWay(const Window &window, const Layout &layout, const Options &options)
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
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

void NoOp(const Window &window, const Layout &layout, const Options &options)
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
    if (!options.keep) {
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

// The report handshake alone: a worker thread runs it round after round against the
// real window, which takes each line into its log and clears the semaphore.
struct HandshakeRun {
    ULONG rounds;
    std::atomic<bool> done{false};
};
HandshakeRun *g_handshake = nullptr;

void HandshakeWorker(PVOID)
{
    for (ULONG i = 0; i < g_handshake->rounds; ++i) {
        if (!SYNCHREPORT(&g_job, (PSZ) "F000.DAT", (PSZ) "A:\\SMALL", (PSZ) "B:\\SMALL"))
            Fail("the window went away");
    }
    g_handshake->done.store(true);
    // One more message, so that the loop looks at the flag.
    WinPostMsg(g_job.hwndClient, WM_NULL, MPVOID, MPVOID);
}

Series HandshakeSeries(const Window &window, const Options &options, const std::string &tool)
{
    Series perFile{tool, {}};
    for (int run = 0; run < options.runs; ++run) {
        WinSendDlgItemMsg(window.hwnd, 50, LM_DELETEALL, MPVOID, MPVOID);
        HandshakeRun handshake;
        handshake.rounds = ULONG(options.rounds);
        g_handshake = &handshake;
        TID tid;
        auto start = Clock::now();
        if (DosCreateThread(HandshakeWorker, nullptr, &tid, g_job.pStack, SYNCH_STACK_SIZE) != 0)
            Fail("cannot start the handshake thread");
        Pump(window, [&] { return handshake.done.load(); });
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        perFile.seconds.push_back(seconds / options.rounds);
        g_handshake = nullptr;
    }
    return perFile;
}

// The handshake as the program has it, with the log shown; then with the window hidden,
// which leaves the posting and the semaphores without the repainting of the log.
void Handshake(const Window &window, const Options &options)
{
    std::vector<Series> series;
    if (!options.hidden)
        series.push_back(HandshakeSeries(window, options, "window shown, per file"));
    WinShowWindow(window.hwnd, FALSE);
    series.push_back(HandshakeSeries(window, options, "window hidden, per file"));
    WinShowWindow(window.hwnd, !options.hidden);
    std::printf("\nreport handshake with the real window, %d rounds a run\n", options.rounds);
    std::printf("  %-30s %12s %12s %12s\n", "", "median", "min", "max");
    for (const Series &s : series)
        std::printf("  %-30s %12s %12s %12s\n", s.tool.c_str(), Duration(s.Median()).c_str(),
                    Duration(s.Min()).c_str(), Duration(s.Max()).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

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

    std::printf("synchbench: data in %s (%s), %d runs per tool, window %s\n", layout.root.c_str(),
                FileSystemName(layout.root).c_str(), options.runs, options.hidden ? "hidden" : "shown");
    std::fflush(stdout);
    Window window = OpenWindow();
    if (options.hidden)
        WinShowWindow(window.hwnd, FALSE);

    if (options.datasets.count("small"))
        OneWay(window, layout, options, "small", 256, 64 * KiB, "small files: 256 files of 64 KiB into an empty side");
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
    // Leave at once, as the program does: no static destructors under the platform's threads.
    std::fflush(stdout);
    DosExit(EXIT_PROCESS, 0);
}

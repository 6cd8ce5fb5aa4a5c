// synchbench: times full passes through the worker and a real window, and the command line
// as a whole process, against cp, sync and rsync on the same generated data, and the report
// handshake by itself; once for each file system (the disk of the data, an xfs loop image)
// and window platform (offscreen, and xcb on a real X server), and sums up the targets of
// all of them.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <os2.h>

#include "bench.h"
#include "clientwindow.h"

extern char **environ;

using namespace bench;

namespace {

namespace fs = std::filesystem;

// Set by Ctrl+C or a termination: the runs stop after the one under way (which the signal
// ends as well), and what was mounted is unmounted.
volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

void CatchStop()
{
    struct sigaction action {};
    action.sa_handler = Stop;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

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

// Runs the datasets in this process, on the window platform that QT_QPA_PLATFORM names,
// with the data in a folder of the options' directory.
void RunHere(const Options &options)
{
    FindRecord(options);
    std::string base = ChooseBase(options.base);
    std::string pattern = base + "/synchbench.XXXXXX";
    if (!mkdtemp(pattern.data()))
        Fail("cannot make a folder in " + base);
    Layout layout{pattern, pattern + "/a", pattern + "/b"};
    if (!options.keep)
        RemoveOnFailure(layout.root);
    fs::create_directories(layout.a);
    fs::create_directories(layout.b);
    // Drives map before the first platform call, which reads the mapping; the command line
    // takes the same map from the environment.
    std::string drives = "A=" + layout.a + ";B=" + layout.b;
    setenv("OS2_DRIVES", drives.c_str(), 1);
    unsetenv("OS2_MAXPATH");

    std::printf("synchbench: data in %s (%s, copies %s blocks), %d runs per tool, window %s on %s, load average %s\n",
                layout.root.c_str(), FileSystemName(layout.root).c_str(),
                SharesBlocks(layout.root) ? "share the source's" : "write their own", options.runs,
                options.hidden ? "hidden" : "shown", getenv("QT_QPA_PLATFORM"), LoadAverage().c_str());
    std::fflush(stdout);
    ClientWindow window;
    OpenWindow(window);
    if (options.hidden)
        WinShowWindow(window.Client(), FALSE);

    const auto wanted = [&options](const char *name) { return options.datasets.count(name) != 0; };
    if (wanted("startup"))
        Startup(layout, options);
    if (wanted("small"))
        OneWay(window, layout, options, "small", 256, 64 * KiB, "small files: 256 files of 64 KiB into an empty side");
    if (wanted("tiny"))
        OneWay(window, layout, options, "tiny", 256, 4 * KiB, "tiny files: 256 files of 4 KiB into an empty side");
    if (wanted("many"))
        OneWay(window, layout, options, "many", 3000, 64 * KiB, "many files: 3000 files of 64 KiB into an empty side");
    if (wanted("twoway"))
        TwoWay(window, layout, options);
    if (wanted("noop"))
        NoOp(window, layout, options);
    if (wanted("tree"))
        Tree(layout, options);
    if (wanted("large"))
        OneWay(window, layout, options, "large", 16, 64 * MiB, "large files: 16 files of 64 MiB into an empty side");
    if (wanted("handshake"))
        Handshake(window, options);

    if (!options.keep)
        fs::remove_all(layout.root);
    std::printf("\nsynchbench: load average at the end %s\n", LoadAverage().c_str());
    WriteFigures(options.figures);
}

// Runs this program again for one platform with its data in dir, its output going where
// ours goes; answers the figures that the run wrote.
std::map<std::string, double> RunPlatform(const Options &options, const std::string &platform,
                                          const std::string &display, const std::string &dir)
{
    char figures[] = "/tmp/synchbench-figures.XXXXXX";
    int fd = mkstemp(figures);
    if (fd < 0)
        Fail("cannot make the figures file");
    close(fd);
    std::vector<std::string> args = {"synchbench", std::string("--figures=") + figures, "--dir=" + dir};
    args.insert(args.end(), options.passOn.begin(), options.passOn.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    std::printf("\n==== %s, window platform %s%s%s ====\n", FileSystemName(dir).c_str(), platform.c_str(),
                display.empty() ? "" : ", display ", display.c_str());
    std::fflush(stdout);
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        Fail("cannot run synchbench again");
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> read = ReadFigures(figures);
    unlink(figures);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("synchbench: the run on %s failed\n", platform.c_str());
    return read;
}

// Runs every platform on one file system: the disk of the data, or an xfs loop image made
// and mounted there for these runs. A file system that cannot be had is said and skipped.
void RunFileSystem(const Options &options, const std::string &fileSystem, const std::string &display,
                   std::vector<RunFigures> &runs)
{
    const std::string base = ChooseBase(options.base);
    std::string dir = base;
    LoopImage image;
    if (fileSystem == "xfs") {
        std::string why;
        if (!MountXfsImage(base, image, why)) {
            std::printf("\n==== xfs: skipped: %s ====\n", why.c_str());
            return;
        }
        dir = image.mountPoint;
        std::printf("\nsynchbench: xfs on a loop image, %s on %s, %s\n", image.image.c_str(), image.device.c_str(),
                    image.directIo ? "with direct I/O to the disk below" : "through the page cache of the disk below");
    }
    for (const std::string &platform : options.platforms) {
        if (g_stop)
            break;
        runs.push_back({FileSystemName(dir), platform,
                        RunPlatform(options, platform, platform == "xcb" ? display : std::string(), dir)});
    }
    if (image.mounted)
        UnmountImage(image);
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

    FindRecord(options);
    CatchStop();
    std::printf("synchbench: load average at the start %s\n", LoadAverage().c_str());
    OwnServer server;
    std::string display = options.display.empty() && getenv("DISPLAY") ? getenv("DISPLAY") : options.display;
    if (std::find(options.platforms.begin(), options.platforms.end(), "xcb") != options.platforms.end() &&
        !DisplayAnswers(display)) {
        server = StartXvfb(display);
        display = server.display;
        std::printf("synchbench: started Xvfb on %s\n", display.c_str());
    }
    std::vector<RunFigures> runs;
    for (const std::string &fileSystem : options.fileSystems) {
        if (g_stop)
            break;
        RunFileSystem(options, fileSystem, display, runs);
    }
    StopXvfb(server);
    Summary(runs);
    return g_stop ? 130 : 0;
}

// What the rooms of synchbench share: its options, the host helpers, the measured series
// and their figures, the command line as a process, the datasets.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <os2.h>

namespace testsupport {
class ClientWindow;
}

namespace bench {

using Clock = std::chrono::steady_clock;
using testsupport::ClientWindow;

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// ----------------------------------------------------------------------------------------
// Options (options.cpp)

extern const std::set<std::string> kDatasets;

struct Options {
    std::set<std::string> datasets = kDatasets;
    int runs = 5;
    int rounds = 2000;
    std::string base;
    bool keep = false;
    bool hidden = false;
    bool syscalls = false;
    std::string record;   // the program record; beside synchbench when empty
    std::vector<std::string> fileSystems{"disk", "xfs"};
    std::vector<std::string> platforms{"offscreen", "xcb"};
    std::string display;  // the X display for xcb
    std::string figures;  // set in a run of one platform: where its figures go for the summary
    std::vector<std::string> passOn; // the options that each platform's run takes over
};

bool ParseOptions(int argc, char **argv, Options &options);

// ----------------------------------------------------------------------------------------
// Host helpers: data, processes, file systems (host.cpp)

[[noreturn]] void Fail(const std::string &what);
// A failure removes the data in dir from then on.
void RemoveOnFailure(const std::string &dir);
std::string FileSystemName(const std::string &path);
bool SharesBlocks(const std::string &dir);
std::string ChooseBase(const std::string &given);
std::string LoadAverage();
bool OnPath(const std::string &program);

// Runs a program with its arguments, its output thrown away, and waits for it; answers
// whether it ran and ended with status 0. Run fails the benchmark otherwise.
bool TryRun(const std::vector<std::string> &args);
void Run(const std::vector<std::string> &args);
// The same, answering what the program wrote to standard output.
bool RunForOutput(const std::vector<std::string> &args, std::string &output);
void SyncAll();

void WriteData(const std::string &path, size_t size, uint64_t seed, time_t mtime);
void EmptyDirectory(const std::string &dir);
std::vector<std::string> FilesIn(const std::string &dir);
long MaxRssKiB();

// ----------------------------------------------------------------------------------------
// Measurements and their report (measure.cpp)

// What one run of a tool cost: the time on the clock, the processor time (user and system)
// and the voluntary context switches, which are mostly waits for the disk.
struct Sample {
    double seconds = 0;
    double cpu = 0;
    double switches = 0;
};

// Whose processor time a sample counts: this process's (the pass inside the benchmark) or
// that of the processes it started and waited for (the tools, the command line).
enum class Whose { Self, Children };

Sample Measure(Whose whose, const std::function<void()> &fn);

struct Series {
    std::string tool;
    std::string shortName; // for the ratio columns against it ("pass", "cli")
    std::vector<Sample> samples;
    void Add(const Sample &sample) { samples.push_back(sample); }
    double Median() const;
    double Min() const;
    double Max() const;
    double MedianCpu() const;
    double MedianSwitches() const;
};

std::string Duration(double seconds);
// One table: each series with its median, min, max, processor time and waits; beside each
// peer its ratio to each of ours (below 1: ours is faster).
void Report(const std::string &title, const std::vector<Series> &ours, const std::vector<Series> &peers);

// The figures of the targets, written for the summary when every run is over.
extern std::map<std::string, double> g_figures;
void WriteFigures(const std::string &path);
std::map<std::string, double> ReadFigures(const std::string &path);

// ----------------------------------------------------------------------------------------
// The command line as a whole process (commandline.cpp)

// Finds the program record (beside synchbench unless the options name it); fails when it is
// not there.
void FindRecord(const Options &options);
// One pass of `record -d both FIRST SECOND`, from its start to the end of its process, its
// output read from a pipe and thrown away. Fails unless it ended with status 0, printed the
// closing line and copied cExpected files.
Sample TimeRecord(const std::string &first, const std::string &second, size_t cExpected);
// A walk of `record -r -d both FIRST SECOND` over two trees in step, as TimeRecord times a
// pass; fails unless it ended with status 0 and the closing line, copying nothing.
Sample TimeRecordTree(const std::string &first, const std::string &second);
// The peak memory in KiB of one more run of record with the arguments, not timed, as GNU
// time (/usr/bin/time) tells it: a process that synchbench starts itself would count the
// benchmark's own memory, which it holds until it runs the program. 0 where it cannot tell.
long RecordPeakKiB(const std::vector<std::string> &args);
// The program's start and end alone: `record --version`.
Sample TimeRecordVersion();
// With --syscalls and strace installed: the system calls of one more pass (not timed), per
// file, after prepare has laid the data out again.
void CountSyscalls(const Options &options, const std::string &first, const std::string &second, size_t cFiles,
                   const std::function<void()> &prepare);

// ----------------------------------------------------------------------------------------
// The datasets (datasets.cpp, handshake.cpp)

struct Layout {
    std::string root; // host folder of both drives
    std::string a, b; // host folders of drives A and B
};

void Startup(const Layout &layout, const Options &options);
void OneWay(ClientWindow &window, const Layout &layout, const Options &options, const std::string &name,
            size_t cFiles, size_t cbFile, const std::string &title);
void TwoWay(ClientWindow &window, const Layout &layout, const Options &options);
void NoOp(ClientWindow &window, const Layout &layout, const Options &options);
// The walk of -r over an unchanged tree (tree.cpp).
void Tree(const Layout &layout, const Options &options);
void Handshake(ClientWindow &window, const Options &options);

// Handles messages as the program's loop does until done says stop.
void Pump(const ClientWindow &window, const std::function<bool()> &done);

// ----------------------------------------------------------------------------------------
// Where the data lies, and the runs (loopimage.cpp, xvfb.cpp, targets.cpp)

// An xfs file system on a loop image, mounted for the data of the runs.
struct LoopImage {
    std::string folder;     // holds the image and the mount point
    std::string image;
    std::string device;     // the loop device
    std::string mountPoint;
    bool directIo = false;  // the loop device writes through to the disk, past the page cache
    bool mounted = false;
};

// Makes, formats and mounts the image in a folder of base. False, with the reason, when it
// cannot (it needs root, xfsprogs and room for the image); nothing is left then.
bool MountXfsImage(const std::string &base, LoopImage &image, std::string &why);
void UnmountImage(const LoopImage &image);

// An X server that synchbench started itself, ended when the runs are over.
struct OwnServer {
    pid_t pid = 0;
    std::string display;
};

bool DisplayAnswers(const std::string &display);
OwnServer StartXvfb(const std::string &display);
void StopXvfb(const OwnServer &server);

// One run of the datasets: its file system and platform, and the figures it wrote.
struct RunFigures {
    std::string fileSystem;
    std::string platform;
    std::map<std::string, double> figures;
};

void Summary(const std::vector<RunFigures> &runs);

} // namespace bench

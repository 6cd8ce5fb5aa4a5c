// Helpers of the fault tests: a child process run with its own environment, and pictures
// of host directory trees that can be compared before and after a fault.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace faults {

// How a child process ended, and what it printed.
struct ChildResult {
    bool exited = false;   // ended by itself, with exitCode
    int exitCode = -1;
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string output;    // its standard output
    std::string errors;    // its standard error
    bool hung = false;     // it did not end within kChildPatience and was killed
    std::vector<std::string> Lines() const;
};

// How long a test waits for a child to say or do what it waits for before it takes the child
// for hung: far longer than any child takes on a loaded machine, and shorter than the test's
// own time limit, so that a hang fails with what was awaited rather than in silence.
constexpr int kChildPatience = 180; // seconds

std::vector<std::string> SplitLines(const std::string &text);

// Variables for a child: each replaces the test's own of that name; an empty value
// removes it.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs a program with the given arguments, the test's environment changed by the given
// variables, standard output captured and standard input closed; waits for it to end.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const Environment &environment);

// In a child just forked: changes its environment by the given variables and runs the
// program with the arguments in its place; ends the child with 127 when it cannot.
[[noreturn]] void ExecInChild(const std::string &program, const std::vector<std::string> &arguments,
                              const Environment &environment);

// How a child ended, with what it printed, for failure messages.
std::string Describe(const ChildResult &result);

// Runs the pass child program (faults_passchild) over two sides, with the kill-point
// library preloaded when preload is true.
ChildResult RunPassChild(const std::vector<std::string> &arguments, const Environment &environment,
                         bool preload);

// The pipes through which the kill-point library holds a child before chosen calls
// (FAULTS_PAUSE_ON), for a child that the test starts in its own way (on a pseudo-terminal):
// the variables and the two descriptors that the child gets, and the stops that it reports.
class PausePipes {
public:
    explicit PausePipes(const std::string &pauses);
    ~PausePipes();
    PausePipes(const PausePipes &) = delete;
    PausePipes &operator=(const PausePipes &) = delete;

    // The child's environment: the library preloaded and told where to stop and how to say so.
    Environment ChildEnvironment(const Environment &environment) const;
    // The child's ends of the pipes, each with the descriptor number that it gets there.
    std::vector<std::pair<int, int>> ChildDescriptors() const;
    // In a child just forked: gives it its ends under their numbers.
    void InChild() const;
    // In the test once the child runs: closes the child's ends.
    void Started();
    // Waits until the child stops and answers the call it stopped before ("renameat 1"), or
    // an empty text when it ended instead.
    std::string NextStop();
    // Lets the stopped child go on.
    void GoOn();
    // Lets the child pass every later stop at once.
    void Release();

private:
    std::string m_pauses;
    int m_pause[2] = {-1, -1};
    int m_resume[2] = {-1, -1};
};

// Runs another program (the command line) with the kill-point library preloaded.
ChildResult RunPreloaded(const std::string &program, const std::vector<std::string> &arguments,
                         const Environment &environment);

// A child process while it runs.
struct StartedChild {
    pid_t pid = -1;
    int outputFd = -1;
    int errorsFd = -1;
    bool errorsPiped = false; // errorsFd is a pipe rather than an unnamed file
};

// The pass child with the kill-point library preloaded, running beside the test: it stops
// before the counted calls that pauses names (FAULTS_PAUSE_ON) and waits there until the
// test lets it go on, so that the test acts at that very step. A child still running when
// the object goes is killed.
class PausingPassChild {
public:
    PausingPassChild(const std::vector<std::string> &arguments, const Environment &environment,
                     const std::string &pauses);
    // Another program under the same library, its standard error a pipe that ErrorLine reads
    // while it runs (for a program that says little there: it must not fill the pipe).
    PausingPassChild(const std::string &program, const std::vector<std::string> &arguments,
                     const Environment &environment, const std::string &pauses);
    ~PausingPassChild();
    PausingPassChild(const PausingPassChild &) = delete;
    PausingPassChild &operator=(const PausingPassChild &) = delete;

    // Waits until the child stops and answers the call it stopped before ("renameat 1"),
    // or an empty text when it ended instead (or said nothing within kChildPatience).
    std::string NextStop();
    // Lets the stopped child go on.
    void GoOn();
    pid_t Pid() const { return m_child.pid; }
    // Waits for the next line that the child writes on standard error and answers it, or an
    // empty text when it ended instead (or said nothing within kChildPatience); the line is
    // kept for Finish's result too.
    std::string ErrorLine();
    // Lets the child run to its end, passing every later stop at once, and answers how it
    // ended.
    ChildResult Finish();
    // Kills the child where it is.
    ChildResult Kill();

private:
    void Start(const std::string &program, const std::vector<std::string> &arguments,
               const Environment &environment, bool errorsPiped);

    StartedChild m_child;
    std::string m_errorsRead;
    PausePipes m_pauses;
};

// One entry of a directory tree as the host keeps it. A FIFO's content is never read.
struct EntryState {
    enum class Kind { File, Directory, Link, Fifo, Other } kind = Kind::Other;
    std::string content;   // a file's bytes
    std::string target;    // a link's target
    timespec mtime{};      // a file's modification time
    mode_t mode = 0;       // permission bits
    bool operator==(const EntryState &other) const;
};

// Every entry below a host directory, by its path relative to it ("sub/a.txt"). Links are
// not followed.
using Tree = std::map<std::string, EntryState>;
Tree Picture(const std::string &directory);
// A readable account of where two pictures differ, empty when they are equal.
std::string Differences(const Tree &expected, const Tree &actual);
std::string Describe(const EntryState &entry);

// The state of one regular file: content, modification time and permission bits.
EntryState FileState(const std::string &content, time_t mtime, mode_t mode = 0644);

} // namespace faults

namespace faults {

// One name of a pair of sides "one" and "two" below a root: its content and stamp on each
// side where it exists.
struct PairFile {
    std::string name;
    bool onFirst = false;
    std::string firstContent;
    time_t firstTime = 0;
    bool onSecond = false;
    std::string secondContent;
    time_t secondTime = 0;
    mode_t secondMode = 0644;
};

// Deterministic bytes for test files.
std::string Bytes(size_t count, unsigned seed);

// Makes root/one and root/two with the files.
void LayOut(const std::string &root, const std::vector<PairFile> &files);

// The picture of root once a full pass in both directions has run over a layout pictured
// as initial: each file that is missing on a side, or older there by a minute or more,
// is the other side's file on both sides.
Tree AfterFullPass(const Tree &initial, const std::vector<PairFile> &files);

// Where a picture taken after an interrupted pass departs from "each entry is as it was
// or as the full pass leaves it, and nothing else is there"; empty when it does not. With
// hiddenAllowed, entries with a hidden name (a leading dot, never listed by the program)
// may be there besides: the working name under which a finished copy waits for its rename
// can outlive a kill, and the next copy of that target must remove it.
std::string InterruptedDepartures(const Tree &initial, const Tree &complete, const Tree &actual,
                                  bool hiddenAllowed = false);

} // namespace faults

namespace faults {

// Shows an entry in test failures.
void PrintTo(const EntryState &entry, std::ostream *out);

// Counts the heap allocations that fn makes: the fail switch is set far ahead, and after
// fn the allocations still possible before it fires tell how many fn took.
unsigned long CountAllocations(const std::function<void()> &fn);

// The two ways a copy moves its data: the kernel's copy_file_range, and the buffer that the
// kill-point library forces by refusing the kernel copy.
struct CopyPathRow {
    const char *name;
    bool preload;
    Environment environment;
};
extern const std::vector<CopyPathRow> kKernelAndBufferCopy;
void PrintTo(const CopyPathRow &row, std::ostream *out);
std::string CopyPathName(const testing::TestParamInfo<CopyPathRow> &info);

} // namespace faults

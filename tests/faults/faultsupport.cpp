// Child processes and directory pictures for the fault tests.
#include "faultsupport.h"

#include "tempdrive.h"

#include <os2.h>
#include <os2/extensions.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs programs as child processes for the fault tests and compares directory trees before and
// after them. StartChild forks and execs with pipes in place, and CollectChild drains the output,
// reaps the child and reads its errors; the run functions and the pausing child are built on these
// two. A pausing child also has a pause pipe and a resume pipe, so a test alternates NextStop and
// GoOn and ends with Finish or Kill. Picture turns a directory into a map of entry states, which
// Differences checks against a computed result and InterruptedDepartures against two permitted
// ones.
extern char **environ;

namespace faults {

// A final line end adds no empty line: "a\nb" and "a\nb\n" both give two lines, while "a\n\nb"
// gives three. Tests that compare line counts rely on this.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ChildResult::Lines() const
{
    return SplitLines(output);
}

namespace {

// Starts a program with its output captured, its errors in an unnamed file and its input
// closed; each pair of inherited gives a descriptor of the test and the number it gets in
// the child.
StartedChild StartChild(const std::string &program, const std::vector<std::string> &arguments,
                        const Environment &environment, const std::vector<std::pair<int, int>> &inherited,
                        bool errorsPiped = false)
{
    std::vector<std::string> strings;
    // The inherited variables are copied except those the caller names. The comparison includes
    // the "=", so a variable whose name merely starts the same way is kept.
    for (char **variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        bool replaced = false;
        for (const auto &[name, value] : environment)
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            strings.push_back(entry);
    }
    // An empty value means the variable is removed: the loop above dropped the inherited entry and
    // nothing is added here.
    for (const auto &[name, value] : environment)
        if (!value.empty())
            strings.push_back(name + "=" + value);
    // The pointers are taken only once the list is complete, because a later push_back could move
    // the strings and leave them dangling.
    std::vector<char *> envp;
    for (auto &entry : strings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentStrings{program};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the new program; only the copies made with
    // dup2 survive the exec. A stray write end held by another process would keep the reader from
    // seeing the end.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Standard error goes to an unnamed file, read once the child has ended, or to a pipe.
    int errorsFd = -1;
    int errorsPipe[2] = {-1, -1};
    if (errorsPiped) {
        if (pipe2(errorsPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        errorsFd = errorsPipe[1];
    } else {
        char errorsTemplate[] = "/tmp/faults-stderr.XXXXXX";
        errorsFd = mkstemp(errorsTemplate);
        if (errorsFd < 0)
            throw std::runtime_error("mkstemp failed");
        // The name goes at once, but the file lives as long as a descriptor is open, so nothing
        // has to be removed later.
        unlink(errorsTemplate);
    }
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // Strings and pointer arrays were built before the fork, so the child makes only plain system
    // calls before the exec.
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(errorsFd, STDERR_FILENO);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        for (const auto &[fd, number] : inherited)
            dup2(fd, number);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // inherited from the test process, and the test sees exit code 127.
        _exit(127);
    }
    // The parent must give up its write end, or reading the output would never come to an end.
    close(pipeFds[1]);
    if (errorsPiped) {
        close(errorsPipe[1]);
        return StartedChild{pid, pipeFds[0], errorsPipe[0], true};
    }
    return StartedChild{pid, pipeFds[0], errorsFd};
}

// Waits until a descriptor can be read (or has reached its end) before the deadline.
bool ReadableBy(int fd, const std::chrono::steady_clock::time_point &deadline)
{
    for (;;) {
        // The time left is computed afresh each round, so interrupted polls do not extend the
        // deadline. Less than a whole millisecond left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry = {fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        // A closed pipe also makes poll return a positive count, so the end of the data counts as
        // readable and the caller's read then returns 0.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The steady clock does not jump when the system time is set, so a limit based on it stays true.
std::chrono::steady_clock::time_point PatienceEnds()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(kChildPatience);
}

// Reads the child's output to its end, waits for it and reads its errors. A child whose
// output has not ended within kChildPatience is taken for hung and killed.
ChildResult CollectChild(StartedChild &child)
{
    ChildResult result;
    char buffer[4096];
    // One deadline covers the whole collection, not each read: a child that keeps printing past it
    // is killed too.
    const auto deadline = PatienceEnds();
    for (;;) {
        if (!ReadableBy(child.outputFd, deadline)) {
            // The kill is followed by the same waiting and reading as a normal end, so a hung
            // child is still reaped and what it wrote is still returned.
            result.hung = true;
            kill(child.pid, SIGKILL);
            break;
        }
        ssize_t count = read(child.outputFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(child.outputFd);
    int status = 0;
    // Waiting comes after the output is drained; a child blocked on a full pipe could not end
    // otherwise.
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped. The destructor of PausingPassChild tests this, so that it does
    // not signal a process number the system may have given to another process.
    child.pid = -1;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // The errors file shares one file position between parent and child, and the child's writes
    // left it at the end. A pipe has no position to reset.
    if (!child.errorsPiped)
        lseek(child.errorsFd, 0, SEEK_SET);
    for (;;) {
        // A grandchild that still holds the errors pipe must not hold the test as well.
        if (child.errorsPiped && !ReadableBy(child.errorsFd, deadline))
            break;
        ssize_t count = read(child.errorsFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        result.errors.append(buffer, static_cast<size_t>(count));
    }
    close(child.errorsFd);
    return result;
}

Environment PassChildEnvironment(const Environment &environment, bool preload)
{
    Environment full = environment;
    full.emplace_back("QT_QPA_PLATFORM", "offscreen");
    if (preload) {
        full.emplace_back("LD_PRELOAD", FAULTS_KILLPOINT_LIBRARY);
        // A sanitizer runtime expects to come first among the libraries; the kill-point
        // library is uninstrumented and only passes calls on.
        const char *asan = getenv("ASAN_OPTIONS");
        // Keeps options already set and appends with a colon: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0". With none set, the new option stands alone.
        full.emplace_back("ASAN_OPTIONS",
                          std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
    }
    return full;
}

// The descriptor numbers that a stopping child gets for its two pipes.
constexpr int kChildPauseFd = 100;
constexpr int kChildResumeFd = 101;

} // namespace

// Blocks until the program has ended or was killed as hung; the program gets no descriptors beyond
// the standard ones.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const Environment &environment)
{
    StartedChild child = StartChild(program, arguments, environment, {});
    return CollectChild(child);
}

// For a process that the caller has already forked: it changes its own environment and replaces
// itself, so the call never returns. As in StartChild, an empty value removes the variable.
void ExecInChild(const std::string &program, const std::vector<std::string> &arguments, const Environment &environment)
{
    for (const auto &[name, value] : environment) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

std::string Describe(const ChildResult &result)
{
    std::ostringstream text;
    text << "exit " << result.exitCode << ", signal " << result.signal
         << (result.hung ? ", hung: killed after " + std::to_string(kChildPatience) + " s" : std::string())
         << "\n-- output:\n"
         << result.output << "-- errors:\n" << result.errors;
    return text.str();
}

// Without preload the program still gets the offscreen Qt platform, but not the kill-point
// library, so settings meant for that library need preload set.
ChildResult RunPassChild(const std::vector<std::string> &arguments, const Environment &environment,
                         bool preload)
{
    return RunChild(FAULTS_PASSCHILD_PROGRAM, arguments, PassChildEnvironment(environment, preload));
}

// The pause pipe carries the child's stop lines to the test, and the resume pipe carries the
// test's bytes back. Index 0 is the reading end and index 1 the writing end of each.
PausePipes::PausePipes(const std::string &pauses) : m_pauses(pauses)
{
    if (pipe2(m_pause, O_CLOEXEC) != 0 || pipe2(m_resume, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

PausePipes::~PausePipes()
{
    // Ends that Started or Release closed are marked -1 and skipped, since their numbers may
    // belong to other files by now.
    for (int fd : {m_pause[0], m_pause[1], m_resume[0], m_resume[1]})
        if (fd >= 0)
            close(fd);
}

// The library is preloaded here in any case. The descriptor setting reads "100,101", which must
// match the numbers that ChildDescriptors hands out.
Environment PausePipes::ChildEnvironment(const Environment &environment) const
{
    Environment full = PassChildEnvironment(environment, true);
    full.emplace_back("FAULTS_PAUSE_ON", m_pauses);
    full.emplace_back("FAULTS_PAUSE_FDS", std::to_string(kChildPauseFd) + "," + std::to_string(kChildResumeFd));
    return full;
}

std::vector<std::pair<int, int>> PausePipes::ChildDescriptors() const
{
    return {{m_pause[1], kChildPauseFd}, {m_resume[0], kChildResumeFd}};
}

// To be called in the forked child before its exec: the copies lack the close-on-exec flag that
// the original ends carry.
void PausePipes::InChild() const
{
    for (const auto &[fd, number] : ChildDescriptors())
        dup2(fd, number);
}

// To be called in the test process once the child has been forked. Closing the child's ends here
// lets NextStop see the end of the pause pipe when the child dies, instead of waiting out the
// deadline.
void PausePipes::Started()
{
    close(m_pause[1]);
    close(m_resume[0]);
    m_pause[1] = m_resume[0] = -1;
}

// Closing the writing end lets a child that reads the resume pipe meet its end instead of
// blocking. A second call does nothing.
void PausePipes::Release()
{
    if (m_resume[1] >= 0) {
        close(m_resume[1]);
        m_resume[1] = -1;
    }
}

ChildResult RunPreloaded(const std::string &program, const std::vector<std::string> &arguments,
                         const Environment &environment)
{
    return RunChild(program, arguments, PassChildEnvironment(environment, true));
}

PausingPassChild::PausingPassChild(const std::vector<std::string> &arguments, const Environment &environment,
                                   const std::string &pauses)
    : m_pauses(pauses)
{
    Start(FAULTS_PASSCHILD_PROGRAM, arguments, environment, false);
}

// This form pipes standard error, which ErrorLine needs to follow the child while it runs. With
// the file used by the other form, the shared position stands after what the child wrote, so
// nothing would be read.
PausingPassChild::PausingPassChild(const std::string &program, const std::vector<std::string> &arguments,
                                   const Environment &environment, const std::string &pauses)
    : m_pauses(pauses)
{
    Start(program, arguments, environment, true);
}

void PausingPassChild::Start(const std::string &program, const std::vector<std::string> &arguments,
                             const Environment &environment, bool errorsPiped)
{
    // Both ends of each pipe must still be open for the fork, so Started comes only afterwards.
    m_child = StartChild(program, arguments, m_pauses.ChildEnvironment(environment), m_pauses.ChildDescriptors(),
                         errorsPiped);
    m_pauses.Started();
}

PausingPassChild::~PausingPassChild()
{
    // A process number above zero means that neither Finish nor Kill has collected the child, so a
    // test that leaves early does not leave it running.
    if (m_child.pid > 0)
        Kill();
}

namespace {

// One line from a descriptor, without its line end; an empty text at its end, or when no
// line has come within kChildPatience.
std::string ReadLine(int fd)
{
    // Reads one byte at a time so that nothing after the line end is taken from the descriptor;
    // the rest stays for the next call or for CollectChild. An unfinished line at the end is
    // dropped.
    std::string line;
    char ch;
    const auto deadline = PatienceEnds();
    for (;;) {
        if (!ReadableBy(fd, deadline)) {
            // Records a failure without leaving the test, so the caller goes on with an empty
            // text.
            ADD_FAILURE() << "the child said nothing for " << kChildPatience << " s; it is taken for hung";
            return "";
        }
        ssize_t count = read(fd, &ch, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return "";
        if (ch == '\n')
            return line;
        line += ch;
    }
}

} // namespace

std::string PausePipes::NextStop()
{
    return ReadLine(m_pause[0]);
}

void PausePipes::GoOn()
{
    char byte = 1;
    while (write(m_resume[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

std::string PausingPassChild::NextStop()
{
    return m_pauses.NextStop();
}

std::string PausingPassChild::ErrorLine()
{
    std::string line = ReadLine(m_child.errorsFd);
    // Bytes read from a pipe cannot be read again, so the lines are kept here and Finish puts them
    // in front of the remaining errors.
    if (!line.empty())
        m_errorsRead += line + "\n";
    return line;
}

void PausingPassChild::GoOn()
{
    m_pauses.GoOn();
}

ChildResult PausingPassChild::Finish()
{
    // The release must come before the collecting: a child still waiting at a stop would keep its
    // output open until the deadline.
    m_pauses.Release();
    ChildResult result = CollectChild(m_child);
    result.errors = m_errorsRead + result.errors;
    return result;
}

ChildResult PausingPassChild::Kill()
{
    // The signal goes first. Finish closes the resume pipe, and a child still alive could then run
    // on past its stop.
    kill(m_child.pid, SIGKILL);
    return Finish();
}

// Times are compared to the nanosecond, so a copy that loses the fraction of a second counts as
// different.
bool EntryState::operator==(const EntryState &other) const
{
    return kind == other.kind && content == other.content && target == other.target &&
           mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec && mode == other.mode;
}

namespace {

std::string ReadAll(const std::string &path)
{
    // A file that cannot be opened gives an empty text, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void PictureInto(const std::string &base, const std::string &relative, Tree &tree)
{
    std::string directory = relative.empty() ? base : base + "/" + relative;
    DIR *dir = opendir(directory.c_str());
    // A directory that cannot be opened adds no entries of its own; its parent's listing still
    // records it.
    if (!dir)
        return;
    // The names are gathered and the directory closed before descending, so a deep tree does not
    // hold one open descriptor per level.
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const auto &name : names) {
        std::string path = directory + "/" + name;
        std::string key = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        // lstat describes a link itself, not what it points to, so links are recorded as links and
        // never followed into a loop. An entry that has vanished since the listing is skipped.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        EntryState state;
        state.mode = status.st_mode & 07777;
        if (S_ISREG(status.st_mode)) {
            state.kind = EntryState::Kind::File;
            state.content = ReadAll(path);
            state.mtime = status.st_mtim;
        } else if (S_ISDIR(status.st_mode)) {
            // No time is recorded for a directory, as it changes whenever an entry is made or
            // removed in it.
            state.kind = EntryState::Kind::Directory;
        } else if (S_ISLNK(status.st_mode)) {
            state.kind = EntryState::Kind::Link;
            char target[4096];
            ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
            // readlink does not terminate its text, so its returned length sets the end; a failure
            // gives an empty target.
            state.target.assign(target, length > 0 ? static_cast<size_t>(length) : 0);
            state.mode = 0;
        } else if (S_ISFIFO(status.st_mode)) {
            state.kind = EntryState::Kind::Fifo;
        }
        tree[key] = state;
        if (state.kind == EntryState::Kind::Directory)
            PictureInto(base, key, tree);
    }
}

} // namespace

// Keys are paths relative to the directory, such as "two/big.bin", so pictures of different roots
// can be compared.
Tree Picture(const std::string &directory)
{
    Tree tree;
    PictureInto(directory, "", tree);
    return tree;
}

std::string Describe(const EntryState &entry)
{
    std::ostringstream text;
    switch (entry.kind) {
    case EntryState::Kind::File:
        text << "file of " << entry.content.size() << " bytes";
        if (entry.content.size() <= 24)
            text << " \"" << entry.content << "\"";
        text << ", mtime " << entry.mtime.tv_sec << "." << entry.mtime.tv_nsec;
        break;
    case EntryState::Kind::Directory:
        text << "directory";
        break;
    case EntryState::Kind::Link:
        text << "link to " << entry.target;
        break;
    case EntryState::Kind::Fifo:
        text << "FIFO";
        break;
    case EntryState::Kind::Other:
        text << "other entry";
        break;
    }
    char mode[16];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.mode));
    text << ", mode " << mode;
    return text.str();
}

// The first loop finds missing and changed entries, the second those that only the actual tree
// has. An empty text means the trees are equal.
std::string Differences(const Tree &expected, const Tree &actual)
{
    std::ostringstream text;
    for (const auto &[name, state] : expected) {
        auto found = actual.find(name);
        if (found == actual.end())
            text << "  " << name << ": missing, expected " << Describe(state) << "\n";
        else if (!(found->second == state))
            text << "  " << name << ": " << Describe(found->second) << ", expected " << Describe(state) << "\n";
    }
    for (const auto &[name, state] : actual)
        if (!expected.count(name))
            text << "  " << name << ": unexpected " << Describe(state) << "\n";
    return text.str();
}

EntryState FileState(const std::string &content, time_t mtime, mode_t mode)
{
    EntryState state;
    state.kind = EntryState::Kind::File;
    state.content = content;
    state.mtime.tv_sec = mtime;
    state.mtime.tv_nsec = 0;
    state.mode = mode;
    return state;
}

} // namespace faults

namespace faults {

// The same count and seed give the same bytes on each run, since unsigned arithmetic wraps. Bits
// 16 to 23 are used because the low bits of such a generator repeat quickly. With seed 0 the state
// starts at 1, becomes 1103527590, and gives 16838 after the shift, so the first byte is 198.
std::string Bytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (auto &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

void LayOut(const std::string &root, const std::vector<PairFile> &files)
{
    mkdir((root + "/one").c_str(), 0755);
    mkdir((root + "/two").c_str(), 0755);
    for (const auto &file : files) {
        if (file.onFirst)
            testsupport::WriteFile(root + "/one/" + file.name, file.firstContent, file.firstTime);
        if (file.onSecond) {
            std::string path = root + "/two/" + file.name;
            testsupport::WriteFile(path, file.secondContent, file.secondTime);
            // The mode is set after the writing, and chmod leaves the modification time alone, so
            // the time given above stays.
            chmod(path.c_str(), file.secondMode);
        }
    }
}

// The later file wins, compared in whole minutes: times 119 and 60 are both minute 1 and nothing
// is copied, while 120 against 119 is minute 2 against 1 and is. The whole state is taken over,
// with time and mode. The initial picture must be taken after LayOut, or at() throws.
Tree AfterFullPass(const Tree &initial, const std::vector<PairFile> &files)
{
    Tree complete = initial;
    for (const auto &file : files) {
        std::string first = "one/" + file.name;
        std::string second = "two/" + file.name;
        if (file.onFirst && (!file.onSecond || file.firstTime / 60 > file.secondTime / 60))
            complete[second] = initial.at(first);
        else if (file.onSecond && (!file.onFirst || file.secondTime / 60 > file.firstTime / 60))
            complete[first] = initial.at(second);
    }
    return complete;
}

// Each entry may be as it was or as a full pass leaves it, independently of the others, since a
// pass can stop between two files.
std::string InterruptedDepartures(const Tree &initial, const Tree &complete, const Tree &actual, bool hiddenAllowed)
{
    std::ostringstream text;
    for (const auto &[name, state] : complete) {
        auto found = actual.find(name);
        auto before = initial.find(name);
        if (found == actual.end()) {
            // Absence is a departure only for an entry that existed before; a new file may simply
            // not have been copied yet.
            if (before != initial.end())
                text << "  " << name << ": gone, was " << Describe(before->second) << "\n";
            continue;
        }
        bool asBefore = before != initial.end() && found->second == before->second;
        if (!asBefore && !(found->second == state))
            text << "  " << name << ": " << Describe(found->second) << ", neither as before ("
                 << (before != initial.end() ? Describe(before->second) : std::string("absent"))
                 << ") nor as after a full pass (" << Describe(state) << ")\n";
    }
    for (const auto &[name, state] : actual) {
        size_t slash = name.rfind('/');
        // Only the last part of the path decides: "two/.tmp" is hidden, because the character
        // after its last slash is a dot, but "two/.d/x" is not.
        bool hidden = name[slash == std::string::npos ? 0 : slash + 1] == '.';
        if (!complete.count(name) && !(hiddenAllowed && hidden))
            text << "  " << name << ": left behind, " << Describe(state) << "\n";
    }
    return text.str();
}

} // namespace faults

namespace faults {

// GoogleTest finds this by the argument's type and uses it in failure messages.
void PrintTo(const EntryState &entry, std::ostream *out)
{
    *out << Describe(entry);
}

// Arms a failure far ahead, runs the function, then allocates until the failure comes; what the
// probes did not use up, the function did. If it made 5 allocations, 199994 probes succeed and the
// next one fails, giving 200000 - 1 - 199994 = 5.
unsigned long CountAllocations(const std::function<void()> &fn)
{
    constexpr unsigned long kAhead = 200000;
    Os2HeapFailAt(kAhead);
    fn();
    std::vector<PVOID> probes;
    for (;;) {
        PVOID block = Os2HeapAlloc(1);
        if (!block)
            break;
        probes.push_back(block);
        // Ends the loop when the failure does not come, for instance because the function itself
        // already used it up; the check below then throws.
        if (probes.size() >= kAhead)
            break;
    }
    // The switch is turned off before anything else, so that later allocations of the test do not
    // fail.
    Os2HeapFailAt(0);
    for (PVOID block : probes)
        Os2HeapFree(block);
    if (probes.size() >= kAhead)
        throw std::runtime_error("the fail switch never fired");
    return kAhead - 1 - probes.size();
}

// The second row turns preload on because its variable is meant for the preloaded library; the
// first runs without it.
const std::vector<CopyPathRow> kKernelAndBufferCopy = {
    {"KernelCopy", false, {}},
    {"BufferCopy", true, {{"FAULTS_NO_COPY_RANGE", "1"}}},
};

void PrintTo(const CopyPathRow &row, std::ostream *out)
{
    *out << row.name;
}

// The text becomes part of the test's name, so row names must keep to letters, digits and
// underscores and be unique.
std::string CopyPathName(const testing::TestParamInfo<CopyPathRow> &info)
{
    return info.param.name;
}

} // namespace faults


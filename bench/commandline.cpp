// The command line as users run it: the program record as a whole process, start-up and
// exit included, on the datasets' own directories.
//
// Its output goes to a pipe that synchbench reads and throws away. That is what a user's
// output costs: a terminal, `| tee log`, a service's journal all take each line through a
// pipe or a pseudo-terminal, whose reader the writer wakes, where /dev/null would take the
// two writes of every line for nothing and hide them. The peers print nothing, so the sink
// changes nothing for them; and the pipe lets each run be checked by what it printed.
#include "bench.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

std::string g_record;

// What one process of record did.
struct Outcome {
    Sample sample;
    std::string output;
    std::string said; // on standard error
    bool endedWell = false;
};

// What the program said on standard error, kept in a file without a name and shown only
// when a run fails: its warnings (a second side that has grown past what a pass compares)
// would otherwise come between the tables with every run.
std::string Said(int fd)
{
    std::string said;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    return said;
}

// Runs record with the arguments, timed from its start to the end of its process, its
// standard output read from a pipe.
Outcome RunRecord(const std::vector<std::string> &args)
{
    std::vector<std::string> all{g_record};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        Fail("cannot make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const int errorFd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    Outcome outcome;
    auto start = Clock::now();
    pid_t pid = 0;
    int error = posix_spawn(&pid, g_record.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (error != 0)
        Fail("cannot start " + g_record);
    char buffer[65536];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        outcome.output.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    outcome.sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.sample.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    outcome.sample.switches = double(usage.ru_nvcsw);
    outcome.endedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (errorFd >= 0) {
        outcome.said = Said(errorFd);
        close(errorFd);
    }
    return outcome;
}

size_t CountOf(const std::string &text, const char *what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

void FindRecord(const Options &options)
{
    std::string path = options.record;
    if (path.empty()) {
        char self[PATH_MAX] = {};
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = length > 0 ? std::string(self, size_t(length)) : std::string();
        dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
        path = (dir.empty() ? std::string(".") : dir) + "/record";
    }
    if (access(path.c_str(), X_OK) != 0)
        Fail("the program record is not at " + path + " (build it beside synchbench, or give --record=PATH)");
    g_record = path;
}

// The direction is given so that no saved default of the user's changes what is copied.
Sample TimeRecord(const std::string &first, const std::string &second, size_t cExpected)
{
    Outcome outcome = RunRecord({"-d", "both", first, second});
    const size_t cCopied = CountOf(outcome.output, "  copied  from ");
    if (!outcome.endedWell || cCopied != cExpected || CountOf(outcome.output, "Synch Complete") != 1) {
        char what[256];
        std::snprintf(what, sizeof what, "record %s %s did not end well: %zu copied (%zu expected)%s", first.c_str(),
                      second.c_str(), cCopied, cExpected, outcome.endedWell ? "" : ", exit status not 0");
        Fail(what + std::string(outcome.said.empty() ? "" : "; it said:\n") + outcome.said);
    }
    return outcome.sample;
}

Sample TimeRecordTree(const std::string &first, const std::string &second)
{
    Outcome outcome = RunRecord({"-r", "-d", "both", first, second});
    const size_t cCopied = CountOf(outcome.output, "  copied  from ");
    if (!outcome.endedWell || cCopied != 0 || CountOf(outcome.output, "Synch Complete") != 1)
        Fail("record -r " + first + " " + second + " did not end well: " + std::to_string(cCopied) + " copied" +
             (outcome.endedWell ? "" : ", exit status not 0") + (outcome.said.empty() ? "" : "; it said:\n") +
             outcome.said);
    return outcome.sample;
}

long RecordPeakKiB(const std::vector<std::string> &args)
{
    if (access("/usr/bin/time", X_OK) != 0)
        return 0;
    char report[] = "/tmp/synchbench-peak.XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0)
        return 0;
    close(fd);
    std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report, g_record};
    all.insert(all.end(), args.begin(), args.end());
    long peakKiB = 0;
    if (TryRun(all)) {
        FILE *file = std::fopen(report, "r");
        if (file) {
            if (std::fscanf(file, "%ld", &peakKiB) != 1)
                peakKiB = 0;
            std::fclose(file);
        }
    }
    unlink(report);
    return peakKiB;
}

Sample TimeRecordVersion()
{
    Outcome outcome = RunRecord({"--version"});
    if (!outcome.endedWell || outcome.output.empty())
        Fail("record --version did not end well" + std::string(outcome.said.empty() ? "" : "; it said:\n") +
             outcome.said);
    return outcome.sample;
}

void CountSyscalls(const Options &options, const std::string &first, const std::string &second, size_t cFiles,
                   const std::function<void()> &prepare)
{
    if (!options.syscalls)
        return;
    if (!OnPath("strace")) {
        std::printf("  system calls of the command line: not counted, strace is not installed\n");
        return;
    }
    prepare();
    char path[] = "/tmp/synchbench-strace.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        Fail("cannot make the file for strace");
    close(fd);
    const bool ran = TryRun({"strace", "-f", "-c", "-o", path, g_record, "-d", "both", first, second});
    // strace -c: a line for each call, "% time  seconds  usecs/call  calls  [errors]  name",
    // then the total.
    std::vector<std::pair<long, std::string>> calls;
    long total = 0;
    if (FILE *file = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            std::vector<std::string> words;
            for (char *word = std::strtok(line, " \t\n"); word; word = std::strtok(nullptr, " \t\n"))
                words.push_back(word);
            if (words.size() < 5 || words[0] == "%" || words[0][0] == '-')
                continue;
            long count = atol(words[3].c_str());
            if (words.back() == "total")
                total = count;
            else
                calls.emplace_back(count, words.back());
        }
        std::fclose(file);
    }
    unlink(path);
    if (!ran || total == 0) {
        std::printf("  system calls of the command line: strace could not count them\n");
        return;
    }
    std::sort(calls.begin(), calls.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    std::printf("  system calls of the command line per file (strace -f -c, one pass more, not timed): %.1f in all:\n   ",
                double(total) / double(cFiles));
    for (size_t i = 0; i < calls.size() && i < 10; ++i)
        std::printf(" %.1f %s", double(calls[i].first) / double(cFiles), calls[i].second.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace bench

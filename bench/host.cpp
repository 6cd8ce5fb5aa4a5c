// synchbench's host helpers: the generated data, the programs it runs, the file systems.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Lays out the benchmark's data, starts other programs and asks the system about file systems,
// load and memory. TryRun, Run and RunForOutput each start a child through Spawn and collect it
// through EndedWell; they differ in where its output goes and whether a failure ends the
// benchmark. Steps that the benchmark cannot do without end in Fail, while the questions answer a
// fallback value.
extern char **environ;

namespace bench {

namespace fs = std::filesystem;

// std::exit does not unwind the stack, so destructors of the callers' locals do not run.
void Fail(const std::string &what)
{
    std::fprintf(stderr, "synchbench: %s\n", what.c_str());
    std::exit(1);
}

std::string FileSystemName(const std::string &path)
{
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    // ext2 and ext3 carry the same magic number, so they show up as ext4 too.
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

// Whether a copy in the directory can share the source's blocks (a reflink) rather than
// copy them: cp does so by default where it can, and so does the pass's copy in the kernel,
// which leaves a flush little data to write.
bool SharesBlocks(const std::string &dir)
{
    const std::string source = dir + "/.synchbench-clone-source", target = dir + "/.synchbench-clone-target";
    // WriteData ends the benchmark when dir cannot be written, so that case does not come back as
    // false.
    WriteData(source, 4 * KiB, 1, 0);
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    int to = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool shares = from >= 0 && to >= 0 && ioctl(to, FICLONE, from) == 0;
    for (int fd : {from, to}) {
        if (fd >= 0)
            close(fd);
    }
    unlink(source.c_str());
    unlink(target.c_str());
    return shares;
}

std::string ChooseBase(const std::string &given)
{
    if (!given.empty())
        return given;
    const char *tmpdir = getenv("TMPDIR");
    if (tmpdir && *tmpdir)
        return tmpdir;
    // tmpfs keeps its files in memory, so timings there would leave out the disk.
    return FileSystemName("/tmp") == "tmpfs" ? "/var/tmp" : "/tmp";
}

// The machine's load over the last 1, 5 and 15 minutes, which moves every figure.
std::string LoadAverage()
{
    double load[3] = {};
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

bool OnPath(const std::string &program)
{
    const char *path = getenv("PATH");
    const std::string dirs = path ? path : "";
    // With "/bin::/usr" the entries are [0,4), the empty [5,5), which is skipped, and [6,10);
    // start then becomes 11, past the size of 10, and the loop ends.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

// Starts the program with its standard output on the descriptor (or /dev/null for -1).
// Answers its process id, or 0 when it could not be started.
pid_t Spawn(const std::vector<std::string> &args, int outputFd)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; error messages still reach the benchmark's own standard
    // error. The dup2 copy loses close-on-exec, so the child keeps it while the pipe's original
    // descriptors close.
    if (outputFd < 0)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// Waiting also adds the child's processor time to what Whose::Children counts. Death by a signal
// is a failure, like a status other than 0.
bool EndedWell(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool TryRun(const std::vector<std::string> &args)
{
    pid_t pid = Spawn(args, -1);
    return pid != 0 && EndedWell(pid);
}

void Run(const std::vector<std::string> &args)
{
    pid_t pid = Spawn(args, -1);
    if (pid == 0)
        Fail("cannot start " + args[0]);
    if (!EndedWell(pid))
        Fail(args[0] + " failed");
}

bool RunForOutput(const std::vector<std::string> &args, std::string &output)
{
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = Spawn(args, fds[1]);
    // While this process held a write end, read would never see the end of the output. The pipe is
    // drained before the wait, since a child blocked on a full pipe would never exit.
    close(fds[1]);
    char buffer[4096];
    for (ssize_t got; pid != 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    close(fds[0]);
    return pid != 0 && EndedWell(pid);
}

// Flushes what earlier steps left unwritten, so that it does not fall into the next timed run.
void SyncAll() { Run({"sync"}); }

// Content that no file system can shrink: a xorshift stream seeded per file.
void WriteData(const std::string &path, size_t size, uint64_t seed, time_t mtime)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot write " + path);
    std::vector<uint64_t> block(MiB / sizeof(uint64_t));
    // The + 1 makes seed 0 start at 1: xorshift never leaves a state of 0. Equal seeds give equal
    // bytes, which NoOp relies on for its matching sides.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t done = 0; done < size;) {
        // The state runs on from block to block, so a large file does not repeat itself. A 64 KiB
        // file still fills the whole block and writes its first 64 KiB.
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
    // Set after the last write, which would otherwise move the modification time to now.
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
    // The iterator's order is unspecified; sorting gives the same argument order in each run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// This is a high-water mark that never falls, so a later reading grows only if a new peak was
// reached.
long MaxRssKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace bench

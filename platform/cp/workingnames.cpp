// The working names of copies: names that say who made them, never made twice, and the
// judgement of a name left behind by a copy that is gone.
//
// A share is reached by several machines at once, and each sees only some of the evidence:
// a lock taken through one mount is not seen through another, and the times of a file are
// the copy's own to set (sshfs reports the modification time as the change time). So a
// working name carries its maker instead: the machine, its boot and process namespace, the
// process and the moment it started, and a serial of the process's own. No two copies ever
// make the same name, so no copy waits for a name, takes another's, or finds a target
// blocked by what killed copies left; and a name is stale only where its maker is provably
// gone, which only this machine can tell of its own copies.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace os2cp {

namespace {

// The part of the target's name that the working names repeat.
constexpr size_t kHiddenNamePart = 64;
// What follows the target's part and its hash in every working name.
constexpr char kMarker[] = ".synch-";
// Boots that lie closer together than this in the clock are not told apart by it.
constexpr unsigned long long kClockSlack = 2;

uint64_t Fnv1a(std::string_view text, uint64_t hash = 14695981039346656037ULL)
{
    for (unsigned char ch : text)
        hash = (hash ^ ch) * 1099511628211ULL;
    return hash;
}

// Six letters and digits derived from the whole target name, so that two targets that begin
// alike for the part the name repeats are told apart.
std::string TargetHash(const std::string &target)
{
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t hash = Fnv1a(target);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += kCharacters[hash % (sizeof kCharacters - 1)];
        hash /= sizeof kCharacters - 1;
    }
    return text;
}

std::string Base36(unsigned long long value)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text += kDigits[value % 36];
        value /= 36;
    } while (value);
    std::reverse(text.begin(), text.end());
    return text;
}

// Reads a number in base 10 or 36 (digits, then a to z); false for any other text and for
// a number beyond 64 bits.
bool FromDigits(std::string_view text, unsigned base, unsigned long long &value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char ch : text) {
        unsigned digit = base;
        if (ch >= '0' && ch <= '9')
            digit = unsigned(ch - '0');
        else if (ch >= 'a' && ch <= 'z')
            digit = unsigned(ch - 'a' + 10);
        if (digit >= base || value > (~0ULL - digit) / base)
            return false;
        value = value * base + digit;
    }
    return true;
}

bool FromBase36(std::string_view text, unsigned long long &value)
{
    return FromDigits(text, 36, value);
}

std::string FirstLine(const char *path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The moment, in the host's ticks after its boot, at which a process started: the 22nd
// field of its stat line in /proc, counted after the command name's closing parenthesis
// (the name may hold blanks and parentheses). False where it cannot be read.
bool StartTicksOf(const std::string &statPath, unsigned long long &ticks)
{
    std::ifstream in(statPath);
    std::string line;
    if (!std::getline(in, line))
        return false;
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The fields after the name begin with the 3rd, the state.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return false;
    }
    return FromDigits(field, 10, ticks);
}

}  // namespace

namespace {

// This process as its working names tell it. Each field is 0 where it cannot be known,
// and a name with such a field can never be proved stale.
struct Maker {
    pid_t process = 0;
    unsigned long long machine = 0;     // the machine's id and host name
    unsigned long long boot = 0;        // the kernel's boot and this process namespace
    unsigned long long bootedAt = 0;    // when that boot began, in seconds of the clock
    unsigned long long startTicks = 0;  // when the process started, in ticks after the boot
    unsigned long long startedAt = 0;   // the same in seconds of the clock
};

Maker FindThisProcess()
{
    Maker self;
    self.process = getpid();
    std::string machineId = FirstLine("/etc/machine-id");
    if (machineId.empty())
        machineId = FirstLine("/var/lib/dbus/machine-id");
    struct utsname host;
    // The host name beside the id: copies of one system image often share the id.
    if (!machineId.empty() && uname(&host) == 0)
        self.machine = Fnv1a(std::string(host.nodename), Fnv1a(machineId + "\n")) | 1;
    const std::string bootId = FirstLine("/proc/sys/kernel/random/boot_id");
    char ns[64];
    ssize_t length = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    if (!bootId.empty() && length > 0)
        self.boot = Fnv1a(std::string_view(ns, static_cast<size_t>(length)), Fnv1a(bootId + "\n")) | 1;
    std::ifstream stat("/proc/stat");
    for (std::string word; stat >> word;) {
        if (word == "btime") {
            stat >> self.bootedAt;
            break;
        }
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (self.boot && self.bootedAt && ticksPerSecond > 0 && StartTicksOf("/proc/self/stat", self.startTicks))
        self.startedAt = self.bootedAt + self.startTicks / static_cast<unsigned long long>(ticksPerSecond);
    else
        self.boot = self.startTicks = 0;
    return self;
}

// Found once per process, and again in a child that fork made.
std::mutex g_selfLock;
Maker *g_self = nullptr;

Maker ThisProcess()
{
    std::lock_guard guard(g_selfLock);
    if (!g_self || g_self->process != getpid()) {
        delete g_self;
        g_self = new Maker(FindThisProcess());
    }
    return *g_self;
}

// The serial of the names this process makes.
std::atomic<unsigned long long> g_serial{0};

}  // namespace

std::string WorkingNameOf(const std::string &target, const WorkingNameParts &parts)
{
    size_t length = std::min(target.size(), kHiddenNamePart);
    while (length > 0 && length < target.size() && (static_cast<unsigned char>(target[length]) & 0xC0) == 0x80)
        --length;
    const char *role = parts.role == WorkingRole::NewFile ? "w" : "a";
    return "." + target.substr(0, length) + "." + TargetHash(target) + kMarker + role + "-" + Base36(parts.machine) +
           "-" + Base36(parts.boot) + "-" + Base36(parts.process) + "-" + Base36(parts.startTicks) + "-" +
           Base36(parts.startedAt) + "-" + Base36(parts.serial);
}

std::string NewWorkingName(const std::string &target, WorkingRole role)
{
    const Maker self = ThisProcess();
    WorkingNameParts parts;
    parts.role = role;
    parts.machine = self.machine;
    parts.boot = self.boot;
    parts.process = static_cast<unsigned long long>(self.process);
    parts.startTicks = self.startTicks;
    parts.startedAt = self.startedAt;
    // Where nothing tells when the process started, the clock in nanoseconds stands in, so
    // that its names still differ from those of every other process of its number; such a
    // name is never judged, as its boot is not known either.
    if (!parts.startedAt) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        parts.startedAt =
            static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(now.tv_nsec);
    }
    parts.serial = ++g_serial;
    return WorkingNameOf(target, parts);
}

bool ParseWorkingName(const std::string &name, WorkingNameParts &parts)
{
    const size_t marker = name.rfind(kMarker);
    // A dot, the target's part (which may be empty), a dot and the six characters of the hash.
    if (name.empty() || name[0] != '.' || marker == std::string::npos || marker < 8 || name[marker - 7] != '.')
        return false;
    std::vector<std::string> fields;
    std::istringstream rest(name.substr(marker + sizeof kMarker - 1));
    for (std::string field; std::getline(rest, field, '-');)
        fields.push_back(field);
    if (fields.size() != 7 || fields[0].size() != 1 || (fields[0][0] != 'w' && fields[0][0] != 'a'))
        return false;
    if (!FromBase36(fields[1], parts.machine) || !FromBase36(fields[2], parts.boot) ||
        !FromBase36(fields[3], parts.process) || !FromBase36(fields[4], parts.startTicks) ||
        !FromBase36(fields[5], parts.startedAt) || !FromBase36(fields[6], parts.serial))
        return false;
    parts.role = fields[0][0] == 'w' ? WorkingRole::NewFile : WorkingRole::OldTarget;
    const std::string start = name.substr(1, marker - 8);
    // The start is the whole target where the hash of the start is the hash in the name.
    parts.target = TargetHash(start) == name.substr(marker - 6, 6) ? start : std::string();
    return true;
}

bool MakerGone(const WorkingNameParts &parts)
{
    const Maker self = ThisProcess();
    if (!self.machine || parts.machine != self.machine || !self.boot || !parts.boot || !parts.startTicks)
        return false;
    if (parts.boot != self.boot) {
        // Another boot of this machine, or another process namespace on it: gone when its
        // process started before this boot began, so that its boot is over.
        return self.bootedAt > kClockSlack && parts.startedAt + kClockSlack < self.bootedAt;
    }
    if (parts.process == static_cast<unsigned long long>(self.process))
        return parts.startTicks != self.startTicks;
    if (parts.process == 0 || parts.process > 0x7FFFFFFF)
        return false;
    const pid_t process = static_cast<pid_t>(parts.process);
    if (kill(process, 0) != 0 && errno == ESRCH)
        return true;
    // A process of that number lives: it is the maker unless it started at another moment.
    unsigned long long ticks = 0;
    if (!StartTicksOf("/proc/" + std::to_string(process) + "/stat", ticks))
        return false;
    return ticks != parts.startTicks;
}

namespace {

// The directories already cleared by this process, by device and inode.
std::mutex g_clearedLock;
std::set<std::pair<dev_t, ino_t>> *g_cleared = nullptr;

bool FirstTimeHere(int directory)
{
    struct stat self;
    if (fstat(directory, &self) != 0)
        return false;
    std::lock_guard guard(g_clearedLock);
    if (!g_cleared)
        g_cleared = new std::set<std::pair<dev_t, ino_t>>;
    return g_cleared->insert({self.st_dev, self.st_ino}).second;
}

std::vector<std::string> WorkingNamesIn(int directory)
{
    std::vector<std::string> names;
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return names;
    DIR *dir = fdopendir(listed);
    if (!dir) {
        close(listed);
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.' && std::strstr(entry->d_name, kMarker))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// Puts a target that a gone copy set aside back under its name where that is free; removes
// it where a file stands there again, as the replacement was made. Where the name holds the
// target cut, where it belongs cannot be told, and it stays.
void SettleOldTarget(int directory, const std::string &name, const std::string &target)
{
    if (target.empty())
        return;
    struct stat there;
    const int error = StatFresh(directory, target.c_str(), AT_SYMLINK_NOFOLLOW, there);
    if (error == ENOENT)
        RenameNoReplace(directory, name, target);
    else if (error == 0)
        unlinkat(directory, name.c_str(), 0);
}

}  // namespace

void ClearStaleWorkingNames(int directory)
{
    if (!FirstTimeHere(directory))
        return;
    for (const std::string &name : WorkingNamesIn(directory)) {
        WorkingNameParts parts;
        struct stat entry;
        if (!ParseWorkingName(name, parts) || !MakerGone(parts) ||
            StatFresh(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, entry) != 0 || !S_ISREG(entry.st_mode))
            continue;
        if (parts.role == WorkingRole::NewFile)
            unlinkat(directory, name.c_str(), 0);
        else
            SettleOldTarget(directory, name, parts.target);
    }
}

}  // namespace os2cp

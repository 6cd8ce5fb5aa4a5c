// Temporary directories and file helpers for the tests.
#include "tempdrive.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Builds real directory trees for tests, ties them to drive letters through environment variables,
// and reads or writes files in them by host path. The two directory classes create in their
// constructors and remove in their destructors. A DeepDirectories must go before the TempDir that
// holds it, so it is declared after it. Most helpers throw when the system refuses, while the
// destructors ignore failed removals.
TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/os2test.XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Read-only bits left by tests must not keep the tree from going.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Removing an entry needs write permission on its directory, not on the file. Symbolic
        // links are left out because chmod would follow them and change their target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_path, ec);
}

DeepDirectories::DeepDirectories(const std::string &parent, const std::string &name, int levels)
    : m_parent(parent), m_name(name), m_levels(levels)
{
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (mkdirat(fd, name.c_str(), 0755) != 0)
            throw std::runtime_error("mkdirat failed below " + parent);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Only the current level stays open while going down, so depth costs no descriptors here.
        close(fd);
        fd = next;
        // Three levels named d give d\d\d.
        m_platform += (i ? "\\" : "") + name;
    }
    if (fd < 0)
        throw std::runtime_error("cannot open the directories below " + parent);
    close(fd);
}

DeepDirectories::~DeepDirectories()
{
    // Down to the deepest, then each removed from the one above it, on the way up.
    std::vector<int> fds = {open(m_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The list holds the parent and then one descriptor per level, all open together. It ends
    // early at a level that can't be opened, and that failed entry is dropped below.
    while (fds.back() >= 0 && static_cast<int>(fds.size()) <= m_levels)
        fds.push_back(openat(fds.back(), m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds.back() < 0)
        fds.pop_back();
    // With three levels there are four descriptors: index 3 is only closed, then indexes 2, 1 and
    // 0 each remove the directory below them. A level that still has entries isn't removed, and
    // neither are those above it.
    for (size_t i = fds.size(); i-- > 0;) {
        if (i + 1 < fds.size())
            unlinkat(fds[i], m_name.c_str(), AT_REMOVEDIR);
        close(fds[i]);
    }
}

void MapDrives(const std::vector<std::pair<char, std::string>> &drives, int maxPath)
{
    // Two drives give a value such as C=/tmp/a;D=/tmp/b, in the order passed.
    std::string value;
    for (const auto &[letter, dir] : drives) {
        if (!value.empty())
            value += ';';
        value += letter;
        value += '=';
        value += dir;
    }
    setenv("OS2_DRIVES", value.c_str(), 1);
    if (maxPath)
        setenv("OS2_MAXPATH", std::to_string(maxPath).c_str(), 1);
    else
        unsetenv("OS2_MAXPATH");
}

void ChangeHostDirectory(const std::string &path)
{
    if (chdir(path.c_str()) != 0)
        throw std::runtime_error("chdir failed: " + path);
}

void WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << content;
}

void WriteFile(const std::string &path, const std::string &content, time_t mtime)
{
    WriteFile(path, content);
    // The stamp comes last, after the stream has closed, since writing would set a new time.
    SetMtime(path, mtime);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SetMtime(const std::string &path, time_t mtime)
{
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // Sets access and modification time to a whole second. A symbolic link is stamped itself,
    // matching the lstat in Mtime.
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed: " + path);
}

time_t Mtime(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("lstat failed: " + path);
    return st.st_mtime;
}

void MakeDir(const std::string &path)
{
    std::filesystem::create_directories(path);
}

bool Exists(const std::string &path)
{
    struct stat st;
    // A dangling symbolic link also counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        throw std::runtime_error("opendir failed: " + path);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

time_t UtcTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so January 2024 becomes 124 and 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm ignores the local time zone, so stamps are the same on every host.
    return timegm(&t);
}

} // namespace testsupport

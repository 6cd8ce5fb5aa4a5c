// Which file systems hold names that differ in the case of any letter as one name:
// Os2QueryFoldsCase, Os2FoldEveryCase.
#include "cpprivate.h"

#include <os2/codepage.h>
#include <os2/extensions.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace os2cp {

namespace {

// A character of code page 437 in its other case, where the code page holds both: a to z,
// and the Latin-1 and Greek letters, whose small letters lie 0x20 above their capitals.
char OtherCaseOf(char ch)
{
    if (ch >= 'a' && ch <= 'z')
        return static_cast<char>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z')
        return static_cast<char>(ch - 'A' + 'a');
    const uint32_t unicode = Os2Cp437ToUnicode(static_cast<UCHAR>(ch));
    const bool small = (unicode >= 0x00E0 && unicode <= 0x00FE && unicode != 0x00F7) ||
                       (unicode >= 0x03B1 && unicode <= 0x03C9 && unicode != 0x03C2);
    const bool capital = (unicode >= 0x00C0 && unicode <= 0x00DE && unicode != 0x00D7) ||
                         (unicode >= 0x0391 && unicode <= 0x03A9);
    if (!small && !capital)
        return ch;
    const LONG other = Os2UnicodeToCp437(small ? unicode - 0x20 : unicode + 0x20);
    return other < 0 ? ch : static_cast<char>(other);
}

// The name with the case of each letter turned; false when it has no letter of two cases.
bool OtherCase(const std::string &hostName, std::string &other)
{
    std::string cp437;
    if (!Utf8ToCp437(hostName, cp437))
        return false;
    std::string turned = cp437;
    for (char &ch : turned)
        ch = OtherCaseOf(ch);
    if (turned == cp437)
        return false;
    other = Cp437ToUtf8(turned);
    return true;
}

// Asks the file system about one existing name of a directory: whether it finds the name
// under the other case, where the directory does not list that spelling as an entry of its
// own. No answer where the name has no letter of two cases.
std::optional<bool> FindsOtherCase(const std::string &hostDir, const std::string &name,
                                   const std::vector<std::string> &listed)
{
    std::string other;
    if (!OtherCase(name, other))
        return std::nullopt;
    for (const std::string &entry : listed) {
        if (entry == other)
            return std::nullopt;
    }
    struct stat otherStat;
    return fstatat(AT_FDCWD, HostJoin(hostDir, other).c_str(), &otherStat, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> EntriesOf(const std::string &hostDir)
{
    std::vector<std::string> entries;
    if (DIR *dir = opendir(hostDir.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    return entries;
}

// Where the directory holds no name to ask about and is a mount's root: the first sector of
// what the mount was made from (an image or a device that a FUSE daemon reads) names exFAT
// or FAT. No answer where it cannot be read.
std::optional<bool> FoldingByTheMountsSource(const struct stat &directoryStat)
{
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string device = std::to_string(major(directoryStat.st_dev)) + ":" +
                               std::to_string(minor(directoryStat.st_dev));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        const size_t separator = line.find(" - ");
        if (numbers != device || separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        if (source.empty() || source[0] != '/')
            return std::nullopt;
        int fd = RetryEintr([&] { return open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0)
            return std::nullopt;
        char sector[512] = {};
        const ssize_t count = pread(fd, sector, sizeof sector, 0);
        close(fd);
        if (count != static_cast<ssize_t>(sizeof sector))
            return std::nullopt;
        return std::memcmp(sector + 3, "EXFAT   ", 8) == 0 || std::memcmp(sector + 54, "FAT1", 4) == 0 ||
               std::memcmp(sector + 82, "FAT32   ", 8) == 0;
    }
    return std::nullopt;
}

// The directory's own name in its parent, where the parent lies on the same file system.
std::optional<bool> FoldingByItsOwnName(const std::string &hostDir, const struct stat &directoryStat)
{
    const size_t slash = hostDir.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= hostDir.size())
        return std::nullopt;
    const std::string parent = slash == 0 ? "/" : hostDir.substr(0, slash);
    struct stat parentStat;
    if (stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != directoryStat.st_dev)
        return std::nullopt;
    return FindsOtherCase(parent, hostDir.substr(slash + 1), EntriesOf(parent));
}

// Asks a file system that its type does not tell about (FUSE, network shares): first about a
// name in the directory, a letter beyond a to z preferred, as those are the ones in
// question; then about the directory's own name; then what the mount was made from. A file
// system that cannot be asked keeps names apart.
bool FoldingByAsking(const std::string &hostDir, const struct stat &directoryStat)
{
    const std::vector<std::string> entries = EntriesOf(hostDir);
    std::optional<bool> plain;
    for (const std::string &entry : entries) {
        std::string cp437, wider;
        const bool beyond = Utf8ToCp437(entry, cp437) && FoldEveryCase(cp437, wider);
        if (!beyond && plain)
            continue;
        std::optional<bool> answer = FindsOtherCase(hostDir, entry, entries);
        if (answer && beyond)
            return *answer;
        if (answer)
            plain = answer;
    }
    if (plain)
        return *plain;
    if (std::optional<bool> answer = FoldingByItsOwnName(hostDir, directoryStat))
        return *answer;
    return FoldingByTheMountsSource(directoryStat).value_or(false);
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

// Decided from what the file system is: its type where that tells, the casefold flag of a
// directory of ext4 or f2fs, and otherwise by asking the file system itself without writing
// anything, so that a preview may ask as well.
USHORT APIENTRY Os2QueryFoldsCase(PSZ pszDir, PBOOL pfFolds)
{
    if (!pszDir || !pfFolds)
        return ERROR_INVALID_PARAMETER;
    *pfFolds = FALSE;
    std::string hostDir;
    if (USHORT rc = ResolveExisting(pszDir, hostDir))
        return rc;
    int fd = RetryEintr([&] { return open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return HostError(errno, HostContext::PathPart);
    struct stat directoryStat;
    if (fstat(fd, &directoryStat) != 0) {
        const int error = errno;
        close(fd);
        return HostError(error);
    }
    const FileSystemRules rules = RulesOf(fd, directoryStat.st_dev);
    bool folds = false;
    if (rules.foldsCase) {
        folds = true;
    } else if (rules.changesSeenHere) {
        // A local file system keeps spellings apart, but where a directory asks for folding
        // (ext4 and f2fs with the casefold feature).
        int flags = 0;
        folds = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    } else {
        folds = FoldingByAsking(hostDir, directoryStat);
    }
    close(fd);
    *pfFolds = folds ? TRUE : FALSE;
    return NO_ERROR;
}

VOID APIENTRY Os2FoldEveryCase(PSZ psz)
{
    if (!psz)
        return;
    std::string folded;
    if (!FoldEveryCase(psz, folded))
        folded = FoldName(psz);
    std::memcpy(psz, folded.c_str(), folded.size() + 1);
}

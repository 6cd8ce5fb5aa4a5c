// Profiles: the user and system INI files, read through QSettings and written in one pass
// over the file. Every write replaces the file atomically, so a crash leaves either the old
// profile or the new one; writes can be gathered into one replacement. A profile that is
// not a regular file, or is far larger than any profile, is never read as one, and what is
// wrong with a profile is said once. Profile paths are host bytes throughout, whatever
// encoding they are in.
#include "pm_private.h"

#include <os2/extensions.h>

#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace os2pm {
namespace {

// Any thread may use the profiles: this lock guards every read and write of them, g_deferred
// and what SayOnce has said.
std::mutex g_profileMutex;

// The largest profile that is read or replaced. The program's own entries take less than
// 50 KB at the longest paths; a file far beyond that is no profile that any program of the
// platform wrote, and reading it (a profile is read again at every query) would make
// start-up as slow and as large as the file.
constexpr off_t kLargestProfile = 1 << 20;

// The files a query reads, in order, and the file a write changes.
std::vector<std::string> ReadPaths(HINI hini)
{
    if (hini == HINI_USERPROFILE)
        return {UserProfilePath()};
    if (hini == HINI_SYSTEMPROFILE)
        return {SystemProfilePath()};
    if (hini == HINI_PROFILE)
        return {UserProfilePath(), SystemProfilePath()};
    return {};
}

std::string WritePath(HINI hini)
{
    if (hini == HINI_SYSTEMPROFILE)
        return SystemProfilePath();
    if (hini == HINI_USERPROFILE || hini == HINI_PROFILE)
        return UserProfilePath();
    return std::string();
}

// Application and key names may hold any code page 437 character; QSettings reads "/" and
// "\" as group separators, so those (and the escape itself) are written as %XX.
QString EncodeName(const char *name)
{
    QString text = FromCp437(name);
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char('/'), QLatin1String("%2F"));
    text.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return text;
}

std::string DecodeName(QString text)
{
    text.replace(QLatin1String("%2F"), QLatin1String("/"));
    text.replace(QLatin1String("%5C"), QLatin1String("\\"));
    text.replace(QLatin1String("%25"), QLatin1String("%"));
    return ToCp437(text);
}

// What is wrong with a profile is said on standard error once per file and process, not at
// every read or save.
void SayOnce(const std::string &path, const std::string &what)
{
    static std::set<std::string> said; // under g_profileMutex
    if (!said.insert(path).second)
        return;
    const char *which = path == UserProfilePath()     ? "the user profile"
                        : path == SystemProfilePath() ? "the system profile"
                                                      : "the profile";
    std::fprintf(stderr, "%s: %s %s %s\n", program_invocation_short_name, which, path.c_str(), what.c_str());
    std::fflush(stderr);
}

const char *KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

constexpr const char kIgnored[] = "it is ignored: nothing is read from it or saved to it.";

enum class Found { Missing, File, Refused };

// Opens a profile for reading without ever blocking: a FIFO or a device is found out by its
// open handle and refused, never read, and so is a file far larger than any profile. A
// missing profile is no fault.
Found OpenProfile(const std::string &path, int &fd)
{
    const char *name = path.c_str();
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Found::Missing;
        // A socket cannot be opened at all; it is told by its kind all the same.
        if (::stat(name, &status) == 0 && !S_ISREG(status.st_mode))
            SayOnce(path, std::string("is ") + KindOf(status.st_mode) + ", not a regular file; " + kIgnored);
        else
            SayOnce(path, std::string("cannot be read (") + std::strerror(error) + "); " + kIgnored);
        return Found::Refused;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        SayOnce(path, std::string("is ") + KindOf(status.st_mode) + ", not a regular file; " + kIgnored);
        ::close(fd);
        fd = -1;
        return Found::Refused;
    }
    if (status.st_size > kLargestProfile) {
        SayOnce(path, "holds " + std::to_string(status.st_size) + " bytes, far more than any profile; " + kIgnored);
        ::close(fd);
        fd = -1;
        return Found::Refused;
    }
    return Found::File;
}

// A profile that QSettings may open: a regular file that can be read.
bool Readable(const std::string &path)
{
    int fd = -1;
    const Found found = OpenProfile(path, fd);
    if (fd >= 0)
        ::close(fd);
    return found == Found::File;
}

// An entry's bytes. A string keeps its terminating NUL, as OS/2 stores it.
std::optional<std::string> ReadEntry(const std::string &path, const char *app, const char *key)
{
    if (!Readable(path))
        return std::nullopt;
    const QtFileName file(path);
    if (file.name().isEmpty()) {
        SayOnce(path, std::string("cannot be read (") + std::strerror(file.error()) + "); " + kIgnored);
        return std::nullopt;
    }
    QSettings settings(file.name(), QSettings::IniFormat);
    settings.beginGroup(EncodeName(app));
    const QVariant value = settings.value(EncodeName(key));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return ToCp437(value.toString()) + '\0';
}

// The names below a level: applications (app null) or the keys of an application.
std::vector<std::string> ReadNames(const std::vector<std::string> &paths, const char *app)
{
    std::vector<std::string> names;
    for (const std::string &path : paths) {
        if (!Readable(path))
            continue;
        const QtFileName file(path);
        if (file.name().isEmpty()) {
            SayOnce(path, std::string("cannot be read (") + std::strerror(file.error()) + "); " + kIgnored);
            continue;
        }
        QSettings settings(file.name(), QSettings::IniFormat);
        QStringList found;
        if (app) {
            settings.beginGroup(EncodeName(app));
            found = settings.childKeys();
        } else {
            found = settings.childGroups();
        }
        for (const QString &name : found) {
            const std::string decoded = DecodeName(name);
            if (std::find(names.begin(), names.end(), decoded) == names.end())
                names.push_back(decoded);
        }
    }
    return names;
}

std::optional<std::string> Lookup(HINI hini, const char *app, const char *key)
{
    if (!app || !key) {
        const std::vector<std::string> names = ReadNames(ReadPaths(hini), app);
        if (names.empty())
            return std::nullopt;
        std::string list;
        for (const std::string &name : names) {
            list += name;
            list += '\0';
        }
        return list + '\0';
    }
    for (const std::string &path : ReadPaths(hini)) {
        if (std::optional<std::string> value = ReadEntry(path, app, key))
            return value;
    }
    return std::nullopt;
}

bool SyncFile(const std::string &path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The file a write replaces: a link to a regular file is followed, so that the link stays.
std::string ReplacedFile(const std::string &path)
{
    struct stat status;
    char resolved[PATH_MAX];
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Makes a directory and those above it that are missing, as mkdir -p does.
bool MakeDirectories(const std::string &directory)
{
    struct stat status;
    if (::stat(directory.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const std::string parent = DirectoryOf(directory);
    if (parent != directory && !MakeDirectories(parent))
        return false;
    return ::mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST;
}

// Gives a file that replaces another the same time as before at the least plus a
// millisecond, so that a reader that checks the file's time sees the change even within
// one millisecond.
void StampAfter(const struct stat &before, const char *replacement)
{
    struct stat after;
    if (::stat(replacement, &after) == 0 && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        after.st_mtim.tv_nsec / 1000000 <= before.st_mtim.tv_nsec / 1000000) {
        struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        times[1].tv_nsec += 1000000;
        if (times[1].tv_nsec >= 1000000000) {
            times[1].tv_sec += 1;
            times[1].tv_nsec -= 1000000000;
        }
        ::utimensat(AT_FDCWD, replacement, times, 0);
    }
}

// Writes the new form of a profile into a hidden file beside it, from the old one (input,
// -1 for none) in one pass, with the old one's permissions (a first profile is readable by
// all, as configuration files are), and flushes it to disk. Answers the hidden file's name,
// or an empty one with the reason.
std::string WriteReplacement(const std::string &target, int input, const struct stat &old,
                             const std::vector<IniChange> &changes, std::string &why)
{
    const std::string directory = DirectoryOf(target);
    if (!MakeDirectories(directory)) {
        why = "its directory cannot be made";
        return {};
    }
    const QtFileName scratchDirectory(directory);
    if (scratchDirectory.name().isEmpty()) {
        why = std::strerror(scratchDirectory.error());
        return {};
    }
    std::string name = directory + "/." + LastNameOf(target) + ".XXXXXX";
    const int output = ::mkostemp(name.data(), O_CLOEXEC);
    if (output < 0) {
        why = std::strerror(errno);
        return {};
    }
    int error = 0;
    bool ok = RewriteProfile(input, output, scratchDirectory.name(), changes, error);
    // A profile that a write would take past the largest one read would be lost to every
    // later query: the write is refused instead.
    struct stat written = {};
    const bool tooLarge = ok && ::fstat(output, &written) == 0 && written.st_size > kLargestProfile;
    if (ok && !tooLarge && ::fchmod(output, input >= 0 ? (old.st_mode & 07777) : 0644) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && !tooLarge && ::fsync(output) != 0) {
        ok = false;
        error = errno;
    }
    ::close(output);
    if (!ok || tooLarge) {
        ::unlink(name.c_str());
        why = tooLarge ? "it would grow past " + std::to_string(kLargestProfile) + " bytes, the most a profile holds"
                       : std::strerror(error);
        return {};
    }
    return name;
}

// Replaces a profile by its old content with the changes made: written beside it, renamed
// over it, and the directory flushed. A profile that is not a regular file, cannot be read
// or is read-only is left as it is; every failure is said once.
bool ReplaceProfile(const std::string &path, const std::vector<IniChange> &changes)
{
    const std::string target = ReplacedFile(path);
    int input = -1;
    if (OpenProfile(target, input) == Found::Refused)
        return false;
    struct stat old = {};
    if (input >= 0 && (::fstat(input, &old) != 0 || ::access(target.c_str(), W_OK) != 0)) {
        SayOnce(path, "is read-only; changes are not saved to it.");
        ::close(input);
        return false;
    }
    std::string why;
    const std::string replacement = WriteReplacement(target, input, old, changes, why);
    if (input >= 0)
        ::close(input);
    if (!replacement.empty()) {
        if (input >= 0)
            StampAfter(old, replacement.c_str());
        if (::rename(replacement.c_str(), target.c_str()) != 0) {
            why = std::strerror(errno);
            ::unlink(replacement.c_str());
        }
    }
    if (!why.empty()) {
        SayOnce(path, "cannot be written (" + why + "); changes are not saved to it.");
        return false;
    }
    SyncFile(DirectoryOf(target), O_RDONLY | O_DIRECTORY);
    return true;
}

// Writes gathered by Os2DeferProfileWrites for one file, until they are committed.
struct Deferred {
    bool active = false;
    std::string path;
    std::vector<IniChange> changes;
};

Deferred g_deferred; // under g_profileMutex

// Writes one change, or gathers it when writes to that file are deferred.
bool WriteEntry(HINI hini, const char *app, const char *key, const char *bytes, size_t size, IniChange::Kind kind)
{
    const std::string path = WritePath(hini);
    if (path.empty() || !app)
        return false;
    IniChange change;
    change.group = EncodeName(app);
    if (key)
        change.key = EncodeName(key);
    change.kind = kind;
    if (bytes)
        change.bytes.assign(bytes, size);
    if (g_deferred.active && g_deferred.path == path) {
        g_deferred.changes.push_back(std::move(change));
        return true;
    }
    return ReplaceProfile(path, {change});
}

} // namespace

} // namespace os2pm

using namespace os2pm;

/* Reads a string: HINI_PROFILE looks in the user profile, then the system profile. A missing
   entry gives the default text. The buffer receives at most cchBufferMax - 1 bytes and a NUL;
   the answer is the bytes written, the NUL included (0 when nothing was found and there is no
   default). With pszKey null the buffer receives the application's keys, with pszApp null the
   applications, each followed by a NUL and the list by another. */
ULONG APIENTRY PrfQueryProfileString(HINI hini, PSZ pszApp, PSZ pszKey, PSZ pszDefault, PVOID pBuffer,
                                     ULONG cchBufferMax)
{
    auto *buffer = static_cast<char *>(pBuffer);
    if (!buffer || cchBufferMax == 0)
        return 0;
    std::optional<std::string> value;
    {
        std::lock_guard lock(g_profileMutex);
        value = Lookup(hini, pszApp, pszKey);
    }
    std::string text;
    if (value) {
        text = *value;
        if (pszApp && pszKey) {
            // A string ends at its first NUL, also when it was written as data.
            const size_t end = text.find('\0');
            if (end != std::string::npos)
                text.resize(end);
        } else if (!text.empty()) {
            text.pop_back(); // the list keeps its own final NUL, added below
        }
    } else if (pszDefault) {
        text = pszDefault;
    } else {
        buffer[0] = '\0';
        return 0;
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(cchBufferMax - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<ULONG>(n + 1);
}

/* Reads an entry's bytes. *pcbBuffer holds the buffer's size and receives the bytes copied; a
   null buffer asks for the size alone. Answers FALSE when the entry is missing, and also when
   it does not fit, so that a cut record is never taken for the whole one (the buffer then
   holds its first *pcbBuffer bytes). */
BOOL APIENTRY PrfQueryProfileData(HINI hini, PSZ pszApp, PSZ pszKey, PVOID pBuffer, PULONG pcbBuffer)
{
    if (!pcbBuffer)
        return FALSE;
    std::optional<std::string> value;
    {
        std::lock_guard lock(g_profileMutex);
        value = Lookup(hini, pszApp, pszKey);
    }
    if (!value) {
        *pcbBuffer = 0;
        return FALSE;
    }
    if (!pBuffer) {
        *pcbBuffer = static_cast<ULONG>(value->size());
        return TRUE;
    }
    const size_t n = std::min(value->size(), static_cast<size_t>(*pcbBuffer));
    std::memcpy(pBuffer, value->data(), n);
    *pcbBuffer = static_cast<ULONG>(n);
    return n == value->size();
}

/* Writes a string (code page 437) under an application and key; a null string removes the
   key and a null key the whole application. HINI_PROFILE writes the user profile. */
BOOL APIENTRY PrfWriteProfileString(HINI hini, PSZ pszApp, PSZ pszKey, PSZ pszData)
{
    std::lock_guard lock(g_profileMutex);
    if (!pszData)
        return WriteEntry(hini, pszApp, pszKey, nullptr, 0, IniChange::Kind::Remove);
    return WriteEntry(hini, pszApp, pszKey, pszData, std::strlen(pszData), IniChange::Kind::String);
}

/* Writes cchDataLen bytes under an application and key; null data removes the key and a null
   key the whole application. */
BOOL APIENTRY PrfWriteProfileData(HINI hini, PSZ pszApp, PSZ pszKey, PVOID pData, ULONG cchDataLen)
{
    std::lock_guard lock(g_profileMutex);
    if (!pData)
        return WriteEntry(hini, pszApp, pszKey, nullptr, 0, IniChange::Kind::Remove);
    return WriteEntry(hini, pszApp, pszKey, static_cast<const char *>(pData), cchDataLen, IniChange::Kind::Data);
}

/* Gathers the writes to the file that hini writes (the user profile for HINI_PROFILE and
   HINI_USERPROFILE, the system profile for HINI_SYSTEMPROFILE), from any thread, until
   Os2CommitProfileWrites replaces the file once with all of them: the whole set reaches the
   file, or none of it. Until then each write answers TRUE when it was taken, and queries
   answer from the file as it stands. FALSE when writes are already being gathered. */
BOOL APIENTRY Os2DeferProfileWrites(HINI hini)
{
    std::lock_guard lock(g_profileMutex);
    const std::string path = WritePath(hini);
    if (g_deferred.active || path.empty())
        return FALSE;
    g_deferred = Deferred{true, path, {}};
    return TRUE;
}

/* Replaces the file once with the writes gathered since Os2DeferProfileWrites, in the order
   they were made, and ends the gathering. Answers whether the file took them (TRUE when
   there were none); FALSE, too, when no gathering is open for the file that hini writes. */
BOOL APIENTRY Os2CommitProfileWrites(HINI hini)
{
    std::lock_guard lock(g_profileMutex);
    if (!g_deferred.active || WritePath(hini) != g_deferred.path)
        return FALSE;
    Deferred deferred = std::move(g_deferred);
    g_deferred = Deferred{};
    return deferred.changes.empty() || ReplaceProfile(deferred.path, deferred.changes);
}

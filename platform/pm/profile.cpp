// Profiles: the user and system INI files, read and written through QSettings. Every write
// replaces the file atomically, so a crash leaves either the old profile or the new one.
#include "pm_private.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace os2pm {
namespace {

std::mutex g_profileMutex;

QString FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return (value && *value) ? QString::fromLocal8Bit(value) : QString();
}

QString UserProfilePath()
{
    const QString explicitPath = FromEnvironment("USER_INI");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString base = FromEnvironment("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/os2/os2.ini");
}

QString SystemProfilePath()
{
    const QString explicitPath = FromEnvironment("SYSTEM_INI");
    return explicitPath.isEmpty() ? QStringLiteral("/etc/xdg/os2/os2sys.ini") : explicitPath;
}

// The files a query reads, in order, and the file a write changes.
std::vector<QString> ReadPaths(HINI hini)
{
    if (hini == HINI_USERPROFILE)
        return {UserProfilePath()};
    if (hini == HINI_SYSTEMPROFILE)
        return {SystemProfilePath()};
    if (hini == HINI_PROFILE)
        return {UserProfilePath(), SystemProfilePath()};
    return {};
}

QString WritePath(HINI hini)
{
    if (hini == HINI_SYSTEMPROFILE)
        return SystemProfilePath();
    if (hini == HINI_USERPROFILE || hini == HINI_PROFILE)
        return UserProfilePath();
    return QString();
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

// An entry's bytes. A string keeps its terminating NUL, as the original platform stores it.
std::optional<std::string> ReadEntry(const QString &path, const char *app, const char *key)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(EncodeName(app));
    const QVariant value = settings.value(EncodeName(key));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return ToCp437(value.toString()) + '\0';
}

// The names below a level: applications (app null) or the keys of an application.
std::vector<std::string> ReadNames(const std::vector<QString> &paths, const char *app)
{
    std::vector<std::string> names;
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        QSettings settings(path, QSettings::IniFormat);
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
    for (const QString &path : ReadPaths(hini)) {
        if (std::optional<std::string> value = ReadEntry(path, app, key))
            return value;
    }
    return std::nullopt;
}

bool SyncFile(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

enum class Value { String, Data, Remove };

// Writes one change: the profile is copied to a hidden temporary file beside it, changed
// there, flushed to disk and renamed over the profile, and the directory is flushed.
bool WriteEntry(HINI hini, const char *app, const char *key, const char *bytes, size_t size, Value kind)
{
    const QString path = WritePath(hini);
    if (path.isEmpty() || !app)
        return false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QByteArray old;
    if (info.exists()) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            return false;
        old = current.readAll();
    }
    QByteArray templ = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                         QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray tempPath = templ;
    bool ok = ::write(fd, old.constData(), static_cast<size_t>(old.size())) == old.size();
    // The new file keeps the old one's permissions; a first profile is readable by all, as
    // configuration files are.
    struct stat current;
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &current) == 0 ? (current.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (ok) {
        QSettings settings(QFile::decodeName(tempPath), QSettings::IniFormat);
        settings.setAtomicSyncRequired(false);
        settings.beginGroup(EncodeName(app));
        if (!key)
            settings.remove(QString());
        else if (kind == Value::Remove)
            settings.remove(EncodeName(key));
        else if (kind == Value::String)
            settings.setValue(EncodeName(key), FromCp437(bytes, size));
        else
            settings.setValue(EncodeName(key), QByteArray(bytes, static_cast<qsizetype>(size)));
        settings.endGroup();
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    ok = ok && SyncFile(tempPath, O_RDONLY);
    if (ok) {
        // A reader that checks the file's time must see a change even within one millisecond.
        struct stat before;
        if (::stat(QFile::encodeName(path).constData(), &before) == 0) {
            struct stat after;
            if (::stat(tempPath.constData(), &after) == 0 && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                after.st_mtim.tv_nsec / 1000000 <= before.st_mtim.tv_nsec / 1000000) {
                struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
                times[1].tv_nsec += 1000000;
                if (times[1].tv_nsec >= 1000000000) {
                    times[1].tv_sec += 1;
                    times[1].tv_nsec -= 1000000000;
                }
                ::utimensat(AT_FDCWD, tempPath.constData(), times, 0);
            }
        }
        ok = ::rename(tempPath.constData(), QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempPath.constData());
        return false;
    }
    SyncFile(QFile::encodeName(info.absolutePath()), O_RDONLY | O_DIRECTORY);
    return true;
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
        return WriteEntry(hini, pszApp, pszKey, nullptr, 0, Value::Remove);
    return WriteEntry(hini, pszApp, pszKey, pszData, std::strlen(pszData), Value::String);
}

/* Writes cchDataLen bytes under an application and key; null data removes the key and a null
   key the whole application. */
BOOL APIENTRY PrfWriteProfileData(HINI hini, PSZ pszApp, PSZ pszKey, PVOID pData, ULONG cchDataLen)
{
    std::lock_guard lock(g_profileMutex);
    if (!pData)
        return WriteEntry(hini, pszApp, pszKey, nullptr, 0, Value::Remove);
    return WriteEntry(hini, pszApp, pszKey, static_cast<const char *>(pData), cchDataLen, Value::Data);
}

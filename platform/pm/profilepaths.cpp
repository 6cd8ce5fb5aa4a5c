// Where the profiles lie: host paths taken from the environment byte for byte, and names by
// which Qt reaches a file whatever bytes its path holds.
#include "pm_private.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace os2pm {
namespace {

// A variable's bytes as they stand: a path is never passed through a text encoding, which
// would change a byte that it cannot represent and so name another file.
std::string FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// HOME without the slashes that end it; the root directory when it is unset.
std::string HomeDirectory()
{
    std::string home = FromEnvironment("HOME");
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    return home;
}

// Whether Qt, which names files by text, turns the text of these bytes back into the same
// bytes.
bool QtKeepsBytes(const std::string &path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

std::string Absolute(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char directory[PATH_MAX];
    if (!::getcwd(directory, sizeof directory))
        return path;
    return std::string(directory) + "/" + path;
}

// The directory in which the links for Qt are made: TMPDIR where it is a path that Qt
// keeps, else /tmp.
std::string LinkParent()
{
    const std::string temporary = FromEnvironment("TMPDIR");
    if (!temporary.empty() && temporary.front() == '/' && QtKeepsBytes(temporary))
        return temporary;
    return "/tmp";
}

} // namespace

std::string UserProfilePath()
{
    const std::string explicitPath = FromEnvironment("USER_INI");
    if (!explicitPath.empty())
        return explicitPath;
    std::string base = FromEnvironment("XDG_CONFIG_HOME");
    if (base.empty())
        base = HomeDirectory() + "/.config";
    return base + "/os2/os2.ini";
}

std::string SystemProfilePath()
{
    const std::string explicitPath = FromEnvironment("SYSTEM_INI");
    return explicitPath.empty() ? std::string("/etc/xdg/os2/os2sys.ini") : explicitPath;
}

std::string DirectoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LastNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path that Qt keeps is its own name. Any other is reached through a link in a directory
// of this object's own (made with mkdtemp, so no one else can place or change a link in it),
// under a name that no earlier object had, so that what Qt keeps of a file it read under one
// name is never taken for another file.
QtFileName::QtFileName(const std::string &hostPath)
{
    const std::string path = Absolute(hostPath);
    if (QtKeepsBytes(path)) {
        m_name = QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        return;
    }
    static std::atomic<unsigned long> made{0};
    std::string directory = LinkParent() + "/os2pm-" + std::to_string(::getpid()) + "-" +
                            std::to_string(made.fetch_add(1)) + ".XXXXXX";
    if (!::mkdtemp(directory.data())) {
        m_error = errno;
        return;
    }
    const std::string link = directory + "/" + "link";
    if (::symlink(path.c_str(), link.c_str()) != 0) {
        m_error = errno;
        ::rmdir(directory.c_str());
        return;
    }
    m_directory = directory;
    m_link = link;
    m_name = QFile::decodeName(QByteArray(link.data(), static_cast<qsizetype>(link.size())));
}

QtFileName::~QtFileName()
{
    if (m_directory.empty())
        return;
    ::unlink(m_link.c_str());
    ::rmdir(m_directory.c_str());
}

} // namespace os2pm

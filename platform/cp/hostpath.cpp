// Host paths as a program's caller gives them, named as the platform names them: Os2MapHostPath.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace os2cp {

namespace {

// The components of a host path, empty ones left out.
std::vector<std::string> HostComponents(const std::string &path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string JoinHost(const std::vector<std::string> &components, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path += "/" + components[i];
    return path.empty() ? "/" : path;
}

// A host path as a user gives it made absolute, its text otherwise untouched: "~" and "~/..."
// start at the home directory, a relative path at the working directory. False when the one
// that it needs is unknown.
bool AbsoluteHostPath(const std::string &given, std::string &absolute)
{
    if (given == "~" || given.rfind("~/", 0) == 0) {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return false;
        absolute = home + given.substr(1);
        return true;
    }
    if (given[0] == '/') {
        absolute = given;
        return true;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    if (!getcwd(buffer.data(), buffer.size()))
        return false;
    absolute = std::string(buffer.data()) + "/" + given;
    return true;
}

// The path as the kernel resolves it: links and ".." of its longest existing part resolved by
// the kernel (so "link/../x" is the x beside the link's target, as ls finds it); the part that
// does not exist stays as written, without "." components. A ".." in that part has no
// directory to leave, and the path names nothing: false.
bool KernelPath(const std::string &absolute, std::string &resolved)
{
    const std::vector<std::string> components = HostComponents(absolute);
    for (size_t existing = components.size() + 1; existing-- > 0;) {
        char *head = realpath(JoinHost(components, existing).c_str(), nullptr);
        if (!head)
            continue;
        resolved = head;
        std::free(head);
        for (size_t i = existing; i < components.size(); ++i) {
            if (components[i] == "..")
                return false;
            if (components[i] != ".")
                resolved += (resolved == "/" ? "" : "/") + components[i];
        }
        return true;
    }
    return false;
}

// The path with "." applied to its text, for a path that holds no "..": the text names what
// the kernel reaches, links and all, so the name it gives is the one its user sees.
bool TextualPath(const std::string &absolute, std::string &normal)
{
    normal.clear();
    for (const std::string &component : HostComponents(absolute)) {
        if (component == "..")
            return false;
        if (component != ".")
            normal += "/" + component;
    }
    if (normal.empty())
        normal = "/";
    return true;
}

// Whether a host directory holds an entry of exactly this name, found by reading the
// directory rather than by a lookup, which a file system that folds case answers for every
// spelling.
bool ListsExactly(const std::string &hostDir, const std::string &name)
{
    DIR *dir = opendir(hostDir.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent *entry = readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Whether the platform's name for a host path leads back to what the path names. Each
// component is resolved as the platform resolves it, which takes the visible one of names
// that fold alike; where it takes another name than the path's own and the directory holds
// the path's own name as an entry of its own (A beside a), the name leads to another file.
// A name that differs only as the file system folds it is the same entry. A component that
// the path's text gives but the host lacks must stay new for the platform too. Where the
// platform cannot resolve the name, nothing is said here: the caller's use of it fails.
bool LeadsBack(PCSZ name, const std::string &hostRoot, const std::vector<std::string> &hostComponents)
{
    PlatformPath path;
    ResolvedEntry entry;
    if (ParsePlatformPath(name, path) != NO_ERROR || path.components.size() != hostComponents.size() ||
        ResolveEntry(path, entry) != NO_ERROR)
        return true;
    std::string hostDir = hostRoot;
    for (size_t i = 0; i < hostComponents.size(); ++i) {
        const bool last = i + 1 == hostComponents.size();
        std::string picked;
        if (!last)
            picked = Cp437ToUtf8(entry.directory.hostNames[i]);
        else if (entry.exists)
            picked = entry.hostName;
        const std::string &own = hostComponents[i];
        const bool ownExists = access(HostJoin(hostDir, own).c_str(), F_OK) == 0 || ListsExactly(hostDir, own);
        if (!ownExists)
            return last && !entry.exists;
        if (picked != own && ListsExactly(hostDir, own))
            return false;
        hostDir = HostJoin(hostDir, picked.empty() ? own : picked);
    }
    return true;
}

// Names an absolute host path without "." or ".." on the drive that holds it, as the
// platform's components in code page 437 behind the drive. Answers 15 when no drive holds
// it, 123 for a component that names cannot hold, 206 when it does not fit.
USHORT NameOnDrive(const std::string &hostPath, std::string &name, std::string &hostRoot,
                   std::vector<std::string> &components, USHORT cbName)
{
    int drive = 0;
    std::string rest;
    if (!DriveHoldingHostPath(hostPath, drive, rest) || !DriveRoot(drive, hostRoot))
        return ERROR_INVALID_DRIVE;
    name = {static_cast<char>('A' + drive), ':', '\\'};
    components = HostComponents(rest);
    for (const std::string &component : components) {
        std::string cp437;
        if (!NameableHostName(component, cp437))
            return ERROR_INVALID_NAME;
        if (name.back() != '\\')
            name += '\\';
        name += cp437;
    }
    if (name.size() + 1 > cbName || name.size() + 1 > MaxPathLength())
        return ERROR_FILENAME_EXCED_RANGE;
    return NO_ERROR;
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

// The path is named as it is written where its text holds no "..", so that a path through a
// link keeps the names its user sees, and otherwise where the kernel resolves it; the text's
// form is also left for the resolved one when no drive holds the text. A last component with
// a wildcard is a pattern: the directory before it is named so, and the pattern kept.
USHORT APIENTRY Os2MapHostPath(PCSZ pszHostPath, PSZ pszName, USHORT cbName)
{
    if (!pszHostPath || !pszName || cbName == 0)
        return ERROR_INVALID_PARAMETER;
    pszName[0] = '\0';
    std::string absolute;
    if (pszHostPath[0] == '\0' || !AbsoluteHostPath(pszHostPath, absolute))
        return ERROR_PATH_NOT_FOUND;
    std::string pattern;
    const size_t slash = absolute.find_last_of('/');
    if (IsWildcard(absolute.substr(slash + 1))) {
        if (!Utf8ToCp437(absolute.substr(slash + 1), pattern) || IsUnnameable(pattern))
            return ERROR_INVALID_NAME;
        absolute.erase(slash == 0 ? 1 : slash);
    }
    std::string resolved;
    if (!KernelPath(absolute, resolved))
        return ERROR_PATH_NOT_FOUND;
    std::string textual;
    std::string name, hostRoot;
    std::vector<std::string> components;
    USHORT rc = ERROR_INVALID_DRIVE;
    if (TextualPath(absolute, textual))
        rc = NameOnDrive(textual, name, hostRoot, components, cbName);
    if (rc == ERROR_INVALID_DRIVE)
        rc = NameOnDrive(resolved, name, hostRoot, components, cbName);
    if (rc != NO_ERROR)
        return rc;
    const bool leadsBack = LeadsBack(name.c_str(), hostRoot, components);
    if (!pattern.empty())
        name += (name.back() == '\\' ? "" : "\\") + pattern;
    if (name.size() + 1 > cbName || name.size() + 1 > MaxPathLength())
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pszName, name.c_str(), name.size() + 1);
    return leadsBack ? NO_ERROR : ERROR_NAME_LEADS_ELSEWHERE;
}

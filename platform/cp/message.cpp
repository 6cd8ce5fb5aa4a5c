// Messages: DosGetMessage and the text form of the message files.
#include "cpprivate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace os2cp {

namespace {

// A message file larger than this is not one: reading it would only waste memory.
constexpr size_t kMaxMessageFile = 4 * 1024 * 1024;
constexpr USHORT kMaxInsertions = 9;

// A message file is found by name, case-insensitively (exact spelling first), in one host
// directory.
std::optional<std::string> FindInDirectory(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return std::nullopt;
    std::string exact = HostJoin(directory, name);
    struct stat st;
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return exact;
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return std::nullopt;
    const std::string folded = FoldName(name);
    std::optional<std::string> found;
    while (dirent *entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (FoldName(candidate) != folded || (found && *found < candidate))
            continue;
        std::string path = HostJoin(directory, candidate);
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found = candidate;
    }
    closedir(dir);
    if (!found)
        return std::nullopt;
    return HostJoin(directory, *found);
}

// The directories of DPATH, then the installed data directory (where the build's prefix
// put it, or share/record beside the executable's bin, so that a tree installed under
// another prefix finds its own files), then the executable's directory.
std::optional<std::string> FindMessageFile(const std::string &name)
{
    if (const char *dpath = std::getenv("DPATH")) {
        std::string_view rest = dpath;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string directory(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (auto path = FindInDirectory(directory, name))
                return path;
        }
    }
    if (auto path = FindInDirectory(RECORD_DATADIR, name))
        return path;
    const std::string executableDirectory = ExecutableDirectory();
    if (auto path = FindInDirectory(executableDirectory + "/../share/record", name))
        return path;
    return FindInDirectory(executableDirectory, name);
}

// A message file named with a drive or directory is a platform path.
std::optional<std::string> ResolveMessagePath(PCSZ pszFileName)
{
    std::string hostPath;
    if (ResolveExisting(pszFileName, hostPath) != NO_ERROR)
        return std::nullopt;
    return hostPath;
}

bool ReadWholeFile(const std::string &path, std::string &content)
{
    int fd = RetryEintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxMessageFile;
    content.clear();
    char buffer[8192];
    while (ok) {
        ssize_t count = RetryEintr([&] { return read(fd, buffer, sizeof buffer); });
        if (count < 0 || content.size() + static_cast<size_t>(count) > kMaxMessageFile)
            ok = false;
        else if (count == 0)
            break;
        else
            content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return ok;
}

bool IsUpper(char ch)
{
    return ch >= 'A' && ch <= 'Z';
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// A header line "XXXnnnnT: text": answers its number, type and where its text starts.
bool ParseHeader(std::string_view line, USHORT &number, char &type, size_t &textStart)
{
    if (line.size() < 9 || !IsUpper(line[0]) || !IsUpper(line[1]) || !IsUpper(line[2]))
        return false;
    number = 0;
    for (size_t i = 3; i < 7; ++i) {
        if (!IsDigit(line[i]))
            return false;
        number = static_cast<USHORT>(number * 10 + (line[i] - '0'));
    }
    type = line[7];
    if (std::strchr("EWIHP", type) == nullptr || type == '\0' || line[8] != ':')
        return false;
    textStart = (line.size() > 9 && line[9] == ' ') ? 10 : 9;
    return true;
}

struct Message {
    std::string component;
    char type = 'E';
    std::vector<std::string_view> lines;
};

// Reads the file's text form: comment lines begin with '#'; the first other line is the
// component id (three capitals); then entries, each a header line and the lines up to the
// next header. Blank lines that end an entry separate entries and are not part of its text.
// Answers 318 for a file that does not follow the form, 317 when the number is not in it.
USHORT FindMessage(std::string_view content, USHORT wanted, Message &out)
{
    bool haveComponent = false;
    bool inWanted = false;
    bool found = false;
    bool inEntry = false;
    size_t position = 0;
    while (position < content.size()) {
        size_t end = content.find('\n', position);
        std::string_view line = content.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
        position = end == std::string_view::npos ? content.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line[0] == '#')
            continue;
        if (!haveComponent) {
            if (line.empty())
                continue;
            if (line.size() != 3 || !IsUpper(line[0]) || !IsUpper(line[1]) || !IsUpper(line[2]))
                return ERROR_MR_UN_ACC_MSGF;
            out.component = std::string(line);
            haveComponent = true;
            continue;
        }
        USHORT number;
        char type;
        size_t textStart;
        if (ParseHeader(line, number, type, textStart)) {
            if (line.substr(0, 3) != out.component)
                return ERROR_MR_UN_ACC_MSGF;
            inEntry = true;
            inWanted = !found && number == wanted;
            if (inWanted) {
                found = true;
                out.type = type;
                out.lines.push_back(line.substr(textStart));
            }
            continue;
        }
        if (!inEntry) {
            if (!line.empty())
                return ERROR_MR_UN_ACC_MSGF;
            continue;
        }
        if (inWanted)
            out.lines.push_back(line);
    }
    if (!haveComponent)
        return ERROR_MR_UN_ACC_MSGF;
    if (!found)
        return ERROR_MR_MID_NOT_FOUND;
    while (out.lines.size() > 1 && out.lines.back().empty())
        out.lines.pop_back();
    return NO_ERROR;
}

// The text as returned: "XXXnnnn: " before errors and warnings, lines ending in CR LF,
// %1 to %9 replaced by the insertions given (others stay as written).
std::string ComposeText(const Message &message, USHORT number, PCHAR *insertions, USHORT count)
{
    std::string text;
    if (message.type == 'E' || message.type == 'W') {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%s%04u: ", message.component.c_str(), number);
        text = prefix;
    }
    for (std::string_view line : message.lines) {
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 1 < line.size() && line[i + 1] >= '1' && line[i + 1] <= '9' &&
                static_cast<USHORT>(line[i + 1] - '0') <= count) {
                const char *insertion = insertions[line[i + 1] - '1'];
                if (insertion)
                    text += insertion;
                ++i;
            } else {
                text += line[i];
            }
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

// Fetches message usMsgNum of a message file into the caller's buffer, with insertions %1
// to %9 from ppchVTable. The file is found by name, case-insensitively, in the directories
// of DPATH, then the installed data directory, then beside the executable. The text is cut
// to cbBuf (the call still answers 0) and never zero-terminated; *pcbMsg gets the bytes
// written. Answers 318 for a file that cannot be found, read or understood, 317 for a
// number that it lacks, 87 for more than nine insertions. Any bytes in the file are safe.
USHORT APIENTRY DosGetMessage(PCHAR *ppchVTable, USHORT usVCount, PCHAR pchBuf, USHORT cbBuf, USHORT usMsgNum,
                              PSZ pszFileName, PUSHORT pcbMsg)
{
    if (usVCount > kMaxInsertions || (usVCount > 0 && !ppchVTable) || !pszFileName || !pcbMsg ||
        (!pchBuf && cbBuf > 0))
        return ERROR_INVALID_PARAMETER;
    *pcbMsg = 0;
    std::string_view name = pszFileName;
    std::optional<std::string> path;
    if (name.find_first_of("\\:") != std::string_view::npos)
        path = ResolveMessagePath(pszFileName);
    else if (!name.empty() && name.find('/') == std::string_view::npos)
        path = FindMessageFile(Cp437ToUtf8(name));
    std::string content;
    if (!path || !ReadWholeFile(*path, content))
        return ERROR_MR_UN_ACC_MSGF;
    Message message;
    if (USHORT rc = FindMessage(content, usMsgNum, message))
        return rc;
    std::string text = ComposeText(message, usMsgNum, ppchVTable, usVCount);
    size_t length = std::min<size_t>(text.size(), cbBuf);
    std::memcpy(pchBuf, text.data(), length);
    *pcbMsg = static_cast<USHORT>(length);
    return NO_ERROR;
}

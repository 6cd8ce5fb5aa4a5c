// INI files: a profile rewritten in one pass, where the sections of the applications that
// change go through QSettings and every other byte of the file is copied as it stands.
#include "pm_private.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace os2pm {
namespace {

// A section header longer than this names no application that changes.
constexpr qsizetype kLongestHeader = 1 << 16;

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// The bytes that end a line or change how the rest of it is read.
bool IsLineSpecial(char ch)
{
    return ch == '\n' || ch == '\r' || ch == '\\' || ch == '"' || ch == ';';
}

int HexValue(QChar ch)
{
    const char16_t code = ch.unicode();
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'a' && code <= 'f')
        return code - 'a' + 10;
    if (code >= 'A' && code <= 'F')
        return code - 'A' + 10;
    return -1;
}

// A section name as QSettings reads it: UTF-8, "%XX" and "%UXXXX" for characters, "\" for
// a group separator; a "%" that starts no such form stands for itself.
QString UnescapedName(const QByteArray &name)
{
    const QString text = QString::fromUtf8(name);
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i + 1 == text.size()) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (text.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        int code = first + digits <= text.size() ? 0 : -1;
        for (int d = 0; code >= 0 && d < digits; ++d) {
            const int value = HexValue(text.at(first + d));
            code = value < 0 ? -1 : code * 16 + value;
        }
        if (code < 0) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(static_cast<char16_t>(code));
        i = first + digits;
    }
    return result;
}

// The application a section header stands for, as QSettings reads it: the text between
// "[" and the first "]" (or the end of the line), blanks trimmed. "General" (in any case)
// holds the entries of no application; "%General" is the application "General".
std::optional<QString> SectionGroup(const QByteArray &header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArray name = header.mid(1, close < 0 ? -1 : close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1));
    return UnescapedName(name);
}

// A section of one application, changed by QSettings in a scratch file beside the profile.
// The first section of the application takes every change; a later section of the same
// name (QSettings joins them) only loses the entries that change, so that the first one
// holds the new values. Answers false when the scratch file fails.
bool RewriteSection(const QString &scratchDirectory, const QByteArray &section, const QString &group,
                    const std::vector<const IniChange *> &changes, bool first, QByteArray &result, int &error)
{
    QByteArray scratch = QFile::encodeName(scratchDirectory + QStringLiteral("/.os2ini-section.XXXXXX"));
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = ::write(fd, section.constData(), static_cast<size_t>(section.size())) == section.size();
    error = ok ? 0 : errno;
    ::close(fd);
    if (ok) {
        QSettings settings(QFile::decodeName(scratch), QSettings::IniFormat);
        settings.setAtomicSyncRequired(false);
        settings.beginGroup(group);
        for (const IniChange *change : changes) {
            if (!change->key)
                settings.remove(QString());
            else if (!first || change->kind == IniChange::Kind::Remove)
                settings.remove(*change->key);
            else if (change->kind == IniChange::Kind::String)
                settings.setValue(*change->key, FromCp437(change->bytes.data(), change->bytes.size()));
            else
                settings.setValue(*change->key,
                                  QByteArray(change->bytes.data(), static_cast<qsizetype>(change->bytes.size())));
        }
        settings.endGroup();
        settings.sync();
        ok = settings.status() == QSettings::NoError;
        error = ok ? 0 : EIO;
    }
    if (ok) {
        QFile written(QFile::decodeName(scratch));
        ok = written.open(QIODevice::ReadOnly);
        result = written.readAll();
        error = ok ? 0 : EIO;
    }
    ::unlink(scratch.constData());
    return ok;
}

// The rewrite as the old file is fed to it, in blocks of any size.
class IniRewriter {
public:
    IniRewriter(int outputFd, const QString &scratchDirectory, const std::vector<IniChange> &changes);
    void Feed(const char *data, size_t size);
    // Ends the file; false with the host error when the output or a scratch file failed.
    bool Finish(int &error);

private:
    enum class Phase { Between, Comment, Line };
    enum class Escape { None, Next, Pair };
    static constexpr size_t kOutputBlock = 1 << 16;

    void Byte(char ch);
    void BeginLine(bool header);
    void LineByte(char ch);
    void EndHeader();
    void EndSection();
    void PutInLine(char ch);
    void PutRunInLine(const char *data, size_t size);
    void PutBetween(char ch);
    void EmitSection(const QByteArray &section);
    void Emit(const char *data, size_t size);
    void Flush();

    int m_outputFd;
    QString m_scratchDirectory;
    QStringList m_groups;
    std::vector<std::vector<const IniChange *>> m_changes; // per group, in order
    std::vector<bool> m_seen;                              // a section of the group was met
    bool m_started = false;
    Phase m_phase = Phase::Between;
    Escape m_escape = Escape::None;
    char m_escaped = 0;
    bool m_quotes = false;
    bool m_carriageReturn = false; // the last line ended with a carriage return
    bool m_holding = false;    // reading a section header
    QByteArray m_held;         // the header so far
    bool m_diverting = false;  // inside a section of a group that changes
    qsizetype m_target = -1;   // that group
    QByteArray m_section;      // its lines
    QByteArray m_between;      // blanks and comments after them, not yet placed
    std::string m_output;
    bool m_written = false;
    char m_last = 0;
    bool m_ok = true;
    int m_error = 0;
};

IniRewriter::IniRewriter(int outputFd, const QString &scratchDirectory, const std::vector<IniChange> &changes)
    : m_outputFd(outputFd), m_scratchDirectory(scratchDirectory)
{
    for (const IniChange &change : changes) {
        qsizetype index = m_groups.indexOf(change.group);
        if (index < 0) {
            index = m_groups.size();
            m_groups.push_back(change.group);
            m_changes.emplace_back();
            m_seen.push_back(false);
        }
        m_changes[static_cast<size_t>(index)].push_back(&change);
    }
    m_output.reserve(kOutputBlock);
}

// The byte order mark that may open the file stays where it is and is not read as text.
void IniRewriter::Feed(const char *data, size_t size)
{
    size_t start = 0;
    if (!m_started) {
        m_started = true;
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            Emit(data, 3);
            start = 3;
        }
    }
    for (size_t i = start; i < size && m_ok;) {
        // Inside a line, the bytes that change nothing of its state go on as one run.
        if (m_phase == Phase::Line && !m_holding && m_escape == Escape::None) {
            size_t end = i;
            while (end < size && !IsLineSpecial(data[end]))
                ++end;
            if (end > i) {
                PutRunInLine(data + i, end - i);
                i = end;
                continue;
            }
        }
        Byte(data[i]);
        ++i;
    }
}

// The lines of the file as QSettings reads them: blanks and comment lines between lines,
// a ";" outside quotes ending a line and opening a comment, quotes and a backslash carrying
// a line over its line end.
void IniRewriter::Byte(char ch)
{
    switch (m_phase) {
    case Phase::Comment:
        PutBetween(ch);
        if (ch == '\n' || ch == '\r')
            m_phase = Phase::Between;
        return;
    case Phase::Between:
        if (m_carriageReturn) {
            // The line feed of a CR LF pair still ends the line before it.
            m_carriageReturn = false;
            if (ch == '\n') {
                PutInLine(ch);
                return;
            }
        }
        if (IsBlank(ch)) {
            PutBetween(ch);
            return;
        }
        if (ch == ';') {
            m_phase = Phase::Comment;
            PutBetween(ch);
            return;
        }
        BeginLine(ch == '[');
        break;
    case Phase::Line:
        break;
    }
    LineByte(ch);
}

void IniRewriter::BeginLine(bool header)
{
    m_phase = Phase::Line;
    m_quotes = false;
    m_escape = Escape::None;
    m_holding = header;
    if (!header && m_diverting) {
        m_section += m_between;
        m_between.clear();
    }
}

void IniRewriter::LineByte(char ch)
{
    bool ends = false; // a line end, or a ";" that opens a comment
    if (m_escape == Escape::Next) {
        m_escape = (ch == '\n' || ch == '\r') ? Escape::Pair : Escape::None;
        m_escaped = ch;
    } else if (m_escape == Escape::Pair && ((m_escaped == '\n' && ch == '\r') || (m_escaped == '\r' && ch == '\n'))) {
        m_escape = Escape::None;
    } else {
        m_escape = Escape::None;
        if (ch == '\\')
            m_escape = Escape::Next;
        else if (ch == '"')
            m_quotes = !m_quotes;
        else if (ch == '\n' || ch == '\r' || ch == ';')
            ends = !m_quotes;
    }
    if (ends) {
        if (m_holding)
            EndHeader();
        if (ch == ';') {
            m_phase = Phase::Comment;
            PutBetween(ch);
        } else {
            PutInLine(ch);
            m_phase = Phase::Between;
            m_carriageReturn = ch == '\r';
        }
        return;
    }
    if (m_holding) {
        m_held += ch;
        if (ch == ']' || m_held.size() > kLongestHeader)
            EndHeader();
        return;
    }
    PutInLine(ch);
}

// A section header has been read up to its "]", its line end, or a length that no
// application that changes could have: the section before it ends, and the header goes
// where the new section's bytes go.
void IniRewriter::EndHeader()
{
    m_holding = false;
    if (m_diverting)
        EndSection();
    m_target = -1;
    if (m_held.size() <= kLongestHeader) {
        if (std::optional<QString> group = SectionGroup(m_held))
            m_target = m_groups.indexOf(*group);
    }
    m_diverting = m_target >= 0;
    if (m_diverting)
        m_section = m_held;
    else
        Emit(m_held.constData(), static_cast<size_t>(m_held.size()));
    m_held.clear();
}

void IniRewriter::PutInLine(char ch)
{
    PutRunInLine(&ch, 1);
}

void IniRewriter::PutRunInLine(const char *data, size_t size)
{
    if (m_diverting)
        m_section.append(data, static_cast<qsizetype>(size));
    else
        Emit(data, size);
}

void IniRewriter::PutBetween(char ch)
{
    if (m_diverting)
        m_between += ch;
    else
        Emit(&ch, 1);
}

// A section of an application that changes ends: its new form goes out, then what lay
// between it and the next line (blank lines, comments that belong to the next section).
void IniRewriter::EndSection()
{
    const auto index = static_cast<size_t>(m_target);
    QByteArray result;
    if (!RewriteSection(m_scratchDirectory, m_section, m_groups[m_target], m_changes[index], !m_seen[index], result,
                        m_error)) {
        m_ok = false;
        return;
    }
    m_seen[index] = true;
    EmitSection(result);
    Emit(m_between.constData(), static_cast<size_t>(m_between.size()));
    m_section.clear();
    m_between.clear();
    m_diverting = false;
}

void IniRewriter::EmitSection(const QByteArray &section)
{
    if (section.isEmpty())
        return;
    Emit(section.constData(), static_cast<size_t>(section.size()));
    if (!section.endsWith('\n'))
        Emit("\n", 1);
}

void IniRewriter::Emit(const char *data, size_t size)
{
    if (size == 0)
        return;
    m_output.append(data, size);
    m_last = data[size - 1];
    m_written = true;
    if (m_output.size() >= kOutputBlock)
        Flush();
}

void IniRewriter::Flush()
{
    size_t done = 0;
    while (m_ok && done < m_output.size()) {
        const ssize_t count = ::write(m_outputFd, m_output.data() + done, m_output.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            m_error = count < 0 ? errno : EIO;
            m_ok = false;
            break;
        }
        done += static_cast<size_t>(count);
    }
    m_output.clear();
}

// The end of the file ends the last line and section; applications that had no section get
// one at the end.
bool IniRewriter::Finish(int &error)
{
    if (m_ok && m_phase == Phase::Line && m_holding)
        EndHeader();
    if (m_ok && m_diverting)
        EndSection();
    for (size_t index = 0; m_ok && index < m_seen.size(); ++index) {
        if (m_seen[index])
            continue;
        QByteArray result;
        if (!RewriteSection(m_scratchDirectory, QByteArray(), m_groups[static_cast<qsizetype>(index)], m_changes[index],
                            true, result, m_error)) {
            m_ok = false;
            break;
        }
        if (result.isEmpty())
            continue;
        if (m_written && m_last != '\n' && m_last != '\r')
            Emit("\n", 1);
        if (m_written)
            Emit("\n", 1);
        EmitSection(result);
    }
    if (m_ok)
        Flush();
    error = m_error;
    return m_ok;
}

} // namespace

bool RewriteProfile(int inputFd, int outputFd, const QString &scratchDirectory, const std::vector<IniChange> &changes,
                    int &error)
{
    IniRewriter rewriter(outputFd, scratchDirectory, changes);
    std::vector<char> block(1 << 16);
    while (inputFd >= 0) {
        // Blocks are filled whole, so that the first one holds a byte order mark entire.
        size_t filled = 0;
        while (filled < block.size()) {
            const ssize_t count = ::read(inputFd, block.data() + filled, block.size() - filled);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                error = errno;
                return false;
            }
            if (count == 0)
                break;
            filled += static_cast<size_t>(count);
        }
        rewriter.Feed(block.data(), filled);
        if (filled < block.size())
            break;
    }
    return rewriter.Finish(error);
}

} // namespace os2pm

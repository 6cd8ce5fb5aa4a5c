// The texts of a program run from a terminal or a script: arguments taken in, texts written
// to the standard streams and the terminal in the locale's encoding, whether a stream is a
// terminal and how wide, answers read from the terminal.
#include "cpprivate.h"

#include <os2/codepage.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace os2cp {

namespace {

// One character (UTF-8) in a character set other than UTF-8, as close as the set comes.
std::string InCharset(iconv_t converter, const std::string &utf8)
{
    char out[16];
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *outPos = out;
    size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t done = iconv(converter, &in, &inLeft, &outPos, &outLeft);
    if (done == static_cast<size_t>(-1) || inLeft != 0 || outPos == out)
        return "?";
    return std::string(out, outPos);
}

// How the host's locale wants its text: UTF-8, or a character set other than UTF-8, for
// which each code page 437 byte from 128 up has its form worked out once.
struct LocaleEncoding {
    bool utf8 = true;
    std::array<std::string, 128> high;
};

// Read once, from the environment's locale (LC_ALL, LC_CTYPE, LANG), without changing the
// process's own locale. A locale that cannot be had is the "C" locale's ASCII.
const LocaleEncoding &Encoding()
{
    static const LocaleEncoding encoding = [] {
        LocaleEncoding result;
        locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (!locale)
            locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        const char *codeset = locale ? nl_langinfo_l(CODESET, locale) : nullptr;
        const std::string charset = codeset ? codeset : "ANSI_X3.4-1968";
        if (locale)
            freelocale(locale);
        result.utf8 = charset == "UTF-8" || charset == "utf8";
        if (result.utf8)
            return result;
        iconv_t converter = iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char ch = static_cast<char>(byte);
            result.high[byte - 0x80] = converter == reinterpret_cast<iconv_t>(-1)
                                           ? "?"
                                           : InCharset(converter, Cp437ToUtf8(std::string_view(&ch, 1)));
        }
        if (converter != reinterpret_cast<iconv_t>(-1))
            iconv_close(converter);
        return result;
    }();
    return encoding;
}

// A code page 437 text in the locale's encoding. Bytes below 128 stand for themselves (tab
// and line end among them), the rest go through the one table.
std::string ForLocale(std::string_view text)
{
    const LocaleEncoding &encoding = Encoding();
    if (encoding.utf8)
        return Cp437ToUtf8(text);
    std::string out;
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80)
            out += ch;
        else
            out += encoding.high[byte - 0x80];
    }
    return out;
}

// A line that the person typed, in code page 437: UTF-8 where the locale says so, else
// ASCII; a character that the code page lacks becomes '?'.
std::string FromLocale(const std::string &typed)
{
    std::string out;
    if (Encoding().utf8 && Utf8ToCp437(typed, out))
        return out;
    out.clear();
    for (char ch : typed)
        out += static_cast<unsigned char>(ch) < 0x80 ? ch : '?';
    return out;
}

// The terminal, once opened; -1 before. Any thread may write to it or read from it.
std::atomic<int> g_terminal{-1};
std::mutex g_terminalOpen;

int DescriptorOf(USHORT usStream)
{
    switch (usStream) {
    case TEXT_STDOUT:
        return STDOUT_FILENO;
    case TEXT_STDERR:
        return STDERR_FILENO;
    case TEXT_TERMINAL:
        return g_terminal.load();
    default:
        return -1;
    }
}

// Writes bytes to a descriptor whole. A pipe whose reader has gone must not end the process
// (SIGPIPE ends it by default): the signal is held back for this thread while it writes,
// and one that the write raised is taken before it is let through again, unless it was
// pending already. The write then answers EPIPE.
USHORT WriteWhole(int fd, const std::string &text)
{
    sigset_t pipeSignal, previous, pendingBefore;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pendingBefore);
    USHORT rc = NO_ERROR;
    for (size_t done = 0; done < text.size();) {
        ssize_t count = RetryEintr([&] { return write(fd, text.data() + done, text.size() - done); });
        if (count < 0) {
            const int error = errno;
            if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
                const struct timespec now = {0, 0};
                sigtimedwait(&pipeSignal, nullptr, &now);
            }
            rc = HostError(error);
            break;
        }
        done += static_cast<size_t>(count);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}

// Writes a text to one of the streams in the form that toStream gives it.
template <typename Form>
USHORT WriteToStream(USHORT usStream, PCSZ pszText, const Form &toStream)
{
    const int fd = DescriptorOf(usStream);
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    if (!pszText)
        return NO_ERROR;
    return WriteWhole(fd, toStream(pszText));
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

USHORT APIENTRY Os2FromHostText(PCSZ pszHost, PSZ pszText, USHORT cbText)
{
    if (!pszHost || !pszText || cbText == 0)
        return ERROR_INVALID_PARAMETER;
    pszText[0] = '\0';
    std::string text;
    if (!Utf8ToCp437(pszHost, text))
        return ERROR_INVALID_NAME;
    if (text.size() + 1 > cbText)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pszText, text.c_str(), text.size() + 1);
    return NO_ERROR;
}

USHORT APIENTRY Os2WriteText(USHORT usStream, PCSZ pszText)
{
    return WriteToStream(usStream, pszText, ForLocale);
}

USHORT APIENTRY Os2WriteHostText(USHORT usStream, PCSZ pszHostText)
{
    return WriteToStream(usStream, pszHostText, [](std::string_view text) { return std::string(text); });
}

USHORT APIENTRY Os2QueryTerminalWidth(USHORT usStream, PUSHORT pusColumns)
{
    if (!pusColumns)
        return ERROR_INVALID_PARAMETER;
    const int fd = DescriptorOf(usStream);
    if (fd < 0 || fcntl(fd, F_GETFD) < 0)
        return ERROR_INVALID_HANDLE;
    if (!isatty(fd))
        return ERROR_INVALID_FUNCTION;
    struct winsize size = {};
    *pusColumns = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    return NO_ERROR;
}

USHORT APIENTRY Os2WriteTexts(USHORT usStream, const TEXTPIECE *apiece, USHORT cPieces)
{
    const int fd = DescriptorOf(usStream);
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    if (!apiece && cPieces)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    for (USHORT i = 0; i < cPieces; ++i) {
        if (apiece[i].pszText)
            text += apiece[i].fHost ? std::string(apiece[i].pszText) : ForLocale(apiece[i].pszText);
    }
    return WriteWhole(fd, text);
}

USHORT APIENTRY Os2OpenTerminal(VOID)
{
    std::lock_guard guard(g_terminalOpen);
    if (g_terminal.load() >= 0)
        return NO_ERROR;
    int fd = RetryEintr([] { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0)
        return HostError(errno, HostContext::Terminal);
    g_terminal.store(fd);
    return NO_ERROR;
}

USHORT APIENTRY Os2ReadTerminalLine(PSZ pszLine, USHORT cbLine)
{
    const int fd = g_terminal.load();
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    if (!pszLine || cbLine == 0)
        return ERROR_INVALID_PARAMETER;
    pszLine[0] = '\0';
    std::string typed;
    for (;;) {
        char ch = 0;
        ssize_t count = RetryEintr([&] { return read(fd, &ch, 1); });
        if (count < 0)
            return HostError(errno);
        if (count == 0) {
            if (typed.empty())
                return ERROR_HANDLE_EOF;
            break;
        }
        if (ch == '\n')
            break;
        typed += ch;
    }
    if (!typed.empty() && typed.back() == '\r')
        typed.pop_back();
    std::string line = FromLocale(typed);
    line.resize(std::min<size_t>(line.size(), cbLine - 1u));
    std::memcpy(pszLine, line.c_str(), line.size() + 1);
    return NO_ERROR;
}

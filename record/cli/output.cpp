// What the command line writes and where: its lines on standard output, its messages on
// standard error, the status line that is written over on a terminal, and how a line names
// the two sides of a pass.
#include "cli.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Lines are written whole, one at a time: the main thread writes the lines and the status
// line, the Ctrl+C handler its messages. A line that cannot go to standard output says so
// on standard error while the lock is held, hence a lock that may be taken again.
std::recursive_mutex writing;
// The status line now on standard error, in code page 437; empty when none is shown.
std::string statusShown;

// Takes the status line away, so that a line that follows starts at the left and shows
// nothing of it: the whole row is blanked, as the terminal itself may have written behind it
// (the "^C" that it echoes for Ctrl+C). Called with the lock held.
VOID ERASESTATUS(VOID)
{
    if (statusShown.empty()) {
        return;
    }
    USHORT usColumns = 0;
    const size_t cchRow = Os2QueryTerminalWidth(TEXT_STDERR, &usColumns) == NO_ERROR && usColumns > 1
                              ? std::max<size_t>(statusShown.size(), usColumns - 1u)
                              : statusShown.size();
    Os2WriteText(TEXT_STDERR, ("\r" + std::string(cchRow, ' ') + "\r").c_str());
    statusShown.clear();
}

// --quiet: nothing goes to standard output. Set once, before any pass.
BOOL fQuietOutput = FALSE;
// Standard output could not be written (a closed pipe, a closed descriptor): the lines that
// would go there are dropped from then on. Only the main thread writes lines.
std::atomic<bool> fOutputLost{false};

// The host text that names a side given as a host path, up to its directory; empty for a side
// that the lines name as the job holds it.
std::string ashownSide[2];
// Below such a side, the path of a walk's subdirectory (code page 437).
std::string abelowSide[2];

} // namespace

CliLine &CliLine::Text(PCSZ pszText)
{
    m_pieces.push_back({false, pszText ? pszText : ""});
    return *this;
}

CliLine &CliLine::Host(PCSZ pszHostText)
{
    m_pieces.push_back({true, pszHostText ? pszHostText : ""});
    return *this;
}

CliLine &CliLine::Message(USHORT usMsg, USHORT usSource)
{
    CHAR achText[1024];
    ERRORTEXT(achText, sizeof achText, nullptr, 0, usMsg, usSource);
    // The text is one line, the message file's line ends turned into blanks; a line on a
    // terminal ends without them.
    for (size_t cch = std::strlen(achText); cch > 0 && achText[cch - 1] == ' '; --cch) {
        achText[cch - 1] = '\0';
    }
    return Text(achText);
}

// Writes the pieces in one write, so that a line reaches its reader whole and costs one
// call; answers its code.
USHORT CliLine::Write(USHORT usStream)
{
    std::vector<TEXTPIECE> apiece;
    apiece.reserve(m_pieces.size());
    for (const Piece &piece : m_pieces) {
        apiece.push_back(TEXTPIECE{piece.text.c_str(), static_cast<BOOL>(piece.host ? TRUE : FALSE)});
    }
    return Os2WriteTexts(usStream, apiece.data(), static_cast<USHORT>(apiece.size()));
}

// A line on standard output. The first that cannot be written is said once on standard
// error; the work goes on and its status stays its own, so that a reader who stops reading
// (| head) never cuts a pass short.
VOID CliLine::Out()
{
    if (fQuietOutput || fOutputLost) {
        return;
    }
    std::lock_guard lock(writing);
    ERASESTATUS();
    Text("\n");
    USHORT usRC = Write(TEXT_STDOUT);
    if (usRC != NO_ERROR && !fOutputLost.exchange(true)) {
        CliLine()
            .Text("standard output cannot be written, and the lines that follow are not shown; the work goes on: ")
            .Message(usRC, MSGSRC_SYSTEM)
            .Say();
    }
}

// A message on standard error, behind the program's name. One that cannot be written is
// dropped: there is nowhere else to say it.
VOID CliLine::Say()
{
    m_pieces.insert(m_pieces.begin(), Piece{false, "record: "});
    Text("\n");
    std::lock_guard lock(writing);
    ERASESTATUS();
    Write(TEXT_STDERR);
}

// The status line goes where the last one was, written over it with blanks behind where it
// is shorter, which it then counts as its own.
VOID CLISHOWSTATUS(PCSZ pszText)
{
    std::lock_guard lock(writing);
    std::string text = pszText;
    if (statusShown.size() > text.size()) {
        text.append(statusShown.size() - text.size(), ' ');
    }
    Os2WriteText(TEXT_STDERR, ("\r" + text).c_str());
    statusShown = text;
}

VOID CLIERASESTATUS(VOID)
{
    std::lock_guard lock(writing);
    ERASESTATUS();
}

VOID CLISAY(PCSZ pszText)
{
    CliLine().Host(pszText).Say();
}

VOID CLISAYMESSAGE(PCSZ pszHostWhat, USHORT usMsg, USHORT usSource)
{
    CliLine line;
    if (pszHostWhat) {
        line.Host(pszHostWhat).Text(": ");
    }
    line.Message(usMsg, usSource).Say();
}

VOID CLISETQUIET(BOOL fQuiet)
{
    fQuietOutput = fQuiet;
}

BOOL CLIQUIET(VOID)
{
    return fQuietOutput;
}

// A side given as a host path is named by that path as given: the whole path where it names
// the directory, else the path up to its last slash (the directory of a pattern or a file).
// Whether it names the directory is read from the qualified specification: a directory's is
// its name with "*.*" behind it.
VOID CLISHOWSIDEASHOST(USHORT usSide, PCSZ pszHostArgument, PCSZ pszName, PCSZ pszSpec)
{
    std::string directorySpec = pszName;
    if (directorySpec.empty() || directorySpec.back() != '\\') {
        directorySpec += '\\';
    }
    directorySpec += "*.*";
    std::string shown = pszHostArgument;
    while (shown.size() > 1 && shown.back() == '/') {
        shown.pop_back();
    }
    if (Os2CompareNames(directorySpec.c_str(), pszSpec) != 0) {
        const size_t slash = shown.rfind('/');
        shown = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : shown.substr(0, slash);
    }
    ashownSide[usSide - 1] = shown;
}

VOID CLISHOWSIDESASNAMED(VOID)
{
    ashownSide[0].clear();
    ashownSide[1].clear();
}

VOID CLISHOWSIDEBELOW(USHORT usSide, PCSZ pszBelow)
{
    abelowSide[usSide - 1] = pszBelow;
}

CliLine &CLISIDE(CliLine &line, PSYNCHJOB pjob, USHORT usSide)
{
    const std::string &shown = ashownSide[usSide - 1];
    const std::string &below = abelowSide[usSide - 1];
    if (!shown.empty()) {
        line.Host(shown);
        return below.empty() ? line : line.Text(shown.back() == '/' ? below : "/" + below);
    }
    return line.Text(usSide == 1 ? pjob->pszDir1 : pjob->pszDir2);
}

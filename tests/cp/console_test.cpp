// Tests of the texts written to the standard streams: a pipe whose reader has gone, a host's
// text written byte for byte, and which streams are terminals and how wide.
#include <os2.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Standard output put onto a pipe for the length of a test, and put back after it.
class OutputOntoPipe {
public:
    explicit OutputOntoPipe(bool readerGone)
    {
        EXPECT_EQ(pipe(m_pipe), 0);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_pipe[1], STDOUT_FILENO);
        close(m_pipe[1]);
        if (readerGone) {
            close(m_pipe[0]);
            m_pipe[0] = -1;
        }
    }
    ~OutputOntoPipe()
    {
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        if (m_pipe[0] >= 0)
            close(m_pipe[0]);
    }
    std::string Read()
    {
        dup2(m_saved, STDOUT_FILENO);
        char buffer[256];
        ssize_t count = read(m_pipe[0], buffer, sizeof buffer);
        return std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0);
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

// A write into a pipe whose reader has gone answers 109 and leaves the process alive, as
// often as it is tried; SIGPIPE, which would end it, never reaches it.
TEST(ConsoleTest, AClosedPipeAnswersAndNeverEndsTheProcess)
{
    OutputOntoPipe output(true);
    EXPECT_EQ(Os2WriteText(TEXT_STDOUT, "a line\n"), ERROR_BROKEN_PIPE);
    EXPECT_EQ(Os2WriteHostText(TEXT_STDOUT, "another\n"), ERROR_BROKEN_PIPE);
}

// A text of the host's own goes out as its bytes stand, whatever the locale.
TEST(ConsoleTest, AHostTextIsWrittenByteForByte)
{
    OutputOntoPipe output(false);
    const std::string host = "~/Caf\xC3\xA9/\xE6\x97\xA5";
    EXPECT_EQ(Os2WriteHostText(TEXT_STDOUT, host.c_str()), NO_ERROR);
    EXPECT_EQ(output.Read(), host);
}

// A terminal tells its width, 80 where it says none; a pipe or a file is no terminal, and
// the terminal of the process is not asked before it is opened.
TEST(ConsoleTest, ATerminalTellsItsWidthAndNothingElseIsOne)
{
    struct Row {
        const char *name;
        bool terminal;
        unsigned short columns;  // the terminal's, 0 for none said
        USHORT rc;
        USHORT expected;
    };
    const Row rows[] = {
        {"a terminal 132 wide", true, 132, NO_ERROR, 132},
        {"a terminal that says no width", true, 0, NO_ERROR, 80},
        {"a pipe", false, 0, ERROR_INVALID_FUNCTION, 0xBEEF},
    };
    for (const Row &row : rows) {
        int primary = -1, secondary = -1;
        int other[2] = {-1, -1};
        if (row.terminal) {
            struct winsize size = {};
            size.ws_col = row.columns;
            ASSERT_EQ(openpty(&primary, &secondary, nullptr, nullptr, &size), 0) << row.name;
        } else {
            ASSERT_EQ(pipe(other), 0) << row.name;
            secondary = other[1];
        }
        const int saved = dup(STDOUT_FILENO);
        dup2(secondary, STDOUT_FILENO);
        USHORT columns = 0xBEEF;
        const USHORT rc = Os2QueryTerminalWidth(TEXT_STDOUT, &columns);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        EXPECT_EQ(rc, row.rc) << row.name;
        EXPECT_EQ(columns, row.expected) << row.name;
        close(secondary);
        if (primary >= 0)
            close(primary);
        if (other[0] >= 0)
            close(other[0]);
    }
    USHORT columns = 0;
    EXPECT_EQ(Os2QueryTerminalWidth(TEXT_TERMINAL, &columns), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Os2QueryTerminalWidth(TEXT_STDOUT, nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace

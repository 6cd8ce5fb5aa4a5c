// Tests of the texts written to the standard streams: a pipe whose reader has gone, and a
// host's text written byte for byte.
#include <os2.h>

#include <fcntl.h>
#include <string>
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

} // namespace

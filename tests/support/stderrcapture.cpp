// Standard error caught in an unnamed file.
#include "stderrcapture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

// Points descriptor 2 at an unnamed temporary file and keeps a duplicate of the old one for the
// destructor to restore. Lines() rereads that file from its start, so repeated calls return
// earlier lines again.
StderrCapture::StderrCapture()
{
    const char *base = getenv("TMPDIR");
    m_file = open(base && *base ? base : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_file < 0)
        throw std::runtime_error("no file for standard error");
    // Text buffered earlier must still reach the old standard error.
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    close(m_file);
}

std::vector<std::string> StderrCapture::Lines() const
{
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // pread leaves the file offset alone; standard error shares it and writes there next.
        ssize_t count = pread(m_file, buffer, sizeof buffer, offset);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
        offset += count;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace testsupport

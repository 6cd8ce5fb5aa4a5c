// The standard streams: descriptors 0, 1 and 2 are open before the process opens anything.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A process may be started with 0, 1 or 2 closed (some service managers start programs so).
// The first descriptors that it opened itself would then take those numbers, and what it
// writes to standard output or error would go into them: a message into the pipe that
// carries Ctrl+C would cancel a pass, one into a file would corrupt it. So each closed one
// is opened on /dev/null (where there is none, on the root directory, which takes no
// writes) before any other initialiser of this library, the lowest of the process's own,
// runs. Opening takes the lowest free number, which is the one closed.
__attribute__((constructor(101))) void OpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened < 0)
            opened = open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace

// The X server of the xcb runs: the one of the display given when it answers, else an Xvfb
// that synchbench starts and ends itself.
#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

// TRUE when an X server takes connections on the display (":N").
bool DisplayAnswers(const std::string &display)
{
    if (display.size() < 2 || display[0] != ':')
        return !display.empty(); // a remote or unusual display is taken as given
    const int number = atoi(display.c_str() + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Starts Xvfb on the display (":N"), or on a free one when it is empty, and waits until it
// takes connections: Xvfb writes its display number to a pipe when it is ready.
OwnServer StartXvfb(const std::string &display)
{
    int ready[2];
    if (pipe(ready) != 0)
        Fail("cannot make a pipe");
    std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb"};
    if (!display.empty())
        args.push_back(display);
    for (const char *arg : {"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-displayfd"})
        args.push_back(arg);
    args.push_back(fd);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    OwnServer server;
    int error = posix_spawnp(&server.pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (error != 0)
        Fail("cannot start Xvfb (install the package xvfb, or give --display)");
    char number[16] = {};
    ssize_t got = 0;
    for (ssize_t n; got < ssize_t(sizeof number - 1) && (n = read(ready[0], number + got, sizeof number - 1 - got)) > 0;)
        got += n;
    close(ready[0]);
    if (got <= 0)
        Fail("Xvfb did not start on " + (display.empty() ? std::string("a free display") : display));
    server.display = ":" + std::to_string(atoi(number));
    return server;
}

void StopXvfb(const OwnServer &server)
{
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}

} // namespace bench

// Shares for the tests: sshfs over a local sftp-server, a samba server of the test's own
// reached through smbnetfs, and bindfs; each client a FUSE daemon in the foreground, a child
// of the test that ends with it.
#include "sharemount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "daemons.h"
#include "scratchmount.h"
#include "tempdrive.h"

namespace testsupport {

namespace {

// Where Debian puts the sftp server of openssh-sftp-server.
const char *const kSftpServers[] = {"/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server"};

std::string SftpServer()
{
    for (const char *path : kSftpServers) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return {};
}

// The stream is closed before it is tested, because buffered text may fail to be written only
// then. chmod sets the exact mode whatever the umask.
bool WriteConfig(const std::string &path, const std::string &content, mode_t mode)
{
    std::ofstream out(path, std::ios::trunc);
    out << content;
    out.close();
    return out && chmod(path.c_str(), mode) == 0;
}

// Brings the loopback of the calling thread's network namespace up.
std::string LoopbackUp()
{
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0)
        return Errno("socket");
    struct ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(socket.fd, SIOCGIFFLAGS, &request) != 0)
        return Errno("SIOCGIFFLAGS lo");
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl(socket.fd, SIOCSIFFLAGS, &request) != 0)
        return Errno("SIOCSIFFLAGS lo");
    return {};
}

// Waits for a daemon started with NOTIFY_SOCKET to say READY=1, or to end.
std::string WaitForReady(int notify, pid_t daemon, const std::string &log)
{
    // One datagram is read per round. kStepTimeoutMs bounds each wait rather than the whole, and a
    // message without READY=1 leads to another round if the server still runs.
    for (;;) {
        struct pollfd ready = {notify, POLLIN, 0};
        int result = poll(&ready, 1, kStepTimeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return "the server did not become ready";
        char message[4096];
        ssize_t length = recv(notify, message, sizeof message - 1, 0);
        if (length < 0)
            return Errno("reading the server's notification");
        message[length] = '\0';
        if (std::strstr(message, "READY=1"))
            return {};
        if (WaitFor(daemon, 0) >= 0)
            return "the server ended: " + LastLine(log);
    }
}

} // namespace

std::string EnterPrivateNetwork()
{
    // unshare moves the calling thread to the new network, so the result is kept per thread,
    // unlike that of EnterPrivateMounts. Running it again would take the thread away from a server
    // already started.
    static thread_local std::string result = [] {
        if (unshare(CLONE_NEWNET) != 0)
            return Errno("unshare(CLONE_NEWNET)");
        return LoopbackUp();
    }();
    return result;
}

ShareMount::~ShareMount()
{
    Unmount();
}

std::string ShareMount::MakeSmbServer(const std::string &workDir, const std::string &serverDir)
{
    if (geteuid() != 0)
        return "a samba server of the test's own needs root";
    if (FindProgram("smbd").empty())
        return "smbd is not installed (samba)";
    // Must come before Start: the server inherits the namespace, and the clients that Make starts
    // later from this thread find it there at 127.0.0.1.
    if (std::string reason = EnterPrivateNetwork(); !reason.empty())
        return reason;
    const std::string state = workDir + "/samba";
    for (const char *directory : {"", "/private", "/lock", "/state", "/cache", "/log"})
        MakeDir(state + directory);
    const std::string config = state + "/smb.conf";
    // The directories named here lie below `state`, apart from those of an installed samba. An
    // unknown user is mapped to the guest, whom the share admits, so no password database has to
    // be set up; files are then accessed as root.
    const std::string text = "[global]\n"
                             "  workgroup = TEST\n"
                             "  server role = standalone server\n"
                             "  interfaces = 127.0.0.1\n"
                             "  bind interfaces only = yes\n"
                             "  private dir = " + state + "/private\n"
                             "  lock directory = " + state + "/lock\n"
                             "  state directory = " + state + "/state\n"
                             "  cache directory = " + state + "/cache\n"
                             "  pid directory = " + state + "/lock\n"
                             "  ncalrpc dir = " + state + "/lock/ncalrpc\n"
                             "  log file = " + state + "/log/log.%m\n"
                             "  map to guest = Bad User\n"
                             "  guest account = root\n"
                             "  load printers = no\n"
                             "  disable spoolss = yes\n"
                             "[share]\n"
                             "  path = " + serverDir + "\n"
                             "  read only = no\n"
                             "  guest ok = yes\n"
                             "  force user = root\n";
    if (!WriteConfig(config, text, 0644))
        return Errno(config);
    // The server says when it serves through the notification socket of a service manager.
    // It runs in a process group of its own, which it signals as it ends.
    const std::string socketPath = state + "/notify";
    Fd notify(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path and its terminator must fit sun_path, 108 bytes on Linux, so 107 characters are the
    // most. The strcpy below relies on this test.
    if (socketPath.size() >= sizeof address.sun_path)
        return "the notification socket's path is too long";
    std::strcpy(address.sun_path, socketPath.c_str());
    // A socket file left by an earlier run would make bind fail. Binding comes before Start so
    // that the server's message finds a receiver.
    unlink(socketPath.c_str());
    if (notify.fd < 0 || bind(notify.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return Errno("the server's notification socket");
    const std::string log = state + "/smbd.log";
    std::string reason;
    m_server = Start({"smbd", "--foreground", "-s", config}, log, reason,
                     {"NOTIFY_SOCKET=" + socketPath});
    if (m_server < 0)
        return reason;
    if (std::string notReady = WaitForReady(notify.fd, m_server, log); !notReady.empty()) {
        StopServer();
        return notReady;
    }
    return {};
}

std::string ShareMount::Make(Kind kind, const std::string &workDir, const std::string &serverDir,
                             const std::vector<std::string> &mountPoints, const std::vector<std::string> &clientOptions)
{
    MakeDir(workDir);
    MakeDir(serverDir);
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return Errno("/dev/fuse");
    if (std::string reason = EnterPrivateMounts(); !reason.empty())
        return reason;
    std::vector<std::string> base;
    std::vector<std::string> environment;
    std::string below;
    switch (kind) {
    case Kind::Sshfs: {
        const std::string server = SftpServer();
        if (server.empty())
            return "no sftp-server (openssh-sftp-server)";
        // sshfs starts its "ssh" with the host and options; this one runs the server alone.
        const std::string ssh = workDir + "/ssh";
        // The script does not pass its arguments on, which drops the host and options. exec puts
        // the server in the shell's place on the pipes of sshfs, so "localhost" below is just a
        // name.
        if (!WriteConfig(ssh, "#!/bin/sh\nexec " + server + "\n", 0755))
            return Errno(ssh);
        base = {"sshfs", "-f", "-o", "ssh_command=" + ssh, "localhost:" + serverDir};
        break;
    }
    case Kind::Smb: {
        if (FindProgram("smbnetfs").empty())
            return "smbnetfs is not installed (smbnetfs)";
        if (std::string reason = MakeSmbServer(workDir, serverDir); !reason.empty())
            return reason;
        const std::string home = workDir + "/home";
        MakeDir(home);
        MakeDir(home + "/.smb");
        if (!WriteConfig(home + "/.smb/smbnetfs.conf", "auth \"guest\" \"\"\nsmb_query_browsers \"false\"\n", 0600))
            return Errno(home + "/.smb/smbnetfs.conf");
        // HOME makes smbnetfs read this configuration instead of one in the user's own home.
        environment = {"HOME=" + home};
        base = {"smbnetfs", "-f"};
        below = "/127.0.0.1/share";
        break;
    }
    case Kind::Bindfs:
        base = {"bindfs", "-f", serverDir};
        break;
    }
    for (size_t i = 0; i < mountPoints.size(); ++i) {
        MakeDir(mountPoints[i]);
        // For bindfs and the option attr_timeout=30 this becomes: bindfs -f serverDir -o
        // attr_timeout=30 mountPoint.
        std::vector<std::string> command = base;
        for (const std::string &option : clientOptions) {
            command.push_back("-o");
            command.push_back(option);
        }
        command.push_back(mountPoints[i]);
        pid_t client = -1;
        const std::string log = workDir + "/client" + std::to_string(i) + ".log";
        if (std::string reason = StartMountDaemon(command, mountPoints[i], log, client, environment);
            !reason.empty()) {
            Unmount();
            return reason;
        }
        // The three lists grow together, and only for a started client, so one index means the
        // same mount in each and Unmount can undo a partial Make.
        m_mountPoints.push_back(mountPoints[i]);
        m_clients.push_back(client);
        m_reached.push_back(mountPoints[i] + below);
        struct stat reached;
        // An SMB client can be mounted while its share cannot be reached; looking up the directory
        // through it shows that here.
        if (stat(m_reached.back().c_str(), &reached) != 0 || !S_ISDIR(reached.st_mode)) {
            // Built before Unmount, which clears m_reached and may change errno.
            std::string reason = Errno("reaching the share at " + m_reached.back());
            Unmount();
            return reason;
        }
    }
    return {};
}

void ShareMount::KillClient(size_t mount)
{
    // kill with -1 would signal every process it may, hence the test; at() throws for an index out
    // of range. The mount point stays in its list, so Unmount still handles the dead mount.
    if (m_clients.at(mount) > 0) {
        kill(m_clients[mount], SIGKILL);
        WaitFor(m_clients[mount], kStepTimeoutMs);
        m_clients[mount] = -1;
    }
}

void ShareMount::StopServer()
{
    if (m_server > 0) {
        // SIGTERM gives smbd the chance to end its own processes; SIGKILL follows if it takes
        // longer than kStepTimeoutMs. With m_server at -1 afterwards, a second call signals
        // nothing.
        kill(m_server, SIGTERM);
        if (WaitFor(m_server, kStepTimeoutMs) < 0) {
            kill(m_server, SIGKILL);
            WaitFor(m_server, kStepTimeoutMs);
        }
        m_server = -1;
    }
}

void ShareMount::Unmount()
{
    // The clients go before the server, since unmounting a share whose server is gone can hang.
    // Emptying the lists lets Unmount run again, as in the destructor, with nothing left to do.
    for (size_t i = 0; i < m_mountPoints.size(); ++i)
        StopMountDaemon(m_mountPoints[i], m_clients[i]);
    m_mountPoints.clear();
    m_clients.clear();
    m_reached.clear();
    StopServer();
}

} // namespace testsupport

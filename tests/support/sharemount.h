// Shares for the tests: a directory of the test's served as a network share and reached
// through mounts of it, each mount standing for a machine of its own, while the test writes
// to the served directory as the server's side would.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ShareMount {
public:
    enum class Kind {
        Sshfs,   // sshfs talking to a local sftp-server, without an ssh daemon
        Smb,     // a samba server of the test's own on 127.0.0.1, reached through smbnetfs
        Bindfs,  // bindfs, a FUSE mount of the directory with its own attribute cache
    };

    ShareMount() = default;
    ~ShareMount();
    ShareMount(const ShareMount &) = delete;
    ShareMount &operator=(const ShareMount &) = delete;

    // Serves serverDir (made if missing) and mounts it at each of the mount points (made if
    // missing), the client's own options (`-o` values such as "attr_timeout=30") given to
    // each mount. Working files go below workDir. Answers an empty string, or why the share
    // cannot be had here (a package missing, no FUSE, not root), for the test to skip with.
    std::string Make(Kind kind, const std::string &workDir, const std::string &serverDir,
                     const std::vector<std::string> &mountPoints, const std::vector<std::string> &clientOptions = {});
    // Where mount i shows the served directory: its mount point, or for SMB the share's
    // directory below it.
    const std::string &Reached(size_t mount) const { return m_reached.at(mount); }
    // Kills the daemon of mount i, as when the process behind a mount dies: the mount stays
    // and answers that it is no longer connected.
    void KillClient(size_t mount);
    // Stops the server (SMB), as when a share stops answering.
    void StopServer();
    void Unmount();

private:
    std::string MakeSmbServer(const std::string &workDir, const std::string &serverDir);

    std::vector<std::string> m_mountPoints;
    std::vector<std::string> m_reached;
    std::vector<pid_t> m_clients;
    pid_t m_server = -1;
};

// Puts the calling thread, and every process it starts from then on, in a network namespace
// of its own with its loopback up, so that a server of the test listens on its well-known
// port without meeting another test's. A second call does nothing. Answers an empty string or
// the reason it could not.
std::string EnterPrivateNetwork();

} // namespace testsupport

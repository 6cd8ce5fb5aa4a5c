// File systems of every common kind, made in an image file and mounted for the test alone:
// kernel file systems on a loop device, tmpfs, and FUSE file systems run by their daemons.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// How one kind of file system is made and mounted.
struct FileSystemKind {
    enum class Driver { Kernel, Fuse };
    Driver driver;
    // The kernel's name of the type (in /proc/filesystems); for FUSE, "fuse".
    const char *kernelType;
    // The command that makes the file system; the image path is added at its end. Empty
    // where nothing is made (tmpfs).
    std::vector<std::string> make;
    // Kernel: the mount's data string. FUSE: the daemon's command, to run in the
    // foreground; the image (or its loop device) and the mount point are added at its end.
    std::string kernelOptions;
    std::vector<std::string> daemon;
    // The FUSE daemon takes a block device, not an image file.
    bool daemonNeedsDevice = false;
    // The size of the image, or tmpfs's size limit.
    int sizeMiB = 64;
    // The Debian package that brings the commands, for the reason of a skip.
    const char *package = "";
};

// Puts this process in a mount namespace of its own, so that everything it mounts is seen
// by it and its children only and goes when they end, however they end. Must run while the
// process has one thread; a second call does nothing. Answers an empty string or the
// reason it could not.
std::string EnterPrivateMounts();

// One file system, made below a directory of the test and mounted there. Unmounted and
// its loop device and daemon gone when the object goes, whatever the test did.
class ScratchMount {
public:
    ScratchMount() = default;
    ~ScratchMount();
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    // Makes the file system in an image below workDir and mounts it at mountPoint (made if
    // missing). Answers an empty string, or why the file system cannot be had here.
    std::string Make(const FileSystemKind &kind, const std::string &workDir, const std::string &mountPoint);
    // Unmounts and mounts the same file system again, so that nothing the kernel or the
    // daemon kept in memory is seen afterwards (tmpfs, which lives in memory, is remounted
    // in place). Answers an empty string or what failed.
    std::string Remount();
    void Unmount();

private:
    bool InMemory() const;
    std::string Mount(unsigned long flags = 0);

    const FileSystemKind *m_kind = nullptr;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_log;
    bool m_mounted = false;
    pid_t m_daemon = -1;
};

} // namespace testsupport

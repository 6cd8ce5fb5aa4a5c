// Scratch file systems for the tests: images made with each file system's own tools,
// mounted on a loop device, as tmpfs, or through a FUSE daemon kept in the foreground as a
// child that ends with the test.
#include "scratchmount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "daemons.h"
#include "tempdrive.h"

namespace testsupport {

namespace {

// Matches the end of a line, since "nodev" may stand before the name. The list holds the drivers
// registered at the moment, so one in a module not yet loaded counts as missing.
bool KernelHas(const std::string &type)
{
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line)) {
        // The size is tested first because the subtraction would wrap on a shorter line. A
        // separator must precede the name: "devtmpfs" also ends in "tmpfs", but after a 'v'.
        if (line.size() >= type.size() + 1 && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line[line.size() - type.size() - 1] == '\t' || line[line.size() - type.size() - 1] == ' '))
            return true;
    }
    return false;
}

// Attaches the image to a free loop device that detaches itself once nothing holds it
// open any more. Answers an empty string or why not; `device` is held open.
std::string AttachLoop(const std::string &image, Fd &device, std::string &devicePath)
{
    Fd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (control.fd < 0)
        return Errno("/dev/loop-control");
    Fd backing(open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (backing.fd < 0)
        return Errno(image);
    // Another test may take the same free device first: then ask again.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int number = ioctl(control.fd, LOOP_CTL_GET_FREE);
        if (number < 0)
            return Errno("LOOP_CTL_GET_FREE");
        devicePath = "/dev/loop" + std::to_string(number);
        device.Reset(open(devicePath.c_str(), O_RDWR | O_CLOEXEC));
        if (device.fd < 0)
            return Errno(devicePath);
        struct loop_config config = {};
        config.fd = static_cast<__u32>(backing.fd);
        // LOOP_CONFIGURE sets the backing file and this flag in one step, so the device is at no
        // moment attached without it. The kernel keeps its own reference to the image, so
        // `backing` may close on return.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(device.fd, LOOP_CONFIGURE, &config) == 0)
            return {};
        if (errno != EBUSY)
            return Errno("LOOP_CONFIGURE " + devicePath);
    }
    return "no free loop device";
}

} // namespace

std::string EnterPrivateMounts()
{
    // The initializer runs once; later calls answer its result, a failure too.
    static std::string result = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return Errno("unshare(CLONE_NEWNS)");
        // A new namespace copies the propagation of the old one: where "/" is shared, mounts made
        // here would otherwise show up outside.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("making the mounts private");
        return std::string();
    }();
    return result;
}

ScratchMount::~ScratchMount()
{
    Unmount();
}

std::string ScratchMount::Make(const FileSystemKind &kind, const std::string &workDir, const std::string &mountPoint)
{
    // Only the address is kept, so the kind must outlive this object: Mount reads it again at each
    // Remount.
    m_kind = &kind;
    m_mountPoint = mountPoint;
    m_image = workDir + "/image";
    m_log = workDir + "/log";
    MakeDir(workDir);
    MakeDir(mountPoint);
    const std::string type = kind.driver == FileSystemKind::Driver::Fuse ? "fuse" : kind.kernelType;
    if (!KernelHas(type))
        return "the kernel has no " + type + " driver";
    if (kind.driver == FileSystemKind::Driver::Fuse && access("/dev/fuse", R_OK | W_OK) != 0)
        return Errno("/dev/fuse");
    if (!kind.make.empty()) {
        Fd image(open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The cast comes before the shift because 2048 MiB is already 2^31 bytes, more than a
        // 32-bit int holds. The default of 64 gives 67108864.
        if (image.fd < 0 || ftruncate(image.fd, off_t(kind.sizeMiB) << 20) != 0)
            return Errno(m_image);
        std::vector<std::string> command = kind.make;
        command.push_back(m_image);
        if (std::string reason = Run(command, m_log); !reason.empty())
            return reason + " (" + kind.package + ")";
    }
    std::string reason = Mount();
    return reason.empty() || !*kind.package ? reason : reason + " (" + kind.package + ")";
}

bool ScratchMount::InMemory() const
{
    return m_kind->driver == FileSystemKind::Driver::Kernel && m_kind->make.empty();
}

// `flags` reaches the in-memory mount alone. m_mounted is set after a success and not cleared on
// failure, so a failed MS_REMOUNT leaves it true and the destructor still unmounts.
std::string ScratchMount::Mount(unsigned long flags)
{
    const FileSystemKind &kind = *m_kind;
    if (InMemory()) {
        std::string options = "size=" + std::to_string(kind.sizeMiB) + "m";
        if (!kind.kernelOptions.empty())
            options += "," + kind.kernelOptions;
        if (mount(kind.kernelType, m_mountPoint.c_str(), kind.kernelType, flags, options.c_str()) != 0)
            return Errno(std::string("mounting ") + kind.kernelType);
        m_mounted = true;
        return {};
    }
    // Declared out here so that the loop device stays open until the mount is made: closed sooner,
    // it would detach itself.
    Fd device;
    std::string devicePath;
    if (kind.driver == FileSystemKind::Driver::Kernel || kind.daemonNeedsDevice) {
        if (std::string reason = AttachLoop(m_image, device, devicePath); !reason.empty())
            return reason;
    }
    if (kind.driver == FileSystemKind::Driver::Kernel) {
        if (mount(devicePath.c_str(), m_mountPoint.c_str(), kind.kernelType, 0, kind.kernelOptions.c_str()) != 0)
            return Errno(std::string("mounting ") + kind.kernelType + " from " + devicePath);
        m_mounted = true;
        return {};
    }
    std::vector<std::string> command = kind.daemon;
    command.push_back(kind.daemonNeedsDevice ? devicePath : m_image);
    command.push_back(m_mountPoint);
    if (std::string reason = StartMountDaemon(command, m_mountPoint, m_log, m_daemon); !reason.empty())
        return reason;
    m_mounted = true;
    return {};
}

std::string ScratchMount::Remount()
{
    // A file system in memory holds its files only while mounted: it is mounted anew in
    // place.
    if (InMemory())
        return Mount(MS_REMOUNT);
    // The image file stays, so the same files come back, perhaps through a loop device of another
    // number.
    Unmount();
    return Mount();
}

void ScratchMount::Unmount()
{
    // Kernel mounts come through here too, with m_daemon still -1. The flag makes a second call,
    // such as the destructor's after an explicit Unmount, do nothing.
    if (m_mounted)
        StopMountDaemon(m_mountPoint, m_daemon);
    m_mounted = false;
}

} // namespace testsupport

// The xfs file system of the runs that ask for one: an image file on the disk of the data,
// formatted, attached to a loop device and mounted for as long as the runs last.
#include "bench.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;

namespace {

// Room for the largest dataset (2 GiB with its copy) and every other one kept beside it.
constexpr off_t kImageBytes = off_t(6) * 1024 * MiB;

std::string Trimmed(const std::string &text)
{
    size_t end = text.find_last_not_of(" \t\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Whether the loop device writes through to the file below it, past the page cache, as a
// disk of its own would: the kernel says so in the device's attributes.
bool WritesThrough(const std::string &device)
{
    std::ifstream dio("/sys/block/" + fs::path(device).filename().string() + "/loop/dio");
    int value = 0;
    return dio >> value && value == 1;
}

} // namespace

bool MountXfsImage(const std::string &base, LoopImage &image, std::string &why)
{
    if (geteuid() != 0) {
        why = "making and mounting a loop image needs root";
        return false;
    }
    for (const char *tool : {"mkfs.xfs", "losetup", "mount", "umount"}) {
        if (!OnPath(tool)) {
            why = std::string(tool) + " is not installed (the packages xfsprogs and mount have it)";
            return false;
        }
    }
    std::string folder = base + "/synchbench-xfs.XXXXXX";
    if (!mkdtemp(folder.data())) {
        why = "cannot make a folder in " + base;
        return false;
    }
    image = LoopImage{folder, folder + "/xfs.img", "", folder + "/mnt"};
    auto giveUp = [&](const std::string &reason) {
        UnmountImage(image);
        why = reason;
        return false;
    };
    // The image takes its room on the disk at once, so that a run cannot meet a full disk
    // below the file system it measures.
    int fd = open(image.image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : posix_fallocate(fd, 0, kImageBytes);
    if (fd >= 0)
        close(fd);
    if (error != 0)
        return giveUp("no image of 6 GiB can be made in " + base + ": " + std::strerror(error));
    // -K: no discard, which would give the room back to the disk.
    if (!TryRun({"mkfs.xfs", "-q", "-f", "-K", image.image}))
        return giveUp("mkfs.xfs failed on " + image.image);
    // Direct I/O where the loop device can have it: the image's writes then reach the disk as
    // those of a partition would, not through a second page cache.
    std::string output;
    if (!RunForOutput({"losetup", "--find", "--show", "--direct-io=on", image.image}, output) &&
        !RunForOutput({"losetup", "--find", "--show", image.image}, output))
        return giveUp("no loop device could be attached to " + image.image);
    image.device = Trimmed(output);
    image.directIo = WritesThrough(image.device);
    fs::create_directories(image.mountPoint);
    if (!TryRun({"mount", image.device, image.mountPoint}))
        return giveUp("the image could not be mounted on " + image.mountPoint);
    image.mounted = true;
    return true;
}

// Unmounts and detaches what was made, then removes the folder, but only once nothing is
// mounted in it any more, so that nothing is removed through a mount.
void UnmountImage(const LoopImage &image)
{
    if (image.mounted && !TryRun({"umount", image.mountPoint}) && !TryRun({"umount", "-l", image.mountPoint})) {
        std::fprintf(stderr, "synchbench: %s stays mounted; unmount it and remove %s by hand\n",
                     image.mountPoint.c_str(), image.folder.c_str());
        return;
    }
    if (!image.device.empty())
        TryRun({"losetup", "-d", image.device});
    if (!image.folder.empty()) {
        std::error_code ignored;
        fs::remove_all(image.folder, ignored);
    }
}

} // namespace bench

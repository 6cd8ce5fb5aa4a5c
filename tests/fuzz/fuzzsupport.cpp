// Temporary directories and host files for the fuzz targets.
#include "fuzzsupport.h"

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

namespace {

std::vector<std::string> &Directories()
{
    static std::vector<std::string> directories;
    return directories;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void RemoveDirectories()
{
    // Depth first, so each directory is already empty when remove reaches it; links are removed,
    // not followed.
    for (const auto &directory : Directories())
        nftw(directory.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

std::string MakeTempDir()
{
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/os2fuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so templ then holds the real path.
    if (!mkdtemp(templ.data()))
        Fail("mkdtemp");
    // Registered once, after Directories() has built its vector: exit work runs in reverse order,
    // so the handler still finds the vector alive.
    if (Directories().empty())
        atexit(RemoveDirectories);
    Directories().push_back(templ);
    return templ;
}

void WriteHostFile(const std::string &path, const uint8_t *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("open for writing");
    // write may take fewer bytes than asked, so the loop resumes at done; size 0 leaves an empty
    // file.
    for (size_t done = 0; done < size;) {
        ssize_t written = write(fd, data + done, size - done);
        if (written <= 0)
            Fail("write");
        done += static_cast<size_t>(written);
    }
    close(fd);
}

void Fail(const char *what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    // abort runs no atexit handlers, so the temporary directories stay.
    abort();
}

} // namespace fuzzsupport

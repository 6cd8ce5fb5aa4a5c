// The entries of a host directory, read straight from the kernel.
#include "cpprivate.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>

namespace os2cp {

// The kernel's records are read in blocks into a buffer of our own: a read through the C
// library's directory stream would first examine the descriptor three times, which a walk
// pays for every directory of a tree.
int ReadHostEntries(int fd, std::vector<HostDirEntry> &out)
{
    alignas(8) char block[32 * 1024];
    for (;;) {
        const ssize_t length = RetryEintr([&] { return getdents64(fd, block, sizeof block); });
        if (length < 0)
            return errno;
        if (length == 0)
            return 0;
        for (ssize_t at = 0; at < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(block + at);
            out.push_back({entry->d_name, entry->d_type});
            at += entry->d_reclen;
        }
    }
}

}  // namespace os2cp

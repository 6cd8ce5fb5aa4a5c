// Resolutions kept while the directories they went through keep their names.
//
// Resolving a path looks each component up in its directory's listing and stats the host
// path reached so far, so a path of n components costs n + 1 stats from the drive's root. A
// walk resolves each pair of its sides several times in a pass (qualified, identified,
// listed), deep in the tree. Where every directory on the way was looked up in a listing that
// a watch keeps current, the kernel reports every name created, removed or renamed in any of
// them; while it reports none (ListingChanges stands still), each lookup would find what it
// found before. One stat of the host path then tells whether it still leads to the directory
// reached, which covers what the watches do not see (a mount put over a directory on the
// way); any difference, or any report, and the path is resolved again from the root.
#include "cpprivate.h"

#include <fcntl.h>
#include <mutex>

namespace os2cp {

namespace {

struct Remembered {
    int drive = -1;
    std::string root;
    std::vector<std::string> components;  // the first `count` components of the path
    uint64_t changes = 0;
    ResolvedDirectory resolved;
    struct stat identity = {};
};

// Enough for a walk: each pass resolves its two sides, their parents and the current
// directory of each drive, and remembers new ones for every side it reaches. With eight, the
// passes of siblings took every slot before a pass came back to a parent's resolution, and
// most passes resolved a side again from the drive's root.
constexpr size_t kRemembered = 32;

struct Resolutions {
    std::mutex lock;
    Remembered kept[kRemembered];
    size_t next = 0;
};

Resolutions &TheResolutions()
{
    static Resolutions *resolutions = new Resolutions;
    return *resolutions;
}

// Whether a remembered resolution is of the path's first components, up to `count`.
bool OnPath(const Remembered &remembered, const PlatformPath &path, size_t count, const std::string &root)
{
    if (remembered.drive != path.drive || remembered.components.empty() || remembered.components.size() > count ||
        remembered.root != root)
        return false;
    // From the last component back: the paths of a walk share their first components, and
    // differ in their last.
    for (size_t i = remembered.components.size(); i-- > 0;) {
        if (remembered.components[i] != path.components[i])
            return false;
    }
    return true;
}

}  // namespace

size_t RecallResolution(const PlatformPath &path, size_t count, const std::string &root, uint64_t changes,
                        ResolvedDirectory &out, struct stat &directoryStat)
{
    ResolvedDirectory resolved;
    struct stat identity;
    size_t recalled = 0;
    {
        Resolutions &resolutions = TheResolutions();
        std::lock_guard guard(resolutions.lock);
        const Remembered *longest = nullptr;
        for (const Remembered &remembered : resolutions.kept) {
            if (remembered.changes == changes && OnPath(remembered, path, count, root) &&
                (!longest || remembered.components.size() > longest->components.size()))
                longest = &remembered;
        }
        if (!longest)
            return 0;
        recalled = longest->components.size();
        resolved = longest->resolved;
        identity = longest->identity;
    }
    struct stat now;
    if (StatFresh(AT_FDCWD, resolved.hostPath.c_str(), 0, now) != 0 || !S_ISDIR(now.st_mode) ||
        !SameFile(now, identity))
        return 0;
    out = std::move(resolved);
    directoryStat = now;
    return recalled;
}

void RememberResolution(const PlatformPath &path, size_t count, const std::string &root, uint64_t changes,
                        const ResolvedDirectory &resolved, const struct stat &directoryStat)
{
    Resolutions &resolutions = TheResolutions();
    std::lock_guard guard(resolutions.lock);
    Remembered *slot = nullptr;
    for (Remembered &remembered : resolutions.kept) {
        if (remembered.components.size() == count && OnPath(remembered, path, count, root)) {
            slot = &remembered;
            break;
        }
    }
    if (!slot) {
        slot = &resolutions.kept[resolutions.next];
        resolutions.next = (resolutions.next + 1) % kRemembered;
    }
    slot->drive = path.drive;
    slot->root = root;
    slot->components.assign(path.components.begin(), path.components.begin() + static_cast<ptrdiff_t>(count));
    slot->changes = changes;
    slot->resolved = resolved;
    slot->identity = directoryStat;
}

}  // namespace os2cp

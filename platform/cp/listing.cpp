// The listings of host directories that resolution and searches share, kept current by the kernel.
#include "cpprivate.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace os2cp {

namespace {

// The listing cache.
//
// Resolving a name needs, for its case-folded form, the first host name in byte order that
// folds alike, so the names of each directory are kept in a listing, grouped by their folded
// form. A listing must stay right while this process and others add, remove and rename names,
// and keeping it right must not cost a read of the whole directory per change.
//
// A directory's stamps cannot keep it right at that cost: its modification and change times
// say when the last change was made, not how many changes there were nor whose, so after a
// change of this process a change of another one made in the same moment would go unseen,
// and the listing could only be read again after every change of our own. The kernel tells
// instead. A notification watch on the directory, set before the directory is read, reports
// every name created, removed or renamed in it from then on, by this process or any other. A
// watched listing stays in the cache as long as its watch lasts; each name reported is marked
// unsure and looked up by itself (one lstat) the next time the listing is used, so a change
// costs O(1) whoever made it. The names are looked up rather than the reports replayed because
// the order of the reports does not always give the outcome (a rename that exchanges two
// names reports each as gone, then as come). On a file system that folds case itself a name
// is found under any spelling and never has a twin, so there the last spelling reported that
// is still found is the one kept. Pending reports are read under the cache's lock before
// every use of a listing; a change whose call has returned has queued its report by then, so
// a listing in use is as current as one read at that moment. When the queue of reports
// overflows, or a watch ends (the directory removed, moved or unmounted), the listings
// concerned are dropped and read again at their next use; so is a listing with more unsure
// names than a new read would cost.
//
// Where no watch can be had, or where the file system can change without this kernel seeing
// it (network shares, file systems in user space), a listing is tied to the directory's
// identity and stamps and read again whenever they moved, our own changes included. Those
// stamps are the ones the file system holds now, never the kernel's cache of a share's
// attributes (StatFresh), so that a name made on the server or through another mount is seen
// at the very next use. On a share they are the server's stamps, and where its change time
// follows the modification time (sshfs, SMB), a change after which a tool sets the
// directory's modification time back stays unseen until the directory changes again.
//
// A file system may fold more letters than the platform does (exFAT and NTFS fold e acute
// with E acute). A listing therefore also finds its groups by the wider fold of every
// letter with two cases, and a name that the platform's rule leaves unmatched reaches the
// listed name that the host holds it as (see LookupNameIn in paths.cpp), never a second name
// beside it.

// The nameable names of one host directory, grouped by their folded form, each group in
// byte order: its first name is the visible one. Where the file system folds case itself, a
// group holds one name, the last one added. The groups whose names hold letters beyond a to z
// that have two cases are also found by their wider fold (FoldEveryCase), so that a spelling
// which the file system may hold as one of them is looked up in O(1).
class Listing {
public:
    explicit Listing(bool foldsCase = false) : m_foldsCase(foldsCase) {}

    void Add(const std::string &host)
    {
        std::string cp437;
        if (host == "." || host == ".." || !NameableHostName(host, cp437))
            return;
        auto [it, added] = m_groups.try_emplace(FoldName(host));
        std::vector<DirectoryName> &group = it->second;
        if (group.empty())
            AddWider(cp437, it->first);
        if (m_foldsCase && !group.empty()) {
            group.front() = DirectoryName{host, std::move(cp437)};
            return;
        }
        auto at = Position(group, host);
        if (at != group.end() && at->host == host)
            return;
        group.insert(at, DirectoryName{host, std::move(cp437)});
        ++m_size;
    }

    // Removes a name that is gone; where the file system folds case, no spelling of it is left.
    void Remove(const std::string &host)
    {
        auto it = m_groups.find(FoldName(host));
        if (it == m_groups.end())
            return;
        std::vector<DirectoryName> &group = it->second;
        if (m_foldsCase) {
            m_size -= group.size();
            EraseGroup(it);
            return;
        }
        auto at = Position(group, host);
        if (at == group.end() || at->host != host)
            return;
        if (group.size() == 1) {
            --m_size;
            EraseGroup(it);
            return;
        }
        group.erase(at);
        --m_size;
    }

    // The visible name of a folded host name, or null.
    const DirectoryName *Visible(const std::string &folded) const
    {
        auto it = m_groups.find(folded);
        return it == m_groups.end() ? nullptr : &it->second.front();
    }

    // The visible names of the groups whose wider fold is the one given.
    std::vector<std::string> VisibleByWiderFold(const std::string &wider) const
    {
        std::vector<std::string> names;
        auto it = m_wider.find(wider);
        if (it == m_wider.end())
            return names;
        for (const std::string &folded : it->second)
            names.push_back(Visible(folded)->host);
        return names;
    }

    void AppendVisible(std::vector<DirectoryName> &out) const
    {
        for (const auto &[folded, group] : m_groups)
            out.push_back(group.front());
    }

    size_t Size() const { return m_size; }

private:
    static std::vector<DirectoryName>::iterator Position(std::vector<DirectoryName> &group, const std::string &host)
    {
        return std::lower_bound(group.begin(), group.end(), host,
                                [](const DirectoryName &name, const std::string &key) { return name.host < key; });
    }

    void AddWider(const std::string &cp437, const std::string &folded)
    {
        std::string wider;
        if (FoldEveryCase(cp437, wider))
            m_wider[wider].push_back(folded);
    }

    void EraseGroup(std::unordered_map<std::string, std::vector<DirectoryName>>::iterator group)
    {
        std::string wider;
        if (FoldEveryCase(group->second.front().cp437, wider)) {
            auto it = m_wider.find(wider);
            std::erase(it->second, group->first);
            if (it->second.empty())
                m_wider.erase(it);
        }
        m_groups.erase(group);
    }

    bool m_foldsCase;
    std::unordered_map<std::string, std::vector<DirectoryName>> m_groups;
    // Wider fold -> the folded forms of the groups that fold so.
    std::unordered_map<std::string, std::vector<std::string>> m_wider;
    size_t m_size = 0;
};

struct DirectoryKey {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryKey &other) const = default;
};

struct DirectoryKeyHash {
    size_t operator()(const DirectoryKey &key) const
    {
        return std::hash<ino_t>()(key.inode) ^ (std::hash<dev_t>()(key.device) << 1);
    }
};

struct CachedListing {
    Listing listing;
    int watch = -1;                   // the watch that keeps it current, or -1
    std::vector<std::string> unsure;  // names reported since it was last used, in order
    struct timespec modified = {};    // without a watch: the stamps it was read at
    struct timespec changed = {};
};

// A listing being read under a new watch: the names reported meanwhile, and whether the
// watch ended or reports were lost before the listing could be kept.
struct Reader {
    int watch = -1;
    std::vector<std::string> unsure;
    bool lost = false;
};

constexpr size_t kMaxCachedListings = 256;
// A listing is read again rather than looked up name by name beyond this many unsure names
// (or half its size, when that is more).
constexpr size_t kMinUnsureLimit = 64;
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;


// The listings of the process. Any thread that resolves or searches uses them: every member
// is read and changed under the lock alone, the reports of the kernel included.
struct ListingCache {
    std::mutex lock;
    bool notifyOpened = false;
    int notify = -1;
    std::unordered_map<DirectoryKey, CachedListing, DirectoryKeyHash> listings;
    std::unordered_map<int, DirectoryKey> watched;
    std::vector<Reader *> readers;
    // Moves whenever a watched listing may have changed or was dropped, for what is kept
    // while no listing changes (RecallResolution).
    uint64_t changes = 0;
    alignas(struct inotify_event) char reports[16 * 1024];
};

// Never destroyed, for threads that resolve names while the process ends.
ListingCache &TheCache()
{
    static ListingCache *cache = new ListingCache;
    return *cache;
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The coarsest steps in which a file system stamps a change to a directory: two seconds
// (FAT). A change made after a listing was read can carry the stamp the directory already
// had while the read lies within that step of it.
constexpr time_t kCoarsestStamp = 2;

// Whether a directory's stamp tells every later change apart from it. A stamp at the
// epoch is none (the root of a FAT file system keeps no stamp and never changes it, nor does
// an SMB share's own directory under smbnetfs). The stamp is the one the file system holds
// now (StatFresh); a share's comes from its server's clock, which is taken to agree with
// this machine's within the step (sshfs stamps whole seconds).
bool Settled(const struct timespec &stamp, const struct timespec &readStart)
{
    if (stamp.tv_sec == 0 && stamp.tv_nsec == 0)
        return false;
    const struct timespec stepLater = {stamp.tv_sec + kCoarsestStamp, stamp.tv_nsec};
    return Before(stepLater, readStart);
}

// The following run with the cache's lock held.

// The descriptor that reports come through, opened at the first use; -1 when there is none.
int NotifyDescriptor(ListingCache &cache)
{
    if (!cache.notifyOpened) {
        cache.notifyOpened = true;
        cache.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return cache.notify;
}

// Drops what a watch kept current; a reader under it can no longer keep its listing.
void ForgetWatch(ListingCache &cache, int watch, bool removeWatch)
{
    ++cache.changes;
    for (Reader *reader : cache.readers) {
        if (reader->watch == watch)
            reader->lost = true;
    }
    auto it = cache.watched.find(watch);
    if (it == cache.watched.end())
        return;
    cache.listings.erase(it->second);
    cache.watched.erase(it);
    if (removeWatch)
        inotify_rm_watch(cache.notify, watch);
}

void ForgetEverything(ListingCache &cache)
{
    std::vector<int> watches;
    for (const auto &[watch, key] : cache.watched)
        watches.push_back(watch);
    for (int watch : watches)
        ForgetWatch(cache, watch, true);
    cache.listings.clear();
    ++cache.changes;
}

// Removes a reader's watch when no listing and no other reader uses it.
void ReleaseWatch(ListingCache &cache, int watch)
{
    if (watch < 0 || cache.watched.count(watch))
        return;
    for (const Reader *reader : cache.readers) {
        if (reader->watch == watch)
            return;
    }
    inotify_rm_watch(cache.notify, watch);
}

void TakeReport(ListingCache &cache, const struct inotify_event &report)
{
    ++cache.changes;
    if (report.mask & IN_Q_OVERFLOW) {
        for (Reader *reader : cache.readers)
            reader->lost = true;
        ForgetEverything(cache);
        return;
    }
    if (report.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        ForgetWatch(cache, report.wd, !(report.mask & IN_IGNORED));
        return;
    }
    if (report.len == 0)
        return;
    const std::string name = report.name;
    for (Reader *reader : cache.readers) {
        if (reader->watch == report.wd)
            reader->unsure.push_back(name);
    }
    auto it = cache.watched.find(report.wd);
    if (it == cache.watched.end())
        return;
    auto listing = cache.listings.find(it->second);
    if (listing == cache.listings.end())
        return;
    CachedListing &cached = listing->second;
    cached.unsure.push_back(name);
    if (cached.unsure.size() > std::max(kMinUnsureLimit, cached.listing.Size() / 2))
        ForgetWatch(cache, report.wd, true);
}

// The longest report the kernel queues: its record and a name of the longest length.
constexpr size_t kLongestReport = sizeof(struct inotify_event) + NAME_MAX + 1;

// Whether the calling thread is within one platform call's use of the listings
// (ReportsTakenOnce), and whether it took the reports there already.
thread_local bool t_withinCall = false;
thread_local bool t_takenWithinCall = false;

// Takes every pending report. A read hands over every report that fits, so one that left
// room for the longest report found the queue empty behind what it took, and no further
// read is made to be told so. Within one platform call the reports are taken once, unless
// `always` (a listing read under a new watch takes the reports of its read itself).
void TakeReports(ListingCache &cache, bool always = false)
{
    if (cache.notify < 0)
        return;
    if (t_withinCall) {
        if (t_takenWithinCall && !always)
            return;
        t_takenWithinCall = true;
    }
    for (;;) {
        ssize_t length = RetryEintr([&] { return read(cache.notify, cache.reports, sizeof cache.reports); });
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto *report = reinterpret_cast<const struct inotify_event *>(cache.reports + at);
            TakeReport(cache, *report);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + report->len);
        }
        if (static_cast<size_t>(length) + kLongestReport <= sizeof cache.reports)
            return;
    }
}

// Looks up each unsure name on its own, in the order reported; false when one cannot be told.
bool Settle(Listing &listing, std::vector<std::string> &unsure, const std::string &hostDir)
{
    for (const std::string &name : unsure) {
        struct stat entryStat;
        const int error = StatFresh(AT_FDCWD, HostJoin(hostDir, name).c_str(), AT_SYMLINK_NOFOLLOW, entryStat);
        if (error == 0)
            listing.Add(name);
        else if (error == ENOENT)
            listing.Remove(name);
        else
            return false;
    }
    unsure.clear();
    return true;
}

// The cached listing of a directory when it is still current, brought up to date; else null.
const Listing *CurrentListing(ListingCache &cache, const std::string &hostDir, const struct stat &directoryStat,
                              bool &watched)
{
    TakeReports(cache);
    auto it = cache.listings.find({directoryStat.st_dev, directoryStat.st_ino});
    if (it == cache.listings.end())
        return nullptr;
    CachedListing &cached = it->second;
    if (cached.watch < 0) {
        if (SameTime(cached.modified, directoryStat.st_mtim) && SameTime(cached.changed, directoryStat.st_ctim))
            return &cached.listing;
        cache.listings.erase(it);
        return nullptr;
    }
    if (Settle(cached.listing, cached.unsure, hostDir)) {
        watched = true;
        return &cached.listing;
    }
    ForgetWatch(cache, cached.watch, true);
    return nullptr;
}

// Keeps a listing read just now, when it can be kept current. A listing read without a
// watch within the coarsest stamp step of the directory's last change may miss an entry made
// under the same stamp, so it is not kept. Answers the listing to use, and whether a watch
// keeps it current.
const Listing *Keep(ListingCache &cache, const DirectoryKey &key, CachedListing &fresh, Reader &reader,
                    const struct stat &directoryStat, const struct timespec &readStart, const std::string &hostDir,
                    bool &watched)
{
    if (reader.watch < 0) {
        if (!Settled(directoryStat.st_mtim, readStart) || !Settled(directoryStat.st_ctim, readStart))
            return &fresh.listing;
        fresh.modified = directoryStat.st_mtim;
        fresh.changed = directoryStat.st_ctim;
    } else {
        if (!Settle(fresh.listing, reader.unsure, hostDir))
            reader.lost = true;
        if (reader.lost)
            return &fresh.listing;
        fresh.watch = reader.watch;
    }
    auto old = cache.listings.find(key);
    if (old != cache.listings.end()) {
        if (old->second.watch >= 0 && old->second.watch != fresh.watch)
            ForgetWatch(cache, old->second.watch, true);
    } else if (cache.listings.size() >= kMaxCachedListings) {
        ForgetEverything(cache);
    }
    if (fresh.watch >= 0)
        cache.watched[fresh.watch] = key;
    CachedListing &kept = cache.listings[key] = std::move(fresh);
    watched = kept.watch >= 0;
    return &kept.listing;
}

// Reads a host directory and runs `use` on its listing under the cache's lock, keeping the
// listing when it can be kept current (then `watched` tells whether a watch keeps it so).
// Answers 0 or the host error.
template <typename Use>
int ReadListing(ListingCache &cache, const std::string &hostDir, bool &watched, const Use &use)
{
    // The coarse clock is the one the file systems stamp changes with.
    struct timespec readStart;
    clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
    Descriptor fd(RetryEintr([&] { return open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0)
        return errno;
    struct stat directoryStat;
    if (int error = StatFresh(fd.get(), "", AT_EMPTY_PATH, directoryStat))
        return error;
    const FileSystemRules rules = RulesOf(fd.get(), directoryStat.st_dev);
    // The watch comes first: every change from here on is reported, so that a change made
    // while the directory is read cannot be missed.
    Reader reader;
    if (rules.changesSeenHere) {
        std::lock_guard guard(cache.lock);
        int notify = NotifyDescriptor(cache);
        if (notify >= 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            reader.watch = inotify_add_watch(notify, self.c_str(), kWatchMask);
            if (reader.watch >= 0)
                cache.readers.push_back(&reader);
        }
    }
    CachedListing fresh;
    fresh.listing = Listing(rules.foldsCase);
    std::vector<HostDirEntry> entries;
    const int error = ReadHostEntries(fd.get(), entries);
    for (const HostDirEntry &entry : entries)
        fresh.listing.Add(entry.host);
    fd.reset();

    std::lock_guard guard(cache.lock);
    if (reader.watch >= 0) {
        TakeReports(cache, true);
        cache.readers.erase(std::find(cache.readers.begin(), cache.readers.end(), &reader));
    }
    if (error == 0)
        use(*Keep(cache, {directoryStat.st_dev, directoryStat.st_ino}, fresh, reader, directoryStat, readStart,
                  hostDir, watched));
    if (reader.lost || error != 0)
        ReleaseWatch(cache, reader.watch);
    return error;
}

// Runs `use` on the current listing of a host directory whose stat is known, under the
// cache's lock: the cached one when it is still current, else one read now; `watched` tells
// whether a watch keeps it current. Answers 0 or the host error of the read.
template <typename Use>
int WithListing(const std::string &hostDir, const struct stat &directoryStat, bool &watched, const Use &use)
{
    ListingCache &cache = TheCache();
    watched = false;
    {
        std::lock_guard guard(cache.lock);
        if (const Listing *listing = CurrentListing(cache, hostDir, directoryStat, watched)) {
            use(*listing);
            return 0;
        }
    }
    return ReadListing(cache, hostDir, watched, use);
}

}  // namespace

ReportsTakenOnce::ReportsTakenOnce() : m_outermost(!t_withinCall)
{
    t_withinCall = true;
}

ReportsTakenOnce::~ReportsTakenOnce()
{
    if (m_outermost) {
        t_withinCall = false;
        t_takenWithinCall = false;
    }
}

// The watches go before the process ends: the kernel tears down the watches that a process
// leaves at its exit one after another while the exit waits, where a watch removed before
// is torn down apart from it. The lock is not waited for: a thread that holds it at the end
// of the process keeps its watches.
void EndListings()
{
    ListingCache &cache = TheCache();
    std::unique_lock guard(cache.lock, std::try_to_lock);
    if (!guard.owns_lock() || cache.notify < 0)
        return;
    for (const auto &[watch, key] : cache.watched)
        inotify_rm_watch(cache.notify, watch);
    cache.watched.clear();
    cache.listings.clear();
}

uint64_t ListingChanges()
{
    ListingCache &cache = TheCache();
    std::lock_guard guard(cache.lock);
    TakeReports(cache);
    return cache.changes;
}

int LookUpListed(const std::string &hostDir, const struct stat &directoryStat, const std::string &folded,
                 const std::string *wider, ListedName &out)
{
    return WithListing(hostDir, directoryStat, out.watched, [&](const Listing &listing) {
        const DirectoryName *visible = listing.Visible(folded);
        out.found = visible != nullptr;
        if (out.found)
            out.host = visible->host;
        else if (wider)
            out.alike = listing.VisibleByWiderFold(*wider);
    });
}

USHORT SearchedNames(int fd, const std::string &hostDir, const struct stat &directoryStat,
                     std::vector<DirectoryName> &out)
{
    ListingCache &cache = TheCache();
    {
        std::lock_guard guard(cache.lock);
        bool watched = false;
        if (const Listing *listing = CurrentListing(cache, hostDir, directoryStat, watched)) {
            listing->AppendVisible(out);
            return NO_ERROR;
        }
    }
    std::vector<HostDirEntry> entries;
    if (int error = ReadHostEntries(fd, entries))
        return HostError(error, HostContext::PathPart);
    LendSearchRead(directoryStat, entries);
    Listing listing(RulesOf(fd, directoryStat.st_dev).foldsCase);
    for (const HostDirEntry &entry : entries)
        listing.Add(entry.host);
    listing.AppendVisible(out);
    return NO_ERROR;
}

}  // namespace os2cp

// Passes onto every common file system, each mounted for the test: the second side is the
// root of a real ext4, xfs, btrfs, tmpfs, FAT, exFAT or NTFS mount. A file system that this
// machine cannot mount is skipped, and the skip says why.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <map>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "passfixture.h"
#include "scratchmount.h"
#include "seen.h"
#include "sparsefile.h"

namespace {

using namespace testsupport;
using Driver = FileSystemKind::Driver;

constexpr long kNanosecond = 1;
constexpr long kMillisecond = 1000 * 1000;
constexpr long kSecond = 1000 * kMillisecond;

// One file system, and what it can hold of a file besides its data.
struct FileSystemRow {
    const char *name;
    FileSystemKind kind;
    // The steps in which the file system keeps a modification time.
    long stampPrecision;
    bool keepsOwnerAndMode;
    bool keepsHoles;
    // The length of the sparse file: larger than the whole file system where holes are
    // kept, so that a copy that wrote them out could not fit.
    off_t sparseLength;
    // A copy within the file system shares the source's blocks (a reflink).
    bool sharesBlocks = false;
};

void PrintTo(const FileSystemRow &row, std::ostream *out)
{
    *out << row.name;
}

constexpr off_t kMiB = 1 << 20;

const FileSystemRow kFileSystems[] = {
    {"ext4", {Driver::Kernel, "ext4", {"mkfs.ext4", "-q", "-F"}, "", {}, false, 64, "e2fsprogs"}, kNanosecond, true, true,
     1024 * kMiB},
    {"xfs", {Driver::Kernel, "xfs", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, "", {}, false, 300, "xfsprogs"},
     kNanosecond, true, true, 1024 * kMiB, true},
    {"btrfs", {Driver::Kernel, "btrfs", {"mkfs.btrfs", "-q", "-f"}, "", {}, false, 128, "btrfs-progs"}, kNanosecond,
     true, true, 1024 * kMiB, true},
    {"tmpfs", {Driver::Kernel, "tmpfs", {}, "", {}, false, 64, ""}, kNanosecond, true, true, 1024 * kMiB},
    // Without `quiet`, vfat refuses every change of owner or mode.
    {"vfat", {Driver::Kernel, "vfat", {"mkfs.vfat"}, "", {}, false, 64, "dosfstools"}, 2 * kSecond, false, false,
     16 * kMiB},
    {"exfat", {Driver::Kernel, "exfat", {"mkfs.exfat"}, "", {}, false, 64, "exfatprogs"}, 10 * kMillisecond, false,
     false, 16 * kMiB},
    {"fat_fuse",
     {Driver::Fuse, "fuse", {"mkfs.vfat"}, "", {"fusefat", "-f", "-o", "rw+"}, false, 64, "dosfstools, fusefat"},
     2 * kSecond, false, false, 16 * kMiB},
    // The FUSE driver keeps whole seconds of the 10 ms that exFAT can hold.
    {"exfat_fuse",
     {Driver::Fuse, "fuse", {"mkfs.exfat"}, "", {"mount.exfat-fuse", "-d"}, true, 64, "exfatprogs, exfat-fuse"},
     kSecond, false, false, 16 * kMiB},
    {"ntfs_fuse",
     {Driver::Fuse, "fuse", {"mkntfs", "-q", "-F", "-f"}, "", {"ntfs-3g", "-o", "no_detach"}, false, 64, "ntfs-3g"},
     100 * kNanosecond, false, true, 1024 * kMiB},
};

// A file of the test as laid out on one side.
struct TestFile {
    const char *name;
    bool onFirst;           // else on the second side, the mounted one
    std::string content;    // empty: the sparse file
    struct timespec mtime;
    mode_t mode;
};

struct timespec At(int hour, int minute, int second, long nanoseconds)
{
    return {Stamp(hour, minute, second), nanoseconds};
}

void SetStamp(const std::string &path, const struct timespec &mtime)
{
    const struct timespec stamps[2] = {mtime, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0) << path;
}

struct stat StatOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

long long Nanoseconds(const struct timespec &time)
{
    return static_cast<long long>(time.tv_sec) * kSecond + time.tv_nsec;
}

// The names in a host directory, sorted, less the given ones (the directories that the
// fixture or the file system itself made).
std::vector<std::string> EntriesBut(const std::string &dir, const std::set<std::string> &others)
{
    std::vector<std::string> names = ListDir(dir);
    std::erase_if(names, [&](const std::string &name) { return others.count(name) != 0; });
    return names;
}

class FileSystemTest : public PassFixture, public testing::WithParamInterface<FileSystemRow> {
protected:
    void SetUp() override
    {
        // The first thing the test does, while it has one thread: its mounts are its own.
        const std::string privateMounts = EnterPrivateMounts();
        const FileSystemRow &row = GetParam();
        std::string reason = m_mount.Make(row.kind, m_temp / "fs", m_temp / "b");
        if (!reason.empty())
            GTEST_SKIP() << row.name << " cannot be mounted here: " << reason
                         << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
        m_setUp = true;
        PassFixture::SetUp();
    }

    void TearDown() override
    {
        if (m_setUp)
            PassFixture::TearDown();
        m_mount.Unmount();
    }

    // Lays the files out and remembers each one's state as the source of its copy.
    void LayOut(const std::vector<TestFile> &files)
    {
        for (const TestFile &file : files) {
            const std::string path = file.onFirst ? HostA("ONE/" + std::string(file.name)) : HostB(file.name);
            if (file.content.empty())
                WriteSparse(path, GetParam().sparseLength);
            else
                WriteFile(path, file.content);
            chmod(path.c_str(), file.mode);
            SetStamp(path, file.mtime);
        }
    }

    // Runs one pass over two sides, by default A:\ONE and the mounted root B:\, and answers
    // its copy lines, sorted; no copy may fail.
    std::vector<std::string> Pass(const std::string &first = "A:\\ONE", const std::string &second = "B:\\")
    {
        SetSides(first, second);
        RunPass();
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        for (const Note &note : Notes())
            EXPECT_NE(note.msg, UM_COPYFAILED) << "a copy failed with " << note.usRC;
        std::vector<std::string> lines = CopyLines();
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The files of the mounted root as DosFindFirst2 lists them, hidden and system ones too.
    std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF buffer;
        USHORT count = 1;
        USHORT rc = DosFindFirst2((PSZ) "B:\\*.*", &hdir, FILE_HIDDEN | FILE_SYSTEM, &buffer, sizeof buffer, &count,
                                  FIL_STANDARD, 0);
        while (rc == NO_ERROR && count == 1) {
            names.emplace_back(buffer.achName);
            rc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
        }
        EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
        DosFindClose(hdir);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks a copy against its source: data and length, the stamp to the file system's
    // precision, and owner and mode where the file system keeps them.
    void ExpectCopy(const std::string &source, const std::string &target, bool sparse)
    {
        SCOPED_TRACE(target);
        const FileSystemRow &row = GetParam();
        struct stat from = StatOf(source), to = StatOf(target);
        EXPECT_EQ(to.st_size, from.st_size);
        if (sparse)
            ExpectSparseContent(target, row.sparseLength);
        else
            EXPECT_EQ(ReadFile(target), ReadFile(source));
        // The stamp is cut to the file system's steps, never moved forward.
        const long long lost = Nanoseconds(from.st_mtim) - Nanoseconds(to.st_mtim);
        EXPECT_GE(lost, 0) << "the copy's stamp lies after its source's";
        EXPECT_LT(lost, row.stampPrecision) << "the copy's stamp is off by more than the file system's precision";
        if (row.keepsOwnerAndMode) {
            EXPECT_EQ(to.st_mode & 07777, from.st_mode & 07777);
            EXPECT_EQ(to.st_uid, from.st_uid);
            EXPECT_EQ(to.st_gid, from.st_gid);
        }
        if (sparse && row.keepsHoles) {
            EXPECT_LE(to.st_blocks, from.st_blocks + 2048) << "the holes were written out";
        }
    }

    ScratchMount m_mount;
    bool m_setUp = false;
};

TEST_P(FileSystemTest, APassCopiesEveryFileAndTheNextCopiesNothing)
{
    const FileSystemRow &row = GetParam();
    // Stamps late in a second and late in a minute: a file system that rounded them up
    // would move a copy into the next minute.
    const std::vector<TestFile> files = {
        {"Report.TXT", true, "the report", At(10, 0, 59, 999999999), 0640},
        {"run.sh", true, "#!/bin/sh\n", At(10, 1, 3, 500000000), 0755},
        {"disk.img", true, "", At(10, 2, 1, 250000000), 0600},
        {"Shared.txt", true, "newer, first side", At(11, 0, 0, 0), 0644},
        {"SHARED.TXT", false, "older, second side", At(9, 0, 0, 0), 0644},
        {"old.txt", true, "older, first side", At(9, 0, 0, 0), 0644},
        {"OLD.TXT", false, "newer, second side", At(11, 30, 31, 10000000), 0644},
        {"only-b.dat", false, std::string(200000, 'z'), At(8, 15, 17, 123456789), 0644},
    };
    LayOut(files);
    // Two of the first side's files belong to someone else, where the test may give them
    // away: their copies must too.
    if (row.keepsOwnerAndMode && geteuid() == 0) {
        ASSERT_EQ(chown(HostA("ONE/Report.TXT").c_str(), 4321, 4322), 0);
        ASSERT_EQ(chown(HostA("ONE/run.sh").c_str(), 4321, 4322), 0);
    }

    const std::vector<std::string> firstPass = {
        "Report.TXT  copied  from A:\\ONE to B:", "Shared.txt  copied  from A:\\ONE to B:",
        "disk.img  copied  from A:\\ONE to B:",   "old.txt  copied  from B: to A:\\ONE",
        "only-b.dat  copied  from B: to A:\\ONE", "run.sh  copied  from A:\\ONE to B:",
    };
    EXPECT_EQ(Pass(), firstPass);
    // One name each, as the second side spelled it where it had the file.
    EXPECT_EQ(EntriesBut(HostB(), {"TWO", "lost+found"}),
              (std::vector<std::string>{"OLD.TXT", "Report.TXT", "SHARED.TXT", "disk.img", "only-b.dat", "run.sh"}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"OLD.TXT", "Report.TXT", "SHARED.TXT", "disk.img", "only-b.dat",
                                                  "run.sh"}));
    EXPECT_EQ(EntriesBut(HostA("ONE"), {}),
              (std::vector<std::string>{"Report.TXT", "Shared.txt", "disk.img", "old.txt", "only-b.dat", "run.sh"}));

    EXPECT_EQ(Pass(), std::vector<std::string>{}) << "the second pass copies nothing";

    // A file changed on the first side goes over alone, onto the copy the first pass made.
    WriteFile(HostA("ONE/Report.TXT"), "the report, changed");
    SetStamp(HostA("ONE/Report.TXT"), At(12, 0, 0, 0));
    EXPECT_EQ(Pass(), std::vector<std::string>{"Report.TXT  copied  from A:\\ONE to B:"});

    // What the file system itself holds, with nothing of this mount kept in memory.
    ASSERT_EQ(m_mount.Remount(), "");
    EXPECT_EQ(Pass(), std::vector<std::string>{}) << "a pass after mounting again copies nothing";
    ExpectCopy(HostA("ONE/Report.TXT"), HostB("Report.TXT"), false);
    ExpectCopy(HostA("ONE/run.sh"), HostB("run.sh"), false);
    ExpectCopy(HostA("ONE/disk.img"), HostB("disk.img"), true);
    ExpectCopy(HostA("ONE/Shared.txt"), HostB("SHARED.TXT"), false);
    ExpectCopy(HostB("OLD.TXT"), HostA("ONE/old.txt"), false);
    ExpectCopy(HostB("only-b.dat"), HostA("ONE/only-b.dat"), false);
}

TEST_P(FileSystemTest, SparseFilesStaySparseOntoIntoAndOutOfTheFileSystem)
{
    const FileSystemRow &row = GetParam();
    WriteSparse(HostA("ONE/disk.img"), row.sparseLength);
    SetStamp(HostA("ONE/disk.img"), At(10, 0, 1, 0));
    // Onto the file system from another one: the buffer copy.
    ASSERT_EQ(DosCopy((PSZ) "A:\\ONE\\DISK.IMG", (PSZ) "B:\\TWO\\disk.img", DCPY_EXISTING, 0), NO_ERROR);
    ExpectCopy(HostA("ONE/disk.img"), HostB("TWO/disk.img"), true);
    // Inside it: the kernel's copy, or a reflink where there is one.
    ASSERT_EQ(DosCopy((PSZ) "B:\\TWO\\DISK.IMG", (PSZ) "B:\\disk.img", DCPY_EXISTING, 0), NO_ERROR);
    ExpectCopy(HostB("TWO/disk.img"), HostB("disk.img"), true);
    // And out of it again.
    ASSERT_EQ(DosCopy((PSZ) "B:\\disk.img", (PSZ) "A:\\ONE\\back.img", DCPY_EXISTING, 0), NO_ERROR);
    ExpectSparseContent(HostA("ONE/back.img"), row.sparseLength);
    if (row.keepsHoles) {
        EXPECT_LE(StatOf(HostA("ONE/back.img")).st_blocks, StatOf(HostA("ONE/disk.img")).st_blocks + 2048)
            << "the holes were written out";
    }
}

// The two spellings of one name: e acute on the first side (ext4), E acute on the mount.
const std::string kLower = "caf\xC3\xA9.txt", kUpper = "CAF\xC3\x89.TXT";

// One pass over the two spellings, with the sides in either order and the newer file on
// either side.
struct SpellingRow {
    const char *name;
    const char *first;
    const char *second;
    bool mountedNewer;
    // The copy lines where the mount holds both spellings as one file, and where it holds
    // them as two names; and then the names that the first side's folder ends with.
    std::vector<std::string> oneFileCopies;
    std::vector<std::string> twoNameCopies;
    std::vector<std::string> twoNamesOnA;
};

// Where the spellings are two names, each goes over to the side that lacks it.
const std::vector<std::string> kEachToTheOtherSide = {"CAF\x90.TXT  copied  from B: to A:\\ONE",
                                                      "caf\x82.txt  copied  from A:\\ONE to B:"};

const SpellingRow kSpellingRows[] = {
    {"mounted second, A newer", "A:\\ONE", "B:\\", false, {"caf\x82.txt  copied  from A:\\ONE to B:"},
     kEachToTheOtherSide, {kUpper, kLower}},
    {"mounted second, mount newer", "A:\\ONE", "B:\\", true, {"caf\x82.txt  copied  from B: to A:\\ONE"},
     kEachToTheOtherSide, {kUpper, kLower}},
    {"mounted first, mount newer", "B:\\", "A:\\ONE", true, {"CAF\x90.TXT  copied  from B: to A:\\ONE"},
     kEachToTheOtherSide, {kUpper, kLower}},
    {"mounted first, A newer", "B:\\", "A:\\ONE", false, {"CAF\x90.TXT  copied  from A:\\ONE to B:"},
     kEachToTheOtherSide, {kUpper, kLower}},
    // The patterns match e acute alone: the mount's file takes no part, and the mount's
    // folding must not carry a copy over it.
    {"mounted second, its spelling outside the patterns", "A:\\ONE\\caf\x82.*", "B:\\", false, {},
     {"caf\x82.txt  copied  from A:\\ONE to B:"}, {kLower}},
    {"mounted first, its spelling outside the patterns", "B:\\", "A:\\ONE\\caf\x82.*", false, {},
     {"caf\x82.txt  copied  from A:\\ONE to B:"}, {kLower}},
};

// Where the file system itself holds two spellings as one name (exFAT folds every letter
// that has a case, not a to z alone), the pass sees one file, compares it, copies the newer
// over the other under the name each side has, and the next pass copies nothing. Where the
// two spellings are two names, each goes to the side that lacks it.
TEST_P(FileSystemTest, NamesThatTheFileSystemHoldsAsOneAreOneFile)
{
    try {
        WriteFile(HostB(kUpper), "probe");
    } catch (const std::exception &) {
        GTEST_SKIP() << GetParam().name << " takes no name with a letter beyond a to z";
    }
    const bool foldsAlike = Exists(HostB(kLower));
    unlink(HostB(kUpper).c_str());
    for (const SpellingRow &row : kSpellingRows) {
        SCOPED_TRACE(row.name);
        const std::string newer = "newer, " + std::string(row.mountedNewer ? "mounted" : "first") + " side";
        const std::string older = "older, " + std::string(row.mountedNewer ? "first" : "mounted") + " side";
        WriteFile(HostB(kUpper), row.mountedNewer ? newer : older);
        SetStamp(HostB(kUpper), At(row.mountedNewer ? 11 : 9, 0, 0, 0));
        WriteFile(HostA("ONE/" + kLower), row.mountedNewer ? older : newer);
        SetStamp(HostA("ONE/" + kLower), At(row.mountedNewer ? 9 : 11, 0, 0, 0));
        const bool copies = foldsAlike ? !row.oneFileCopies.empty() : true;

        EXPECT_EQ(Pass(row.first, row.second), foldsAlike ? row.oneFileCopies : row.twoNameCopies);
        if (foldsAlike) {
            EXPECT_EQ(EntriesBut(HostA("ONE"), {}), std::vector<std::string>{kLower});
            EXPECT_EQ(EntriesBut(HostB(), {"TWO", "lost+found"}), std::vector<std::string>{kUpper});
            EXPECT_EQ(ReadFile(HostB(kUpper)), copies ? newer : row.mountedNewer ? newer : older);
            EXPECT_EQ(ReadFile(HostA("ONE/" + kLower)), copies ? newer : row.mountedNewer ? older : newer);
        } else {
            EXPECT_EQ(EntriesBut(HostA("ONE"), {}), row.twoNamesOnA);
            EXPECT_EQ(EntriesBut(HostB(), {"TWO", "lost+found"}), (std::vector<std::string>{kUpper, kLower}));
        }
        EXPECT_EQ(Pass(row.first, row.second), std::vector<std::string>{}) << "the second pass copies nothing";

        for (const std::string &name : EntriesBut(HostA("ONE"), {}))
            unlink(HostA("ONE/" + name).c_str());
        for (const std::string &name : EntriesBut(HostB(), {"TWO", "lost+found"}))
            unlink(HostB(name).c_str());
    }
}

// One call onto a spelling that the mount holds as the name it lists.
struct HeldNameCall {
    const char *name;
    USHORT (*call)(PSZ pszTarget);
    USHORT expected;
    const char *content;  // what the mount's one file holds afterwards
};

USHORT CopyReplacing(PSZ pszTarget)
{
    return DosCopy((PSZ) "A:\\ONE\\SOURCE.TXT", pszTarget, DCPY_EXISTING, 0);
}

USHORT CopyNotReplacing(PSZ pszTarget)
{
    return DosCopy((PSZ) "A:\\ONE\\SOURCE.TXT", pszTarget, 0, 0);
}

// A copy that a pass decided from a listing that did not hold the target.
USHORT CopyDecidedAsAbsent(PSZ pszTarget)
{
    COPYEXPECT expect = CopySeen("A:\\ONE", "A:\\ONE\\SOURCE.TXT", "B:\\", "B:\\");
    expect.fListed = FALSE;
    return Os2CopyExpecting((PSZ) "A:\\ONE\\SOURCE.TXT", pszTarget, &expect);
}

// Opens and closes the file; answers the open's code, or its action in the high byte.
USHORT OpenWith(PSZ pszTarget, USHORT fsOpenFlags, USHORT fsOpenMode)
{
    HFILE hf = 0;
    USHORT usAction = 0;
    USHORT rc = DosOpen(pszTarget, &hf, &usAction, 0, FILE_NORMAL, fsOpenFlags, fsOpenMode, 0);
    if (rc == NO_ERROR)
        DosClose(hf);
    return rc != NO_ERROR ? rc : USHORT(usAction << 8);
}

const HeldNameCall kHeldNameCalls[] = {
    {"DosCopy replacing", CopyReplacing, NO_ERROR, "the source"},
    {"DosCopy without replacing", CopyNotReplacing, ERROR_FILE_EXISTS, "on the mount"},
    {"a copy decided as absent", CopyDecidedAsAbsent, ERROR_TARGET_CHANGED, "on the mount"},
    {"DosOpen an existing file",
     [](PSZ pszTarget) { return OpenWith(pszTarget, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE); },
     USHORT(FILE_EXISTED << 8), "on the mount"},
    {"DosOpen, creating if new",
     [](PSZ pszTarget) {
         return OpenWith(pszTarget, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                         OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE);
     },
     USHORT(FILE_EXISTED << 8), "on the mount"},
    {"DosOpen, replacing",
     [](PSZ pszTarget) {
         return OpenWith(pszTarget, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                         OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
     },
     USHORT(FILE_TRUNCATED << 8), ""},
    {"DosOpen, failing if it exists",
     [](PSZ pszTarget) {
         return OpenWith(pszTarget, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                         OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
     },
     ERROR_OPEN_FAILED, "on the mount"},
};

// Spellings that the mount holds as the name it lists: a Latin and a Greek pair of code page
// 437, each written in the other case.
struct HeldSpelling {
    const char *listed;     // UTF-8, on the mount
    const char *askedHost;  // UTF-8, to find out whether the mount holds it as listed
    const char *asked;      // code page 437, in the call
};

const HeldSpelling kHeldSpellings[] = {
    {"CAF\xC3\x89.TXT", "caf\xC3\xA9.txt", "B:\\caf\x82.txt"},
    {"\xCF\x83\xCF\x86.txt", "\xCE\xA3\xCE\xA6.TXT", "B:\\\xE4\xE8.TXT"},  // sigma phi, asked as Sigma Phi
};

// A call of the platform onto a spelling that the file system holds as another listed name
// reaches that one file: it is opened, replaced or refused as the file it is, never taken
// for a new name, and no second name appears.
TEST_P(FileSystemTest, CallsOntoAnotherSpellingReachTheFileTheFileSystemHolds)
{
    WriteFile(HostA("ONE/SOURCE.TXT"), "the source");
    for (const HeldSpelling &spelling : kHeldSpellings) {
        try {
            WriteFile(HostB(spelling.listed), "probe");
        } catch (const std::exception &) {
            GTEST_SKIP() << GetParam().name << " takes no name with a letter beyond a to z";
        }
        if (!Exists(HostB(spelling.askedHost)))
            GTEST_SKIP() << GetParam().name << " holds the two spellings as two names";
        for (const HeldNameCall &row : kHeldNameCalls) {
            SCOPED_TRACE(std::string(spelling.listed) + ", " + row.name);
            WriteFile(HostB(spelling.listed), "on the mount");
            EXPECT_EQ(row.call((PSZ)spelling.asked), row.expected);
            EXPECT_EQ(EntriesBut(HostB(), {"TWO", "lost+found"}), std::vector<std::string>{spelling.listed});
            EXPECT_EQ(ReadFile(HostB(spelling.listed)), row.content);
        }
        unlink(HostB(spelling.listed).c_str());
    }
}

// Whether any extent of a file is shared with another file.
bool SharesBlocks(const std::string &path)
{
    constexpr unsigned kExtents = 16;
    alignas(struct fiemap) char buffer[sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)] = {};
    auto *map = reinterpret_cast<struct fiemap *>(buffer);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    close(fd);
    for (unsigned i = 0; mapped && i < map->fm_mapped_extents; ++i) {
        if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
            return true;
    }
    return false;
}

// A copy that shares its source's blocks leaves its group's flush no data to write, so its
// bytes do not count towards the group's bound (large files there would each make a group of
// their own, each with its flushes, for no data); a copy that writes its data counts it all.
TEST_P(FileSystemTest, AGroupCountsOnlyTheBytesItsFlushWrites)
{
    constexpr size_t kLength = 4 * kMiB;
    MakeDir(HostB("SRC"));
    MakeDir(HostB("DST"));
    WriteFile(HostB("SRC/BIG.DAT"), std::string(kLength, 'x'));
    COPYEXPECT seen = testsupport::CopySeen("B:\\SRC", "B:\\SRC\\BIG.DAT", "B:\\DST", "B:\\DST\\BIG.DAT");
    HCOPYBATCH hcb = nullptr;
    ASSERT_EQ(Os2OpenCopyBatch(&hcb), NO_ERROR);
    std::string source = "B:\\SRC\\BIG.DAT", target = "B:\\DST\\BIG.DAT";
    COPYBATCHSTATE state{};
    ASSERT_EQ(Os2StageCopy(hcb, source.data(), target.data(), &seen, &state), NO_ERROR);
    USHORT usRC = 0xFFFF;
    ASSERT_EQ(Os2FlushCopies(hcb, &usRC, 1), NO_ERROR);
    Os2CloseCopyBatch(hcb);
    ASSERT_EQ(usRC, NO_ERROR);
    EXPECT_EQ(ReadFile(HostB("DST/BIG.DAT")), ReadFile(HostB("SRC/BIG.DAT")));
    const bool shared = SharesBlocks(HostB("DST/BIG.DAT"));
    EXPECT_EQ(shared, GetParam().sharesBlocks);
    EXPECT_EQ(state.cbStaged, shared ? 0u : ULONG(kLength));
}

INSTANTIATE_TEST_SUITE_P(Mounted, FileSystemTest, testing::ValuesIn(kFileSystems),
                         [](const testing::TestParamInfo<FileSystemRow> &info) { return std::string(info.param.name); });

} // namespace

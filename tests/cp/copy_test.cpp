// Tests of DosCopy: what the target gets, which targets are refused, and what is left behind;
// the copy that keeps the file it replaces, alone and in a batch; and through the layer's own interface, the
// working names of a copy and which of them are stale, and the copies under way.
#include <os2.h>

#include "cpprivate.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "guarded.h"
#include "seen.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// DosCopy takes its names through pointers to writable characters, so the arguments are copied
// into local strings first; that lets the tests pass literals. Unless a test says otherwise, an
// existing target may be replaced.
USHORT Copy(const std::string &source, const std::string &target, USHORT option = DCPY_EXISTING)
{
    std::string from = source, to = target;
    return DosCopy(from.data(), to.data(), option, 0);
}

// Uses lstat, so a symbolic link answers for itself and not for the file it points to. If the path
// is missing the test is marked as failed but goes on, with a stamp of zero.
struct timespec ModifiedAt(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

// The answer holds the file type as well as the permission bits. Tests of the type hand it to the
// S_IS macros, and tests of the permissions must mask it with 07777 first.
mode_t ModeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Each test starts with C: on src, which holds one file, and D: on an empty dst. The directory
// elsewhere lies on neither drive, so a test can show that nothing was written through a link that
// leads out of D:.
class Copying : public testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_temp / "src");
        MakeDir(m_temp / "dst");
        MakeDir(m_temp / "elsewhere");
        MapDrives({{'C', m_temp / "src"}, {'D', m_temp / "dst"}});
        ChangeHostDirectory(m_temp.path());
        WriteFile(m_temp / "src/File.txt", "new contents");
        // A stamp with nanoseconds, which the copy must keep exactly.
        struct timespec times[2] = {{UtcTime(2020, 5, 6, 7, 8, 9), 123456789}, {UtcTime(2021, 1, 2, 3, 4, 5), 987654321}};
        // The stamp is set after the contents, because writing the file would move its
        // modification time to now. The chmod that follows leaves that time alone. The second
        // entry of times, the one with 987654321 nanoseconds, is the modification time.
        utimensat(AT_FDCWD, (m_temp / "src/File.txt").c_str(), times, 0);
        chmod((m_temp / "src/File.txt").c_str(), 0640);
    }
    TempDir m_temp;
};

// The source is asked for as FILE.TXT although the host has File.txt, so the lookup must ignore
// case, while a new target has to keep the exact spelling it was given.
TEST_F(Copying, NewTargetGetsDataStampAndModeUnderTheNameWritten)
{
    ASSERT_EQ(Copy("C:\\FILE.TXT", "D:\\NewName.TXT"), NO_ERROR);
    EXPECT_EQ(ListDir(m_temp / "dst"), std::vector<std::string>{"NewName.TXT"});
    EXPECT_EQ(ReadFile(m_temp / "dst/NewName.TXT"), "new contents");
    struct timespec source = ModifiedAt(m_temp / "src/File.txt"), target = ModifiedAt(m_temp / "dst/NewName.TXT");
    EXPECT_EQ(target.tv_sec, source.tv_sec);
    EXPECT_EQ(target.tv_nsec, source.tv_nsec);
    // The mask drops the file type bits, which leaves the 0640 that SetUp gave the source.
    EXPECT_EQ(ModeOf(m_temp / "dst/NewName.TXT") & 07777, 0640u);
    EXPECT_EQ(ListDir(m_temp / "src"), std::vector<std::string>{"File.txt"});
}

TEST_F(Copying, ExistingTargetIsReplacedUnderItsOwnName)
{
    // The old contents are longer than the new ones, so a copy that wrote over them without
    // cutting the file would leave a tail that the comparison below finds. The name on disk also
    // differs in case from the one asked for, and it is the one on disk that must remain.
    WriteFile(m_temp / "dst/file.TXT", "old contents that are longer");
    // A hidden file of the user's that looks like a working name stays.
    WriteFile(m_temp / "dst/.file.TXT.abcdef", "the user's");
    ASSERT_EQ(Copy("C:\\File.txt", "D:\\FILE.TXT"), NO_ERROR);
    EXPECT_EQ(ListDir(m_temp / "dst"), (std::vector<std::string>{".file.TXT.abcdef", "file.TXT"}));
    EXPECT_EQ(ReadFile(m_temp / "dst/file.TXT"), "new contents");
}

TEST_F(Copying, ReadOnlyTargetIsReplaced)
{
    WriteFile(m_temp / "dst/File.txt", "old");
    // With mode 0444 an ordinary user can't open the target for writing, so a copy that simply
    // wrote into the old file would fail here.
    chmod((m_temp / "dst/File.txt").c_str(), 0444);
    ASSERT_EQ(Copy("C:\\File.txt", "D:\\File.txt"), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "dst/File.txt"), "new contents");
    EXPECT_EQ(ListDir(m_temp / "dst"), std::vector<std::string>{"File.txt"});
}

TEST_F(Copying, WithoutTheReplaceOptionAnExistingTargetStays)
{
    WriteFile(m_temp / "dst/File.txt", "old");
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\File.txt", 0), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(m_temp / "dst/File.txt"), "old");
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\Other.txt", 0), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "dst/Other.txt"), "new contents");
    // Other.txt exists by now through the copy above, so the refusal is about the option itself
    // and not about a target that can't be found.
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\Other.txt", DCPY_APPEND), ERROR_INVALID_PARAMETER);
}

TEST_F(Copying, LargeFileArrivesWhole)
{
    // The size is 3145745 bytes, an odd number, so a copy that works in blocks of an even size has
    // to handle a short last block. The fixed seed gives the same bytes on every run, and a random
    // pattern shows blocks that are lost or swapped.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(42);
    for (char &ch : data)
        ch = static_cast<char>(random());
    WriteFile(m_temp / "src/big.bin", data);
    WriteFile(m_temp / "dst/big.bin", "short");
    ASSERT_EQ(Copy("C:\\big.bin", "D:\\big.bin"), NO_ERROR);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings of three megabytes.
    EXPECT_TRUE(ReadFile(m_temp / "dst/big.bin") == data);
}

TEST_F(Copying, NonRegularTargetsAreRefusedAndLeftAlone)
{
    MakeDir(m_temp / "dst/adir");
    WriteFile(m_temp / "dst/real.txt", "inside");
    WriteFile(m_temp / "elsewhere/outside.txt", "outside");
    symlink("real.txt", (m_temp / "dst/inlink").c_str());
    symlink((m_temp / "elsewhere/outside.txt").c_str(), (m_temp / "dst/outlink").c_str());
    symlink("adir", (m_temp / "dst/dirlink").c_str());
    symlink("nothing", (m_temp / "dst/dangling").c_str());
    mkfifo((m_temp / "dst/fifo").c_str(), 0644);
    // The listing is taken once all the entries stand. Compared again after the copies, it shows a
    // leftover working file, and also a file named nothing, which writing through the dangling
    // link would have created.
    const std::vector<std::string> before = ListDir(m_temp / "dst");
    const char *rows[] = {"adir", "inlink", "outlink", "dirlink", "dangling", "fifo"};
    for (const char *row : rows)
        EXPECT_EQ(Copy("C:\\File.txt", std::string("D:\\") + row), ERROR_ACCESS_DENIED) << row;
    EXPECT_EQ(ListDir(m_temp / "dst"), before);
    EXPECT_TRUE(S_ISDIR(ModeOf(m_temp / "dst/adir")));
    // A directory as the target does not mean a copy into it under the source's name.
    EXPECT_TRUE(ListDir(m_temp / "dst/adir").empty());
    for (const char *link : {"inlink", "outlink", "dirlink", "dangling"})
        EXPECT_TRUE(S_ISLNK(ModeOf(m_temp / (std::string("dst/") + link)))) << link;
    EXPECT_TRUE(S_ISFIFO(ModeOf(m_temp / "dst/fifo")));
    EXPECT_EQ(ReadFile(m_temp / "dst/real.txt"), "inside");
    EXPECT_EQ(ReadFile(m_temp / "elsewhere/outside.txt"), "outside");
}

// The answers tell apart a file missing from a directory that exists, a directory missing on the
// way, and a drive that isn't mapped. The pattern *.txt would match File.txt, yet it is not
// expanded and counts as a file that isn't found.
TEST_F(Copying, SourcesThatAreNoRegularFile)
{
    MakeDir(m_temp / "src/adir");
    symlink("File.txt", (m_temp / "src/link").c_str());
    // Nobody ever opens the other end: a copy that waited for a writer would hang here.
    mkfifo((m_temp / "src/fifo").c_str(), 0644);
    struct Row {
        const char *source;
        USHORT rc;
    };
    const Row rows[] = {
        {"C:\\fifo", ERROR_ACCESS_DENIED},
        {"C:\\link", ERROR_ACCESS_DENIED},
        {"C:\\adir", ERROR_ACCESS_DENIED},
        {"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\x.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\*.txt", ERROR_FILE_NOT_FOUND},
        {"Q:\\File.txt", ERROR_INVALID_DRIVE},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Copy(row.source, "D:\\target"), row.rc) << row.source;
    // Even a refused copy may leave no target and no working file behind.
    EXPECT_TRUE(ListDir(m_temp / "dst").empty());
}

// The root of a drive is refused as a directory is, while a name with a wildcard gets the answer
// for a file that isn't found, although it is the target here and not the source.
TEST_F(Copying, TargetErrors)
{
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\missing\\x.txt"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\a?c"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Copy("C:\\File.txt", "Q:\\x"), ERROR_INVALID_DRIVE);
    EXPECT_TRUE(ListDir(m_temp / "dst").empty());
}

TEST_F(Copying, FailedCopyKeepsTheOldTargetWholeAndLeavesNothing)
{
    std::string data(256 * 1024, 'n');
    // The source must be written before the limit is set, since the limit holds for the whole
    // process and would stop the test's own 256 KiB as well.
    WriteFile(m_temp / "src/big.bin", data);
    WriteFile(m_temp / "dst/big.bin", "old target");
    WriteFile(m_temp / "dst/other", "untouched");
    const std::vector<std::string> before = ListDir(m_temp / "dst");
    // The process may not write files past 64 KiB: the copy fails in the middle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 * 1024, 64 * 1024};
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // One copy has an old target to lose and the other has none. Both must stop at 64 KiB of 256,
    // and neither may leave a part of the data under the target's name or any other.
    USHORT rc = Copy("C:\\big.bin", "D:\\big.bin");
    USHORT rcNew = Copy("C:\\big.bin", "D:\\new.bin");
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(rc, ERROR_DISK_FULL);
    EXPECT_EQ(rcNew, ERROR_DISK_FULL);
    EXPECT_EQ(ReadFile(m_temp / "dst/big.bin"), "old target");
    EXPECT_EQ(ListDir(m_temp / "dst"), before);
}

// Both names lead to one file, since case doesn't count. A copy that emptied its target before
// reading the source would destroy the data here.
TEST_F(Copying, CopyOntoItselfKeepsTheData)
{
    ASSERT_EQ(Copy("C:\\File.txt", "C:\\FILE.TXT"), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "src/File.txt"), "new contents");
    EXPECT_EQ(ListDir(m_temp / "src"), std::vector<std::string>{"File.txt"});
}

TEST_F(Copying, FileOpenDenyingWritesIsNotReplaced)
{
    WriteFile(m_temp / "dst/File.txt", "old");
    std::string name = "D:\\File.txt";
    HFILE hf;
    USHORT action;
    // The handle belongs to the same process as the copy, so the sharing rule has to hold within
    // one process too. The ASSERT stops the test if the open fails, because hf would then have no
    // value to close.
    ASSERT_EQ(DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0),
              NO_ERROR);
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\File.txt"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(m_temp / "dst/File.txt"), "old");
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    // The same copy goes through once the handle is closed, which shows that the open handle alone
    // was the reason for the refusal.
    EXPECT_EQ(Copy("C:\\File.txt", "D:\\File.txt"), NO_ERROR);
    EXPECT_EQ(ListDir(m_temp / "dst"), std::vector<std::string>{"File.txt"});
}

TEST_F(Copying, ExpectedCopyReplacesOnlyWhatTheListingShowed)
{
    struct Row {
        const char *name;
        bool existsWhenListed;
        std::function<void(const std::string &target)> change;  // between the listing and the copy
        USHORT rc;
    };
    const time_t listed = UtcTime(2019, 3, 4, 5, 6, 8);
    const Row rows[] = {
        {"existing, unchanged", true, [](const std::string &) {}, NO_ERROR},
        {"absent, still absent", false, [](const std::string &) {}, NO_ERROR},
        {"existing, saved again", true, [&](const std::string &p) { WriteFile(p, "old", listed + 60); },
         ERROR_TARGET_CHANGED},
        {"existing, two seconds later", true, [&](const std::string &p) { WriteFile(p, "old", listed + 2); },
         ERROR_TARGET_CHANGED},
        {"existing, within its two seconds", true, [&](const std::string &p) { WriteFile(p, "old", listed + 1); },
         NO_ERROR},
        {"existing, another size", true, [&](const std::string &p) { WriteFile(p, "older", listed); },
         ERROR_TARGET_CHANGED},
        {"existing, removed", true, [](const std::string &p) { unlink(p.c_str()); }, ERROR_TARGET_CHANGED},
        {"absent, created", false, [&](const std::string &p) { WriteFile(p, "the user's", listed); },
         ERROR_TARGET_CHANGED},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = m_temp / "dst/T.TXT";
        unlink(target.c_str());
        if (row.existsWhenListed)
            WriteFile(target, "old", listed);
        COPYEXPECT seen = CopySeen("C:\\", "C:\\File.txt", "D:\\", "D:\\T.TXT");
        row.change(target);
        const bool existed = Exists(target);
        const std::string before = existed ? ReadFile(target) : "";
        std::string source = "C:\\File.txt", name = "D:\\T.TXT";
        EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &seen), row.rc);
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(ReadFile(target), "new contents");
        } else {
            EXPECT_EQ(Exists(target), existed);
            if (existed) {
                EXPECT_EQ(ReadFile(target), before);
            }
        }
        std::vector<std::string> names = ListDir(m_temp / "dst");
        EXPECT_LE(names.size(), 1u) << "nothing of the copy is left";
    }
}

TEST_F(Copying, ExpectedCopyGoesOnlyIntoTheListedDirectory)
{
    MakeDir(m_temp / "dst/sub");
    COPYEXPECT seen = CopySeen("C:\\", "C:\\File.txt", "D:\\SUB", "D:\\SUB\\T.TXT");
    ASSERT_EQ(rename((m_temp / "dst/sub").c_str(), (m_temp / "dst/listed").c_str()), 0);
    ASSERT_EQ(symlink((m_temp / "elsewhere").c_str(), (m_temp / "dst/sub").c_str()), 0);
    std::string source = "C:\\File.txt", name = "D:\\SUB\\T.TXT";
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &seen), ERROR_TARGET_DIR_CHANGED);
    EXPECT_TRUE(ListDir(m_temp / "elsewhere").empty());
    EXPECT_TRUE(ListDir(m_temp / "dst/listed").empty());
    // The directory that was listed, under its new name.
    name = "D:\\LISTED\\T.TXT";
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &seen), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "dst/listed/T.TXT"), "new contents");
}

// A batch: the copies staged are nowhere to be seen until the flush, which places each and
// gives each its code in the order staged; one that fails while it is staged answers at once
// and holds nothing; a flush of nothing answers at once; a batch closed with copies staged
// leaves nothing of them.
TEST_F(Copying, BatchPlacesItsCopiesOnlyWhenFlushed)
{
    HCOPYBATCH hcb = nullptr;
    ASSERT_EQ(Os2OpenCopyBatch(&hcb), NO_ERROR);
    USHORT ausRC[2] = {0xFFFF, 0xFFFF};
    ASSERT_EQ(Os2FlushCopies(hcb, ausRC, 0), NO_ERROR);
    EXPECT_EQ(ausRC[0], 0xFFFF) << "a flush of nothing writes no code";
    struct Row {
        const char *target;
        USHORT rc; // of the stage
    } rows[] = {{"D:\\A.TXT", NO_ERROR}, {"D:\\GONE.TXT", ERROR_TARGET_CHANGED}, {"D:\\B.TXT", NO_ERROR}};
    COPYBATCHSTATE state{};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.target);
        if (row.rc != NO_ERROR)
            WriteFile(m_temp / "dst/GONE.TXT", "listed, then removed");
        COPYEXPECT seen = CopySeen("C:\\", "C:\\File.txt", "D:\\", row.target);
        unlink((m_temp / "dst/GONE.TXT").c_str());
        std::string source = "C:\\File.txt", target = row.target;
        EXPECT_EQ(Os2StageCopy(hcb, source.data(), target.data(), &seen, &state), row.rc);
    }
    EXPECT_EQ(state.cStaged, 2);
    EXPECT_GE(state.cMaxStaged, state.cStaged);
    EXPECT_TRUE(ListDir(m_temp / "dst").empty()) << "nothing is placed before the flush";
    ASSERT_EQ(Os2FlushCopies(hcb, ausRC, 2), NO_ERROR);
    EXPECT_EQ(ausRC[0], NO_ERROR);
    EXPECT_EQ(ausRC[1], NO_ERROR);
    EXPECT_EQ(ListDir(m_temp / "dst"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(ReadFile(m_temp / "dst/B.TXT"), "new contents");

    COPYEXPECT seen = CopySeen("C:\\", "C:\\File.txt", "D:\\", "D:\\C.TXT");
    std::string source = "C:\\File.txt", target = "D:\\C.TXT";
    ASSERT_EQ(Os2StageCopy(hcb, source.data(), target.data(), &seen, nullptr), NO_ERROR);
    Os2CloseCopyBatch(hcb);
    EXPECT_EQ(ListDir(m_temp / "dst"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// A path that names a file gives a different answer from one that names nothing: the first is no
// directory at all, the second is an entry that isn't found.
TEST_F(Copying, DirectoryIdentities)
{
    struct Row {
        const char *path;
        USHORT rc;
    } rows[] = {
        {"D:\\", NO_ERROR},
        {"C:\\", NO_ERROR},
        {"C:\\FILE.TXT", ERROR_PATH_NOT_FOUND},
        {"D:\\MISSING", ERROR_FILE_NOT_FOUND},
        {"Q:\\", ERROR_INVALID_DRIVE},
    };
    DIRIDENTITY first{}, second{};
    for (const Row &row : rows) {
        DIRIDENTITY identity;
        memset(&identity, kSentinel, sizeof identity);
        std::string path = row.path;
        EXPECT_EQ(Os2QueryDirIdentity(path.data(), &identity), row.rc) << row.path;
    }
    std::string d = "D:\\", c = "C:\\";
    ASSERT_EQ(Os2QueryDirIdentity(d.data(), &first), NO_ERROR);
    ASSERT_EQ(Os2QueryDirIdentity(c.data(), &second), NO_ERROR);
    // Both directories were made in one temporary tree, so the identity has to tell the
    // directories themselves apart.
    EXPECT_NE(memcmp(&first, &second, sizeof first), 0);
    // A record of zeros is no identity.
    COPYEXPECT none{};
    std::string source = "C:\\File.txt", name = "D:\\T.TXT";
    // A record that was never filled in must be refused, and so must a null pointer, rather than
    // be taken as leave to copy without a check. The empty listing below shows that nothing was
    // written first.
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &none), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ListDir(m_temp / "dst").empty());
}

// A copy that keeps the file it replaces: the sides C and D, the keeping directory on K, and
// a target that the listing saw.
class Keeping : public testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_temp / "src");
        MakeDir(m_temp / "dst");
        MakeDir(m_temp / "kept");
        MapDrives({{'C', m_temp / "src"}, {'D', m_temp / "dst"}, {'K', m_temp / "kept"}});
        ChangeHostDirectory(m_temp.path());
        WriteFile(m_temp / "src/T.TXT", "new contents", kNewer);
        WriteFile(m_temp / "dst/t.txt", "the old one", kOlder);
    }

    // Os2CopyKeeping of C:\T.TXT over D:\T.TXT as the listing saw them, into K: with a suffix.
    USHORT CopyKeeping(const std::string &keepDir, const std::string &suffix, GuardedBuffer &kept, BOOL &failed)
    {
        COPYEXPECT seen = CopySeen("C:\\", "C:\\T.TXT", "D:\\", "D:\\T.TXT");
        std::string source = "C:\\T.TXT", target = "D:\\T.TXT", directory = keepDir;
        COPYKEEP keep = {directory.data(), suffix.c_str(), kept.data(), static_cast<USHORT>(kept.size()), 2};
        const USHORT rc = Os2CopyKeeping(source.data(), target.data(), &seen, &keep);
        failed = keep.fKeepFailed;
        return rc;
    }

    static constexpr time_t kOlder = 1600000000;
    static constexpr time_t kNewer = kOlder + 3600;
    TempDir m_temp;
};

// The replaced file is kept under its own name and the suffix, as a link of the old file with
// its stamp, or where that name is taken (in any case) under the next free one; a name that
// does not fit, a directory that is not there, are a failed copy with the old file whole.
TEST_F(Keeping, TheReplacedFileIsKeptFirstUnderAFreeName)
{
    struct Row {
        const char *name;
        std::vector<std::string> taken;  // names in the keeping directory before the copy
        const char *keepDir;
        std::string suffix;
        size_t cbKept;
        USHORT rc;
        const char *kept;
    };
    const Row rows[] = {
        {"a free name", {}, "K:\\", ".2026-12-01-091402", 260, NO_ERROR, "t.txt.2026-12-01-091402"},
        {"taken, also in another case", {"t.txt.S", "T.TXT.S-2"}, "K:\\", ".S", 260, NO_ERROR, "t.txt.S-3"},
        {"a name too long", {}, "K:\\", "." + std::string(250, 'x'), 260, ERROR_FILENAME_EXCED_RANGE, ""},
        {"a buffer one short", {}, "K:\\", ".S", 7, ERROR_FILENAME_EXCED_RANGE, ""},
        {"the buffer exact", {}, "K:\\", ".S", 8, NO_ERROR, "t.txt.S"},
        {"no such directory", {}, "K:\\GONE", ".S", 260, ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string &name : ListDir(m_temp / "kept"))
            unlink((m_temp / "kept/" + name).c_str());
        WriteFile(m_temp / "dst/t.txt", "the old one", kOlder);
        struct stat old = {};
        ASSERT_EQ(stat((m_temp / "dst/t.txt").c_str(), &old), 0);
        for (const std::string &name : row.taken)
            WriteFile(m_temp / "kept/" + name, "kept before", kOlder);
        GuardedBuffer kept(row.cbKept);
        BOOL failed = 2;
        EXPECT_EQ(CopyKeeping(row.keepDir, row.suffix, kept, failed), row.rc);
        EXPECT_EQ(kept.Text(), row.kept);
        EXPECT_TRUE(kept.GuardIntact());
        EXPECT_EQ(failed, row.rc == NO_ERROR ? FALSE : TRUE);
        EXPECT_EQ(ReadFile(m_temp / "dst/t.txt"), row.rc == NO_ERROR ? "new contents" : "the old one");
        std::vector<std::string> names = row.taken;
        if (*row.kept) {
            names.push_back(row.kept);
            struct stat keptStat = {};
            ASSERT_EQ(stat((m_temp / "kept/" + row.kept).c_str(), &keptStat), 0);
            EXPECT_EQ(keptStat.st_ino, old.st_ino) << "kept as a link of the old file";
            EXPECT_EQ(keptStat.st_mtime, kOlder);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(ListDir(m_temp / "kept"), names);
        EXPECT_EQ(ListDir(m_temp / "dst"), std::vector<std::string>{"t.txt"}) << "nothing of the copy is left";
    }
}

// A new file replaces nothing, and nothing is kept.
TEST_F(Keeping, ANewFileKeepsNothing)
{
    unlink((m_temp / "dst/t.txt").c_str());
    GuardedBuffer kept(260);
    BOOL failed = 2;
    EXPECT_EQ(CopyKeeping("K:\\", ".S", kept, failed), NO_ERROR);
    EXPECT_EQ(kept.Text(), "");
    EXPECT_EQ(failed, FALSE);
    EXPECT_EQ(ReadFile(m_temp / "dst/T.TXT"), "new contents");
    EXPECT_TRUE(ListDir(m_temp / "kept").empty());
}

// Onto another file system the replaced file is kept as a copy of it, with its data and stamp.
TEST_F(Keeping, OnAnotherFileSystemTheReplacedFileIsCopied)
{
    char shared[] = "/dev/shm/keeping.XXXXXX";
    struct stat here = {}, there = {};
    if (!mkdtemp(shared))
        GTEST_SKIP() << "no directory can be made in /dev/shm";
    const std::string directory = shared;
    if (stat(directory.c_str(), &there) != 0 || stat(m_temp.path().c_str(), &here) != 0 || here.st_dev == there.st_dev) {
        rmdir(shared);
        GTEST_SKIP() << "/dev/shm is no other file system than the test's folder";
    }
    ASSERT_EQ(symlink(shared, (m_temp / "kept/other").c_str()), 0);
    GuardedBuffer kept(260);
    BOOL failed = 2;
    EXPECT_EQ(CopyKeeping("K:\\OTHER", ".S", kept, failed), NO_ERROR);
    const std::string keptFile = directory + "/t.txt.S";
    EXPECT_EQ(kept.Text(), "t.txt.S");
    EXPECT_EQ(ReadFile(keptFile), "the old one");
    EXPECT_EQ(Mtime(keptFile), kOlder);
    EXPECT_EQ(ReadFile(m_temp / "dst/t.txt"), "new contents");
    EXPECT_EQ(ListDir(directory), std::vector<std::string>{"t.txt.S"}) << "nothing of the keeping copy is left";
    unlink(keptFile.c_str());
    rmdir(shared);
}

// A batch keeps the file that each of its copies replaces before it places any of them: the
// kept files are links of the old targets, each copy gets its own kept name, a new file keeps
// nothing, and a copy whose file cannot be kept is not placed. A copy whose source changed
// after it was staged is made again on its own and keeps its target again: the name that the
// batch kept it under first goes, so that it is kept once, not twice.
TEST_F(Keeping, ABatchKeepsWhatItsCopiesReplaceBeforeItPlacesThem)
{
    WriteFile(m_temp / "src/U.TXT", "new u", kNewer);
    WriteFile(m_temp / "dst/U.TXT", "old u", kOlder);
    WriteFile(m_temp / "src/V.TXT", "new v", kNewer);
    WriteFile(m_temp / "dst/V.TXT", "old v", kOlder);
    WriteFile(m_temp / "src/W.TXT", "new w", kNewer);
    WriteFile(m_temp / "dst/W.TXT", "old w", kOlder);
    WriteFile(m_temp / "src/N.TXT", "new n", kNewer);
    struct Row {
        const char *name;
        std::string suffix;
        bool changeSource;  // after it is staged, keeping the stamp and size that were listed
        USHORT rc;
        const char *kept;
        const char *target;  // what the target holds after the flush
    };
    const Row rows[] = {
        {"T.TXT", ".S", false, NO_ERROR, "t.txt.S", "new contents"},
        {"U.TXT", ".S", false, NO_ERROR, "U.TXT.S", "new u"},
        {"N.TXT", ".S", false, NO_ERROR, "", "new n"},
        {"V.TXT", "." + std::string(250, 'x'), false, ERROR_FILENAME_EXCED_RANGE, "", "old v"},
        {"W.TXT", ".S", true, NO_ERROR, "W.TXT.S", "NEW W"},
    };
    std::map<std::string, ino_t> oldInodes;
    for (const char *name : {"t.txt", "U.TXT", "W.TXT"}) {
        struct stat old = {};
        ASSERT_EQ(stat((m_temp / "dst/" + name).c_str(), &old), 0);
        oldInodes[name] = old.st_ino;
    }
    HCOPYBATCH hcb = nullptr;
    ASSERT_EQ(Os2OpenCopyBatch(&hcb), NO_ERROR);
    std::vector<std::unique_ptr<GuardedBuffer>> kept;
    std::vector<COPYKEEP> keeps(std::size(rows));
    std::string directory = "K:\\";
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string source = std::string("C:\\") + row.name, target = std::string("D:\\") + row.name;
        COPYEXPECT seen = CopySeen("C:\\", source, "D:\\", target);
        kept.push_back(std::make_unique<GuardedBuffer>(260));
        keeps[i] = {directory.data(), row.suffix.c_str(), kept.back()->data(), 260, 2};
        std::string from = source, to = target;
        ASSERT_EQ(Os2StageCopyKeeping(hcb, from.data(), to.data(), &seen, &keeps[i], nullptr), NO_ERROR);
        if (row.changeSource)
            WriteFile(m_temp / "src/" + row.name, "NEW W", kNewer);
    }
    EXPECT_TRUE(ListDir(m_temp / "kept").empty()) << "nothing is kept before the flush";
    USHORT ausRC[std::size(rows)];
    ASSERT_EQ(Os2FlushCopies(hcb, ausRC, std::size(rows)), NO_ERROR);
    Os2CloseCopyBatch(hcb);
    std::vector<std::string> keptNames;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ausRC[i], row.rc);
        EXPECT_EQ(kept[i]->Text(), row.kept);
        EXPECT_TRUE(kept[i]->GuardIntact());
        EXPECT_EQ(keeps[i].fKeepFailed, row.rc == NO_ERROR ? FALSE : TRUE);
        const std::string targetName = std::string(row.name) == "T.TXT" ? "t.txt" : row.name;
        EXPECT_EQ(ReadFile(m_temp / "dst/" + targetName), row.target);
        if (*row.kept) {
            keptNames.push_back(row.kept);
            struct stat keptStat = {};
            ASSERT_EQ(stat((m_temp / "kept/" + row.kept).c_str(), &keptStat), 0);
            EXPECT_EQ(keptStat.st_ino, oldInodes.at(targetName)) << "kept as a link of the old file";
        }
    }
    std::sort(keptNames.begin(), keptNames.end());
    EXPECT_EQ(ListDir(m_temp / "kept"), keptNames);
    EXPECT_EQ(ListDir(m_temp / "dst"), (std::vector<std::string>{"N.TXT", "U.TXT", "V.TXT", "W.TXT", "t.txt"}))
        << "nothing of the copies is left";
}

// The form of a working name: the target's name as the host spells it, cut at 64 bytes and
// at a character boundary, six characters from the whole name, the role and the maker. Each
// name is new: a copy never meets a name that another copy made.
TEST(WorkingNames, FormOfTheName)
{
    struct CutRow {
        const char *name;
        std::string target;
        std::string start;  // what the working name holds of the target
        bool whole;         // the name gives the target back
    };
    const std::string a63(63, 'a');
    const CutRow cuts[] = {
        {"a short name", "File.txt", "File.txt", true},
        {"64 bytes", std::string(64, 'x'), std::string(64, 'x'), true},
        {"longer than 64 bytes", std::string(200, 'x'), std::string(64, 'x'), false},
        {"a character across the 64th byte", a63 + "\xC3\xA9z", a63, false},
        {"a character that ends at the 64th byte", a63.substr(1) + "\xC3\xA9z", a63.substr(1) + "\xC3\xA9", false},
    };
    std::set<std::string> made;
    for (const CutRow &row : cuts) {
        for (os2cp::WorkingRole role : {os2cp::WorkingRole::NewFile, os2cp::WorkingRole::OldTarget}) {
            const std::string name = os2cp::NewWorkingName(row.target, role);
            made.insert(name);
            EXPECT_EQ(name.substr(0, row.start.size() + 2), "." + row.start + ".") << row.name;
            EXPECT_LE(name.size(), os2cp::kMaxComponent) << row.name;
            EXPECT_EQ(name.substr(row.start.size() + 8, 9),
                      role == os2cp::WorkingRole::NewFile ? ".synch-w-" : ".synch-a-")
                << row.name;
            os2cp::WorkingNameParts parts;
            ASSERT_TRUE(os2cp::ParseWorkingName(name, parts)) << row.name;
            EXPECT_EQ(parts.role, role) << row.name;
            EXPECT_EQ(parts.target, row.whole ? row.target : "") << row.name;
            EXPECT_EQ(parts.process, static_cast<unsigned long long>(getpid())) << row.name;
            EXPECT_EQ(os2cp::WorkingNameOf(row.target, parts), name) << row.name;
        }
    }
    EXPECT_EQ(made.size(), 2 * std::size(cuts)) << "every name is new";
    // The six characters come from the whole name: two targets that begin alike for 64
    // bytes have working names of their own.
    const std::string x64(64, 'x');
    EXPECT_NE(os2cp::NewWorkingName(x64 + "A", os2cp::WorkingRole::NewFile).substr(0, 72),
              os2cp::NewWorkingName(x64 + "B", os2cp::WorkingRole::NewFile).substr(0, 72));

    // Names of another form are no working names: a user's hidden files among them, and
    // the names that copies of earlier versions gave.
    for (const char *other : {".File.txt.PiFYkD.synch0", ".File.txt", ".File.txt.PiFYkD.synch-w-1-2-3",
                              ".File.txt.PiFYkD.synch-x-1-2-3-4-5-6", ".File.txt.PiFYkD.synch-w-1-2-3-4-5-6-7",
                              ".File.txt.PiFYkD.synch-w-1-2-3-4-5-!", "File.txt.PiFYkD.synch-w-1-2-3-4-5-6",
                              ".File.txt.PiFYkD.synch-w-1-2-3-4-5-zzzzzzzzzzzzzzz"}) {
        os2cp::WorkingNameParts parts;
        EXPECT_FALSE(os2cp::ParseWorkingName(other, parts)) << other;
    }
}

// A process of the test's that lives until it is let go, and its start as /proc tells it.
class Helper {
public:
    Helper()
    {
        EXPECT_EQ(pipe(m_release), 0);
        m_pid = fork();
        if (m_pid == 0) {
            char byte;
            close(m_release[1]);
            (void)!read(m_release[0], &byte, 1);
            _exit(0);
        }
        close(m_release[0]);
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        for (int index = 3; index <= 22; ++index)
            fields >> field;
        m_startTicks = std::stoull(field);
    }
    ~Helper() { End(); }
    // Lets the process end and waits for it, so that no process of its number lives.
    void End()
    {
        if (m_pid <= 0)
            return;
        close(m_release[1]);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    unsigned long long StartTicks() const { return m_startTicks; }
    unsigned long long Pid() const { return static_cast<unsigned long long>(m_pid); }

private:
    int m_release[2] = {-1, -1};
    pid_t m_pid = -1;
    unsigned long long m_startTicks = 0;
};

// The maker of a working name is gone only where this machine can prove it: its process
// ended, or its boot is over. Every other name stays: another machine's, one whose maker
// lives, and one whose maker cannot be told.
TEST(WorkingNames, AMakerIsGoneOnlyWhereThisMachineCanProveIt)
{
    os2cp::WorkingNameParts self;
    ASSERT_TRUE(os2cp::ParseWorkingName(os2cp::NewWorkingName("T", os2cp::WorkingRole::NewFile), self));
    if (self.boot == 0)
        GTEST_SKIP() << "this process cannot tell its boot (no /proc)";
    Helper live, ended;
    const unsigned long long endedPid = ended.Pid(), endedTicks = ended.StartTicks();
    ended.End();
    struct Row {
        const char *name;
        std::function<void(os2cp::WorkingNameParts &parts)> change;
        bool gone;
    };
    const Row rows[] = {
        {"this process", [](os2cp::WorkingNameParts &) {}, false},
        {"a process that lives",
         [&](os2cp::WorkingNameParts &parts) {
             parts.process = live.Pid();
             parts.startTicks = live.StartTicks();
         },
         false},
        {"a process that ended",
         [&](os2cp::WorkingNameParts &parts) {
             parts.process = endedPid;
             parts.startTicks = endedTicks;
         },
         true},
        {"an earlier process of a live one's number",
         [&](os2cp::WorkingNameParts &parts) {
             parts.process = live.Pid();
             parts.startTicks = live.StartTicks() - 1;
         },
         true},
        {"an earlier process of this one's number", [](os2cp::WorkingNameParts &parts) { parts.startTicks -= 1; },
         true},
        {"another machine",
         [&](os2cp::WorkingNameParts &parts) {
             parts.machine ^= 2;
             parts.process = endedPid;
             parts.startTicks = endedTicks;
         },
         false},
        {"a machine that could not be told",
         [&](os2cp::WorkingNameParts &parts) {
             parts.machine = 0;
             parts.process = endedPid;
         },
         false},
        {"a boot that could not be told",
         [&](os2cp::WorkingNameParts &parts) {
             parts.boot = 0;
             parts.process = endedPid;
         },
         false},
        {"an earlier boot of this machine",
         [](os2cp::WorkingNameParts &parts) {
             parts.boot ^= 2;
             parts.startedAt = 1000000000;
         },
         true},
        // A container of this machine, with process numbers of its own, or a copy of this
        // machine's system image: its copy may still run.
        {"another boot or namespace that started since", [](os2cp::WorkingNameParts &parts) { parts.boot ^= 2; },
         false},
    };
    for (const Row &row : rows) {
        os2cp::WorkingNameParts parts = self;
        row.change(parts);
        EXPECT_EQ(os2cp::MakerGone(parts), row.gone) << row.name;
    }
}

// Only a working file whose maker is provably gone is ever cleared: a new file is removed,
// an old target set aside is put back where its name is free and removed where the new file
// stands; entries of another kind, and everything else, stay as they are.
TEST(WorkingNames, OnlyTheWorkingFilesOfGoneCopiesAreCleared)
{
    os2cp::WorkingNameParts self;
    ASSERT_TRUE(os2cp::ParseWorkingName(os2cp::NewWorkingName("T", os2cp::WorkingRole::NewFile), self));
    if (self.boot == 0)
        GTEST_SKIP() << "this process cannot tell its boot (no /proc)";
    Helper ended;
    os2cp::WorkingNameParts gone = self, otherMachine = self;
    gone.process = ended.Pid();
    gone.startTicks = ended.StartTicks();
    ended.End();
    otherMachine.machine ^= 2;
    otherMachine.process = gone.process;
    auto name = [](const std::string &target, os2cp::WorkingNameParts parts, os2cp::WorkingRole role) {
        parts.role = role;
        return os2cp::WorkingNameOf(target, parts);
    };
    using os2cp::WorkingRole;
    TempDir temp;
    struct Row {
        const char *name;
        std::string entry;
        std::function<void(const std::string &path)> make;
        bool stays;
    };
    const auto file = [](const std::string &content) {
        return [content](const std::string &path) { WriteFile(path, content); };
    };
    WriteFile(temp / "present.txt", "the new file");
    WriteFile(temp / "real.txt", "the user's");
    const Row rows[] = {
        {"a gone copy's new file", name("a.txt", gone, WorkingRole::NewFile), file("cut"), false},
        {"a live copy's new file", name("b.txt", self, WorkingRole::NewFile), file("being written"), true},
        {"another machine's new file", name("c.txt", otherMachine, WorkingRole::NewFile), file("theirs"), true},
        {"a gone copy's old target, its name taken", name("present.txt", gone, WorkingRole::OldTarget),
         file("the old file"), false},
        {"a gone copy's old target of a long name", name(std::string(80, 'l'), gone, WorkingRole::OldTarget),
         file("the old file of a long name"), true},
        {"another machine's old target", name("d.txt", otherMachine, WorkingRole::OldTarget), file("theirs"), true},
        {"a directory", name("e.txt", gone, WorkingRole::NewFile), [](const std::string &path) { MakeDir(path); },
         true},
        {"a link",
         name("f.txt", gone, WorkingRole::NewFile),
         [&temp](const std::string &path) { EXPECT_EQ(symlink((temp / "real.txt").c_str(), path.c_str()), 0); }, true},
        {"a FIFO", name("g.txt", gone, WorkingRole::NewFile),
         [](const std::string &path) { EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); }, true},
        {"the name of an earlier version's copy", ".h.txt.PiFYkD.synch0", file("older"), true},
    };
    for (const Row &row : rows)
        row.make(temp / row.entry);
    // A gone copy's old target whose name is free goes back under it.
    const std::string aside = name("back.txt", gone, WorkingRole::OldTarget);
    WriteFile(temp / aside, "the old file, put back");

    const int directory = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    os2cp::ClearStaleWorkingNames(directory);
    for (const Row &row : rows) {
        struct stat entry;
        EXPECT_EQ(lstat((temp / row.entry).c_str(), &entry) == 0, row.stays) << row.name;
    }
    EXPECT_FALSE(Exists(temp / aside));
    EXPECT_EQ(ReadFile(temp / "back.txt"), "the old file, put back");
    EXPECT_EQ(ReadFile(temp / "present.txt"), "the new file");
    EXPECT_EQ(ReadFile(temp / "real.txt"), "the user's");
    // A directory is cleared once per process: what is left there later stays until the
    // next process copies into it.
    WriteFile(temp / rows[0].entry, "cut again");
    os2cp::ClearStaleWorkingNames(directory);
    EXPECT_TRUE(Exists(temp / rows[0].entry));
    close(directory);
}

// An abandon reaches the copies under way when it is asked for, and returns once they have
// ended; a copy that starts meanwhile is not touched. A copy started while the process ends
// is abandoned at once.
TEST(CopiesUnderWay, AnAbandonStopsTheCopiesUnderWayAndWaitsForThem)
{
    std::atomic<bool> returned{false};
    auto first = std::make_unique<os2cp::CopyUnderWay>();
    EXPECT_FALSE(first->Abandoned());
    std::thread abandon([&] {
        os2cp::AbandonCopiesUnderWay(false);
        returned = true;
    });
    while (!first->Abandoned())
        std::this_thread::yield();
    {
        os2cp::CopyUnderWay later;
        EXPECT_FALSE(later.Abandoned()) << "a copy that started after the abandon";
    }
    EXPECT_FALSE(returned.load()) << "the abandon returned while a copy was under way";
    first.reset();
    abandon.join();
    EXPECT_TRUE(returned.load());

    os2cp::AbandonCopiesUnderWay(true);
    os2cp::CopyUnderWay ending;
    EXPECT_TRUE(ending.Abandoned()) << "a copy that started while the process ends";
}

// The progress asked for is that of the copy under way that started last, by its source's
// name, bytes and number; none is under way before and after.
TEST(CopiesUnderWay, TheProgressIsThatOfTheLatestCopyUnderWay)
{
    COPYPROGRESS progress;
    std::memset(&progress, kSentinel, sizeof progress);
    EXPECT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
    EXPECT_EQ(progress.ulCopy, 0u);
    auto first = std::make_unique<os2cp::CopyUnderWay>("C:\\DATA\\BIG.ISO");
    first->Sized(off_t(5) << 30);
    first->Reached(off_t(3) << 30);
    ASSERT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
    const ULONG firstCopy = progress.ulCopy;
    EXPECT_NE(firstCopy, 0u);
    EXPECT_STREQ(progress.achName, "BIG.ISO");
    EXPECT_EQ(progress.cbDone, 3ull << 30);
    EXPECT_EQ(progress.cbTotal, 5ull << 30);
    {
        os2cp::CopyUnderWay second("D:\\KEPT.TXT");
        ASSERT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
        EXPECT_NE(progress.ulCopy, firstCopy);
        EXPECT_STREQ(progress.achName, "KEPT.TXT");
        EXPECT_EQ(progress.cbDone, 0u);
        second.Sized(10);
        second.Reached(12);  // a source that grew: never more than all
        ASSERT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
        EXPECT_EQ(progress.cbDone, 10u);
    }
    ASSERT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
    EXPECT_EQ(progress.ulCopy, firstCopy);
    first.reset();
    ASSERT_EQ(Os2QueryCopyProgress(&progress), NO_ERROR);
    EXPECT_EQ(progress.ulCopy, 0u);
    EXPECT_EQ(Os2QueryCopyProgress(nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace

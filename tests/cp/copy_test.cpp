// Tests of DosCopy: what the target gets, which targets are refused, and what is left behind;
// and through the layer's own interface, the working names of a copy and which of them are
// stale.
#include <os2.h>

#include "cpprivate.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
        // Runs after the expectation is recorded and before the copy starts, and so plays another
        // program that touches the target in between.
        std::function<void(const std::string &target)> change;  // between the listing and the copy
        USHORT rc;
    };
    // The second is even on purpose, because DOS file times count in steps of two seconds. A stamp
    // at :09 falls into the same step as :08 and passes as unchanged, while :10 is the next step
    // and is noticed.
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
        // An earlier row may have left its target behind, so each row begins with an empty
        // directory.
        unlink(target.c_str());
        if (row.existsWhenListed)
            WriteFile(target, "old", listed);
        // The expectation has to be taken before the change. Taken after it, it would describe the
        // changed target, and the copy would have nothing to object to.
        COPYEXPECT seen = TargetSeen("D:\\", "D:\\T.TXT");
        row.change(target);
        // The state after the change is what a refused copy must preserve: a file saved again
        // keeps the contents it has now, and a file that was removed must not come back.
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
        // One name is the target itself. None is right too, when the target was removed and the
        // copy refused, so the check allows both and fails on a working file beside the target.
        EXPECT_LE(names.size(), 1u) << "nothing of the copy is left";
    }
}

TEST_F(Copying, ExpectedCopyGoesOnlyIntoTheListedDirectory)
{
    MakeDir(m_temp / "dst/sub");
    COPYEXPECT seen = TargetSeen("D:\\SUB", "D:\\SUB\\T.TXT");
    // The listed directory moves to a new name, and a link to elsewhere takes its old one. The
    // path D:\SUB\T.TXT still resolves, and T.TXT is absent there as it was when listed, so only
    // the identity of the directory can give the change away.
    ASSERT_EQ(rename((m_temp / "dst/sub").c_str(), (m_temp / "dst/listed").c_str()), 0);
    ASSERT_EQ(symlink((m_temp / "elsewhere").c_str(), (m_temp / "dst/sub").c_str()), 0);
    std::string source = "C:\\File.txt", name = "D:\\SUB\\T.TXT";
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &seen), ERROR_TARGET_DIR_CHANGED);
    EXPECT_TRUE(ListDir(m_temp / "elsewhere").empty());
    EXPECT_TRUE(ListDir(m_temp / "dst/listed").empty());
    // The directory that was listed, under its new name.
    name = "D:\\LISTED\\T.TXT";
    // The same record is accepted under the new name, so the expectation is bound to the directory
    // and not to the path by which it was reached.
    EXPECT_EQ(Os2CopyExpecting(source.data(), name.data(), &seen), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "dst/listed/T.TXT"), "new contents");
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

// The form of a working name, fixed so that a copy finds what a copy of another process or
// an earlier run left: the target's name as the host spells it, cut at 64 bytes and at a
// character boundary, and six characters from the whole name.
TEST(WorkingNames, FormOfTheName)
{
    struct Row {
        const char *name;
        std::string target;
        int slot;
        std::string expected;
    };
    const std::string a63(63, 'a');
    // The expected names are written out in full, so a change to how they are built fails here.
    // The last slot ends in 7, which ties the number of slots to 8. The six characters differ
    // between File.txt and file.txt, so case counts in them.
    const Row rows[] = {
        {"a short name", "File.txt", 0, ".File.txt.PiFYkD.synch0"},
        {"the last slot", "File.txt", os2cp::kWorkingSlots - 1, ".File.txt.PiFYkD.synch7"},
        {"the name in another case", "file.txt", 0, ".file.txt.X2mYCy.synch0"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(os2cp::WorkingName(row.target, row.slot), row.expected) << row.name;

    struct CutRow {
        const char *name;
        std::string target;
        std::string start;  // what the working name holds of the target
    };
    // The two-byte character C3 A9 tests the cut. After 63 letters it would fill bytes 64 and 65,
    // so it is dropped whole and 63 bytes remain. After 62 letters it fills bytes 63 and 64, so it
    // fits and is kept.
    const CutRow cuts[] = {
        {"64 bytes", std::string(64, 'x'), std::string(64, 'x')},
        {"longer than 64 bytes", std::string(200, 'x'), std::string(64, 'x')},
        {"a character across the 64th byte", a63 + "\xC3\xA9z", a63},
        {"a character that ends at the 64th byte", a63.substr(1) + "\xC3\xA9z", a63.substr(1) + "\xC3\xA9"},
    };
    for (const CutRow &row : cuts) {
        const std::string name = os2cp::WorkingName(row.target, 3);
        // The two extra bytes are the dot before the target's part and the dot after it. Finding
        // the second dot right there proves that the part was not cut later than expected.
        EXPECT_EQ(name.substr(0, row.start.size() + 2), "." + row.start + ".") << row.name;
        // The 15 bytes are the two dots, the six characters and the seven of .synch3. A target cut
        // at 64 bytes thus gives a name of 79 bytes, however long the target was.
        EXPECT_EQ(name.size(), row.start.size() + 15) << row.name;
        EXPECT_EQ(name.substr(name.size() - 7), ".synch3") << row.name;
    }
    // The six characters come from the whole name: two targets that begin alike for 64
    // bytes have working names of their own.
    EXPECT_NE(os2cp::WorkingName(std::string(64, 'x') + "A", 0), os2cp::WorkingName(std::string(64, 'x') + "B", 0));
    // A set drops duplicates, so its size reaches the number of slots only if no two slots share a
    // name.
    std::set<std::string> slots;
    for (int slot = 0; slot < os2cp::kWorkingSlots; ++slot)
        slots.insert(os2cp::WorkingName("File.txt", slot));
    EXPECT_EQ(slots.size(), size_t(os2cp::kWorkingSlots)) << "every slot has a name of its own";
}

// Only a working file that no live copy holds is ever removed: a regular file of one link
// whose lock can be had. (The hour a file on a share must stand first is the fault tests'.)
TEST(WorkingNames, OnlyAStaleWorkingFileIsRemoved)
{
    // Declared before the rows because some of their functions hold a reference to it.
    TempDir temp;
    WriteFile(temp / "real.txt", "the user's");
    struct Row {
        const char *name;
        // Makes the entry under the name; answers a descriptor the test holds while it is
        // judged, or -1.
        std::function<int(const std::string &path)> make;
        bool removed;
    };
    const Row rows[] = {
        {"a working file that no copy holds",
         [](const std::string &path) {
             WriteFile(path, "left by a copy that was ended");
             return -1;
         },
         true},
        {"a working file that a live copy holds",
         [](const std::string &path) {
             WriteFile(path, "being written");
             int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
             // A flock lock belongs to one opening of the file. The descriptor stays open while
             // the file is judged, so another opening can't get the lock, even in this same
             // process.
             EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
             return fd;
         },
         false},
        {"a file of two links",
         [&temp](const std::string &path) {
             WriteFile(path, "linked");
             // The second name raises the link count to two, which marks the file as more than a
             // leftover of a copy. Its name is outside the working form, so it can be read at the
             // end to prove that the data survived.
             EXPECT_EQ(link(path.c_str(), (temp / "second link").c_str()), 0);
             return -1;
         },
         false},
        {"a directory",
         [](const std::string &path) {
             MakeDir(path);
             return -1;
         },
         false},
        {"a link to a file",
         [&temp](const std::string &path) {
             EXPECT_EQ(symlink((temp / "real.txt").c_str(), path.c_str()), 0);
             return -1;
         },
         false},
        {"a FIFO",
         [](const std::string &path) {
             // Nobody opens the other end, so judging this entry must not wait for a writer, or
             // the test would hang.
             EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
             return -1;
         },
         false},
        {"nothing", [](const std::string &) { return -1; }, false},
    };
    // RemoveIfStale takes an open directory and a name within it, so one descriptor serves all the
    // rows.
    const int directory = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    int iRow = 0;
    for (const Row &row : rows) {
        // The running number gives targets T0.TXT, T1.TXT and so on, so each row has a working
        // name of its own and what an earlier row left can't get in its way.
        const std::string name = os2cp::WorkingName("T" + std::to_string(iRow++) + ".TXT", 0);
        const int held = row.make(temp / name);
        const bool existed = Exists(temp / name);
        EXPECT_EQ(os2cp::RemoveIfStale(directory, name), row.removed) << row.name;
        // An entry must be there afterwards exactly if it was there before and the row doesn't
        // expect its removal. For the row with nothing, both sides are false.
        EXPECT_EQ(Exists(temp / name), existed && !row.removed) << row.name;
        // Closing the descriptor gives up the lock, so it may happen only after the file has been
        // judged.
        if (held >= 0)
            close(held);
    }
    close(directory);
    // Neither the file behind the symbolic link nor the data of the file with two links may have
    // suffered from the judging.
    EXPECT_EQ(ReadFile(temp / "real.txt"), "the user's");
    EXPECT_EQ(ReadFile(temp / "second link"), "linked");
}

}  // namespace

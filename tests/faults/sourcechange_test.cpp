// Sides that change after the pass listed them, at the step where the kill-point library
// holds the pass in its first copy, as it writes its data: the directory that a copy reads from is swapped for
// another, a file system is mounted over it, or a source file is replaced by an older one. A
// copy reads only the file that the pass listed, in the directory it listed; every other copy
// is reported (8103, 8104) and writes nothing, and the newer file on the other side stays.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "daemons.h"
#include "faultsupport.h"
#include "scratchmount.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Tree;

time_t Time(int hour)
{
    return testsupport::UtcTime(2023, 11, 2, hour, 0, 0);
}

struct SourceChangeRow {
    const char *name;
    const char *option;  // the pass's direction option: 0 both ways, 1 first to second
    // Lays the sides out below the root; "elsewhere" holds what is put in the listed one's place.
    std::function<void(const testsupport::TempDir &root)> layOut;
    // Changes the tree while the first copy is held; answers a reason to skip, or nothing.
    std::function<std::string(const testsupport::TempDir &root)> change;
    std::vector<std::string> outcomes;  // the notifications, the ending one left out
    // Entries that must be as they were laid out when the pass has ended: where each is
    // now, and where it was laid out.
    std::vector<std::pair<std::string, std::string>> unchanged;
    std::vector<std::string> absent;  // entries that no copy may have made
};

void PrintTo(const SourceChangeRow &row, std::ostream *out)
{
    *out << row.name;
}

// a.txt and b.txt newer on ONE than on TWO; elsewhere holds a b.txt newer still, unlike ONE's.
void FirstSideNewer(const testsupport::TempDir &root)
{
    for (const char *name : {"one", "two", "elsewhere"})
        testsupport::MakeDir(root / name);
    testsupport::WriteFile(root / "one/a.txt", "new a.txt", Time(10));
    testsupport::WriteFile(root / "one/b.txt", "new b.txt", Time(10));
    testsupport::WriteFile(root / "two/a.txt", "old a.txt", Time(9));
    testsupport::WriteFile(root / "two/b.txt", "old b.txt", Time(9));
    testsupport::WriteFile(root / "elsewhere/b.txt", "a b.txt that the pass never listed", Time(12));
}

// Both ways: a.txt newer on ONE, b.txt newer on TWO, l.txt on TWO only.
void BothWays(const testsupport::TempDir &root)
{
    for (const char *name : {"one", "two", "elsewhere"})
        testsupport::MakeDir(root / name);
    testsupport::WriteFile(root / "one/a.txt", "new a.txt", Time(10));
    testsupport::WriteFile(root / "one/b.txt", "old b.txt", Time(9));
    testsupport::WriteFile(root / "two/a.txt", "old a.txt", Time(9));
    testsupport::WriteFile(root / "two/b.txt", "new b.txt", Time(11));
    testsupport::WriteFile(root / "two/l.txt", "the leftover", Time(11));
    testsupport::WriteFile(root / "elsewhere/b.txt", "a b.txt that the pass never listed", Time(12));
    testsupport::WriteFile(root / "elsewhere/l.txt", "an l.txt that the pass never listed", Time(12));
}

std::string Swap(const testsupport::TempDir &root, const std::string &side)
{
    if (rename((root / side).c_str(), (root / (side + ".listed")).c_str()) != 0 ||
        rename((root / "elsewhere").c_str(), (root / side).c_str()) != 0)
        return testsupport::Errno("swapping " + side);
    return "";
}

const SourceChangeRow kRows[] = {
    {"FirstSideRenamedAwayAndAnotherRenamedIn", "1", FirstSideNewer,
     [](const testsupport::TempDir &root) { return Swap(root, "one"); },
     {"UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO", "UM_COPYFAILED 8103"},
     {{"two/b.txt", "two/b.txt"}, {"one/b.txt", "elsewhere/b.txt"}},
     {}},
    {"FileSystemMountedOverTheFirstSide", "1", FirstSideNewer,
     [](const testsupport::TempDir &root) -> std::string {
         if (mount("tmpfs", (root / "one").c_str(), "tmpfs", 0, "size=1m") != 0)
             return testsupport::Errno("mounting tmpfs");
         testsupport::WriteFile(root / "one/b.txt", "a b.txt that the pass never listed", Time(12));
         return "";
     },
     {"UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO", "UM_COPYFAILED 8103"},
     {{"two/b.txt", "two/b.txt"}},
     {}},
    // Older than TWO's b.txt, which the copy would have replaced.
    {"SourceReplacedByAnOlderFile", "1", FirstSideNewer,
     [](const testsupport::TempDir &root) -> std::string {
         testsupport::WriteFile(root / "older", "an older b.txt", Time(8));
         return rename((root / "older").c_str(), (root / "one/b.txt").c_str()) == 0 ? "" : testsupport::Errno("rename");
     },
     {"UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO", "UM_COPYFAILED 8104"},
     {{"two/b.txt", "two/b.txt"}},
     {}},
    // The second side is swapped while the copy onto it is held: the copies from it onto the
    // first side read nothing there.
    {"SecondSideSwappedInATwoWayPass", "0", BothWays,
     [](const testsupport::TempDir &root) { return Swap(root, "two"); },
     {"UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO", "UM_COPYFAILED 8103", "UM_COPYFAILED 8103"},
     {{"one/b.txt", "one/b.txt"}, {"two.listed/b.txt", "two/b.txt"}, {"two.listed/l.txt", "two/l.txt"}},
     {"one/l.txt"}},
};

class SourceChangeTest : public testing::TestWithParam<SourceChangeRow> {};

TEST_P(SourceChangeTest, ACopyReadsOnlyTheFileThePassListed)
{
    // Before any thread: a file system mounted over a side is seen by this test alone.
    const std::string privateMounts = testsupport::EnterPrivateMounts();
    const SourceChangeRow &row = GetParam();
    testsupport::TempDir root;
    row.layOut(root);
    Tree initial = faults::Picture(root.path());

    faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO", "--option", row.option},
                                  {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}}, "copy_file_range:1");
    ASSERT_EQ(pass.NextStop(), "copy_file_range 1");
    const std::string reason = row.change(root);
    if (!reason.empty()) {
        pass.Kill();
        GTEST_SKIP() << "the side cannot be changed here: " << reason
                     << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
    }
    pass.GoOn();
    ChildResult result = pass.Finish();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    std::vector<std::string> lines = result.Lines();
    ASSERT_EQ(lines.size(), row.outcomes.size() + 1) << faults::Describe(result);
    for (size_t i = 0; i < row.outcomes.size(); ++i)
        EXPECT_EQ(lines[i], row.outcomes[i]);
    EXPECT_EQ(lines.back().rfind("UM_SYNCHDONE", 0), 0u) << lines.back();

    Tree now = faults::Picture(root.path());
    for (const auto &[path, laidOut] : row.unchanged) {
        ASSERT_TRUE(now.count(path)) << path;
        EXPECT_EQ(now.at(path), initial.at(laidOut)) << path;
    }
    for (const std::string &path : row.absent)
        EXPECT_FALSE(now.count(path)) << path;
    // The one copy that was made went into the directory that was listed, from the file
    // that was listed.
    const std::string placed = now.count("two.listed/a.txt") ? "two.listed/a.txt" : "two/a.txt";
    EXPECT_EQ(now.at(placed), initial.at("one/a.txt"));
    umount2((root / "one").c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceChangeTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<SourceChangeRow> &info) {
                             return std::string(info.param.name);
                         });

// The next pass after a source was replaced decides anew on what the sides hold now: TWO's
// b.txt is the newer one by then.
TEST(SourceChangeTest, TheNextPassDecidesAnew)
{
    testsupport::TempDir root;
    FirstSideNewer(root);
    {
        faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO", "--option", "1"},
                                      {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}}, "copy_file_range:1");
        ASSERT_EQ(pass.NextStop(), "copy_file_range 1");
        testsupport::WriteFile(root / "older", "an older b.txt", Time(8));
        ASSERT_EQ(rename((root / "older").c_str(), (root / "one/b.txt").c_str()), 0);
        pass.GoOn();
        ASSERT_TRUE(pass.Finish().exited);
    }
    ChildResult next = faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, {{"OS2_DRIVES", "C=" + root.path()}}, false);
    ASSERT_EQ(next.Lines().size(), 2u) << faults::Describe(next);
    EXPECT_EQ(next.Lines()[0], "UM_FILECOPIED b.txt  copied  from C:\\TWO to C:\\ONE");
    EXPECT_EQ(testsupport::ReadFile(root / "one/b.txt"), "old b.txt");
}

} // namespace

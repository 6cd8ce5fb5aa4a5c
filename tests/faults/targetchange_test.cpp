// Second sides that change after the pass listed them, while the kill-point library holds
// the pass at a chosen step of a copy: the directory is swapped for another, or a target is
// saved, created, touched or removed. A copy goes only into the directory that was listed
// and replaces only a target that is still what the listing gave; every other copy is
// reported and changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Tree;

time_t Time(int hour, int minute = 0, int second = 0)
{
    return testsupport::UtcTime(2023, 9, 14, hour, minute, second);
}

// Runs a pass from ONE to TWO held at the stop; change acts on the tree there. Answers the
// notifications.
std::vector<std::string> PassChangedAt(const testsupport::TempDir &root, const std::string &stop,
                                       const std::function<void()> &change)
{
    faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO", "--option", "1"},
                                  {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}}, stop);
    std::string expected = stop;
    expected[expected.find(':')] = ' ';
    EXPECT_EQ(pass.NextStop(), expected);
    change();
    pass.GoOn();
    ChildResult result = pass.Finish();
    EXPECT_TRUE(result.exited) << faults::Describe(result);
    return result.Lines();
}

std::string Copied(const std::string &name)
{
    return "UM_FILECOPIED " + name + "  copied  from C:\\ONE to C:\\TWO";
}

// TWO is put aside and another directory takes its path while the first copy writes its
// data: that copy still lands in the directory that was listed, and the next one is refused
// with 8101, writing nothing into the other directory.
struct SwapRow {
    const char *name;
    std::function<void(const testsupport::TempDir &root)> putInPlace;
};

const SwapRow kSwaps[] = {
    {"LinkToAnotherDirectory",
     [](const testsupport::TempDir &root) {
         ASSERT_EQ(symlink((root / "elsewhere").c_str(), (root / "two").c_str()), 0);
     }},
    {"AnotherDirectoryMovedThere",
     [](const testsupport::TempDir &root) {
         ASSERT_EQ(rename((root / "elsewhere").c_str(), (root / "two").c_str()), 0);
     }},
};

void PrintTo(const SwapRow &row, std::ostream *out)
{
    *out << row.name;
}

class SwappedTargetDirectoryTest : public testing::TestWithParam<SwapRow> {};

TEST_P(SwappedTargetDirectoryTest, CopiesLandOnlyInTheListedDirectory)
{
    testsupport::TempDir root;
    for (const char *name : {"one", "two", "elsewhere"})
        testsupport::MakeDir(root / name);
    for (const char *name : {"a.txt", "b.txt"}) {
        testsupport::WriteFile(root / ("one/" + std::string(name)), std::string("new ") + name, Time(10));
        testsupport::WriteFile(root / ("two/" + std::string(name)), std::string("old ") + name, Time(9));
    }
    testsupport::WriteFile(root / "elsewhere/b.txt", "the newest b.txt, in another directory", Time(12));
    Tree initial = faults::Picture(root.path());

    std::vector<std::string> lines = PassChangedAt(root, "copy_file_range:1", [&] {
        ASSERT_EQ(rename((root / "two").c_str(), (root / "two.listed").c_str()), 0);
        GetParam().putInPlace(root);
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Copied("a.txt"));
    EXPECT_EQ(lines[1], "UM_COPYFAILED 8101");
    EXPECT_EQ(lines[2].rfind("UM_SYNCHDONE", 0), 0u) << lines[2];

    Tree now = faults::Picture(root.path());
    EXPECT_EQ(now.at("two.listed/a.txt"), initial.at("one/a.txt"));
    EXPECT_EQ(now.at("two.listed/b.txt"), initial.at("two/b.txt"));
    EXPECT_EQ(testsupport::ListDir(root / "two.listed"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(now.at(GetParam().name == std::string("LinkToAnotherDirectory") ? "elsewhere/b.txt" : "two/b.txt"),
              initial.at("elsewhere/b.txt"));
    EXPECT_EQ(testsupport::ListDir(root / "two"), std::vector<std::string>{"b.txt"});
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedTargetDirectoryTest, testing::ValuesIn(kSwaps),
                         [](const testing::TestParamInfo<SwapRow> &info) { return std::string(info.param.name); });

// A target of TWO changed after the listing, at the moment the first copy's data is on its
// way to disk (before its flush): a target that is no longer what the listing gave is left
// as it is and reported with 8102, and the pass goes on.
struct ChangedTargetRow {
    const char *name;
    std::function<void(const testsupport::TempDir &root)> change;
    std::vector<std::string> outcomes; // for a.txt, then n.txt (on ONE only)
};

const ChangedTargetRow kChangedTargets[] = {
    {"SavedNewer",
     [](const testsupport::TempDir &root) { testsupport::WriteFile(root / "two/a.txt", "saved meanwhile", Time(11)); },
     {"UM_COPYFAILED 8102", Copied("n.txt")}},
    // The pass compares to the minute; the change is seen by the two-second field.
    {"SavedInTheListedMinute",
     [](const testsupport::TempDir &root) { testsupport::WriteFile(root / "two/a.txt", "old a.txt", Time(9, 0, 30)); },
     {"UM_COPYFAILED 8102", Copied("n.txt")}},
    {"OtherSizeUnderTheSameStamp",
     [](const testsupport::TempDir &root) {
         testsupport::WriteFile(root / "two/a.txt", "another length, same stamp", Time(9));
     },
     {"UM_COPYFAILED 8102", Copied("n.txt")}},
    {"Removed", [](const testsupport::TempDir &root) { ASSERT_EQ(unlink((root / "two/a.txt").c_str()), 0); },
     {"UM_COPYFAILED 8102", Copied("n.txt")}},
    // The copy of a.txt is under way when n.txt appears where the listing had none.
    {"CreatedWhereNoneWas",
     [](const testsupport::TempDir &root) { testsupport::WriteFile(root / "two/n.txt", "the user's own", Time(8)); },
     {Copied("a.txt"), "UM_COPYFAILED 8102"}},
};

void PrintTo(const ChangedTargetRow &row, std::ostream *out)
{
    *out << row.name;
}

class ChangedTargetTest : public testing::TestWithParam<ChangedTargetRow> {};

// a.txt newer on ONE than on TWO, n.txt on ONE only.
void LayOutChanges(const testsupport::TempDir &root)
{
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    testsupport::WriteFile(root / "one/a.txt", "new A.TXT", Time(10));
    testsupport::WriteFile(root / "one/n.txt", "new N.TXT", Time(10));
    testsupport::WriteFile(root / "two/a.txt", "old A.TXT", Time(9));
}

TEST_P(ChangedTargetTest, IsLeftAsItIs)
{
    testsupport::TempDir root;
    LayOutChanges(root);
    Tree initial = faults::Picture(root.path());

    Tree changed;
    std::vector<std::string> lines = PassChangedAt(root, "fsync:1", [&] {
        GetParam().change(root);
        changed = faults::Picture(root.path());
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], GetParam().outcomes[0]);
    EXPECT_EQ(lines[1], GetParam().outcomes[1]);
    EXPECT_EQ(lines[2].rfind("UM_SYNCHDONE", 0), 0u) << lines[2];

    // What was copied is the source's; everything else is as the change left it.
    Tree expected = changed;
    for (const char *name : {"a.txt", "n.txt"})
        if (std::find(lines.begin(), lines.end(), Copied(name)) != lines.end())
            expected["two/" + std::string(name)] = initial.at("one/" + std::string(name));
    EXPECT_EQ(faults::Differences(expected, faults::Picture(root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedTargetTest, testing::ValuesIn(kChangedTargets),
                         [](const testing::TestParamInfo<ChangedTargetRow> &info) { return std::string(info.param.name); });

// The next pass decides anew: the file saved meanwhile is the newer one and goes the other
// way.
TEST(ChangedTargetTest, TheNextPassDecidesAnew)
{
    testsupport::TempDir root;
    LayOutChanges(root);
    std::vector<std::string> lines = PassChangedAt(
        root, "fsync:1", [&] { testsupport::WriteFile(root / "two/a.txt", "saved meanwhile", Time(11)); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "UM_COPYFAILED 8102");
    ChildResult next = faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, {{"OS2_DRIVES", "C=" + root.path()}}, false);
    ASSERT_EQ(next.Lines().size(), 2u) << faults::Describe(next);
    EXPECT_EQ(next.Lines()[0], "UM_FILECOPIED a.txt  copied  from C:\\TWO to C:\\ONE");
    EXPECT_EQ(testsupport::ReadFile(root / "one/a.txt"), "saved meanwhile");
}

} // namespace

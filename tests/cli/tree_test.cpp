// The walk of -r through two trees: every pair of subdirectories a pass of its own, each
// direction against a result that the test computes by itself, one-sided subdirectories
// created (or not, against the direction), a directory beside a file of its name, links and
// mounts never followed out of the tree, a pair refused in the middle of the walk, the
// preview, and Ctrl+C.
#include "clifixture.h"

#include "scratchmount.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// One entry of a tree as the test lays it out and reads it back: a directory, or a file with
// its content and stamp; links are read as links.
struct Entry {
    enum class Kind { Directory, File, Link } kind = Kind::File;
    std::string content;
    time_t mtime = 0;
    mode_t mode = 0;  // a directory's bits where the test sets them; else 0
    bool operator==(const Entry &other) const = default;
};
using Layout = std::map<std::string, Entry>;  // by path below the top, '/' between

Entry Dir(mode_t mode = 0)
{
    return {Entry::Kind::Directory, "", 0, mode};
}
Entry File(const std::string &content, time_t mtime)
{
    return {Entry::Kind::File, content, mtime, 0};
}

void Make(const fs::path &top, const Layout &layout)
{
    fs::create_directories(top);
    for (const auto &[path, entry] : layout) {
        if (entry.kind == Entry::Kind::Directory)
            fs::create_directories(top / path);
    }
    for (const auto &[path, entry] : layout) {
        if (entry.kind == Entry::Kind::File)
            testsupport::WriteFile(top / path, entry.content, entry.mtime);
    }
    for (const auto &[path, entry] : layout) {
        if (entry.kind == Entry::Kind::Directory && entry.mode)
            chmod((top / path).c_str(), entry.mode);
    }
}

// What a tree holds, read with the host's own tools; directories' bits are read where the
// expected layout names them.
Layout Read(const fs::path &top)
{
    Layout layout;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().lexically_relative(top).generic_string();
        struct stat seen;
        lstat(it->path().c_str(), &seen);
        if (S_ISLNK(seen.st_mode))
            layout[path] = {Entry::Kind::Link, fs::read_symlink(it->path()).string(), 0, 0};
        else if (S_ISDIR(seen.st_mode))
            layout[path] = Dir(seen.st_mode & 0777);
        else
            layout[path] = File(testsupport::ReadFile(it->path()), seen.st_mtime);
    }
    return layout;
}

// The bits of directories count only where the expectation names them.
void ForgetBitsUnlessExpected(Layout &actual, const Layout &expected)
{
    for (auto &[path, entry] : actual) {
        auto it = expected.find(path);
        if (entry.kind == Entry::Kind::Directory && (it == expected.end() || it->second.mode == 0))
            entry.mode = 0;
    }
}

std::string Show(const Layout &layout)
{
    std::string text;
    for (const auto &[path, entry] : layout) {
        text += "  " + path + ": ";
        text += entry.kind == Entry::Kind::Directory ? "directory " + std::to_string(entry.mode)
                : entry.kind == Entry::Kind::Link    ? "link to " + entry.content
                                                     : "\"" + entry.content + "\" at " + std::to_string(entry.mtime);
        text += "\n";
    }
    return text;
}

std::string ParentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool Hidden(const std::string &path)
{
    for (size_t at = 0; at != std::string::npos; at = path.find('/', at)) {
        at += path[at] == '/' ? 1 : 0;
        if (path[at] == '.')
            return true;
    }
    return false;
}

enum class Way { Both, FirstToSecond, SecondToFirst };

// The two trees as a walk leaves them, computed from the rules alone: a directory that one
// side lacks is made there, with the source's bits, where the direction allows and its parent
// is a directory there; a file is copied where its directory is a directory on both sides, the
// other side lacks the name or holds an older file (by a minute), and the direction allows.
// Hidden names and links take no part; a name that is a directory on one side and anything else
// on the other stays as it is on both.
std::pair<Layout, Layout> AfterWalk(const Layout &first, const Layout &second, Way way)
{
    Layout sides[2] = {first, second};
    auto allows = [&](int from) { return way == Way::Both || (way == Way::FirstToSecond) == (from == 0); };
    auto isDir = [&](int side, const std::string &path) {
        if (path.empty())
            return true;
        auto it = sides[side].find(path);
        return it != sides[side].end() && it->second.kind == Entry::Kind::Directory;
    };
    std::set<std::string> paths;
    for (const Layout &side : sides) {
        for (const auto &[path, entry] : side)
            paths.insert(path);
    }
    // Parents come before their children in the order of the paths' components.
    std::vector<std::string> ordered(paths.begin(), paths.end());
    std::sort(ordered.begin(), ordered.end(), [](const std::string &a, const std::string &b) {
        return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    for (const std::string &path : ordered) {
        if (Hidden(path))
            continue;
        for (int from = 0; from < 2; ++from) {
            const int to = 1 - from;
            auto source = sides[from].find(path);
            if (source == sides[from].end() || !allows(from) || !isDir(to, ParentOf(path)))
                continue;
            auto target = sides[to].find(path);
            const Entry entry = source->second;
            if (entry.kind == Entry::Kind::Directory && target == sides[to].end())
                sides[to][path] = entry;
            if (entry.kind == Entry::Kind::File &&
                (target == sides[to].end() ||
                 (target->second.kind == Entry::Kind::File && entry.mtime >= target->second.mtime + 60)))
                sides[to][path] = entry;
        }
    }
    return {sides[0], sides[1]};
}

class TreeTest : public CommandLineTest {
protected:
    fs::path First() const { return fs::path(m_root.path()) / "one"; }
    fs::path Second() const { return fs::path(m_root.path()) / "two"; }

    // Several levels with work at each: files newer on either side, subdirectories that each
    // side lacks (one of them not writable, one with a subdirectory of its own), a directory
    // beside a file of its name, a hidden directory, and a link to a directory outside the
    // tree.
    void LayOutTrees(Layout &first, Layout &second)
    {
        first = {
            {"TOP.TXT", File("top, newer", kNew)},
            {"a", Dir()},
            {"a/A.TXT", File("a, first", kOld)},
            {"a/b", Dir()},
            {"a/b/B.TXT", File("b, first, newer", kNew)},
            {"a/b/c", Dir(0750)},
            {"a/b/c/C.TXT", File("deep on the first side only", kOld)},
            {"a/b/c/d", Dir(0555)},
            {"a/b/c/d/D.TXT", File("deeper, in a directory that may not be written", kOld)},
            {"clash", Dir()},
            {"clash/IN.TXT", File("in a directory whose name is a file on the other side", kOld)},
            {".hidden", Dir()},
            {".hidden/H.TXT", File("hidden", kOld)},
        };
        second = {
            {"TOP.TXT", File("top, older", kOld)},
            {"a", Dir()},
            {"a/A.TXT", File("a, second, newer", kNew)},
            {"a/b", Dir()},
            {"a/b/B.TXT", File("b, second", kOld)},
            {"clash", File("a file named as a directory of the first side", kOld)},
            {"z", Dir(0700)},
            {"z/y", Dir()},
            {"z/y/Y.TXT", File("deep on the second side only", kOld)},
        };
        Make(First(), first);
        Make(Second(), second);
        testsupport::MakeDir(m_root / "outside");
        testsupport::WriteFile(m_root / "outside/OUT.TXT", "outside the tree", kOld);
        fs::create_directory_symlink(m_root / "outside", First() / "out");
    }

    static constexpr char kClash[] = "record: clash  left alone  in C:\\ONE and C:\\TWO: a directory in the first and a "
                                     "file in the second; neither is changed";
};

struct WayRow {
    const char *name;
    std::vector<std::string> options;
    Way way;
};

// Each direction brings both trees to the result that the rules give, level by level: the
// files compared and copied in every pair of subdirectories, the subdirectories that a side
// lacks made there with the source's bits where the direction allows it and not against it,
// the clash of a directory and a file left alone on both sides and said, the hidden directory
// and the link to a directory outside the tree not followed. The next walk copies nothing.
TEST_F(TreeTest, EachDirectoryBringsTheTreesToTheResultTheRulesGive)
{
    const WayRow rows[] = {
        {"both", {}, Way::Both},
        {"first to second", {"--direction=first-to-second"}, Way::FirstToSecond},
        {"second to first", {"--direction=second-to-first"}, Way::SecondToFirst},
    };
    for (const WayRow &row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(First());
        fs::remove_all(Second());
        fs::remove_all(m_root / "outside");
        Layout first, second;
        LayOutTrees(first, second);
        const auto [expectedFirst, expectedSecond] = AfterWalk(first, second, row.way);
        const Layout outside = Read(m_root / "outside");
        std::vector<std::string> arguments = {"-r"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.insert(arguments.end(), {"C:\\ONE", "C:\\TWO"});
        ChildResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
        EXPECT_EQ(faults::SplitLines(result.errors), std::vector<std::string>{kClash});
        Layout expected[2] = {expectedFirst, expectedSecond};
        expected[0]["out"] = {Entry::Kind::Link, m_root / "outside", 0, 0};
        const fs::path tops[2] = {First(), Second()};
        for (int side = 0; side < 2; ++side) {
            Layout actual = Read(tops[side]);
            ForgetBitsUnlessExpected(actual, expected[side]);
            EXPECT_EQ(actual, expected[side]) << "side " << side + 1 << ", expected:\n"
                                              << Show(expected[side]) << "found:\n"
                                              << Show(actual);
        }
        EXPECT_EQ(Read(m_root / "outside"), outside) << "nothing was done through the link";
        // A directory that the walk made carries its source's stamp, taken after its files.
        if (expected[1].count("a/b/c")) {
            EXPECT_EQ(testsupport::Mtime(Second() / "a/b/c"), testsupport::Mtime(First() / "a/b/c"));
        }
        ChildResult again = Run(arguments);
        EXPECT_EQ(again.exitCode, 0) << faults::Describe(again);
        EXPECT_EQ(again.Lines().front(), kComplete) << faults::Describe(again);
    }
}

// With -v each pair is named before its lines, and each subdirectory that the walk does not
// enter is said with its reason: one-sided against the direction, a link, a hidden one.
TEST_F(TreeTest, VerboseNamesEachPairAndWhyASubdirectoryIsNotEntered)
{
    Layout first, second;
    LayOutTrees(first, second);
    ChildResult result = Run({"-rv", "--direction=first-to-second", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
    const std::vector<std::string> lines = result.Lines();
    const std::vector<std::string> expected = {
        "C:\\ONE with C:\\TWO",
        "z  left alone  in C:\\TWO: a directory only there, and the pass copies first to second only",
        ".hidden  left alone  in C:\\ONE: hidden: its name begins with a dot",
        "out  left alone  in C:\\ONE: a link: links are not followed",
        "C:\\ONE\\A with C:\\TWO\\A",
        "C:\\ONE\\A\\B with C:\\TWO\\A\\B",
        "c  directory created  from C:\\ONE\\A\\B to C:\\TWO\\A\\B",
        "C:\\ONE\\A\\B\\C with C:\\TWO\\A\\B\\C",
        "d  directory created  from C:\\ONE\\A\\B\\C to C:\\TWO\\A\\B\\C",
    };
    for (const std::string &line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << faults::Describe(result);
    auto at = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("C:\\ONE\\A\\B with C:\\TWO\\A\\B"), at("c  directory created  from C:\\ONE\\A\\B to C:\\TWO\\A\\B"))
        << "parents come before their children";
    EXPECT_LT(at("C:\\ONE\\A with C:\\TWO\\A"), at("C:\\ONE\\CLASH with C:\\TWO\\CLASH")) << "siblings in name order";
    EXPECT_EQ(lines.back(), "5 passes, 0 not started, 2 directories created, 2 directories left alone, 4 copied, 0 "
                            "failed, 0 equal to the minute, 1 left by the direction, 3 not taking part; first to "
                            "second only (--direction)")
        << faults::Describe(result);
}

// The preview of a tree shows the walk's lines, the directories that it would make and the
// files that would go into them included, and changes nothing.
TEST_F(TreeTest, APreviewShowsTheWalksLinesAndChangesNothing)
{
    Layout first, second;
    LayOutTrees(first, second);
    testsupport::WriteFile(Second() / "z/.hidden.txt", "takes no part in the directory that the walk makes");
    const Layout before[2] = {Read(First()), Read(Second())};
    ChildResult preview = Run({"-rn", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(preview.exitCode, 0) << faults::Describe(preview);
    EXPECT_EQ(Read(First()), before[0]);
    EXPECT_EQ(Read(Second()), before[1]);
    ChildResult run = Run({"-r", "C:\\ONE", "C:\\TWO"});
    std::vector<std::string> foreseen = preview.Lines();
    for (std::string &line : foreseen) {
        for (const std::string would : {"would be copied", "directory would be created"}) {
            const size_t at = line.find(would);
            if (at != std::string::npos)
                line.replace(at, would.size(), would == "would be copied" ? "copied" : "directory created");
        }
    }
    std::vector<std::string> made = run.Lines();
    ASSERT_GE(foreseen.size(), 2u);
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(foreseen.begin(), foreseen.end() - 2),
              std::vector<std::string>(made.begin(), made.end() - 2));
    EXPECT_EQ(preview.Lines().back(), "Preview, nothing was created or copied: 7 passes, 0 not started, 4 "
                                      "directories would be created, 1 directory left alone, 6 would be copied, 0 "
                                      "would fail, 0 equal to the minute, 0 left by the direction, 4 not taking part; "
                                      "both directions (the built-in default)");
    EXPECT_EQ(made.back(), "7 passes, 0 not started, 4 directories created, 1 directory left alone, 6 copied, 0 "
                           "failed, 0 equal to the minute, 0 left by the direction, 4 not taking part; both "
                           "directions (the built-in default)");
}

// A pair whose pass cannot start in the middle of the walk is said with its directory, the
// walk goes on with its subdirectories and the pairs after it, and the status is 2; the
// preview foresees the same, also for a directory that the walk would make first.
TEST_F(TreeTest, APairRefusedInTheMiddleIsSaidAndTheRestOfTheWalkFollows)
{
    Make(First(), {{"a", Dir()}, {"m", Dir()}, {"m/below", Dir()}, {"m/below/BELOW.TXT", File("below", kOld)},
                   {"z", Dir()}, {"z/Z.TXT", File("after", kOld)}});
    Make(Second(), {{"a", Dir()}, {"a/A.TXT", File("before", kOld)}, {"m", Dir()}, {"n", Dir()}});
    for (int i = 0; i < 257; ++i) {
        testsupport::WriteFile(Second() / "m" / ("F" + std::to_string(i) + ".TXT"), "f", kOld);
        testsupport::WriteFile(Second() / "n" / ("F" + std::to_string(i) + ".TXT"), "f", kOld);
    }
    const std::vector<std::string> refusals = {
        "record: C:\\TWO\\M: the second side holds 257 files that take part, more than the 256 that a pass "
        "compares; nothing was copied for this pair.",
        "record: C:\\TWO\\N: the second side holds 257 files that take part, more than the 256 that a pass "
        "compares; nothing was copied for this pair."};
    ChildResult preview = Run({"-rn", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(preview.exitCode, 2) << faults::Describe(preview);
    EXPECT_EQ(faults::SplitLines(preview.errors), refusals);
    ChildResult result = Run({"-r", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(result.exitCode, 2) << faults::Describe(result);
    EXPECT_EQ(faults::SplitLines(result.errors), refusals);
    EXPECT_TRUE(testsupport::Exists(First() / "a/A.TXT"));
    EXPECT_TRUE(testsupport::Exists(Second() / "m/below/BELOW.TXT")) << "the refused pair's subdirectories";
    EXPECT_TRUE(testsupport::Exists(Second() / "z/Z.TXT")) << "the pair after it";
    EXPECT_FALSE(testsupport::Exists(First() / "m/F0.TXT"));
    EXPECT_EQ(result.Lines().back(), "6 passes, 2 not started, 3 directories created, 0 directories left alone, 3 "
                                     "copied, 0 failed, 0 equal to the minute, 0 left by the direction, 0 not taking "
                                     "part; both directions (the built-in default)");
}

struct RefusalRow {
    const char *name;
    std::vector<std::string> arguments;
    std::string error;
};

// -r takes two directories that lie apart, no list file, and no directory for replaced files
// within either tree, which it would walk.
TEST_F(TreeTest, AWalkTakesTwoDirectoriesThatLieApart)
{
    Make(First(), {{"inner", Dir()}, {"A.TXT", File("a", kOld)}});
    Make(Second(), {});
    const RefusalRow rows[] = {
        {"a file", {"-r", "C:\\ONE\\A.TXT", "C:\\TWO"},
         "record: C:\\ONE\\A.TXT: -r walks directories, and this names a file or a pattern"},
        {"a pattern", {"-r", "C:\\ONE", "C:\\TWO\\*.TXT"},
         "record: C:\\TWO\\*.TXT: -r walks directories, and this names a file or a pattern"},
        {"within the other", {"-r", "C:\\ONE", "C:\\ONE\\INNER"}, "record: SECOND lies within FIRST, and -r walks neither of them."},
        {"a directory for replaced files within a tree", {"-r", "--backup-dir=C:\\ONE\\INNER", "C:\\ONE", "C:\\TWO"},
         "record: C:\\ONE\\INNER: the directory for replaced files lies within the first side, C:\\ONE; it must lie "
         "outside both sides. Nothing was copied for this pair."},
        {"a list file", {"-r", "--list", "pairs.syc"},
         "record: -r walks the pair of FIRST and SECOND; the lines of a list file name their pairs and are not "
         "walked"},
    };
    const Layout before = Read(m_root.path());
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        ChildResult result = Run(row.arguments);
        EXPECT_EQ(result.exitCode, 2) << faults::Describe(result);
        const std::vector<std::string> errors = faults::SplitLines(result.errors);
        EXPECT_NE(std::find(errors.begin(), errors.end(), row.error), errors.end()) << faults::Describe(result);
        EXPECT_EQ(Read(m_root.path()), before);
    }
}

// Ctrl+C during a copy in a subdirectory: the copy under way ends whole, no pair after it is
// walked, and the run ends with its closing line and 130.
TEST_F(TreeTest, CtrlCEndsTheWalkAfterTheCopyUnderWay)
{
    const std::string big = faults::Bytes(1 << 20, 7);
    Make(First(), {{"a", Dir()}, {"a/A.BIN", File(big, kOld)}, {"a/B.BIN", File("b", kOld)}, {"b", Dir()},
                   {"b/C.BIN", File("c", kOld)}});
    Make(Second(), {{"a", Dir()}});
    faults::PausingPassChild child(RECORD_PROGRAM, {"-r", "C:\\ONE", "C:\\TWO"},
                                   With({{"FAULTS_ROOT", m_root.path()}}), "copy_file_range:1");
    ASSERT_EQ(child.NextStop(), "copy_file_range 1");
    ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
    EXPECT_EQ(child.ErrorLine(),
              "record: cancelled; the pass ends after the copy under way (Ctrl+C again stops that copy at once).");
    child.GoOn();
    ChildResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 130) << faults::Describe(result);
    EXPECT_EQ(result.Lines(), (std::vector<std::string>{
                                  Line("A.BIN", "copied", "C:\\ONE\\A", "C:\\TWO\\A"), kAborted,
                                  "2 passes, 0 not started, 0 directories created, 0 directories left alone, 1 "
                                  "copied, 0 failed, 0 equal to the minute, 0 left by the direction, 0 not taking "
                                  "part; both directions (the built-in default)"}));
    EXPECT_EQ(Read(Second()), (Layout{{"a", Dir(0755)}, {"a/A.BIN", File(big, kOld)}}));
}

// Another file system mounted below a top is not entered, and -v says so; with
// --cross-file-systems it is walked as any subdirectory.
TEST_F(TreeTest, AMountBelowATopIsEnteredOnlyWhenAsked)
{
    const std::string privateMounts = testsupport::EnterPrivateMounts();
    Make(First(), {{"m", Dir()}});
    Make(Second(), {});
    static const testsupport::FileSystemKind tmpfs = {testsupport::FileSystemKind::Driver::Kernel, "tmpfs", {}, "",
                                                      {}, false, 8, ""};
    testsupport::ScratchMount mount;
    const std::string why = mount.Make(tmpfs, m_root / "work", First() / "m");
    if (!why.empty())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << why
                     << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
    testsupport::WriteFile(First() / "m/M.TXT", "on another file system", kOld);
    ChildResult kept = Run({"-rv", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(kept.exitCode, 0) << faults::Describe(kept);
    const std::vector<std::string> lines = kept.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "m  left alone  in C:\\ONE: another file system is mounted there, and -r does not enter it "
                        "(--cross-file-systems does)"),
              lines.end())
        << faults::Describe(kept);
    EXPECT_FALSE(testsupport::Exists(Second() / "m"));
    ChildResult crossed = Run({"-r", "--cross-file-systems", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(crossed.exitCode, 0) << faults::Describe(crossed);
    EXPECT_EQ(testsupport::ReadFile(Second() / "m/M.TXT"), "on another file system");
}

} // namespace

// What a pass tells beside its copies: the summary line that counts every kind of name, the
// reasons that --verbose gives for each name left alone, and --quiet.
#include "clifixture.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace clitest;

class TallyTest : public CommandLineTest {
protected:
    // A first side with a name of every kind beside the files that take part, and a second
    // side with a file equal to the minute, its stamp 20 seconds later.
    void LayOutEveryKind()
    {
        std::filesystem::remove_all(m_root / "one");
        std::filesystem::remove_all(m_root / "two");
        faults::LayOut(m_root.path(), {
                                          {"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
                                          {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew},
                                          {"ONLY1.TXT", true, "only on the first side", kOld, false, "", 0},
                                          {"ONLY2.TXT", false, "", 0, true, "only on the second side", kOld},
                                          {"SAME.TXT", true, "first edit", kOld, true, "second edit", kOld + 20},
                                          {"NOTE.DOC", false, "", 0, true, "a document", kOld},
                                      });
        testsupport::WriteFile(m_root / "one/.hidden", "dot file", kOld);
        ASSERT_EQ(symlink("NEW1.TXT", (m_root / "one/link").c_str()), 0);
        ASSERT_EQ(mkfifo((m_root / "one/fifo").c_str(), 0644), 0);
        testsupport::MakeDir(m_root / "one/sub");
        testsupport::WriteFile(m_root / "one/\u65e5\u672c.txt", "a name beyond the code page", kOld);
        testsupport::WriteFile(m_root / "one/TWIN.TXT", "the visible twin", kOld);
        testsupport::WriteFile(m_root / "one/twin.txt", "the twin behind it", kOld);
    }
};

std::string Left(const std::string &name, const std::string &where, const std::string &reason)
{
    return name + "  left alone  in " + where + ": " + reason;
}

const std::string kOne = "C:\\ONE", kTwo = "C:\\TWO";
// The names of the first side that never reach the pass, as --verbose gives them, in the
// order of the platform's names.
const std::vector<std::string> kUnlistedOfTheFirstSide = {
    Left(".hidden", kOne, "hidden: its name begins with a dot"),
    Left("??.txt", kOne, "code page 437 cannot hold its name"),
    Left("fifo", kOne, "not a plain file (a FIFO, a socket or a device)"),
    Left("link", kOne, "a link: links are not followed"),
    Left("sub", kOne, "a subdirectory: subdirectories are never visited"),
    Left("twin.txt", kOne, "its name folds with TWIN.TXT, which takes part in its place"),
};
const std::string kSameMinute =
    "SAME.TXT  left alone  in C:\\ONE and C:\\TWO: equal to the minute (2023-11-14 22:13:20 and 2023-11-14 22:13:40 UTC)";

struct TallyRow {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> joined;
    for (const auto &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Each kind of name is counted in the summary, and --verbose names each name that the pass
// did not copy with its reason, in the order the pass met it: the second side's names that
// take no part as it lists that side, the names that it compared or passed over as it went,
// then those that never reach it. --quiet prints nothing at all; the
// status is the same.
TEST_F(TallyTest, TheSummaryCountsEveryKindOfNameAndVerboseSaysWhy)
{
    const std::vector<std::string> bothWays = {
        Line("NEW1.TXT", "copied", kOne, kTwo), Line("NEW2.TXT", "copied", kTwo, kOne),
        Line("ONLY1.TXT", "copied", kOne, kTwo), Line("TWIN.TXT", "copied", kOne, kTwo),
        Line("NOTE.DOC", "copied", kTwo, kOne), Line("ONLY2.TXT", "copied", kTwo, kOne)};
    const TallyRow rows[] = {
        {"the summary alone", {kOne, kTwo}, Joined({bothWays, {kComplete, Summary(6, 0, 1, 0, 6)}})},
        {"verbose",
         {"-v", kOne, kTwo},
         Joined({{bothWays[0], bothWays[1], bothWays[2], kSameMinute, bothWays[3], bothWays[4], bothWays[5]},
                 kUnlistedOfTheFirstSide,
                 {kComplete, Summary(6, 0, 1, 0, 6)}})},
        {"verbose, one way",
         {"--verbose", "-d", "first-to-second", kOne, kTwo},
         Joined({{bothWays[0], Left("NEW2.TXT", kTwo, "newer there, and the pass copies first to second only"),
                  bothWays[2], kSameMinute, bothWays[3],
                  Left("NOTE.DOC", kTwo, "only there, and the pass copies first to second only"),
                  Left("ONLY2.TXT", kTwo, "only there, and the pass copies first to second only")},
                 kUnlistedOfTheFirstSide,
                 {kComplete, Summary(3, 0, 1, 3, 6, "first to second only (--direction)")}})},
        {"verbose, a pattern on the first side",
         {"-v", "C:\\ONE\\*.TXT", kTwo},
         Joined({{Left("NOTE.DOC", kTwo, "the first side's pattern *.TXT does not match it"), bothWays[0],
                  bothWays[1], bothWays[2], kSameMinute, bothWays[3], bothWays[5]},
                 {Left("??.txt", kOne, "code page 437 cannot hold its name"),
                  Left("twin.txt", kOne, "its name folds with TWIN.TXT, which takes part in its place")},
                 {kComplete, Summary(5, 0, 1, 0, 3)}})},
        {"quiet", {"-q", "-v", kOne, kTwo}, {}},
    };
    for (const TallyRow &row : rows) {
        SCOPED_TRACE(row.name);
        LayOutEveryKind();
        ChildResult result = Run(row.arguments);
        EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
        EXPECT_EQ(result.Lines(), row.lines);
        EXPECT_EQ(result.errors, "");
    }
}

// The summary says where the direction came from: the option, the window's saved default (a
// timer's run would otherwise never learn that it made the pass one way), or nothing saved.
TEST_F(TallyTest, TheSummarySaysWhereTheDirectionCameFrom)
{
    LayOutPair();
    ChildResult builtIn = Run({"-n", kOne, kTwo});
    EXPECT_EQ(builtIn.Lines().back().substr(builtIn.Lines().back().find("; ")), "; both directions (the built-in default)");
    testsupport::WriteFile(m_profiles / "user.ini", "[Synchronize%20Directories]\nSynchDefaults=@ByteArray(\\x2\\0)\n");
    ChildResult saved = Run({"-n", kOne, kTwo});
    EXPECT_EQ(saved.Lines().back().substr(saved.Lines().back().find("; ")), "; second to first only (the saved default)")
        << faults::Describe(saved);
    ChildResult option = Run({"-n", "-d", "both", kOne, kTwo});
    EXPECT_EQ(option.Lines().back().substr(option.Lines().back().find("; ")), "; both directions (--direction)");
}

} // namespace

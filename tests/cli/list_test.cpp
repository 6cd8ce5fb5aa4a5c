// The pairs of a list file: asked at the terminal, or run without a question for a timer;
// each pair's lines begin with a line naming it; the end of the input at a question.
#include "clifixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace clitest;

class ListTest : public CommandLineTest {
protected:
    // Two pairs with work to do, and a line between them with one directory.
    void LayOutList()
    {
        faults::LayOut(m_root.path(), {{"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
                                       {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew}});
        testsupport::MakeDir(m_root / "three");
        testsupport::WriteFile(m_root / "three/X.TXT", "x", kOld);
        testsupport::MakeDir(m_root / "four");
        testsupport::WriteFile(m_root / "pairs.syc", "C:\\ONE C:\\TWO\nC:\\ONE\nC:\\THREE\tC:\\FOUR\n");
    }
    std::string ListFile() const { return m_root / "pairs.syc"; }
};

// Each pair of a list file is offered at the terminal with both directories and the
// direction; a changed direction is shown again before the answer, Yes runs the pair in
// that direction, after a line naming it, and No passes it over. A line passed over is said
// with its place in the file.
TEST_F(ListTest, AListFileAsksAtTheTerminalForEachPair)
{
    LayOutList();
    const faults::Tree untouched = faults::Picture(m_root / "four");
    Terminal terminal({"--list", ListFile()}, Drives());
    ASSERT_TRUE(terminal.ReadUntil("Do you want to synch:\r\n  C:\\ONE\r\nwith\r\n  C:\\TWO\r\nCopy both directions"))
        << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("f\n");
    ASSERT_TRUE(terminal.ReadUntil("Copy first to second only\r\n")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("y\n");
    ASSERT_TRUE(terminal.ReadUntil(ListFile() + ":1: C:\\ONE with C:\\TWO\r\n" +
                                   Line("NEW1.TXT", "copied", "C:\\ONE", "C:\\TWO") + "\r\n" + kComplete + "\r\n" +
                                   Summary(1, 0, 0, 1, 0, "first to second only (answered at the question)")))
        << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("record: " + ListFile() + ":2: KST0004: ")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("  C:\\THREE\r\nwith\r\n  C:\\FOUR\r\n")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("n\n");
    EXPECT_EQ(terminal.Finish(), 2) << terminal.Seen();
    EXPECT_EQ(terminal.Seen().find("NEW2.TXT"), std::string::npos) << terminal.Seen();
    EXPECT_EQ(faults::Differences(untouched, faults::Picture(m_root / "four")), "");
}

// The end of the input at a question (Ctrl+D) ends the list: it is said, the pairs from there
// on are neither offered nor run, and the status is not 0.
TEST_F(ListTest, TheEndOfTheInputAtAQuestionEndsTheListAndSaysSo)
{
    LayOutList();
    const faults::Tree before = faults::Picture(m_root.path());
    Terminal terminal({"--list", ListFile()}, Drives());
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("\x04");
    ASSERT_TRUE(terminal.ReadUntil("record: " + ListFile() +
                                   ":1: the input ended at the question; this pair and the ones after it were not run."))
        << terminal.Seen();
    EXPECT_EQ(terminal.Finish(), 2) << terminal.Seen();
    EXPECT_EQ(terminal.Seen().find("C:\\THREE"), std::string::npos) << terminal.Seen();
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
}

struct UnattendedRow {
    const char *name;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> lines;
    std::vector<std::string> errors;
};

// Without a terminal (a timer's job), --yes runs every pair in the direction of the option or
// the defaults, each after a line naming it; without --yes nothing runs at all.
TEST_F(ListTest, WithoutATerminalYesRunsEveryPairAndNothingRunsWithoutIt)
{
    const std::string oneLine = "record: " + ListFile() + ":2: KST0004: ";
    const UnattendedRow rows[] = {
        {"--yes",
         {"--yes"},
         2,
         {ListFile() + ":1: C:\\ONE with C:\\TWO", Line("NEW1.TXT", "copied", "C:\\ONE", "C:\\TWO"),
          Line("NEW2.TXT", "copied", "C:\\TWO", "C:\\ONE"), kComplete, Summary(2, 0, 0, 0, 0),
          ListFile() + ":3: C:\\THREE with C:\\FOUR", Line("X.TXT", "copied", "C:\\THREE", "C:\\FOUR"), kComplete,
          Summary(1, 0, 0, 0, 0)},
         {oneLine}},
        {"--yes, one way",
         {"-y", "-d", "second-to-first"},
         2,
         {ListFile() + ":1: C:\\ONE with C:\\TWO", Line("NEW2.TXT", "copied", "C:\\TWO", "C:\\ONE"), kComplete,
          Summary(1, 0, 0, 1, 0, "second to first only (--direction)"), ListFile() + ":3: C:\\THREE with C:\\FOUR",
          kComplete, Summary(0, 0, 0, 1, 0, "second to first only (--direction)")},
         {oneLine}},
        {"no --yes",
         {},
         2,
         {},
         {"record: --list asks at the terminal before each pair, and this process has none; no pair was run. With "
          "--yes every pair runs without a question."}},
    };
    for (const UnattendedRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_root / "one");
        std::filesystem::remove_all(m_root / "two");
        std::filesystem::remove_all(m_root / "three");
        std::filesystem::remove_all(m_root / "four");
        LayOutList();
        std::vector<std::string> arguments = {"--wait", RECORD_PROGRAM};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.insert(arguments.end(), {"--list", ListFile()});
        ChildResult result = faults::RunChild("/usr/bin/setsid", arguments, Drives());
        EXPECT_EQ(result.exitCode, row.status) << faults::Describe(result);
        EXPECT_EQ(result.Lines(), row.lines);
        std::vector<std::string> errors = faults::SplitLines(result.errors);
        ASSERT_EQ(errors.size(), row.errors.size()) << result.errors;
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].substr(0, row.errors[i].size()), row.errors[i]);
    }
}

} // namespace

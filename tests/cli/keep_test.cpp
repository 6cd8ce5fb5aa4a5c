// --backup-dir: every file that a copy replaces is kept first in the directory, under its
// name and the time of the pass, and the lines and the summary say so; a preview says what
// would be kept and keeps nothing; a directory within either side, or none, is refused; a
// file that cannot be kept is not replaced, and one that is not replaced keeps nothing.
#include <cctype>
#include <sys/stat.h>

#include "clifixture.h"

using namespace clitest;

namespace {

// Whether a line is the text before it and then the time of a pass, ".2026-12-01-091402".
bool EndsWithPassTime(const std::string &line, const std::string &before)
{
    const std::string form = ".dddd-dd-dd-dddddd";
    if (line.size() != before.size() + form.size() || line.compare(0, before.size(), before) != 0)
        return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const char ch = line[before.size() + i];
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(ch)) : ch != form[i])
            return false;
    }
    return true;
}

class KeepTest : public CommandLineTest {
protected:
    void SetUp() override
    {
        LayOutPair();
        testsupport::MakeDir(m_root / "kept");
    }

    // The summary of the usual pair in both directions, with the replaced files kept.
    static std::string KeptSummary(const std::string &copied, const std::string &failed)
    {
        return copied + " in ~/kept, " + failed +
               ", 1 equal to the minute, 0 left by the direction, 0 not taking part; both directions (the built-in "
               "default)";
    }
};

// The two replaced files are kept, each under its name and the pass's time, with the content
// and stamp that it had; the new files replace nothing and keep nothing.
TEST_F(KeepTest, EveryFileThatACopyReplacesIsKeptFirst)
{
    ChildResult result = Run({"--backup-dir=~/kept", "~/one", "~/two"});
    ASSERT_EQ(result.exitCode, 0) << faults::Describe(result);
    const std::vector<std::string> lines = result.Lines();
    ASSERT_EQ(lines.size(), 6u) << faults::Describe(result);
    EXPECT_TRUE(EndsWithPassTime(lines[0], Line("NEW1.TXT", "copied", "~/one", "~/two") +
                                               ", the file it replaced kept as ~/kept/NEW1.TXT"))
        << lines[0];
    EXPECT_TRUE(EndsWithPassTime(lines[1], Line("NEW2.TXT", "copied", "~/two", "~/one") +
                                               ", the file it replaced kept as ~/kept/NEW2.TXT"))
        << lines[1];
    EXPECT_EQ(lines[2], Line("ONLY1.TXT", "copied", "~/one", "~/two"));
    EXPECT_EQ(lines[3], Line("ONLY2.TXT", "copied", "~/two", "~/one"));
    EXPECT_EQ(lines[4], kComplete);
    EXPECT_EQ(lines[5], KeptSummary("4 copied, 2 kept", "0 failed"));
    const std::string kept1 = lines[0].substr(lines[0].rfind('/') + 1);
    const std::string kept2 = lines[1].substr(lines[1].rfind('/') + 1);
    EXPECT_EQ(testsupport::ListDir(m_root / "kept"), (std::vector<std::string>{kept1, kept2}));
    EXPECT_EQ(faults::Picture(m_root / "kept").at(kept1), faults::FileState("second, older", kOld));
    EXPECT_EQ(faults::Picture(m_root / "kept").at(kept2), faults::FileState("first, older", kOld));
    EXPECT_EQ(testsupport::ReadFile(m_root / "two/NEW1.TXT"), "first, newer");
    EXPECT_EQ(testsupport::ReadFile(m_root / "one/NEW2.TXT"), "second, newer");
}

// A preview names the copies whose replaced file would be kept and counts them; nothing is
// kept or copied.
TEST_F(KeepTest, APreviewSaysWhatWouldBeKeptAndKeepsNothing)
{
    const faults::Tree before = faults::Picture(m_root.path());
    ChildResult result = Run({"--dry-run", "--backup-dir", "C:\\KEPT", "C:\\ONE", "C:\\TWO"});
    ASSERT_EQ(result.exitCode, 0) << faults::Describe(result);
    EXPECT_EQ(result.Lines(),
              (std::vector<std::string>{
                  Line("NEW1.TXT", "would be copied", "C:\\ONE", "C:\\TWO") +
                      ", the file it replaces would be kept in C:\\KEPT",
                  Line("NEW2.TXT", "would be copied", "C:\\TWO", "C:\\ONE") +
                      ", the file it replaces would be kept in C:\\KEPT",
                  Line("ONLY1.TXT", "would be copied", "C:\\ONE", "C:\\TWO"),
                  Line("ONLY2.TXT", "would be copied", "C:\\TWO", "C:\\ONE"),
                  std::string(kComplete) + " (preview)",
                  "Preview, nothing was copied: 4 would be copied, 2 would be kept in C:\\KEPT, 0 would fail, 1 equal "
                  "to the minute, 0 left by the direction, 0 not taking part; both directions (the built-in default)",
              }));
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
}

// The directory must exist and lie outside both sides, as the kernel reaches them: it is
// refused before anything is copied, and the status is 2.
TEST_F(KeepTest, ADirectoryWithinEitherSideOrNoneIsRefused)
{
    testsupport::MakeDir(m_root / "one/sub");
    testsupport::MakeDir(m_root / "two/sub");
    ASSERT_EQ(symlink("two/sub", (m_root / "tosub").c_str()), 0);
    struct Row {
        const char *name;
        const char *directory;
        std::string error;
    };
    const Row rows[] = {
        {"the first side", "~/one", "record: ~/one: the directory for replaced files lies within the first side, "
                                    "~/one; it must lie outside both sides. Nothing was copied for this pair."},
        {"below the first side", "~/one/sub/",
         "record: ~/one/sub: the directory for replaced files lies within the first side, ~/one; it must lie outside "
         "both sides. Nothing was copied for this pair."},
        {"below the second, through a link", "~/tosub",
         "record: ~/tosub: the directory for replaced files lies within the second side, ~/two; it must lie outside "
         "both sides. Nothing was copied for this pair."},
        {"none there", "~/nowhere",
         "record: ~/nowhere: the directory for replaced files (--backup-dir) cannot be used: OSO0003: The system "
         "cannot find the path: a directory named in it does not exist, or a part of it is not a directory."},
    };
    const faults::Tree before = faults::Picture(m_root.path());
    for (const Row &row : rows) {
        ChildResult result = Run({"--backup-dir", row.directory, "~/one", "~/two"});
        EXPECT_EQ(result.exitCode, 2) << row.name << "\n" << faults::Describe(result);
        EXPECT_EQ(result.output, "") << row.name;
        EXPECT_EQ(result.errors, row.error + "\n") << row.name;
        EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "") << row.name;
    }
}

// A keeping directory that cannot be written: no file is replaced, as none could be kept,
// and each such copy is said with the reason; the new files are copied; the preview foresees
// it. The status is 1.
TEST_F(KeepTest, AFileThatCannotBeKeptIsNotReplaced)
{
    if (!UnprivilegedCanRun())
        GTEST_SKIP() << "the build lies below a folder that the unprivileged user cannot enter";
    ASSERT_EQ(chmod((m_root / "kept").c_str(), 0555), 0);
    const std::string denied = "OSO0005: Access is denied. The file or directory cannot be used in this way, or its "
                               "permissions do not allow it.";
    ChildResult preview = RunUnprivileged({"-n", "--backup-dir=~/kept", "~/one", "~/two"});
    EXPECT_EQ(preview.exitCode, 1) << faults::Describe(preview);
    EXPECT_EQ(faults::SplitLines(preview.errors),
              (std::vector<std::string>{
                  "record: NEW1.TXT  would fail  from ~/one to ~/two: the file it would replace cannot be kept in "
                  "~/kept: " + denied,
                  "record: NEW2.TXT  would fail  from ~/two to ~/one: the file it would replace cannot be kept in "
                  "~/kept: " + denied,
              }));
    ChildResult result = RunUnprivileged({"--backup-dir=~/kept", "~/one", "~/two"});
    EXPECT_EQ(result.exitCode, 1) << faults::Describe(result);
    EXPECT_EQ(faults::SplitLines(result.errors),
              (std::vector<std::string>{
                  "record: NEW1.TXT  from ~/one to ~/two: the file it would replace could not be kept in ~/kept, and "
                  "is left as it was: " + denied,
                  "record: NEW2.TXT  from ~/two to ~/one: the file it would replace could not be kept in ~/kept, and "
                  "is left as it was: " + denied,
              }));
    EXPECT_EQ(result.Lines().back(), KeptSummary("2 copied, 0 kept", "2 failed"));
    EXPECT_EQ(testsupport::ReadFile(m_root / "two/NEW1.TXT"), "second, older");
    EXPECT_EQ(testsupport::ReadFile(m_root / "one/NEW2.TXT"), "first, older");
    EXPECT_EQ(testsupport::ReadFile(m_root / "two/ONLY1.TXT"), "only on the first side");
    EXPECT_TRUE(testsupport::ListDir(m_root / "kept").empty());
}

// A copy that fails after the file it would replace was kept (here its rename onto the
// target fails) replaces nothing, and so keeps nothing: the hard link it made in the keeping
// directory goes again, so that the live file has no second name there through which its
// later edits would show. The other copy keeps its file as usual.
TEST_F(KeepTest, ACopyThatFailsAfterItsFileWasKeptLeavesNoKeptName)
{
    ChildResult result =
        faults::RunPreloaded(RECORD_PROGRAM, {"--backup-dir=~/kept", "~/one", "~/two"},
                             With({{"FAULTS_ROOT", m_root.path()}, {"FAULTS_FAIL_RENAME_ONTO", "NEW1.TXT"}}));
    EXPECT_EQ(result.exitCode, 1) << faults::Describe(result);
    const std::vector<std::string> errors = faults::SplitLines(result.errors);
    ASSERT_EQ(errors.size(), 1u) << faults::Describe(result);
    EXPECT_EQ(errors[0].rfind("record: NEW1.TXT  from ~/one to ~/two: OSO", 0), 0u) << errors[0];
    EXPECT_EQ(result.Lines().back(), KeptSummary("3 copied, 1 kept", "1 failed"));
    EXPECT_EQ(testsupport::ReadFile(m_root / "two/NEW1.TXT"), "second, older");
    struct stat target = {};
    ASSERT_EQ(stat((m_root / "two/NEW1.TXT").c_str(), &target), 0);
    EXPECT_EQ(target.st_nlink, 1u) << "the file that was not replaced has a second name";
    const std::vector<std::string> kept = testsupport::ListDir(m_root / "kept");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(EndsWithPassTime(kept[0], "NEW2.TXT")) << kept[0];
}

} // namespace

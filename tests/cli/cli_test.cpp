// The command line's run, as a script or a person runs it: one pass over the pair of the
// arguments, its sides in every form a caller writes them, its refusals, a failed copy, the
// preview, Ctrl+C, and the limit of the second side.
#include "clifixture.h"

#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace clitest;

struct DirectionRow {
    const char *name;
    std::vector<std::string> options;
    // The copies, each as name and whether it goes first to second.
    std::vector<std::pair<std::string, bool>> copies;
    std::string summary;
};

struct FormRow {
    const char *name;
    std::string first, second;  // as given
    std::string shownFirst, shownSecond;  // as the lines name them
};

// Each direction copies what it allows and nothing else, names the copies with the sides as
// they were given, says what it left and why in its summary, and ends with status 0; the next
// pass copies nothing. The sides are given in each form that a caller may write them.
TEST_F(CommandLineTest, EachDirectionCopiesWhatItAllowsAndEndsWithZero)
{
    const DirectionRow rows[] = {
        {"both, the built-in default",
         {},
         {{"NEW1.TXT", true}, {"NEW2.TXT", false}, {"ONLY1.TXT", true}, {"ONLY2.TXT", false}},
         Summary(4, 0, 1, 0, 0)},
        {"first to second",
         {"--direction", "first-to-second"},
         {{"NEW1.TXT", true}, {"ONLY1.TXT", true}},
         Summary(2, 0, 1, 2, 0, "first to second only (--direction)")},
        {"second to first",
         {"--direction=second-to-first"},
         {{"NEW2.TXT", false}, {"ONLY2.TXT", false}},
         Summary(2, 0, 1, 2, 0, "second to first only (--direction)")},
    };
    const FormRow forms[] = {
        {"program names", "C:\\ONE", "C:\\TWO", "C:\\ONE", "C:\\TWO"},
        {"absolute host paths", m_root / "one", m_root / "two/", m_root / "one", m_root / "two"},
        {"host paths from home", "~/one", "~/./two", "~/one", "~/./two"},
    };
    for (const DirectionRow &row : rows) {
        for (const FormRow &form : forms) {
            SCOPED_TRACE(std::string(row.name) + ", " + form.name);
            std::filesystem::remove_all(m_root / "one");
            std::filesystem::remove_all(m_root / "two");
            LayOutPair();
            std::vector<std::string> arguments = row.options;
            arguments.insert(arguments.end(), {form.first, form.second});
            ChildResult result = Run(arguments);
            std::vector<std::string> expected;
            for (const auto &[name, firstToSecond] : row.copies)
                expected.push_back(firstToSecond ? Line(name, "copied", form.shownFirst, form.shownSecond)
                                                 : Line(name, "copied", form.shownSecond, form.shownFirst));
            expected.push_back(kComplete);
            expected.push_back(row.summary);
            EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
            EXPECT_EQ(result.Lines(), expected);
            EXPECT_EQ(result.errors, "");
            ChildResult again = Run(arguments);
            EXPECT_EQ(WithoutSummary(again.Lines()), std::vector<std::string>{kComplete}) << faults::Describe(again);
        }
    }
}

struct RefusalRow {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> errorsBegin;  // how each line of standard error begins
};

// A pass that cannot start says why on standard error, in the usual form or with the
// message that the window shows, copies nothing and ends with status 2.
TEST_F(CommandLineTest, APassThatCannotStartSaysWhyAndEndsWithTwo)
{
    LayOutPair();
    ASSERT_EQ(mkdir((m_root / "many").c_str(), 0755), 0);
    for (int i = 0; i < 257; ++i)
        testsupport::WriteFile(m_root / ("many/F" + std::to_string(i)), "", kOld);
    // Two directories whose names fold alike: the program sees the first, A, alone.
    testsupport::MakeDir(m_root / "twins/A");
    testsupport::MakeDir(m_root / "twins/a");
    const std::string outside = "/nonexistent-" + std::to_string(getpid());
    const RefusalRow rows[] = {
        {"a mistyped directory", {"C:\\ONE\\TYPO", "C:\\TWO"}, {"record: C:\\ONE\\TYPO: OSO0003: "}},
        {"a mistyped host directory", {m_root / "typo", "C:\\TWO"}, {"record: " + m_root / "typo" + ": OSO0003: "}},
        {"the second side after the first", {"C:\\ONE", "C:\\TWO\\NOT\\THERE"}, {"record: C:\\TWO\\NOT\\THERE: OSO0003"}},
        {"a host path outside every drive",
         {outside, "C:\\TWO"},
         {"record: " + outside + ": no mapped drive holds this path"}},
        {"one directory twice", {"C:\\ONE", m_root / "one"}, {"record: KST0002: "}},
        {"an empty side, an unset variable of a script",
         {"C:\\ONE", ""},
         {"record: an empty argument names no directory or file."}},
        {"more files than a pass takes",
         {"C:\\ONE", "~/many"},
         {"record: ~/many: the second side holds 257 files that take part, more than the 256 that a pass "
          "compares; nothing was copied for this pair."}},
        {"the twin that the program cannot name",
         {"~/twins/a", "C:\\TWO"},
         {"record: ~/twins/a: the program cannot name it: its name C:\\twins\\a leads to another entry beside it"}},
        {"a pattern in a middle component", {m_root / "o*/x", "C:\\TWO"}, {"record: " + m_root / "o*/x" + ": OSO0123"}},
        {"an unknown option",
         {"--frobnicate", "C:\\ONE", "C:\\TWO"},
         {"record: unrecognized option '--frobnicate'", "Try 'record --help' for more information."}},
        {"an unknown direction",
         {"-d", "sideways", "C:\\ONE", "C:\\TWO"},
         {"record: invalid direction 'sideways'", "Try 'record --help'"}},
        {"a missing second directory", {"C:\\ONE"}, {"record: missing SECOND directory", "Try 'record --help'"}},
        {"three directories", {"C:\\ONE", "C:\\TWO", "C:\\MANY"}, {"record: extra operand 'C:\\MANY'", "Try"}},
        {"a value missing", {"C:\\ONE", "C:\\TWO", "--direction"}, {"record: option '--direction' requires", "Try"}},
    };
    const faults::Tree before = faults::Picture(m_root.path());
    for (const RefusalRow &row : rows) {
        ChildResult result = Run(row.arguments);
        EXPECT_EQ(result.exitCode, 2) << row.name << "\n" << faults::Describe(result);
        EXPECT_EQ(result.output, "") << row.name;
        std::vector<std::string> errors = faults::SplitLines(result.errors);
        ASSERT_EQ(errors.size(), row.errorsBegin.size()) << row.name << "\n" << result.errors;
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].substr(0, row.errorsBegin[i].size()), row.errorsBegin[i]) << row.name;
    }
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
}

// A copy that fails is said on standard error with the copy and its code, the pass goes on
// with the next file, the summary counts it, and the status is 1; sides given as host paths
// are named so in the message too.
TEST_F(CommandLineTest, AFailedCopyIsSaidThePassGoesOnAndTheStatusIsOne)
{
    const FormRow forms[] = {
        {"program names", "C:\\ONE", "C:\\TWO", "C:\\ONE", "C:\\TWO"},
        {"host paths", "~/one", m_root / "two", "~/one", m_root / "two"},
    };
    for (const FormRow &form : forms) {
        SCOPED_TRACE(form.name);
        std::filesystem::remove_all(m_root / "one");
        std::filesystem::remove_all(m_root / "two");
        faults::LayOut(m_root.path(),
                       {{"A.TXT", true, "a", kOld, false, "", 0}, {"C.TXT", true, "c", kOld, false, "", 0}});
        testsupport::WriteFile(m_root / "one/B.TXT", "b", kOld);
        ASSERT_EQ(mkdir((m_root / "two/B.TXT").c_str(), 0755), 0);
        ChildResult result = Run({form.first, form.second});
        EXPECT_EQ(result.exitCode, 1) << faults::Describe(result);
        EXPECT_EQ(result.Lines(),
                  (std::vector<std::string>{Line("A.TXT", "copied", form.shownFirst, form.shownSecond),
                                            Line("C.TXT", "copied", form.shownFirst, form.shownSecond), kComplete,
                                            Summary(2, 1, 0, 0, 1)}));
        std::vector<std::string> errors = faults::SplitLines(result.errors);
        ASSERT_EQ(errors.size(), 1u) << result.errors;
        const std::string named = "record: B.TXT  from " + form.shownFirst + " to " + form.shownSecond + ": OSO0005";
        EXPECT_EQ(errors[0].substr(0, named.size()), named) << errors[0];
    }
}

// The preview names the copies that the pass then makes, in the same order and directions,
// says in its closing line and its summary that it was one, and changes nothing on disk.
TEST_F(CommandLineTest, APreviewNamesWhatThePassCopiesAndChangesNothing)
{
    const std::vector<PairFile> files = LayOutPair();
    const faults::Tree before = faults::Picture(m_root.path());
    ChildResult preview = Run({"--dry-run", "C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(preview.exitCode, 0) << faults::Describe(preview);
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");

    ChildResult pass = Run({"C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(pass.exitCode, 0) << faults::Describe(pass);
    std::vector<std::string> previewed;
    for (std::string line : preview.Lines()) {
        const size_t verb = line.find("  would be copied  ");
        if (verb != std::string::npos)
            line.replace(verb, sizeof "  would be copied  " - 1, "  copied  ");
        previewed.push_back(line);
    }
    const std::vector<std::string> passed = pass.Lines();
    ASSERT_EQ(passed.size(), 6u);
    ASSERT_EQ(previewed.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(previewed.begin(), previewed.begin() + 4),
              std::vector<std::string>(passed.begin(), passed.begin() + 4));
    EXPECT_EQ(previewed[4], std::string(kComplete) + " (preview)");
    EXPECT_EQ(previewed[5], "Preview, nothing was copied: 4 would be copied, 0 would fail, 1 equal to the minute, 0 "
                            "left by the direction, 0 not taking part; both directions (the built-in default)");
    EXPECT_EQ(faults::Differences(faults::AfterFullPass(before, files), faults::Picture(m_root.path())), "");
}

struct EncodingRow {
    const char *locale;
    const char *name;      // the copied file's line, the name as the terminal shows it
    const char *closing;
};

// Names and the closing line's line characters are shown as the locale's character set
// can show them.
TEST_F(CommandLineTest, TextIsShownInTheLocalesEncoding)
{
    const EncodingRow rows[] = {
        {"C.UTF-8", "CAF\u00c9.TXT", kComplete},
        {"C", "CAF?.TXT", "------ Synch Complete"},
    };
    for (const EncodingRow &row : rows) {
        std::filesystem::remove_all(m_root / "one");
        std::filesystem::remove_all(m_root / "two");
        faults::LayOut(m_root.path(), {{"CAF\u00c9.TXT", true, "caf\u00e9", kOld, false, "", 0}});
        ChildResult result = Run({"C:\\ONE", "C:\\TWO"}, {{"LC_ALL", row.locale}});
        EXPECT_EQ(WithoutSummary(result.Lines()),
                  (std::vector<std::string>{Line(row.name, "copied", "C:\\ONE", "C:\\TWO"), row.closing}))
            << row.locale << "\n"
            << faults::Describe(result);
    }
}

struct HostPathRow {
    const char *name;
    std::string first;
    std::string shownFirst;
    std::vector<std::string> copied;  // names copied to the second side
};

// A host path names exactly what the kernel reaches: ".." after a link leaves the link's
// target, not the text before it; a pattern at its end takes the names it matches; and the
// lines name the side as it was given, up to its directory.
TEST_F(CommandLineTest, AHostPathNamesWhatTheKernelReaches)
{
    testsupport::MakeDir(m_root / "beside/secret");
    testsupport::MakeDir(m_root / "target/inner");
    testsupport::MakeDir(m_root / "target/secret");
    testsupport::WriteFile(m_root / "target/secret/REACHED.TXT", "the kernel's", kOld);
    testsupport::WriteFile(m_root / "beside/secret/TEXTUAL.TXT", "the text's", kOld);
    ASSERT_EQ(symlink((m_root / "target/inner").c_str(), (m_root / "beside/link").c_str()), 0);
    faults::LayOut(m_root.path(), {{"A.TXT", true, "a", kOld, false, "", 0}, {"B.DOC", true, "b", kOld, false, "", 0}});
    const HostPathRow rows[] = {
        {"dot dot after a link", "~/beside/link/../secret", "~/beside/link/../secret", {"REACHED.TXT"}},
        {"a pattern", "~/one/*.TXT", "~/one", {"A.TXT"}},
        {"a pattern from the working directory", m_root / "one/?.DOC", m_root / "one", {"B.DOC"}},
    };
    for (const HostPathRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_root / "two");
        testsupport::MakeDir(m_root / "two");
        ChildResult result = Run({"-d", "first-to-second", row.first, "~/two"});
        EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
        std::vector<std::string> expected;
        for (const std::string &name : row.copied)
            expected.push_back(Line(name, "copied", row.shownFirst, "~/two"));
        expected.push_back(kComplete);
        EXPECT_EQ(WithoutSummary(result.Lines()), expected);
        EXPECT_EQ(testsupport::ListDir(m_root / "two"), row.copied);
    }
    EXPECT_EQ(testsupport::ListDir(m_root / "beside/secret"), std::vector<std::string>{"TEXTUAL.TXT"});
}

// Of two directories whose names fold alike, the program sees the first alone; the other,
// named as a host path, is refused rather than taken for the first, which stays untouched.
TEST_F(CommandLineTest, TheTwinThatTheProgramCannotSeeIsRefusedNotTakenForTheOther)
{
    testsupport::MakeDir(m_root / "twins/A");
    testsupport::MakeDir(m_root / "twins/a");
    testsupport::WriteFile(m_root / "twins/A/NOTE.TXT", "older, in A", kOld);
    testsupport::MakeDir(m_root / "b");
    testsupport::WriteFile(m_root / "b/NOTE.TXT", "newer, in b", kNew);
    const faults::Tree before = faults::Picture(m_root.path());
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"~/b", "~/twins/a"}, std::vector<std::string>{"~/twins/a/", "~/b"}}) {
        ChildResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 2) << faults::Describe(result);
        EXPECT_NE(result.errors.find("leads to another entry beside it, whose name differs from it only in case"),
                  std::string::npos)
            << result.errors;
    }
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
    ChildResult visible = Run({"~/b", "~/twins/A"});
    EXPECT_EQ(visible.exitCode, 0) << faults::Describe(visible);
    EXPECT_EQ(testsupport::ReadFile(m_root / "twins/A/NOTE.TXT"), "newer, in b");
}

// A second side that more files would grow past what a pass compares: the pass that grows it
// says that every later pass will be refused, and the next one is, with the directory and
// the count.
TEST_F(CommandLineTest, TheLimitOfTheSecondSideIsSaidWithTheDirectoryAndTheCount)
{
    testsupport::MakeDir(m_root / "one");
    testsupport::MakeDir(m_root / "two");
    for (int i = 0; i < 300; ++i)
        testsupport::WriteFile(m_root / ("one/F" + std::to_string(i)), "f", kOld);
    ChildResult growing = Run({"~/one", "~/two"});
    EXPECT_EQ(growing.exitCode, 0) << faults::Describe(growing);
    EXPECT_EQ(testsupport::ListDir(m_root / "two").size(), 300u);
    EXPECT_EQ(faults::SplitLines(growing.errors),
              std::vector<std::string>{"record: ~/two: the second side now holds 300 files that take part; every "
                                       "later pass over this pair will be refused, as a pass compares at most 256."});
    ChildResult refused = Run({"~/one", "~/two"});
    EXPECT_EQ(refused.exitCode, 2) << faults::Describe(refused);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(faults::SplitLines(refused.errors),
              std::vector<std::string>{"record: ~/two: the second side holds 300 files that take part, more than "
                                       "the 256 that a pass compares; nothing was copied for this pair."});
}

constexpr char kCancelled[] =
    "record: cancelled; the pass ends after the copy under way (Ctrl+C again stops that copy at once).";

// Ctrl+C in the middle of a copy: the copy under way ends whole, no further copy is made,
// the pass ends with its closing line and the status is 130; no part of a file is left.
TEST_F(CommandLineTest, CtrlCEndsThePassAfterTheCopyUnderWayAndLeavesNoPartialFile)
{
    const std::string big = faults::Bytes(1 << 20, 7);
    faults::LayOut(m_root.path(), {{"A.BIN", true, big, kOld, false, "", 0},
                                   {"B.BIN", true, "b", kOld, false, "", 0},
                                   {"C.BIN", true, "c", kOld, false, "", 0}});
    Environment environment = Drives();
    environment.emplace_back("FAULTS_ROOT", m_root.path());
    faults::PausingPassChild child(RECORD_PROGRAM, {"C:\\ONE", "C:\\TWO"}, environment, "copy_file_range:1");
    ASSERT_EQ(child.NextStop(), "copy_file_range 1");
    ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
    EXPECT_EQ(child.ErrorLine(), kCancelled);
    child.GoOn();
    ChildResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 130) << faults::Describe(result);
    EXPECT_EQ(WithoutSummary(result.Lines()),
              (std::vector<std::string>{Line("A.BIN", "copied", "C:\\ONE", "C:\\TWO"), kAborted}));
    faults::Tree second = faults::Picture(m_root / "two");
    ASSERT_EQ(second.size(), 1u) << "only the whole first file is there";
    EXPECT_EQ(second.begin()->first, "A.BIN");
    EXPECT_EQ(second.begin()->second.content, big);
}

// Ctrl+C again while a copy is under way abandons it at its next chunk, and with it the copy
// made before it in its group and not yet in place: the old files stay whole, nothing of the
// copies is left, each abandoned copy is said as such and not as a failure, and the pass ends
// with its closing line, a summary that counts the abandoned copies, and 130.
TEST_F(CommandLineTest, CtrlCAgainAbandonsTheCopiesNotYetInPlaceAndLeavesTheOldFilesWhole)
{
    faults::LayOut(m_root.path(), {{"A.TXT", true, "the new a", kNew, true, "the old a", kOld},
                                   {"B.BIN", true, faults::Bytes(4 << 20, 7), kNew, true, "the old one", kOld},
                                   {"C.BIN", true, "c", kOld, false, "", 0}});
    const faults::Tree old = faults::Picture(m_root / "two");
    faults::PausingPassChild child(
        RECORD_PROGRAM, {"C:\\ONE", "C:\\TWO"},
        With({{"FAULTS_ROOT", m_root.path()}, {"FAULTS_NO_COPY_RANGE", "1"}}), "pwrite:*");
    ASSERT_EQ(child.NextStop(), "pwrite 1") << "the small copy";
    child.GoOn();
    ASSERT_EQ(child.NextStop(), "pwrite 2");
    ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
    EXPECT_EQ(child.ErrorLine(), kCancelled);
    child.GoOn();
    ASSERT_EQ(child.NextStop(), "pwrite 3");
    ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
    EXPECT_EQ(child.ErrorLine(), "record: stopping the copy under way.");
    int chunks = 3;
    for (child.GoOn(); !child.NextStop().empty(); child.GoOn())
        ++chunks;
    ChildResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 130) << faults::Describe(result);
    EXPECT_LT(chunks, 65) << "the large copy was finished";
    EXPECT_EQ(result.Lines(),
              (std::vector<std::string>{kAborted, "0 copied, 2 abandoned, 0 failed, 0 equal to the minute, 0 left by "
                                                  "the direction, 0 not taking part; both directions (the built-in "
                                                  "default)"}));
    const std::string abandoned = ": its part-written file is removed, and the file it would replace is left as it was.";
    EXPECT_EQ(faults::SplitLines(result.errors),
              (std::vector<std::string>{kCancelled, "record: stopping the copy under way.",
                                        "record: A.TXT  abandoned  from C:\\ONE to C:\\TWO" + abandoned,
                                        "record: B.BIN  abandoned  from C:\\ONE to C:\\TWO" + abandoned}));
    EXPECT_EQ(faults::Differences(old, faults::Picture(m_root / "two")), "");
}

} // namespace

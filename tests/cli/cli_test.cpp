// The program's command line, run as a script or a person runs it: the real program in a
// process of its own, without a display, over real directories mapped as drive C, its
// output, its errors and its exit status read as a caller reads them.
#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using faults::ChildResult;
using faults::Environment;
using faults::PairFile;

constexpr char kComplete[] = "\u2500\u2500\u2500\u2500\u2500\u2500 Synch Complete";
constexpr char kAborted[] = "\u2500\u2500\u2500\u2500\u2500\u2500 Synch Aborted";

// Stamps a minute and more apart, so that the newer file is always copied.
constexpr time_t kOld = 1700000000;
constexpr time_t kNew = kOld + 3600;

class CommandLineTest : public testing::Test {
protected:
    // Drive C is the test's folder, the profiles lie beside it, and no display is there.
    Environment Drives() const
    {
        return {{"OS2_DRIVES", "C=" + m_root.path()},
                {"USER_INI", m_profiles / "user.ini"},
                {"SYSTEM_INI", m_profiles / "system.ini"},
                {"HOME", m_root.path()},
                {"LC_ALL", "C.UTF-8"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""}};
    }

    ChildResult Run(const std::vector<std::string> &arguments, Environment extra = {}) const
    {
        Environment environment;
        for (const auto &variable : Drives()) {
            bool replaced = false;
            for (const auto &other : extra)
                replaced = replaced || other.first == variable.first;
            if (!replaced)
                environment.push_back(variable);
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        return faults::RunChild(RECORD_PROGRAM, arguments, environment);
    }

    // The usual pair: a newer file on each side, a file that each side lacks, an equal pair.
    std::vector<PairFile> LayOutPair()
    {
        std::vector<PairFile> files = {
            {"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
            {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew},
            {"ONLY1.TXT", true, "only on the first side", kOld, false, "", 0},
            {"ONLY2.TXT", false, "", 0, true, "only on the second side", kOld},
            {"SAME.TXT", true, "alike", kOld, true, "alike", kOld},
        };
        faults::LayOut(m_root.path(), files);
        return files;
    }

    testsupport::TempDir m_root;
    testsupport::TempDir m_profiles;
};

std::string Line(const std::string &name, const char *verb, const std::string &from, const std::string &to)
{
    return name + "  " + verb + "  from " + from + " to " + to;
}

struct DirectionRow {
    const char *name;
    std::vector<std::string> options;
    std::vector<std::string> lines;  // without the closing line
};

// Each direction copies what it allows and nothing else, names the copies as the window
// logs them, and ends with status 0; the next pass copies nothing. The sides are given in
// each form that a caller may write them.
TEST_F(CommandLineTest, EachDirectionCopiesWhatItAllowsAndEndsWithZero)
{
    const std::string one = "C:\\ONE", two = "C:\\TWO";
    const DirectionRow rows[] = {
        {"both, the saved default",
         {},
         {Line("NEW1.TXT", "copied", one, two), Line("NEW2.TXT", "copied", two, one),
          Line("ONLY1.TXT", "copied", one, two), Line("ONLY2.TXT", "copied", two, one)}},
        {"first to second",
         {"--direction", "first-to-second"},
         {Line("NEW1.TXT", "copied", one, two), Line("ONLY1.TXT", "copied", one, two)}},
        {"second to first",
         {"--direction=second-to-first"},
         {Line("NEW2.TXT", "copied", two, one), Line("ONLY2.TXT", "copied", two, one)}},
    };
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"C:\\ONE", "C:\\TWO"}, {m_root / "one", m_root / "two/"}, {"~/one", "~/./two"}};
    for (const DirectionRow &row : rows) {
        for (const auto &[first, second] : forms) {
            SCOPED_TRACE(std::string(row.name) + ", " + first + " " + second);
            std::filesystem::remove_all(m_root / "one");
            std::filesystem::remove_all(m_root / "two");
            LayOutPair();
            std::vector<std::string> arguments = row.options;
            arguments.insert(arguments.end(), {first, second});
            ChildResult result = Run(arguments);
            std::vector<std::string> expected = row.lines;
            expected.push_back(kComplete);
            EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
            EXPECT_EQ(result.Lines(), expected);
            EXPECT_EQ(result.errors, "");
            ChildResult again = Run(arguments);
            EXPECT_EQ(again.Lines(), std::vector<std::string>{kComplete}) << faults::Describe(again);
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
        {"more files than a pass takes", {"C:\\ONE", "C:\\MANY"}, {"record: KST"}},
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
// with the next file, and the status is 1.
TEST_F(CommandLineTest, AFailedCopyIsSaidThePassGoesOnAndTheStatusIsOne)
{
    faults::LayOut(m_root.path(), {{"A.TXT", true, "a", kOld, false, "", 0}, {"C.TXT", true, "c", kOld, false, "", 0}});
    testsupport::WriteFile(m_root / "one/B.TXT", "b", kOld);
    ASSERT_EQ(mkdir((m_root / "two/B.TXT").c_str(), 0755), 0);
    ChildResult result = Run({"C:\\ONE", "C:\\TWO"});
    EXPECT_EQ(result.exitCode, 1) << faults::Describe(result);
    EXPECT_EQ(result.Lines(), (std::vector<std::string>{Line("A.TXT", "copied", "C:\\ONE", "C:\\TWO"),
                                                        Line("C.TXT", "copied", "C:\\ONE", "C:\\TWO"), kComplete}));
    std::vector<std::string> errors = faults::SplitLines(result.errors);
    ASSERT_EQ(errors.size(), 1u) << result.errors;
    const std::string named = "record: B.TXT  from C:\\ONE to C:\\TWO: OSO";
    EXPECT_EQ(errors[0].substr(0, named.size()), named) << errors[0];
}

// The preview names the copies that the pass then makes, in the same order and directions,
// and changes nothing on disk.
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
    EXPECT_EQ(previewed, pass.Lines());
    EXPECT_EQ(pass.Lines().size(), 5u);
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
        EXPECT_EQ(result.Lines(),
                  (std::vector<std::string>{Line(row.name, "copied", "C:\\ONE", "C:\\TWO"), row.closing}))
            << row.locale << "\n"
            << faults::Describe(result);
    }
}

// A person at a terminal, as a pseudo-terminal plays one: the program's output is read up to
// what it is waiting for, and the answers are typed.
class Terminal {
public:
    Terminal(const std::vector<std::string> &arguments, const Environment &environment)
    {
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0)
            faults::ExecInChild(RECORD_PROGRAM, arguments, environment);
    }
    ~Terminal()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }

    // Reads what the program writes until the text has come; false when it ended first.
    bool ReadUntil(const std::string &text)
    {
        while (m_seen.find(text, m_from) == std::string::npos) {
            if (!ReadSome())
                return false;
        }
        m_from = m_seen.find(text, m_from) + text.size();
        return true;
    }
    void Type(const std::string &text) { ASSERT_EQ(write(m_master, text.data(), text.size()), ssize_t(text.size())); }
    // Reads to the end and answers the exit status.
    int Finish()
    {
        while (ReadSome()) {
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &Seen() const { return m_seen; }

private:
    // A program that says nothing for kChildPatience is taken for hung, so that the test
    // fails with what it was waiting for.
    bool ReadSome()
    {
        pollfd entry = {m_master, POLLIN, 0};
        int ready;
        do {
            ready = poll(&entry, 1, faults::kChildPatience * 1000);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            ADD_FAILURE() << "the program said nothing for " << faults::kChildPatience << " s after:\n" << m_seen;
        if (ready <= 0)
            return false;
        char buffer[4096];
        ssize_t count;
        do {
            count = read(m_master, buffer, sizeof buffer);
        } while (count < 0 && errno == EINTR);
        if (count <= 0)
            return false;
        m_seen.append(buffer, static_cast<size_t>(count));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_seen;
    size_t m_from = 0;
};

// Each pair of a list file is offered at the terminal with both directories and the
// direction; a changed direction is shown again before the answer, Yes runs the pair in
// that direction and No passes it over.
TEST_F(CommandLineTest, AListFileAsksAtTheTerminalForEachPair)
{
    faults::LayOut(m_root.path(), {{"NEW1.TXT", true, "first, newer", kNew, true, "second, older", kOld},
                                   {"NEW2.TXT", true, "first, older", kOld, true, "second, newer", kNew}});
    ASSERT_EQ(mkdir((m_root / "three").c_str(), 0755), 0);
    testsupport::WriteFile(m_root / "three/X.TXT", "x", kOld);
    ASSERT_EQ(mkdir((m_root / "four").c_str(), 0755), 0);
    testsupport::WriteFile(m_root / "pairs.syc", "C:\\ONE C:\\TWO\nC:\\ONE\nC:\\THREE\tC:\\FOUR\n");
    const faults::Tree untouched = faults::Picture(m_root / "four");

    Terminal terminal({"--list", m_root / "pairs.syc"}, Drives());
    ASSERT_TRUE(terminal.ReadUntil("Do you want to synch:\r\n  C:\\ONE\r\nwith\r\n  C:\\TWO\r\nCopy both directions"))
        << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("f\n");
    ASSERT_TRUE(terminal.ReadUntil("Copy first to second only\r\n")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("y\n");
    ASSERT_TRUE(terminal.ReadUntil(Line("NEW1.TXT", "copied", "C:\\ONE", "C:\\TWO") + "\r\n" + kComplete))
        << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("record: KST0004: ")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("  C:\\THREE\r\nwith\r\n  C:\\FOUR\r\n")) << terminal.Seen();
    ASSERT_TRUE(terminal.ReadUntil("? ")) << terminal.Seen();
    terminal.Type("n\n");
    EXPECT_EQ(terminal.Finish(), 2) << terminal.Seen();
    EXPECT_EQ(terminal.Seen().find("NEW2.TXT"), std::string::npos) << terminal.Seen();
    EXPECT_EQ(faults::Differences(untouched, faults::Picture(m_root / "four")), "");
}

// Without a terminal to ask, a list file runs no pair at all.
TEST_F(CommandLineTest, AListFileWithoutATerminalRunsNothing)
{
    LayOutPair();
    testsupport::WriteFile(m_root / "pairs.syc", "C:\\ONE C:\\TWO\n");
    const faults::Tree before = faults::Picture(m_root.path());
    Environment environment = Drives();
    ChildResult result = faults::RunChild("/usr/bin/setsid", {"--wait", RECORD_PROGRAM, "--list", m_root / "pairs.syc"},
                                          environment);
    EXPECT_EQ(result.exitCode, 2) << faults::Describe(result);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(faults::SplitLines(result.errors),
              std::vector<std::string>{"record: --list asks at the terminal before each pair, and this process has "
                                       "none; no pair was run."});
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
}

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
    faults::PausingPassChild child(RECORD_PROGRAM, {"C:\\ONE", "C:\\TWO"}, environment, "fsync:1");
    ASSERT_EQ(child.NextStop(), "fsync 1");
    ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
    EXPECT_EQ(child.ErrorLine(), "record: cancelled; the pass ends after the copy under way.");
    child.GoOn();
    ChildResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 130) << faults::Describe(result);
    EXPECT_EQ(result.Lines(), (std::vector<std::string>{Line("A.BIN", "copied", "C:\\ONE", "C:\\TWO"), kAborted}));
    faults::Tree second = faults::Picture(m_root / "two");
    ASSERT_EQ(second.size(), 1u) << "only the whole first file is there";
    EXPECT_EQ(second.begin()->first, "A.BIN");
    EXPECT_EQ(second.begin()->second.content, big);
}

} // namespace

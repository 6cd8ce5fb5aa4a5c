// The preview: the copies that would fail, foreseen without copying, and the decisions that a
// pass makes onto a file system that holds the cases of a name as one, made alike.
#include "clifixture.h"

#include "scratchmount.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace clitest;

struct ForeseenRow {
    const char *name;
    void (*prepare)(const std::string &root);  // makes B.TXT's copy fail
    const char *reason;                         // as the preview says it
    int notTakingPart;                          // what the second side holds in its place
};

const ForeseenRow kForeseenRows[] = {
    {"a directory where the target would go",
     [](const std::string &root) { testsupport::MakeDir(root + "/two/B.TXT"); },
     "a directory, a link or another entry that is no file is where the copy would go", 1},
    {"a FIFO where the target would go", [](const std::string &root) { mkfifo((root + "/two/B.TXT").c_str(), 0644); },
     "a directory, a link or another entry that is no file is where the copy would go", 1},
    {"a link where the target would go",
     [](const std::string &root) { symlink("A.TXT", (root + "/two/B.TXT").c_str()); },
     "a directory, a link or another entry that is no file is where the copy would go", 1},
    {"a source that cannot be read", [](const std::string &root) { chmod((root + "/one/B.TXT").c_str(), 0); },
     "the file cannot be read", 0},
    {"a directory that cannot be written", [](const std::string &root) { chmod((root + "/two").c_str(), 0555); },
     "the directory it would go to cannot be written", 0},
};

// What the preview can see would fail is said as "would fail" with the reason and the
// system's message, its status is 1 as the pass's is, and the pass then fails that very copy;
// the preview changes nothing. The program runs as a user whom permissions bind.
TEST_F(CommandLineTest, APreviewForeseesTheCopiesThatWouldFail)
{
    if (!UnprivilegedCanRun())
        GTEST_SKIP() << "the build lies below a folder that the unprivileged user cannot enter";
    for (const ForeseenRow &row : kForeseenRows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_root / "one");
        if (std::filesystem::exists(m_root / "two"))
            chmod((m_root / "two").c_str(), 0755);
        std::filesystem::remove_all(m_root / "two");
        faults::LayOut(m_root.path(), {{"B.TXT", true, "b", kOld, false, "", 0}});
        row.prepare(m_root.path());
        const faults::Tree before = faults::Picture(m_root.path());

        ChildResult preview = RunUnprivileged({"-d", "first-to-second", "--dry-run", "C:\\ONE", "C:\\TWO"});
        EXPECT_EQ(preview.exitCode, 1) << faults::Describe(preview);
        EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
        const std::string foreseen =
            "record: B.TXT  would fail  from C:\\ONE to C:\\TWO: " + std::string(row.reason) + ": OSO0005: ";
        ASSERT_EQ(faults::SplitLines(preview.errors).size(), 1u) << preview.errors;
        EXPECT_EQ(preview.errors.substr(0, foreseen.size()), foreseen);
        EXPECT_EQ(preview.Lines().back(), "Preview, nothing was copied: 0 would be copied, 1 would fail, 0 equal to "
                                          "the minute, 0 left by the direction, " +
                                              std::to_string(row.notTakingPart) +
                                              " not taking part; first to second only (--direction)");

        ChildResult pass = RunUnprivileged({"-d", "first-to-second", "C:\\ONE", "C:\\TWO"});
        EXPECT_EQ(pass.exitCode, 1) << faults::Describe(pass);
        const std::string failed = "record: B.TXT  from C:\\ONE to C:\\TWO: OSO0005: ";
        EXPECT_EQ(pass.errors.substr(0, failed.size()), failed);
    }
}

// The two spellings of one name, e acute in the first side's pair of files.
const std::string kUpper = "CAF\u00c9.TXT", kLower = "caf\u00e9.txt";

// Onto a file system that holds CAFE acute and cafe acute as one name (exFAT, through its
// FUSE daemon), a pass copies the spelling that comes first (e acute sorts before E acute)
// and leaves the other alone, as it would land on the first; the preview decides the same, though it makes nothing, and says
// the same: on an empty mount root, which holds no name to ask about, and in a directory of
// the mount. The next pass copies nothing.
TEST_F(CommandLineTest, APreviewDecidesAsThePassOntoAFileSystemThatHoldsCasesAsOne)
{
    const std::string privateMounts = testsupport::EnterPrivateMounts();
    const testsupport::FileSystemKind exfatFuse = {testsupport::FileSystemKind::Driver::Fuse,
                                                   "fuse",
                                                   {"mkfs.exfat"},
                                                   "",
                                                   {"mount.exfat-fuse", "-d"},
                                                   true,
                                                   64,
                                                   "exfatprogs, exfat-fuse"};
    testsupport::ScratchMount mount;
    const std::string reason = mount.Make(exfatFuse, m_profiles / "image", m_root / "stick");
    if (!reason.empty())
        GTEST_SKIP() << "exFAT through FUSE cannot be mounted here: " << reason
                     << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
    testsupport::MakeDir(m_root / "one");
    testsupport::WriteFile(m_root / ("one/" + kUpper), "capitals", kNew);
    testsupport::WriteFile(m_root / ("one/" + kLower), "small letters", kNew);
    for (const std::string second : {"~/stick", "~/stick/docs"}) {
        SCOPED_TRACE(second);
        if (second != "~/stick")
            testsupport::MakeDir(m_root / "stick/docs");
        const std::vector<std::string> arguments = {"-v", "-d", "first-to-second", "~/one", second};
        std::vector<std::string> previewArguments = arguments;
        previewArguments.insert(previewArguments.begin(), "--dry-run");
        ChildResult preview = Run(previewArguments);
        ChildResult pass = Run(arguments);
        EXPECT_EQ(preview.exitCode, 0) << faults::Describe(preview);
        EXPECT_EQ(pass.exitCode, 0) << faults::Describe(pass);
        const std::vector<std::string> decisions = {
            Line(kLower, "copied", "~/one", second),
            kUpper + "  left alone  in ~/one: " + second + " holds it as one name with " + kLower +
                ", which takes part in its place"};
        std::vector<std::string> previewed = WithoutSummary(WithoutSummary(preview.Lines()));
        for (std::string &line : previewed) {
            const size_t verb = line.find("  would be copied  ");
            if (verb != std::string::npos)
                line.replace(verb, sizeof "  would be copied  " - 1, "  copied  ");
        }
        EXPECT_EQ(previewed, decisions);
        EXPECT_EQ(WithoutSummary(WithoutSummary(pass.Lines())), decisions);
        const std::string copy = m_root / ("stick/" + std::string(second == "~/stick" ? "" : "docs/") + kLower);
        EXPECT_EQ(testsupport::ReadFile(copy), "small letters");
        ChildResult again = Run(arguments);
        EXPECT_EQ(again.output.find("  copied  "), std::string::npos) << faults::Describe(again);
        std::filesystem::remove(copy);
    }
}

} // namespace

// Copies in a mount namespace without /proc, as some containers and sandboxes run programs:
// the program cannot name an unnamed file of its own there, so each copy takes the way of a
// named working file, and every copy is made. The program also finds its message files
// without /proc.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "daemons.h"
#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Tree;

time_t Time(int hour)
{
    return testsupport::UtcTime(2024, 4, 2, hour, 0, 0);
}

// The program runs in a mount namespace of its own, made by unshare(1), in which /proc is
// taken away before the program starts; the test keeps its own.
constexpr int kCannotTakeProc = 125;

ChildResult RunWithoutProc(const std::vector<std::string> &arguments)
{
    std::vector<std::string> command = {"--mount", "--propagation", "private", "sh", "-c",
                                        "umount -l /proc && ! test -e /proc/self || exit " +
                                            std::to_string(kCannotTakeProc) + "; exec \"$0\" \"$@\"",
                                        RECORD_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return faults::RunChild(testsupport::FindProgram("unshare"), command,
                            {{"OS2_DRIVES", "C=/"}, {"DPATH", ""}, {"QT_QPA_PLATFORM", "offscreen"}});
}

TEST(WithoutProc, EveryCopyIsMade)
{
    if (geteuid() != 0 || testsupport::FindProgram("unshare").empty())
        GTEST_SKIP() << "a mount namespace without /proc needs root and unshare (util-linux)";
    testsupport::TempDir root;
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    testsupport::WriteFile(root / "one/new.txt", "only on the first side", Time(10));
    testsupport::WriteFile(root / "one/newer.txt", "newer on the first side", Time(12));
    testsupport::WriteFile(root / "two/newer.txt", "older on the second side", Time(9));
    const Tree initial = faults::Picture(root.path());

    // The message files lie beside the program in the build, which only the started path
    // tells without /proc.
    ChildResult result = RunWithoutProc({"-d", "first-to-second", root / "one", root / "two"});
    if (result.exited && result.exitCode == kCannotTakeProc)
        GTEST_SKIP() << "/proc cannot be taken away here: " << result.errors;
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    EXPECT_EQ(result.exitCode, 0) << faults::Describe(result);
    const std::vector<std::string> lines = result.Lines();
    ASSERT_GE(lines.size(), 2u) << faults::Describe(result);
    EXPECT_EQ(lines[0].rfind("new.txt  copied  from", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("newer.txt  copied  from", 0), 0u) << lines[1];
    Tree expected = initial;
    expected["two/new.txt"] = initial.at("one/new.txt");
    expected["two/newer.txt"] = initial.at("one/newer.txt");
    EXPECT_EQ(faults::Differences(expected, faults::Picture(root.path())), "");

    // A copy that fails says what failed, in the program's own words.
    testsupport::WriteFile(root / "one/newest.txt", "newest", Time(13));
    ASSERT_EQ(mkdir((root / "two/newest.txt").c_str(), 0755), 0);
    result = RunWithoutProc({"-d", "first-to-second", root / "one", root / "two"});
    EXPECT_NE(result.errors.find("OSO0005: Access is denied"), std::string::npos) << faults::Describe(result);
}

} // namespace

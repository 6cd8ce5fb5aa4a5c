// Where the command line's lines go: a standard output that can no longer be written never
// cuts the pass short.
#include "clifixture.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace clitest;

struct ClosedOutputRow {
    const char *name;
    bool withFailure;
    int status;
};

// Into a pipe whose reader has gone (record ... | head -1), the pass goes on to its end and
// makes every copy; it says once on standard error that its lines could not be written, and
// the status is the pass's own, never a death by SIGPIPE.
TEST_F(CommandLineTest, APassIntoAClosedPipeGoesOnToItsEndWithItsStatus)
{
    const ClosedOutputRow rows[] = {
        {"every copy made", false, 0},
        {"a copy failed", true, 1},
    };
    for (const ClosedOutputRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_root / "one");
        std::filesystem::remove_all(m_root / "two");
        std::vector<PairFile> files;
        for (int i = 0; i < 200; ++i)
            files.push_back({"F" + std::to_string(1000 + i), true, std::to_string(i), kOld, false, "", 0});
        faults::LayOut(m_root.path(), files);
        if (row.withFailure) {
            testsupport::WriteFile(m_root / "one/BLOCKED", "b", kOld);
            testsupport::MakeDir(m_root / "two/BLOCKED");
        }
        ChildResult result = RunIntoClosedPipe({"C:\\ONE", "C:\\TWO"});
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, row.status) << faults::Describe(result);
        EXPECT_EQ(testsupport::ListDir(m_root / "two").size(), 200u + (row.withFailure ? 1 : 0));
        const std::vector<std::string> errors = faults::SplitLines(result.errors);
        EXPECT_EQ(errors.size(), row.withFailure ? 2u : 1u) << result.errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(),
                             "record: standard output cannot be written, and the lines that follow are not shown; "
                             "the work goes on: OSO0109: The other end of the pipe has been closed; nothing more can "
                             "be written to it."),
                  1)
            << result.errors;
    }
}

} // namespace

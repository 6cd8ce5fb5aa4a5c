// A write that fails in the middle of a copy (the file size limit of the child is reached,
// so the write fails with EFBIG): the copy is reported with 112 through the failed-copy
// handshake, the old target is untouched, nothing of the attempt stays, the pass goes on.
#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::Environment;
using faults::PairFile;

using faults::CopyPathRow;

class FailingWriteTest : public testing::TestWithParam<CopyPathRow> {};

TEST_P(FailingWriteTest, ReportsDiskFullKeepsTheOldTargetAndGoesOn)
{
    constexpr size_t kLimit = 64 * 1024;
    time_t older = testsupport::UtcTime(2023, 3, 1, 8, 0, 0);
    time_t newer = testsupport::UtcTime(2023, 3, 1, 9, 0, 0);
    std::vector<PairFile> files(3);
    files[0].name = "big.bin"; // listed first: the failure comes before the other copies
    files[0].onFirst = true;
    files[0].firstContent = faults::Bytes(3 * kLimit, 1);
    files[0].firstTime = newer;
    files[0].onSecond = true;
    files[0].secondContent = "the old target";
    files[0].secondTime = older;
    files[1].name = "small.txt";
    files[1].onFirst = true;
    files[1].firstContent = faults::Bytes(1000, 2);
    files[1].firstTime = newer;
    files[2].name = "zz.txt";
    files[2].onFirst = true;
    files[2].firstContent = faults::Bytes(kLimit - 1, 3);
    files[2].firstTime = newer;

    testsupport::TempDir root;
    faults::LayOut(root.path(), files);
    faults::Tree initial = faults::Picture(root.path());
    faults::Tree expected = faults::AfterFullPass(initial, files);
    expected["two/big.bin"] = initial.at("two/big.bin");

    Environment environment{{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}};
    environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
    faults::ChildResult result = faults::RunPassChild(
        {"C:\\ONE", "C:\\TWO", "--file-size-limit", std::to_string(kLimit)}, environment, GetParam().preload);

    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 4u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_COPYFAILED 112");
    EXPECT_EQ(lines[1], "UM_FILECOPIED small.txt  copied  from C:\\ONE to C:\\TWO");
    EXPECT_EQ(lines[2], "UM_FILECOPIED zz.txt  copied  from C:\\ONE to C:\\TWO");
    EXPECT_EQ(lines[3].rfind("UM_SYNCHDONE", 0), 0u) << lines[3];
    EXPECT_EQ(faults::Differences(expected, faults::Picture(root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Copies, FailingWriteTest, testing::ValuesIn(faults::kKernelAndBufferCopy),
                         faults::CopyPathName);

} // namespace

// Copies that fail. A write that fails in the middle of a copy (the file size limit of the
// child is reached, so the write fails with EFBIG): the copy is reported with 112 through the
// failed-copy handshake, the old target is untouched, nothing of the attempt stays, the pass
// goes on. A host error that the error table does not know answers the general code. A copy
// whose directory cannot be flushed is not reported as made.
#include <cerrno>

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

// a.txt and b.txt on the first side only, laid out below the root.
std::vector<PairFile> TwoNewFiles(const testsupport::TempDir &root)
{
    std::vector<PairFile> files(2);
    files[0].name = "a.txt";
    files[1].name = "b.txt";
    for (PairFile &file : files) {
        file.onFirst = true;
        file.firstContent = faults::Bytes(1000, 4);
        file.firstTime = testsupport::UtcTime(2023, 3, 1, 9, 0, 0);
    }
    faults::LayOut(root.path(), files);
    return files;
}

// A flush that fails with a host error that the error table does not know (a remote I/O
// error): every copy answers the general code 5 and leaves nothing, the pass goes on, and
// the error is said on standard error once, by its name, with where it was met.
TEST(UnknownHostError, AnswersTheGeneralCodeAndIsSaidOnce)
{
    testsupport::TempDir root;
    const std::vector<PairFile> files = TwoNewFiles(root);
    faults::Tree initial = faults::Picture(root.path());

    Environment environment{{"OS2_DRIVES", "C=" + root.path()},
                            {"FAULTS_ROOT", root.path()},
                            {"FAULTS_FSYNC_ERROR", std::to_string(EREMOTEIO)}};
    faults::ChildResult result = faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, environment, true);

    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 3u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_COPYFAILED 5");
    EXPECT_EQ(lines[1], "UM_COPYFAILED 5");
    EXPECT_EQ(lines[2].rfind("UM_SYNCHDONE", 0), 0u) << lines[2];
    std::vector<std::string> reports;
    for (const std::string &line : faults::SplitLines(result.errors)) {
        if (line.rfind("os2cp:", 0) == 0)
            reports.push_back(line);
    }
    ASSERT_EQ(reports.size(), 1u) << result.errors;
    EXPECT_EQ(reports[0].rfind("os2cp: host error EREMOTEIO (121: Remote I/O error) in a call has no platform code; "
                               "answered 5 (copybatch.cpp:",
                               0),
              0u)
        << reports[0];
    EXPECT_EQ(faults::Differences(initial, faults::Picture(root.path())), "");
}

// The flush of the target directory fails after each new file is in place (an I/O error):
// each copy is reported with that error (21), not as made, since a power cut could undo it,
// and the pass goes on. The files stand there whole, so the next pass finds them equal and
// copies nothing.
TEST(FailingDirectoryFlush, FailsTheCopyWithItsCode)
{
    testsupport::TempDir root;
    const std::vector<PairFile> files = TwoNewFiles(root);
    const faults::Tree initial = faults::Picture(root.path());

    Environment environment{{"OS2_DRIVES", "C=" + root.path()},
                            {"FAULTS_ROOT", root.path()},
                            {"FAULTS_DIRECTORY_FSYNC_ERROR", std::to_string(EIO)}};
    faults::ChildResult result = faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, environment, true);
    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 3u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_COPYFAILED 21");
    EXPECT_EQ(lines[1], "UM_COPYFAILED 21");
    EXPECT_EQ(lines[2].rfind("UM_SYNCHDONE", 0), 0u) << lines[2];
    EXPECT_EQ(faults::Differences(faults::AfterFullPass(initial, files), faults::Picture(root.path())), "");

    faults::ChildResult next =
        faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, {{"OS2_DRIVES", "C=" + root.path()}}, false);
    EXPECT_EQ(next.Lines().size(), 1u) << faults::Describe(next);
}

} // namespace

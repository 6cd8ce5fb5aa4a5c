// A large sparse file goes through a real pass, by the kernel copy and by the buffer copy:
// its copy has the same length and data, and takes about as little room as the source.
#include <gtest/gtest.h>

#include "faultsupport.h"
#include "sparsefile.h"
#include "tempdrive.h"

namespace {

using faults::Environment;

using faults::CopyPathRow;

class SparseCopyTest : public testing::TestWithParam<CopyPathRow> {};

TEST_P(SparseCopyTest, HolesStayHoles)
{
    constexpr off_t kLength = off_t(5) << 30;
    testsupport::TempDir root;
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    testsupport::WriteSparse(root / "one/disk.img", kLength);

    Environment environment{{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}};
    environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
    faults::ChildResult result = faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, environment, GetParam().preload);

    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 2u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_FILECOPIED disk.img  copied  from C:\\ONE to C:\\TWO");
    testsupport::ExpectSparseContent(root / "two/disk.img", kLength);
    EXPECT_LE(testsupport::AllocatedBytes(root / "two/disk.img"),
              testsupport::AllocatedBytes(root / "one/disk.img") + (1 << 20))
        << "the holes were written out";
}

INSTANTIATE_TEST_SUITE_P(Copies, SparseCopyTest, testing::ValuesIn(faults::kKernelAndBufferCopy),
                         faults::CopyPathName);

} // namespace

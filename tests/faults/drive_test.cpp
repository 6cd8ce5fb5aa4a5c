// A side on a drive whose mapped directory is missing: the pass fails with 21 (not ready)
// before it lists or copies anything, and nothing is created, the missing directory least.
#include <gtest/gtest.h>

#include <kestrel.h>

#include "faultsupport.h"
#include "clientwindow.h"
#include "tempdrive.h"

namespace {

// Each row pairs a present side on C: with one on D:, which is mapped to a directory that was
// never made. The test takes a picture of the host root, runs one pass through a client window,
// and then checks the single closing notification and a second picture against the first.
struct MissingDriveRow {
    const char *name;
    const char *side1;
    const char *side2;
};

const MissingDriveRow kMissing[] = {
    {"FirstSide", "D:\\", "C:\\ONE"},
    {"SecondSide", "C:\\ONE", "D:\\"},
    {"SecondSideBelowItsRoot", "C:\\ONE", "D:\\SUB"},
    {"RelativeOnThatDrive", "C:\\ONE", "D:"},
};

void PrintTo(const MissingDriveRow &row, std::ostream *out)
{
    *out << row.name;
}

class MissingDriveTest : public testing::TestWithParam<MissingDriveRow> {};

TEST_P(MissingDriveTest, PassFailsNotReadyAndCreatesNothing)
{
    testsupport::TempDir root;
    testsupport::MakeDir(root / "one");
    testsupport::WriteFile(root / "one/a.txt", "a", testsupport::UtcTime(2020, 1, 1, 0, 0, 0));
    // D: lies inside the pictured root, so a pass that created the directory would show up as an
    // unexpected entry.
    testsupport::MapDrives({{'C', root.path()}, {'D', root / "missing"}});
    faults::Tree initial = faults::Picture(root.path());

    testsupport::ClientWindow client;
    ASSERT_EQ(client.Open(), "");
    ASSERT_TRUE(client.RunPass(GetParam().side1, GetParam().side2));
    // The failure must be the only notification: any progress report sent ahead of it would raise
    // this count.
    ASSERT_EQ(client.Received().size(), 1u);
    EXPECT_EQ(client.Ending().msg, UM_PATHFAILED);
    EXPECT_EQ(client.Ending().usRC, ERROR_NOT_READY);
    EXPECT_EQ(client.Ending().usMsgSource, MSGSRC_SYSTEM);
    EXPECT_EQ(faults::Differences(initial, faults::Picture(root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Sides, MissingDriveTest, testing::ValuesIn(kMissing),
                         [](const testing::TestParamInfo<MissingDriveRow> &info) { return std::string(info.param.name); });

} // namespace

// Start-up: the main window refuses to exist with a half-made job record.
#include "shellfixture.h"

namespace {

using namespace shelltest;

// The n-th allocation of the start-up fails: the four path buffers, the report buffer and
// the stack block of the job, then the two buffers of the defaults.
class StartupFailureTest : public ShellFixture, public ::testing::WithParamInterface<ULONG> {};

TEST_P(StartupFailureTest, SaysWhatFailedAndReleasesWhatItTook)
{
    ULONG cLive = Os2HeapLiveBlocks();
    Os2HeapFailAt(GetParam());
    EXPECT_NE(STARTRECORD(&app), 0);
    Os2HeapFailAt(0);
    EXPECT_EQ(app.hwndFrame, NULLHANDLE);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM));
    EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
    EXPECT_EQ(Os2HeapLiveBlocks(), cLive);
}

INSTANTIATE_TEST_SUITE_P(EveryBuffer, StartupFailureTest, ::testing::Range(ULONG(1), ULONG(9)));

} // namespace

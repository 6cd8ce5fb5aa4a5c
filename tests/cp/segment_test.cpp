// Tests of memory segments: DosAllocSeg and DosFreeSeg.
#include <os2.h>

#include <gtest/gtest.h>

#include "guarded.h"

namespace {

// Follows segments from request to release and checks return codes, contents and the heap's count
// of live blocks together. The tests cover sizes with zero fill, a heap failure forced from
// outside, and pointers that do not name a live segment.
TEST(Segments, SizeZeroFillAndFree)
{
    struct Row {
        USHORT requested;
        size_t size;
    };
    // A USHORT cannot hold 65536, so a request of 0 stands for it: the loop then reads bytes 0 to
    // 65535 and marks the last.
    const Row rows[] = {{1, 1}, {4096, 4096}, {0, 65536}};
    const ULONG base = Os2HeapLiveBlocks();
    for (const Row &row : rows) {
        PVOID segment = nullptr;
        ASSERT_EQ(DosAllocSeg(row.requested, &segment, SEG_NONSHARED), NO_ERROR) << row.requested;
        auto *bytes = static_cast<unsigned char *>(segment);
        for (size_t i = 0; i < row.size; ++i)
            ASSERT_EQ(bytes[i], 0) << row.requested << " byte " << i;
        bytes[row.size - 1] = testsupport::kSentinel;
        EXPECT_EQ(Os2HeapLiveBlocks(), base + 1);
        EXPECT_EQ(DosFreeSeg(segment), NO_ERROR) << row.requested;
        EXPECT_EQ(Os2HeapLiveBlocks(), base);
    }
}

TEST(Segments, HeapFailureReachesTheSegment)
{
    Os2HeapFailAt(1);
    // The pointer starts as its own address, a value no allocation can give, so a failed call is
    // seen to leave it alone.
    PVOID segment = &segment;
    EXPECT_EQ(DosAllocSeg(100, &segment, SEG_NONSHARED), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(segment, &segment);
    ASSERT_EQ(DosAllocSeg(100, &segment, SEG_NONSHARED), NO_ERROR);
    EXPECT_EQ(DosFreeSeg(segment), NO_ERROR);
}

TEST(Segments, FreeingWhatIsNoSegment)
{
    int local = 0;
    EXPECT_EQ(DosFreeSeg(&local), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFreeSeg(nullptr), ERROR_INVALID_PARAMETER);
    PVOID segment = nullptr;
    ASSERT_EQ(DosAllocSeg(10, &segment, SEG_NONSHARED), NO_ERROR);
    EXPECT_EQ(DosFreeSeg(segment), NO_ERROR);
    EXPECT_EQ(DosFreeSeg(segment), ERROR_INVALID_PARAMETER);
}

}  // namespace

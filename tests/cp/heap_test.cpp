// Tests of the heap: the fail switch and the count of live blocks.
#include <os2.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks the heap's two test aids: Os2HeapFailAt, which makes one chosen allocation fail, and
// Os2HeapLiveBlocks, which counts blocks not yet freed. Counts are compared with a base taken at
// the start of the test, as other blocks may be live. The last test has four threads allocate and
// free at once and expects the base again.
TEST(Heap, FailSwitchFailsTheNthAllocationOnce)
{
    struct Row {
        const char *name;
        ULONG nth;
        std::vector<bool> expected;  // success of the next allocations
    };
    // Counting starts at the call to Os2HeapFailAt: with 3, two allocations succeed, the third
    // fails and the fourth succeeds again.
    const Row rows[] = {
        {"next", 1, {false, true, true}},
        {"third", 3, {true, true, false, true}},
        {"off", 0, {true, true, true}},
    };
    for (const Row &row : rows) {
        Os2HeapFailAt(row.nth);
        std::vector<PVOID> blocks;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            PVOID block = Os2HeapAlloc(16);
            EXPECT_EQ(block != nullptr, row.expected[i]) << row.name << " allocation " << i + 1;
            blocks.push_back(block);
        }
        for (PVOID block : blocks)
            Os2HeapFree(block);
    }
}

TEST(Heap, LiveBlocksCountWhatIsNotFreed)
{
    const ULONG base = Os2HeapLiveBlocks();
    PVOID a = Os2HeapAlloc(10);
    // A request for no bytes still gives a block of its own, which counts as live.
    PVOID b = Os2HeapAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Os2HeapLiveBlocks(), base + 2);
    Os2HeapFailAt(1);
    EXPECT_EQ(Os2HeapAlloc(10), nullptr);
    EXPECT_EQ(Os2HeapLiveBlocks(), base + 2);
    Os2HeapFree(a);
    Os2HeapFree(nullptr);
    EXPECT_EQ(Os2HeapLiveBlocks(), base + 1);
    Os2HeapFree(b);
    EXPECT_EQ(Os2HeapLiveBlocks(), base);
}

struct Churn {
    ULONG done = 0;
};

void AllocateAndFree(PVOID argument)
{
    for (int i = 0; i < 10000; ++i)
        Os2HeapFree(Os2HeapAlloc(static_cast<ULONG>(i % 64)));
    DosSemClear(&static_cast<Churn *>(argument)->done);
}

TEST(Heap, CountingHoldsAcrossThreads)
{
    const ULONG base = Os2HeapLiveBlocks();
    Churn churn[4];
    for (Churn &one : churn) {
        // Set before the thread starts, or the wait below could return before the thread is done.
        DosSemSet(&one.done);
        TID tid;
        ASSERT_EQ(DosCreateThread(AllocateAndFree, &one, &tid, nullptr, 0), NO_ERROR);
    }
    for (Churn &one : churn)
        ASSERT_EQ(DosSemWait(&one.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(Os2HeapLiveBlocks(), base);
}

}  // namespace

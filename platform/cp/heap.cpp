// The heap that the system allocates from, with its fail switch and live-block count.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <atomic>
#include <cstdlib>

namespace {

// Allocations still to go before the one that fails; 0 when the switch is off.
std::atomic<ULONG> g_failCountdown{0};
std::atomic<ULONG> g_liveBlocks{0};

// Counts one allocation down; true when this is the one that must fail.
bool ThisAllocationFails()
{
    ULONG countdown = g_failCountdown.load(std::memory_order_relaxed);
    while (countdown != 0) {
        if (g_failCountdown.compare_exchange_weak(countdown, countdown - 1, std::memory_order_relaxed))
            return countdown == 1;
    }
    return false;
}

}  // namespace

// Allocates a block of cb bytes, or answers NULL. A request for 0 bytes still gives a
// distinct block, so that every success can be freed and counted alike.
PVOID APIENTRY Os2HeapAlloc(ULONG cb)
{
    if (ThisAllocationFails())
        return nullptr;
    void *block = std::malloc(cb ? cb : 1);
    if (block)
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Frees a block of Os2HeapAlloc; NULL is ignored.
VOID APIENTRY Os2HeapFree(PVOID p)
{
    if (!p)
        return;
    std::free(p);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

// Makes the n-th allocation from now fail, once; 0 turns the switch off.
VOID APIENTRY Os2HeapFailAt(ULONG ulNth)
{
    g_failCountdown.store(ulNth, std::memory_order_relaxed);
}

// The number of blocks allocated and not yet freed.
ULONG APIENTRY Os2HeapLiveBlocks(VOID)
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}

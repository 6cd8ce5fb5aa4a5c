// Memory segments: DosAllocSeg and DosFreeSeg over the platform's heap.
#include "cpprivate.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// The segments handed out, so that DosFreeSeg refuses an address that is none of them
// instead of freeing foreign memory; any thread reads and changes it under the lock. Never
// destroyed, for threads that outlive exit.
struct SegmentTable {
    std::mutex lock;
    std::unordered_set<void *> segments;
};

SegmentTable &Segments()
{
    static SegmentTable *table = new SegmentTable;
    return *table;
}

}  // namespace

// Allocates a zero-filled segment of usSize bytes (0 means 65,536) and names it by its
// address. The sharing flags have no meaning in one process and are accepted as they are.
// Goes through the heap, so that the heap's fail switch reaches it.
USHORT APIENTRY DosAllocSeg(USHORT usSize, PVOID *ppSeg, USHORT fsAlloc)
{
    (void)fsAlloc;
    if (!ppSeg)
        return ERROR_INVALID_PARAMETER;
    ULONG size = usSize ? usSize : 65536;
    void *segment = Os2HeapAlloc(size);
    if (!segment)
        return ERROR_NOT_ENOUGH_MEMORY;
    std::memset(segment, 0, size);
    try {
        std::lock_guard lock(Segments().lock);
        Segments().segments.insert(segment);
    } catch (...) {
        Os2HeapFree(segment);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *ppSeg = segment;
    return NO_ERROR;
}

// Frees a segment of DosAllocSeg. An address that is no segment answers 87 (on OS/2 it is
// an access fault) and is left alone.
USHORT APIENTRY DosFreeSeg(PVOID pSeg)
{
    {
        std::lock_guard lock(Segments().lock);
        if (Segments().segments.erase(pSeg) == 0)
            return ERROR_INVALID_PARAMETER;
    }
    Os2HeapFree(pSeg);
    return NO_ERROR;
}

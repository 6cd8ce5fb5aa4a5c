// The job record's routines for a client of the engine: its buffers, its cancel flag and the
// start of a pass.
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "internal.h"

namespace {

// A buffer from the platform's heap, zero-filled, for SYNCHALLOCBUFFERS.
PVOID TakeFromHeap(ULONG cb, PVOID)
{
    PVOID p = Os2HeapAlloc(cb);
    if (p)
        memset(p, 0, cb);
    return p;
}

} // namespace

// SYNCHTAKEBUFFERS: takes the four path buffers (the maximum path length each, in the order
// pszDir1, pszDir2, pszSpec1, pszSpec2), pszMessage (synch::MessageSize) and the stack block,
// through pfnTake. Stops at the first that pfnTake cannot give and answers 8, leaving the
// buffers taken before it in the job and the others null; answers 0 when all are taken.
USHORT SYNCHTAKEBUFFERS(PSYNCHJOB pjob, PFNTAKEBUFFER pfnTake, PVOID pContext)
{
    pjob->pszDir1 = pjob->pszDir2 = pjob->pszSpec1 = pjob->pszSpec2 = pjob->pszMessage = nullptr;
    pjob->pStack = nullptr;
    const ULONG cbMaxPath = Os2QueryMaxPath();
    for (PSZ *ppsz : {&pjob->pszDir1, &pjob->pszDir2, &pjob->pszSpec1, &pjob->pszSpec2}) {
        *ppsz = static_cast<PSZ>(pfnTake(cbMaxPath, pContext));
        if (!*ppsz)
            return ERROR_NOT_ENOUGH_MEMORY;
    }
    pjob->pszMessage = static_cast<PSZ>(pfnTake(synch::MessageSize(), pContext));
    if (!pjob->pszMessage)
        return ERROR_NOT_ENOUGH_MEMORY;
    pjob->pStack = static_cast<PBYTE>(pfnTake(SYNCH_STACK_SIZE, pContext));
    return pjob->pStack ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
}

// SYNCHALLOCBUFFERS: takes the job's buffers from the platform's heap, zero-filled. Answers 0,
// or 8 when any of them cannot be had; then none is kept, so that no client works with a
// half-made job.
USHORT SYNCHALLOCBUFFERS(PSYNCHJOB pjob)
{
    USHORT rc = SYNCHTAKEBUFFERS(pjob, TakeFromHeap, nullptr);
    if (rc != NO_ERROR)
        SYNCHFREEBUFFERS(pjob);
    return rc;
}

// SYNCHFREEBUFFERS: gives the job's buffers back to the platform's heap and leaves their
// pointers null. A job without buffers is left as it is.
VOID SYNCHFREEBUFFERS(PSYNCHJOB pjob)
{
    for (PSZ *ppsz : {&pjob->pszDir1, &pjob->pszDir2, &pjob->pszSpec1, &pjob->pszSpec2, &pjob->pszMessage}) {
        Os2HeapFree(*ppsz);
        *ppsz = nullptr;
    }
    Os2HeapFree(pjob->pStack);
    pjob->pStack = nullptr;
}

// SYNCHSETCANCEL, SYNCHQUERYCANCEL: the cancel flag is set by the client's thread while the
// worker reads it, so both go through one atomic access of the word.
VOID SYNCHSETCANCEL(PSYNCHJOB pjob, USHORT fCancel)
{
    std::atomic_ref<USHORT>(pjob->fCancel).store(fCancel);
}

BOOL SYNCHQUERYCANCEL(PSYNCHJOB pjob)
{
    return std::atomic_ref<USHORT>(pjob->fCancel).load() != 0;
}

// SYNCHSTART: starts a pass over the pair in the job on a worker thread of its own. Clears
// fCancel first, so that a Yes given to a Cancel question still open when the previous
// pass ended never stops this one. The job's stack block is handed to DosCreateThread; the
// platform gives every thread a stack of its own, so a pass never runs on the stack of a
// worker that has not yet ended. Answers DosCreateThread's code.
USHORT SYNCHSTART(PSYNCHJOB pjob)
{
    SYNCHSETCANCEL(pjob, 0);
    TID tid = 0;
    return DosCreateThread(SYNCHTHREAD, pjob, &tid, pjob->pStack, SYNCH_STACK_SIZE);
}

// The job record's routines for a client of the engine: its cancel flag.
#include <atomic>

#include "synch.h"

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

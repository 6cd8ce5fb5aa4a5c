// RAM semaphores: DosSemSet, DosSemClear, DosSemWait on a 32-bit word and futex(2).
#include "cpprivate.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The word behind a semaphore handle; NULL when the handle cannot be one.
ULONG *SemaphoreWord(HSEM hsem)
{
    auto address = reinterpret_cast<uintptr_t>(hsem);
    if (address == 0 || address % std::atomic_ref<ULONG>::required_alignment != 0)
        return nullptr;
    return static_cast<ULONG *>(hsem);
}

long Futex(ULONG *word, int operation, ULONG value, const struct timespec *timeout)
{
    return syscall(SYS_futex, word, operation | FUTEX_PRIVATE_FLAG, value, timeout, nullptr,
                   FUTEX_BITSET_MATCH_ANY);
}

struct timespec DeadlineAfter(LONG milliseconds)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += milliseconds / 1000;
    now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

// Tells the processor that the caller spins, so that it saves power and hands the core's
// resources to a sibling thread meanwhile.
inline void RelaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A semaphore that another thread clears within a few tens of microseconds (a window taking a
// log line over) is waited for by spinning, which spares the waiter the sleep and the wake-up
// that would cost as much again; a longer wait sleeps. Answers whether the word came clear.
bool SpinUntilClear(std::atomic_ref<ULONG> semaphore)
{
    constexpr long kSpinNs = 50000;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (semaphore.load(std::memory_order_acquire) == 0)
                return true;
            RelaxProcessor();
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > kSpinNs)
            return false;
    }
}

}  // namespace

// Sets (closes) a semaphore.
USHORT APIENTRY DosSemSet(HSEM hsem)
{
    ULONG *word = SemaphoreWord(hsem);
    if (!word)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG>(*word).store(1, std::memory_order_release);
    return NO_ERROR;
}

// Clears (opens) a semaphore and wakes every thread waiting on it. The store releases what
// the clearing thread wrote before, for the woken waiter to see.
USHORT APIENTRY DosSemClear(HSEM hsem)
{
    ULONG *word = SemaphoreWord(hsem);
    if (!word)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG>(*word).store(0, std::memory_order_release);
    Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
    return NO_ERROR;
}

// Waits until a semaphore is clear: at once for 0 (SEM_IMMEDIATE_RETURN), without end for
// any negative time-out (SEM_INDEFINITE_WAIT), else up to lTimeOut milliseconds; 121 when
// the time runs out first. The first 50 microseconds of a wait spin, the rest sleep.
USHORT APIENTRY DosSemWait(HSEM hsem, LONG lTimeOut)
{
    ULONG *word = SemaphoreWord(hsem);
    if (!word)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG> semaphore(*word);
    const bool indefinite = lTimeOut < 0;
    const struct timespec deadline = indefinite ? timespec{} : DeadlineAfter(lTimeOut);
    if (lTimeOut != SEM_IMMEDIATE_RETURN && SpinUntilClear(semaphore))
        return NO_ERROR;
    for (;;) {
        ULONG value = semaphore.load(std::memory_order_acquire);
        if (value == 0)
            return NO_ERROR;
        if (lTimeOut == SEM_IMMEDIATE_RETURN)
            return ERROR_SEM_TIMEOUT;
        // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock, so spurious wakes
        // do not stretch the wait.
        long result = Futex(word, FUTEX_WAIT_BITSET, value, indefinite ? nullptr : &deadline);
        if (result == -1 && errno == ETIMEDOUT)
            return semaphore.load(std::memory_order_acquire) == 0 ? NO_ERROR : ERROR_SEM_TIMEOUT;
    }
}

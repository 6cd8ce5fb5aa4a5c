// Tests of RAM semaphores: set, clear, waits with and without time-out, across threads.
#include <os2.h>

#include <gtest/gtest.h>

namespace {

// Drives semaphores that are plain ULONG words, first from one thread and then between threads. A
// word of 0 is clear and any other value is set; a wait returns once the word is clear. The
// threaded tests share a structure on the test's stack, set its words before starting the threads
// that clear them, and wait for the last clear before the structure goes away.
TEST(Semaphores, SetClearAndImmediateWait)
{
    ULONG sem = 0;
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosSemSet(&sem), NO_ERROR);
    EXPECT_NE(sem, 0u);
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(&sem), NO_ERROR);
    EXPECT_EQ(sem, 0u);
    EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), NO_ERROR);
}

TEST(Semaphores, WaitOnASetSemaphoreTimesOut)
{
    ULONG sem = 0;
    ASSERT_EQ(DosSemSet(&sem), NO_ERROR);
    EXPECT_EQ(DosSemWait(&sem, 20), ERROR_SEM_TIMEOUT);
    EXPECT_NE(sem, 0u);
}

TEST(Semaphores, InvalidHandles)
{
    alignas(4) char words[8] = {};
    EXPECT_EQ(DosSemSet(nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSemClear(nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSemWait(nullptr, 0), ERROR_INVALID_PARAMETER);
    // The array is aligned to 4, so words + 1 is sure to be misaligned: a pointer that is not null
    // is refused as well.
    EXPECT_EQ(DosSemSet(words + 1), ERROR_INVALID_PARAMETER);
}

// Two threads hand a counter back and forth; each hand-over is a clear on one semaphore,
// and the data written before the clear must be seen after the wake.
struct PingPong {
    ULONG toWorker = 0;
    ULONG toMain = 0;
    ULONG finished = 0;
    int value = 0;
    int rounds = 0;
    int errors = 0;
};

void Worker(PVOID argument)
{
    auto *game = static_cast<PingPong *>(argument);
    for (int i = 0; i < game->rounds; ++i) {
        if (DosSemWait(&game->toWorker, SEM_INDEFINITE_WAIT) != NO_ERROR)
            ++game->errors;
        // The word is set again before toMain is cleared. Once main wakes it may clear toWorker at
        // once, and a set after that would wipe out the wake and leave both threads waiting.
        DosSemSet(&game->toWorker);
        // Both sides add 1 per round, so the worker finds 1 in round 0, 3 in round 1 and 999 in
        // round 499.
        if (game->value != 2 * i + 1)
            ++game->errors;
        game->value += 1;
        DosSemClear(&game->toMain);
    }
    DosSemClear(&game->finished);
}

TEST(Semaphores, WaitAndWakeAcrossThreads)
{
    PingPong game;
    game.rounds = 500;
    DosSemSet(&game.toWorker);
    DosSemSet(&game.toMain);
    DosSemSet(&game.finished);
    TID tid;
    ASSERT_EQ(DosCreateThread(Worker, &game, &tid, nullptr, 0), NO_ERROR);
    for (int i = 0; i < game.rounds; ++i) {
        DosSemSet(&game.toMain);
        game.value += 1;
        DosSemClear(&game.toWorker);
        ASSERT_EQ(DosSemWait(&game.toMain, SEM_INDEFINITE_WAIT), NO_ERROR);
        ASSERT_EQ(game.value, 2 * i + 2);
    }
    ASSERT_EQ(DosSemWait(&game.finished, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(game.errors, 0);
}

struct Waiters {
    ULONG gate = 0;
    ULONG arrived[3] = {};
    ULONG done[3] = {};
    USHORT results[3] = {};
    int next = 0;
};

Waiters *g_waiters;

void Wait(PVOID argument)
{
    int index = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    DosSemClear(&g_waiters->arrived[index]);
    g_waiters->results[index] = DosSemWait(&g_waiters->gate, SEM_INDEFINITE_WAIT);
    DosSemClear(&g_waiters->done[index]);
}

TEST(Semaphores, ClearWakesEveryWaiter)
{
    Waiters waiters;
    g_waiters = &waiters;
    DosSemSet(&waiters.gate);
    for (int i = 0; i < 3; ++i) {
        DosSemSet(&waiters.arrived[i]);
        DosSemSet(&waiters.done[i]);
        // No wait here should answer 0xFFFF, so NO_ERROR in the slot proves that the waiter wrote
        // it.
        waiters.results[i] = 0xFFFF;
        TID tid;
        ASSERT_EQ(DosCreateThread(Wait, reinterpret_cast<PVOID>(static_cast<intptr_t>(i)), &tid, nullptr, 0), NO_ERROR);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(DosSemWait(&waiters.arrived[i], SEM_INDEFINITE_WAIT), NO_ERROR);
    // A waiter clears its arrived word just before it waits, so it may not be waiting yet. Then it
    // finds the gate clear and passes too.
    ASSERT_EQ(DosSemClear(&waiters.gate), NO_ERROR);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DosSemWait(&waiters.done[i], SEM_INDEFINITE_WAIT), NO_ERROR);
        EXPECT_EQ(waiters.results[i], NO_ERROR) << "waiter " << i;
    }
}

}  // namespace

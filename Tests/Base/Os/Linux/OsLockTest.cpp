/*
 * Checks the two locking types under real threads. CCritSect must admit its holder again and shut
 * out others; OsLock combines a capped count with a separate event that resets itself.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Base/Os/Linux/OsLock.h"

TEST(OsLock, ReentrantAndExclusive) {
    CCritSect cs;
    cs.Enter();
    cs.Enter();  // the holder may enter again
    cs.Leave();
    cs.Leave();

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CCritSectScope outer(&cs);
                CCritSectScope inner(&cs);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    // Unprotected increments could overlap and lose some, leaving less than 80,000.
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(OsLock, CountsAndAutoResetEvent) {
    OsLock lock;
    EXPECT_FALSE(lock.TryAcquire());
    for (int i = 0; i < 1100; ++i)
        lock.Release();  // the count stops at 1,024
    int taken = 0;
    while (lock.TryAcquire())
        ++taken;
    EXPECT_EQ(taken, 1024);
    // The 1,100 releases raised the count only; the event is still unset.
    EXPECT_FALSE(lock.WaitEvent(10));
    std::thread signaller([&] { lock.SignalEvent(); });
    EXPECT_TRUE(lock.WaitEvent(5000));
    signaller.join();
    EXPECT_FALSE(lock.WaitEvent(0));  // reset by the wait that saw it
    EXPECT_EQ(OsLockGlobal()->m_status, 0u);
}

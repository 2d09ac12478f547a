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
    EXPECT_EQ(counter, 4 * 20000);
}

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

TEST(ExeIo, ErrorMapping) {
    CLogCapture log;
    struct Case {
        int sysError;
        u32 code;
    };
    const Case cases[] = {
        {0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ENETUNREACH, 3}, {EHOSTUNREACH, 3},
        {EACCES, 4}, {EPERM, 4},  {EEXIST, 4},  {EROFS, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExeIoMapError(c.sysError), c.code) << c.sysError;
    EXPECT_TRUE(log.Take().empty());
    // Anything else is a failure, logged on every call.
    EXPECT_EQ(ExeIoMapError(EMLINK), 3u);
    EXPECT_EQ(ExeIoMapError(EMLINK), 3u);
    EXPECT_EQ(log.Count("Unexpected Win32 error [0x1f]"), 2u);
    errno = ENOENT;
    EXPECT_EQ(ExeIoLastError(), 2u);
}

TEST(ExeIo, Counters) {
    EXPECT_EQ(ExeIoGetCounter(16), 0);
    auto child = TestSupport::RunChild([] { ExeIoGetCounter(NUM_IOPERF_COUNTERS); });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_NE(child.output.find("id < NUM_IOPERF_COUNTERS"), std::string::npos);
}

// The exit wait returns only after the signal; a signal given first makes it return at
// once; initialising again clears the signal.
TEST(ExeIo, ExitEvent) {
    ExeIoInitialize();
    ExeIoInitialize();
    ExeIoSignalExit();
    ExeIoWaitForExit();

    ExeIoInitialize();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        ExeIoWaitForExit();
        returned = true;
    });
    usleep(30000);
    EXPECT_FALSE(returned.load());
    ExeIoSignalExit();
    waiter.join();
    EXPECT_TRUE(returned.load());
    ExeIoInitialize();
}

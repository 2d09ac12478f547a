#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Base/Os/Linux/Exe/ExeStress.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The test's state is the process's: every case runs in a child of its own.
void InChild(const std::function<void()>& body) {
    const TestSupport::ChildResult r = TestSupport::RunChild([&] {
        body();
        std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(ExeStress, ExpectedStatesFollowFromExactArithmetic) {
    const u32 first[] = {0x4C3CDF18, 0x8DCF1A5B, 0x14E7F9A7, 0x5E5CF95F};
    for (u32 pass = 0; pass < 4; ++pass)
        EXPECT_EQ(ExeStressExpected(pass), first[pass]) << pass;
}

// The first call fills the eight blocks and tests blocks 0 and 1 of pass 0.
TEST(ExeStress, FirstCallFillsAndRunsTwoTests) {
    InChild([] {
        ExeStressInfo info;
        ExeStressGetInfo(&info);
        EXPECT_FALSE(info.allocated);
        EXPECT_EQ(ExeStressTest(5), 1u);
        ExeStressGetInfo(&info);
        EXPECT_TRUE(info.allocated);
        EXPECT_EQ(info.lastIterations, 10u);
        EXPECT_EQ(info.pass, 0u);
        EXPECT_EQ(info.blockIndex, 2u);
        EXPECT_EQ(info.blockState[0], 0x4C3CDF18u);
        EXPECT_EQ(info.blockState[1], 0x4C3CDF18u);
        EXPECT_EQ(info.blockState[2], 0u);
    });
}

// One damaged element that the next test step reads fails the test, for good.
TEST(ExeStress, OneBadElementFailsForGood) {
    InChild([] {
        ASSERT_EQ(ExeStressTest(0), 1u);
        // Block 2 starts pass 0 in state 0: its first round reads element 0x3841.
        ExeStressCorruptForTest(2, 0x3841, 12345.5);
        EXPECT_EQ(ExeStressTest(0), 0u);
        ExeStressInfo info;
        ExeStressGetInfo(&info);
        EXPECT_EQ(info.failed, 1u);
        EXPECT_EQ(info.blockIndex, 2u);
        EXPECT_EQ(info.pass, 0u);
        const u32 before = info.totalIterations;
        EXPECT_EQ(ExeStressTest(0), 0u);
        ExeStressGetInfo(&info);
        EXPECT_EQ(info.totalIterations, before);  // nothing more was run
    });
}

// Every pass checks against its own entry; after pass 1,023 the blocks are filled anew and
// pass 0's state applies again. Totals that would pass 2^32 - 1 start again.
TEST(ExeStress, PassesWrapToAFreshFill) {
    InChild([] {
        u32 calls = 0;
        ExeStressInfo info;
        do {
            ExeStressSetTotalsForTest(0, 0);  // every call runs the minimum
            ASSERT_EQ(ExeStressTest(0), 1u);
            ExeStressGetInfo(&info);
            ++calls;
        } while (info.pass != 0 || calls < 10);
        // 8 fills + 8,192 tests + 8 fills, then tests of pass 0 again.
        EXPECT_EQ(calls, (8 + 8 * 1024 + 8 + 9) / 10);
        EXPECT_EQ(info.blockState[0], 0x4C3CDF18u);
        ExeStressSetTotalsForTest(0xFFFFFFFAu, 0xFFFFFFFFu);
        ASSERT_EQ(ExeStressTest(0), 1u);
        ExeStressGetInfo(&info);
        EXPECT_EQ(info.totalIterations, 10u);
    });
}

// The failure message names the application and ends the process with exit code 1.
TEST(ExeStress, HardwareFailureEndsTheProcess) {
    const TestSupport::ChildResult r = TestSupport::RunChild([] {
        OsMessageBoxSetHook(
            [](void*, const char* text, const char* caption, u32) {
                std::fprintf(stderr, "%s|%s\n", caption, text);
                return (int)OS_MB_ANSWER_OK;
            },
            nullptr);
        ExeSetAppName("Thornvale");
        ExeHardwareFailure();
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Thornvale|Thornvale detected a possible hardware malfunction"),
              std::string::npos)
        << r.output;
}

}  // namespace

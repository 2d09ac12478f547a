// Material constants: run-wide ids from 0, the register-count mismatch, names by id.
#include "Engine/Gr/GrMatConst.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace GrMatConstTests {

namespace {

TEST(GrMatConst, IdsNamesAndRegisterCounts) {
    // A fresh process hands out 0 first.
    const TestSupport::ChildResult child = TestSupport::RunChild([] {
        const bool ok = GrMatConstGet("FirstOfTheRun") == 0 && GrMatConstGet("Second") == 1 &&
                        GrMatConstGet("FirstOfTheRun") == 0;
        _exit(ok ? 0 : 1);
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;

    CLogCapture log;
    const u32 fog = GrMatConstGet("TestFogColor");
    const u32 scroll = GrMatConstGetEx("TestWaterScroll", 4);
    EXPECT_EQ(scroll, fog + 1);
    EXPECT_EQ(GrMatConstGet("TestFogColor"), fog);
    EXPECT_STREQ(GrMatConstGetName(fog), "TestFogColor");
    EXPECT_STREQ(GrMatConstGetName(scroll), "TestWaterScroll");
    EXPECT_STREQ(GrMatConstGetName(scroll + 1000), "");
    EXPECT_TRUE(log.Take().empty());
    // Names are case-sensitive.
    EXPECT_NE(GrMatConstGet("testfogcolor"), fog);
    // Another count is logged with the stored and the asked count; the smaller stays.
    EXPECT_EQ(GrMatConstGetEx("TestFogColor", 4), fog);
    EXPECT_EQ(log.Count("Constant TestFogColor already specified as 1 registers not 4."), 1u);
    EXPECT_EQ(GrMatConstGetEx("TestWaterScroll", 2), scroll);
    EXPECT_EQ(log.Count("Constant TestWaterScroll already specified as 4 registers not 2."), 1u);
    EXPECT_EQ(GrMatConstGetEx("TestWaterScroll", 3), scroll);
    EXPECT_EQ(log.Count("Constant TestWaterScroll already specified as 2 registers not 3."), 1u);
}

}  // namespace

}  // namespace GrMatConstTests

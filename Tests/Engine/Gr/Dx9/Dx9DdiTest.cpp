// Runs of records, the contexts by device id, the render-thread binding and the references on
// Direct3D.
#include <thread>

#include "Engine/Gr/GrMatConst.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9DdiTests {

namespace {

using namespace Dx9Test;

class Dx9DdiTest : public Dx9Fixture {};

Rec Haze(u32 color, float nearZ, float farZ) {
    return Rec(DDI_CMD_HAZE).W(color).F(nearZ).F(farZ).W(0);
}

Rec ModeQuery(u32 adapter, u32 mode, u32 out[4]) {
    return Rec(DDI_CMD_ADAPTER_MODE).W(adapter).W(mode).P(&out[0]).P(&out[1]).P(&out[2]).P(&out[3]);
}

Rec Probe(u32 adapter, u32* caps) {
    return Rec(DDI_CMD_ADAPTER_INFO).W(adapter).W(0).P(nullptr).P(caps).P(nullptr);
}

// Validation of a material on a lost device answers DDI_DEVICE_LOST.
TEST_F(Dx9DdiTest, EveryRecordRunsAndTheRunAnswersTheLastResultWithLossAsSuccess) {
    Dx9Context* context = ContextWithDevice(1);
    context->devLost = 1;
    u32 mode[4] = {};
    EXPECT_EQ(Entry(1, Records({Haze(0xFF000000, 1, 2), Rec(DDI_CMD_VALIDATE_SHADER).W(5), ModeQuery(0, 99, mode)})),
              DDI_BAD_INDEX);
    EXPECT_EQ(context->hazeOn, 1u);
    context->hazeOn = 0;
    EXPECT_EQ(Entry(1, Records({Haze(0xFF000000, 1, 2), Rec(DDI_CMD_VALIDATE_SHADER).W(5)})), DDI_OK);
    EXPECT_EQ(context->hazeOn, 1u);
    EXPECT_EQ(Entry(1, std::vector<u8>{}), DDI_OK);
    EXPECT_EQ(DestroyContext(1), DDI_OK);
}

TEST_F(Dx9DdiTest, UnknownTypesAnswerErrorAndTheRunGoesOn) {
    ASSERT_EQ(CreateContext(0), DDI_OK);
    for (u32 type : {19u, 25u, 31u, 35u, 200u}) {
        EXPECT_EQ(Entry(0, Rec(type).W(0).W(0)), DDI_ERROR) << type;
        EXPECT_EQ(Entry(0, Records({Rec(type).W(0), Haze(0xFF000000, 0, 0)})), DDI_OK) << type;
    }
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

TEST_F(Dx9DdiTest, AProbeBeforeAnyDeviceLeavesNoContextAndNoThreadBound) {
    u32 caps = 0, mode[4] = {};
    EXPECT_EQ(Entry(0, Probe(0, &caps)), DDI_OK);
    EXPECT_NE(caps, 0u);
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    EXPECT_EQ(Dx9DdiBoundThread(), 0u);
    EXPECT_EQ(Entry(3, ModeQuery(0, 0, mode)), DDI_OK);
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    EXPECT_EQ(Dx9DdiBoundThread(), 0u);
    // A probe while a context exists keeps both.
    ASSERT_EQ(CreateContext(2), DDI_OK);
    EXPECT_EQ(Entry(0, Probe(0, &caps)), DDI_OK);
    EXPECT_EQ(Dx9DdiContextSlots(), 3u);
    EXPECT_NE(Dx9DdiBoundThread(), 0u);
    EXPECT_EQ(DestroyContext(2), DDI_OK);
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
}

TEST_F(Dx9DdiTest, SlotsAreTrimmedFromTheEndAndTheLastDestroyFreesTheThread) {
    ASSERT_EQ(CreateContext(1), DDI_OK);
    ASSERT_EQ(CreateContext(3), DDI_OK);
    EXPECT_EQ(DestroyContext(3), DDI_OK);
    EXPECT_EQ(Dx9DdiContextSlots(), 2u);
    EXPECT_NE(Dx9DdiBoundThread(), 0u);
    EXPECT_EQ(DestroyContext(1), DDI_OK);
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    EXPECT_EQ(Dx9DdiBoundThread(), 0u);
    u32 result = DDI_ERROR;
    std::thread other([&] {
        result = CreateContext(1);
        if (result == DDI_OK)
            result = DestroyContext(1);
    });
    other.join();
    EXPECT_EQ(result, DDI_OK);
    EXPECT_EQ(Dx9DdiBoundThread(), 0u);
}

TEST_F(Dx9DdiTest, ABatchOfALostDeviceInASceneIsSkippedWhole) {
    Dx9Context* context = ContextWithDevice(0);
    context->devLost = 1;
    context->inScene = 1;
    // The inner record would be fatal outside a batch: the batch size covers it.
    Rec batch = Rec(DDI_CMD_DRAW_BATCH).W(0xFF000000).W(DDI_SIZE_BATCH_HEADER + 16);
    Rec inner = Rec(DDI_CMD_BATCH_SHADER).W(1).W(0);
    std::vector<u8> run = Records({batch, inner, Haze(0xFF000000, 1, 2)});
    EXPECT_EQ(Entry(0, run), DDI_OK);
    EXPECT_EQ(context->hazeOn, 1u);
    context->inScene = 0;
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

TEST_F(Dx9DdiTest, AFailedLoadCountsAReferenceThatTheDestroyDrops) {
    Dx9BindSetCreate(CreateNone);
    EXPECT_EQ(CreateContext(0), DDI_NO_DIRECT3D);
    EXPECT_EQ(Dx9BindRefCount(), 1u);
    u32 caps = 0, mode[4] = {};
    EXPECT_EQ(Entry(0, Probe(0, &caps)), DDI_NO_DIRECT3D);
    EXPECT_EQ(Entry(0, ModeQuery(0, 0, mode)), DDI_NO_DIRECT3D);
    EXPECT_EQ(DestroyContext(0), DDI_OK);
    EXPECT_EQ(Dx9BindRefCount(), 0u);
    // A bad adapter index fails the creation the same way.
    Reload();
    EXPECT_EQ(CreateContext(0, 7), DDI_NO_DEVICE);
    EXPECT_EQ(Dx9BindRefCount(), 1u);
    EXPECT_EQ(DestroyContext(0), DDI_OK);
    EXPECT_EQ(Dx9BindRefCount(), 0u);
}

using Dx9DdiDeathTest = Dx9DdiTest;

TEST_F(Dx9DdiDeathTest, InvariantsOfTheRunAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Entry(0, Rec(DDI_CMD_DRAW_DYNASET).W(0)), "Encountered draw command outside of draw batch");
    EXPECT_DEATH(
        {
            std::vector<u8> run = Rec(DDI_CMD_HAZE_RANGE).F(0).F(1).W(0).Bytes();
            run[0] = 0;
            Entry(0, run);
        },
        "record size");
    EXPECT_DEATH(
        {
            CreateContext(0);
            Entry(0, Rec(DDI_CMD_DESTROY_ID).W(5).W(1));
        },
        "No valid case for switch variable 'cmd.type'");
    EXPECT_DEATH(
        {
            CreateContext(0);
            std::thread other([] { DestroyContext(0); });
            other.join();
        },
        "s_threadId == threadId");
    // The context is taken once per run: records after a create command in the same run see
    // none, and none after a destroy command either (never the freed one).
    EXPECT_DEATH(Entry(4, Records({Rec(DDI_CMD_CREATE_CONTEXT).W(0).P(FakeTable()), Haze(0, 1, 2)})),
                 "context");
    EXPECT_DEATH(
        {
            CreateContext(4);
            Entry(4, Records({Rec(DDI_CMD_DESTROY_CONTEXT), Haze(0, 1, 2)}));
        },
        "context");
    // A context still holding Direct3D at exit.
    EXPECT_EXIT(
        {
            CreateContext(0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "!m_refCount");
}

}  // namespace

namespace {

// The test copy of the callback table records calls of the slots that tests script instead of
// running them; the landed table answers the material constants in slots 24 and 25.
TEST(Dx9CallbackTable, TestCopyRecordsScriptableSlots) {
    const GrDdiCallbacks* landed = GrDeviceGetCallbacks();
    const u32 id = GrDdiCallbackAs<u32 (*)(const char*, u32)>(landed, 24)("CallbackTableConstant", 1);
    EXPECT_EQ(id, GrMatConstGet("CallbackTableConstant"));
    EXPECT_STREQ(GrDdiCallbackAs<const char* (*)(u32)>(landed, 25)(id), "CallbackTableConstant");
    GrDdiFake::Reset();
    GrDdiCallbackAs<void (*)()>(GrDdiFake::Table(), 19)();
    EXPECT_EQ(GrDdiFake::UnscriptedCalls(), std::vector<u32>{19});
    EXPECT_EQ(GrDdiFake::Table()->slot[7], landed->slot[7]);
    GrDdiFake::Reset();
}

}  // namespace

}  // namespace Dx9DdiTests

// Scene state: clip planes, the viewport, haze and lights, through their commands.
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9SceneTests {

namespace {

using namespace Dx9Test;

// The context comes with a device already made, so the tests can send commands at once and read
// the recorded calls.
class Dx9SceneTest : public Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        context = ContextWithDevice(0);
    }
    void TearDown() override {
        EXPECT_EQ(DestroyContext(0), DDI_OK);
        Dx9Fixture::TearDown();
    }
    Dx9Context* context = nullptr;
};

// With now at 0 the viewport is stored without reaching the device.
Rec Viewport(float x0, float y0, float x1, float y1, u32 now) {
    return Rec(DDI_CMD_VIEWPORT).F(x0).F(y0).F(x1).F(y1).W(now);
}

// Plane i is (i, 1, 2, 3), so its first component tells which plane a recorded call carries.
// Unlike in Viewport, now comes first here.
Rec Planes(u32 now, u32 count) {
    Rec r = Rec(DDI_CMD_CLIP_PLANES).W(now).W(count);
    for (u32 i = 0; i < count; ++i)
        r.F((float)i).F(1).F(2).F(3);
    return r;
}

// The device counts y from the top, so the top row is (1 - y1) * 480. For 0.1, 0.1, 0.2, 0.3 that
// gives x = 64, y = 0.7 * 480 = 336, a width of 0.1 * 640 = 64 and a height of 0.2 * 480 = 96.
TEST_F(Dx9SceneTest, TheViewportIsAFractionOfTheTargetWithYUpwards) {
    const struct {
        float v[4];
        const char* want;
    } cases[] = {
        {{0, 0, 1, 0.5f}, "SetViewport(0, 240, 640, 240, 0, 1)"},
        {{0, 0, 1, 1}, "SetViewport(0, 0, 640, 480, 0, 1)"},
        {{0.25f, 0.5f, 0.75f, 1}, "SetViewport(160, 0, 320, 240, 0, 1)"},
        {{0.1f, 0.1f, 0.2f, 0.3f}, "SetViewport(64, 336, 64, 96, 0, 1)"},
    };
    for (const auto& c : cases) {
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(Entry(0, Viewport(c.v[0], c.v[1], c.v[2], c.v[3], 1)), DDI_OK);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.want});
    }
    // Stored only: outside a frame, and on a lost device.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Viewport(0, 0, 0.5f, 0.5f, 0)), DDI_OK);
    context->devLost = 1;
    // Still answers DDI_OK: a lost device delays the viewport and is no error for the sender.
    EXPECT_EQ(Entry(0, Viewport(0, 0, 0.5f, 1, 1)), DDI_OK);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(context->viewport[3], 1.0f);
    context->devLost = 0;
    // The later of the two stored viewports is the one sent: half of 640 wide and the full 480
    // high.
    EXPECT_EQ(Dx9DeviceApplyViewport(context), DDI_OK);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetViewport(0, 0, 320, 480, 0, 1)"});
}

TEST_F(Dx9SceneTest, ClipPlanes) {
    // The default adapter has no user clip planes: stored and counted, never sent.
    ASSERT_TRUE(context->info.compatFlags & 0x1);
    EXPECT_EQ(Entry(0, Planes(1, 2)), DDI_OK);
    EXPECT_EQ(context->clipPlanes, 2u);
    EXPECT_EQ(context->clipPlaneList.Count(), 2u);
    EXPECT_EQ(context->clipPlaneList[1].v[0], 1.0f);
    EXPECT_TRUE(Calls().empty());
    // Clearing the flags makes the adapter count as one with user clip planes, so from here on the
    // commands reach the device.
    context->info.compatFlags = 0;
    EXPECT_EQ(Entry(0, Planes(1, 3)), DDI_OK);
    // State 152 is the clip plane enable mask, with one bit per plane: three planes give 0x7. It
    // follows the planes themselves.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetClipPlane(0, 0, 1, 2, 3)", "SetClipPlane(1, 1, 1, 2, 3)",
                                                 "SetClipPlane(2, 2, 1, 2, 3)", "SetRenderState(152, 0x7)"}));
    // Planes sent as they came belong to no view, so no frustum id may be remembered for them.
    EXPECT_EQ(context->clipFrustumId, DX9_INVALID_ID);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Planes(1, 0)), DDI_OK);
    // With no planes, clearing the mask is enough and no plane is sent.
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetRenderState(152, 0x0)"});
    EXPECT_EQ(context->clipPlanes, 0u);
    // Later application: outside a frame, or on a lost device.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Planes(0, 1)), DDI_OK);
    context->devLost = 1;
    // This command replaces the single plane stored before it, so the application below works on
    // two planes.
    EXPECT_EQ(Entry(0, Planes(1, 2)), DDI_OK);
    EXPECT_TRUE(Calls().empty());
    context->devLost = 0;
    // A refused plane is reported; the rest are still sent.
    D3d9InjectFault(Dx9BindPeek(), {"SetClipPlane", D3DERR_INVALIDCALL, 0, 1});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The first plane is refused and the second still goes out, hence two recorded calls along
    // with the failure result.
    EXPECT_EQ(Dx9DeviceApplyClipPlanes(context, identity), DDI_UNSUPPORTED);
    EXPECT_EQ(CountCalls("SetClipPlane"), 2u);
    // Through a view's matrix (rows of four): component j of the plane sent is the plane
    // dotted with column j.
    const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1};
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9DeviceSetClipFrustum(context, m, 9);
    // Plane 0 is (0, 1, 2, 3). Column 0 of the matrix is (2, 0, 0, 1), giving 3; column 1 gives 3
    // + 3 = 6, column 2 gives 8 + 3 = 11 and column 3 gives 3. Plane 1 differs in its first
    // component, which adds 2 to the first result.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetClipPlane(0, 3, 6, 11, 3)", "SetClipPlane(1, 5, 6, 11, 3)",
                                                 "SetRenderState(152, 0x3)"}));
    EXPECT_EQ(Dx9DeviceGetClipFrustum(context), 9u);
}

TEST_F(Dx9SceneTest, DistanceHaze) {
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_HAZE).W(0xFF336699).F(100).F(300).W(1)), DDI_OK);
    EXPECT_EQ(context->hazeOn, 1u);
    EXPECT_EQ(context->hazeColorWord, 0xFF336699u);
    EXPECT_FLOAT_EQ(context->hazeColor[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(context->hazeColor[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(context->hazeColor[2], 0x99 / 255.0f);
    EXPECT_EQ(context->hazeColor[3], 1.0f);
    EXPECT_EQ(context->hazeParams[0], 100.0f);
    EXPECT_EQ(context->hazeParams[1], 300.0f);
    // The last two values spare a division per vertex: 1 / (300 - 100) and 300 / 200. The second
    // less distance times the first is 1 at 100 and 0 at 300.
    EXPECT_FLOAT_EQ(context->hazeParams[2], 1 / 200.0f);
    EXPECT_FLOAT_EQ(context->hazeParams[3], 1.5f);
    // Far below near, or far 0, turns it off and keeps the rest.
    for (float farZ : {50.0f, 0.0f}) {
        // Set again on each pass, because the pass before has turned it off.
        context->hazeOn = 1;
        EXPECT_EQ(Entry(0, Rec(DDI_CMD_HAZE).W(0xFF000000).F(100).F(farZ).W(1)), DDI_OK);
        EXPECT_EQ(context->hazeOn, 0u);
        EXPECT_EQ(context->hazeColorWord, 0xFF336699u);
        EXPECT_EQ(context->hazeParams[1], 300.0f);
    }
}

TEST_F(Dx9SceneTest, HeightHaze) {
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_HAZE_RANGE).F(10).F(30).W(0)), DDI_OK);
    EXPECT_EQ(context->hazeHeightOn, 1u);
    EXPECT_EQ(context->hazeHeight[0], 10.0f);
    EXPECT_FLOAT_EQ(context->hazeHeight[1], 1 / 40.0f);
    // Built like the distance haze: 1 / (30 - 10) and 30 / 20. Equal heights, as sent below, leave
    // no span to divide by and turn the haze off.
    EXPECT_FLOAT_EQ(context->hazeHeight[2], 1 / 20.0f);
    EXPECT_FLOAT_EQ(context->hazeHeight[3], 1.5f);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_HAZE_RANGE).F(30).F(30).W(0)), DDI_OK);
    EXPECT_EQ(context->hazeHeightOn, 0u);
    // Drivers that cannot do it ignore the command.
    context->info.compatFlags |= 0x8;
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_HAZE_RANGE).F(10).F(30).W(0)), DDI_OK);
    EXPECT_EQ(context->hazeHeightOn, 0u);
}

TEST_F(Dx9SceneTest, LightsAreStoredRedFirstWithALimitedRange) {
    auto light = [](u32 slot, u32 type, float range) {
        return Rec(DDI_CMD_LIGHT).W(slot).W(type).F(0.1f).F(0.2f).F(0.3f).F(0.4f).F(0.5f).F(0.6f).F(1).F(2).F(3).W(
            0xDEADBEEF).F(range);
    };
    // Thirteen words are added to the command here, 52 bytes; the rest of the record takes 8.
    ASSERT_EQ(light(31, GR_LIGHT_OMNI, 1e20f).Bytes().size(), 60u);
    EXPECT_EQ(Entry(0, light(31, GR_LIGHT_OMNI, 1e20f)), DDI_OK);
    const Dx9Light& l = context->lights[31];
    EXPECT_EQ(l.type, (u32)GR_LIGHT_OMNI);
    // The command carries the colours blue first, so 0.1, 0.2, 0.3 are stored reversed, with a
    // fourth component of 0.
    const float diffuse[4] = {0.3f, 0.2f, 0.1f, 0}, ambient[4] = {0.6f, 0.5f, 0.4f, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(l.diffuse[i], diffuse[i]) << i;
        EXPECT_EQ(l.ambient[i], ambient[i]) << i;
    }
    EXPECT_EQ(l.position[2], 3.0f);
    EXPECT_EQ(l.range, 1e19f);
    // Taken from the range as sent, not from the limited one: 32 / 1e20. For the range of 64 below
    // it is 32 / 64 = 0.5.
    EXPECT_FLOAT_EQ(l.invRange, 32 / 1e20f);
    EXPECT_EQ(Entry(0, light(0, GR_LIGHT_DIRECTIONAL, 64)), DDI_OK);
    EXPECT_EQ(context->lights[0].range, 64.0f);
    EXPECT_EQ(context->lights[0].invRange, 0.5f);
}

}  // namespace

}  // namespace Dx9SceneTests

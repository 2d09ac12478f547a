// The program's world picks agents and casts the ground ray through the game camera's view,
// whatever the graphics transforms hold while the interface handles the input: the agent views
// on the map fake, the camera cut to a fixed view by a cinematic key of the fake world, and
// the transforms left as the interface leaves them (identity) before each pick.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/GmFakeWorld.h"

namespace GmWorldPickTests {

constexpr u32 WIDTH = 1280, HEIGHT = 1024;
constexpr u32 FOLLOWED = 5, AHEAD = 11, RIGHT = 12, LEFT = 13;
constexpr f32 FOV = 1.0f, DEPTH = 1500;
// The camera looks along +y at mid-body height of views standing on the ground at z 0 (z
// points down, a view reaches 80 up from its feet).
constexpr f32 EYE[3] = {1000, 0, -40}, TARGET[3] = {1000, 100, -40};

class GmWorldPickTest : public AvTest::AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        FrameSetUiSize(WIDTH, HEIGHT);
        m_world.Place(FOLLOWED, EYE[0], EYE[1] + 200, 0);
        m_world.cinematic = [](f32, GmCamKey* key) {
            *key = {{EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, FOV, 0};
            return true;
        };
        GmCamSetAgent(FOLLOWED);
        GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
        f32 eye[3], target[3], fov;
        ASSERT_TRUE(GmCamUpdate(0.016f, eye, target, &fov));
        ASSERT_EQ(eye[1], EYE[1]);
        ASSERT_EQ(fov, FOV);
    }
    // The interface's transforms, as input handling finds them.
    static void InterfaceTransforms() {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    }
    // How far right of the view's axis a point at the screen's x lies at the depth: the
    // vertical field of view over the screen's proportions. The device draws +x to the right
    // of a camera that looks along +y with -z up (its right is up x forward).
    static f32 Sideways(f32 screenX) { return DEPTH * screenX * std::tan(FOV / 2) * WIDTH / HEIGHT; }

    TestSupport::GmFakeWorld m_world;
};

TEST_F(GmWorldPickTest, TheAgentUnderTheMouseIsPickedFromTheCamerasView) {
    View(AHEAD, EYE[0], DEPTH);
    View(RIGHT, EYE[0] + Sideways(0.5f), DEPTH);
    View(LEFT, EYE[0] - Sideways(0.5f), DEPTH);
    AvSetCamera(EYE, TARGET);
    Gather();
    struct Case {
        f32 x, y;
        u32 picked;
    } cases[] = {
        {0, 0, AHEAD},
        {0.5f, 0, RIGHT},
        {-0.5f, 0, LEFT},
        {0.25f, 0, 0},   // between them
        {0, 0.5f, 0},    // over their heads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        InterfaceTransforms();
        const f32 point[2] = {c.x, c.y};
        EXPECT_EQ(GmWorldLive()->PickAgent(AV_TYPE_GADGET, point), c.picked);
    }
}

TEST_F(GmWorldPickTest, TheGroundRayLeavesTheCameraThroughThePoint) {
    struct Case {
        f32 x, y;
        f32 sideways, up;  // at the depth
    } cases[] = {
        {0, 0, 0, 0},
        {0.5f, 0, Sideways(0.5f), 0},
        {-0.5f, -0.5f, -Sideways(0.5f), -DEPTH * 0.5f * std::tan(FOV / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        InterfaceTransforms();
        const f32 point[2] = {c.x, c.y};
        f32 origin[3], dir[3];
        ASSERT_TRUE(GmWorldLive()->ScreenRay(point, origin, dir));
        // The ray starts on the camera's near plane, on the line from the eye through the point.
        ASSERT_GT(dir[1], 0);
        const f32 along = (DEPTH - origin[1]) / dir[1];
        EXPECT_NEAR(origin[0] + along * dir[0], EYE[0] + c.sideways, 0.5f);
        EXPECT_NEAR(origin[2] + along * dir[2], EYE[2] - c.up, 0.5f);
        const f32 back = (origin[1] - EYE[1]) / dir[1];
        EXPECT_NEAR(origin[0] - back * dir[0], EYE[0], 0.01f);
        EXPECT_NEAR(origin[2] - back * dir[2], EYE[2], 0.01f);
        EXPECT_NEAR(std::hypot(dir[0], dir[1], dir[2]), 1, 1e-5f);
    }
}

}  // namespace GmWorldPickTests

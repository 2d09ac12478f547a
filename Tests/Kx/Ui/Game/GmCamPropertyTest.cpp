/*
 * Walks an agent over twelve random height fields while random input reaches the camera, and
 * checks the view after every update. In each frame the agent is first put on the ground, then at
 * most one input is sent, then the camera updates. The seed is fixed, so the terrain and frame
 * named in a failure can be reached again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Kx/Ui/Game/GmCam.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

using TestSupport::GmFakeWorld;

// Over random terrains and walks, with drags, wheel steps and the walk and trail requests, the
// eye the rig aims at keeps the clearance above the ground under it, and the view stays finite.
TEST(GmCamPropertyTest, TheEyeNeverLiesUnderTheTerrainPlusItsClearance) {
    std::mt19937 rng(10901);
    std::uniform_real_distribution<f32> u(0, 1);
    GmFakeWorld world;
    u32 checked = 0;
    for (u32 terrain = 0; terrain < 12; ++terrain) {
        // The camera's state outlives a round, and a walk or trail request may still be on when
        // one ends.
        GmCamReset();
        const u32 cells = 40;
        std::vector<f32> heights((cells + 1) * (cells + 1));
        const f32 roughness = 50 + 400 * u(rng);
        // Hills: a few bumps plus noise.
        for (u32 j = 0; j <= cells; ++j)
            for (u32 i = 0; i <= cells; ++i)
                heights[j * (cells + 1) + i] =
                    -roughness * (std::sin((f32)i * 0.3f + (f32)terrain) * std::cos((f32)j * 0.25f) + u(rng) * 0.5f);
        world.SetHeightfield(0, 96.0f * cells, cells, cells, heights);
        TestSupport::GmFakeAgent& agent = world.agents[1];
        f32 x = 1500 + 800 * u(rng), y = 1500 + 800 * u(rng), heading = u(rng) * 6.28f;
        GmCamSetAgent(1);
        f32 eye[3], target[3], fov;
        for (u32 frame = 0; frame < 400; ++frame) {
            heading += (u(rng) - 0.5f) * 0.3f;
            // The field is 3840 a side. Staying between 800 and 3000 keeps the agent well inside,
            // though an eye 900 behind it can still leave the field.
            x = std::min(3000.0f, std::max(800.0f, x + 8 * std::cos(heading)));
            y = std::min(3000.0f, std::max(800.0f, y + 8 * std::sin(heading)));
            agent.position[0] = x;
            agent.position[1] = y;
            agent.position[2] = world.HeightAt(x, y);
            agent.facing[0] = std::cos(heading);
            agent.facing[1] = std::sin(heading);
            world.move[0] = agent.facing[0];
            world.move[1] = agent.facing[1];
            // One draw picks the input: 5% drag, 3% wheel, 2% walk, 1% trail, and nothing in the
            // other 89%.
            const f32 r = u(rng);
            if (r < 0.05f) {
                const f32 drag[2] = {(u(rng) - 0.5f) * 200, (u(rng) - 0.5f) * 200};
                GmCamInput(u(rng) < 0.5f ? GM_CAM_INPUT_ROTATE : GM_CAM_INPUT_ZOOM, drag);
            } else if (r < 0.08f) {
                GmCamZoom(u(rng) < 0.5f ? -2 : 2);
            } else if (r < 0.1f) {
                GmCamSetMode(GM_CAM_MODE_WALK, u(rng) < 0.5f);
            } else if (r < 0.11f) {
                GmCamSetMode(GM_CAM_MODE_TRAIL, u(rng) < 0.5f);
            }
            ASSERT_TRUE(GmCamUpdate(0.016f + 0.05f * u(rng), eye, target, &fov))
                << "terrain " << terrain << " frame " << frame << " kind " << GmCamGetKind();
            for (f32 v : {eye[0], eye[1], eye[2], target[0], target[1], target[2], fov})
                ASSERT_TRUE(std::isfinite(v));
            const GmCamState& rig = GmCamGetRig();
            // The goal is checked, not the smoothed eye that still trails behind it.
            const MathVec3 goal = rig.eye.goal;
            // Close views are left out, and so are goals off the field, where there is no ground
            // to compare with.
            if (rig.distance <= 55 || !world.InsideField(goal.x, goal.y))
                continue;
            // z grows downward: the ground lies at least the clearance below the eye.
            ASSERT_GE(world.HeightAt(goal.x, goal.y) - goal.z, GM_CAM_CLEARANCE - 0.05f)
                << "terrain " << terrain << " frame " << frame;
            ++checked;
        }
    }
    // Of 4800 frames, enough must get past the skip above, or the test would pass without checking
    // much.
    EXPECT_GT(checked, 1500u);
}

}  // namespace

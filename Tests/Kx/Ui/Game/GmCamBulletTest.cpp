#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Kx/Ui/Game/GmCamRig.h"
#include "Tests/Support/GmBulletGround.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GmRoadGround.h"

namespace {

using TestSupport::GmBulletGround;

// The rig's clearance against Bullet's sphere of 50 cast down onto a height field of the same
// samples, from 10,000 above the eye to the eye. Where Bullet touches, both centres stand within
// 0.01; where it does not, ours leaves the eye as it was. Answers how many eyes Bullet lifted.
u32 CheckAgainstBullet(TestSupport::GmFakeWorld& world, GmBulletGround& bullet,
                       const std::vector<MathVec3>& eyes) {
    u32 touched = 0;
    for (const MathVec3& eye : eyes) {
        const MathVec3 lifted = GmCamRigClearance(world, eye, GM_CAM_CLEARANCE);
        f32 theirs = 0;
        if (bullet.SphereDrop(eye, GM_CAM_CLEARANCE, &theirs)) {
            ++touched;
            EXPECT_NEAR(lifted.z, theirs, 0.01f) << eye.x << ", " << eye.y << ", " << eye.z;
        } else {
            EXPECT_EQ(lifted.z, eye.z) << eye.x << ", " << eye.y << ", " << eye.z;
        }
        EXPECT_EQ(lifted.x, eye.x);
        EXPECT_EQ(lifted.y, eye.y);
        if (::testing::Test::HasFailure())
            break;
    }
    return touched;
}

TEST(GmCamBulletTest, TheClearanceAgreesWithBulletsSphereCast) {
    constexpr u32 CELLS = 24;
    constexpr f32 X0 = 0, Y1 = 96.0f * CELLS;
    std::mt19937 rng(1092);
    std::uniform_real_distribution<f32> u(0, 1);
    std::vector<f32> ours((CELLS + 1) * (CELLS + 1));
    for (u32 j = 0; j <= CELLS; ++j)
        for (u32 i = 0; i <= CELLS; ++i)
            ours[j * (CELLS + 1) + i] =
                -200 * std::sin((f32)i * 0.4f) * std::cos((f32)j * 0.3f) - 60 * u(rng);
    TestSupport::GmFakeWorld world;
    world.SetHeightfield(X0, Y1, CELLS, CELLS, ours);
    GmBulletGround bullet(X0, Y1, CELLS, CELLS, ours);
    std::vector<MathVec3> eyes;
    for (u32 k = 0; k < 400; ++k)
        eyes.push_back({120 + (96.0f * CELLS - 240) * u(rng), 120 + (96.0f * CELLS - 240) * u(rng),
                        -600 + 700 * u(rng)});
    EXPECT_GT(CheckAgainstBullet(world, bullet, eyes), 100u);
}

// The same over the road map's ground as the builder writes it (64 x 32 cells of a map that
// does not start at the origin): the 10,000 eyes of the clearance benchmark.
TEST(GmCamBulletTest, TheClearanceAgreesWithBulletOverTheRoadsGround) {
    const TestSupport::GmRoadGround& road = TestSupport::GmRoadGroundGet();
    ASSERT_FALSE(road.heights.empty()) << "the builder's road terrain was refused";
    TestSupport::GmFakeWorld world;
    TestSupport::GmRoadGroundInstall(world);
    GmBulletGround bullet(road.x0, road.y1, road.cols, road.rows, road.heights);
    const std::vector<MathVec3> eyes = TestSupport::GmRoadEyePoints(world, 10000, 10902, 60);
    const u32 touched = CheckAgainstBullet(world, bullet, eyes);
    // About half the eyes stand within the clearance of the ground or under it.
    EXPECT_GT(touched, 3000u);
    EXPECT_LT(touched, 9000u);
}

}  // namespace

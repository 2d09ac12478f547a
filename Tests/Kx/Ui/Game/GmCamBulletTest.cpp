#include <gtest/gtest.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Kx/Ui/Game/GmCamRig.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

// The rig's clearance sweep against Bullet's: a sphere of 50 cast down onto a
// btHeightfieldTerrainShape of the same samples (rows laid bottom up, quad edges flipped so that
// each cell splits from its top-right to its bottom-left corner as ours do), from 10,000 above
// the eye to the eye. Where Bullet touches, both centres stand within 0.01; where it does not,
// ours leaves the eye as it was.
TEST(GmCamBulletTest, TheClearanceAgreesWithBulletsSphereCast) {
    constexpr u32 CELLS = 24;
    constexpr f32 X0 = 0, Y1 = 96.0f * CELLS;
    std::mt19937 rng(1092);
    std::uniform_real_distribution<f32> u(0, 1);
    std::vector<f32> ours((CELLS + 1) * (CELLS + 1));
    for (u32 j = 0; j <= CELLS; ++j)
        for (u32 i = 0; i <= CELLS; ++i)
            ours[j * (CELLS + 1) + i] = -200 * std::sin((f32)i * 0.4f) * std::cos((f32)j * 0.3f) - 60 * u(rng);
    TestSupport::GmFakeWorld world;
    world.SetHeightfield(X0, Y1, CELLS, CELLS, ours);

    const u32 n = CELLS + 1;
    std::vector<float> heights((size_t)n * n);
    float low = INFINITY, high = -INFINITY;
    for (u32 row = 0; row < n; ++row) {
        for (u32 x = 0; x < n; ++x) {
            const float h = ours[(n - 1 - row) * n + x];  // bottom row first
            heights[(size_t)row * n + x] = h;
            low = std::min(low, h), high = std::max(high, h);
        }
    }
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights.data(), low, high, 2, true);
    shape->setLocalScaling(btVector3(96, 96, 1));
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(shape.get());
    const float half = 96.0f * (n - 1) / 2;
    object.getWorldTransform().setOrigin(btVector3(X0 + half, Y1 - 96.0f * CELLS + half, (low + high) / 2));
    bullet.addCollisionObject(&object);
    bullet.updateAabbs();
    btSphereShape sphere(GM_CAM_CLEARANCE);

    u32 touched = 0;
    for (u32 k = 0; k < 400; ++k) {
        const MathVec3 eye{120 + (96.0f * CELLS - 240) * u(rng), 120 + (96.0f * CELLS - 240) * u(rng),
                           -600 + 700 * u(rng)};
        const MathVec3 lifted = GmCamRigClearance(world, eye, GM_CAM_CLEARANCE);
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(eye.x, eye.y, eye.z - 10000));
        to.setOrigin(btVector3(eye.x, eye.y, eye.z));
        btCollisionWorld::ClosestConvexResultCallback hit(from.getOrigin(), to.getOrigin());
        bullet.convexSweepTest(&sphere, from, to, hit, 0);
        if (hit.hasHit()) {
            ++touched;
            const f32 theirs = eye.z - 10000 + 10000 * hit.m_closestHitFraction;
            ASSERT_NEAR(lifted.z, theirs, 0.01f) << eye.x << ", " << eye.y << ", " << eye.z;
        } else {
            ASSERT_EQ(lifted.z, eye.z) << eye.x << ", " << eye.y << ", " << eye.z;
        }
    }
    EXPECT_GT(touched, 100u);
    bullet.removeCollisionObject(&object);
}

}  // namespace

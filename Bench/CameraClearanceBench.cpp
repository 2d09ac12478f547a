// The game camera's clearance against Bullet, and the camera's whole frame, on the road map's
// ground (the content builder's outpost terrain, 64 x 32 cells of 96 units).
//
// CameraClearance/ours: the rig's clearance sweep (GmCamRigClearance: a sphere of 50 lowered
// onto the terrain's triangles under it, the heights read through the camera's world) for
// 10,000 eye points from 150 above the ground to 100 below it. Items are eyes; counter: the
// share of eyes lifted.
// CameraClearance/bullet: the same samples as a btHeightfieldTerrainShape alone in a
// btCollisionWorld (Tests/Support/GmBulletGround.h), a btSphereShape of 50 swept down onto it
// from 10,000 above each eye to the eye with convexSweepTest, the world built outside the
// timing. Counter agreement: the share of eyes on which both put the centre within 0.01 or
// both leave the eye.
// CameraUpdate/road, no peer: one GmCamUpdate per item with the walk request raised, the
// character running a loop over the ground and the camera behind it (the terrain limit over the
// ground's profile, the clearance, the smoothing and the fade; the fake world has no collision
// to probe). Its budget is 50 us a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCamRig.h"
#include "Tests/Support/GmBulletGround.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GmRoadGround.h"

namespace {

using TestSupport::GmFakeWorld;

constexpr u32 EYES = 10000, EYE_SEED = 10902;
constexpr f32 EYE_MARGIN = 60;

void ClearanceOurs(benchmark::State& state) {
    if (TestSupport::GmRoadGroundGet().heights.empty()) {
        state.SkipWithError("the builder's road terrain was refused");
        return;
    }
    GmFakeWorld world;
    TestSupport::GmRoadGroundInstall(world);
    const std::vector<MathVec3> eyes = TestSupport::GmRoadEyePoints(world, EYES, EYE_SEED, EYE_MARGIN);
    u32 lifted = 0;
    for (auto _ : state) {
        lifted = 0;
        for (const MathVec3& eye : eyes) {
            const MathVec3 e = GmCamRigClearance(world, eye, GM_CAM_CLEARANCE);
            lifted += e.z != eye.z;
            benchmark::DoNotOptimize(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * EYES);
    state.counters["lifted_share"] = (double)lifted / EYES;
}

void ClearanceBullet(benchmark::State& state) {
    const TestSupport::GmRoadGround& road = TestSupport::GmRoadGroundGet();
    if (road.heights.empty()) {
        state.SkipWithError("the builder's road terrain was refused");
        return;
    }
    GmFakeWorld world;
    TestSupport::GmRoadGroundInstall(world);
    const std::vector<MathVec3> eyes = TestSupport::GmRoadEyePoints(world, EYES, EYE_SEED, EYE_MARGIN);
    TestSupport::GmBulletGround bullet(road.x0, road.y1, road.cols, road.rows, road.heights);
    std::vector<f32> theirs(EYES);
    std::vector<bool> touched(EYES);
    for (auto _ : state) {
        for (u32 i = 0; i < EYES; ++i) {
            f32 z = 0;
            touched[i] = bullet.SphereDrop(eyes[i], GM_CAM_CLEARANCE, &z);
            theirs[i] = z;
        }
    }
    u32 agree = 0, lifted = 0;
    for (u32 i = 0; i < EYES; ++i) {
        const MathVec3 ours = GmCamRigClearance(world, eyes[i], GM_CAM_CLEARANCE);
        agree += touched[i] ? std::fabs(ours.z - theirs[i]) <= 0.01f : ours.z == eyes[i].z;
        lifted += touched[i];
    }
    state.SetItemsProcessed(state.iterations() * EYES);
    state.counters["lifted_share"] = (double)lifted / EYES;
    state.counters["agreement"] = (double)agree / EYES;
}

void UpdateRoad(benchmark::State& state) {
    GmFakeWorld world;
    TestSupport::GmRoadGroundInstall(world);
    const TestSupport::GmRoadGround& road = TestSupport::GmRoadGroundGet();
    // A loop of radius 1,000 around the middle of the ground, one turn in 20 seconds.
    const f32 cx = road.x0 + 48.0f * (f32)road.cols, cy = road.y1 - 48.0f * (f32)road.rows;
    constexpr f32 DT = 1.0f / 60, RADIUS = 1000, TURN = 6.2831853f / 20;
    constexpr u32 PLAYER = 1;
    TestSupport::GmFakeAgent& agent = world.Place(PLAYER, cx + RADIUS, cy, 0);
    world.focus = PLAYER;
    GmCamSetAgent(PLAYER);
    GmCamSetMode(GM_CAM_MODE_WALK, 1);
    f32 angle = 0, eye[3], target[3], fov;
    u32 made = 0;
    for (auto _ : state) {
        angle += TURN * DT;
        const f32 x = cx + RADIUS * std::cos(angle), y = cy + RADIUS * std::sin(angle);
        agent.position[0] = x, agent.position[1] = y, agent.position[2] = world.HeightAt(x, y);
        agent.facing[0] = world.move[0] = -std::sin(angle);
        agent.facing[1] = world.move[1] = std::cos(angle);
        made += GmCamUpdate(DT, eye, target, &fov);
        benchmark::DoNotOptimize(eye);
    }
    if (made != state.iterations())
        state.SkipWithError("a frame made no view");
}

BENCHMARK(ClearanceOurs)->Name("CameraClearance/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearanceBullet)->Name("CameraClearance/bullet")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateRoad)->Name("CameraUpdate/road")->Unit(benchmark::kMicrosecond);

}  // namespace

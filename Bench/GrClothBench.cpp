// One cloth step against Bullet's soft body: square sheets of 32 x 32 and 64 x 64 particles one
// unit apart, structural and shear constraints, two corners pinned, gravity, 8 relaxation
// iterations, steps of 1/30 s. Ours runs its simulation step on a still model; Bullet steps a
// btSoftBody patch (links along rows, columns and both diagonals, piterations 8) in a soft-rigid
// world with nothing else in it, no collisions and no aerodynamics. Both sheets start flat and
// are stepped 30 times before timing, so that both time a swinging sheet. Time per step.
#include <benchmark/benchmark.h>

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrClothInt.h"

namespace {

constexpr float GRAVITY = -9.8f;
constexpr int WARM_STEPS = 30;

// A sheet of n x n particles with the two corners of its first row first, so that they are
// the locked vertices.
struct ClothSheet {
    std::vector<float> vertices;  // x, y, z, u, v
    std::vector<u16> indices, pairs;
    std::vector<float> rest;
};

ClothSheet MakeSheet(u32 n) {
    // Vertex order: corner (0, 0), corner (n-1, 0), then the rest row by row.
    std::vector<u16> slot(n * n);
    u16 next = 2;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x)
            slot[y * n + x] = (y == 0 && x == 0) ? 0 : (y == 0 && x == n - 1) ? 1 : next++;
    ClothSheet s;
    s.vertices.resize(5 * (size_t)n * n);
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            float* v = &s.vertices[5 * (size_t)slot[y * n + x]];
            v[0] = (float)x;
            v[1] = (float)y;
            v[2] = 0;
            v[3] = (float)x / n;
            v[4] = (float)y / n;
        }
    auto at = [&](u32 x, u32 y) { return slot[y * n + x]; };
    auto link = [&](u16 a, u16 b, float r) {
        s.pairs.push_back(a);
        s.pairs.push_back(b);
        s.rest.push_back(r);
    };
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            if (x + 1 < n)
                link(at(x, y), at(x + 1, y), 1);
            if (y + 1 < n)
                link(at(x, y), at(x, y + 1), 1);
            if (x + 1 < n && y + 1 < n) {
                link(at(x, y), at(x + 1, y + 1), std::sqrt(2.0f));
                link(at(x + 1, y), at(x, y + 1), std::sqrt(2.0f));
                for (u16 i : {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)})
                    s.indices.push_back(i);
            }
        }
    return s;
}

void ClothStepOurs(benchmark::State& state) {
    const u32 n = (u32)state.range(0);
    const ClothSheet s = MakeSheet(n);
    HGrCloth cloth = GrClothCreate(1, n * n, s.vertices.data(), (u32)s.indices.size(), s.indices.data(), 2, nullptr,
                                   1, nullptr, 0, nullptr, 0);
    GrClothSetConstraints(cloth, 0, (u32)s.rest.size(), s.pairs.data(), s.rest.data());
    IGrCloth::CIGrCloth* c = IGrCloth::ClothFromHandle(cloth);
    const CGrMatrix still = GR_MATRIX_IDENTITY;
    const GrVec3 gravity = {0, 0, GRAVITY};
    for (int i = 0; i < WARM_STEPS; ++i)
        c->Simulate(1.0f / 30, 8, &still, 1, nullptr, gravity, 1);
    for (auto _ : state) {
        c->Simulate(1.0f / 30, 8, &still, 1, nullptr, gravity, 1);
        benchmark::DoNotOptimize(c->m_cps[0].Cur());
    }
    HandleClose(cloth);
}

void ClothStepBullet(benchmark::State& state) {
    const int n = (int)state.range(0);
    auto config = std::make_unique<btSoftBodyRigidBodyCollisionConfiguration>();
    auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    auto softSolver = std::make_unique<btDefaultSoftBodySolver>();
    auto world = std::make_unique<btSoftRigidDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                            config.get(), softSolver.get());
    world->setGravity(btVector3(0, 0, GRAVITY));
    btSoftBodyWorldInfo& info = world->getWorldInfo();
    info.m_gravity = btVector3(0, 0, GRAVITY);
    info.m_sparsesdf.Initialize();
    const btScalar side = (btScalar)(n - 1);
    // Corners 00, 10, 01, 11; fixed 1 + 2 pins the first row's two ends; links on both diagonals.
    btSoftBody* body = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(side, 0, 0),
                                                      btVector3(0, side, 0), btVector3(side, side, 0), n, n, 1 + 2,
                                                      true);
    body->m_cfg.piterations = 8;
    body->m_cfg.collisions = 0;
    body->m_cfg.kDG = 0;
    body->m_cfg.kLF = 0;
    body->m_cfg.kDP = 0;
    body->setTotalMass((btScalar)(n * n));
    world->addSoftBody(body);
    for (int i = 0; i < WARM_STEPS; ++i)
        world->stepSimulation(1.0f / 30, 0);
    for (auto _ : state) {
        world->stepSimulation(1.0f / 30, 0);
        benchmark::DoNotOptimize(body->m_nodes[0].m_x);
    }
    world->removeSoftBody(body);
    delete body;
}

BENCHMARK(ClothStepOurs)->Name("ClothStep/ours")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(ClothStepBullet)->Name("ClothStep/bullet")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

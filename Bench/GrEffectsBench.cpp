// Particle clouds against Eigen and the standard sort, and the cost of their geometry.
//   CloudUpdate: one step of 100,000 particles that outlive the run (drag, an acceleration, a
//     bouncing floor and a damping wall with the crossing rule), ours on the cloud's record
//     array, Eigen's on one ArrayXf per component with the same arithmetic as masked selects.
//   CloudSort: 10,000 particle records put back to front by the depth key, ours by the cloud's
//     key sort and gather, std::sort on the records comparing the same key.
//   CloudFill: vertices written per draw of 16,384 particles, quads and triangles (no peer).
// Items are particles (update, sort) or vertices (fill).
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <algorithm>
#include <random>
#include <vector>

#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"

using namespace IGrCloud;

namespace {

constexpr u32 UPDATE_COUNT = 100000;
constexpr u32 SORT_COUNT = 10000;
constexpr float STEP = 1.0f / 60;
constexpr float DRAG = 0.2f;
// Each plane is a normal and an offset, and particles belong where n . p + d is positive. The
// first is the floor y = 0; the second is a wall at x = 20 facing -x, where a particle at x = 18
// has the distance 2.
const float PLANES[2][4] = {{0, 1, 0, 0}, {-1, 0, 0, 20}};
const u32 TYPES[2] = {GR_CLOUD_OBSTACLE_BOUNCE, GR_CLOUD_OBSTACLE_DAMP};
const float PARAMETERS[2] = {0.3f, 0.5f};

// The fixed seed gives both sides of a comparison the same particles. Heights run from 2 to 22 and
// x from -10 to 10, so all start on the positive side of both planes.
std::vector<Particle> MakeParticles(u32 count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10, 10);
    std::vector<Particle> out(count);
    for (Particle& p : out) {
        p.position = {u(rng), u(rng) + 12, u(rng)};
        p.velocity = {u(rng), u(rng), u(rng)};
        p.acceleration = {0, -9.8f, 0};
        p.inverseMass = 1;
        p.age = 0;
        // Far longer than any run at 1/60 s a step, so no particle reaches its end.
        p.lifetime = 1e9f;
        p.rotation = 0;
    }
    return out;
}

HGrCloud MakeCloud(u32 flags) {
    return GrCloudCreate(0, 1, {0, 0, 0}, {0, -9.8f, 0}, DRAG, {60000, 60000}, 0, nullptr, flags);
}

void CloudUpdateOurs(benchmark::State& state) {
    HGrCloud h = MakeCloud(0);
    GrCloudSetObstacles(h, 2, PLANES, TYPES, PARAMETERS);
    CIGrCloud* c = CloudFromHandle(h);
    // Fills the record array directly rather than waiting for the cloud to emit particles.
    c->m_particles = MakeParticles(UPDATE_COUNT);
    Box box{};
    for (auto _ : state) {
        // The state carries over from one iteration to the next, so the cloud keeps falling and
        // bouncing while it is timed.
        c->StepParticles(0, STEP, &box);
        benchmark::DoNotOptimize(box);
    }
    // The item count below assumes that every step handled all particles, so a shrunken array
    // makes the figure meaningless.
    if (c->m_particles.size() != UPDATE_COUNT)
        state.SkipWithError("particles died");
    state.SetItemsProcessed((int64_t)state.iterations() * UPDATE_COUNT);
    HandleClose(h);
}

struct EigenCloud {
    Eigen::ArrayXf px, py, pz, vx, vy, vz, ax, ay, az, age, life;
};

void CloudUpdateEigen(benchmark::State& state) {
    using A = Eigen::ArrayXf;
    const std::vector<Particle> src = MakeParticles(UPDATE_COUNT);
    const Eigen::Index n = UPDATE_COUNT;
    EigenCloud c{A(n), A(n), A(n), A(n), A(n), A(n), A(n), A(n), A(n), A(n), A(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        const Particle& p = src[(size_t)i];
        c.px[i] = p.position.x, c.py[i] = p.position.y, c.pz[i] = p.position.z;
        c.vx[i] = p.velocity.x, c.vy[i] = p.velocity.y, c.vz[i] = p.velocity.z;
        c.ax[i] = p.acceleration.x, c.ay[i] = p.acceleration.y, c.az[i] = p.acceleration.z;
        c.age[i] = 0, c.life[i] = p.lifetime;
    }
    const float t = STEP;
    for (auto _ : state) {
        c.age += t;
        // Declared as arrays, not auto, so these are real copies: the crossing test needs the
        // positions from before the step, and px, py and pz are overwritten below.
        const A ox = c.px, oy = c.py, oz = c.pz;
        A wx = c.vx, wy = c.vy, wz = c.vz;  // the old velocities
        // All three changes are computed before any velocity is touched. A particle at rest gains
        // -9.8 / 60 = -0.163 in y.
        const A dvx = (c.ax - DRAG * c.vx) * t, dvy = (c.ay - DRAG * c.vy) * t, dvz = (c.az - DRAG * c.vz) * t;
        // Moves by the mean of the old and new velocity, hence half the change; this must come
        // before the velocities are updated.
        c.px += (c.vx + 0.5f * dvx) * t;
        c.py += (c.vy + 0.5f * dvy) * t;
        c.pz += (c.vz + 0.5f * dvz) * t;
        c.vx += dvx, c.vy += dvy, c.vz += dvz;
        // The planes are handled in turn, so the second one tests the positions the first has
        // already corrected.
        for (int k = 0; k < 2; ++k) {
            const float nx = PLANES[k][0], ny = PLANES[k][1], nz = PLANES[k][2], d = PLANES[k][3];
            const A dNew = nx * c.px + ny * c.py + nz * c.pz + d;
            const A dOld = nx * ox + ny * oy + nz * oz + d;
            // Crossed in this step: on the positive side before it, on or behind the plane after
            // it. A particle that was already behind is left alone.
            const auto cross = (dNew <= 0) && (dOld > 0);
            if (!cross.any())
                continue;
            // f is the share of the step before contact and g the rest: distances 3 and then -1
            // give f = 0.75 and g = 0.25. Entries that did not cross may divide by zero, but
            // select never takes their values.
            const A f = dOld / (dOld - dNew), g = 1 - f;
            // Blends the old and new position into the contact point; the velocities follow by the
            // same weights.
            c.px = cross.select(g * ox + f * c.px, c.px);
            c.py = cross.select(g * oy + f * c.py, c.py);
            c.pz = cross.select(g * oz + f * c.pz, c.pz);
            c.vx = cross.select(g * wx + f * c.vx, c.vx);
            c.vy = cross.select(g * wy + f * c.vy, c.vy);
            c.vz = cross.select(g * wz + f * c.vz, c.vz);
            const auto away = cross && (nx * (c.px + c.vx) + ny * (c.py + c.vy) + nz * (c.pz + c.vz) + d > 0);
            auto removeNormal = [&](A& x, A& y, A& z) {
                const A dot = nx * x + ny * y + nz * z;
                x = away.select(x - dot * nx, x);
                y = away.select(y - dot * ny, y);
                z = away.select(z - dot * nz, z);
            };
            removeNormal(c.vx, c.vy, c.vz);
            removeNormal(wx, wy, wz);
            removeNormal(c.ax, c.ay, c.az);
            if (TYPES[k] == GR_CLOUD_OBSTACLE_BOUNCE) {
                // Mirrors a vector in the plane by taking away twice its normal part: at the floor
                // (1, -4, 0) has dot = -8 and becomes (1, 4, 0).
                auto reflect = [&](A& x, A& y, A& z) {
                    const A dot = 2 * (nx * x + ny * y + nz * z);
                    x = cross.select(x - dot * nx, x);
                    y = cross.select(y - dot * ny, y);
                    z = cross.select(z - dot * nz, z);
                };
                reflect(c.vx, c.vy, c.vz);
                // The old velocities are turned as well, because the next plane blends from them.
                reflect(wx, wy, wz);
            }
            const float q = PARAMETERS[k];
            // The obstacle's parameter is the share of speed lost: 0.3 leaves 70 percent.
            c.vx = cross.select(c.vx - c.vx * q, c.vx);
            c.vy = cross.select(c.vy - c.vy * q, c.vy);
            c.vz = cross.select(c.vz - c.vz * q, c.vz);
            wx = cross.select(wx - wx * q, wx);
            wy = cross.select(wy - wy * q, wy);
            wz = cross.select(wz - wz * q, wz);
            // Spends the remainder of the step, t * g, moving on from the contact point with the
            // new velocity.
            c.px = cross.select(c.px + c.vx * (t * g), c.px);
            c.py = cross.select(c.py + c.vy * (t * g), c.py);
            c.pz = cross.select(c.pz + c.vz * (t * g), c.pz);
        }
        // Keeps the lifetime test in the measured work, though nothing is removed here.
        const bool dead = (c.age > c.life).any();
        benchmark::DoNotOptimize(dead);
        benchmark::DoNotOptimize(c.px.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * UPDATE_COUNT);
}

const GrVec3 DEPTH = {0.3f, -0.5f, 0.81f};

void CloudSortOurs(benchmark::State& state) {
    HGrCloud h = MakeCloud(GR_CLOUD_QUAD_GEOMETRY);
    CIGrCloud* c = CloudFromHandle(h);
    const std::vector<Particle> src = MakeParticles(SORT_COUNT);
    for (auto _ : state) {
        // Restores the unsorted order, since a second sort would otherwise meet sorted input. The
        // copy is timed, and CloudSortStd times the same copy.
        c->m_particles = src;
        c->SortBackToFront(DEPTH);
        benchmark::DoNotOptimize(c->m_particles.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * SORT_COUNT);
    HandleClose(h);
}

void CloudSortStd(benchmark::State& state) {
    const std::vector<Particle> src = MakeParticles(SORT_COUNT);
    std::vector<Particle> work;
    for (auto _ : state) {
        work = src;
        // The larger key comes first, which is the farther particle. The key is recomputed in each
        // comparison.
        std::sort(work.begin(), work.end(), [](const Particle& a, const Particle& b) {
            return GrVecDot(DEPTH, a.position) > GrVecDot(DEPTH, b.position);
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * SORT_COUNT);
}

void CloudFill(benchmark::State& state, u32 flags) {
    HGrCloud h = MakeCloud(flags);
    CIGrCloud* c = CloudFromHandle(h);
    c->m_particles = MakeParticles(GR_CLOUD_MAX_PARTICLES);
    // Sized after the particles are in place, so the buffers fit the full cloud.
    std::vector<EffectVertex> vertices(c->GetVertexCount());
    std::vector<u16> indices(c->GetIndexCount());
    CGrMatrix view;
    view.SetLookDir({0, 5, -30}, GrVecNormalize({0, -0.1f, 1}), {0, 1, 0});
    const CGrMatrix world = GR_MATRIX_IDENTITY;
    u32 transformed = 0;
    for (auto _ : state) {
        c->OutputVertices((u32)vertices.size(), vertices.data(), EFFECT_VERTEX_FVF, (u32)indices.size(),
                          indices.data(), &world, 1, &view, &transformed, 0);
        benchmark::DoNotOptimize(vertices.data());
    }
    // An item is one vertex of the buffer, so quads and triangles compare by vertices and not by
    // particles.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)vertices.size());
    HandleClose(h);
}

}  // namespace

BENCHMARK(CloudUpdateOurs)->Name("CloudUpdate/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(CloudUpdateEigen)->Name("CloudUpdate/eigen")->Unit(benchmark::kMicrosecond);
BENCHMARK(CloudSortOurs)->Name("CloudSort/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(CloudSortStd)->Name("CloudSort/std")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CloudFill, quads, (u32)GR_CLOUD_QUAD_GEOMETRY)->Name("CloudFill/ours/quads");
BENCHMARK_CAPTURE(CloudFill, triangles, 0u)->Name("CloudFill/ours/triangles");

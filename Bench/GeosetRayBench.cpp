// Picking and the transform combiner against their peers.
//
// Ray queries on 20,000 triangles, rays aimed through the bound, queries per second:
//   RayQueryFresh: a mesh that changed since the last query. Ours scans the geoset; Embree
//     builds its scene first, then intersects with a filter that rejects the faces that look
//     away from the ray, so both answer the same hit (checked before timing).
//   RayQuery: Embree's scene built once; a plain Moller-Trumbore loop as a third reference.
// Combine: 1,000 models of 30 groups averaging 1 to 4 of 20 world transforms; ours runs each
//   model's instruction list, Eigen sums Matrix<float,3,4> by the same map into its own
//   outputs. Transforms per millisecond.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 kTriangles = 20000;
constexpr u32 kRays = 256;

// Both index lists hold the same triangles in the same order, so a triangle number from Embree is
// valid in either. Embree reads vertices and indices32 in place, so neither may be resized while
// one of its scenes exists.
struct Scene {
    std::vector<GrVec3> vertices;
    std::vector<u16> indices;   // ours (65,535 vertices at most: triangles share them)
    std::vector<u32> indices32;  // Embree's
    std::vector<GrVec3> origins, dirs;
    HGrGeoset geoset = nullptr;
};

// A grid of shared vertices bent into a hilly sheet, its triangles in random order.
Scene& TheScene() {
    // Built once, on the first call, from a fixed seed, so every benchmark in the process sees the
    // same mesh and the same rays.
    static Scene s = [] {
        Scene sc;
        // 101 x 101 gives 10,201 vertices, which a u16 index can address, and 20,000 triangles.
        constexpr u32 side = 101;  // 100 x 100 cells, two triangles each
        std::mt19937 rng(104);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        for (u32 y = 0; y < side; ++y)
            for (u32 x = 0; x < side; ++x)
                sc.vertices.push_back({(float)x, (float)y, 4 * std::sin(x * 0.2f) * std::cos(y * 0.15f) + jitter(rng)});
        std::vector<std::array<u16, 3>> tris;
        for (u32 y = 0; y + 1 < side; ++y) {
            for (u32 x = 0; x + 1 < side; ++x) {
                // The corners of one cell. For x = 2, y = 1 they are a = 103, b = 104, c = 204, d
                // = 205, giving the triangles (103, 204, 104) and (104, 204, 205). By the facing
                // rule of FacingFilter both have a normal towards -z, the side the rays come from.
                const u16 a = (u16)(y * side + x), b = (u16)(a + 1), c = (u16)(a + side), d = (u16)(c + 1);
                tris.push_back({a, c, b});
                tris.push_back({b, c, d});
            }
        }
        // Whole triples are shuffled, so each triangle keeps its winding while neighbours in space
        // end up far apart in the index list.
        std::shuffle(tris.begin(), tris.end(), rng);
        for (const auto& t : tris)
            for (u16 i : t) {
                sc.indices.push_back(i);
                sc.indices32.push_back(i);
            }
        std::uniform_real_distribution<float> u(5, 95);
        for (u32 r = 0; r < kRays; ++r) {
            // The aim lies in the plane z = 0, about which the sheet waves by little more than 4
            // units, and the origin is well below it at z = -60. Both stay 5 units inside the
            // sheet's edges.
            const GrVec3 aim = {u(rng), u(rng), 0};
            GrVec3 from = {u(rng), u(rng), -60};
            GrVec3 d = GrVecSub(aim, from);
            // With a unit direction the ray parameter is a distance, so the results of the three
            // queries can be compared directly.
            d = GrVecScale(d, 1.0f / std::sqrt(GrVecDot(d, d)));
            sc.origins.push_back(from);
            sc.dirs.push_back(d);
        }
        sc.geoset = GrGeosetCreate((u32)sc.vertices.size(), GR_FVF_POSITION, sc.vertices.data(),
                                   (u32)sc.indices.size(), sc.indices.data(), 0);
        return sc;
    }();
    return s;
}

// Rejects the faces that look away from the ray: ((V2 - V1) x (V0 - V1)) . direction > 0.
void FacingFilter(const RTCFilterFunctionNArguments* args) {
    const Scene* s = static_cast<const Scene*>(args->geometryUserPtr);
    // Embree may hand over several candidate hits at once. Clearing an entry's valid flag rejects
    // that hit and lets the traversal go on to the faces behind it; entries already cleared are
    // passed over.
    for (u32 i = 0; i < args->N; ++i) {
        if (!args->valid[i])
            continue;
        const u32 prim = RTCHitN_primID(args->hit, args->N, i);
        const GrVec3& v0 = s->vertices[s->indices32[3 * prim]];
        const GrVec3& v1 = s->vertices[s->indices32[3 * prim + 1]];
        const GrVec3& v2 = s->vertices[s->indices32[3 * prim + 2]];
        // For V0 = (0, 0, 0), V1 = (0, 1, 0), V2 = (1, 0, 0) the normal is (0, 0, -1). A ray going
        // up has the product -1 and keeps the hit; a ray going down has +1 and loses it.
        const GrVec3 n = GrVecCross(GrVecSub(v2, v1), GrVecSub(v0, v1));
        const GrVec3 d = {RTCRayN_dir_x(args->ray, args->N, i), RTCRayN_dir_y(args->ray, args->N, i),
                          RTCRayN_dir_z(args->ray, args->N, i)};
        if (GrVecDot(n, d) > 0)
            args->valid[i] = 0;
    }
}

RTCDevice Device() {
    // One thread, so that Embree's scene build is measured on a single core like the other sides.
    // The device is made on first use and shared by all scenes.
    static RTCDevice s_device = rtcNewDevice("threads=1");
    return s_device;
}

RTCScene BuildEmbree(Scene& s) {
    RTCScene scene = rtcNewScene(Device());
    RTCGeometry g = rtcNewGeometry(Device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // The geometry refers to the scene's own vectors and copies nothing, so building costs no
    // duplicate of the mesh, but s must outlive the result.
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, s.vertices.data(), 0, sizeof(GrVec3),
                               s.vertices.size());
    // The stride of 12 bytes is three u32 indices per triangle.
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, s.indices32.data(), 0, 12,
                               s.indices32.size() / 3);
    // FacingFilter casts this pointer back to a Scene to look up the corners of a hit.
    rtcSetGeometryUserData(g, &s);
    rtcSetGeometryIntersectFilterFunction(g, FacingFilter);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    // The scene holds its own reference after the attach, so dropping this one leaves the geometry
    // to be freed with the scene. The caller owns the returned scene and must release it.
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
    return scene;
}

float EmbreeQuery(RTCScene scene, const GrVec3& o, const GrVec3& d) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh = {};
    rh.ray.org_x = o.x;
    rh.ray.org_y = o.y;
    rh.ray.org_z = o.z;
    rh.ray.dir_x = d.x;
    rh.ray.dir_y = d.y;
    rh.ray.dir_z = d.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = 0xFFFFFFFF;
    // Embree writes geomID only on a hit, so it must start as invalid for a miss to be recognised
    // below.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    // tfar has been shortened to the hit distance; a miss is reported as infinity, the same
    // convention as in OursQuery and MtQuery.
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? std::numeric_limits<float>::infinity() : rh.ray.tfar;
}

float OursQuery(const Scene& s, const GrVec3& o, const GrVec3& d) {
    float dist = std::numeric_limits<float>::infinity();
    GrGeosetRayDistance(s.geoset, o, d, 0, &dist);
    return dist;
}

// Tests every triangle and keeps the nearest hit, with no structure to skip any. Worked case: the
// triangle (0, 0, 0), (0, 1, 0), (1, 0, 0) and a ray from (0.25, 0.25, -2) along +z give det = 1,
// u = 0.25, v = 0.25 and a distance of 2.
float MtQuery(const Scene& s, const GrVec3& o, const GrVec3& d) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t t = 0; t < s.indices.size(); t += 3) {
        const GrVec3& v0 = s.vertices[s.indices[t]];
        const GrVec3& v1 = s.vertices[s.indices[t + 1]];
        const GrVec3& v2 = s.vertices[s.indices[t + 2]];
        // The same facing rule as FacingFilter, so that this loop ignores the same faces.
        if (GrVecDot(GrVecCross(GrVecSub(v2, v1), GrVecSub(v0, v1)), d) > 0)
            continue;
        const GrVec3 e1 = GrVecSub(v1, v0), e2 = GrVecSub(v2, v0), p = GrVecCross(d, e2);
        const float det = GrVecDot(e1, p);
        // A zero determinant means the ray is parallel to the triangle's plane, or the triangle
        // has no area; the division below would fail.
        if (det == 0)
            continue;
        const float inv = 1 / det;
        const GrVec3 tv = GrVecSub(o, v0);
        const float u = GrVecDot(tv, p) * inv;
        if (u < 0 || u > 1)
            continue;
        const GrVec3 q = GrVecCross(tv, e1);
        const float v = GrVecDot(d, q) * inv;
        // u is already known to be at least 0, so these two tests complete the check that the
        // point lies inside the triangle.
        if (v < 0 || u + v > 1)
            continue;
        const float t2 = GrVecDot(e2, q) * inv;
        // Hits behind the origin are dropped, and of equal distances the first one found stays.
        if (t2 >= 0 && t2 < best)
            best = t2;
    }
    return best;
}

// Both sides answer the same hit before any timing.
bool SameHits(benchmark::State& state, RTCScene scene) {
    Scene& s = TheScene();
    for (u32 r = 0; r < kRays; ++r) {
        const float a = OursQuery(s, s.origins[r], s.dirs[r]), b = EmbreeQuery(scene, s.origins[r], s.dirs[r]);
        // Hit or miss is compared first, because the difference of two infinities is NaN and would
        // pass unnoticed. The tolerance is relative: at a distance of 60 the answers may differ by
        // 0.06.
        if (std::isinf(a) != std::isinf(b) || (!std::isinf(a) && std::fabs(a - b) > 1e-3f * a)) {
            char text[128];
            std::snprintf(text, sizeof text, "ray %u: ours %g, Embree %g", r, a, b);
            state.SkipWithError(text);
            return false;
        }
    }
    return true;
}

void RayQueryFresh_ours(benchmark::State& state) {
    Scene& s = TheScene();
    // The world transform is global state that other code may have changed, and the rays are given
    // in the mesh's own coordinates.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    u32 r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OursQuery(s, s.origins[r], s.dirs[r]));
        r = (r + 1) % kRays;
    }
    state.counters["queries/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(RayQueryFresh_ours)->Name("RayQueryFresh/ours");

void RayQueryFresh_embree(benchmark::State& state) {
    Scene& s = TheScene();
    // Needed here too, since SameHits runs OursQuery against Embree.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // A separate scene for the check, built and released outside the timed loop, and released
    // before the early return as well.
    RTCScene check = BuildEmbree(s);
    const bool same = SameHits(state, check);
    rtcReleaseScene(check);
    if (!same)
        return;
    u32 r = 0;
    for (auto _ : state) {
        // The build and the release are both inside the timed loop: that is the price of a mesh
        // that changed before each query.
        RTCScene scene = BuildEmbree(s);
        benchmark::DoNotOptimize(EmbreeQuery(scene, s.origins[r], s.dirs[r]));
        rtcReleaseScene(scene);
        r = (r + 1) % kRays;
    }
    state.counters["queries/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(RayQueryFresh_embree)->Name("RayQueryFresh/embree");

void RayQuery_ours(benchmark::State& state) {
    // Ours prepares nothing ahead of a query, so a mesh at rest costs it the same as a changed
    // one.
    RayQueryFresh_ours(state);
}
BENCHMARK(RayQuery_ours)->Name("RayQuery/ours");

void RayQuery_embree(benchmark::State& state) {
    Scene& s = TheScene();
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    RTCScene scene = BuildEmbree(s);
    // On a mismatch the error is already recorded in state; only the loop is skipped, so the scene
    // is still released.
    if (SameHits(state, scene)) {
        u32 r = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(EmbreeQuery(scene, s.origins[r], s.dirs[r]));
            r = (r + 1) % kRays;
        }
        state.counters["queries/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    }
    rtcReleaseScene(scene);
}
BENCHMARK(RayQuery_embree)->Name("RayQuery/embree");

void RayQuery_mt(benchmark::State& state) {
    Scene& s = TheScene();
    u32 r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MtQuery(s, s.origins[r], s.dirs[r]));
        r = (r + 1) % kRays;
    }
    state.counters["queries/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(RayQuery_mt)->Name("RayQuery/mt");

// ---- The combiner ---------------------------------------------------------------------------

constexpr u32 kModels = 1000;
constexpr u32 kGroups = 30;
constexpr u32 kWorld = 20;

// One random set of groups in two forms: sources is what the Eigen side walks, models carries the
// same groups as built instruction lists. combined counts the output transforms of one pass over
// all models.
struct CombineSet {
    std::vector<std::vector<std::vector<u32>>> sources;  // per model, per group
    std::vector<CGrModel*> models;
    std::vector<HGrGeoset> geosets;
    u32 combined = 0;
};

CombineSet& TheCombineSet() {
    static CombineSet s = [] {
        CombineSet cs;
        std::mt19937 rng(109);
        // Laid out to match GR_FVF_POSITION | GR_FVF_GROUP: the position, then the group number.
        struct V {
            GrVec3 p;
            u32 g;
        };
        for (u32 m = 0; m < kModels; ++m) {
            std::vector<std::vector<u32>> groups(kGroups);
            std::vector<V> verts;
            std::vector<u32> counts, flat;
            for (u32 g = 0; g < kGroups; ++g) {
                // One to four sources, 2.5 on average. They are drawn independently, so a group
                // can name the same transform twice.
                groups[g].resize(1 + rng() % 4);
                for (u32& w : groups[g])
                    w = rng() % kWorld;
                // The groups are passed flattened: {3, 7} and {5} become the counts 2, 1 and the
                // list 3, 7, 5.
                counts.push_back((u32)groups[g].size());
                flat.insert(flat.end(), groups[g].begin(), groups[g].end());
                verts.push_back({{(float)g, 0, 0}, g});
            }
            HGrGeoset geoset = GrGeosetCreateGrouped(kGroups, GR_FVF_POSITION | GR_FVF_GROUP, verts.data(), 0,
                                                     nullptr, kGroups, counts.data(), (u32)flat.size(), flat.data(),
                                                     0);
            CGrModel* model = new CGrModel;
            model->IncRef();
            model->m_submodel.resize(1);
            model->m_submodel[0].geoset = GrGeosetFromHandle(geoset);
            model->m_submodel[0].geoset->IncRef();
            GrCombinerBuild(model);
            // Puts a known value into the slots the world transforms map to, which exist only once
            // the combiner is built. Identity matches the inputs of the Eigen side.
            for (u32 w = 0; w < model->m_worldToCombined.Count(); ++w)
                model->m_combined[model->m_worldToCombined[w]] = GR_MATRIX_IDENTITY;
            cs.models.push_back(model);
            cs.geosets.push_back(geoset);
            cs.sources.push_back(groups);
            cs.combined += kGroups;
        }
        return cs;
    }();
    return s;
}

void Combine_ours(benchmark::State& state) {
    CombineSet& cs = TheCombineSet();
    for (auto _ : state) {
        for (CGrModel* m : cs.models) {
            // Each model's run starts again from position 0.
            u32 at = 0;
            GrCombinerRun(m->m_instructions.Ptr(), m->m_instructions.Count(), m->m_combined.Ptr(),
                          m->m_combined.Count(), &at);
        }
        benchmark::ClobberMemory();
    }
    // Dividing by 1,000 turns a rate per second into one per millisecond. A pass makes 30,000
    // transforms, so 100 passes in a second show as 3,000.
    state.counters["transforms/ms"] =
        benchmark::Counter((double)state.iterations() * cs.combined / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(Combine_ours)->Name("Combine/ours");

void Combine_eigen(benchmark::State& state) {
    using M34 = Eigen::Matrix<float, 3, 4, Eigen::RowMajor>;
    CombineSet& cs = TheCombineSet();
    std::vector<std::vector<M34>> world(kModels, std::vector<M34>(kWorld, M34::Identity()));
    std::vector<std::vector<M34>> out(kModels, std::vector<M34>(kGroups));
    for (auto _ : state) {
        for (u32 m = 0; m < kModels; ++m) {
            const std::vector<M34>& w = world[m];
            for (u32 g = 0; g < kGroups; ++g) {
                const std::vector<u32>& src = cs.sources[m][g];
                // Each group is the plain average of its sources, written out by size so that no
                // inner loop is timed. Sizes run from 1 to 4, so the default case is 4.
                switch (src.size()) {
                    case 1: out[m][g] = w[src[0]]; break;
                    case 2: out[m][g] = (w[src[0]] + w[src[1]]) * 0.5f; break;
                    case 3: out[m][g] = (w[src[0]] + w[src[1]] + w[src[2]]) * 0.33333334f; break;
                    default: out[m][g] = (w[src[0]] + w[src[1]] + w[src[2]] + w[src[3]]) * 0.25f; break;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["transforms/ms"] =
        benchmark::Counter((double)state.iterations() * cs.combined / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(Combine_eigen)->Name("Combine/eigen");

}  // namespace

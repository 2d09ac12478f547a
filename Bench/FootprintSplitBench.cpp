// The footprints' cut on the ground's grid against Clipper's polygon intersection.
//
// FootprintSplit/ours: 512 random prints (scale 0.5 to 3, any facing, anywhere over a
// 1,536-unit square of flat ground) each cut along the 96-unit grid and its cells' diagonals
// into triangles as a step lays it (AvFootprintBuild). Items are prints; counters: the
// triangles made and the prints' total area.
// FootprintSplit/clipper: the same quads, each clipped against both triangles of every cell its
// bounds cover (Clipper's intersection in its integers, 1/1,024 unit), the clipper reused from
// print to print. Counters: the pieces made and their total area; the two areas agree to 1e-3.
#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <vector>

#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvModules.h"

namespace {

constexpr u32 PRINTS = 512, SEED = 10412;
constexpr f32 GROUND = 1536, CELL = AV_FOOTPRINT_CELL;
constexpr f64 CLIPPER_SCALE = 1024;
// The print's half-width and half-length at scale 1.
constexpr f32 HALF_WIDTH = 3.5f, HALF_LENGTH = 7.0f;

struct Print {
    f32 position[3];
    f32 forward[3];
    f32 scale;
};

const std::vector<Print>& Prints() {
    static const std::vector<Print> s_prints = [] {
        std::vector<Print> prints;
        u32 state = SEED;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return (f32)(state >> 8) / (f32)(1u << 24);
        };
        for (u32 i = 0; i < PRINTS; ++i) {
            const f32 angle = next() * 6.2831853f;
            prints.push_back({{next() * GROUND, next() * GROUND, 0}, {std::cos(angle), std::sin(angle), 0},
                              0.5f + 2.5f * next()});
        }
        return prints;
    }();
    return s_prints;
}

// The quad's corners as the print lays them: pos -/+ S + F, pos +/- S - F.
void Corners(const Print& p, f64 out[4][2]) {
    // S = N x F with N = (0, 0, -1): (F.y, -F.x).
    const f64 sx = (f64)p.forward[1] * HALF_WIDTH * p.scale, sy = -(f64)p.forward[0] * HALF_WIDTH * p.scale;
    const f64 fx = (f64)p.forward[0] * HALF_LENGTH * p.scale, fy = (f64)p.forward[1] * HALF_LENGTH * p.scale;
    const f64 signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (u32 i = 0; i < 4; ++i) {
        out[i][0] = p.position[0] + signs[i][0] * sx + signs[i][1] * fx;
        out[i][1] = p.position[1] + signs[i][0] * sy + signs[i][1] * fy;
    }
}

ClipperLib::IntPoint ToClipper(f64 x, f64 y) {
    return ClipperLib::IntPoint((ClipperLib::cInt)std::llround(x * CLIPPER_SCALE),
                                (ClipperLib::cInt)std::llround(y * CLIPPER_SCALE));
}

class FlatGround {
public:
    FlatGround() {
        AvModuleProcs procs{};
        procs.mapGetAltitude = [](const AgentPoint*, f32) { return 0.0f; };
        AvSetModuleProcs(&procs);
    }
    ~FlatGround() { AvSetModuleProcs(nullptr); }
};

// Ours: the prints' triangles; their count and area.
f64 OursArea(u32* triangles) {
    FlatGround ground;
    const f32 normal[3] = {0, 0, -1};
    TArray<AvFootprintVertex> vertices;
    TArray<u16> indices;
    f64 area = 0;
    *triangles = 0;
    for (const Print& p : Prints()) {
        AvFootprintBuild(p.position, p.forward, normal, p.scale, 0, 0, &vertices, &indices);
        for (u32 t = 0; t + 2 < indices.Count(); t += 3) {
            const AvFootprintVertex &a = vertices[indices[t]], &b = vertices[indices[t + 1]], &c = vertices[indices[t + 2]];
            area += std::fabs(((f64)b.x - a.x) * ((f64)c.y - a.y) - ((f64)b.y - a.y) * ((f64)c.x - a.x)) / 2;
        }
        *triangles += indices.Count() / 3;
    }
    return area;
}

// The peer: each quad against both triangles of each cell its bounds cover (the cell's
// diagonal runs from its low corner to its high one, as the prints' cut has it).
f64 ClipperPass(ClipperLib::Clipper* clipper, ClipperLib::Paths* pieces, size_t* count) {
    f64 area = 0;
    *count = 0;
    ClipperLib::Path quad(4), triangle(3);
    for (const Print& p : Prints()) {
        f64 corners[4][2];
        Corners(p, corners);
        f64 minX = corners[0][0], maxX = minX, minY = corners[0][1], maxY = minY;
        for (u32 i = 0; i < 4; ++i) {
            quad[i] = ToClipper(corners[i][0], corners[i][1]);
            minX = std::fmin(minX, corners[i][0]), maxX = std::fmax(maxX, corners[i][0]);
            minY = std::fmin(minY, corners[i][1]), maxY = std::fmax(maxY, corners[i][1]);
        }
        const i32 x0 = (i32)std::floor(minX / CELL), x1 = (i32)std::ceil(maxX / CELL);
        const i32 y0 = (i32)std::floor(minY / CELL), y1 = (i32)std::ceil(maxY / CELL);
        for (i32 cy = y0; cy < y1; ++cy)
            for (i32 cx = x0; cx < x1; ++cx) {
                const f64 lx = CELL * cx, ly = CELL * cy, hx = lx + CELL, hy = ly + CELL;
                for (u32 half = 0; half < 2; ++half) {
                    triangle[0] = ToClipper(lx, ly);
                    triangle[1] = half ? ToClipper(hx, hy) : ToClipper(hx, ly);
                    triangle[2] = half ? ToClipper(lx, hy) : ToClipper(hx, hy);
                    clipper->Clear();
                    clipper->AddPath(quad, ClipperLib::ptSubject, true);
                    clipper->AddPath(triangle, ClipperLib::ptClip, true);
                    pieces->clear();
                    clipper->Execute(ClipperLib::ctIntersection, *pieces, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                    for (const ClipperLib::Path& piece : *pieces)
                        area += std::fabs(ClipperLib::Area(piece));
                    *count += pieces->size();
                }
            }
    }
    return area / (CLIPPER_SCALE * CLIPPER_SCALE);
}

void SplitOurs(benchmark::State& state) {
    FlatGround ground;
    const f32 normal[3] = {0, 0, -1};
    TArray<AvFootprintVertex> vertices;
    TArray<u16> indices;
    for (auto _ : state)
        for (const Print& p : Prints()) {
            AvFootprintBuild(p.position, p.forward, normal, p.scale, 0, 0, &vertices, &indices);
            benchmark::DoNotOptimize(indices.Ptr());
        }
    u32 triangles = 0;
    const f64 area = OursArea(&triangles);
    state.SetItemsProcessed(state.iterations() * PRINTS);
    state.counters["triangles"] = triangles;
    state.counters["area"] = area;
}

void SplitClipper(benchmark::State& state) {
    ClipperLib::Clipper clipper;
    ClipperLib::Paths pieces;
    size_t count = 0;
    f64 area = 0;
    for (auto _ : state) {
        area = ClipperPass(&clipper, &pieces, &count);
        benchmark::DoNotOptimize(area);
    }
    u32 triangles = 0;
    const f64 ours = OursArea(&triangles);
    if (std::fabs(area - ours) > 1e-3 * ours)
        state.SkipWithError("the peer's area differs from ours");
    state.SetItemsProcessed(state.iterations() * PRINTS);
    state.counters["pieces"] = (f64)count;
    state.counters["area"] = area;
}

}  // namespace

BENCHMARK(SplitOurs)->Name("FootprintSplit/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SplitClipper)->Name("FootprintSplit/clipper")->Unit(benchmark::kMicrosecond);

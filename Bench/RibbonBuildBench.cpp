// The compass's line bands against Clipper's offsetting of open polylines.
//
// RibbonBuild/ours: 8 lines of 200 points each (a wandering walk inside the drawing's rim of a
// compass 256 units wide) turned into their bands as the canvas draws them every update: the
// Catmull-Rom band of each line (CompassBuildRibbons) written into a dynaset on a device that
// discards what it is sent. Items are line points; counter: the vertices built.
// RibbonBuild/polyclipping: the same 8 polylines offset by ClipperOffset (butt ends, mitred
// joins, half-width 1.92; the points scaled by 1,000 to Clipper's integers), the offsetter made
// afresh each time as a caller would for a new set of lines. Counter: the output's vertices.
#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Bench/BenchDevice.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrFvf.h"
#include "Kx/Ui/WorldMap/CompassRibbon.h"

namespace {

constexpr u32 LINES = 8, POINTS = 200, SEED = 14301;
constexpr float SIDE = 256, CLIPPER_SCALE = 1000;
const CompassRect RECT{0, 0, SIDE, SIDE};

struct LineSet {
    std::vector<float> points, intensities;
    std::vector<u32> colors, counts;
};

// Each line a walk of steps of about 1.5 units that turns a little at each point and turns
// back toward the middle at the rim, as a drag across the compass draws it.
const LineSet& Lines() {
    static const LineSet s_lines = [] {
        LineSet set;
        u32 state = SEED;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return (float)(state >> 8) / (float)(1u << 24);
        };
        const float mid = SIDE / 2, rim = COMPASS_DRAW_RADIUS * SIDE;
        for (u32 line = 0; line < LINES; ++line) {
            float x = mid + (next() - 0.5f) * 60, y = mid + (next() - 0.5f) * 60, heading = next() * 6.2831853f;
            for (u32 p = 0; p < POINTS; ++p) {
                set.points.push_back(x);
                set.points.push_back(y);
                set.intensities.push_back(1 - (float)p / POINTS);
                heading += (next() - 0.5f) * 0.6f;
                if (std::hypot(x - mid, y - mid) > rim * 0.9f)
                    heading = std::atan2(mid - y, mid - x);
                x += std::cos(heading) * 1.5f;
                y += std::sin(heading) * 1.5f;
            }
            set.colors.push_back(0xffffffff);
            set.counts.push_back(POINTS);
        }
        return set;
    }();
    return s_lines;
}

void RibbonOurs(benchmark::State& state) {
    BenchNullDevice device(BenchNullDevice::WIRE_CORE);
    const HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1), 0);
    if (!dynaset) {
        state.SkipWithError("no dynaset");
        return;
    }
    const LineSet& set = Lines();
    const CompassRibbonLines lines{set.points.data(), set.intensities.data(), set.colors.data(), set.counts.data(),
                                   LINES};
    CompassRibbon ribbon;
    u32 vertices = 0;
    for (auto _ : state) {
        if (!CompassBuildRibbons(lines, RECT, &ribbon)) {
            state.SkipWithError("the bands passed 16-bit indices");
            break;
        }
        vertices = CompassRibbonWrite(ribbon, dynaset);
        benchmark::DoNotOptimize(vertices);
    }
    HandleClose(dynaset);
    state.SetItemsProcessed(state.iterations() * LINES * POINTS);
    state.counters["vertices"] = vertices;
}

void RibbonClipper(benchmark::State& state) {
    const LineSet& set = Lines();
    ClipperLib::Paths paths(LINES);
    for (u32 line = 0; line < LINES; ++line)
        for (u32 p = 0; p < POINTS; ++p) {
            const float* at = &set.points[2 * (line * POINTS + p)];
            paths[line].push_back(ClipperLib::IntPoint((ClipperLib::cInt)std::lround(at[0] * CLIPPER_SCALE),
                                                       (ClipperLib::cInt)std::lround(at[1] * CLIPPER_SCALE)));
        }
    size_t vertices = 0;
    ClipperLib::Paths bands;
    for (auto _ : state) {
        ClipperLib::ClipperOffset offset;
        offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etOpenButt);
        bands.clear();
        offset.Execute(bands, COMPASS_RIBBON_HALF_WIDTH * CLIPPER_SCALE);
        vertices = 0;
        for (const ClipperLib::Path& band : bands)
            vertices += band.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.SetItemsProcessed(state.iterations() * LINES * POINTS);
    state.counters["vertices"] = (double)vertices;
}

}  // namespace

BENCHMARK(RibbonOurs)->Name("RibbonBuild/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(RibbonClipper)->Name("RibbonBuild/polyclipping")->Unit(benchmark::kMicrosecond);

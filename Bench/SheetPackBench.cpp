// Texture sheet packing: our rectangle packer (a binary tree of free and used leaves that can
// also take rectangles back) against stb_rect_pack's skyline packer, on the same sequence of
// text-page sizes into 256 x 256 sheets, a new sheet whenever the current one has no room.
// Rectangles per second, with the occupancy of the filled sheets beside.
#include <benchmark/benchmark.h>
#include <stb/stb_rect_pack.h>

#include <random>
#include <vector>

#include "Engine/Gr/GrTexSheet.h"

namespace {

constexpr u32 kSheet = 256;
constexpr u32 kRects = 4096;

struct Dims {
    u32 w, h;
};

// Page sizes as text models make them: mostly one-band labels (a power-of-two width, the used
// rows rounded up to a multiple of 4 within a 32-row band), some pages of several 32-row bands
// 256 wide.
const std::vector<Dims>& PageSizes() {
    static const std::vector<Dims> sizes = [] {
        std::mt19937 rng(55);
        std::vector<Dims> out(kRects);
        for (Dims& d : out) {
            if (rng() % 10 == 0) {
                d = {kSheet, 64u << (rng() % 2)};
            } else {
                d.w = 16u << (rng() % 5);
                d.h = 4 * (1 + rng() % 8);
            }
        }
        return out;
    }();
    return sizes;
}

// Texels placed on sheets that filled up, over those sheets' area.
struct Occupancy {
    u64 fullTexels = 0, sheetTexels = 0, current = 0;
    u32 sheets = 1;
    void Placed(const Dims& d) { current += (u64)d.w * d.h; }
    void NewSheet() {
        fullTexels += current;
        sheetTexels += (u64)kSheet * kSheet;
        current = 0;
        ++sheets;
    }
    void Report(benchmark::State& state, u64 rects) const {
        state.counters["rects_per_s"] = benchmark::Counter((double)rects, benchmark::Counter::kIsRate);
        state.counters["occupancy"] = sheetTexels ? (double)fullTexels / (double)sheetTexels : 0;
        state.counters["sheets"] = sheets;
    }
};

void SheetPackOurs(benchmark::State& state) {
    const std::vector<Dims>& sizes = PageSizes();
    Occupancy occ;
    u64 rects = 0;
    for (auto _ : state) {
        occ = {};
        auto* sheet = new CIGrRectangleSheet(kSheet, kSheet);
        for (const Dims& d : sizes) {
            CIGrRectangleSheet::Node* node = sheet->Alloc(d.w, d.h);
            if (!node) {
                delete sheet;
                sheet = new CIGrRectangleSheet(kSheet, kSheet);
                occ.NewSheet();
                node = sheet->Alloc(d.w, d.h);
            }
            benchmark::DoNotOptimize(node);
            occ.Placed(d);
        }
        delete sheet;
        rects += sizes.size();
    }
    occ.Report(state, rects);
}

void SheetPackStbrp(benchmark::State& state) {
    const std::vector<Dims>& sizes = PageSizes();
    std::vector<stbrp_node> nodes(kSheet);
    stbrp_context ctx;
    Occupancy occ;
    u64 rects = 0;
    for (auto _ : state) {
        occ = {};
        stbrp_init_target(&ctx, kSheet, kSheet, nodes.data(), (int)nodes.size());
        for (const Dims& d : sizes) {
            stbrp_rect r{};
            r.w = (stbrp_coord)d.w;
            r.h = (stbrp_coord)d.h;
            stbrp_pack_rects(&ctx, &r, 1);
            if (!r.was_packed) {
                stbrp_init_target(&ctx, kSheet, kSheet, nodes.data(), (int)nodes.size());
                occ.NewSheet();
                stbrp_pack_rects(&ctx, &r, 1);
            }
            benchmark::DoNotOptimize(r.x);
            occ.Placed(d);
        }
        rects += sizes.size();
    }
    occ.Report(state, rects);
}

}  // namespace

BENCHMARK(SheetPackOurs)->Name("SheetPack/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SheetPackStbrp)->Name("SheetPack/stbrp")->Unit(benchmark::kMicrosecond);

// The world map picture's two raster passes against their peers.
//
// FrontierTrace: the faction world's frontier raster (cell 25, the falloff and thresholds the
// map view sets) over control points at the icons of the faction world's maps in the builder's
// tables, each map's faction by the world map's rule (its fixed faction, else its threshold
// against a guild balance of 2,048; the builder's map type word is not checked for the world),
// traced into chains at level 0. The raster is sampled once
// for the peer, which traces the same samples (value at the cell corners the tracer reads) with
// GDALContourGenerate at level 0 on a MEM band into an in-memory layer. Ours samples its field
// as it traces (the tracer has no other form), so its time holds the sampling as well. Both
// report their node counts.
//
// ExploredAlpha: a full refresh of a satellite of 1,024 x 1,024 texels (4 x 4 images of 256,
// an explored area of 256 x 256 cells of a fixed pattern): ours writes every region's DXT3
// alpha blocks; the peer compresses the same alpha ramp (each texel's value interpolated
// between its cell's corners, as 8 bits) as DXT3 over one constant colour with libsquish, held
// to one thread. The nibbles are compared before the timing and must agree within 1 (ours
// floors the ramp to 4 bits, libsquish rounds it).
#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_frmts.h>
#include <ogr_api.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "Bench/BenchThreads.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace {

// ---- FrontierTrace ----

constexpr u32 kTracedFaction = 0;
constexpr u32 kBalance = 2048;

// The frontier the map view builds on the faction world, over the builder's map icons.
void Configure(GmMapFrontier* f) {
    f->SetFalloff(20, 500, 1000, 0);
    f->SetRaster(25, 0.17f, 0.18f);
    u32 count = 0;
    const u32* maps = ConstMissionGetWorldMissions(GM_MAP_FACTION_WORLD, &count);
    for (u32 i = 0; i < count; ++i) {
        if (maps[i] >= MISSION_MAPS)
            continue;
        const u32* record = ConstMissionGet(maps[i]);
        const u32 x = record[GM_MAP_WORD_ICON_X], y = record[GM_MAP_WORD_ICON_Y];
        if (!x || !y)
            continue;
        u32 faction = record[GM_MAP_WORD_FACTION];
        if (faction == GM_MAP_FACTION_NONE && record[GM_MAP_WORD_THRESHOLD])
            faction = kBalance < record[GM_MAP_WORD_THRESHOLD] ? 1 : 0;
        if (faction < 2)
            f->SetControlPoint(maps[i], faction, (f32)x, -(f32)y);
    }
}

struct Raster {
    f32 origin[2] = {0, 0};
    u32 dims[2] = {0, 0};
    std::vector<float> values;  // row-major, row 0 at the raster's low y
};

Raster Sample(const GmMapFrontier& f) {
    Raster r;
    f32 rect[4];
    if (!f.CalculateRasterBounds(rect, r.dims))
        return r;
    r.origin[0] = rect[0];
    r.origin[1] = rect[1];
    r.values.resize((size_t)r.dims[0] * r.dims[1]);
    for (u32 row = 0; row < r.dims[1]; ++row)
        for (u32 c = 0; c < r.dims[0]; ++c)
            r.values[(size_t)row * r.dims[0] + c] =
                f.EvaluateField(kTracedFaction, r.origin[0] + f.Cell() * (f32)(c + 1),
                                r.origin[1] + f.Cell() * (f32)(row + 1))
                    .value;
    return r;
}

// The edges between neighbouring samples across which the field changes sign: the nodes a
// tracer of the samples' cells must find.
size_t CountCrossings(const Raster& r) {
    size_t crossings = 0;
    const u32 w = r.dims[0], h = r.dims[1];
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float v = r.values[(size_t)y * w + x];
            crossings += x + 1 < w && v * r.values[(size_t)y * w + x + 1] < 0;
            crossings += y + 1 < h && v * r.values[(size_t)(y + 1) * w + x] < 0;
        }
    return crossings;
}

// The nodes of the traced chains, each walked from its name along the previous links.
size_t CountNodes(const std::vector<GmMapFrontierIntercept*>& hooks) {
    size_t nodes = 0;
    for (const GmMapFrontierIntercept* head : hooks) {
        ++nodes;
        for (const GmMapFrontierIntercept* n = head->prev; n && n != head; n = n->prev)
            ++nodes;
    }
    return nodes;
}

// The frontier configured and its raster sampled; false (the benchmark skipped) without points.
bool Prepare(benchmark::State& state, GmMapFrontier* f, Raster* raster) {
    Configure(f);
    *raster = Sample(*f);
    if (raster->values.empty())
        state.SkipWithError("no control points on the faction world");
    return !raster->values.empty();
}

void FrontierTraceOurs(benchmark::State& state) {
    GmMapFrontier f;
    Raster raster;
    if (!Prepare(state, &f, &raster))
        return;
    // The sampling alone, the least of five runs: the share of ours' time the peer is not given.
    double sampling = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Sample(f).values.data());
        sampling = std::min(sampling, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["sampling_ms"] = sampling;
    std::vector<GmMapFrontierIntercept*> hooks;
    size_t nodes = 0;
    for (auto _ : state) {
        hooks.clear();
        f.TraceChains(kTracedFaction, raster.origin, raster.dims, &hooks);
        benchmark::DoNotOptimize(hooks.data());
        state.PauseTiming();
        nodes = CountNodes(hooks);
        f.FreeChains();
        state.ResumeTiming();
    }
    state.counters["nodes"] = (double)nodes;
    state.counters["crossings"] = (double)CountCrossings(raster);
    state.counters["chains"] = (double)hooks.size();
    state.counters["samples"] = (double)raster.values.size();
}

void FrontierTraceGdal(benchmark::State& state) {
    GmMapFrontier f;
    Raster raster;
    if (!Prepare(state, &f, &raster))
        return;
    GDALRegister_MEM();
    OGRRegisterAll();
    GDALDatasetH band = GDALCreate(GDALGetDriverByName("MEM"), "", (int)raster.dims[0], (int)raster.dims[1], 1,
                                   GDT_Float32, nullptr);
    GDALDriverH vectors = GDALGetDriverByName("Memory");
    if (!band || !vectors) {
        state.SkipWithError("GDAL has no MEM raster or Memory vector driver");
        if (band)
            GDALClose(band);
        return;
    }
    GDALRasterBandH h = GDALGetRasterBand(band, 1);
    if (GDALRasterIO(h, GF_Write, 0, 0, (int)raster.dims[0], (int)raster.dims[1],
                     const_cast<float*>(raster.values.data()), (int)raster.dims[0], (int)raster.dims[1], GDT_Float32,
                     0, 0) != CE_None) {
        state.SkipWithError("the band refused the samples");
        GDALClose(band);
        return;
    }
    double level = 0;
    size_t nodes = 0, chains = 0, repeated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GDALDatasetH out = GDALCreate(vectors, "", 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(out, "frontier", nullptr, wkbLineString, nullptr);
        state.ResumeTiming();
        const CPLErr err = GDALContourGenerate(h, 0, 0, 1, &level, FALSE, 0, layer, -1, -1, nullptr, nullptr);
        state.PauseTiming();
        if (err != CE_None) {
            GDALClose(out);
            state.SkipWithError("GDALContourGenerate failed");
            break;
        }
        nodes = chains = repeated = 0;
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            if (OGRGeometryH g = OGR_F_GetGeometryRef(feature)) {
                const int points = OGR_G_GetPointCount(g);
                nodes += (size_t)points;
                for (int i = 1; i < points; ++i)
                    repeated += OGR_G_GetX(g, i) == OGR_G_GetX(g, i - 1) && OGR_G_GetY(g, i) == OGR_G_GetY(g, i - 1);
                ++chains;
            }
            OGR_F_Destroy(feature);
        }
        GDALClose(out);
        state.ResumeTiming();
    }
    GDALClose(band);
    state.counters["nodes"] = (double)nodes;
    state.counters["repeated"] = (double)repeated;
    state.counters["chains"] = (double)chains;
    state.counters["samples"] = (double)raster.values.size();
}

// ---- ExploredAlpha ----

constexpr u32 kImageSide = 256, kImages = 4;
constexpr u32 kTexels = kImageSide * kImages;
constexpr u32 kCells = kTexels / DXT_BLOCK_SIZE;

// The explored pattern: a disc of explored ground with ragged rims and holes, as a character
// who has walked half a world leaves it.
const std::vector<u32>& ExploredWords() {
    static const std::vector<u32> words = [] {
        std::vector<u32> w((kCells * kCells + 31) / 32, 0);
        u32 seed = 12345;
        for (u32 y = 0; y < kCells; ++y)
            for (u32 x = 0; x < kCells; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const f32 dx = (f32)x - 100, dy = (f32)y - 140;
                const f32 rim = 90 + (f32)(seed >> 28);
                if (dx * dx + dy * dy < rim * rim && (seed >> 20 & 15) != 0) {
                    const u32 bit = y * kCells + x;
                    w[bit / 32] |= 1u << (bit % 32);
                }
            }
        return w;
    }();
    return words;
}

GmMapExplored Explored() {
    const std::vector<u32>& w = ExploredWords();
    return {w.data(), (u32)w.size(), kCells, kCells};
}

void RefreshOurs(const GmMapExplored& e, std::vector<std::vector<u8>>* images) {
    images->clear();
    for (const GmMapSatelliteRegion& region : GmMapSatelliteRegions(kImageSide, kImages, kImages, 0, 0, kTexels, kTexels))
        images->push_back(GmMapSatelliteAlphaImage(e, region));
}

// The ramp of every texel as the peer reads it: RGBA with one colour, the alpha the value
// between the cell's four corners (each the share of explored cells among the four around it)
// at the texel's position, as 8 bits.
std::vector<u8> Ramp(const GmMapExplored& e) {
    std::vector<u8> rgba((size_t)kTexels * kTexels * 4);
    auto cell = [&](i64 x, i64 y) -> f32 {
        if (x < 0 || y < 0 || x >= kCells || y >= kCells)
            return 0;
        const u64 bit = (u64)y * kCells + (u64)x;
        return (f32)(e.bits[bit / 32] >> (bit % 32) & 1);
    };
    auto corner = [&](i64 x, i64 y) {  // the corner at the top-left of cell (x, y)
        return (cell(x - 1, y - 1) + cell(x, y - 1) + cell(x - 1, y) + cell(x, y)) / 4;
    };
    for (u32 y = 0; y < kTexels; ++y)
        for (u32 x = 0; x < kTexels; ++x) {
            const i64 cx = x / 4, cy = y / 4;
            const f32 fx = (f32)(x % 4) / 4, fy = (f32)(y % 4) / 4;
            const f32 top = corner(cx, cy) * (1 - fx) + corner(cx + 1, cy) * fx;
            const f32 bottom = corner(cx, cy + 1) * (1 - fx) + corner(cx + 1, cy + 1) * fx;
            const f32 value = top * (1 - fy) + bottom * fy;
            u8* p = &rgba[((size_t)y * kTexels + x) * 4];
            p[0] = 0x80;
            p[1] = 0x60;
            p[2] = 0x40;
            p[3] = (u8)std::lround(value * 255);
        }
    return rgba;
}

// Texel (x, y)'s nibble in a DXT3 image of side texels.
u32 Nibble(const u8* blocks, u32 side, u32 x, u32 y) {
    const u8* block = blocks + ((size_t)(y / 4) * (side / 4) + x / 4) * GM_MAP_DXT3_BLOCK_BYTES;
    const u32 k = 4 * (y % 4) + x % 4;
    return block[k / 2] >> (4 * (k % 2)) & 15;
}

void ExploredAlphaOurs(benchmark::State& state) {
    const GmMapExplored e = Explored();
    std::vector<std::vector<u8>> images;
    for (auto _ : state) {
        RefreshOurs(e, &images);
        benchmark::DoNotOptimize(images.data());
    }
    state.counters["Mtexel/s"] =
        benchmark::Counter((double)kTexels * kTexels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void ExploredAlphaSquish(benchmark::State& state) {
    BenchOneOmpThread oneThread;
    const GmMapExplored e = Explored();
    const std::vector<u8> rgba = Ramp(e);
    std::vector<u8> blocks((size_t)squish::GetStorageRequirements(kTexels, kTexels, squish::kDxt3));
    squish::CompressImage(rgba.data(), kTexels, kTexels, blocks.data(), squish::kDxt3 | squish::kColourRangeFit);
    std::vector<std::vector<u8>> images;
    RefreshOurs(e, &images);
    if (images.size() != kImages * kImages) {
        state.SkipWithError("ours wrote the wrong regions");
        return;
    }
    int worst = 0;
    size_t differing = 0;
    for (u32 y = 0; y < kTexels; ++y)
        for (u32 x = 0; x < kTexels; ++x) {
            const u8* ours = images[(y / kImageSide) * kImages + x / kImageSide].data();
            const int d = std::abs((int)Nibble(ours, kImageSide, x % kImageSide, y % kImageSide) -
                                   (int)Nibble(blocks.data(), kTexels, x, y));
            worst = std::max(worst, d);
            differing += d != 0;
        }
    if (worst > 1) {
        state.SkipWithError("the alpha nibbles disagree by more than 1");
        return;
    }
    state.counters["differing"] = (double)differing;
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), kTexels, kTexels, blocks.data(), squish::kDxt3 | squish::kColourRangeFit);
        benchmark::ClobberMemory();
    }
    state.counters["Mtexel/s"] =
        benchmark::Counter((double)kTexels * kTexels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FrontierTraceOurs)->Name("FrontierTrace/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontierTraceGdal)->Name("FrontierTrace/gdal")->Unit(benchmark::kMillisecond);
BENCHMARK(ExploredAlphaOurs)->Name("ExploredAlpha/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ExploredAlphaSquish)->Name("ExploredAlpha/squish")->Unit(benchmark::kMillisecond);

// Composite models, no peer (no library combines these files): the skeleton and eight part
// files of a figure read from a warm scratch archive and merged into one geometry, the records
// deleted again after each composite so that every one starts from the files. Reported as the
// median of three runs: the time of one composite in milliseconds, and the peak heap of one (and
// its time) measured once after the runs.
//
// Composite/ours/8parts: a 16-bone chain; each part a 21 x 21 vertex grid (800 triangles) on two
// bones of its own, its edge columns welded to its neighbours' (21 seam keys a join).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Bench/BenchArchive.h"
#include "Bench/BenchHeap.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 PARTS = 8, BONES = 16, GRID = 21;
constexpr u32 SKELETON_ID = 0x60, FIRST_PART_ID = 0x61;

MpGeoset GridPart(u32 part) {
    MpGeoset g;
    for (u32 y = 0; y < GRID; ++y)
        for (u32 x = 0; x < GRID; ++x) {
            g.positions.insert(g.positions.end(), {(float)(part * (GRID - 1) + x), (float)y, 0.0f});
            g.normals.insert(g.normals.end(), {0.0f, 0.0f, 1.0f});
            g.uvs.insert(g.uvs.end(), {(float)x / (GRID - 1), (float)y / (GRID - 1)});
        }
    g.texSets = 1;
    for (u32 y = 0; y + 1 < GRID; ++y)
        for (u32 x = 0; x + 1 < GRID; ++x) {
            const u16 a = (u16)(y * GRID + x), b = (u16)(a + 1), c = (u16)(a + GRID), d = (u16)(c + 1);
            g.indexes.insert(g.indexes.end(), {a, b, d, a, d, c});
        }
    // The lower half on the part's first bone, the upper half on its second.
    const u16 half = (u16)(GRID * (GRID / 2));
    g.groupCounts = {half, (u16)(GRID * GRID - half)};
    g.groupValues = {1, 1};
    g.transforms = {(u8)(2 * part), (u8)(2 * part + 1)};
    // Seams in rising vertex order: the left column joins the part before, the right the next.
    for (u32 y = 0; y < GRID; ++y)
        for (u32 x : {0u, GRID - 1}) {
            if ((x == 0 && part == 0) || (x != 0 && part + 1 == PARTS))
                continue;
            const u32 join = x == 0 ? part - 1 : part;
            std::array<u8, 12> rec{};
            const MpBytes w = MpWords({y * GRID + x, 0x1000 + join, y});
            std::copy(w.begin(), w.end(), rec.begin());
            g.kept.push_back(rec);
        }
    return g;
}

// A scratch archive holding the skeleton and the parts expanded.
struct CompositeArchive {
    BenchArchive scratch{"compositebench"};
    HArchive archive = scratch.Get();
    CompositeArchive() {
        if (!archive)
            return;
        std::vector<u32> parents(BONES);
        for (u32 i = 0; i < BONES; ++i)
            parents[i] = i;  // each bone the child of the one before
        auto put = [](u32 id, const MpModel& m) {
            const MpBytes packed = MpPackModel(m);
            MdlBloat(id, (u32)packed.size(), packed.data(), nullptr);
        };
        put(SKELETON_ID, MpCompositeSkeleton(parents));
        for (u32 p = 0; p < PARTS; ++p)
            put(FIRST_PART_ID + p, MpCompositePart({GridPart(p)}, {}, {0}));
    }
};

// One composite: the files read, the parts merged, every record deleted. False when the parts
// did not merge into one geoset.
bool OneComposite() {
    char16_t name[FILE_ID_MAX_PATH];
    FilePathFromId(SKELETON_ID, name);
    CModelSkeleton* skel = nullptr;
    ModelLoadFiles(name, nullptr, &skel, nullptr);
    std::vector<CModelGeometry*> parts(PARTS);
    for (u32 p = 0; p < PARTS; ++p) {
        FilePathFromId(FIRST_PART_ID + p, name);
        ModelLoadFiles(name, &parts[p], nullptr, nullptr);
    }
    CModelGeometry* geom = new CModelGeometry;
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    u32 flags[PARTS];
    const bool merged = MdlCombineGeometry(geom, PARTS, parts.data(), skel, blits, flags) && geom->m_geoCount == 1;
    delete geom;
    ModelFileTake(skel);
    ModelFileRelease(skel);
    for (CModelGeometry* p : parts) {
        ModelFileTake(p);
        ModelFileRelease(p);
    }
    ModelFileDeleteUnused();
    return merged;
}

void CompositeOurs(benchmark::State& state) {
    // The run's own archive, the default one while it lasts (see ModelLoad's benchmark).
    const CompositeArchive scratch;
    if (!scratch.archive) {
        state.SkipWithError("no scratch archive");
        return;
    }
    for (auto _ : state)
        if (!OneComposite()) {
            state.SkipWithError("the parts did not merge");
            break;
        }
    const auto start = std::chrono::steady_clock::now();
    BenchHeapBegin();
    OneComposite();
    state.counters["peak_heap"] = (double)BenchHeapPeak();
    state.counters["ms_measured_one"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BENCHMARK(CompositeOurs)->Name("Composite/ours/8parts")->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

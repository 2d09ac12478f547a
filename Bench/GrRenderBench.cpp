// Draw batching: our per-sort-order comparator sorts and batch writer against a baseline that
// packs one 64-bit key per draw, sorts them with std::sort and writes the batches in one pass.
// Both write the same bytes. 10,000 submodels over 64 shaders and 512 collages, per sort type
// and mixed, with lights off or split into batches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrModules.h"

namespace {

constexpr u32 kSubmodels = 10000;
constexpr u32 kShaders = 64;
constexpr u32 kCollages = 512;
constexpr u32 kLightSplit = 97;  // every 97th light selection fails

u32 DiscardEntry(u32, u32, const void*) {
    return 0;
}

u32 s_lightCalls;
bool SplitLights(u32, const void*, const void*, const CGrBound&, bool, u32* mask, u32* used) {
    *mask = 1;
    *used |= 1;
    return ++s_lightCalls % kLightSplit != 0;
}

// Mode 0: sort order 2 (type 1); 1: order 5 (type 2); 2: order 13 (type 3); 3: mixed.
std::vector<GrSubmodelRecord> MakeRecords(u32 mode, bool lights) {
    std::mt19937 rng(5);
    std::vector<float> depths(kSubmodels);
    for (u32 i = 0; i < kSubmodels; ++i)
        depths[i] = (float)i * 0.5f + 1;
    std::shuffle(depths.begin(), depths.end(), rng);
    std::vector<GrSubmodelRecord> recs(kSubmodels);
    for (u32 i = 0; i < kSubmodels; ++i) {
        GrSubmodelRecord& r = recs[i];
        r = {};
        static const u32 orders[3] = {2, 5, 13};
        r.sortOrder = mode < 3 ? orders[mode] : 1 + rng() % 16;
        r.depth = depths[i];  // distinct: every order is fully determined
        r.shaderId = rng() % kShaders;
        r.collageId = rng() % kCollages;
        r.viewId = i;
        r.modelId = i;
        r.submodel = rng() % 4;
        r.dynasetId = 0xFFFFFFFF;
        r.geosetId = rng() % 1000;
        r.color = rng();
        r.materialFlags = (rng() % 8 == 0) ? GR_MATERIAL_HALF_COLOR : 0;
        r.shaderFlags = lights ? GR_SHADER_LIT : 0;
    }
    return recs;
}

void Put(std::vector<u8>& out, size_t at, u32 v) {
    std::memcpy(out.data() + at, &v, 4);
}

// The baseline: nearest depths, one key per draw, std::sort, one writing pass.
struct Baseline {
    std::vector<float> shaderDepth = std::vector<float>(kShaders), collageDepth = std::vector<float>(kCollages);
    std::vector<u64> keys;
    std::vector<u8> out;

    // The rank of each id by (nearest depth, id).
    static void Rank(const std::vector<float>& depth, u32* rank) {
        std::vector<u32> ids(depth.size());
        for (u32 i = 0; i < ids.size(); ++i)
            ids[i] = i;
        std::sort(ids.begin(), ids.end(), [&](u32 a, u32 b) { return depth[a] != depth[b] ? depth[a] < depth[b] : a < b; });
        for (u32 i = 0; i < ids.size(); ++i)
            rank[ids[i]] = i;
    }

    void Run(std::vector<GrSubmodelRecord>& recs) {
        std::fill(shaderDepth.begin(), shaderDepth.end(), 1e30f);
        std::fill(collageDepth.begin(), collageDepth.end(), 1e30f);
        for (const GrSubmodelRecord& r : recs) {
            shaderDepth[r.shaderId] = std::min(shaderDepth[r.shaderId], r.depth);
            collageDepth[r.collageId] = std::min(collageDepth[r.collageId], r.depth);
        }
        // Type 1 orders shaders and collages by nearest depth, then id: ranks fit in the key.
        u32 shaderRank[kShaders], collageRank[kCollages];
        Rank(shaderDepth, shaderRank);
        Rank(collageDepth, collageRank);
        keys.resize(recs.size());
        for (u32 i = 0; i < recs.size(); ++i) {
            const GrSubmodelRecord& r = recs[i];
            u64 k = (u64)r.sortOrder << 59;
            switch (GrSortGetType(r.sortOrder)) {
                case 1:
                    k |= (u64)shaderRank[r.shaderId] << 40 | (u64)collageRank[r.collageId] << 30;
                    break;
                case 2: {
                    u32 bits;
                    std::memcpy(&bits, &r.depth, 4);  // positive: the bits order like the values
                    k |= (u64)(~bits) << 14;          // farther first
                    break;
                }
                default:
                    k |= (u64)r.shaderId << 40 | (u64)r.collageId << 30;
                    break;
            }
            // The low 14 bits carry the view id, which here is also the record's index.
            keys[i] = k | r.viewId;
        }
        std::sort(keys.begin(), keys.end());
        out.resize(0);
        size_t header = 0;
        u32 total = 0, lastShader = 0, lastCollage = 0, sequence = 0, lastOrder = 0, used = 0;
        bool open = false;
        for (size_t n = 0; n < keys.size(); ++n) {
            GrSubmodelRecord& r = recs[keys[n] & 0x3FFF];
            u32 lightSet = 0;
            if (r.shaderFlags & GR_SHADER_LIT) {
                u32 mask = 0;
                const bool ok = GrModules().lightSelect(1, r.lightZone, r.lightZone2, r.bound, true, &mask, &used);
                if (!ok && open) {
                    Put(out, header + 12, total);
                    open = false;
                    used = 0;
                    mask = 0;
                    GrModules().lightSelect(1, r.lightZone, r.lightZone2, r.bound, true, &mask, &used);
                }
                lightSet = mask;
            }
            if (!open) {
                header = out.size();
                out.resize(header + 16);
                Put(out, header, 16);
                Put(out, header + 4, DDI_CMD_DRAW_BATCH);
                Put(out, header + 8, 0);
                total = 16;
                open = true;
                lastShader = lastCollage = 0xFFFFFFFF;
                sequence = lastOrder = 0;
            }
            size_t at = out.size();
            if (r.shaderId != lastShader) {
                out.resize(at + 16);
                Put(out, at, 16), Put(out, at + 4, DDI_CMD_BATCH_SHADER), Put(out, at + 8, r.shaderId);
                Put(out, at + 12, r.shaderFlags);
                at += 16, total += 16, lastShader = r.shaderId;
            }
            if (r.collageId != lastCollage) {
                out.resize(at + 16);
                float d = collageDepth[r.collageId];
                u32 bits;
                std::memcpy(&bits, &d, 4);
                Put(out, at, 16), Put(out, at + 4, DDI_CMD_BATCH_COLLAGE), Put(out, at + 8, r.collageId);
                Put(out, at + 12, bits);
                at += 16, total += 16, lastCollage = r.collageId;
            }
            if (r.sortOrder != lastOrder || GrSortGetType(r.sortOrder) == 2)
                ++sequence;
            lastOrder = r.sortOrder;
            out.resize(at + DDI_SIZE_DRAW);
            const u32 color = (r.materialFlags & GR_MATERIAL_HALF_COLOR) ? (r.color >> 1) & 0x7F7F7F7F : r.color;
            const u32 words[10] = {DDI_SIZE_DRAW, DDI_CMD_DRAW_GEOSET, r.modelId, r.submodel, r.geosetId,
                                   r.viewId,      r.materialFlags,     color,     sequence,   lightSet};
            std::memcpy(out.data() + at, words, sizeof words);
            std::memset(out.data() + at + 40, 0, 12);
            total += DDI_SIZE_DRAW;
        }
        if (open)
            Put(out, header + 12, total);
    }
};

struct Fixture {
    HGrDevice device = nullptr;
    Fixture() {
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, DiscardEntry);
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        GrDeviceClear(device, 0, nullptr);
        GrDeviceFlushQueues(device);
    }
    ~Fixture() { GrDeviceDestroy(device); }

    // Ours: returns the bytes of queue 2 for comparison, leaving the queue empty.
    std::vector<u8> Ours(std::vector<GrSubmodelRecord>& recs, bool keep) {
        GrSortLists& lists = GrRenderGetLists();
        for (auto& l : lists)
            l.Truncate(0);
        for (GrSubmodelRecord& r : recs)
            lists[r.sortOrder].Add(&r);
        GrDeviceRenderLists(device, lists, 0);
        std::vector<u8> bytes;
        if (keep) {
            u32 n = 0;
            const u8* p = GrDeviceGetQueueBytes(device, 2, &n);
            bytes.assign(p, p + n);
        }
        GrDeviceFlushQueues(device);
        return bytes;
    }
};

// The lights' procedure in the graphics module table; null gives the empty module's back.
void SetLightSelect(decltype(GrModuleProcs::lightSelect) proc) {
    GrModuleProcs procs = GrModules();
    procs.lightSelect = proc;
    GrSetModuleProcs(&procs);
}

void SetLights(bool split) {
    s_lightCalls = 0;
    SetLightSelect(split ? SplitLights : nullptr);
}

void RenderModelsOurs(benchmark::State& state) {
    const u32 mode = (u32)state.range(0);
    const bool lights = state.range(1);
    Fixture f;
    std::vector<GrSubmodelRecord> recs = MakeRecords(mode, lights);
    SetLights(lights);
    const std::vector<u8> ours = f.Ours(recs, true);
    Baseline base;
    SetLights(lights);
    base.Run(recs);
    if (ours != base.out) {
        size_t at = 0;
        while (at < ours.size() && at < base.out.size() && ours[at] == base.out[at])
            ++at;
        std::fprintf(stderr, "sizes %zu %zu, first difference at byte %zu\n", ours.size(), base.out.size(), at);
        state.SkipWithError("the two sides wrote different bytes");
        return;
    }
    for (auto _ : state) {
        SetLights(lights);
        f.Ours(recs, false);
    }
    state.counters["draws_per_ms"] =
        benchmark::Counter((double)kSubmodels * state.iterations() / 1000, benchmark::Counter::kIsRate);
    state.counters["bytes_per_draw"] = (double)ours.size() / kSubmodels;
    SetLightSelect(nullptr);
}

void RenderModelsStdSort(benchmark::State& state) {
    const u32 mode = (u32)state.range(0);
    const bool lights = state.range(1);
    std::vector<GrSubmodelRecord> recs = MakeRecords(mode, lights);
    Baseline base;
    for (auto _ : state) {
        SetLights(lights);
        base.Run(recs);
        benchmark::DoNotOptimize(base.out.data());
    }
    state.counters["draws_per_ms"] =
        benchmark::Counter((double)kSubmodels * state.iterations() / 1000, benchmark::Counter::kIsRate);
    state.counters["bytes_per_draw"] = (double)base.out.size() / kSubmodels;
    SetLightSelect(nullptr);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int mode = 0; mode < 4; ++mode)
        for (int lights = 0; lights < 2; ++lights)
            b->Args({mode, lights});
    b->ArgNames({"sort", "lights"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(RenderModelsOurs)->Name("RenderModels/ours")->Apply(Args);
BENCHMARK(RenderModelsStdSort)->Name("RenderModels/stdsort")->Apply(Args);

}  // namespace

// Draw batching: our per-sort-order comparator sorts and batch writer against a baseline that
// packs one 64-bit key per draw, sorts them with std::sort and writes the batches in one pass.
// 10,000 submodels over 64 shaders and 512 collages, per sort type and mixed, unlit or lit by
// the light module: each lit model lies in one of 12 zones of 3 directional lights, so that a
// batch ends when its models' lights need more than the 32 slots. Both sides write the same
// batches; as a light keeps its slot from earlier runs, the two may number the slots of the
// same lights differently, so each draw's lights are compared as the set of lights sent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Bench/BenchDevice.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrRender.h"

namespace {

constexpr u32 kSubmodels = 10000;
constexpr u32 kShaders = 64;
constexpr u32 kCollages = 512;
constexpr u32 kZones = 12;
constexpr u32 kLightsPerZone = 3;

// The lit scene's zones of directional lights; each light's colour is distinct.
struct LightScene {
    std::vector<HGrLightZone> zones;
    std::vector<HGrLight> lights;
    std::vector<const void*> zoneObjects;

    LightScene() {
        for (u32 z = 0; z < kZones; ++z) {
            zones.push_back(GrLightZoneCreate(GR_LIGHT_ZONE_NO_GLOBAL));
            zoneObjects.push_back(HandleLookup(zones.back(), GR_LIGHT_ZONE_KEY));
            for (u32 k = 0; k < kLightsPerZone; ++k) {
                const u8 color[3] = {(u8)lights.size(), (u8)z, 200};
                lights.push_back(GrLightCreate(zones.back(), GR_LIGHT_DIRECTIONAL, color, 255.0f));
                GrLightSetDirection(lights.back(), {0.2f * (float)k, 0, -1}, false);
            }
        }
    }
    ~LightScene() {
        for (HGrLight l : lights)
            HandleClose(l);
        for (HGrLightZone z : zones)
            HandleClose(z);
    }
};

// Mode 0: sort order 2 (type 1); 1: order 5 (type 2); 2: order 13 (type 3); 3: mixed.
std::vector<GrSubmodelRecord> MakeRecords(u32 mode, const LightScene* lights) {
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
        r.lightZone = lights ? lights->zoneObjects[rng() % kZones] : nullptr;
    }
    return recs;
}

void Put(std::vector<u8>& out, size_t at, u32 v) {
    std::memcpy(out.data() + at, &v, 4);
}

// The light commands (29) the light module sent for a stream, with the number of draws the
// stream held when they were sent.
struct SentLights {
    std::vector<std::pair<size_t, std::vector<u8>>> commands;
};

// The baseline: nearest depths, one key per draw, std::sort, one writing pass. The light module
// sends its commands to the device's queue 2 as it does for ours.
struct Baseline {
    HGrDevice device = nullptr;
    SentLights* sent = nullptr;  // when set, what each light selection sent
    u32 draws = 0;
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

    bool Select(const GrSubmodelRecord& r, u32* mask, u32* used) {
        u32 before = 0;
        if (sent)
            GrDeviceGetQueueBytes(device, 2, &before);
        const bool ok = GrModules().lightSelect(GrDeviceGetId(device), r.lightZone, r.lightZone2, r.bound, true, mask, used);
        if (sent) {
            u32 after = 0;
            const u8* q = GrDeviceGetQueueBytes(device, 2, &after);
            for (u32 at = before; at < after;) {
                u32 size;
                std::memcpy(&size, q + at, 4);
                sent->commands.emplace_back(draws, std::vector<u8>(q + at, q + at + size));
                at += size;
            }
        }
        return ok;
    }

    void Run(std::vector<GrSubmodelRecord>& recs) {
        // A frame starts with no light in a slot.
        GrModules().lightResetSlots();
        draws = 0;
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
                const bool ok = Select(r, &mask, &used);
                if (!ok && open) {
                    Put(out, header + 12, total);
                    open = false;
                    used = 0;
                    mask = 0;
                    Select(r, &mask, &used);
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
            ++draws;
        }
        if (open)
            Put(out, header + 12, total);
        // The light commands went to the device; the next run starts from an empty queue.
        GrDeviceFlushQueues(device);
    }
};

u32 Word(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// A stream of batches in a form both sides agree on: the batches' bytes with each draw's light
// mask cleared, and each draw's lights as the set of light commands whose slots the mask names.
struct Canonical {
    std::vector<u8> batches;
    std::vector<std::vector<std::string>> lights;
    std::string slots[GR_LIGHT_SLOTS];
    u32 draws = 0;

    // A light command: the slot now holds that light (its parameters name it).
    void Light(const u8* cmd) { slots[Word(cmd + 8) % GR_LIGHT_SLOTS].assign((const char*)cmd + 12, Word(cmd) - 12); }

    // One batch command, its total at +12; lights sent before the nth draw come from `at`.
    void Batch(const u8* cmd, const SentLights* sent, size_t* next) {
        const u32 total = Word(cmd + 12);
        const size_t start = batches.size();
        batches.insert(batches.end(), cmd, cmd + total);
        for (u32 at = DDI_SIZE_BATCH_HEADER; at < total; at += Word(cmd + at)) {
            if (Word(cmd + at + 4) != DDI_CMD_DRAW_GEOSET)
                continue;
            for (; sent && *next < sent->commands.size() && sent->commands[*next].first <= draws; ++*next)
                Light(sent->commands[*next].second.data());
            const u32 mask = Word(cmd + at + 36);
            std::vector<std::string> set;
            for (u32 b = 0; b < GR_LIGHT_SLOTS; ++b)
                if (mask & (1u << b))
                    set.push_back(slots[b]);
            std::sort(set.begin(), set.end());
            lights.push_back(std::move(set));
            std::memset(batches.data() + start + at + 36, 0, 4);
            ++draws;
        }
    }

    bool operator==(const Canonical& o) const { return batches == o.batches && lights == o.lights; }
};

// Ours: queue 2 holds the light commands and the batches in the order they were written.
Canonical FromQueue(const std::vector<u8>& bytes) {
    Canonical c;
    for (size_t at = 0; at < bytes.size();) {
        if (Word(&bytes[at + 4]) == DDI_CMD_LIGHT) {
            c.Light(&bytes[at]);
            at += Word(&bytes[at]);
        } else {
            c.Batch(&bytes[at], nullptr, nullptr);
            at += Word(&bytes[at + 12]);  // a batch's total
        }
    }
    return c;
}

// The baseline: its batches, and the light commands it sent by draw.
Canonical FromBaseline(const std::vector<u8>& bytes, const SentLights& sent) {
    Canonical c;
    size_t next = 0;
    for (size_t at = 0; at < bytes.size(); at += Word(&bytes[at + 12]))
        c.Batch(&bytes[at], &sent, &next);
    return c;
}

struct Fixture {
    BenchNullDevice null{0};
    HGrDevice device = null.Get();
    Fixture() {
        GrDeviceClear(device, 0, nullptr);
        GrDeviceFlushQueues(device);
    }

    // Ours: returns the bytes of queue 2 for comparison, leaving the queue empty.
    std::vector<u8> Ours(std::vector<GrSubmodelRecord>& recs, bool keep) {
        GrModules().lightResetSlots();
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

// The light module in the graphics module table, or the empty module's procedures.
void UseLights(bool real) {
    GrModuleProcs procs = GrModules();
    procs.lightSelect = real ? GrLightSelect : nullptr;
    procs.lightResetSlots = real ? GrLightResetSlots : nullptr;
    procs.lightEndFrame = real ? GrLightEndFrame : nullptr;
    GrSetModuleProcs(&procs);
}

void RenderModelsOurs(benchmark::State& state) {
    const u32 mode = (u32)state.range(0);
    const bool lit = state.range(1);
    UseLights(lit);
    Fixture f;
    {
        LightScene scene;
        std::vector<GrSubmodelRecord> recs = MakeRecords(mode, lit ? &scene : nullptr);
        const std::vector<u8> ours = f.Ours(recs, true);
        Baseline base;
        base.device = f.device;
        SentLights sent;
        base.sent = &sent;
        base.Run(recs);
        const Canonical a = FromQueue(ours), b = FromBaseline(base.out, sent);
        if (!(a == b)) {
            size_t at = 0;
            while (at < a.batches.size() && at < b.batches.size() && a.batches[at] == b.batches[at])
                ++at;
            size_t draw = 0;
            while (draw < a.lights.size() && draw < b.lights.size() && a.lights[draw] == b.lights[draw])
                ++draw;
            std::fprintf(stderr, "sizes %zu %zu, first difference at byte %zu; draws %zu %zu, lights differ at %zu\n",
                         a.batches.size(), b.batches.size(), at, a.lights.size(), b.lights.size(), draw);
            state.SkipWithError("the two sides wrote different batches");
            UseLights(false);
            return;
        }
        for (auto _ : state)
            f.Ours(recs, false);
        state.counters["draws_per_ms"] =
            benchmark::Counter((double)kSubmodels * state.iterations() / 1000, benchmark::Counter::kIsRate);
        state.counters["bytes_per_draw"] = (double)a.batches.size() / kSubmodels;  // light commands aside
    }
    UseLights(false);
}

void RenderModelsStdSort(benchmark::State& state) {
    const u32 mode = (u32)state.range(0);
    const bool lit = state.range(1);
    UseLights(lit);
    Fixture f;
    {
        LightScene scene;
        std::vector<GrSubmodelRecord> recs = MakeRecords(mode, lit ? &scene : nullptr);
        Baseline base;
        base.device = f.device;
        for (auto _ : state) {
            base.Run(recs);
            benchmark::DoNotOptimize(base.out.data());
        }
        state.counters["draws_per_ms"] =
            benchmark::Counter((double)kSubmodels * state.iterations() / 1000, benchmark::Counter::kIsRate);
        state.counters["bytes_per_draw"] = (double)base.out.size() / kSubmodels;
    }
    UseLights(false);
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

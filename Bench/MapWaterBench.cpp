// The water, the fireworks and the shore, no peer (no library does this work), on a device whose
// back end discards what it is sent: the water's whole build at technique 4 (procedural
// textures, programs, material and disc) and one frame of it (level, transforms, constants), one
// fireworks update with 19 emitters alive over 2,000 particles, and a move of the shore's window
// across a cell border that releases one column of cells and builds one over 2,000 points.
#include <benchmark/benchmark.h>

#include "Bench/BenchDevice.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Shore/Shore.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

MapWaterParams Technique4() {
    MapWaterParams p{};
    p.level = 50, p.radius = 33941.0f;
    const f32 surface[9] = {10, 2, 1, 1.5f, 3, 4, 1, 1, 0.25f};
    for (u32 i = 0; i < 9; ++i)
        p.surface[i] = surface[i];
    p.wind[0] = 0.6f, p.wind[1] = 0.8f;
    p.absorptionColor[3] = 128, p.patternColor[3] = 100;
    return p;
}

// A device of a 1,024 x 768 screen with 256 MiB and the capabilities of technique 4.
void Metrics(HGrDevice device) {
    if (GrDeviceGetMode(device) == GR_MODE_NONE)
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    const u32 mode = GrDeviceGetMode(device);
    GrDeviceSetMetric(device, mode, GR_METRIC_WIDTH, 1024);
    GrDeviceSetMetric(device, mode, GR_METRIC_HEIGHT, 768);
    GrDeviceSetMetric(device, mode, GR_METRIC_VIDEO_MEMORY, 256u << 20);
    GrDeviceSetMetric(device, mode, GR_METRIC_CAPS, 0x80000 | 0x8000 | 0x800000 | 0x200);
}

constexpr f32 TARGET[3] = {100, 200, 0}, SUN[3] = {0.6f, 0, -0.8f};
constexpr u8 SUN_COLOR[3] = {40, 80, 200};

void MapWaterBuild(benchmark::State& state) {
    BenchNullDevice device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT);
    Metrics(device.Get());
    CMapWater* water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Technique4();
    for (auto _ : state) {
        MapWaterSetPatternTexture(water, u"");
        MapWaterUpdate(water, 0.016f, TARGET, SUN, SUN_COLOR, p);
        benchmark::DoNotOptimize(water->model);
    }
    state.counters["technique"] = water->technique;
    MapWaterDestroy(water);
}

void MapWaterFrame(benchmark::State& state) {
    BenchNullDevice device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT);
    Metrics(device.Get());
    CMapWater* water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Technique4();
    MapWaterUpdate(water, 0.016f, TARGET, SUN, SUN_COLOR, p);
    for (auto _ : state)
        benchmark::DoNotOptimize(MapWaterUpdate(water, 0.016f, TARGET, SUN, SUN_COLOR, p));
    state.counters["technique"] = water->technique;
    MapWaterDestroy(water);
}

// An emitter that lives for ever and adds nothing.
class CStill : public CEnvFireworkEmitter {
public:
    using CEnvFireworkEmitter::CEnvFireworkEmitter;
    u32 Update(f32) override { return 1; }
};

void EnvFireworksUpdate19(benchmark::State& state) {
    BenchNullDevice device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT);
    CEnvFireworks* show = EnvFireworksCreate({{nullptr, nullptr, nullptr, nullptr}, nullptr, nullptr, 0});
    for (u32 i = 0; i < 19; ++i)
        show->emitters.push_back(std::make_unique<CStill>(show));
    const f32 view[3] = {0.6f, 0.8f, 0}, target[3] = {0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& set : show->particles)
            set.clear();
        for (u32 i = 0; i < 2000; ++i) {
            EnvFireworkParticle p{};
            p.position[0] = (f32)i, p.position[2] = -5000;
            p.velocity[1] = 100, p.life = 2, p.startSize = 100, p.endSize = 500;
            p.color = 0xffff8000, p.fadeIn = 0.1f, p.fadeOut = 0.3f;
            EnvFireworksAddParticle(show, i % 3, p, i == 0);
        }
        state.ResumeTiming();
        EnvFireworksUpdate(show, 0.016f, target, view);
        benchmark::DoNotOptimize(show->particles[0].data());
    }
    EnvFireworksDestroy(show);
}

// A map of 20 x 20 cells whose window columns 5 and 15 (rows 5 to 14) hold a chain of 200
// points in each cell; the camera crosses the border between cells 10 and 11 and back, so that
// every move releases one of the columns and builds the other: 10 strips over 2,000 points.
void ShoreWindowMove(benchmark::State& state) {
    constexpr f32 CELL = 3072;
    BenchNullDevice device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT);
    std::vector<CbMapShoreChain> chains;
    for (u32 column : {5u, 15u})
        for (u32 row = 5; row < 15; ++row) {
            CbMapShoreChain c{0, 0, 1, 0.5f, {}, 0};
            for (u32 i = 0; i < 200; ++i)
                c.points.push_back({(f32)column * CELL + 100 + (f32)i * 14, (f32)row * CELL + 1500 + (i % 2 ? 40.0f : 0)});
            chains.push_back(c);
        }
    const std::string data = CbMapShoreData(chains);
    const std::u16string names = std::u16string(u"surf.dds") + u'\0' + u'\0';
    CShore* shore = ShrImport({0, 0, 20 * CELL, 20 * CELL}, (u32)data.size(), data.data(), names.c_str());
    const f32 left[3] = {10.5f * CELL, 10.5f * CELL, -500}, right[3] = {11.5f * CELL, 10.5f * CELL, -500};
    ShrUpdate(shore, 0, 0, left);
    bool atRight = false;
    for (auto _ : state) {
        atRight = !atRight;
        ShrUpdate(shore, 0, 0, atRight ? right : left);
        benchmark::DoNotOptimize(shore);
    }
    ShrDestroy(shore);
}

}  // namespace

BENCHMARK(MapWaterBuild)->Name("MapWaterBuild/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(MapWaterFrame)->Name("MapWaterFrame/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(EnvFireworksUpdate19)->Name("EnvFireworksUpdate19/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShoreWindowMove)->Name("ShoreWindowMove/ours")->Unit(benchmark::kMicrosecond);

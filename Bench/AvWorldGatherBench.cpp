// A frame of the world's marks on the real back end over Mesa, without a peer (the figure is the
// time a frame takes). On the flat ground of a default map lie 200 footprints (scale 1, any
// facing, over 6,000 units square), 50 blades sweep their streaks round (a quarter turn a
// second, segments living half a second) and 32 walls 20 tall stand in an 8 x 4 grid 100 units
// apart, each with a projected shadow (shadow mode 4: 32 textures of 256 x 256). A frame, as the
// game view runs it: the prints' chunks around the camera gathered, the streaks updated and
// gathered, every shadow faded, fitted, rendered from the sun and copied into its overlay, the
// map's overlays gathered, and all of it drawn into a 512 x 512 frame seen from above.
// Counters: the models drawn a frame, the shadows rendered a frame, the prints' vertices kept,
// the streaks living.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchGl.h"
#include "Bench/BenchSmoke.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvShadow.h"
#include "Kx/AgentView/AvStreak.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 PRINTS = 200, STREAKS = 50, SHADOWS = 32, SIDE = 512, SEED = 10445;
constexpr u32 FILE_WALL = 0xC62, FILE_BLADE = 0xC52;
constexpr f32 FRAME = 1.0f / 60;
// The prints' square, inside the map's rectangle and the 2 x 2 print chunks about its middle.
constexpr f32 PRINT_SPAN = 6000;
// Streak class 10: a solid colour, segments living 0.5 s.
constexpr u32 STREAK_CLASS = 10;
constexpr f32 STREAK_SECONDS = 30;
constexpr u32 SHADOW_MODE = 4;
constexpr f32 WALL_HALF_WIDTH = 5, WALL_HEIGHT = 20, WALL_SPACING = 100;
constexpr u32 CLEAR = 0xFF808080;

HModel CreateModel(u32 fileId, const f32 at[3]) {
    char16_t name[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, name);
    return ModelCreate(name, at, 2);
}

class Marks {
public:
    Marks() {
        if (!m_gl.Archive())
            return;
        for (const auto& [id, model] : {std::pair{FILE_WALL, MpSampleWall(WALL_HALF_WIDTH, WALL_HEIGHT)}, std::pair{FILE_BLADE, MpSampleBlade()}}) {
            const MpBytes packed = MpPackModel(model);
            MdlBloat(id, (u32)packed.size(), packed.data(), nullptr);
        }
        m_device = m_gl.Start(SIDE, SIDE, 0);
        if (!m_device)
            return;
        MapVisResetCache();
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * 4, 3072.0f * 4}, &progress));
        if (!MapGetCurrent())
            return;
        m_procs.prefShadowQuality = [] { return SHADOW_MODE; };
        m_procs.mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = -3072, rect[2] = rect[3] = 3072; };
        AvSetModuleProcs(&m_procs);
        const f32 eye[3] = {0, 0, -500}, target[3] = {0, 1, 0};
        AvSetCamera(eye, target);

        AvFootprintInit();
        std::minstd_rand random(SEED);
        std::uniform_real_distribution<f32> unit(0, 1);
        auto next = [&] { return unit(random); };
        for (u32 i = 0; i < PRINTS; ++i) {
            const f32 angle = next() * 6.2831853f;
            const f32 position[3] = {(next() - 0.5f) * PRINT_SPAN, (next() - 0.5f) * PRINT_SPAN, 0};
            const f32 direction[2] = {std::cos(angle), std::sin(angle)};
            AvFootprintAdd(AgentPoint{position[0], position[1], 0, nullptr}, position, direction, 1, (i32)(i % 2));
        }
        for (f32 x : {-1536.0f, 1536.0f})
            for (f32 y : {-1536.0f, 1536.0f}) {
                u32 vertices = 0, indices = 0;
                const u16* list = nullptr;
                if (AvFootprintChunkAt(x, y, &vertices, &list, &indices))
                    m_printVertices += vertices;
            }

        for (u32 i = 0; i < STREAKS; ++i) {
            const f32 at[3] = {-1000.0f + 400.0f * (f32)(i % 10), 600.0f + 400.0f * (f32)(i / 10), 0};
            m_blades.push_back(CreateModel(FILE_BLADE, at));
            if (!ModelIsLoaded(m_blades.back()))
                return;
        }

        AvShadowInit();
        AvShadowSetMode(SHADOW_MODE);
        for (u32 i = 0; i < SHADOWS; ++i) {
            const f32 at[3] = {WALL_SPACING * ((f32)(i % 8) - 3.5f), WALL_SPACING * ((f32)(i / 8) - 1.5f), 0};
            HModel wall = CreateModel(FILE_WALL, at);
            if (!ModelIsLoaded(wall)) {
                HandleCloseSafe(wall);
                return;
            }
            m_walls.push_back(wall);
            m_shadows.push_back(AvShadowCreate(wall, at, i == 0));
            m_shadowAt.push_back({at[0], at[1], at[2]});
        }
        m_ready = true;
    }
    ~Marks() {
        for (HShadow& shadow : m_shadows)
            HandleCloseSafe(shadow);
        AvShadowSetMode(0);
        AvShadowShutdown();
        AvStreakShutdown();
        AvFootprintShutdown();
        for (HModel& model : m_walls)
            HandleCloseSafe(model);
        for (HModel& model : m_blades)
            HandleCloseSafe(model);
        ModelFlushCache();
        if (MapGetCurrent())
            MapDestroy();
        AvSetModuleProcs(nullptr);
    }
    bool Ready() const { return m_ready; }
    u32 PrintVertices() const { return m_printVertices; }
    u32 Drawn() const { return m_drawn; }
    u32 Rendered() const { return m_rendered; }
    u32 Overlays() const { return m_overlays; }

    // One frame of the marks.
    void Frame() {
        Sweep();
        // The map's camera looks down on the walls (it sets the ground the overlays lie on).
        const f32 eye[3] = {0, -1, -500}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
        f32 direction[3];
        MapUpdate(FRAME, eye, target, up, direction);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, -500}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{-3072, -3072, 3072, 3072}, 1000);
        m_list.Truncate(0);
        AvFootprintGather(&m_list);
        if (m_list.Count())
            GrModelSetViews(m_list.Count(), m_list.Ptr());
        AvStreakUpdateAll(FRAME, &m_list);
        m_rendered = 0;
        for (u32 i = 0; i < m_shadows.size(); ++i) {
            bool rendered = false;
            AvShadowUpdate(m_shadows[i], m_walls[i], m_shadowAt[i].data(), 0, FRAME, 1, 500, &rendered);
            m_rendered += rendered;
        }
        const u32 overlays = m_list.Count();
        MapOverlaysDraw(MapGetCurrent(), 0, &m_list);
        if (m_list.Count() > overlays)
            GrModelSetViews(m_list.Count() - overlays, m_list.Ptr() + overlays);
        AvShadowTransitionFinish();
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        if (m_list.Count())
            GrDeviceRenderModels(m_device, m_list.Count(), reinterpret_cast<const void* const*>(m_list.Ptr()), 0);
        GrDeviceEndFrame(m_device);
        m_drawn = m_list.Count();
        m_overlays = m_list.Count() - overlays;
    }

private:
    // Each blade's two streak points turn about its position; an ended streak is made again.
    void Sweep() {
        m_angle += FRAME * 1.5707963f;
        for (u32 i = 0; i < m_blades.size(); ++i) {
            CModel* m = ModelFromHandle(m_blades[i]);
            m->m_flags |= MODEL_INST_POSED;
            const f32 cx = -1000.0f + 400.0f * (f32)(i % 10), cy = 600.0f + 400.0f * (f32)(i / 10);
            const f32 c = std::cos(m_angle + (f32)i), s = std::sin(m_angle + (f32)i);
            for (u32 k = 0; k < 2; ++k) {
                const f32 r = 30.0f * (f32)(k + 1);
                m->m_actionPoints[k].position[0] = cx + r * c;
                m->m_actionPoints[k].position[1] = cy + r * s;
                m->m_actionPoints[k].position[2] = -10;
            }
        }
        // Made together, the streaks end together.
        if (AvStreakCount() == 0)
            for (HModel blade : m_blades)
                AvStreakCreate(STREAK_CLASS, blade, STREAK_SECONDS, AV_STREAK_NO_HANDLE);
    }

    BenchGl m_gl{"avworldgather"};
    HGrDevice m_device = nullptr;
    AvModuleProcs m_procs{};
    std::vector<HModel> m_blades, m_walls;
    std::vector<HShadow> m_shadows;
    std::vector<std::array<f32, 3>> m_shadowAt;
    TArray<HGrModel> m_list;
    f32 m_angle = 0;
    u32 m_printVertices = 0, m_drawn = 0, m_rendered = 0, m_overlays = 0;
    bool m_ready = false;
};

void GatherFrame(benchmark::State& state) {
    Marks marks;
    if (!marks.Ready()) {
        state.SkipWithError("no GL device, map or sample models");
        return;
    }
    // A second of frames first: the shadows' rects settle and the streaks fill.
    const u32 warm = BenchSize(60u, 1u);
    for (u32 i = 0; i < warm; ++i)
        marks.Frame();
    for (auto _ : state)
        marks.Frame();
    state.counters["drawn"] = marks.Drawn();
    state.counters["shadows_rendered"] = marks.Rendered();
    state.counters["overlays"] = marks.Overlays();
    state.counters["print_vertices"] = marks.PrintVertices();
    state.counters["streaks"] = AvStreakCount();
}

}  // namespace

BENCHMARK(GatherFrame)->Name("AvWorldGather/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

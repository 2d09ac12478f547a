// The map's frame on a default map, its elements on recorders and the graphics core on the
// recording back end: the order of the update's steps and of both passes, which models each
// reflection level and water mask reflects, the listener near the target, the device's reset
// once a map, the one-shot render, and a camera that is not finite or looks at its own eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Shore/ShrInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace MapFrameTests {

namespace {

using MapTest::Elements;
using MapTest::TakeLog;
using Log = std::vector<std::string>;

const f32 EYE[3] = {100, -2000, -1500};
const f32 TARGET[3] = {100, 0, 0};
const f32 UP[3] = {0, 0, -1};

// A record the back end received at the top level of a run: the run, the type and the first two
// words, and for a draw batch the models it draws.
struct BackEndRecord {
    size_t run;
    u32 type;
    u32 words[2];
    u32 draws;
};

std::vector<BackEndRecord> BackEndRecords() {
    std::vector<BackEndRecord> out;
    const std::vector<GrRecorder::Run>& runs = GrRecorder::Runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::vector<u8>& bytes = runs[r].bytes;
        auto word = [&bytes](size_t at) {
            u32 v = 0;
            if (at + 4 <= bytes.size())
                std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        for (size_t o = 0; o + 8 <= bytes.size();) {
            const u32 size = word(o), type = word(o + 4);
            if (size < 8)
                break;
            BackEndRecord record{r, type, {word(o + 8), word(o + 12)}, 0};
            size_t next = o + size;
            if (type == DDI_CMD_DRAW_BATCH) {
                next = o + word(o + 12);
                for (size_t i = o + 16; i + 8 <= next && word(i) >= 8; i += word(i))
                    record.draws += word(i + 4) == DDI_CMD_DRAW_GEOSET || word(i + 4) == DDI_CMD_DRAW_DYNASET;
            }
            out.push_back(record);
            o = next;
        }
    }
    return out;
}

class MapFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapVisResetCache();
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * 8, 3072.0f * 8}, &progress));
        MapTest::ViewFrom(EYE, TARGET);
        // The water a thousand units over the ground: every cell in view reflects.
        Elements().waterLevel = 1000;
        MapTest::SetEnvironment();
        MapSetPref(MAP_PREF_REFLECTIONS, 2);
        TakeLog();
    }
    void TearDown() override {
        MapDestroy();
        MapSetPref(MAP_PREF_REFLECTIONS, 2);
        MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    }
    void Update(const f32 eye[3] = EYE, const f32 target[3] = TARGET) {
        f32 direction[3];
        MapUpdate(0.02f, eye, target, UP, direction);
    }

    MapTest::RecorderScope m_recorders;
    MapTest::GraphicsCore m_core;
    GrFake::ScopedDevice m_device;
    MapTest::ElementScope m_elements;
};

}  // namespace

TEST_F(MapFrameTest, UpdateRunsItsStepsInOrder) {
    Update();
    // The environment (with the water's step), the shore, the visibility grid (reading the water
    // level), the device's reset before the light, the terrain with its step, props, zones, the
    // listener.
    const Log first = {"mapWaterUpdate",
                       "terrain 1",
                       "propsUpdate",
                       "znUpdate",
                       "sndSetListener",
                       "sndUpdate"};
    EXPECT_EQ(first, TakeLog());
    // The shore is lit as the terrain is, by the default environment's sun (b 0x80 at 0.8) and
    // ambient light (b 0xFF at 0.7): b = floor(255 (128 x 0.8 / 255 dz + 0.7)).
    f32 sun[3];
    EnvGetLightDirection(MapGetCurrent()->environment, sun);
    const f32 blue = std::floor(255 * (128 * 0.8f / 255 * sun[2] + 0.7f));
    EXPECT_EQ((u32)std::clamp(blue, 0.0f, 255.0f), (u32)MapGetCurrent()->shore->color[0]);
    // A camera cell away: the grid changed, so the terrain runs no step this frame.
    const f32 moved[3] = {EYE[0] + 800, EYE[1], EYE[2]};
    auto terrainStep = [] {
        const Log log = TakeLog();
        const auto at = std::find_if(log.begin(), log.end(), [](const std::string& s) { return !s.rfind("terrain", 0); });
        return at == log.end() ? std::string() : *at;
    };
    Update(moved);
    EXPECT_EQ("terrain 0", terrainStep());
    Update(moved);
    EXPECT_EQ("terrain 1", terrainStep());
}

TEST_F(MapFrameTest, PassesVisitTheirElementsInOrder) {
    Update();
    TakeLog();
    const HGrModel agent = MapTest::Model("agent");
    MapDrawReflection(0.02f, 1, &agent);
    EXPECT_EQ((Log{"propsDraw 1 impostors 0", "znDraw 1", "waterRenderReflection"}), TakeLog());
    EXPECT_EQ((std::vector<std::string>{"agent", "props1", "zones1", "terrain", "sky"}), Elements().reflected);
    EXPECT_EQ(0u, MapGetCurrent()->renderModels.Count());

    TArray<HGrModel> models, extra;
    u32 clear = 0, color = 0;
    MapDraw(0.02f, &models, &extra, &clear, &color);
    // The sky and the water lit by the sun's zone, the default zone after.
    EXPECT_EQ((Log{"propsDraw 0 impostors 0", "znDraw 0", "pathGetDrawModels", "waterDraw",
                   "lightZoneSetCurrent", "lightZoneResetCurrent"}),
              TakeLog());
    EXPECT_EQ((std::vector<std::string>{"props0", "zones0", "terrain", "path", "sky", "water"}),
              MapTest::Names(models));
    // The haze's bytes b, g, r as 0xAARRGGBB.
    EXPECT_EQ(1u, clear);
    EXPECT_EQ(0xFF302010u, color);
}

// Which models the reflection gets at each level and with each of the environment's water
// flags: agents with flag 1, props and ground cover with flag 2 (both from level 2 on), the
// terrain with flag 4 from level 1 on, everything at level 3.
TEST_F(MapFrameTest, ReflectionLevelsAndWaterFlagsChooseTheModels) {
    Update();
    const HGrModel agent = MapTest::Model("agent");
    for (u32 level = 0; level < 4; ++level)
        for (u32 flags = 0; flags < 8; ++flags)
            for (u32 extras = 0; extras < 2; ++extras) {
                MapSetPref(MAP_PREF_REFLECTIONS, level);
                Elements().waterFlags = flags;
                MapTest::SetEnvironment();
                Elements().reflected.clear();
                MapDrawReflection(0, extras, &agent);
                std::vector<std::string> expected;
                if (level >= 2 && extras && ((flags & 1) || level == 3))
                    expected.push_back("agent");
                if (level >= 2 && ((flags & 2) || level == 3))
                    expected.insert(expected.end(), {"props1", "zones1"});
                if ((level >= 1 && (flags & 4)) || level == 3)
                    expected.push_back("terrain");
                expected.push_back("sky");  // at every level
                EXPECT_EQ(expected, Elements().reflected) << "level " << level << " flags " << flags << " extras " << extras;
            }
}

TEST_F(MapFrameTest, WithNoCellInTheReflectionNothingIsReflectedOrCleared) {
    Elements().waterLevel = -1000;  // under all of the ground
    MapTest::SetEnvironment();
    Update();
    EXPECT_FALSE(MapGetCurrent()->drawFlags & MAP_DRAW_WATER);
    TakeLog();
    MapDrawReflection(0, 0, nullptr);
    EXPECT_EQ(Log{}, TakeLog());
    TArray<HGrModel> models;
    u32 clear = 7, color = 0x12345678;
    MapDraw(0, &models, nullptr, &clear, &color);
    EXPECT_EQ((std::vector<std::string>{"props0", "zones0", "terrain", "path", "sky"}), MapTest::Names(models));
    EXPECT_EQ(0u, clear);
    EXPECT_EQ(0x12345678u, color);
    // Reflections off in the environment: no pass either.
    Elements().waterLevel = 1000;
    Elements().reflect = 0;
    MapTest::SetEnvironment();
    Update();
    TakeLog();
    MapDrawReflection(0, 0, nullptr);
    EXPECT_EQ(Log{}, TakeLog());
}

TEST_F(MapFrameTest, TheListenerStaysWithin360UnitsOfTheTarget) {
    struct Case {
        f32 eye[3];
        bool paused;
        f32 expected[3];
    } cases[] = {
        {{100, -2000, -1500}, false, {100, -288, -216}},  // 2,500 away: 360 back along the line
        {{100, -300, 0}, false, {100, -300, 0}},          // within reach: the eye
        {{100, -2000, -1500}, true, {100, -2000, -1500}},  // paused: the eye
    };
    for (const Case& c : cases) {
        if (c.paused)
            MapPause();
        Update(c.eye);
        for (u32 i = 0; i < 3; ++i)  // the direction's length is taken with the fast square root
            EXPECT_NEAR(c.expected[i], Elements().listener[i], 3.0f) << i;
        MapResume();
    }
}

TEST_F(MapFrameTest, TheDeviceIsResetOnceAMap) {
    const u32 before = GrDeviceGetResetCount(nullptr);
    Update();
    Update();
    Update();
    EXPECT_EQ(before + 1, GrDeviceGetResetCount(nullptr));
    MapDestroy();
    MsProgress progress;
    PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * 8, 3072.0f * 8}, &progress));
    Update();
    Update();
    EXPECT_EQ(before + 2, GrDeviceGetResetCount(nullptr));
}

TEST_F(MapFrameTest, RenderOnceLeavesTheMapAsItWas) {
    Update();
    CMap* map = MapGetCurrent();
    const u32 drawFlags = map->drawFlags;
    const i32 impostors = ModelImpostorSuppressCount();
    TakeLog();
    const f32 eye[3] = {-400, 900, -700}, target[3] = {-400, 1500, 0};
    HGrTexture renderTarget = GrTextureCreateRenderTarget(Coord2u{64, 32}, 0);
    ASSERT_TRUE(renderTarget);
    for (HGrTexture into : {renderTarget, (HGrTexture) nullptr}) {
        MapRenderOnce(eye, target, UP, into);
        const Log log = TakeLog();
        EXPECT_EQ(2, std::count(log.begin(), log.end(), "mapWaterUpdate"));
        // Impostors held off while the map's models were gathered, and given back after.
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "propsDraw 0 impostors " + std::to_string(impostors + 1)));
        EXPECT_EQ(impostors, ModelImpostorSuppressCount());
        EXPECT_EQ(0, ModelWaitSuspendCount());
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(EYE[i], map->eye[i]);
            EXPECT_EQ(TARGET[i], map->target[i]);
            EXPECT_EQ(UP[i], map->up[i]);
        }
        EXPECT_EQ(drawFlags, map->drawFlags);
        EXPECT_EQ(0u, map->renderModels.Count());
        EXPECT_TRUE(map->updateFlags & MAP_UPDATED);
    }
    HandleClose(renderTarget);
}

// What the back end gets from a one-shot render. Into a render target: the target set with
// depth, colour and depth cleared with the haze colour (alpha 0xFF) whether or not the water
// asked for a clear, the map's models drawn, all of it flushed before the back buffer is set
// again. Without one: the post-processing's clear (of colour too only when the water is in view)
// and its draw of the same models, flushed before the call returns. With the water in view the
// main pass draws the props', zones' and terrain's models, the path's and the water (the map's
// shore has no chains); without it no water.
TEST_F(MapFrameTest, RenderOnceHandsTheBackEndItsClearAndDraw) {
    // Nearly straight down onto the recorders' quads (10 units a side at the origin), so that the
    // main view and the sky's view, moved over the origin, both take them in.
    const f32 eye[3] = {5, 0, -700}, target[3] = {5, 10, 0};
    const u32 haze = 0xFF302010;  // the environment's bytes 10 20 30, then alpha
    HGrTexture renderTarget = GrTextureCreateRenderTarget(Coord2u{64, 32}, 0);
    ASSERT_TRUE(renderTarget);
    const struct {
        f32 waterLevel;
        u32 models;
        u32 postProcClear;
    } cases[] = {{1000, 4, GR_CLEAR_COLOR | GR_CLEAR_DEPTH}, {-100000, 3, GR_CLEAR_DEPTH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waterLevel);
        Elements().waterLevel = c.waterLevel;
        MapTest::SetEnvironment();
        Update();
        GrDeviceFlushQueues(m_device.Get());
        // Beside the elements' quads, one draw for each chunk the terrain shows that the view's
        // culling keeps: at least the one under the eye.
        TArray<HGrModel> chunks;
        TrnGetModels(MapGetCurrent()->terrain, 0, &chunks);
        auto expectDrawn = [&](u32 drawn) {
            EXPECT_GT(drawn, c.models);
            EXPECT_LE(drawn, c.models + chunks.Count());
        };

        GrRecorder::Clear();
        MapRenderOnce(eye, target, UP, renderTarget);
        std::vector<BackEndRecord> records = BackEndRecords();
        auto set = std::find_if(records.begin(), records.end(),
                                [](const BackEndRecord& r) { return r.type == DDI_CMD_RENDER_TARGET; });
        ASSERT_NE(set, records.end());
        EXPECT_NE(0u, set->words[0]);
        EXPECT_EQ(1u, set->words[1]);
        auto clear = std::find_if(set, records.end(), [](const BackEndRecord& r) { return r.type == DDI_CMD_CLEAR; });
        ASSERT_NE(clear, records.end());
        EXPECT_EQ(set->run, clear->run);
        EXPECT_EQ(u32(GR_CLEAR_COLOR | GR_CLEAR_DEPTH), clear->words[0]);
        EXPECT_EQ(haze, clear->words[1]);
        auto back = std::find_if(clear, records.end(),
                                 [](const BackEndRecord& r) { return r.type == DDI_CMD_RENDER_TARGET; });
        ASSERT_NE(back, records.end());
        EXPECT_NE(set->words[0], back->words[0]);
        u32 drawn = 0;
        for (auto r = clear; r != back; ++r) {
            drawn += r->draws;
            if (r->type == DDI_CMD_DRAW_BATCH) {
                EXPECT_LT(r->run, back->run) << "drawn after the flush";
            }
        }
        expectDrawn(drawn);
        EXPECT_EQ(1, std::count_if(records.begin(), records.end(),
                                   [](const BackEndRecord& r) { return r.type == DDI_CMD_CLEAR; }));

        GrRecorder::Clear();
        MapRenderOnce(eye, target, UP, nullptr);
        records = BackEndRecords();
        clear = std::find_if(records.begin(), records.end(),
                             [](const BackEndRecord& r) { return r.type == DDI_CMD_CLEAR; });
        ASSERT_NE(clear, records.end());
        EXPECT_EQ(c.postProcClear, clear->words[0]);
        EXPECT_EQ(haze, clear->words[1]);
        drawn = 0;
        for (auto r = clear; r != records.end(); ++r)
            drawn += r->draws;
        expectDrawn(drawn);
    }
    HandleClose(renderTarget);
}

TEST_F(MapFrameTest, ACameraThatIsNotFiniteKeepsTheLastOne) {
    Update();
    MapTest::LogCapture log;
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const f32 bad[][3] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
    for (const auto& b : bad) {
        f32 direction[3];
        MapUpdate(0, b, TARGET, UP, direction);
        MapUpdate(0, EYE, b, UP, direction);
        MapUpdate(0, EYE, TARGET, b, direction);
        const CMap* map = MapGetCurrent();
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(EYE[i], map->eye[i]);
            EXPECT_EQ(TARGET[i], map->target[i]);
            EXPECT_TRUE(std::isfinite(direction[i]));
        }
    }
    EXPECT_EQ(1u, log.Count(u"not finite"));
}

TEST_F(MapFrameTest, AnEyeOnItsTargetKeepsTheLastDirection) {
    f32 direction[3];
    const f32 at[3] = {300, 300, -50};
    MapUpdate(0, at, at, UP, direction);
    EXPECT_EQ(0.0f, direction[0]);
    EXPECT_EQ(1.0f, direction[1]);
    EXPECT_EQ(0.0f, direction[2]);
    const f32 east[3] = {1300, 300, -50};
    MapUpdate(0, at, east, UP, direction);
    EXPECT_NEAR(1.0f, direction[0], 0.01f);
    MapUpdate(0, east, east, UP, direction);
    EXPECT_NEAR(1.0f, direction[0], 0.01f);
    EXPECT_EQ(0.0f, direction[1]);
}

}  // namespace MapFrameTests

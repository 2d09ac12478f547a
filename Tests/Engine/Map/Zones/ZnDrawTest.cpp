// Zone drawing on the fake device: the normal pass leaves props at their level's draw range,
// the reflection pass draws them, and a large prop between the camera and its focus fades to
// 0.2 after its hold time and comes back after its delay, never for level 1 and never while
// the zones are paused, keep-visible and short props never. The models are the model system's
// stand-in for a file it cannot read: a cylinder of radius 36 from z 0 up to z -72; the props
// of a packed model the archive holds show that the opacity goes to the model only on change
// and that the reflection pass after the normal one steps their animation by 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"

namespace ZnTests {

namespace {

using namespace IZones;

constexpr f32 STEP = 0.125f;  // seconds a frame, exact in binary

class ZnDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWireGraphicsCore();
        MapVisSetAllVisible();
        const MapRect rect = {0, 0, 6144, 6144};
        DataSpec spec;
        LayerSpec tall, low;
        tall.pattern = low.pattern = 4;
        tall.radius = 20;  // level 2
        tall.models = {u"Models\\tall.mdl"};
        low.radius = 10;  // level 1
        low.models = {u"Models\\low.mdl"};
        spec.defs.push_back({1, {tall, low}});
        spec.zones = {{1, 0, 65535, Rect(-100, -100, 6244, 6244)}};
        const std::string bloated = Bloat(rect, spec);
        const std::u16string names = Names(spec);
        m_zones = ZnLoad(rect, 0, (u32)bloated.size(), bloated.data(), names.c_str());
        ASSERT_NE(nullptr, m_zones);
        for (const char16_t* name : {u"Models\\tall.mdl", u"Models\\low.mdl"}) {
            auto entry = std::make_unique<InstanceModel>();
            entry->name = name;
            entry->height = 100;
            m_zones->instanceModels[FoldName(name)] = std::move(entry);
        }
    }
    void TearDown() override {
        if (m_zones)
            ZnDestroy(m_zones);
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }

    void Look(const f32 eye[3], const f32 focus[3]) { ZnUpdate(m_zones, eye, focus); }

    void Frame(u32 frame) {
        TArray<HGrModel> models;
        ZnDraw(m_zones, 0, STEP, 1, frame, &models);
    }

    // The stored prop of the level nearest the point.
    Prop* Near(u32 level, f32 x, f32 y) {
        Prop* best = nullptr;
        f32 bestD = INFINITY;
        const ChunkRect& a = m_zones->map.levels[level].active;
        for (i32 cy = a.y0; cy < a.y1; ++cy) {
            for (i32 cx = a.x0; cx < a.x1; ++cx) {
                u32 count, slots;
                const Prop* props = ZnGetChunkProps(&m_zones->map, level, cx, cy, &count, &slots);
                for (u32 k = 0; k < count; ++k) {
                    const f32 d = std::hypot(props[k].position[0] - x, props[k].position[1] - y);
                    if (d < bestD)
                        bestD = d, best = const_cast<Prop*>(props + k);
                }
            }
        }
        return best;
    }

    CZones* m_zones = nullptr;
};

TEST_F(ZnDrawTest, NormalPassLeavesPropsAtTheirDrawRange) {
    const f32 eye0[3] = {3000, 3000, -100}, focus0[3] = {3100, 3000, 0};
    Look(eye0, focus0);
    Prop* prop = Near(2, 6000, 3000);
    ASSERT_NE(nullptr, prop);
    EXPECT_EQ(7296.0f, LevelDrawRange(1, 2));
    const f32 eye[3] = {prop->position[0] - 7296, prop->position[1], -100};
    const f32 focus[3] = {eye[0] + 100, eye[1], 0};
    Look(eye, focus);
    Frame(5);
    EXPECT_NE(5u, prop->frame);  // exactly at the range: not drawn
    TArray<HGrModel> models;
    ZnDraw(m_zones, 1, STEP, 1, 5, &models);
    EXPECT_EQ(5u, prop->frame);  // the reflection draws every listed prop

    const f32 nearer[3] = {eye[0] + 1, eye[1], -100};
    Look(nearer, focus);
    Frame(6);
    EXPECT_EQ(6u, prop->frame);
}

TEST_F(ZnDrawTest, PropHidingTheFocusFadesAfterItsHoldAndComesBack) {
    const f32 start[3] = {3000, 3000, -100}, startFocus[3] = {3100, 3000, 0};
    Look(start, startFocus);
    Prop* tall = Near(2, 3000, 3000);
    ASSERT_NE(nullptr, tall);
    // The camera 500 units before the prop, looking through it at z -36.
    const f32 eye[3] = {tall->position[0] - 500, tall->position[1], -36};
    const f32 focus[3] = {tall->position[0] + 300, tall->position[1], -36};
    Look(eye, focus);
    u32 frame = 10;
    for (u32 k = 0; k < 12; ++k)
        Frame(++frame);
    EXPECT_EQ(1.0f, tall->opacity);  // 1.5 s held
    EXPECT_EQ(0.0f, tall->hold);
    const f32 fading[4] = {0.75f, 0.5f, 0.25f, 0.2f};  // 2 a second, down to 0.2 in 0.4 s
    for (f32 expected : fading) {
        Frame(++frame);
        EXPECT_EQ(expected, tall->opacity);
    }
    Frame(++frame);
    EXPECT_EQ(0.2f, tall->opacity);

    const f32 away[3] = {tall->position[0] - 500, tall->position[1] + 400, -36};
    const f32 awayFocus[3] = {tall->position[0] + 300, tall->position[1] + 400, -36};
    Look(away, awayFocus);
    for (u32 k = 0; k < 4; ++k) {  // 0.5 s before it returns
        Frame(++frame);
        EXPECT_EQ(0.2f, tall->opacity);
    }
    Frame(++frame);
    EXPECT_EQ(0.7f, tall->opacity);  // 4 a second
    Frame(++frame);
    EXPECT_EQ(1.0f, tall->opacity);
    EXPECT_EQ(1.5f, tall->hold);
}

TEST_F(ZnDrawTest, LevelOnePropsAndPausedZonesNeverHide) {
    const f32 start[3] = {3000, 3000, -100}, startFocus[3] = {3100, 3000, 0};
    Look(start, startFocus);
    Prop* low = Near(1, 3000, 3000);
    ASSERT_NE(nullptr, low);
    const f32 eye[3] = {low->position[0] - 500, low->position[1], -36};
    const f32 focus[3] = {low->position[0] + 300, low->position[1], -36};
    Look(eye, focus);
    u32 frame = 0;
    for (u32 k = 0; k < 30; ++k)
        Frame(++frame);
    EXPECT_EQ(1.0f, low->opacity);

    Prop* tall = Near(2, low->position[0], low->position[1]);
    const f32 eye2[3] = {tall->position[0] - 500, tall->position[1], -36};
    const f32 focus2[3] = {tall->position[0] + 300, tall->position[1], -36};
    Look(eye2, focus2);
    for (u32 k = 0; k < 20; ++k)
        Frame(++frame);
    EXPECT_EQ(0.2f, tall->opacity);
    ZnSetPaused(m_zones, 0);
    for (u32 k = 0; k < 6; ++k)
        Frame(++frame);
    EXPECT_EQ(1.0f, tall->opacity);  // back at the normal rate
    ZnSetPaused(m_zones, 1);
}

// Keep-visible models and models of 36 units or less never hide the focus.
TEST_F(ZnDrawTest, KeepVisibleAndShortPropsNeverHide) {
    const f32 start[3] = {3000, 3000, -100}, startFocus[3] = {3100, 3000, 0};
    Look(start, startFocus);
    InstanceModel* entry = m_zones->instanceModels[FoldName(u"Models\\tall.mdl")].get();
    Prop* tall = Near(2, 3000, 3000);
    ASSERT_NE(nullptr, tall);
    const f32 eye[3] = {tall->position[0] - 500, tall->position[1], -36};
    const f32 focus[3] = {tall->position[0] + 300, tall->position[1], -36};
    Look(eye, focus);
    u32 frame = 0;
    const struct {
        u32 keepVisible;
        f32 height;
    } cases[] = {{1, 100}, {0, 36}};
    for (const auto& c : cases) {
        entry->keepVisible = c.keepVisible;
        entry->height = c.height;
        for (u32 k = 0; k < 20; ++k)
            Frame(++frame);
        EXPECT_EQ(1.0f, tall->opacity) << c.keepVisible << " " << c.height;
    }
    // Hiding again once neither holds.
    entry->keepVisible = 0;
    entry->height = 100;
    for (u32 k = 0; k < 13; ++k)  // the hold, then the first step of the fade
        Frame(++frame);
    EXPECT_EQ(0.75f, tall->opacity);
}

// The export walk re-creates the windows' props: a draw right after it lists the new ones, as
// does a draw before any update.
TEST_F(ZnDrawTest, DrawAfterTheExportWalkListsTheNewProps) {
    TArray<HGrModel> models;
    ZnDraw(m_zones, 0, STEP, 1, 1, &models);  // before the first update: nothing to draw
    EXPECT_EQ(0u, models.Count());
    const f32 eye[3] = {3000, 3000, -100}, focus[3] = {3100, 3000, 0};
    Look(eye, focus);
    TArray<ZnPlacement> placements;
    ZnGetPlacements(m_zones, 1, false, &placements);
    ZnDraw(m_zones, 0, STEP, 1, 2, &models);
    ASSERT_GT(m_zones->map.drawProps[0].Count(), 0u);
    for (const Prop* prop : m_zones->map.drawProps[0]) {
        ASSERT_NE(nullptr, prop->model);
        ASSERT_GT(prop->mipLevel, 0u);
    }
    EXPECT_GT(models.Count(), 0u);
}

// Props of a packed model the archive holds (the sample effect model: one sequence of a second),
// at level 2 over the same map.
class ZnDrawLoadedTest : public ZnDrawTest {
protected:
    void SetUp() override {
        MainWireGraphicsCore();
        MapVisSetAllVisible();
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(PROP_FILE, MdlLoadTest::Str(MpPackModel(MpSampleEffect(1, 100000))));
        const MapRect rect = {0, 0, 6144, 6144};
        DataSpec spec;
        LayerSpec tall;
        tall.pattern = 4;
        tall.radius = 20;  // level 2
        tall.models = {MdlLoadTest::ArchivePath(PROP_FILE)};
        spec.defs.push_back({1, {tall}});
        spec.zones = {{1, 0, 65535, Rect(-100, -100, 6244, 6244)}};
        const std::string bloated = Bloat(rect, spec);
        const std::u16string names = Names(spec);
        m_zones = ZnLoad(rect, 0, (u32)bloated.size(), bloated.data(), names.c_str());
        ASSERT_NE(nullptr, m_zones);
    }
    void TearDown() override {
        ZnDrawTest::TearDown();
        m_zones = nullptr;
        ModelFlushCache();
    }
    static constexpr u32 PROP_FILE = 0x2E01;
    GrFake::ScopedDevice m_device;
    TestSupport::TestArchive m_archive;
};

// The opacity goes to the model only when it changes: an opacity set on the model in between
// stays while the prop's does not move, and the prop's next change replaces it.
TEST_F(ZnDrawLoadedTest, TheOpacityGoesToTheModelOnlyOnChange) {
    const f32 start[3] = {3000, 3000, -100}, startFocus[3] = {3100, 3000, 0};
    Look(start, startFocus);
    Prop* prop = Near(2, 3000, 3000);
    ASSERT_NE(nullptr, prop);
    ASSERT_NE(nullptr, prop->model);
    ASSERT_TRUE(ModelIsLoaded(prop->model));
    const f32 g = LevelDrawRange(1, 2), s = prop->layer->fadeStart;
    ASSERT_LT(s, g);
    // Halfway into the fade band, looking away from the prop.
    const auto at = [&](f32 d) {
        const f32 eye[3] = {prop->position[0] - d, prop->position[1], -100};
        const f32 focus[3] = {eye[0] - 100, eye[1], 0};
        Look(eye, focus);
    };
    at((g + s) / 2);
    Frame(1);
    EXPECT_FLOAT_EQ(0.5f, prop->opacity);
    EXPECT_EQ(MathRoundU(prop->opacity * 255), ModelGetTargetOpacity(prop->model));
    ModelSetOpacity(prop->model, 77);
    Frame(2);
    Frame(3);
    EXPECT_EQ(77u, ModelGetTargetOpacity(prop->model));
    at(s + (g - s) / 4);
    Frame(4);
    EXPECT_FLOAT_EQ(0.75f, prop->opacity);
    EXPECT_EQ(MathRoundU(prop->opacity * 255), ModelGetTargetOpacity(prop->model));
}

// A frame's first pass steps each prop's animation by the elapsed time at the prop's rate (one
// of 1, 1.01, 0.99 and 1.005); the reflection pass of the same frame steps it by 0, and steps it
// when it is the first pass of a frame.
TEST_F(ZnDrawLoadedTest, TheReflectionPassStepsZeroAfterTheNormalPass) {
    const f32 start[3] = {3000, 3000, -100}, startFocus[3] = {3100, 3000, 0};
    Look(start, startFocus);
    Prop* prop = Near(2, 3000, 3000);
    ASSERT_NE(nullptr, prop);
    ASSERT_TRUE(ModelIsLoaded(prop->model));
    const ModelSeqState& seq = ModelFromHandle(prop->model)->m_seq;
    ASSERT_NE(nullptr, seq.seq);
    const auto stepped = [](i32 ticks) {
        for (f32 rate : {1.0f, 1.01f, 0.99f, 1.005f})
            if (std::abs((f32)ticks - STEP * 100000 * rate) <= 1)
                return true;
        return false;
    };
    i32 tick = seq.tick;
    Frame(1);
    EXPECT_TRUE(stepped(seq.tick - tick)) << seq.tick - tick;
    tick = seq.tick;
    TArray<HGrModel> models;
    ZnDraw(m_zones, 1, STEP, 1, 1, &models);
    EXPECT_EQ(tick, seq.tick);
    ZnDraw(m_zones, 1, STEP, 1, 2, &models);
    EXPECT_TRUE(stepped(seq.tick - tick)) << seq.tick - tick;
}

}  // namespace

}  // namespace ZnTests

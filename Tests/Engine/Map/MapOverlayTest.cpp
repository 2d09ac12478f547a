// Map overlays on a default map with the terrain's decals on a recorder: geometry taken again
// only when marked or after the camera moved, the quad's turned corners, the pulse's range, the
// breathing and turning texture against their formulas, and the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Model/MdlApi.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"

namespace MapOverlayTests {

namespace {

using MapTest::Elements;

const f32 EYE[3] = {100, -2000, -1500}, TARGET[3] = {100, 0, 0}, UP[3] = {0, 0, -1};

// The positions (x, y, z, one after another) of a decal geoset, or of an overlay model's.
std::vector<f32> Positions(const CIGrIdObject* object) {
    const CGrGeoset* geoset = dynamic_cast<const CGrGeoset*>(object);
    std::vector<f32> out;
    if (!geoset)
        return out;
    const GrGeosetData& d = geoset->Data();
    for (u32 v = 0; v < d.vertexCount; ++v) {
        const f32* p = reinterpret_cast<const f32*>(d.vertices.Ptr() + (size_t)v * d.vertexSize);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

std::vector<f32> DecalOf(HGrModel model) {
    return Positions(GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0));
}

// The heights of the whole default terrain.
void SetGround(f32 z) {
    CTerrain* t = MapGetCurrent()->terrain;
    for (u32 y = 0; y <= t->dims.y; ++y)
        for (u32 x = 0; x <= t->dims.x; ++x)
            *ITerrain::GridFloat(t->mapMgr.heights, x, y) = z;
}

class MapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapVisResetCache();
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * 4, 3072.0f * 4}, &progress));
        MapTest::ViewFrom(EYE, TARGET);
        m_texture = GrTextureCreateSolidColor(0xFFFFFFFF);
        Update(EYE);
    }
    void TearDown() override {
        HandleCloseSafe(m_texture);
        MapDestroy();
    }
    void Update(const f32 eye[3]) {
        f32 direction[3];
        MapUpdate(0, eye, TARGET, UP, direction);
    }
    // Draws; the overlay models drawn.
    std::vector<HGrModel> Draw(f32 elapsed) {
        TArray<HGrModel> models;
        MapDraw(elapsed, &models, nullptr, nullptr, nullptr);
        std::vector<HGrModel> overlays;
        for (HGrModel m : models)
            if (MapTest::ModelName(m) == "?")
                overlays.push_back(m);
        return overlays;
    }
    HMapOverlay Circle(u32 flags, f32 x = 300, f32 y = 400) {
        HMapOverlay o = MapOverlayCreateCircle(50, 1, &m_texture, &flags);
        const MapPoint at{x, y, 0, nullptr};
        const f32 direction[2] = {1, 0};
        MapOverlaySetPosition(o, at, direction);
        return o;
    }

    MapTest::RecorderScope m_recorders;
    MapTest::GraphicsCore m_core;
    GrFake::ScopedDevice m_device;
    MapTest::ElementScope m_elements;
    HGrTexture m_texture = nullptr;
};

// What the pathing, the props and the altitude query were asked about an overlay on a prop, and
// what they answer: the prop under any plane is index 4 with path layer 1.
struct PropUnderOverlay {
    HModel model = nullptr;  // the props hand over a new reference (null: no model)
    std::vector<u32> planes, indices;
    std::vector<f32> radii;
};
PropUnderOverlay& PropCalls() {
    static PropUnderOverlay calls;
    return calls;
}

u32 Alpha(HGrModel model) {
    return GrModelFromHandle(model)->m_submodel[0].rec.color >> 24;
}

}  // namespace

// The ground under the overlay is raised between draws: the decal shows it only once the
// overlay was moved or the camera moved.
TEST_F(MapOverlayTest, GroundIsTakenAgainOnlyWhenMarkedOrAfterACameraMove) {
    HMapOverlay o = Circle(0);
    auto height = [&] {
        const std::vector<HGrModel> drawn = Draw(0);
        const std::vector<f32> decal = drawn.size() == 1 ? DecalOf(drawn[0]) : std::vector<f32>{};
        return decal.size() >= 3 ? decal[2] : NAN;
    };
    EXPECT_EQ(-100, height());
    SetGround(-150);
    EXPECT_EQ(-100, height());
    const f32 direction[2] = {1, 0};
    MapOverlaySetPosition(o, MapPoint{300, 400, 0, nullptr}, direction);  // the same place
    Update(EYE);                                                             // the same camera
    EXPECT_EQ(-100, height());
    MapOverlaySetPosition(o, MapPoint{310, 400, 0, nullptr}, direction);
    EXPECT_EQ(-150, height());
    SetGround(-120);
    const f32 moved[3] = {EYE[0] + 1, EYE[1], EYE[2]};
    Update(moved);
    EXPECT_EQ(-120, height());
    SetGround(-130);
    EXPECT_EQ(-120, height());
    // Hidden, or of alpha 0: not drawn.
    MapOverlayHide(o);
    EXPECT_EQ(0u, Draw(0).size());
    MapOverlayShow(o);
    const u8 clear[4] = {255, 255, 255, 0};
    MapOverlaySetColor(o, clear);
    EXPECT_EQ(0u, Draw(0).size());
    HandleClose(o);
}

// The decal is the terrain's under the corners turned a quarter around the position, not under
// the corners as given.
TEST_F(MapOverlayTest, AQuadAsksForItsCornersTurnedAroundThePosition) {
    const f32 rect[4] = {-10, -5, 300, 5};
    HMapOverlay o = MapOverlayCreate(rect, 1, &m_texture, nullptr);
    const f32 quarter[2] = {0, 1};  // a quarter turn
    MapOverlaySetPosition(o, MapPoint{100, 200, 0, nullptr}, quarter);
    const std::vector<HGrModel> drawn = Draw(0);
    ASSERT_EQ(1u, drawn.size());
    auto decal = [](const f32 corners[4][2]) {
        HGrGeoset geoset = nullptr;
        u32 key = 0, changed = 0;
        TrnQueryDecalQuad(MapGetCurrent()->terrain, corners, &geoset, &key, &changed);
        const std::vector<f32> positions = Positions(GrGeosetFromHandle(geoset));
        HandleCloseSafe(geoset);
        return positions;
    };
    const f32 turned[4][2] = {{105, 190}, {105, 500}, {95, 500}, {95, 190}};
    const f32 given[4][2] = {{90, 195}, {400, 195}, {400, 205}, {90, 205}};
    EXPECT_EQ(decal(turned), DecalOf(drawn[0]));
    EXPECT_NE(decal(given), decal(turned));
    HandleClose(o);
}

TEST_F(MapOverlayTest, OffTheTerrainNothingIsDrawn) {
    HMapOverlay o = Circle(0, -50000, -50000);
    EXPECT_EQ(0u, Draw(0).size());
    HandleClose(o);
}

// opacity = 1 - (sin(2 pi f (t + phase)) + 1) amount / 2 of the overlay's alpha.
TEST_F(MapOverlayTest, PulseAmountsSpanTheirRanges) {
    for (f32 amount : {1.0f, 0.5f}) {
        HMapOverlay o = Circle(MAP_OVERLAY_LAYER_PULSE);
        const MapOverlayParam params[] = {{0, MAP_OVERLAY_PULSE_AMOUNT, amount}, {0, MAP_OVERLAY_PULSE_FREQUENCY, 1}};
        MapOverlaySetLayerParams(o, 2, params);
        u32 lo = 255, hi = 0;
        for (u32 step = 0; step < 40; ++step) {
            const std::vector<HGrModel> drawn = Draw(0.025f);
            ASSERT_EQ(1u, drawn.size());
            lo = std::min(lo, Alpha(drawn[0]));
            hi = std::max(hi, Alpha(drawn[0]));
        }
        EXPECT_EQ(255u, hi) << amount;
        EXPECT_EQ(amount == 1.0f ? 0u : 128u, lo) << amount;
        HandleClose(o);
    }
}

// uv = T(0.5, 0.5) S(u g, v g) R(c, s) T(-centre): the centre at (0.5, 0.5), a point r to the
// east at 0.5 + (c, s) r / 2r x g for a circle of radius r.
TEST_F(MapOverlayTest, BreathingAndTurningFollowTheirFormulas) {
    HMapOverlay o = Circle(MAP_OVERLAY_LAYER_BREATHE | MAP_OVERLAY_LAYER_SPIN);
    const MapOverlayParam params[] = {{0, MAP_OVERLAY_BREATHE_AMOUNT, 0.4f},
                                      {0, MAP_OVERLAY_BREATHE_FREQUENCY, 0.5f},
                                      {0, MAP_OVERLAY_BREATHE_PHASE, 0.1f},
                                      {0, MAP_OVERLAY_SPIN_SPEED, 0.9f}};
    MapOverlaySetLayerParams(o, 4, params);
    Draw(0.3f);
    const std::vector<HGrModel> drawn = Draw(0.4f);
    ASSERT_EQ(1u, drawn.size());
    const double t = 0.7;
    const double g = 2 / (2 - (std::sin(2 * std::numbers::pi * 0.5 * (0.1 + t)) + 1) * 0.4);
    const double angle = 0.9 * t, u = 0.5 / 50 * g;
    const CGrMatrix& m = GrModelFromHandle(drawn[0])->m_texture[0];
    const GrVec3 centre = m.TransformPoint(GrVec3{300, 400, 0});
    EXPECT_NEAR(0.5, centre.x, 1e-5);
    EXPECT_NEAR(0.5, centre.y, 1e-5);
    const GrVec3 east = m.TransformPoint(GrVec3{350, 400, 0});
    EXPECT_NEAR(0.5 + std::cos(angle) * 50 * u, east.x, 1e-5);
    EXPECT_NEAR(0.5 + std::sin(angle) * 50 * u, east.y, 1e-5);
    HandleClose(o);
}

TEST_F(MapOverlayTest, TheClockRestartsWithNoOverlayLeft) {
    HMapOverlay o = Circle(0);
    Draw(1.5f);
    Draw(1.0f);
    EXPECT_DOUBLE_EQ(2.5, MapOverlaysClock(MapGetCurrent()));
    HandleClose(o);
    Draw(1.0f);
    EXPECT_DOUBLE_EQ(0, MapOverlaysClock(MapGetCurrent()));
}

// An overlay on a walkable prop: the pathing names the prop and its layer under the overlay's
// plane, the props hand over the prop's model, the altitude is asked over the overlay's radius,
// and the decal is the prop's collision layer above the path's (the path counts from 0) around
// the point: of a platform whose layer 1 is a wide triangle at z 20 and layer 2 two small ones
// at the point and two 400 units off at z -30, the two small ones (both windings, so one faces
// the downward line). The model handed over is closed again; a prop without a model leaves the
// decal as it was.
TEST_F(MapOverlayTest, OnAPropTheDecalIsThePropsUpperLayerInTheCircle) {
    using MdlLoadTest::Triangle;
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const std::vector<Triangle> low = {{{{-50, -50, 20}, {50, -50, 20}, {0, 50, 20}}}};
    std::vector<Triangle> high;
    for (int i = 0; i < 4; ++i) {
        const float x = i < 2 ? (float)(i * 20 - 10) : 400.0f + (float)i;
        high.push_back(Triangle{{{x - 5, -5, -30}, {x + 5, -5, -30}, {x, 5, -30}}});
    }
    MpModel platform = MdlLoadTest::Prop();
    MdlLoadTest::SetCollision(&platform, {MdlLoadTest::TwoSided(low), MdlLoadTest::TwoSided(high)});
    archive.Put(0xC91, MdlLoadTest::Str(MpPackModel(platform)));
    const float at[3] = {0, 0, 0};
    PropCalls() = PropUnderOverlay{};
    PropCalls().model = ModelCreateDefault(MdlLoadTest::ArchivePath(0xC91).c_str(), at);
    ASSERT_TRUE(PropCalls().model);
    const HModel model = PropCalls().model;

    MapModuleProcs p = MapProcs();
    p.pathGetProp = [](void*, u32 plane, u32* index, u32* layer) {
        PropCalls().planes.push_back(plane);
        *index = 4, *layer = 1;
        return true;
    };
    p.propsGetModel = [](void*, u32 index) -> HModel {
        PropCalls().indices.push_back(index);
        return PropCalls().model ? (HModel)HandleDuplicate(PropCalls().model) : nullptr;
    };
    p.mapQueryAltitude = [](const MapPoint*, f32 radius, f32* altitude, f32*) {
        PropCalls().radii.push_back(radius);
        *altitude = -30;
        return true;
    };
    MapSetModuleProcs(&p);

    const u32 flags = 0;
    HMapOverlay o = MapOverlayCreateCircle(30, 1, &m_texture, &flags);
    const f32 direction[2] = {1, 0};
    MapOverlaySetPosition(o, MapPoint{0, 0, 5, nullptr}, direction);
    const std::vector<HGrModel> drawn = Draw(0);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(std::vector<u32>{5}, PropCalls().planes);
    EXPECT_EQ(std::vector<u32>{4}, PropCalls().indices);
    EXPECT_EQ(std::vector<f32>{30}, PropCalls().radii);
    const CGrGeoset* decal = GrModelFromHandle(drawn[0])->m_submodel[0].geoset;
    ASSERT_TRUE(decal);
    const GrGeosetData& data = decal->Data();
    EXPECT_EQ(6u, data.vertexCount);
    for (u32 i = 0; i < data.vertexCount; ++i) {
        float z;
        std::memcpy(&z, data.vertices.Ptr() + (size_t)data.vertexSize * i + 8, 4);
        EXPECT_EQ(-30.0f, z) << i;
    }
    // A prop without a model changes nothing: the decal stays.
    PropCalls().model = nullptr;
    MapOverlaySetPosition(o, MapPoint{0, 0, 6, nullptr}, direction);
    const std::vector<HGrModel> kept = Draw(0);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(decal, GrModelFromHandle(kept[0])->m_submodel[0].geoset);
    EXPECT_EQ((std::vector<u32>{5, 6}), PropCalls().planes);
    EXPECT_EQ((std::vector<u32>{4, 4}), PropCalls().indices);
    // The overlay closed the reference it was given: ours is the last one.
    HandleClose(model);
    ModelFlushCache();
    EXPECT_EQ(0u, ModelFileCount());
    HandleClose(o);
}

}  // namespace MapOverlayTests

// The props' frame on the fake device: what the culling lists by distance and flag, the fade
// of a prop between the camera and its target against its timings, the colour table, the cube
// texture a cube-mapped prop takes from the map, and the picking of drawn props against
// hand-computed crossings. The models are the model system's stand-in for a file it cannot
// read: a cylinder of radius 36 from z 0 up to z -72.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/GrFake.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

const f32 FORWARD[3] = {0, 1, 0}, UP[3] = {0, 0, -1};
constexpr f32 FAR_AWAY = 1e9f;  // a draw distance that leaves the object's own

class PropsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWireGraphicsCore();
        MapVisSetAllVisible();
    }
    void TearDown() override {
        for (CProps* props : m_props)
            PropsDestroy(props);
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
        PropsSetDistanceScale(1);
    }
    // Props over a map of 30 x 8 cells of 1,536 units from the origin.
    CProps* Create() {
        m_props.push_back(PropsCreate({0, 0, 30 * 1536.0f, 8 * 1536.0f}));
        return m_props.back();
    }
    static Prop* Add(CProps* props, f32 x, f32 y, u32 flags = 0, f32 radius = 10) {
        const f32 position[3] = {x, y, 0};
        return PropsAddProp(props, u"no such model", position, FORWARD, UP, 1, radius, flags, nullptr, 0);
    }
    // One normal pass (frame id as given); its models.
    static TArray<HGrModel> Draw(CProps* props, u32 frame, f32 elapsed = 0) {
        TArray<HGrModel> models;
        PropsDraw(props, 0, elapsed, frame, &models, nullptr);
        return models;
    }
    static TArray<HGrModel> Reflect(CProps* props, u32 frame) {
        TArray<HGrModel> models;
        PropsDraw(props, 1, 0, frame, &models, nullptr);
        return models;
    }

    GrFake::ScopedDevice m_device;
    std::vector<CProps*> m_props;
};

// The eye stands at the centre of cell 0 of row 2; a prop at the centre of cell k lies k cells
// off.
constexpr f32 ROW_Y = 2.5f * 1536;
f32 CellX(u32 k) {
    return (k + 0.5f) * 1536;
}

TEST_F(PropsFrameTest, CullingByDistanceAndTheAlwaysFlag) {
    CProps* props = Create();
    Prop* near = Add(props, CellX(3), ROW_Y);
    Prop* edge = Add(props, CellX(14), ROW_Y);  // 21,504 units: the last cell of the reach
    Prop* beyond = Add(props, CellX(15), ROW_Y);
    Prop* always = Add(props, CellX(29), ROW_Y, PROP_FLAG_ALWAYS);
    const f32 eye[3] = {CellX(0), ROW_Y, -500}, target[3] = {CellX(0), ROW_Y + 100, 0};
    PropsUpdate(props, eye, target, FAR_AWAY);
    EXPECT_EQ(props->drawList, (std::vector<Prop*>{near, edge, always}));
    EXPECT_EQ(props->reflectList, (std::vector<Prop*>{near, edge, always}));
    const u32 drawn = Draw(props, 1).Count();
    EXPECT_EQ(drawn, near->grCount + edge->grCount + always->grCount);
    EXPECT_GT(always->grCount, 0u);
    EXPECT_NE(PropsGetModelName(props, always->index), nullptr);
    EXPECT_EQ(PropsGetModelName(props, beyond->index), nullptr);  // never seen, never made
    EXPECT_EQ(PropsGetModel(props, beyond->index), nullptr);
    EXPECT_EQ(Reflect(props, 1).Count(), near->grCount + edge->grCount + always->grCount);

    // A shorter draw distance than the object's own wins; the prop seen at any distance stays.
    PropsUpdate(props, eye, target, 5 * 1536);
    EXPECT_EQ(props->drawList, (std::vector<Prop*>{near, always}));
    // A distance that is not a number keeps the object's own.
    PropsUpdate(props, eye, target, NAN);
    EXPECT_EQ(props->drawList, (std::vector<Prop*>{near, edge, always}));
}

TEST_F(PropsFrameTest, DistanceScaleTwoCapsAtTheMaximumAndEarlierMapsKeepTheirs) {
    CProps* before = Create();
    PropsSetDistanceScale(2);
    CProps* after = Create();
    EXPECT_EQ(before->maxDistance, 21504.0f);
    EXPECT_EQ(after->maxDistance, 36864.0f);  // not 43,008
    const f32 eye[3] = {CellX(0), ROW_Y, -500}, target[3] = {CellX(0), ROW_Y + 100, 0};
    for (CProps* props : {before, after}) {
        for (u32 k : {14u, 15u, 24u, 25u})
            Add(props, CellX(k), ROW_Y);
        PropsUpdate(props, eye, target, FAR_AWAY);
    }
    EXPECT_EQ(before->drawList.size(), 1u);  // cell 14
    EXPECT_EQ(after->drawList.size(), 3u);   // cells 14, 15 and 24
}

TEST_F(PropsFrameTest, ASecondDrawOfTheSameFrameAdvancesNothing) {
    CProps* props = Create();
    Prop* prop = Add(props, CellX(1), ROW_Y);
    const f32 eye[3] = {CellX(0), ROW_Y, -500}, target[3] = {CellX(0), ROW_Y + 100, 0};
    PropsUpdate(props, eye, target, FAR_AWAY);
    Draw(props, 7, 0.5f);
    const u32 frames = props->frameCounter;
    Draw(props, 7, 0.5f);
    EXPECT_EQ(prop->lastFrameId, 7u);
    EXPECT_EQ(props->frameCounter, frames + 1);  // the pass counts, the prop's clock does not
    Reflect(props, 7);
    EXPECT_EQ(prop->lastFrameId, 7u);
}

// The fade of the stand-in cylinder (72 units tall) standing between the eye and the target,
// at 1/16 s a frame: 24 frames of delay, then 0.125 a frame down to 0.2 (the seventh frame,
// 0.4375 s); cleared, 8 frames until the delay is back at 0.5, then 0.25 a frame up to 1.
class PropsFadeTest : public PropsFrameTest {
protected:
    void SetUp() override {
        PropsFrameTest::SetUp();
        m_fade = Create();
        m_prop = Add(m_fade, 3000, 3000, 0, 40);
        View(true);
        Draw(m_fade, ++m_frame, 0);  // makes the model and reads its cylinder
        ASSERT_EQ(m_prop->modelData->radius, 36.0f);
        ASSERT_EQ(m_prop->modelData->height, 72.0f);
    }
    void View(bool blocked) {
        const f32 eye[3] = {3000, 2000, -36};
        const f32 target[3] = {blocked ? 3000.0f : 3500.0f, 4000, -36};
        PropsUpdate(m_fade, eye, target, FAR_AWAY);
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i)
            Draw(m_fade, ++m_frame, 1.0f / 16);
    }

    CProps* m_fade = nullptr;
    Prop* m_prop = nullptr;
    u32 m_frame = 0;
};

TEST_F(PropsFadeTest, ABlockingPropFadesToAFifthAndReturns) {
    Frames(24);
    EXPECT_EQ(m_prop->opacity, 1.0f);
    EXPECT_EQ(m_prop->fadeDelay, 0.0f);
    Frames(6);
    EXPECT_EQ(m_prop->opacity, 0.25f);
    Frames(1);
    EXPECT_FLOAT_EQ(m_prop->opacity, 0.2f);
    Frames(10);
    EXPECT_FLOAT_EQ(m_prop->opacity, 0.2f);  // no lower

    View(false);
    Frames(8);
    EXPECT_FLOAT_EQ(m_prop->opacity, 0.2f);
    EXPECT_EQ(m_prop->fadeDelay, 0.5f);
    Frames(3);
    EXPECT_FLOAT_EQ(m_prop->opacity, 0.95f);
    Frames(1);
    EXPECT_EQ(m_prop->opacity, 1.0f);
    EXPECT_EQ(m_prop->fadeDelay, 1.5f);
}

TEST_F(PropsFadeTest, ClearedJustAfterFadingBeganItReturnsWithinSevenTenths) {
    Frames(25);
    EXPECT_EQ(m_prop->opacity, 0.875f);
    View(false);
    u32 frames = 0;
    while (m_prop->opacity < 1 && frames < 100)
        Frames(1), ++frames;
    EXPECT_LE(frames / 16.0f, 0.5f + 0.2f);
    EXPECT_EQ(m_prop->fadeDelay, 1.5f);
}

TEST_F(PropsFadeTest, ShortModelsClassFlagAndTheSwitchNeverFade) {
    struct Case {
        const char* what;
        f32 height;
        u32 modelFlags;
        u32 fadeEnabled;
    } cases[] = {
        {"36 units tall", 36, PROP_MODEL_CYLINDER_READ, 1},
        {"class flag 0x40", 72, PROP_MODEL_CYLINDER_READ | PROP_MODEL_NO_FADE, 1},
        {"the fade switched off", 72, PROP_MODEL_CYLINDER_READ, 0},
    };
    for (const Case& c : cases) {
        m_prop->modelData->height = c.height;
        m_prop->modelData->flags = c.modelFlags;
        PropsSetFadeEnabled(m_fade, c.fadeEnabled);
        Frames(40);
        EXPECT_EQ(m_prop->opacity, 1.0f) << c.what;
        EXPECT_EQ(m_prop->fadeDelay, 1.5f) << c.what;
    }
}

TEST_F(PropsFadeTest, AnEyeOnItsTargetHidesNothing) {
    const f32 eye[3] = {3000, 2000, -36};
    PropsUpdate(m_fade, eye, eye, FAR_AWAY);
    Frames(40);
    EXPECT_EQ(m_prop->opacity, 1.0f);
    const f32 nowhere[3] = {INFINITY, 2000, -36};
    PropsUpdate(m_fade, eye, nowhere, FAR_AWAY);
    Frames(40);
    EXPECT_EQ(m_prop->opacity, 1.0f);
}

// Picking the cylinder at (3000, 3000), radius 36 (the model's) × scale 1, from z 0 up to -72.
TEST_F(PropsFadeTest, CylinderPickAgainstItsCrossings) {
    struct Case {
        f32 origin[3], direction[3], length;
        bool hit;
        f32 distance;  // horizontal, to the first crossing
    } cases[] = {
        {{2900, 3000, -36}, {1, 0, 0}, 200, true, 64},
        {{2900, 3000, -100}, {1, 0, 0}, 200, false, 0},  // over the top
        {{2900, 3000, 10}, {1, 0, 0}, 200, false, 0},    // under the base
        {{2900, 3000, -36}, {1, 0, 0}, 50, false, 0},    // short of it
        {{2900, 3000, -36}, {1, 0, 0}, 0.05f, false, 0}, // below the least length
        {{2900, 3000, -100}, {0.8f, 0, 0.6f}, 200, true, 64},  // descends into its side
    };
    for (const Case& c : cases) {
        f32 length = c.length;
        EXPECT_EQ(PropsIntersectCylinder(m_fade, 0, c.origin, c.direction, &length), c.hit);
        if (c.hit) {
            EXPECT_NEAR(length, c.distance, 1e-3f);
        }
    }
}

TEST_F(PropsFadeTest, OnlyAPropTheLastPassDrewIsPicked) {
    Prop* far = Add(m_fade, 28000, 3000, 0, 40);  // out of the reach: never drawn
    Frames(1);
    const f32 origin[3] = {3000, 2000, -36}, direction[3] = {0, 1, 0};
    f32 length = 5000;
    EXPECT_TRUE(PropsIntersectModel(m_fade, 0, origin, direction, &length));
    EXPECT_GE(length, 964 - 0.01f);  // on the cylinder, 1,000 - 36 to 1,000 + 36 ahead
    EXPECT_LE(length, 1036 + 0.01f);
    const f32 farOrigin[3] = {28000, 2000, -36};
    length = 5000;
    EXPECT_FALSE(PropsIntersectModel(m_fade, far->index, farOrigin, direction, &length));
    EXPECT_EQ(length, 5000.0f);

    // A normal pass that does not list it leaves it unpicked, though its model stays.
    const f32 elsewhere[3] = {40000, 10000, -36}, ahead[3] = {40000, 10100, -36};
    PropsUpdate(m_fade, elsewhere, ahead, FAR_AWAY);
    Frames(1);
    length = 5000;
    EXPECT_FALSE(PropsIntersectModel(m_fade, 0, origin, direction, &length));
    EXPECT_NE(PropsGetModelName(m_fade, 0), nullptr);
}

TEST_F(PropsFrameTest, EqualColoursShareAnEntry) {
    CProps* props = Create();
    for (u32 i = 0; i < 3; ++i)
        Add(props, CellX(i), ROW_Y);
    const f32 a[5] = {0.5f, 1, 0, 1, 1}, b[5] = {0.5f, 1, 0, 1, 0.75f};
    PropsSetColor(props, 0, a);
    PropsSetColor(props, 1, a);
    PropsSetColor(props, 2, b);
    EXPECT_EQ(PropsGetColorIndex(props, 0), 1u);
    EXPECT_EQ(PropsGetColorIndex(props, 1), 1u);
    EXPECT_EQ(PropsGetColorIndex(props, 2), 2u);
    PropsSetColor(props, 2, a);
    EXPECT_EQ(PropsGetColorIndex(props, 2), 1u);
    EXPECT_EQ(props->colours.size(), 3u);  // entry 0 (none) and the two colours
}

// The texels of a texture's level 0 (of a cube texture, its first face), ARGB.
std::vector<u32> Texels(const void* texture, bool cube) {
    const u32 id = IGrTextureGetId(GrTextureObject(texture));
    Coord2u dims{0, 0};
    u32 levels = 0, flags = 0;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    std::vector<u32> texels((size_t)dims.x * dims.y);
    if (cube)
        DdiTextureCubeBlt(id, 0, (u8*)texels.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
    else
        DdiTextureBlt(id, (u8*)texels.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
    return texels;
}

// A current map whose cube textures are made on the fake device, with two cube samples of
// their own colours: 0xFF112233 at (1,000, 3,840, 0) and 0xFF445566 at (9,000, 3,840, -500).
class PropsCubeMapTest : public PropsFrameTest {
protected:
    void SetUp() override {
        PropsFrameTest::SetUp();
        m_saved = MapProcs();
        MapModuleProcs p = m_saved;
        p.imageReadCube = GrImageReadCubeData;
        p.imageFreeCube = [](u8*** faces) { ImgMemFree(faces); };
        p.textureCubeCreate = GrTextureCubeCreate;
        p.textureCubeCreateSolid = GrTextureCubeCreateSolidColor;
        p.graphicsClose = HandleCloseSafe;
        p.graphicsDuplicate = [](const void* handle) -> void* { return HandleDuplicate(handle); };
        MapSetModuleProcs(&p);
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {30 * 1536.0f, 8 * 1536.0f}, &progress));
        CMap* map = MapGetCurrent();
        ASSERT_NE(map, nullptr);
        if (map->cubeMap)
            CubeMapDestroy(map->cubeMap);
        const std::string data = CbMapCubeData({{1000, ROW_Y, 0, 0, 0xFF112233}, {9000, ROW_Y, -500, 0, 0xFF445566}});
        map->cubeMap = CubeMapImport((u32)data.size(), data.data(), nullptr);
        ASSERT_NE(map->cubeMap, nullptr);
    }
    void TearDown() override {
        for (CProps* props : m_props)
            PropsDestroy(props);
        m_props.clear();
        MapDestroy();
        MapSetModuleProcs(&m_saved);
        PropsFrameTest::TearDown();
    }
    MapModuleProcs m_saved{};
};

// A prop with the cube-map flag takes the cube texture of the sample nearest to it into blit
// slot 4, a handle of its own (the map's stays when the prop goes); a prop without the flag
// has none there.
TEST_F(PropsCubeMapTest, ACubeMappedPropTakesTheNearestSampleIntoSlotFour) {
    CProps* props = Create();
    Prop* nearFirst = Add(props, CellX(2), ROW_Y, PROP_FLAG_CUBE_MAP);   // 3,840: 2,840 from the first
    Prop* nearSecond = Add(props, CellX(5), ROW_Y, PROP_FLAG_CUBE_MAP);  // 8,448: 552 off the second
    Prop* plain = Add(props, CellX(1), ROW_Y);
    const f32 eye[3] = {CellX(0), ROW_Y, -500}, target[3] = {CellX(0), ROW_Y + 100, 0};
    PropsUpdate(props, eye, target, FAR_AWAY);
    Draw(props, 1);
    struct Case {
        const Prop* prop;
        u32 texel;  // 0: the slot is empty
    } cases[] = {{nearFirst, 0xFF112233}, {nearSecond, 0xFF445566}, {plain, 0}};
    for (const Case& c : cases) {
        ASSERT_NE(c.prop->model, nullptr);
        HGrTexture slot = nullptr;
        ModelGetBlitTexture(c.prop->model, 4, &slot, nullptr);
        if (!c.texel) {
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        ASSERT_NE(slot, nullptr);
        const std::vector<u32> texels = Texels(slot, true);
        ASSERT_FALSE(texels.empty());
        for (u32 texel : texels)
            ASSERT_EQ(texel, c.texel) << std::hex << c.texel;
        HandleClose(slot);
    }

    // The props gone, the map's textures still answer.
    PropsDestroy(props);
    m_props.clear();
    const f32 atFirst[3] = {1000, ROW_Y, 0};
    EXPECT_EQ(Texels(MapFindCubeMap(atFirst), true).at(0), 0xFF112233u);
}

}  // namespace

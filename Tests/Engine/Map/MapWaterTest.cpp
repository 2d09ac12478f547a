// The water on the recording back end: its element data, the technique each set of water
// values, capability word and refused materials chooses (refusals remembered), the reflection
// target's sizes and the request for a reflection pass, the level's oscillators, the bump
// frames, the texture transforms against the formulas written out here, and the rebuilds that
// only a technique, radius, name, quality or screen change brings.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapWater.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/LogLines.h"
#include "Engine/Map/MapWaterMaterials.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbWaterMaterials.h"

namespace MapWaterTests {

constexpr u32 CAPS_ALL = 0x80000 | 0x8000 | 0x800000 | 0x200;
constexpr u32 MIB = 0x100000;
constexpr f32 TARGET[3] = {100, 200, 0};
constexpr f32 SUN[3] = {0.6f, 0, -0.8f};
constexpr u8 SUN_COLOR[3] = {40, 80, 200};

// Water values: fresnel, bump strength and specular pick the technique.
MapWaterParams Params(f32 fresnel, f32 bumpStrength, f32 specular) {
    MapWaterParams p{};
    p.level = 50;
    p.radius = 33941.0f;
    const f32 surface[9] = {10, 2, bumpStrength, 1.5f, 3, 4, fresnel, specular, 0.25f};
    std::copy(surface, surface + 9, p.surface);
    p.wind[0] = 0.6f, p.wind[1] = 0.8f;
    const u8 absorption[4] = {10, 20, 30, 128}, pattern[4] = {50, 60, 70, 100};
    std::copy(absorption, absorption + 4, p.absorptionColor);
    std::copy(pattern, pattern + 4, p.patternColor);
    return p;
}

std::u16string Names(u32 count, const char16_t* empty = nullptr) {
    std::u16string list;
    for (u32 i = 0; i < count; ++i) {
        list += empty && i == 3 ? empty : u"water/frame" + std::u16string(1, (char16_t)(u'a' + i)) + u".dds";
        list += u'\0';
    }
    list += u'\0';
    return list;
}

class MapWaterTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
        Screen(1024, 768, 256 * MIB);
        Caps(CAPS_ALL);
        GrRecorder::GetScript().onRecord = [this](u32, const u8* record) {
            if (LoadLe32(record + 4) != DDI_CMD_VALIDATE_SHADER)
                return;
            ++validations;
            const bool ok = answers.empty() || answers.front();
            if (!answers.empty())
                answers.pop_front();
            GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = ok ? 0 : 1;  // 0 accepts
        };
    }
    void TearDown() override {
        MapWaterDestroy(water);
        GrRecorder::GetScript().onRecord = nullptr;
        GrRecorder::GetScript().results.clear();
        Fixture::TearDown();
    }
    void Caps(u32 caps) { GrFake::DeviceSetMetric(Device(), GR_METRIC_CAPS, caps); }
    void Screen(u32 w, u32 h, u32 memory) {
        GrFake::DeviceSetMetric(Device(), GR_METRIC_WIDTH, w);
        GrFake::DeviceSetMetric(Device(), GR_METRIC_HEIGHT, h);
        GrFake::DeviceSetMetric(Device(), GR_METRIC_VIDEO_MEMORY, memory);
    }
    u32 Update(const MapWaterParams& p, f32 dt = 0.0f) { return MapWaterUpdate(water, dt, TARGET, SUN, SUN_COLOR, p); }
    CGrMaterial* Material() const { return GrModelFromHandle(water->model)->m_submodel[0].material; }
    std::vector<CGrMatrix> TextureTransforms() const {
        u32 count = 0;
        const CGrMatrix* m = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(water->model), &count, &m);
        return std::vector<CGrMatrix>(m, m + count);
    }

    CMapWater* water = nullptr;
    std::deque<bool> answers;  // the device's next answers to validations; then yes
    u32 validations = 0;
};

TEST_F(MapWaterTest, ElementDataGivesTheQualityAndNamesTheFrames) {
    const u8 quality1[5] = {1, 0, 0, 0, 1}, quality0[5] = {1, 0, 0, 0, 0}, version2[5] = {2, 0, 0, 0, 1};
    const struct {
        const void* data;
        u32 bytes;
        u32 quality;
    } cases[] = {{nullptr, 0, 1}, {quality1, 5, 1}, {quality0, 5, 0}, {version2, 5, 0}, {quality1, 4, 0}};
    for (const auto& c : cases) {
        CMapWater* w = MapWaterLoad(c.bytes, c.data, nullptr);
        EXPECT_EQ(c.quality, w->reflectQuality) << c.bytes;
        EXPECT_TRUE(w->noiseNames.empty());
        MapWaterDestroy(w);
    }

    const std::u16string all = Names(32);
    CMapWater* w = MapWaterLoad(5, quality1, all.c_str());
    ASSERT_EQ(32u, w->noiseNames.size());
    EXPECT_EQ(u"water/framea.dds", w->noiseNames[0]);
    EXPECT_EQ(std::u16string(u"water/frame") + (char16_t)(u'a' + 31) + u".dds", w->noiseNames[31]);
    MapWaterDestroy(w);

    // Fewer or more names, or an empty one (which ends the list early): flat frames, logged once.
    TestSupport::LogLines log;
    for (const std::u16string& list : {Names(31), Names(33), Names(32, u"")}) {
        w = MapWaterLoad(5, quality1, list.c_str());
        EXPECT_TRUE(w->noiseNames.empty());
        MapWaterDestroy(w);
    }
    EXPECT_LE(log.Count("bump frame names"), 1u);

    // The default water: quality 0, no names, no pattern.
    w = MapWaterCreateDefault();
    EXPECT_EQ(0u, w->reflectQuality);
    EXPECT_TRUE(w->noiseNames.empty() && w->patternName.empty() && w->perturbName.empty());
    MapWaterDestroy(w);
}

// Water values x capability words x refused materials: from the wanted technique downward.
TEST_F(MapWaterTest, TechniqueChoiceFallsFromTheWantedOneAndRemembersRefusals) {
    const struct {
        f32 fresnel, bump, specular;
        u32 caps;
        std::deque<bool> answers;
        u32 technique;
    } cases[] = {
        {0, 0, 0, CAPS_ALL, {}, 1},
        {0, 1, 0, CAPS_ALL, {}, 2},
        {1, 0, 0, CAPS_ALL, {}, 3},
        {1, 1, 1, CAPS_ALL, {}, 4},
        {0, 0, 1, CAPS_ALL, {}, 1},           // specular alone wants nothing more
        {1, 1, 1, 0x80000, {}, 2},            // no programs: stages only
        {1, 1, 1, 0x80000 | 0x8000, {}, 2},   // half the shader bits
        {1, 1, 1, CAPS_ALL & ~0x200u, {}, 4}, // the shader bits without program materials: the files
        {1, 0, 0, CAPS_ALL & ~0x200u, {}, 3},
        {1, 1, 1, CAPS_ALL & ~0x200u, {false}, 3},
        {1, 1, 1, 0, {}, 0},
        {1, 1, 1, CAPS_ALL, {false}, 3},
        {1, 1, 1, CAPS_ALL, {false, false}, 2},
        {1, 1, 1, CAPS_ALL, {false, false, false, false}, 0},
        {0, 1, 0, CAPS_ALL, {false}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fresnel << " " << c.bump << " " << c.specular << " caps " << c.caps
                                        << " refusals " << c.answers.size());
        Caps(c.caps);
        answers = c.answers;
        water = MapWaterLoad(0, nullptr, nullptr);
        Update(Params(c.fresnel, c.bump, c.specular));
        EXPECT_EQ(c.technique, water->technique);
        ASSERT_TRUE(water->model);
        EXPECT_TRUE(answers.empty());
        // Techniques 3 and 4 as program materials, or without their capability as the files.
        if (water->technique >= 3) {
            EXPECT_EQ(!(c.caps & 0x200), Material()->m_binary);
        }
        MapWaterDestroy(water);
        water = nullptr;
    }

    // A refusal holds for good: a rebuild tries 4 no more and validates 3 once.
    Caps(CAPS_ALL);
    answers = {false};
    water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Params(1, 1, 1);
    Update(p);
    EXPECT_EQ(3u, water->technique);
    EXPECT_EQ(0u, water->techniqueOk[4]);
    validations = 0;
    MapWaterSetPatternTexture(water, u"water/pattern.dds");
    EXPECT_EQ(MAP_WATER_REBUILD, water->technique);
    Update(p);
    EXPECT_EQ(3u, water->technique);
    EXPECT_EQ(1u, validations);
    // And the frame after asks for no build.
    Update(p);
    EXPECT_EQ(1u, validations);
}

TEST_F(MapWaterTest, TechniqueMaterialsHaveTheirPassesAndStages) {
    const struct {
        f32 fresnel, bump, specular;
        u32 technique;
        std::vector<u32> stageCounts;  // per pass, its blend stage counted
        size_t passesOfPrograms;
    } cases[] = {{0, 0, 0, 1, {3, 3}, 0}, {0, 1, 0, 2, {4, 3}, 0}, {1, 0, 0, 3, {}, 1}, {1, 1, 1, 4, {}, 2}};
    for (const auto& c : cases) {
        water = MapWaterLoad(0, nullptr, nullptr);
        Update(Params(c.fresnel, c.bump, c.specular));
        ASSERT_EQ(c.technique, water->technique);
        auto* stages = dynamic_cast<CGrStageShader*>(Material()->m_shader);
        ASSERT_TRUE(stages);
        EXPECT_EQ(c.passesOfPrograms, stages->m_pixel.size());
        if (!c.stageCounts.empty()) {
            EXPECT_EQ(c.stageCounts, stages->m_counts);
        }
        // Technique 1 holds a material per bump frame; the others only the first.
        for (u32 i = 1; i < MAP_WATER_FRAMES; ++i)
            EXPECT_EQ(c.technique == 1, water->material[i] != nullptr) << i;
        // The textures of the table: the absorption texture for 1 and 2, frames for 1, the
        // perturbation from 2, fresnel from 3, the specular highlight for 4.
        EXPECT_EQ(c.technique <= 2, water->absorptionTexture != nullptr);
        EXPECT_EQ(c.technique == 1, water->noise[0] != nullptr);
        EXPECT_EQ(c.technique >= 2, water->perturbation != nullptr);
        EXPECT_EQ(c.technique >= 3, water->fresnel != nullptr);
        EXPECT_EQ(c.technique == 4, water->specular != nullptr);
        EXPECT_TRUE(water->reflectionTarget);
        MapWaterDestroy(water);
        water = nullptr;
    }
    // Technique 0: the pattern alone, no reflection target.
    Caps(0);
    water = MapWaterLoad(0, nullptr, nullptr);
    Update(Params(1, 1, 1));
    EXPECT_EQ(0u, water->technique);
    EXPECT_TRUE(water->pattern);
    EXPECT_FALSE(water->reflectionTarget);
}

TEST_F(MapWaterTest, ReflectionSizesQualityAndScreensBelowTwo) {
    const struct {
        u32 w, h, memory, quality;
        u32 width, height;
    } cases[] = {
        {1024, 768, 256 * MIB, 0, 512, 256}, {1024, 768, 256 * MIB, 1, 1024, 512},
        {1920, 1080, 256 * MIB, 0, 512, 256}, {1920, 1080, 256 * MIB, 1, 1024, 512},
        {1024, 768, 32 * MIB, 1, 512, 256},
    };
    const u8 quality0[5] = {1, 0, 0, 0, 0};
    for (const auto& c : cases) {
        Screen(c.w, c.h, c.memory);
        water = c.quality ? MapWaterLoad(0, nullptr, nullptr) : MapWaterLoad(5, quality0, nullptr);
        Update(Params(0, 0, 0));
        EXPECT_EQ(c.width, water->reflectionWidth) << c.w << " " << c.quality << " " << c.memory;
        EXPECT_EQ(c.height, water->reflectionHeight);
        if (c.memory < 64 * MIB) {
            // Quality 0 for good: more memory later changes nothing.
            EXPECT_EQ(0u, water->reflectQuality);
            Screen(c.w, c.h, 256 * MIB);
            MapWaterSetPatternTexture(water, u"");
            Update(Params(0, 0, 0));
            EXPECT_EQ(512u, water->reflectionWidth);
        }
        MapWaterDestroy(water);
        water = nullptr;
    }

    // A screen below 2 texels a side: no target, technique 0 waiting, the wanted technique once
    // the screen has a size.
    Screen(1, 768, 256 * MIB);
    water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Params(1, 1, 1);
    EXPECT_EQ(0u, Update(p));
    EXPECT_EQ(0u, water->technique);
    EXPECT_FALSE(water->reflectionTarget);
    HGrModel first = water->model;
    Update(p);
    EXPECT_EQ(first, water->model);  // waiting builds nothing
    Screen(1024, 768, 256 * MIB);
    EXPECT_EQ(1u, Update(p));
    EXPECT_EQ(4u, water->technique);
    EXPECT_EQ(1024u, water->reflectionWidth);
}

TEST_F(MapWaterTest, VisibilityAndTheReflectionRequest) {
    water = MapWaterLoad(0, nullptr, nullptr);
    MapWaterParams p = Params(1, 1, 1);
    TArray<HGrModel> models;
    EXPECT_EQ(1u, Update(p));
    MapWaterDraw(water, &models);
    EXPECT_EQ(1u, models.Count());

    const struct {
        u8 absorptionAlpha, patternAlpha;
        u32 visible, reflection;
    } cases[] = {{0, 0, 0, 0}, {0, 100, 1, 0}, {128, 255, 1, 0}, {128, 0, 1, 1}, {128, 100, 1, 1}};
    for (const auto& c : cases) {
        p.absorptionColor[3] = c.absorptionAlpha, p.patternColor[3] = c.patternAlpha;
        EXPECT_EQ(c.reflection, Update(p)) << (u32)c.absorptionAlpha << " " << (u32)c.patternAlpha;
        EXPECT_EQ(c.visible, water->visible);
        models.SetCount(0);
        MapWaterDraw(water, &models);
        EXPECT_EQ(c.visible, models.Count());
    }
    // Technique 0 never asks for a reflection.
    MapWaterDestroy(water);
    Caps(0);
    water = MapWaterLoad(0, nullptr, nullptr);
    EXPECT_EQ(0u, Update(Params(1, 1, 1)));
}

// altitude = 2 s x swell - level, s the weighed sum of three sines at their rates.
TEST_F(MapWaterTest, TheLevelFollowsTheThreeOscillators) {
    water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Params(0, 0, 0);
    const double rates[3] = {0.28611958, 0.93360853, 2.3271058}, weights[3] = {0.75, 0.5, 0.25};
    double t = 0;
    for (f32 dt : {0.0f, 0.5f, 1.25f, 3.0f, 0.016f, 7.0f}) {
        Update(p, dt);
        t += dt;
        double s = 0;
        for (u32 i = 0; i < 3; ++i)
            s += weights[i] * std::sin(std::fmod(rates[i] * t, 2 * M_PI));
        EXPECT_NEAR(2 * s * p.surface[0] - p.level, MapWaterGetAltitude(water), 2e-3) << t;
    }
    // Without a device the level moves all the same.
    m_device.reset();
    CMapWater* alone = MapWaterLoad(0, nullptr, nullptr);
    MapWaterUpdate(alone, 1.0f, TARGET, SUN, SUN_COLOR, p);
    double s = 0;
    for (u32 i = 0; i < 3; ++i)
        s += weights[i] * std::sin(rates[i]);
    EXPECT_NEAR(2 * s * p.surface[0] - p.level, MapWaterGetAltitude(alone), 1e-3);
    EXPECT_FALSE(alone->model);
    MapWaterDestroy(alone);
    MapWaterDestroy(water);
    water = nullptr;
}

// 32 frames in 3 s: the model draws the frame's material.
TEST_F(MapWaterTest, BumpFramesSwitchThirtyTwoInThreeSeconds) {
    water = MapWaterLoad(0, nullptr, nullptr);
    MapWaterParams p = Params(0, 0, 0);
    Update(p);
    ASSERT_EQ(1u, water->technique);
    const struct {
        f32 dt;
        u32 frame;
    } steps[] = {{0.05f, 0}, {0.05f, 1}, {3.0f / 32 * 10, 11}, {3.0f, 11}, {3.0f / 32 * 21, 0}};
    for (const auto& s : steps) {
        Update(p, s.dt);
        EXPECT_EQ(s.frame, water->frame) << water->frameClock;
        EXPECT_EQ(GrMaterialFromHandle(water->material[s.frame]), Material());
    }
    // A bump scale of 0 holds the frame.
    p.surface[1] = 0;
    Update(p, 1.0f);
    EXPECT_EQ(0u, water->frame);
}

// The texture transforms take camera-space positions: the pattern and bump fixed in the world
// with their scrolls, the reflection at the projected position.
TEST_F(MapWaterTest, TextureTransformsAgainstTheirFormulas) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 50000.0f, 4.0f / 3, GR_PERSPECTIVE_VERTICAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {300, -2000, -1500}, {100, 200, 0}, {0, 0, -1});

    water = MapWaterLoad(0, nullptr, nullptr);
    const MapWaterParams p = Params(1, 1, 1);
    const f32 dt = 0.5f;
    Update(p, 0);
    Update(p, dt);
    ASSERT_EQ(4u, water->technique);
    const std::vector<CGrMatrix> t = TextureTransforms();
    ASSERT_GE(t.size(), 4u);
    auto apply = [](const CGrMatrix& m, const GrVec3& v) {
        return GrVec3{m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3],
                      m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3],
                      m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3]};
    };
    const f32 patternScroll[2] = {0.6f * dt * 0.01f * 4, 0.8f * dt * 0.01f * 4};
    const f32 bumpScroll[2] = {-0.6f * dt * 0.02f * 1.5f, -0.8f * dt * 0.02f * 1.5f};
    for (const GrVec3& world : {GrVec3{0, 0, 0}, GrVec3{1500, -700, -30}, GrVec3{-4000, 2500, -30}}) {
        GrVec3 camera = world;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &camera);
        const GrVec3 pattern = apply(t[0], camera), bump = apply(t[2], camera);
        EXPECT_NEAR(world.x * 3 * 0.00025f + patternScroll[0], pattern.x, 1e-3);
        EXPECT_NEAR(world.y * 3 * 0.00025f + patternScroll[1], pattern.y, 1e-3);
        EXPECT_NEAR(world.x * 2 * 0.0005f + bumpScroll[0], bump.x, 1e-3);
        EXPECT_NEAR(world.y * 2 * 0.0005f + bumpScroll[1], bump.y, 1e-3);
        // The reflection target at the projected position: [-1, 1] onto [0, 1].
        f32 clip[1][4] = {{camera.x, camera.y, camera.z, 1}};
        GrTransformProjectPoints(1, clip);
        const GrVec3 r = apply(t[1], camera);
        EXPECT_NEAR((clip[0][0] / clip[0][3] + 1) / 2, r.x / r.z, 1e-4);
        EXPECT_NEAR((clip[0][1] / clip[0][3] + 1) / 2, r.y / r.z, 1e-4);
    }
    // The specular highlight's centre: the sun's point mirrored in the water lands at the middle
    // of the texture.
    const f32 alt = water->altitude;
    GrVec3 sunPoint{TARGET[0] - SUN[0] * water->discRadius, TARGET[1] - SUN[1] * water->discRadius, 0};
    sunPoint.z = 2 * alt - (TARGET[2] - SUN[2] * water->discRadius);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &sunPoint);
    const GrVec3 s = apply(t[3], sunPoint);
    EXPECT_NEAR(0.5f, s.x / s.z, 1e-3);
    EXPECT_NEAR(0.5f, s.y / s.z, 1e-3);
    // The bump matrix, a scale of strength x 0.04, for the stages that perturb.
    u32 count = 0;
    const CGrMatrix* effect = nullptr;
    GrModelGetEffectTransforms(GrModelFromHandle(water->model), &count, &effect);
    ASSERT_GE(count, 4u);
    for (u32 i : {0u, 1u, 3u}) {
        EXPECT_NEAR(0.04f, effect[i].m[0][0], 1e-6) << i;
        EXPECT_NEAR(0.04f, effect[i].m[1][1], 1e-6) << i;
    }
    // The disc at the water's level.
    CGrMatrix world;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(water->model), 0, &world));
    EXPECT_FLOAT_EQ(alt, world.m[2][3]);
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}

// The programs' constants: the absorption colour (alpha clamped to 1..254) and the pattern
// colour as (red, green, blue, alpha) / 255, the fresnel value in all four, the sun's colour
// times the specular value / 255 with 1, and the perturbation matrix.
TEST_F(MapWaterTest, TheConstantsOfThePrograms) {
    water = MapWaterLoad(0, nullptr, nullptr);
    MapWaterParams p = Params(0.7f, 2, 3);
    const TArray<float>& c = GrDeviceLookup(Device())->m_constants;
    auto constant = [&](const char* name) {
        const u32 id = GrMatConstGet(name);
        EXPECT_GE(c.Count(), (id + 1) * 4) << name;
        return c.Count() >= (id + 1) * 4 ? std::vector<float>(c.Ptr() + 4 * id, c.Ptr() + 4 * id + 4)
                                         : std::vector<float>{};
    };
    auto near = [](const std::vector<float>& got, const std::vector<float>& want) {
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(want[i], got[i], 1e-6) << i;
    };
    for (u8 alpha : {(u8)128, (u8)255, (u8)0}) {
        SCOPED_TRACE((u32)alpha);
        p.absorptionColor[3] = alpha;
        Update(p);
        ASSERT_EQ(4u, water->technique);
        const f32 a = alpha == 255 ? 254 : alpha == 0 ? 1 : alpha;
        near(constant("waterAbsorption"), {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, a / 255.0f});
        near(constant("waterPattern"), {70 / 255.0f, 60 / 255.0f, 50 / 255.0f, 100 / 255.0f});
        near(constant("waterFresnel"), {0.7f, 0.7f, 0.7f, 0.7f});
        near(constant("waterSpecularColor"), {200 * 3 / 255.0f, 80 * 3 / 255.0f, 40 * 3 / 255.0f, 1});
        near(constant("waterBumpMatrix"), {2 * 0.04f, 0, 0, 2 * 0.04f});
    }
}

TEST_F(MapWaterTest, RebuildsOnlyOnATechniqueRadiusNameQualityOrScreenChange) {
    water = MapWaterLoad(0, nullptr, nullptr);
    MapWaterParams p = Params(0, 1, 0);
    Update(p);
    ASSERT_EQ(2u, water->technique);
    HGrModel model = water->model;
    auto rebuilt = [&] {
        const bool changed = water->model != model;
        model = water->model;
        return changed;
    };
    // Colours, scrolls and the swell change no build.
    p.absorptionColor[0] = 99, p.patternColor[1] = 3, p.surface[0] = 40, p.surface[3] = 9, p.wind[0] = -1;
    Update(p, 0.3f);
    EXPECT_FALSE(rebuilt());
    p.surface[6] = 1;  // fresnel: technique 3
    Update(p);
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(3u, water->technique);
    p.radius = 20000;
    Update(p);
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(20000.0f, water->discRadius);
    MapWaterSetPerturbTexture(water, u"water/perturb.dds");
    Update(p);
    EXPECT_TRUE(rebuilt());
    Screen(1920, 1080, 256 * MIB);
    Update(p);
    EXPECT_TRUE(rebuilt());
    Update(p);
    EXPECT_FALSE(rebuilt());
    // Technique 0 takes no notice of the screen.
    Caps(0);
    MapWaterSetPatternTexture(water, u"");
    Update(p);
    EXPECT_TRUE(rebuilt());
    ASSERT_EQ(0u, water->technique);
    Screen(800, 600, 256 * MIB);
    Update(p);
    EXPECT_FALSE(rebuilt());
}

// The builder's water through the map (copied by the bloat, having no bloat step): its quality
// and frame names as written; a map without the element gets the default water.
TEST(MapWaterMapTest, TheBuildersWaterReadsBackAsWritten) {
    for (u32 seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const CbMap built = CbMapBuild({.seed = seed, .fileId = 90 + seed, .terrain = false});
        CMap* map = MapTest::ParsedMap(MapTest::BloatedMap(built, 90 + seed), u"water.map");
        ASSERT_TRUE(map);
        const auto* water = static_cast<const CMapWater*>(map->water);
        ASSERT_TRUE(water);
        EXPECT_EQ(built.waterQuality, water->reflectQuality);
        EXPECT_EQ(built.waterNames, water->noiseNames);
        EXPECT_EQ(32u, water->noiseNames.size());
        MapFree(map);
    }
    CMap* map = MapTest::ParsedMap(
        MapTest::BloatedMap(CbMapBuild({.seed = 3, .fileId = 93, .terrain = false, .water = false}), 93), u"water.map");
    ASSERT_TRUE(map);
    const auto* water = static_cast<const CMapWater*>(map->water);
    ASSERT_TRUE(water);
    EXPECT_EQ(0u, water->reflectQuality);
    EXPECT_TRUE(water->noiseNames.empty());
    MapFree(map);
}

TEST(MapWaterMaterialsTest, TheCarriedFilesAreWhatTheBuilderWrites) {
    std::vector<CbWaterMaterial> built;
    std::string error;
    ASSERT_TRUE(CbWaterBuildMaterials(&built, &error)) << error;
    ASSERT_EQ(built.size(), (size_t)MAP_WATER_FILES);
    for (u32 m = 0; m < MAP_WATER_FILES; ++m) {
        const MapWaterMaterialFile& f = MapWaterGetMaterialFile(m);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.bytes), built[m].bytes)
            << f.name << ": run thv-content water-materials to write " << CB_WATER_MATERIAL_PATH << " again";
    }
}

}  // namespace MapWaterTests

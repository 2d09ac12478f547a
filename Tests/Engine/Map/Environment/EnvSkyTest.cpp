// The sky on the recording back end: the dome's geometry, the pairs and the materials each
// capability word chooses (programs, the built-in files, texture layers and their tables, a
// refused program), the rebuild only when the order of the pairs changes, the blend colour, the
// sun, the second dome's scale, and the built-in material files against what the builder writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Environment/EnvSkyMaterials.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ContentBuilder/CbSkyMaterials.h"

namespace EnvSkyTests {

constexpr f32 R = 33941.0f;
constexpr u32 CAPS_PROGRAMS = 0x808200, CAPS_FILES = 0x808000;

struct DomeVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

enum class Path { Program, File, Layers };

class EnvSkyTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
    }
    void TearDown() override {
        GrRecorder::GetScript().results.clear();
        GrMaterialSetSlots(nullptr);
        GrTextureSetImageProcs(nullptr);
        Fixture::TearDown();
    }
    void Caps(u32 caps) { GrFake::DeviceSetMetric(Device(), GR_METRIC_CAPS, caps); }
    static void Name(const char16_t** slot, const char16_t* name) {
        EnvNameRelease(*slot);
        *slot = EnvNameIntern(name);
    }
    // The sky of an environment: gradient, cloud layers (null: none).
    static void Sky(EnvValues* v, const char16_t* gradient, const char16_t* clouds, const char16_t* clouds2) {
        Name(&v->skyTextures[0], gradient);
        Name(&v->skyTextures[1], clouds);
        Name(&v->skyTextures[2], clouds2);
    }
    static CGrMaterial* MaterialOf(HGrModel model) { return GrModelFromHandle(model)->m_submodel[0].material; }
    static Path PathOf(HGrModel model) {
        CGrMaterial* m = MaterialOf(model);
        if (m->m_binary)
            return Path::File;
        if (auto* stages = dynamic_cast<CGrStageShader*>(m->m_shader); stages && !stages->m_pixel.empty())
            return Path::Program;
        return Path::Layers;
    }
    static std::vector<u32> LayerFlags(HGrModel model) {
        auto* layers = dynamic_cast<CGrLayerShader*>(MaterialOf(model)->m_shader);
        return layers ? layers->m_layerFlags : std::vector<u32>{};
    }
    static size_t TextureCount(HGrModel model) { return MaterialOf(model)->m_collage->m_textures.size(); }
    static std::vector<std::pair<i32, f32>> Pairs(const CEnvironment* env) {
        std::vector<std::pair<i32, f32>> out;
        for (const EnvPair& p : env->sky.pairs)
            out.push_back({p.index, p.weight});
        return out;
    }
};

TEST_F(EnvSkyTest, TheDome) {
    EnvTest::Built built;
    ASSERT_TRUE(built.Place());
    EXPECT_FALSE(built.env->sky.created);
    built.Update(0, 0);
    const CEnvSky& sky = built.env->sky;
    ASSERT_TRUE(sky.created);
    const GrGeosetData& dome = GrModelFromHandle(sky.domeModel)->m_submodel[0].geoset->Data();
    // 11 rings of 24 (the last repeating the first); 10 x 23 x 2 triangles.
    ASSERT_EQ(264u, dome.vertexCount);
    EXPECT_EQ(460u * 3, dome.indices.Count());
    ASSERT_EQ(sizeof(DomeVertex), dome.vertexSize);
    auto vertex = [&](u32 ring, u32 i) {
        DomeVertex d;
        std::memcpy(&d, &dome.vertices[(ring * 24 + i) * sizeof(DomeVertex)], sizeof d);
        return d;
    };
    const struct {
        u32 ring, i;
        f32 x, y, z;
        u32 grey;
        f32 u, v;
    } cases[] = {
        {0, 0, R, 0, 0, 1, 1, 1},                       // the horizon: grey at least 1
        {3, 0, R, 0, -0.125f * R, 3, 1, 0.875f},        // (1/8)^2 x 255 = 3.98
        {5, 0, R, 0, -R, 143, 1, 0.25f},                // (3/4)^2 x 255 = 143.4
        {6, 23, 0.5f * R, 0, -R, 195, 0, 0.125f},       // vertex 23 repeats vertex 0, u 0
        {10, 5, 0, 0, -R, 254, 1 - 5.0f / 23, 0.001953f},
    };
    for (const auto& c : cases) {
        const DomeVertex d = vertex(c.ring, c.i);
        EXPECT_NEAR(c.x, d.x, 0.05f) << c.ring << "/" << c.i;
        EXPECT_NEAR(c.y, d.y, 0.05f) << c.ring << "/" << c.i;
        EXPECT_NEAR(c.z, d.z, 0.05f) << c.ring << "/" << c.i;
        EXPECT_EQ(0xFF000000u | c.grey * 0x010101u, d.color) << c.ring << "/" << c.i;
        EXPECT_FLOAT_EQ(c.u, d.u);
        EXPECT_FLOAT_EQ(c.v, d.v);
    }
    // A quarter turn round: angle 2 pi 6 / 23.
    const DomeVertex q = vertex(4, 6);
    EXPECT_NEAR(std::cos(6.2831855f * 6 / 23) * R, q.x, 0.05f);
    EXPECT_NEAR(std::sin(6.2831855f * 6 / 23) * R, q.y, 0.05f);
    // The first triangles between rings 0 and 1: (0, 0), (1, 1), (0, 1) and (0, 0), (1, 0), (1, 1).
    EXPECT_EQ((std::vector<u16>{0, 25, 1, 0, 24, 25}), std::vector<u16>(&dome.indices[0], &dome.indices[0] + 6));
    // Without programs there is no second dome; the sky draws the dome alone.
    EXPECT_FALSE(sky.layer2Model);
    TArray<HGrModel> models;
    const f32 eye[3] = {0, 0, -500};
    EnvDraw(built.env, eye, &models);
    ASSERT_EQ(1u, models.Count());
    EXPECT_EQ(sky.domeModel, models[0]);
}

TEST_F(EnvSkyTest, NoDeviceNoSky) {
    m_device.reset();
    EnvTest::Built built;
    ASSERT_TRUE(built.Place());
    built.Update(0, 0);
    EXPECT_FALSE(built.env->sky.created);
    TArray<HGrModel> models;
    const f32 eye[3] = {0, 0, -500};
    EnvDraw(built.env, eye, &models);
    EXPECT_EQ(0u, models.Count());
}

// The fixed-function layer tables: (texture, operation, argument) per pair and cloud layer.
TEST_F(EnvSkyTest, LayerTables) {
    Caps(0);
    EnvTest::Built built;
    EnvEntry* circle = built.Circle(0, 0, 0, 100, ENV_GROUP_SKY);
    ASSERT_TRUE(built.Place());
    const CEnvSky& sky = built.env->sky;
    const struct {
        const char16_t* globalClouds;
        const char16_t* circleClouds;
        f32 x;  // the target: 0 inside the circle, 50 three quarters in, 500 outside
        std::vector<u32> flags;
    } cases[] = {
        {nullptr, nullptr, 500, {0x300}},
        {u"sky/clouds.dds", nullptr, 500, {0x300, 0xb00}},
        {nullptr, nullptr, 50, {0x300, 0x312}},
        {u"sky/clouds.dds", nullptr, 50, {0x300, 0xb00, 0x312, 0xb12}},
        {nullptr, u"sky/clouds2.dds", 50, {0x300, 0xb00, 0x312, 0xb12}},
    };
    for (const auto& c : cases) {
        Sky(&built.Global(), u"sky/day.dds", c.globalClouds, nullptr);
        Sky(&circle->values, u"sky/dusk.dds", c.circleClouds, nullptr);
        EnvSkyInvalidate(&built.env->sky);
        built.Update(c.x, 0);
        ASSERT_EQ(Path::Layers, PathOf(sky.domeModel));
        EXPECT_EQ(c.flags, LayerFlags(sky.domeModel)) << c.x;
        auto* layers = dynamic_cast<CGrLayerShader*>(MaterialOf(sky.domeModel)->m_shader);
        ASSERT_TRUE(layers);
        EXPECT_EQ(0u, layers->m_ops[0]);
        for (size_t i = 1; i < layers->m_ops.size(); ++i)
            EXPECT_EQ(7u, layers->m_ops[i]);
        GrMaterialInfo info;
        GrMaterialGetInfo(MaterialOf(sky.domeModel), &info);
        EXPECT_EQ(3u, info.sortOrder);
    }
}

TEST_F(EnvSkyTest, TheGlobalAloneAndCrossingWeights) {
    Caps(0);
    EnvTest::Built built;
    Sky(&built.Global(), u"sky/day.dds", u"sky/clouds.dds", nullptr);
    EnvEntry* circle = built.Circle(0, 0, 0, 100, ENV_GROUP_SKY);
    Sky(&circle->values, u"sky/dusk.dds", u"sky/clouds.dds", nullptr);
    ASSERT_TRUE(built.Place());
    const CEnvSky& sky = built.env->sky;

    // Outside the circle: the global alone, one pair, one environment's layers, no blend colour.
    built.Update(500, 0);
    EXPECT_EQ((std::vector<std::pair<i32, f32>>{{-1, 1.0f}}), Pairs(built.env));
    EXPECT_EQ(2u, TextureCount(sky.domeModel));
    EXPECT_EQ(0xFFFFFFFFu, GrModelFromHandle(sky.domeModel)->m_submodel[0].rec.color);

    // Three quarters in (d^2 = 2500 of 10000): (0, 0.75), (-1, 0.25); the dome's colour lets
    // 255 - floor(0.75 x 255) = 64 of the second through.
    built.Update(50, 0);
    ASSERT_EQ(2u, sky.pairs.Count());
    EXPECT_EQ(0, sky.pairs[0].index);
    EXPECT_FLOAT_EQ(0.75f, sky.pairs[0].weight);
    EXPECT_EQ(-1, sky.pairs[1].index);
    EXPECT_EQ(4u, TextureCount(sky.domeModel));
    EXPECT_EQ(0x40404040u, GrModelFromHandle(sky.domeModel)->m_submodel[0].rec.color);
    const CGrMaterial* first = MaterialOf(sky.domeModel);

    // The same order at other weights keeps the materials.
    built.Update(40, 0);
    EXPECT_EQ(first, MaterialOf(sky.domeModel));
    // A tenth in (d^2 = 9000): the order swaps, the materials are rebuilt once; the global's 0.9
    // leaves 255 - floor(229.5) = 26.
    built.Update(94.86833f, 0);
    ASSERT_EQ(2u, sky.pairs.Count());
    EXPECT_EQ(-1, sky.pairs[0].index);
    EXPECT_NEAR(0.9f, sky.pairs[0].weight, 1e-4f);
    const CGrMaterial* swapped = MaterialOf(sky.domeModel);
    EXPECT_NE(first, swapped);
    EXPECT_EQ(0x1A1A1A1Au, GrModelFromHandle(sky.domeModel)->m_submodel[0].rec.color);
    built.Update(94.86833f, 0);
    EXPECT_EQ(swapped, MaterialOf(sky.domeModel));
}

// Programs need both 0x800000 and 0x8000; program materials 0x200 as well, else the built-in
// files; a program material the device refuses falls back to the layers.
TEST_F(EnvSkyTest, CapabilitiesChooseThePath) {
    const struct {
        u32 caps;
        u32 validateResult;
        bool shaders;
        Path dome, layer2;
    } cases[] = {
        {CAPS_PROGRAMS, 0, true, Path::Program, Path::Program},
        {CAPS_FILES, 0, true, Path::File, Path::File},
        {CAPS_PROGRAMS, 1, true, Path::Layers, Path::Program},
        {0x8200, 0, false, Path::Layers, Path::Layers},
        {0x800200, 0, false, Path::Layers, Path::Layers},
    };
    for (const auto& c : cases) {
        Caps(c.caps);
        GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = c.validateResult;
        EnvTest::Built built;
        Sky(&built.Global(), u"sky/day.dds", u"sky/clouds.dds", u"sky/high.dds");
        EnvEntry* circle = built.Circle(0, 0, 0, 100, ENV_GROUP_SKY);
        Sky(&circle->values, u"sky/dusk.dds", nullptr, nullptr);
        ASSERT_TRUE(built.Place());
        const CEnvSky& sky = built.env->sky;
        for (f32 x : {500.0f, 50.0f}) {
            built.Update(x, 0);
            const size_t pairs = sky.pairs.Count();
            EXPECT_EQ(c.shaders, sky.useShaders) << std::hex << c.caps;
            EXPECT_EQ(c.dome, PathOf(sky.domeModel)) << std::hex << c.caps << " " << x;
            if (c.dome != Path::Layers) {
                EXPECT_EQ(2 * pairs, TextureCount(sky.domeModel));
            }
            ASSERT_EQ(c.shaders, sky.layer2Model != nullptr);
            if (sky.layer2Model) {
                EXPECT_EQ(c.layer2, PathOf(sky.layer2Model)) << std::hex << c.caps;
                EXPECT_EQ(pairs, TextureCount(sky.layer2Model));
            }
        }
        // The global's second cloud layer makes the second dome drawn.
        EXPECT_EQ(1u, sky.hasLayer2);
        GrRecorder::GetScript().results.clear();
    }
}

// With programs the blend weights are constants, set only while two environments cross-fade;
// the draw sets the haze scale (1 / distance^2, 100000000 at distance 0, the bias negated) and
// the cloud scrolls in turns round the dome, the second starting a quarter turn on.
TEST_F(EnvSkyTest, ProgramConstants) {
    Caps(CAPS_PROGRAMS);
    EnvTest::Built built;
    Sky(&built.Global(), u"sky/day.dds", u"sky/clouds.dds", u"sky/high.dds");
    built.Global().cloudScroll1 = 0.5f;
    built.Global().skyHazeDistance = 0.5f;
    built.Global().skyHazeBias = 0.25f;
    EnvEntry* circle = built.Circle(0, 0, 0, 100, ENV_GROUP_SKY);
    Sky(&circle->values, u"sky/dusk.dds", nullptr, nullptr);
    ASSERT_TRUE(built.Place());
    CGrDevice* dev = GrDeviceLookup(Device());
    auto constant = [&](const char* name) {
        const u32 id = GrMatConstGet(name);
        if (dev->m_constants.Count() < 4 * (id + 1))
            return std::vector<f32>{};
        return std::vector<f32>(dev->m_constants.Ptr() + 4 * id, dev->m_constants.Ptr() + 4 * id + 4);
    };
    const f32 mark[4] = {9, 9, 9, 9};
    for (const char* name : {"skyBlendWeights0", "skyBlendWeights1"})
        GrDeviceSetConstant(Device(), GrMatConstGet(name), mark);
    auto draw = [&] {
        TArray<HGrModel> models;
        const f32 eye[3] = {0, 0, -500};
        EnvDraw(built.env, eye, &models);
    };

    // The global alone, 100 s at the set-up's scroll 0.5: 0.5 x 100 x 0.03125 = 1.5625 radians.
    built.Update(500, 0, 100);
    ASSERT_TRUE(built.env->sky.useShaders);
    EXPECT_EQ((std::vector<f32>{9, 9, 9, 9}), constant("skyBlendWeights0"));
    EXPECT_EQ((std::vector<f32>{9, 9, 9, 9}), constant("skyBlendWeights1"));
    draw();
    EXPECT_EQ((std::vector<f32>{4, -0.25f, 0, 0}), constant("skyHazeScale"));
    const std::vector<f32> scroll1 = constant("skyCloudScroll1"), scroll2 = constant("skyCloudScroll2");
    ASSERT_EQ(4u, scroll1.size());
    EXPECT_NEAR(1.5625 / 6.283185307179586, scroll1[0], 1e-6);
    EXPECT_EQ(0, scroll1[1]);
    ASSERT_EQ(4u, scroll2.size());
    EXPECT_NEAR(0.25, scroll2[0], 1e-6);

    // Three quarters into the circle: the circle's pair first.
    built.Update(50, 0);
    EXPECT_EQ((std::vector<f32>{0, 0, 0, 0.75f}), constant("skyBlendWeights0"));
    EXPECT_EQ((std::vector<f32>{0, 0, 0, 0.25f}), constant("skyBlendWeights1"));

    built.Global().skyHazeDistance = 0;
    built.Update(500, 0);
    draw();
    EXPECT_EQ((std::vector<f32>{100000000.0f, -0.25f, 0, 0}), constant("skyHazeScale"));
}

TEST_F(EnvSkyTest, TheSun) {
    Caps(0);
    TestSupport::LogLines log;
    EnvTest::Built built;
    Name(&built.Global().sunTexture, u"sky/sun.dds");
    built.Global().sunSize = 0;
    ASSERT_TRUE(built.Place());
    built.Update(0, 0);
    EXPECT_FALSE(built.env->sky.sunModel);  // size 0: no sun

    built.Global().sunSize = 0.1f;
    built.Update(0, 0);
    HGrModel sun = built.env->sky.sunModel;
    ASSERT_TRUE(sun);
    // The sprite blends by its texture's alpha in sort order 4, the first drawn back to front
    // after the dome: a translucent material, which that order takes without a correction.
    const CGrMaterial* material = MaterialOf(sun);
    EXPECT_EQ(4u, material->m_sortOrder);
    EXPECT_TRUE(material->m_shader->m_flags & GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(0u, log.Count("not valid for")) << "a sort order corrected";
    // The quad lies at the dome's radius against the light, 2 x 2500 units on a side.
    f32 light[3];
    EnvGetLightDirection(built.env, light);
    const GrGeosetData& quad = GrModelFromHandle(sun)->m_submodel[0].geoset->Data();
    ASSERT_EQ(4u, quad.vertexCount);
    DomeVertex c[4];
    std::memcpy(c, &quad.vertices[0], sizeof c);
    for (u32 k = 0; k < 3; ++k) {
        const f32 centre = (c[0].x + c[2].x) / 2 * (k == 0) + (c[0].y + c[2].y) / 2 * (k == 1) +
                           (c[0].z + c[2].z) / 2 * (k == 2);
        EXPECT_NEAR(-light[k] * R, centre, 0.5f) << k;
    }
    const f32 side = std::sqrt((c[1].x - c[0].x) * (c[1].x - c[0].x) + (c[1].y - c[0].y) * (c[1].y - c[0].y) +
                               (c[1].z - c[0].z) * (c[1].z - c[0].z));
    EXPECT_NEAR(5000.0f, side, 0.5f);
    for (const DomeVertex& v : c) {
        EXPECT_EQ(0xFFFFFFFFu, v.color);
        EXPECT_TRUE(v.u == 0 || v.u == 1);
        EXPECT_TRUE(v.v == 0 || v.v == 1);
    }
    // Unchanged values keep the sun; the sun is drawn last.
    built.Update(0, 0);
    EXPECT_EQ(sun, built.env->sky.sunModel);
    TArray<HGrModel> models;
    const f32 eye[3] = {0, 0, -500};
    EnvDraw(built.env, eye, &models);
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(sun, models[1]);
}

TEST_F(EnvSkyTest, TheSecondDomeScale) {
    Caps(CAPS_PROGRAMS);
    EnvTest::Built built;
    Sky(&built.Global(), u"sky/day.dds", nullptr, u"sky/high.dds");
    ASSERT_TRUE(built.Place());
    const struct {
        f32 scale, expected;
    } cases[] = {{1.0f, 0.975f}, {0.5f, 0.75f}, {0, 0.5f}};
    for (const auto& c : cases) {
        built.Global().cloud2DomeScale = c.scale;
        built.Update(0, 0);
        TArray<HGrModel> models;
        const f32 eye[3] = {0, 0, -500};
        EnvDraw(built.env, eye, &models);
        ASSERT_EQ(2u, models.Count());
        EXPECT_EQ(built.env->sky.layer2Model, models[1]);
        CGrMatrix world;
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(models[1]), 0, &world));
        GrVec3 p{R, 0, 0};
        const GrVec3 q = world.TransformPoint(p);
        EXPECT_NEAR(c.expected * R, q.x, 0.5f) << c.scale;
    }
    // Without a second layer the second dome is not drawn.
    Sky(&built.Global(), u"sky/day.dds", nullptr, nullptr);
    EnvSkyInvalidate(&built.env->sky);
    built.Update(0, 0);
    TArray<HGrModel> models;
    const f32 eye[3] = {0, 0, -500};
    EnvDraw(built.env, eye, &models);
    EXPECT_EQ(1u, models.Count());
}

// The fireworks' sky texture joins the gradient table, also when the show starts before the
// sky exists; gradients are loaded once per name.
TEST_F(EnvSkyTest, TheFireworksSkyTextureJoinsTheTable) {
    Caps(0);
    EnvTest::Built built;
    Sky(&built.Global(), u"sky/day.dds", nullptr, nullptr);
    EnvEntry* circle = built.Circle(0, 0, 0, 100, ENV_GROUP_SKY);
    Sky(&circle->values, u"sky/day.dds", nullptr, nullptr);  // the same gradient: one record
    ASSERT_TRUE(built.Place());
    MapFireworks show{{nullptr, nullptr, nullptr, nullptr}, u"sky/night.dds", nullptr, 0};
    EnvFireworksStart(built.env, show);
    const CEnvSky& sky = built.env->sky;
    ASSERT_EQ(1u, sky.textures.size());
    EXPECT_FALSE(sky.textures[0].texture);  // waits for the sky
    built.Update(0, 0);
    ASSERT_EQ(2u, sky.textures.size());
    EXPECT_EQ(u"sky/night.dds", sky.textures[0].name);
    EXPECT_EQ(u"sky/day.dds", sky.textures[1].name);
    for (const EnvSkyTexture& t : sky.textures)
        EXPECT_TRUE(t.texture);
    EnvFireworksStop(built.env);
    EnvFireworksStart(built.env, show);
    EXPECT_EQ(2u, sky.textures.size());
    EnvFireworksStop(built.env);
}

TEST_F(EnvSkyTest, TheCarriedFilesAreWhatTheBuilderWrites) {
    std::vector<CbSkyMaterial> built;
    std::string error;
    ASSERT_TRUE(CbSkyBuildMaterials(&built, &error)) << error;
    ASSERT_EQ(built.size(), (size_t)ENV_SKY_FILES);
    for (u32 m = 0; m < ENV_SKY_FILES; ++m) {
        const EnvSkyMaterialFile& f = EnvSkyGetMaterialFile(m);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.bytes), built[m].bytes)
            << f.name << ": run thv-content sky-materials to write " << CB_SKY_MATERIAL_PATH << " again";
    }
}

}  // namespace EnvSkyTests

// Model creation and building on packed sample models: the placeholder of a missing file, a
// built prop sharing its geosets with a second instance, a model of one cloud, ambient sounds
// through a recorded sound table, the reserved texture transforms, layers finding their texture
// animations by key, and files whose records the build refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlBuildTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

// ---- Recorded sounds ----------------------------------------------------------------------------

struct Played {
    std::u16string name;
    u32 flags;
    float position[3];
    float volume;
    std::vector<std::pair<u32, u32>> values;
};
std::vector<Played> s_played;

const ModelSoundProcs RECORDER{
    [](const char16_t* name, u32 flags, const float position[3], float volume) -> void* {
        s_played.push_back({name, flags, {position[0], position[1], position[2]}, volume, {}});
        return reinterpret_cast<void*>(s_played.size());
    },
    [](void* sound, u32 key, u32 value) { s_played[reinterpret_cast<size_t>(sound) - 1].values.push_back({key, value}); },
    [](void*, const float*) { return true; },
    [](void*) {},
};

// A figure with one layered material; its third sound belongs to no sequence (ambient).
MpModel Figure() {
    MpModel m = MpSampleFigure({});
    SetLayered(&m, {{.layers = {{.op = 7}}}});
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({u"figure.dds"});
    m.skeleton.sounds[2].a = 5;
    m.skeleton.sounds[2].b = (u16)-10;
    m.skeleton.sounds[2].c = 7;
    m.skeleton.sounds[2].value = 0.25f;
    return m;
}

// One cloud of one emitter on the bone's action point, its material the first layered one; no
// geosets.
MpModel OneCloud(float scale, u32 flipbookCellY) {
    MpModel m = Prop();
    m.geometry.geosets.clear();
    SetClouds(&m, 1, 1);
    MpBytes& raw = m.geometry.raw[MDL_GEO_FLAG_CLOUDS];
    const size_t cloud = 16, emitter = 16 + 88;
    const auto f32 = [&raw](size_t at, float v) { MpSetU32(&raw, at, std::bit_cast<u32>(v)); };
    f32(cloud + 16, scale);
    f32(cloud + 52, 1.0f);  // particle lifetime
    f32(cloud + 56, 2.0f);
    MpSetU32(&raw, cloud + 64, flipbookCellY);
    f32(emitter + 24, 0.1f);  // period
    f32(emitter + 72, 1.0f);  // particle mass
    f32(emitter + 76, 2.0f);
    // The emitter hangs on the bone's action point.
    raw[emitter + 16] = 0;
    AddActionPoint(&m, 0, 0x51, 0, 0, 0);
    return m;
}

CIGrIdObject* Submodel(const CModel* m, u32 i) {
    return GrModelGetSubmodelGeometry(GrModelFromHandle(m->m_grModel), i);
}

class MdlBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        s_played.clear();
        ModelSetSoundProcs(&RECORDER);
    }
    void TearDown() override {
        ModelSetSoundProcs(nullptr);
        ModelFlushCache();
        EXPECT_EQ(ModelInstanceCount(), 0);
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    HModel Create(u32 fileId, u32 flags = 0, const float* at = nullptr) {
        const float origin[3] = {0, 0, 0};
        return ModelCreate(ArchivePath(fileId).c_str(), at ? at : origin, flags);
    }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
};

}  // namespace

// A geoset the graphics core refuses (here the second geo's second group blends five
// transforms) leaves the geometry with none made: every instance is the placeholder, the second
// one too, instead of finding the first geoset made and drawing the empty ones.
TEST_F(MdlBuild, ARefusedGeosetLeavesNoneMade) {
    MpModel prop = Prop();
    prop.geometry.geosets[1].groupValues = {1, 5};
    prop.geometry.geosets[1].transforms = {0, 1, 2, 3, 4, 5};
    m_archive.Put(0xB0E, Str(MpPackModel(prop)));
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        HModel h = Create(0xB0E);
        EXPECT_FALSE(ModelIsLoaded(h));
        const CModelGeometry* g = ModelFromHandle(h)->m_geom;
        ASSERT_EQ(g->m_geoCount, 2u) << "the file reads; only the graphics core refuses";
        EXPECT_EQ(std::count(g->m_geosets.begin(), g->m_geosets.end(), nullptr), 6);
        HandleClose(h);
    }
    u32 refused = 0;
    for (const std::string& line : log.Take())
        refused += line == "Model " + Printable(0xB0E) + ": a geoset was refused; drawn as the placeholder";
    EXPECT_EQ(refused, 2u);
}

// A file that is not there: the white cylinder of radius 36 standing from z 0 up to z -72,
// four segments round, never loaded.
TEST_F(MdlBuild, MissingFileIsThePlaceholderCylinder) {
    HModel h = Create(0xB0F);
    const CModel* m = ModelFromHandle(h);
    EXPECT_FALSE(ModelIsLoaded(h));
    ASSERT_TRUE(m->m_grModel);
    u32 count = 0, fvf = 0;
    const void* vertices = nullptr;
    GrGeosetProcVertices(Submodel(m, 0), &count, &vertices, &fvf);
    EXPECT_EQ(count, 4u * 4 + 6);
    float radius = 0, zMin = 1e9f, zMax = -1e9f;
    for (u32 i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, static_cast<const u8*>(vertices) + (size_t)i * GrFvfGetSize(fvf), 12);
        radius = std::max(radius, std::hypot(p[0], p[1]));
        zMin = std::min(zMin, p[2]);
        zMax = std::max(zMax, p[2]);
    }
    EXPECT_NEAR(radius, 36.0f, 1e-4f);
    EXPECT_FLOAT_EQ(zMin, -72.0f);
    EXPECT_FLOAT_EQ(zMax, 0.0f);
    EXPECT_TRUE(s_played.empty());
    HandleClose(h);
}

// The prop builds one submodel per geoset over the geometry's shared geosets; a second instance
// makes none of its own. Reduced levels have their own index lists.
TEST_F(MdlBuild, PropBuildsOverSharedGeosets) {
    m_archive.Put(0xB01, Str(MpPackModel(Prop())));
    HModel a = Create(0xB01);
    CModel* ma = ModelFromHandle(a);
    ASSERT_TRUE(ModelIsLoaded(a));
    CModelGeometry* g = ma->m_geom;
    ASSERT_EQ(g->m_geoCount, 2u);
    const std::vector<HGrGeoset> made = g->m_geosets;
    for (u32 level = 0; level < 3; ++level)
        for (u32 i = 0; i < 2; ++i) {
            ASSERT_TRUE(made[2 * level + i]);
            EXPECT_EQ(GrGeosetGetIndexCount(GrGeosetFromHandle(made[2 * level + i])), g->GeoIndexCount(i, level))
                << level << " " << i;
        }
    HModel b = Create(0xB01);
    CModel* mb = ModelFromHandle(b);
    ASSERT_TRUE(ModelIsLoaded(b));
    EXPECT_EQ(g->m_geosets, made) << "the second instance makes no geosets";
    for (const CModel* m : {ma, mb}) {
        for (u32 i = 0; i < 2; ++i)
            EXPECT_EQ(Submodel(m, i), static_cast<CIGrIdObject*>(GrGeosetFromHandle(made[i])));
        EXPECT_EQ(GrModelGetTag(GrModelFromHandle(m->m_grModel)), 0xF0000B01u);
        EXPECT_EQ(m->m_flags2 & 0x7, 1u);
    }
    EXPECT_NE(ma->m_grModel, mb->m_grModel);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(MdlBuild, ModelOfOneCloudIsLoaded) {
    m_archive.Put(0xB02, Str(MpPackModel(OneCloud(1.0f, 0))));
    HModel h = Create(0xB02);
    const CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    EXPECT_EQ(m->m_geom->ComponentCount(), 1u);
    ASSERT_EQ(m->m_iClouds.size(), 1u);
    EXPECT_EQ(m->m_iClouds[0].enabled, 1u);
    EXPECT_EQ(Submodel(m, 0), GrIdDerefHandle(m->m_iClouds[0].cloud, HandleKey("grgm"), GR_ID_DYNAMIC));
    EXPECT_TRUE(m->m_flags & 0x40000) << "effects always animate";
    HandleClose(h);
}

// Ambient sounds start once, at their place under the model's placement, and take the script
// values set later; with MODEL_CREATE_NO_SOUNDS none starts.
TEST_F(MdlBuild, AmbientSoundsStartOnceWhereThePlacementPutsThem) {
    m_archive.Put(0xB03, Str(MpPackModel(Figure())));
    const float at[3] = {10, 20, 30};
    HModel h = Create(0xB03, 0, at);
    ASSERT_TRUE(ModelIsLoaded(h));
    ASSERT_EQ(s_played.size(), 1u);
    const Played& p = s_played[0];
    EXPECT_EQ(p.name, u"step.wav");
    EXPECT_EQ(p.flags, 0x811u);
    EXPECT_FLOAT_EQ(p.position[0], 15.0f);
    EXPECT_FLOAT_EQ(p.position[1], 10.0f);
    EXPECT_FLOAT_EQ(p.position[2], 37.0f);
    EXPECT_FLOAT_EQ(p.volume, 0.25f);
    ModelSetSoundScriptValue(h, 9, 4);
    ModelSetSoundScriptValue(h, 9, 4);  // the same value again: nothing
    ModelSetSoundScriptValue(h, 3, 1);
    EXPECT_EQ(s_played[0].values, (std::vector<std::pair<u32, u32>>{{9, 4}, {3, 1}}));
    EXPECT_EQ(ModelFromHandle(h)->m_soundScriptValues, (std::vector<std::pair<u32, u32>>{{3, 1}, {9, 4}}));
    HModel quiet = Create(0xB03, MODEL_CREATE_NO_SOUNDS, at);
    EXPECT_TRUE(ModelIsLoaded(quiet));
    EXPECT_EQ(s_played.size(), 1u);
    HandleClose(h);
    HandleClose(quiet);
}

// Both reserved texture transforms: the identity numbered by the skeleton's texture animation
// count, the projection (x / 2 + 1/2, -y / 2 + 1/2) the next.
TEST_F(MdlBuild, ReservedTextureTransformsFollowTheAnimations) {
    MpModel p = Prop();
    p.geometry.classFlags |= 0x8000 | 0x10000;
    m_archive.Put(0xB04, Str(MpPackModel(p)));
    HModel h = Create(0xB04);
    const CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    ASSERT_EQ(m->m_skel->m_texAnims.count, 0u);
    u32 count = 0;
    const CGrMatrix* t = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(m->m_grModel), &count, &t);
    ASSERT_EQ(count, 2u);
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float projection[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(t[0].m[r][c], identity[r][c]) << r << c;
            EXPECT_FLOAT_EQ(t[1].m[r][c], projection[r][c]) << r << c;
        }
    HandleClose(h);
}

// Records the build relies on, broken in the file: the placeholder, with the reason logged.
TEST_F(MdlBuild, BrokenRecordsGiveThePlaceholder) {
    MpModel badPath = Figure();
    badPath.skeleton.sounds[1].byteValue = 3;  // one sound path only
    const struct {
        MpModel model;
        const char* logged;
    } cases[] = {
        {OneCloud(-1.0f, 0), "a cloud's scale is negative"},
        {OneCloud(1.0f, 2), "a cloud has flipbook fields without cells"},
        {badPath, "a sound names a path past the paths"},
    };
    u32 id = 0xB10;
    for (const auto& c : cases) {
        m_archive.Put(id, Str(MpPackModel(c.model)));
        LogCapture log;
        HModel h = Create(id);
        EXPECT_FALSE(ModelIsLoaded(h)) << c.logged;
        EXPECT_TRUE(ModelFromHandle(h)->m_grModel) << c.logged;
        bool found = false;
        for (const std::string& line : log.Take())
            found |= line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.logged;
        HandleClose(h);
        ++id;
    }
    EXPECT_TRUE(s_played.empty());
}

// Layers name texture-transform animations by the key in each animation's head (its fifth
// word): a layer's transform is the index of the animation with its key, 0 for a key no
// animation has; a layer of generated coordinates with its own transform marks the animation it
// names as projected, which the pose maps into the half-scaled, v-flipped texture space.
TEST_F(MdlBuild, LayersFindTextureAnimationsByTheirKeys) {
    constexpr u32 PLAIN = 0x6A11, SLIDING = 0x6A22;
    MpModel p = Prop();
    p.geometry.raw[0].clear();
    constexpr u16 FILE_ARG_A_TRANSFORM = 0x40;  // the file's bit for a layer's own transform
    SetLayered(&p, {{.layers = {{.argA = FILE_ARG_A_TRANSFORM, .hash = SLIDING, .op = 7}}},
                    {.layers = {{.argA = FILE_ARG_A_TRANSFORM, .argB = -1, .hash = PLAIN, .op = 7}}},
                    {.layers = {{.argA = FILE_ARG_A_TRANSFORM, .hash = 0x6A33, .op = 7}}}});
    // Key words chosen so that the tracks' bytes hold neither key.
    SetTexTransforms(&p, {{.key = PLAIN},
                          {.base = {0.1f, 0.2f, 0.0f},
                           .key = SLIDING,
                           .offsetTimes = {0},
                           .offsets = {0.3f, 0.0f, 0.0f},
                           .scaleTimes = {0},
                           .scales = {2.0f, 2.0f, 1.0f}}});
    m_archive.Put(0xB20, Str(MpPackModel(p)));
    ModelViewReset();
    HModel h = Create(0xB20);
    CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    ASSERT_EQ(m->m_skel->m_texAnims.count, 2u);
    const std::vector<u32>& transform = m->m_geom->m_stages[MDL_STAGE_TRANSFORM];
    ASSERT_EQ(transform.size(), 3u);
    EXPECT_EQ(transform[0], 1u) << "the sliding animation is the second";
    EXPECT_EQ(transform[1], 0u);
    EXPECT_EQ(transform[2], 0u) << "a key no animation has";
    TArray<HGrModel> list;
    ModelUpdate(h, 0.01f, &list, 0);
    u32 count = 0;
    const CGrMatrix* t = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(m->m_grModel), &count, &t);
    ASSERT_EQ(count, 2u);
    // Projected: (-1/2, -1/2) then (1/2, 1/2) cancel; x / 2 and -y / 2 remain.
    const float projected[3][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}};
    // Offset base + key (0.4, 0.2), scale 2, then (-1/2, -1/2) under the scale.
    const float sliding[3][4] = {{2, 0, 0, -0.6f}, {0, 2, 0, -0.8f}, {0, 0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_NEAR(t[0].m[r][c], projected[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(t[1].m[r][c], sliding[r][c], 1e-6f) << r << c;
        }
    HandleClose(h);
}

}  // namespace MdlBuildTests

// The cloud plane on the recording back end: the disc's geometry, alpha textures made once per
// altitude (shared, at most five, none without a fade band), the material with or without the
// alpha texture as the device validates them, the fade near the eye's altitude that stops a
// frame's drawing, the stage tables of both materials, and the alpha over a ridge against the
// fade's formula, as texels and as the DXT5 texture with its mipmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/LogLines.h"

namespace {

const MapRect CLOUD_RECT{0, 0, 3072 * 4, 3072 * 2};

class EnvCloudTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
    }
    void TearDown() override {
        if (m_terrain)
            TrnDestroy(m_terrain);
        GrRecorder::GetScript().results.clear();
        GrMaterialSetSlots(nullptr);
        GrTextureSetImageProcs(nullptr);
        Fixture::TearDown();
    }
    // A terrain over the rect whose heights rise with x: z = -step x at vertex column x.
    CTerrain* Ridge(const MapRect& rect, f32 step) {
        m_terrain = TrnCreateDefault({rect.x0, rect.y0, rect.x1, rect.y1}, 0);
        for (u32 y = 0; y <= m_terrain->dims.y; ++y)
            for (u32 x = 0; x <= m_terrain->dims.x; ++x)
                *GridFloat(m_terrain->mapMgr.heights, x, y) = -step * (f32)x;
        return m_terrain;
    }
    // The cloud plane values of an environment: textured at the altitude with the band.
    static void Clouds(EnvValues* v, const char16_t* texture, f32 altitude, f32 band) {
        EnvNameRelease(v->cloudTexture);
        v->cloudTexture = EnvNameIntern(texture);
        v->altitude = altitude;
        v->fadeBand = band;
        v->opacity = 1;
    }
    // The stages of a model's one pass as (argument mask, colour op, alpha op), and the pass's
    // frame blend.
    struct Stage {
        u32 args, colorOp, alphaOp;
        bool operator==(const Stage&) const = default;
    };
    static std::vector<Stage> Stages(HGrModel model, u32* blend) {
        auto* shader = dynamic_cast<CGrStageShader*>(GrModelFromHandle(model)->m_submodel[0].material->m_shader);
        std::vector<Stage> out;
        if (!shader)
            return out;
        EXPECT_EQ(1u, shader->m_counts.size());
        for (const GrStageRecord& r : shader->m_stages)
            if (r.alphaOp == GR_TEXOP_BLEND)
                *blend = r.colorOp;
            else
                out.push_back({r.argMask, r.colorOp, r.alphaOp});
        return out;
    }
    CTerrain* m_terrain = nullptr;
};

TEST_F(EnvCloudTest, TheDiscAndItsModels) {
    EnvTest::Built built;
    Clouds(&built.Global(), u"clouds.dds", 1600, 0);
    ASSERT_TRUE(built.Place(CLOUD_RECT));
    built.Update(100, 100);
    const CEnvCloudLayer& cloud = built.env->cloud;
    ASSERT_TRUE(cloud.planeGeoset);
    // A centre and 7 rings of 24: 169 vertices; 23 fan triangles and 6 x 23 x 2 between rings.
    const GrGeosetData& disc = GrGeosetFromHandle(cloud.planeGeoset)->Data();
    EXPECT_EQ(169u, disc.vertexCount);
    EXPECT_EQ(299u * 3, disc.indices.Count());
    ASSERT_TRUE(cloud.models[0]);
    EXPECT_EQ(0u, cloud.hasAlpha[0]);  // no band: no alpha texture
    EXPECT_EQ(0u, cloud.alphaCount);
    // The two-stage material: the clouds, then the model's colour; blended in (7).
    u32 blend = 0;
    EXPECT_EQ((std::vector<Stage>{{0x23, 0xd, 0xd}, {0x8, 0x10, 0xd}}), Stages(cloud.models[0], &blend));
    EXPECT_EQ(7u, blend);

    // Far below the plane: drawn, at full opacity, lifted to the altitude.
    TArray<HGrModel> models;
    const f32 low[3] = {100, 100, 0}, at[3] = {100, 100, -1600}, near[3] = {100, 100, -1350};
    // The cloud plane comes first, the sky after it.
    auto clouds = [&](const f32 eye[3]) {
        models.SetCount(0);
        EnvDraw(built.env, eye, &models);
        return std::count(models.begin(), models.end(), cloud.models[0]);
    };
    ASSERT_EQ(1, clouds(low));
    EXPECT_EQ(cloud.models[0], models[0]);
    // At the plane's altitude: nothing; 250 from it: (250 / 500)^2 of the opacity.
    EXPECT_EQ(0, clouds(at));
    EXPECT_EQ(1, clouds(near));
}

TEST_F(EnvCloudTest, AlphaTexturesByAltitude) {
    EnvTest::Built built;
    Clouds(&built.Global(), u"clouds.dds", 1000, 0.25f);
    // Two at the global's altitude share its texture; four more altitudes; one without a band.
    const f32 altitudes[] = {1000, 1000, 2000, 3000, 4000, 5000, 6000};
    for (f32 altitude : altitudes)
        Clouds(&built.Circle(3000, 3000, 0, 500, ENV_GROUP_CLOUDS)->values, u"clouds.dds", altitude, 0.5f);
    Clouds(&built.Circle(3000, 3000, 0, 500, ENV_GROUP_CLOUDS)->values, u"clouds.dds", 7000, 0);
    // Overriding no cloud plane: never a texture.
    Clouds(&built.Circle(3000, 3000, 0, 500, 0)->values, u"clouds.dds", 8000, 0.5f);
    TestSupport::LogLines log;
    ASSERT_TRUE(EnvSetup(built.env, CLOUD_RECT, Ridge(CLOUD_RECT, 1), nullptr));
    const CEnvCloudLayer& cloud = built.env->cloud;
    EXPECT_EQ(5u, cloud.alphaCount);
    EXPECT_EQ((std::vector<f32>{1000, 2000, 3000, 4000, 5000}),
              std::vector<f32>(cloud.alphaAltitudes, cloud.alphaAltitudes + 5));
    EXPECT_EQ(1u, log.Count("Maps can have a maximum of 5 cloud alpha textures."));

    // The global's model takes the alpha texture; refused by the device, the plain material.
    built.Update(100, 100);
    EXPECT_EQ(1u, cloud.hasAlpha[0]);
    // The three-stage material: the clouds, the alpha texture, the model's colour.
    u32 blend = 0;
    EXPECT_EQ((std::vector<Stage>{{0x23, 0xd, 0xd}, {0x3, 0xd, 0xd}, {0x8, 0x10, 0xd}}),
              Stages(cloud.models[0], &blend));
    EXPECT_EQ(7u, blend);
    // A back end that fails the validation's flush refuses the material.
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = 1;
    EnvCloudInvalidate(&built.env->cloud);
    built.Update(100, 100);
    EXPECT_FALSE(cloud.models[0]);
    built.Update(100, 100);
    EXPECT_FALSE(cloud.models[0]);  // settled: the selection is unchanged
    // A back end without its device yet cannot judge the material: the plane is asked again at
    // the next update, which makes it once the device is there.
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = DDI_NO_DEVICE;
    EnvCloudInvalidate(&built.env->cloud);
    built.Update(100, 100);
    EXPECT_FALSE(cloud.models[0]);
    GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
    built.Update(100, 100);
    EXPECT_TRUE(cloud.models[0]);
    EXPECT_EQ(1u, cloud.hasAlpha[0]);
}

// 512 x 256 cells: 513 x 257 vertices, 512 x 256 texels. The ridge z = -4x under a plane at
// 1000 with band 0.25: t = 500, whole up to e = 500, nothing from e = 1000.
TEST_F(EnvCloudTest, AlphaOverARidgeFollowsTheFade) {
    const MapRect rect{0, 0, 512 * 96, 256 * 96};
    CTerrain* terrain = Ridge(rect, 4);
    u32 w = 0, h = 0;
    std::vector<u8> alpha;
    EnvCloudAlphaTexels(terrain, 1000, 0.25f, &w, &h, &alpha);
    ASSERT_EQ(512u, w);
    ASSERT_EQ(256u, h);
    for (u32 r : {0u, 100u, 255u})
        for (u32 c = 0; c < w; ++c) {
            const u32 x = c * 513 / 512;
            const f32 e = 4.0f * (f32)x;
            const f32 a = e <= 500 ? 1 : std::max(0.0f, 1 - (e - 500) / 500);
            ASSERT_EQ((u32)(a * 255), alpha[r * w + c]) << c << ", " << r;
        }
    EXPECT_EQ(255, alpha[125]);  // x 125, e 500
    EXPECT_EQ(128, alpha[w + 187]);  // x 187, e 748: 1 - 248 / 500 = 0.504
    EXPECT_EQ(0, alpha[250]);

    // The texture: the same alpha in DXT5 (exact where a block is of one value, within 2 on the
    // ramp), with every mipmap level down to 1 x 1.
    HGrTexture texture = EnvCloudMakeAlpha(terrain, 1000, 0.25f);
    ASSERT_TRUE(texture);
    const CIGrTexture2dData* data = GrTex2dData(GrTextureObject(texture));
    EXPECT_EQ((u32)GR_FORMAT_DXT5, data->m_format);
    EXPECT_EQ(512u, data->m_dims.x);
    EXPECT_EQ(256u, data->m_dims.y);
    EXPECT_EQ(10u, data->m_levels);
    for (u32 c = 0; c < w; c += 3) {
        const f32 e = 4.0f * (f32)(c * 513 / 512);
        const i32 a = (i32)((e <= 500 ? 1 : std::max(0.0f, 1 - (e - 500) / 500)) * 255);
        const f32 uv[2] = {std::min(1.0f, ((f32)c + 0.5f) / (f32)(w - 1)), 0.5f};
        const i32 sampled = (i32)GrTextureSampleAlpha(texture, uv, 0);
        if (e <= 480 || e >= 1020)
            EXPECT_EQ(a, sampled) << c;
        else
            EXPECT_NEAR(a, sampled, 2) << c;
    }
    // Level 1 (256 x 128) keeps the whole and the empty sides.
    const f32 left[2] = {0, 0.5f}, right[2] = {1, 0.5f};
    EXPECT_EQ(255u, GrTextureSampleAlpha(texture, left, 1));
    EXPECT_EQ(0u, GrTextureSampleAlpha(texture, right, 1));
    HandleClose(texture);
}

}  // namespace

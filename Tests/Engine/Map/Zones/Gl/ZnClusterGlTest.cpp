// One block of ground cover drawn by the Direct3D 9 layer over Mesa: the zones place the white
// placeholder quads of a model file they cannot read over one block of 4 x 4 level-0 chunks, the
// cluster takes the built-in material file (the layer's programs) over a light texture without
// darkness, or, with vertex programs disabled, the fixed-function material of the atlas alone,
// and the zones' draw hands over the cluster's model. The file lights the white cover by
// "lightDiffusePlusAmbient"; the fixed-function material draws it white. The read-backs are kept
// as PNG files in the test's folder of the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"

namespace ZnClusterGlTests {

using namespace IZones;
using namespace ZnTests;

constexpr u32 SIDE = 64;
constexpr u32 VERTEX_PROGRAMS = 0x800000;
constexpr u32 CLEAR = 0xFF000000;
constexpr i32 BLOCK = 16;  // the covered block's corner, in level-0 chunks
constexpr f32 AMBIENT[4] = {0.1f, 0.1f, 0.1f, 1}, DIFFUSE_PLUS_AMBIENT[4] = {0.25f, 0.5f, 0.75f, 1};

class ZnClusterGl : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        MapVisSetAllVisible();
        const MapRect rect = {0, 0, 6144, 6144};
        DataSpec spec;
        LayerSpec cover;
        cover.radius = 4;
        cover.pattern = 4;
        cover.models = {u"Models\\grass.mdl"};
        spec.defs.push_back({1, {cover}});
        const f32 b0 = BLOCK * 96.0f, b1 = b0 + 384;
        spec.zones = {{1, 0, 65535, Rect(b0, b0, b1, b1)}};
        const std::string bloated = Bloat(rect, spec);
        const std::u16string names = Names(spec);
        m_zones = ZnLoad(rect, 0, (u32)bloated.size(), bloated.data(), names.c_str());
        ASSERT_NE(nullptr, m_zones);
        const f32 focus[3] = {b0 + 192, b0 + 192, -16};
        ZnUpdate(m_zones, m_eye, focus);
        m_cluster = ClusterOf(&m_zones->map, BLOCK, BLOCK);
        ASSERT_NE(nullptr, m_cluster->model);
        // The terrain's light texture under the block, without darkness (alpha 0).
        std::vector<u32> texels(8 * 8, 0x00FFFFFF);
        const u8* levels[1] = {reinterpret_cast<const u8*>(texels.data())};
        m_light = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0);
        ASSERT_NE(nullptr, m_light);
        GrDeviceSetConstant(nullptr, GrMatConstGet("lightAmbient"), AMBIENT);
        GrDeviceSetConstant(nullptr, GrMatConstGet("lightDiffusePlusAmbient"), DIFFUSE_PLUS_AMBIENT);
    }
    void TearDown() override {
        HandleCloseSafe(m_light);
        if (m_zones)
            ZnDestroy(m_zones);
        m_gl.Stop();
    }

    // The cluster's material chosen again over the light texture; frames until it is in, the
    // camera south of the block looking at its middle (world z points down), the last frame
    // read back.
    std::vector<u32> Frame(const char* name) {
        const HGrMaterial material = ZnClusterMaterial(&m_zones->map, m_light, m_cluster, false);
        GrModelSetMaterialAll(m_cluster->model, material);
        HandleClose(material);
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ready = false;
        for (u32 frame = 1; !ready; ++frame) {
            CGrMaterial* m = GrModelFromHandle(m_cluster->model)->m_submodel[0].material;
            ready = GrMaterialBuildAndCheck(m) && m->m_collage->IsReady();
            ready = ready || std::chrono::steady_clock::now() >= end;
            GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
            const f32 c = BLOCK * 96.0f + 192;
            GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{m_eye[0], m_eye[1], m_eye[2]}, GrVec3{c, c, -16},
                              GrVec3{0, 0, -1});
            GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 20000, 1.0f, GR_PERSPECTIVE_VERTICAL);
            TArray<HGrModel> models;
            ZnDraw(m_zones, 0, 0.0f, 0.0f, frame, &models);
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
            GrModelSetViews(models.Count(), models.Ptr());
            GrDeviceRenderModels(m_device, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
            const u32 size[2] = {SIDE, SIDE};
            GrDeviceReadFrame(m_device, 0, size, pixels.data());
            GrDeviceEndFrame(m_device);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
        GoldenImage::Rgb out{SIDE, SIDE, {}};
        for (u32 p : pixels)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        GoldenImage::WriteFile(std::string("ZnClusterGl-") + name + ".png", GoldenImage::EncodePng(out));
        return pixels;
    }

    // The share of the frame drawn in the colour (red, green, blue in 0..255), within 3.
    static double Share(const std::vector<u32>& pixels, const f32 rgb[3]) {
        u32 n = 0;
        for (u32 p : pixels) {
            const f32 got[3] = {(f32)(p >> 16 & 0xFF), (f32)(p >> 8 & 0xFF), (f32)(p & 0xFF)};
            bool near = true;
            for (u32 k = 0; k < 3; ++k)
                near = near && std::abs(got[k] - rgb[k]) <= 3;
            n += near;
        }
        return (double)n / (double)pixels.size();
    }
    static double Background(const std::vector<u32>& pixels) {
        const f32 black[3] = {0, 0, 0};
        return Share(pixels, black);
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    CZones* m_zones = nullptr;
    Cluster* m_cluster = nullptr;
    HGrTexture m_light = nullptr;
    const f32 m_eye[3] = {BLOCK * 96.0f + 192, BLOCK * 96.0f - 40, -160};
};

TEST_F(ZnClusterGl, OneBlockThroughTheProgramsAndTheFixedFunctionMaterial) {
    const std::vector<u32> lit = Frame("programs");
    EXPECT_EQ(CLUSTER_FLAG_MULTITEXTURED, m_cluster->flags);
    const f32 litColour[3] = {255 * DIFFUSE_PLUS_AMBIENT[0], 255 * DIFFUSE_PLUS_AMBIENT[1],
                              255 * DIFFUSE_PLUS_AMBIENT[2]};
    const f32 white[3] = {255, 255, 255};
    // The block's quads stand in part of the frame; every pixel of them is the lit white.
    EXPECT_GT(Share(lit, litColour), 0.01);
    EXPECT_NEAR(1.0, Share(lit, litColour) + Background(lit), 0.02);

    GrDeviceDisableCaps(m_device, VERTEX_PROGRAMS);
    const std::vector<u32> plain = Frame("fixed");
    EXPECT_EQ(0, m_cluster->flags);
    EXPECT_GT(Share(plain, white), 0.01);
    EXPECT_NEAR(1.0, Share(plain, white) + Background(plain), 0.02);
    // The same quads in both.
    EXPECT_NEAR(Background(lit), Background(plain), 0.02);
}

}  // namespace ZnClusterGlTests

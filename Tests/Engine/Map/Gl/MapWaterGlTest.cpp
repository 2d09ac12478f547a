// The water drawn by the Direct3D 9 layer over Mesa, read back. The layer has no program
// materials' capability, so techniques 3 and 4 draw through the built-in material files; each
// technique the water values want validates on the layer. A red quad above the water is
// rendered into the reflection target by the camera mirrored as the map mirrors it. The
// read-backs are kept as PNG files in the test's folder of the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapWater.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"

namespace MapWaterGlTests {

constexpr u32 SIDE = 64;
constexpr u32 TOLERANCE = 3;
constexpr f32 FOV = 1.0f;
const GrVec3 EYE{0, 0, -100}, TARGET{200, 0, 0}, UP{0, 0, -1};
// The red quad, 50 units above the water (z grows downward), both faces drawn.
constexpr f32 QUAD_Z = -50, QUAD_X0 = 150, QUAD_X1 = 260, QUAD_Y0 = -40, QUAD_Y1 = 30;
constexpr u8 PATTERN_ALPHA = 64;

// Water values: level 0 and no swell (the water lies at z 0), no bump, a fresnel term so large
// that it saturates at every angle (the lookup's alpha is at least 1/255), the specular size
// of technique 4's highlight.
MapWaterParams Params(f32 specular) {
    MapWaterParams p{};
    p.level = 0;
    p.radius = 5000;
    const f32 surface[9] = {0, 1, 0, 1, 1, 1, 1000, specular, 0.5f};
    std::copy(surface, surface + 9, p.surface);
    const u8 absorption[4] = {10, 20, 30, 128}, pattern[4] = {0, 0, 0, PATTERN_ALPHA};  // b, g, r, a
    std::copy(absorption, absorption + 4, p.absorptionColor);
    std::copy(pattern, pattern + 4, p.patternColor);
    return p;
}

class MapWaterGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        water = MapWaterLoad(0, nullptr, nullptr);  // quality 1: a target of the screen's size
        MakeQuad();
    }
    void TearDown() override {
        MapWaterDestroy(water);
        if (m_quad)
            HandleClose(m_quad);
        m_gl.Stop();
    }

    void MakeQuad() {
        const f32 v[4][3] = {
            {QUAD_X0, QUAD_Y0, QUAD_Z}, {QUAD_X1, QUAD_Y0, QUAD_Z}, {QUAD_X1, QUAD_Y1, QUAD_Z}, {QUAD_X0, QUAD_Y1, QUAD_Z}};
        const u16 indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, 12, indices, 0);
        HGrMaterial red = GrMaterialCreateSolidColor(0xFFFF0000);
        const void* geometry = geoset;
        m_quad = GrModelCreate(1, &geometry, &red, nullptr, nullptr);
        HandleClose(geoset);
        HandleClose(red);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_quad, 0);
    }

    // The main camera, or as the map mirrors it in the water's plane z = 0: eye and target
    // mirrored, the same up.
    static void Camera(bool mirrored) {
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        if (mirrored)
            GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{EYE.x, EYE.y, -EYE.z}, GrVec3{TARGET.x, TARGET.y, -TARGET.z},
                              UP);
        else
            GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, 100000, 1.0f, GR_PERSPECTIVE_VERTICAL);
    }

    // Frames of the water with the reflection pass until its material and textures are in;
    // the last one read back.
    std::vector<u32> Frame(const MapWaterParams& params, const char* name) {
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const f32 target[3] = {TARGET.x, TARGET.y, TARGET.z};
        const u8 sunColor[3] = {40, 160, 240};  // b, g, r
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (u32 frames = 0;; ++frames) {
            Camera(false);
            const u32 reflect = MapWaterUpdate(water, 0, target, m_sun, sunColor, params);
            EXPECT_EQ(1u, reflect);
            Camera(true);
            GrModelSetViews(1, &m_quad);
            MapWaterRenderReflection(water, 1, &m_quad);
            Camera(false);
            TArray<HGrModel> models;
            MapWaterDraw(water, &models);
            const u32 clear = 0xFF404040;
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
            GrModelSetViews(models.Count(), models.Ptr());
            GrDeviceRenderModels(m_device, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
            const u32 size[2] = {SIDE, SIDE};
            GrDeviceReadFrame(m_device, 0, size, pixels.data());
            GrDeviceEndFrame(m_device);
            CGrMaterial* m = GrModelFromHandle(water->model)->m_submodel[0].material;
            const bool ready = GrMaterialBuildAndCheck(m) && m->m_collage->IsReady();
            if ((ready && frames >= 2) || std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
        Keep(pixels, name);
        return pixels;
    }

    static void Keep(const std::vector<u32>& argb, const char* name) {
        GoldenImage::Rgb out{SIDE, SIDE, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        GoldenImage::WriteFile(std::string("MapWaterGl-") + name + ".png", GoldenImage::EncodePng(out));
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    HGrModel m_quad = nullptr;
    CMapWater* water = nullptr;
    f32 m_sun[3] = {-0.8f, 0, 0.6f};
};

TEST_F(MapWaterGlTest, TheLayerDrawsEveryTechniqueThroughFilesOrStages) {
    // The layer runs programs but has no program materials: 3 and 4 come from the files.
    const u32 caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    EXPECT_EQ(0u, caps & 0x200);
    const struct {
        f32 fresnel, bump, specular;
        u32 technique;
    } cases[] = {{0, 0, 0, 1}, {0, 1, 0, 2}, {1000, 0, 0, 3}, {1000, 0, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        MapWaterParams p = Params(c.specular);
        p.surface[6] = c.fresnel, p.surface[2] = c.bump;
        Frame(p, ("technique" + std::to_string(c.technique)).c_str());
        EXPECT_EQ(c.technique, water->technique);
        EXPECT_EQ(c.technique >= 3, GrModelFromHandle(water->model)->m_submodel[0].material->m_binary);
    }
}

}  // namespace MapWaterGlTests

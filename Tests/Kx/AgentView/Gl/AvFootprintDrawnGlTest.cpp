// Footprints drawn by the real back end on Mesa: a plain print on flat ground seen from above
// covers the middle of its quad, cut along the grid, and nothing away from it; a bump-mapped
// print lights its normal map with the sun and multiplies the ground by twice the result.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvModules.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace AvFootprintGlTests {

namespace {

constexpr u32 SIDE = 128;
constexpr u32 CLEAR = 0xFF808080;
constexpr u32 FOOTPRINT_TEXTURE = 87548, BUMP_TEXTURE = 191423;
// The device capability of pixel programs 1.1, which bump-mapped prints need.
constexpr u32 CAPS_PS_1_1 = 0x8000;

class AvFootprintDrawnGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        // The print atlas: one green of full alpha.
        const Coord2u dims{16, 16};
        m_archive.Put(FOOTPRINT_TEXTURE,
                      CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, dims, std::vector<u32>(256, 0xFF20C020)));
        // The normal map: every texel's normal tilted towards the print's side, its up part
        // 2 x 214 / 255 - 1.
        m_archive.Put(BUMP_TEXTURE, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, dims,
                                                         std::vector<u32>(256, 0xFFFF84D6)));
        m_archive.WaitIdle();
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        AvModuleProcs procs{};
        procs.mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = -3072, rect[2] = rect[3] = 3072; };
        AvSetModuleProcs(&procs);
    }
    void TearDown() override {
        AvFootprintShutdown();
        HandleCloseSafe(m_sun);
        AvSetModuleProcs(nullptr);
        m_gl.Stop();
    }
    // A sun shining straight down (z grows downward).
    void Sun() {
        const u8 white[3] = {255, 255, 255};
        m_sun = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, white, 1);
        GrLightSetDirection(m_sun, GrVec3{0, 0, 1}, false);
        GrLightActivate(m_sun);
    }
    // One frame of the footprints seen from above, read back as 0xAARRGGBB rows from the top.
    std::vector<u32> Frame(f32 cx = 0, f32 cy = 0) {
        const f32 eye[3] = {cx, cy, -500}, target[3] = {cx, cy + 1, 0};
        AvSetCamera(eye, target);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{cx, cy, -500}, GrVec3{cx, cy, 0}, GrVec3{0, 1, 0});
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{-20, -20, 20, 20}, 1000);
        TArray<HGrModel> list;
        AvFootprintGather(&list);
        if (list.Count())
            GrModelSetViews(list.Count(), list.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        if (list.Count())
            GrDeviceRenderModels(m_device, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const u32 size[2] = {SIDE, SIDE};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    HGrLight m_sun = nullptr;
};

TEST_F(AvFootprintDrawnGl, APrintCoversItsQuad) {
    // Without pixel programs the prints are plain.
    GrDeviceDisableCaps(m_device, CAPS_PS_1_1);
    AvFootprintInit();
    ASSERT_FALSE(AvFootprintBumpMapped());
    // At the corner of four grid cells, facing +x: 14 long, 7 wide, one unit above the ground.
    const AgentPoint point{0, 0, 0, nullptr};
    const f32 position[3] = {0, 0, 0}, direction[2] = {1, 0};
    AvFootprintAdd(point, position, direction, 1, 0);
    u32 vertices = 0, count = 0;
    const u16* indices = nullptr;
    ASSERT_TRUE(AvFootprintChunkAt(0, 0, &vertices, &indices, &count));
    ASSERT_GT(count, 6u);  // cut by the grid's lines through the origin
    const std::vector<u32> pixels = Frame();
    u32 inside = 0, drawn = 0, away = 0;
    for (u32 row = 0; row < SIDE; ++row)
        for (u32 col = 0; col < SIDE; ++col) {
            const f32 x = -20 + 40 * ((f32)col + 0.5f) / SIDE, y = 20 - 40 * ((f32)row + 0.5f) / SIDE;
            const bool lit = (pixels[row * SIDE + col] & 0x00FFFFFF) != (CLEAR & 0x00FFFFFF);
            if (std::fabs(x) < 6 && std::fabs(y) < 3) {
                ++inside;
                drawn += lit;
            } else if (std::fabs(x) > 8 || std::fabs(y) > 5) {
                away += lit;
            }
        }
    ASSERT_GT(inside, 0u);
    EXPECT_EQ(drawn, inside);
    EXPECT_EQ(away, 0u);
}

TEST_F(AvFootprintDrawnGl, ABumpMappedPrintLightsItsNormalMap) {
    AvFootprintInit();
    ASSERT_TRUE(AvFootprintBumpMapped());
    Sun();
    // Inside one grid cell, facing +x. In the print's frame the sun comes from straight above:
    // l = (0, 0, 1), so each texel gives n.l - l.z + 0.5 = n.z - 0.5, and the ground is
    // multiplied by twice that (within the compressed texture's steps of blue).
    const AgentPoint point{20, 60, 0, nullptr};
    const f32 position[3] = {20, 60, 0}, direction[2] = {1, 0};
    AvFootprintAdd(point, position, direction, 1, 0);
    u32 vertices = 0, count = 0;
    const u16* indices = nullptr;
    ASSERT_TRUE(AvFootprintChunkAt(20, 60, &vertices, &indices, &count));
    const std::vector<u32> pixels = Frame(20, 60);
    const f64 nz = 2 * 214 / 255.0 - 1, shade = 2 * (nz - 0.5) * (CLEAR & 0xFF);
    u32 inside = 0, shaded = 0, away = 0;
    for (u32 row = 0; row < SIDE; ++row)
        for (u32 col = 0; col < SIDE; ++col) {
            const f32 x = -20 + 40 * ((f32)col + 0.5f) / SIDE, y = 20 - 40 * ((f32)row + 0.5f) / SIDE;
            const u32 pixel = pixels[row * SIDE + col];
            if (std::fabs(x) < 6 && std::fabs(y) < 3) {
                ++inside;
                for (u32 shift : {0u, 8u, 16u})
                    shaded += std::abs((i32)((pixel >> shift) & 0xFF) - (i32)std::lround(shade)) <= 6;
            } else if (std::fabs(x) > 8 || std::fabs(y) > 5) {
                away += (pixel & 0x00FFFFFF) != (CLEAR & 0x00FFFFFF);
            }
        }
    ASSERT_GT(inside, 0u);
    EXPECT_EQ(shaded, 3 * inside) << std::hex << pixels[SIDE / 2 * SIDE + SIDE / 2];
    EXPECT_EQ(away, 0u);
}

}  // namespace

}  // namespace AvFootprintGlTests

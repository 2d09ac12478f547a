// A footprint drawn by the real back end on Mesa: a print on flat ground seen from above covers
// the middle of its quad, cut along the grid, and nothing away from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/GrDevice.h"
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
constexpr u32 CLEAR = 0xFF404040;
constexpr u32 FOOTPRINT_TEXTURE = 87548;

class AvFootprintDrawnGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        // The print atlas: one green of full alpha.
        const Coord2u dims{16, 16};
        m_archive.Put(FOOTPRINT_TEXTURE,
                      CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_ARGB8888, dims, std::vector<u32>(256, 0xFF20C020)));
        m_archive.WaitIdle();
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        AvModuleProcs procs{};
        procs.mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = -3072, rect[2] = rect[3] = 3072; };
        AvSetModuleProcs(&procs);
        AvFootprintInit();
    }
    void TearDown() override {
        AvFootprintShutdown();
        AvSetModuleProcs(nullptr);
        m_gl.Stop();
    }
    // One frame of the footprints seen from above, read back as 0xAARRGGBB rows from the top.
    std::vector<u32> Frame() {
        const f32 eye[3] = {0, 0, -500}, target[3] = {0, 1, 0};
        AvSetCamera(eye, target);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, -500}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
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
};

TEST_F(AvFootprintDrawnGl, APrintCoversItsQuad) {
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

}  // namespace

}  // namespace AvFootprintGlTests

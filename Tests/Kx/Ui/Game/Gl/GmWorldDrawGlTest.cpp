// The game view's world drawn by the program's own drawer (GmWorldLive's DrawWorld) on the
// Direct3D 9 layer over Mesa: the road's builder map loaded from an archive, seen from above.
// Before each world frame the interface has drawn over the whole window, its depth nearest of
// all, as the load screen's picture does before the map: the world's frame must still cover
// the window with its terrain, which it does only when it draws over a depth buffer of its own.
// The read-backs are kept as PNG files in the test's folder of the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Map.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace GmWorldDrawGlTests {

constexpr u32 WIDTH = 96, HEIGHT = 64;
constexpr u32 INTERFACE = 0xFFFF00FF;  // the interface's colour: no terrain texel is this magenta
constexpr u32 CLEAR = 0xFF000000;
constexpr u32 MAP_FILE = 0x58001;
constexpr f32 FOV = 0.5f;

class GmWorldDrawGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FrameSetUiSize(WIDTH, HEIGHT);
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(MAP_FILE, CbMapBuild({.seed = CB_ROAD_MAP_SEED, .fileId = MAP_FILE}).bytes);
        ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(MAP_FILE).c_str()));
        m_interface = MakeInterface();
    }
    void TearDown() override {
        if (m_interface)
            HandleClose(m_interface);
        MapDestroy();
        m_archive.WaitIdle();
        m_gl.Stop();
    }

    // A quad over the whole window at the nearest depth, in the interface's colour.
    static HGrModel MakeInterface() {
        const f32 corners[4][3] = {{-1, -1, 0.001f}, {1, -1, 0.001f}, {1, 1, 0.001f}, {-1, 1, 0.001f}};
        // Both windings, whichever way the device culls.
        const u16 indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        HGrGeoset quad = GrGeosetCreate(4, GR_FVF_POSITION, corners, 12, indices, 0);
        HGrMaterial material = GrMaterialCreateSolidColor(INTERFACE);
        const void* geometry = quad;
        HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        HandleClose(material);
        HandleClose(quad);
        return model;
    }

    // One frame: the interface drawn through identity transforms over a cleared frame, then
    // (with `world`) the world from above the outpost's spawn, read back.
    std::vector<u32> Frame(bool world = true) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        for (u32 t : {GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrModelSetViews(1, &m_interface);
        GrDeviceRenderModels(m_device, 1, reinterpret_cast<const void* const*>(&m_interface), 0);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        GrTransformPop(GR_TRANSFORM_VIEW);
        const CbRoadMap& road = CB_ROAD_MAPS[0];
        // 1,200 up (z points down), looking about 50 degrees down at the spawn.
        const f32 eye[3] = {road.x, road.y - 1000, -1200}, target[3] = {road.x, road.y, 0};
        if (world)
            GmWorldLive()->DrawWorld(1.0f / 30, eye, target, FOV);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }

    static u32 Count(const std::vector<u32>& pixels, u32 colour) {
        u32 n = 0;
        for (u32 p : pixels)
            n += (p & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }

    static void Keep(const std::vector<u32>& argb, const char* name) {
        GoldenImage::Rgb out{WIDTH, HEIGHT, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        GoldenImage::WriteFile(std::string("GmWorldDrawGl-") + name + ".png", GoldenImage::EncodePng(out));
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    TestSupport::TestArchive m_archive;
    HGrModel m_interface = nullptr;
};

// The interface alone covers the window; the terrain's chunks come in over some frames, and
// once they have, neither the interface nor the cleared frame shows anywhere: the world covers
// the window although the interface's depth was nearer.
TEST_F(GmWorldDrawGlTest, TheWorldDrawsOverTheInterfacesDepth) {
    const std::vector<u32> alone = Frame(false);
    Keep(alone, "interface");
    ASSERT_EQ(WIDTH * HEIGHT, Count(alone, INTERFACE)) << "the interface does not cover the window";
    std::vector<u32> pixels;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    u32 left = WIDTH * HEIGHT, cleared = WIDTH * HEIGHT;
    while ((left || cleared) && std::chrono::steady_clock::now() < end) {
        pixels = Frame();
        left = Count(pixels, INTERFACE);
        cleared = Count(pixels, CLEAR);
        if (left || cleared)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Keep(pixels, "world");
    EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
    EXPECT_EQ(0u, left) << "pixels of the interface left in the world's frame";
    EXPECT_EQ(0u, cleared) << "pixels the world did not draw";
}

}  // namespace GmWorldDrawGlTests

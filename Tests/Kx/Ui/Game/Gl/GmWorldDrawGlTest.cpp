// The game view's world drawn by the program's own drawer (GmWorldLive's DrawWorld) on the
// Direct3D 9 layer over Mesa: the road's builder map loaded from an archive, seen from above.
// Before each world frame the interface has drawn over the whole window, its depth nearest of
// all, as the load screen's picture does before the map: the world's frame must still cover
// the window with its terrain, which it does only when it draws over a depth buffer of its own.
// And one frame of the map from the camera of the replayed camera session (GmCamReplayTest's
// trace), compared with its reference. The read-backs are kept as PNG files in the test's folder
// of the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
#include "Engine/Model/MdlAnim.h"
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
    GmWorldDrawGlTest(u32 width = WIDTH, u32 height = HEIGHT) : m_width(width), m_height(height) {}
    void SetUp() override {
        m_device = m_gl.Start(m_width, m_height);
        ASSERT_NE(m_device, nullptr);
        FrameSetUiSize((f32)m_width, (f32)m_height);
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
        const CbRoadMap& road = CB_ROAD_MAPS[0];
        // 1,200 up (z points down), looking about 50 degrees down at the spawn.
        const f32 eye[3] = {road.x, road.y - 1000, -1200}, target[3] = {road.x, road.y, 0};
        return Frame(world ? eye : nullptr, target, FOV, 1.0f / 30, true);
    }
    // The same from the eye to the target with the field of view (no world without an eye),
    // `seconds` after the last, over the interface or the cleared frame alone.
    std::vector<u32> Frame(const f32* eye, const f32* target, f32 fov, f32 seconds, bool interface) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        for (u32 t : {GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        if (interface) {
            GrModelSetViews(1, &m_interface);
            GrDeviceRenderModels(m_device, 1, reinterpret_cast<const void* const*>(&m_interface), 0);
        }
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        GrTransformPop(GR_TRANSFORM_VIEW);
        if (eye)
            GmWorldLive()->DrawWorld(seconds, eye, target, fov);
        std::vector<u32> pixels(m_width * m_height);
        const u32 size[2] = {m_width, m_height};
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

    GoldenImage::Rgb Picture(const std::vector<u32>& argb) const {
        GoldenImage::Rgb out{m_width, m_height, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        return out;
    }
    void Keep(const std::vector<u32>& argb, const char* name) const {
        GoldenImage::WriteFile(std::string("GmWorldDrawGl-") + name + ".png", GoldenImage::EncodePng(Picture(argb)));
    }

    const u32 m_width, m_height;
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

// Each frame's chores advance the model clock by the frame's seconds, before the world's models
// are updated: nothing else does while a game is shown, and a model whose textures came after
// its first update (the road's own character) fades in by that clock, so it stayed unseen.
TEST_F(GmWorldDrawGlTest, EachFramesChoresAdvanceTheModelClock) {
    const i32 start = ModelClock();
    GmWorldLive()->FrameChores(0.25f);
    EXPECT_EQ(ModelClock() - start, 25000);
    GmWorldLive()->FrameChores(1.0f / 64);
    EXPECT_EQ(ModelClock() - start, 25000 + 1562);
}

// A frame of the replayed camera session: the line of the trace for the frame, false when the
// trace has none.
bool TraceFrame(u32 frame, f32 eye[3], f32 target[3], f32* fov) {
    const char* source = std::getenv("THV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/Tests/Kx/Ui/Game/GmCamReplay.trace");
    std::string line;
    while (std::getline(in, line)) {
        u32 n = 0;
        if (line.empty() || line[0] == '#' ||
            sscanf(line.c_str(), "%u %f %f %f %f %f %f %f", &n, &eye[0], &eye[1], &eye[2], &target[0], &target[1],
                   &target[2], fov) != 8)
            continue;
        if (n == frame)
            return true;
    }
    return false;
}

constexpr u32 REPLAY_WIDTH = 320, REPLAY_HEIGHT = 240;
// 20 seconds into the session: the character has crossed the outpost and climbs toward the
// explorable area's spawn, the camera behind and above it looking up the slope, with the sky
// over the hill and, past the map's edge, the haze the world clears with.
constexpr u32 REPLAY_FRAME = 600;
constexpr int REPLAY_TOLERANCE = 8;
constexpr double REPLAY_SHARE = 0.99;

class GmWorldReplayGlTest : public GmWorldDrawGlTest {
protected:
    GmWorldReplayGlTest() : GmWorldDrawGlTest(REPLAY_WIDTH, REPLAY_HEIGHT) {}
};

// The map from the replay's camera over a cleared frame, drawn until the terrain's chunks have
// come in (the picture no longer changes; no time passes between the frames, so the clouds
// stand), against the reference a person looked at.
TEST_F(GmWorldReplayGlTest, TheRoadMapFromTheReplaysCamera) {
    f32 eye[3], target[3], fov = 0;
    ASSERT_TRUE(TraceFrame(REPLAY_FRAME, eye, target, &fov)) << "no frame " << REPLAY_FRAME << " in the trace";
    std::vector<u32> pixels = Frame(eye, target, fov, 1.0f / 30, false), last;
    u32 same = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (same < 10 && std::chrono::steady_clock::now() < end) {
        last.swap(pixels);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pixels = Frame(eye, target, fov, 0, false);
        same = pixels == last ? same + 1 : 0;
    }
    Keep(pixels, "replay");
    EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
    EXPECT_EQ(10u, same) << "the frame did not settle";
    const std::string failure = GoldenImage::CheckReference(Picture(pixels), "Tests/Kx/Ui/Game/Gl/Golden/GmWorldReplay.png",
                                                            REPLAY_TOLERANCE, REPLAY_SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

// The replayed camera's frame again, over the interface and over the cleared frame alone: past
// the map's edge, below the sky's horizon, the map draws nothing. The world's frame must be the
// same whatever the frame held before it: the pixels the map leaves are cleared with its haze,
// not left with what an earlier frame drew there (the post-processing's scene target keeps
// them from frame to frame, so the game view showed there whatever the camera's first frames
// happened to draw).
TEST_F(GmWorldReplayGlTest, PastTheMapsEdgeTheFrameHoldsNothingOfEarlierFrames) {
    f32 eye[3], target[3], fov = 0;
    ASSERT_TRUE(TraceFrame(REPLAY_FRAME, eye, target, &fov)) << "no frame " << REPLAY_FRAME << " in the trace";
    // The terrain's chunks come in over some frames; no time passes, so the clouds stand.
    std::vector<u32> over = Frame(eye, target, fov, 1.0f / 30, true), last;
    u32 same = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (same < 10 && std::chrono::steady_clock::now() < end) {
        last.swap(over);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        over = Frame(eye, target, fov, 0, true);
        same = over == last ? same + 1 : 0;
    }
    ASSERT_EQ(10u, same) << "the frame did not settle";
    const std::vector<u32> alone = Frame(eye, target, fov, 0, false);
    Keep(over, "edge-over-interface");
    Keep(alone, "edge-over-cleared");
    EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
    EXPECT_EQ(0u, Count(over, INTERFACE)) << "pixels of the interface left in the world's frame";
    u32 differ = 0;
    for (size_t i = 0; i < over.size(); ++i)
        differ += (over[i] & 0xFFFFFF) != (alone[i] & 0xFFFFFF);
    EXPECT_EQ(0u, differ) << "pixels that show what the frame held before the world";
    EXPECT_EQ(0u, Count(alone, CLEAR)) << "pixels the world did not draw";
}

}  // namespace GmWorldDrawGlTests

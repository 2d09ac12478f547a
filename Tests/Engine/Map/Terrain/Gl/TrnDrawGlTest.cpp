// The terrain of a builder map drawn through the map on the Direct3D 9 layer over Mesa: the map
// names the road's five tiles, which the load prepares; the frames drive the terrain's update
// until its texture tasks have drained and the picture stands. Every alive chunk then draws the
// material kind the device's capability word chooses, and the picture shows the tiles (the
// builder's ground colours under the environment's light, not the white substitute). The
// read-back is kept as a PNG file in the test's folder of the build tree and compared with the
// reference beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace TrnDrawGlTests {

using namespace ITerrain;

constexpr u32 WIDTH = 320, HEIGHT = 240;
constexpr u32 MAP_FILE = 0x58001;
constexpr f32 FOV = 0.9f, FAR_PLANE = 48000;
constexpr u32 CAPS_PROGRAMS = 0x200, CAPS_PROGRAM_KINDS = 0x8000 | 0x400000;
constexpr int REFERENCE_TOLERANCE = 8;
constexpr double REFERENCE_SHARE = 0.99;

enum Kind { KIND_LAYERS, KIND_PROGRAM, KIND_FILE, KIND_NONE };

Kind KindOf(const void* material) {
    if (!material)
        return KIND_NONE;
    GrMaterialInfo info;
    GrMaterialGetInfo(GrMaterialFromHandle(material), &info);
    if (info.shaderFlags & GR_SHADER_PROGRAM)
        return KIND_PROGRAM;
    return GrMaterialShaderIsBinary(info.shaderId) ? KIND_FILE : KIND_LAYERS;
}

class TrnDrawGl : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbRoadTileFiles())
            m_archive.Put(id, bytes);
        CbMapParams params{.seed = CB_ROAD_MAP_SEED, .fileId = MAP_FILE, .chunksX = 4, .chunksY = 2};
        params.terrainParams.tileCount = CB_ROAD_TILE_COUNT;
        params.terrainNames = CbRoadTileNames();
        const CbMap map = CbMapBuild(params);
        std::copy(map.rect, map.rect + 4, m_rect);
        m_archive.Put(MAP_FILE, map.bytes);
        m_archive.WaitIdle();
    }
    void TearDown() override {
        MapDestroy();
        m_archive.WaitIdle();
        m_gl.Stop();
    }

    // One frame of the map from above its left end, looking along it at a slant, read back: the
    // chunks under the eye draw the per-cell mesh, those beyond it their colour textures.
    std::vector<u32> Frame(f32 seconds) {
        const f32 y = (m_rect[1] + m_rect[3]) / 2;
        const f32 eye[3] = {m_rect[0] + 1000, y, -2200}, target[3] = {m_rect[0] + 5000, y, 0},
                  up[3] = {0, 0, -1};
        const u32 black = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR_PLANE, (f32)WIDTH / HEIGHT,
                                  GR_PERSPECTIVE_VERTICAL);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]},
                          GrVec3{target[0], target[1], target[2]}, GrVec3{up[0], up[1], up[2]});
        ModelViewPush();
        f32 direction[3];
        MapUpdate(seconds, eye, target, up, direction);
        ModelViewSet(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
        TArray<HGrModel> models;
        MapDraw(seconds, &models, nullptr, nullptr, nullptr);
        GrDeviceRenderModels(m_device, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
        ModelViewPop();
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // Frames until the terrain's work is done and ten frames in a row agree (no time passes, so
    // the sky's clouds stand); false when that takes longer than a minute.
    bool Settled(std::vector<u32>* pixels) {
        *pixels = Frame(1.0f / 30);
        std::vector<u32> last;
        u32 same = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (same < 10 && std::chrono::steady_clock::now() < end) {
            last.swap(*pixels);
            *pixels = Frame(0);
            same = *pixels == last && !Busy() ? same + 1 : 0;
        }
        return same == 10;
    }
    static bool Busy() {
        const CTerrain* t = MapGetCurrent()->terrain;
        return t->taskMgr.total || t->update.installs.Count() || (t->update.flags & UPDATE_RESCAN);
    }
    // Each alive chunk's material kind and whether it draws the per-cell mesh.
    static std::vector<std::pair<Kind, bool>> Kinds() {
        CTerrain* t = MapGetCurrent()->terrain;
        std::vector<std::pair<Kind, bool>> kinds;
        const TrnVertexRect& r = t->update.activeRect;
        for (u32 y = r.y0; y < r.y1; ++y)
            for (u32 x = r.x0; x < r.x1; ++x)
                if (const Chunk* c = TrnChunkLookup(&t->chunkMgr, {x, y}))
                    kinds.push_back(
                        {KindOf(c->handles[CHUNK_HANDLE_MATERIAL]), c->FlagTest(CHUNK_FLAG_CELL_MESH)});
        return kinds;
    }
    static GoldenImage::Rgb Picture(const std::vector<u32>& argb) {
        GoldenImage::Rgb out{WIDTH, HEIGHT, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        return out;
    }
    static void Keep(const std::vector<u32>& argb, const char* name) {
        GoldenImage::WriteFile(std::string("TrnDrawGl-") + name + ".png",
                               GoldenImage::EncodePng(Picture(argb)));
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    TestSupport::TestArchive m_archive;
    f32 m_rect[4] = {};  // the map's x0, y0, x1, y1
};

TEST_F(TrnDrawGl, TheMapsTilesDrawThroughTheChosenMaterials) {
    {
        TestSupport::LogLines log;
        ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(MAP_FILE).c_str()));
        EXPECT_EQ(CB_ROAD_TILE_COUNT, log.Count("Bloating terrain texture"));
        EXPECT_EQ(0u, log.Count("Solid texture substituted"));
    }
    ASSERT_EQ(CB_ROAD_TILE_COUNT, MapGetCurrent()->terrain->texMgr.tiles.Count());
    std::vector<u32> first;
    ASSERT_TRUE(Settled(&first)) << "the terrain did not settle";
    Keep(first, "device");
    EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));

    // The kind the capability word chooses: the programs with all their bits, the layers with
    // programs but not the program kinds' bits, the built-in files without programs.
    const u32 caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    const Kind chosen = !(caps & CAPS_PROGRAMS)                             ? KIND_FILE
                        : (caps & CAPS_PROGRAM_KINDS) == CAPS_PROGRAM_KINDS ? KIND_PROGRAM
                                                                            : KIND_LAYERS;
    const std::vector<std::pair<Kind, bool>> kinds = Kinds();
    u32 meshes[2] = {};
    for (const auto& [kind, cellMesh] : kinds) {
        EXPECT_EQ(chosen, kind) << "caps " << std::hex << caps
                                << (cellMesh ? " per-cell mesh" : " grid mesh");
        ++meshes[cellMesh];
    }
    EXPECT_GT(meshes[0], 0u) << "no chunk draws its colour texture";
    EXPECT_GT(meshes[1], 0u) << "no chunk draws the per-cell mesh";

    // The tiles show: the ground's colours are the builder's greens, browns and greys, in many
    // shades, and no white of the substitute.
    u32 white = 0, ground = 0;
    std::vector<bool> shades(1 << 12);
    for (u32 p : first) {
        const u32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        white += r > 240 && g > 240 && b > 240;
        if (g >= b && r + g + b > 30) {
            ++ground;
            shades[(r >> 4) << 8 | (g >> 4) << 4 | b >> 4] = true;
        }
    }
    u32 distinct = 0;
    for (bool s : shades)
        distinct += s;
    EXPECT_EQ(0u, white);
    EXPECT_GT(ground, WIDTH * HEIGHT / 2) << "too little of the frame is ground";
    EXPECT_GT(distinct, 40u) << "the ground has too few shades for tiles";
    const std::string failure =
        GoldenImage::CheckReference(Picture(first), "Tests/Engine/Map/Terrain/Gl/Golden/TrnDraw.png",
                                    REFERENCE_TOLERANCE, REFERENCE_SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace TrnDrawGlTests

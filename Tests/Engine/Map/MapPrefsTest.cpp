// The map's preferences and pass-throughs: the preferences' cases as a table, high detail
// switched once and back, stored values past their range, the visibility grid's debug view,
// props by id, and the pathing texture worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/GrFake.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapPrefsTests {

namespace {

using MapTest::Elements;
using MapTest::TakeLog;
using Log = std::vector<std::string>;

// Records the high-detail settings that reach the modules (the environment's haze scale shows
// in the visible distance of a map's environment).
struct DetailRecorder {
    DetailRecorder() : m_saved(MapProcs()) {
        MapModuleProcs p = m_saved;
        p.znSetDetail = [](u32 d) { Note("zones " + std::to_string(d)); };
        p.propsSetDistanceScale = [](u32 d) { Note("props " + std::to_string(d)); };
        MapSetModuleProcs(&p);
    }
    ~DetailRecorder() { MapSetModuleProcs(&m_saved); }
    static void Note(const std::string& line) { Elements().log.push_back(line); }
    MapModuleProcs m_saved;
};

class MapPrefsTest : public ::testing::Test {
protected:
    void TearDown() override {
        MapDestroy();
        MapSetPref(MAP_PREF_VIS_DEBUG, 0);
        MapSetPref(MAP_PREF_REFLECTIONS, 2);
        MapSetPref(MAP_PREF_TEX_QUALITY, 2);
        MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    }
    void MakeMap(u32 cx = 4, u32 cy = 4) {
        MapVisResetCache();
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * cx, 3072.0f * cy}, &progress));
    }

    MapTest::RecorderScope m_recorders;
    MapTest::ElementScope m_elements;
};

}  // namespace

TEST_F(MapPrefsTest, PreferencesAsStoredAndRead) {
    struct Case {
        u32 pref, value;
        u32 read;          // MapGetPref (pref) afterwards
        bool logged;       // past its range
    } cases[] = {
        {MAP_PREF_VIS_DEBUG, 2, 2, false},  // kept, though only 1 is on
        {MAP_PREF_VIS_DEBUG, 1, 1, false},
        {MAP_PREF_REFLECTIONS, 0, 0, false},
        {MAP_PREF_REFLECTIONS, 3, 3, false},
        {MAP_PREF_REFLECTIONS, 7, 3, true},
        {MAP_PREF_REFLECTIONS, 0xFFFFFFFF, 3, true},
        {MAP_PREF_TEX_QUALITY, 4, 4, false},
        {MAP_PREF_TEX_QUALITY, 5, 4, true},
        {MAP_PREF_TEX_QUALITY, 1, 1, false},
    };
    for (const Case& c : cases) {
        MapTest::LogCapture log;
        MapSetPref(c.pref, c.value);
        EXPECT_EQ(c.read, MapGetPref(c.pref)) << c.pref << " " << c.value;
        EXPECT_EQ(c.logged ? 1u : 0u, log.Count(u"Map preference")) << c.pref << " " << c.value;
    }
    // The terrain holds the reflections and texture quality it was given.
    EXPECT_EQ(1u, TrnPrefsGet(MAP_PREF_TEX_QUALITY));
    TrnPrefsSet(MAP_PREF_TEX_QUALITY, 3);
    EXPECT_EQ(3u, MapGetPref(MAP_PREF_TEX_QUALITY));
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    EXPECT_EQ(2u, TrnPrefsGet(MAP_PREF_REFLECTIONS));
    // Other indexes do nothing, with or without a map.
    MapSetPref(4, 9);
    MapApplyTexturePrefs();
}

TEST_F(MapPrefsTest, HighDetailSwitchesSevenSettingsOnceAndBack) {
    DetailRecorder recorder;
    const i32 impostors = ModelImpostorSuppressCount(), full = ModelFullDetailCount();
    MapSetPref(MAP_PREF_HIGH_DETAIL, 5);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_EQ((Log{"zones 2", "props 2"}), TakeLog());
    EXPECT_EQ(impostors + 1, ModelImpostorSuppressCount());
    EXPECT_EQ(full + 1, ModelFullDetailCount());
    // The terrain's two: a map made now keeps twice its view range alive (3 chunks: 6) and sees
    // its chunks at a tenth of their distance.
    MakeMap(16, 1);
    CEnvironment* env = MapGetCurrent()->environment;
    EXPECT_FLOAT_EQ(15000 * (1.55f + 0.5f), EnvGetVisibleDistance(env));
    CTerrain* t = MapGetCurrent()->terrain;
    TrnSetViewRange(t, 3 * 3072.0f);
    TrnEnableUpdates(t, 0);  // no work: the chunks are only looked at
    const f32 x0 = -8 * 3072.0f, focus[3] = {x0 + 1000, 1500, 0}, eye[3] = {x0 + 1000, 900, -900};
    auto alive = [&] {
        TrnUpdate(t, focus, eye, false);
        return t->update.activeRect.x1 - t->update.activeRect.x0;
    };
    auto distance = [&] {
        ITerrain::Chunk* chunk = TrnChunkLookup(&t->chunkMgr, {5, 0});
        TrnChunkSetCoord(chunk, {5, 0}, t->rect);
        TrnChunkUpdateLevel(chunk, t, focus);
        return chunk->distance;
    };
    EXPECT_EQ(alive(), 7u);
    EXPECT_EQ(distance(), (5 * 3072 - 1000) * 0.1f);
    // Off again, with the map: its terrain evaluates its chunks again.
    t->update.flags &= ~ITerrain::UPDATE_RESCAN;
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ((Log{"zones 1", "props 1"}), TakeLog());
    const f32 down[3] = {0, 0, 1};
    EnvUpdate(env, nullptr, 0, focus, down);
    EXPECT_FLOAT_EQ(15000, EnvGetVisibleDistance(env));
    EXPECT_TRUE(t->update.flags & ITerrain::UPDATE_RESCAN);
    EXPECT_EQ(distance(), 5 * 3072 - 1000.0f);
    const f32 far[3] = {x0 + 7 * 3072 + 1000, 1500, 0};
    TrnUpdate(t, far, eye, false);  // the next focus chunk takes the range again
    EXPECT_EQ(alive(), 4u);
    EXPECT_EQ(impostors, ModelImpostorSuppressCount());
    EXPECT_EQ(full, ModelFullDetailCount());
}

// Preference 0 at 1: every update draws the debug picture and the draw adds it and the marks;
// any other value leaves both out.
TEST_F(MapPrefsTest, TheVisibilityDebugViewOnlyAtOne) {
    MapTest::GraphicsCore core;
    GrFake::ScopedDevice device;
    MakeMap();
    const f32 eye[3] = {100, -1500, -800}, target[3] = {100, 0, 0}, up[3] = {0, 0, -1};
    MapTest::ViewFrom(eye, target);
    // The default ground lies 100 units up; the water 50 up stays under it.
    Elements().waterLevel = 50;
    MapTest::SetEnvironment();
    for (u32 value : {2u, 1u}) {
        MapSetPref(MAP_PREF_VIS_DEBUG, value);
        f32 direction[3];
        MapUpdate(0, eye, target, up, direction);
        TArray<HGrModel> models;
        MapDraw(0, &models, nullptr, nullptr, nullptr);
        const std::vector<std::string> names = MapTest::Names(models);
        EXPECT_EQ(value == 1 ? 2 : 0, std::count(names.begin(), names.end(), "?")) << value;
    }
    // The picture: the window's middle 256 x 256 cells; the map's 64 x 64 cells lie in it and
    // are water where the ground is below the water's level (dimmed where hidden).
    const u16* picture = MapVisDebugGetPicture();
    const MapVisWindow& w = MapVisGetWindow();
    const i64 firstCell = 72;
    const u32 x = (u32)(-w.cornerX / 2 - firstCell + 10), y = (u32)(-w.cornerY / 2 - firstCell + 10);
    const u16 dimmedWater = (0x3391 >> 1) & 0x7BEF;
    const u16 ground = picture[y * 256 + x];
    EXPECT_TRUE(ground != 0x3391 && ground != dimmedWater) << std::hex << ground;
    Elements().waterLevel = 150;  // the water 50 units over the ground: every cell is water
    MapTest::SetEnvironment();
    f32 direction[3];
    MapUpdate(0, eye, target, up, direction);
    const u16 water = MapVisDebugGetPicture()[y * 256 + x];
    EXPECT_TRUE(water == 0x3391 || water == dimmedWater) << std::hex << water;
    MapDestroy();  // the debug models go before the device
    m_elements.CloseModels();
}

TEST_F(MapPrefsTest, PropsAreReachedByIdAndUnknownIdsDoNothing) {
    MakeMap();
    MapModuleProcs p = MapProcs();
    p.propsSetColor = [](void*, u32 index, const f32* v) {
        Elements().log.push_back("colour " + std::to_string(index) + " " + std::to_string(v[4]));
    };
    p.propsPlaySequence = [](void*, u32 index, u32 seq, u32 flags) {
        Elements().log.push_back("sequence " + std::to_string(index) + " " + std::to_string(seq) + " " +
                                 std::to_string(flags));
    };
    p.propsResetBlitTexture = [](void*, u32 index, u32 slot) {
        Elements().log.push_back("blit " + std::to_string(index) + " " + std::to_string(slot));
    };
    p.propsSetTextureCallback = [](void*, u32 index, u32 user, MapPropTextureProc) {
        Elements().log.push_back("callback " + std::to_string(index) + " " + std::to_string(user));
    };
    MapSetModuleProcs(&p);
    const f32 values[5] = {0, 0, 0, 0, 2};
    for (u32 id : {78u, 77u}) {
        MapPropSetColor(id, values);
        MapPropPlaySequence(id, 9, 3);
        MapPropResetBlitTexture(id, 2);
        MapPropSetTextureCallback(id, 5, nullptr);
    }
    EXPECT_EQ((Log{"colour 4 2.000000", "sequence 4 9 3", "blit 4 2", "callback 4 5"}), TakeLog());
    // Without a map there is no cube map.
    MapDestroy();
    EXPECT_EQ(nullptr, MapGetCubeMap(1));
}

// The map finds the cube texture nearest to a point among its samples; a map without samples
// answers with one solid grey cube (0xFF808080), whatever the point.
TEST_F(MapPrefsTest, TheCubeTextureNearestToAPoint) {
    MakeMap();
    const f32 here[3] = {100, 200, -30}, there[3] = {-5000, 9000, 0};
    const HGrTextureCube grey = MapFindCubeMap(here);
    ASSERT_NE(nullptr, grey);
    EXPECT_EQ(grey, MapFindCubeMap(there));
    u32 solids = 0;
    for (const std::string& line : MapTest::Recorded().log)
        solids += line == "solid #" + std::to_string(MapTest::Id(grey)) + " 4286611584";
    EXPECT_EQ(1u, solids);

    CMap* map = MapGetCurrent();
    CubeMapDestroy(map->cubeMap);
    const std::string data = CbMapCubeData({{0, 0, 0, 0, 0xFF112233}, {1000, 0, -500, 0, 0xFF445566}});
    map->cubeMap = CubeMapImport((u32)data.size(), data.data(), nullptr);
    ASSERT_NE(nullptr, map->cubeMap);
    const f32 nearFirst[3] = {400, 0, 0}, nearSecond[3] = {600, 0, -400};
    const HGrTextureCube first = MapFindCubeMap(nearFirst), second = MapFindCubeMap(nearSecond);
    EXPECT_NE(nullptr, first);
    EXPECT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_NE(grey, first);
    EXPECT_EQ(second, MapFindCubeMap(std::vector<f32>{5000, 100, -900}.data()));
}

// A 5 x 3 mask into an 8 x 4 texture, texels worked by hand from the overlap of each texel's
// rectangle with the mask's tiles (1 / 32 of a tile a unit): texel (1, 0) covers 9 of 15 units
// of set tiles, (1, 1) 3, (3, 2) 13, (6, 0) 6.
TEST_F(MapPrefsTest, ThePathingTextureOfAMaskByHand) {
    const u8 mask[15] = {1, 0, 1, 1, 0,  //
                         0, 0, 1, 0, 1,  //
                         1, 1, 1, 0, 0};
    u32 w = 0, h = 0;
    TArray<u16> texels;
    MapPathTextureImage(5, 3, mask, &w, &h, &texels);
    ASSERT_EQ(8u, w);
    ASSERT_EQ(4u, h);
    struct Texel {
        u32 x, y;
        u16 value;
    } expected[] = {{0, 0, 0x7800}, {1, 0, 9 << 11}, {1, 1, 3 << 11}, {3, 2, 13 << 11}, {6, 0, 6 << 11}, {7, 3, 0}};
    for (const Texel& t : expected)
        EXPECT_EQ(t.value, texels[t.y * w + t.x]) << t.x << ", " << t.y;
    // Equal sizes: 0x7800 where the mask is set.
    const u8 square[8 * 4] = {1, 0, 0, 2, 0, 0, 0, 1};
    MapPathTextureImage(8, 4, square, &w, &h, &texels);
    ASSERT_EQ(8u, w);
    EXPECT_EQ(0x7800, texels[0]);
    EXPECT_EQ(0, texels[1]);
    EXPECT_EQ(0x7800, texels[3]);
    EXPECT_EQ(0x7800, texels[7]);
    // Taller than wide: the texture is as wide as it is high; no side under 4.
    const u8 column[5] = {1, 1, 1, 1, 1};
    MapPathTextureImage(1, 5, column, &w, &h, &texels);
    EXPECT_EQ(8u, w);
    EXPECT_EQ(8u, h);
    MapPathTextureImage(2, 1, column, &w, &h, &texels);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(4u, h);
}

TEST_F(MapPrefsTest, ThePathingTextureToggles) {
    MakeMap();
    MapModuleProcs p = MapProcs();
    p.pathBuildTileMap = [](void*, u32 dims[2], TArray<u8>* tiles) {
        dims[0] = 4, dims[1] = 2;
        const u8 bytes[8] = {1, 0, 0, 0, 0, 0, 0, 1};
        tiles->Add(bytes, 8);
    };
    MapSetModuleProcs(&p);
    MapTest::GraphicsCore core;
    GrFake::ScopedDevice device;
    // The terrain shows the pathing texture over the whole map, and its tiles again.
    const ITerrain::CTexMgr& tex = MapGetCurrent()->terrain->texMgr;
    MapTogglePathTexture();
    EXPECT_TRUE(tex.m_overlayTexture);
    EXPECT_EQ(1u, tex.m_displayMode);
    MapTogglePathTexture();
    EXPECT_EQ(0u, tex.m_displayMode);
}

}  // namespace MapPrefsTests

// The world map picture on the recording device: tiles loaded at once for a first view, then
// streamed one an update and faded in, dropped out of view and streamed again, kept without a
// file, refused when they do not decode to 512 x 512 and stopped by a refused material; the
// layers and alphas a render queues by detail and cloud fade; the markers; the trail; the
// border; and the satellite alpha that waits for the explored area's sides.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"

namespace GmMapViewTests {

// A one-level DDS picture of zeroed DXT1 blocks.
std::string ZeroDds(u32 side) {
    std::string s = "DDS ";
    auto put = [&s](u32 v) { s.append((const char*)&v, 4); };
    const u32 bytes = side / 4 * (side / 4) * 8;
    const u32 header[18] = {124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, side, side, bytes, 0, 1};
    for (u32 v : header)
        put(v);
    put(32);
    put(0x4);
    s += "DXT1";
    for (u32 i = 0; i < 5; ++i)
        put(0);
    put(0x1000);
    for (u32 i = 0; i < 4; ++i)
        put(0);
    s.append(bytes, '\0');
    return s;
}

struct Explored {
    u32 dims[2] = {0, 0};
    std::vector<u32> words;
};
Explored s_explored;
std::vector<u16> s_trail;
u32 s_trailDims[2] = {0, 0};

class GmMapViewTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        ASSERT_TRUE(archive.Ok());
        s_explored = {};
        s_trail.clear();
        s_trailDims[0] = s_trailDims[1] = 0;
        GmUiProcs procs = GmProcs();
        procs.charGetMapDims = [](u32* x, u32* y) { *x = s_explored.dims[0], *y = s_explored.dims[1]; };
        procs.charGetMapInfo = [](u32* words) -> const u32* {
            *words = (u32)s_explored.words.size();
            return s_explored.words.empty() ? nullptr : s_explored.words.data();
        };
        procs.avGetTrailGrid = [](u32 dims[2]) -> const u16* {
            dims[0] = s_trailDims[0], dims[1] = s_trailDims[1];
            return s_trail.empty() ? nullptr : s_trail.data();
        };
        GmSetUiProcs(&procs);
    }
    void TearDown() override {
        if (ramp)
            HandleClose(ramp);
        GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
        CompassFixture::TearDown();
    }
    // Every tile file of world 0 as a 512 x 512 picture, but those given otherwise.
    void PutTiles(u32 world, const std::vector<std::pair<u32, std::string>>& special = {}) {
        const ConstWorld* w = ConstWorldGet(world);
        for (u32 y = 0; y < w->chunkCY; ++y)
            for (u32 x = 0; x < w->chunkCX; ++x)
                if (const u32* f = ConstWorldMapGetChunkFile(world, ConstWorldTile{x, y}); f && *f)
                    archive.Put(*f, ZeroDds(512));
        for (const auto& [file, bytes] : special)
            archive.Put(file, bytes);
        archive.Put(GM_MAP_RAMP_FILE, ZeroDds(4));
        archive.WaitIdle();
        // The tiles wait for their material's ramp: load it first (the view shares it by name).
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(GM_MAP_RAMP_FILE, path);
        ramp = GrTextureCreateFromFile(path, 16);
        ASSERT_TRUE(ramp);
        for (u32 wait = 0; wait < 5000 && !IGrTextureIsIdle(GrTextureObject(ramp)); ++wait) {
            GrTextureFrameUpdate();
            usleep(1000);
        }
        ASSERT_TRUE(IGrTextureIsIdle(GrTextureObject(ramp)));
    }
    static const u32* File(u32 world, u32 x, u32 y) { return ConstWorldMapGetChunkFile(world, ConstWorldTile{x, y}); }
    static void Show(GmMapView* v, f32 x0, f32 y0) {
        const f32 r[4] = {x0, y0, x0 + 1000, y0 + 1000};
        v->SetVisibleRect(r);
    }
    // Updates until no tile is pending, at most `frames`, each once a pending file was read
    // (the archive reads on its worker); the pending count before each.
    static std::vector<size_t> Stream(GmMapView* v, f32 dt, u32 frames) {
        std::vector<size_t> counts;
        for (u32 i = 0; i < frames && v->Tiles().PendingCount(); ++i) {
            for (u32 wait = 0; wait < 2000 && !AnyReady(*v); ++wait)
                usleep(1000);
            counts.push_back(v->Tiles().PendingCount());
            v->Update(dt);
        }
        return counts;
    }
    static bool AnyReady(const GmMapView& v) {
        bool ready = false;
        v.Tiles().ForEach([&](const GmMapTile& t) { ready = ready || (t.pending && FileIsReady(t.file)); });
        return ready;
    }
    static const GmMapTile* Tile(GmMapView* v, u32 x, u32 y) {
        const GmMapTile* found = nullptr;
        v->Tiles().ForEach([&](const GmMapTile& t) {
            if (t.x == x && t.y == y)
                found = &t;
        });
        return found;
    }
    static u32 AlphaOf(const GmMapView& v, HGrModel m) {
        for (const GmMapView::Drawn& d : v.LastDrawn())
            if (d.model == m)
                return d.color >> 24;
        return 0xFFFFFFFF;  // not drawn
    }
    // A render (and the marker's) ended as a frame ends: the device lets the models go.
    void Draw(GmMapView& v, bool marker = false) {
        v.Render();
        if (marker)
            v.RenderMarker();
        GrDeviceFlush(device);
    }
    TestSupport::TestArchive archive;
    HGrTexture ramp = nullptr;
};

TEST_F(GmMapViewTest, AFirstViewLoadsAtOnceAndScrolledTilesStreamOneAnUpdateFadingIn) {
    PutTiles(0);
    ASSERT_EQ(File(0, 4, 2), nullptr);  // world 0 has no picture at (4, 2) and (5, 2)
    GmMapView view(0, 0);
    view.SetTransparency(1);
    Show(&view, 0, 0);  // tiles 0..2 x 0..2
    EXPECT_EQ(view.Tiles().Count(), 9u);
    EXPECT_EQ(view.Tiles().PendingCount(), 0u);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 3; ++x) {
            const GmMapTile* t = Tile(&view, x, y);
            ASSERT_TRUE(t && t->model) << x << ", " << y;
            EXPECT_EQ(t->fade, 0.0f);
        }
    // Three tiles to the right: 9 new, 7 with a picture, pending and finished one an update.
    Show(&view, 1536, 0);
    EXPECT_EQ(view.Tiles().Count(), 18u);
    EXPECT_EQ(view.Tiles().PendingCount(), 7u);
    const std::vector<size_t> counts = Stream(&view, 0.01f, 200);
    ASSERT_GE(counts.size(), 7u);
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_GE(counts[i - 1], counts[i]) << i;
    EXPECT_LE(counts.front() - counts.back(), counts.size() - 1);
    // The tiles without a picture are kept and never drawn.
    ASSERT_TRUE(Tile(&view, 4, 2));
    EXPECT_EQ(Tile(&view, 4, 2)->model, nullptr);
    // A new tile fades in over 0.25 s: alpha 255 (1 - 4 fade).
    const GmMapTile* fresh = Tile(&view, 3, 0);
    ASSERT_TRUE(fresh && fresh->model);
    for (f32 fade = fresh->fade; fade > 0.05f; fade = fresh->fade) {
        Draw(view);
        EXPECT_EQ(AlphaOf(view, fresh->model), (u32)std::floor(255 * (1 - 4 * fade)));
        view.Update(0.05f);
    }
    view.Update(0.3f);
    Draw(view);
    EXPECT_EQ(AlphaOf(view, fresh->model), 255u);
}

// The world map's art lies in no manifest: a view asks the download for what it draws, ahead of
// the background download (flags 0x10): as it is made, the explored ramp, the paper, the trail's
// dot, the quest markers, the two frontier strips, the clouds (a view with clouds) and the
// world's parchment and satellite images; then each tile with a picture as it first comes into
// view, and a tile still cached not again.
TEST_F(GmMapViewTest, AViewAsksTheDownloadForItsArtAndForEachTileAsItComesIntoView) {
    static std::vector<u32> s_asked;
    static std::vector<u32> s_flags;
    s_asked.clear();
    s_flags.clear();
    UiModuleProcs modules{};
    modules.downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
        s_asked.insert(s_asked.end(), ids, ids + count);
        s_flags.push_back(flags);
    };
    UiSetModuleProcs(&modules);
    constexpr u32 WORLD = 2;
    const ConstWorld* w = ConstWorldGet(WORLD);
    std::vector<u32> expected = {52024, 72168, 66630, 111829, 265588, 265590, 78881, 78880, 72304};
    for (u32 y = 0; y < w->parchmentCY; ++y)
        for (u32 x = 0; x < w->parchmentCX; ++x)
            if (const u32* f = ConstWorldMapGetParchmentFile(WORLD, ConstWorldTile{x, y}); f && *f)
                expected.push_back(*f);
    ASSERT_EQ(w->chunkCX * 64 % w->satelliteCX, 0u);  // world 2's satellite images are 64 texels a side
    for (u32 y = 0; y < w->satelliteCY; ++y)
        for (u32 x = 0; x < w->satelliteCX; ++x)
            if (const u32* f = ConstWorldMapGetSatelliteFile(WORLD, ConstWorldTile{x, y}); f && *f)
                expected.push_back(*f);
    auto sorted = [](std::vector<u32> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    {
        GmMapView view(WORLD, GM_MAP_VIEW_CLOUDS);
        EXPECT_EQ(sorted(s_asked), sorted(expected));
        s_asked.clear();
        Show(&view, 0, 0);  // tiles 0..2 x 0..2
        std::vector<u32> tiles;
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 3; ++x)
                if (const u32* f = File(WORLD, x, y); f && *f)
                    tiles.push_back(*f);
        ASSERT_FALSE(tiles.empty());
        EXPECT_EQ(sorted(s_asked), sorted(tiles));
        s_asked.clear();
        Show(&view, 0, 0);
        view.Update(0.1f);
        EXPECT_TRUE(s_asked.empty());
    }
    UiSetModuleProcs(nullptr);
    ASSERT_FALSE(s_flags.empty());
    for (u32 flags : s_flags)
        EXPECT_EQ(flags, 0x10u);
}

TEST_F(GmMapViewTest, ATileOutOfViewForTenSecondsIsDroppedAndStreamedAgain) {
    PutTiles(0);
    GmMapView view(0, 0);
    Show(&view, 0, 0);
    ASSERT_TRUE(Tile(&view, 0, 0) && Tile(&view, 0, 0)->model);
    Show(&view, 2048, 0);  // tiles 4..6
    Stream(&view, 0, 200);
    for (u32 i = 0; i < 99; ++i)
        view.Update(0.1f);
    EXPECT_TRUE(Tile(&view, 0, 0));  // 9.9 s
    view.Update(0.1f);
    EXPECT_FALSE(Tile(&view, 0, 0));
    Show(&view, 0, 0);
    ASSERT_TRUE(Tile(&view, 0, 0));
    EXPECT_TRUE(Tile(&view, 0, 0)->pending);
    Stream(&view, 0.01f, 200);
    EXPECT_TRUE(Tile(&view, 0, 0)->model);
}

TEST_F(GmMapViewTest, TilesThatDoNotDecodeTo512KeepNoModelAndAreNotRetried) {
    PutTiles(0, {{*File(0, 0, 0), ZeroDds(256)}, {*File(0, 1, 0), "not a picture"}});
    TestSupport::LogLines log;
    GmMapView view(0, 0);
    Show(&view, 0, 0);
    for (u32 x : {0u, 1u}) {
        const GmMapTile* t = Tile(&view, x, 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->model, nullptr) << x;
        EXPECT_EQ(t->file, nullptr) << x;
        EXPECT_FALSE(t->pending) << x;
    }
    EXPECT_TRUE(Tile(&view, 2, 0)->model);
    EXPECT_TRUE(log.Contains("256 x 256"));
    view.Update(0.1f);
    EXPECT_EQ(Tile(&view, 0, 0)->model, nullptr);
}

TEST_F(GmMapViewTest, ARefusedTileMaterialStopsStreaming) {
    PutTiles(0);
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = 1;
    GmMapView view(0, 0);
    Show(&view, 0, 0);
    EXPECT_EQ(view.Tiles().MaterialFlags(), (u32)GmMapTileCache::MATERIAL_REFUSED);
    size_t models = 0;
    view.Tiles().ForEach([&](const GmMapTile& t) { models += t.model != nullptr; });
    EXPECT_EQ(models, 0u);
    const size_t count = view.Tiles().Count();
    Show(&view, 2048, 0);
    EXPECT_EQ(view.Tiles().Count(), count);  // no tile is made any more
}

TEST_F(GmMapViewTest, LayersAndAlphasByDetailAndCloudFade) {
    // World 2 has a satellite layer (six images of 64 texels across).
    PutTiles(2);
    GmMapView view(2, GM_MAP_VIEW_CLOUDS);
    view.SetTransparency(1);
    view.SetTrailEnabled(true);
    Show(&view, 0, 0);
    const HGrModel tile = Tile(&view, 0, 0)->model;
    ASSERT_TRUE(tile);
    for (HGrModel m : {view.SatelliteModel(), view.PaperModel(), view.CloudModel(0), view.CloudModel(1),
                       view.ParchmentModel(), view.BorderModel(), view.TrailModel()})
        ASSERT_TRUE(m);
    struct Case {
        f32 detail;
        u32 tile, satellite, paper, cloudA;
    } cases[] = {
        // Detail 0: the satellite alone over the parchment; paper, cloud B and trail invisible.
        {0, 0xFFFFFFFF, 255, 0, 255},
        // 0.5: tiles at sqrt(sqrt(0.5)), the satellite at 0.5 above them.
        {0.5f, (u32)std::floor(std::sqrt(std::sqrt(0.5f)) * 255), 127, 127, 255},
        // Clouds full to 0.75, fading out until 0.95.
        {0.85f, (u32)std::floor(std::sqrt(std::sqrt(0.85f)) * 255), (u32)std::floor(0.15f * 255), 216, 127},
        {0.95f, (u32)std::floor(std::sqrt(std::sqrt(0.95f)) * 255), (u32)std::floor(0.05f * 255), 242, 0},
        // 1: tiles opaque, no satellite.
        {1, 255, 0xFFFFFFFF, 255, 0},
    };
    for (const Case& c : cases) {
        view.SetDetailAmount(c.detail);
        Draw(view);
        EXPECT_EQ(AlphaOf(view, view.SatelliteModel()), c.satellite) << c.detail;
        EXPECT_EQ(AlphaOf(view, tile), c.tile) << c.detail;
        EXPECT_EQ(AlphaOf(view, view.PaperModel()), c.paper) << c.detail;
        EXPECT_EQ(AlphaOf(view, view.CloudModel(0)), c.cloudA) << c.detail;
        EXPECT_EQ(AlphaOf(view, view.CloudModel(1)), c.paper) << c.detail;
        EXPECT_EQ(AlphaOf(view, view.TrailModel()), c.paper) << c.detail;
        // The parchment alone in the first group; the border last, opaque.
        ASSERT_FALSE(view.LastDrawn().empty());
        EXPECT_EQ(view.LastDrawn().front().model, view.ParchmentModel());
        EXPECT_EQ(view.LastDrawn().front().group, 0u);
        EXPECT_NE(view.LastDrawn()[1].group, 0u);
        EXPECT_EQ(view.LastDrawn().back().model, view.BorderModel());
        EXPECT_EQ(view.LastDrawn().back().color, 0xFFFFFFFFu);
    }
}

TEST_F(GmMapViewTest, MarkersTurnAndFadeNearThePlayer) {
    GmMapView view(0, 0);
    view.SetTransparency(1);
    view.SetMapRect(GmMapRect{100, 100, 900, 900});
    view.SetQuestMarker(7, GmMapPoint::Unset(), GmMapPoint{500, 500});
    Draw(view);
    EXPECT_EQ(view.MarkerToDraw(), 1u);  // marker 0 unset: the destination
    // pi / 8 radians a second, kept within 0..2 pi.
    view.Update(1);
    EXPECT_NEAR(view.QuestMarker(1).angle, 2 * 3.14159265f - 3.14159265f / 8, 1e-4);
    // Detail 1: within 36 pixels of the player the alpha falls with the distance.
    view.SetPlayerPosition(GmMapPoint{518, 500});
    Draw(view, true);
    EXPECT_EQ(view.MarkerAlpha(), (u32)std::floor(255 * 18 / 36.0f));
    view.SetPlayerPosition(GmMapPoint{600, 500});
    Draw(view, true);
    EXPECT_EQ(view.MarkerAlpha(), 255u);
    // Marker 0 set: drawn over the tiles; it points from the map's centre (or towards the
    // player when the player lies beyond it).
    view.SetQuestMarker(7, GmMapPoint{800, 500}, GmMapPoint{500, 500});
    Draw(view);
    EXPECT_EQ(view.MarkerToDraw(), 0u);
    EXPECT_NEAR(view.QuestMarker(0).angle, 0, 1e-5);
}

TEST_F(GmMapViewTest, TheTrailIsRebuiltOnlyOnANewCell) {
    GmMapView view(0, 0);
    view.SetTransparency(1);
    view.SetTrailEnabled(true);
    view.SetMapRect(GmMapRect{0, 0, 120, 120});  // 10 x 10 trail cells of 12 pixels
    s_trailDims[0] = s_trailDims[1] = 10;
    s_trail.assign(100, 0);
    s_trail[0] = 0x8000;
    s_trail[11] = 0x8000 | 63 << 6 | 63;
    view.SetPlayerPosition(GmMapPoint{5, 115});
    Draw(view);
    EXPECT_EQ(view.TrailBuilds(), 1u);
    EXPECT_EQ(view.TrailPointCount(), 2u);
    view.SetPlayerPosition(GmMapPoint{8, 112});  // the same cell
    Draw(view);
    EXPECT_EQ(view.TrailBuilds(), 1u);
    view.SetPlayerPosition(GmMapPoint{20, 112});
    Draw(view);
    EXPECT_EQ(view.TrailBuilds(), 2u);
}

TEST_F(GmMapViewTest, AClipThatShrinksAgainKeepsTheBorder) {
    GmMapView view(0, 0);
    const f32 world[4] = {0, 0, 1000, 800};
    view.SetWorldRect(world);
    const std::vector<f32> reset(view.BorderInner(), view.BorderInner() + 4);
    EXPECT_EQ(reset, (std::vector<f32>{0, -800, 1000, 0}));
    const f32 big[4] = {-100, -50, 1200, 900}, small[4] = {10, 10, 20, 20};
    view.SetClipRect(big);
    const std::vector<f32> grown(view.BorderInner(), view.BorderInner() + 4);
    EXPECT_EQ(grown, (std::vector<f32>{-100, -900, 1200, 50}));
    view.SetClipRect(small);
    EXPECT_EQ(std::vector<f32>(view.BorderInner(), view.BorderInner() + 4), grown);
    const f32 other[4] = {0, 0, 500, 500};
    view.SetWorldRect(other);
    EXPECT_EQ(std::vector<f32>(view.BorderInner(), view.BorderInner() + 4), (std::vector<f32>{0, -500, 500, 0}));
}

TEST_F(GmMapViewTest, TheSatelliteAlphaWaitsForTheExploredSides) {
    // World 2: six satellite images of 64 texels across, 96 cells.
    const ConstWorld* w = ConstWorldGet(2);
    ASSERT_EQ(w->chunkCX * 64 / w->satelliteCX, 64u);
    TestSupport::LogLines log;
    GmMapView view(2, 0);
    EXPECT_TRUE(view.SatelliteWaiting());
    view.Update(0.1f);
    const f32 rect[4] = {0, 0, 100, 100};
    view.OnExplored(rect);
    EXPECT_EQ(log.Count("satellite alpha waits"), 1u);
    // Sides that do not fit the satellite: still waiting.
    s_explored.dims[0] = 64, s_explored.dims[1] = 64;
    s_explored.words.assign(64 * 64 / 32, 0xFFFFFFFFu);
    view.Update(0.1f);
    EXPECT_TRUE(view.SatelliteWaiting());
    // The server's sides arrive: the alpha is written.
    s_explored.dims[0] = 96, s_explored.dims[1] = 72;
    s_explored.words.assign(96 * 72 / 32, 0xFFFFFFFFu);
    view.Update(0.1f);
    EXPECT_FALSE(view.SatelliteWaiting());
    view.OnExplored(rect);
    EXPECT_FALSE(view.SatelliteWaiting());
}

TEST_F(GmMapViewTest, WorldsPastFiveHaveNoFrontier) {
    for (u32 world : {6u, 7u, 8u}) {
        GmMapView view(world, GM_MAP_VIEW_CLOUDS);
        view.SetTransparency(1);
        view.RebuildFrontiers();
        Draw(view);
        EXPECT_EQ(view.FrontierModels().Count(), 0u) << world;
    }
}

TEST_F(GmMapViewTest, AnExploredChangeRebuildsOnlyTheTilesNearIt) {
    PutTiles(0);
    GmMapView view(0, 0);
    const f32 wide[4] = {0, 0, 3584, 1536};
    view.SetVisibleRect(wide);  // every tile of world 0, loaded at once
    auto geometry = [&](u32 x, u32 y) {
        const GmMapTile* t = Tile(&view, x, y);
        return t && t->model ? (const void*)GrModelGetSubmodelGeometry(GrModelFromHandle(t->model), 0) : nullptr;
    };
    const void* near = geometry(1, 1);
    const void* edge = geometry(2, 1);
    const void* far = geometry(5, 0);
    ASSERT_TRUE(near && edge && far);
    s_explored.dims[0] = 112, s_explored.dims[1] = 48;
    s_explored.words.assign(112 * 48 / 32, 0xFFFFFFFFu);
    // Pixels 600..700: tiles from (600 - 128) / 512 = 0 below (700 + 128) / 512 rounded up = 2.
    const f32 rect[4] = {600, 600, 700, 700};
    view.OnExplored(rect);
    EXPECT_NE(geometry(1, 1), near);
    EXPECT_EQ(geometry(2, 1), edge);
    EXPECT_EQ(geometry(5, 0), far);
}

}  // namespace GmMapViewTests

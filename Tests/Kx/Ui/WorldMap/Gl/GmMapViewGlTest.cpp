// The world map picture as the player sees it: drawn by the real back end in an offscreen window
// on Mesa with the content builder's art, the whole world in view, half of it explored. World 0
// at detail 1 (the tiles) and 0 (the satellite layer where the world has one, else the
// parchment), and world 2, the faction world, with two factions' control points placed in view
// (the builder's faction maps lie outside its drawn area) and the frontier between them.
// Frames are drawn until two in a row are the same (the tiles stream one a frame); the picture
// is then compared with its reference beside this file (Golden/WorldMap*.png): every channel
// within 8 on at least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the references again
// (look at them before they are kept).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbWorldMapArt.h"

namespace GmMapViewGlTests {

constexpr u32 WIDTH = 1024, HEIGHT = 512;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF202020;

std::vector<u32> s_words;
u32 s_dims[2] = {0, 0};

class GmMapViewGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        static const std::map<u32, std::string> s_art = CbWorldMapArtFiles();  // once a run
        for (const auto& [id, bytes] : s_art)
            m_archive.Put(id, bytes);
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GmUiProcs p{};
        p.charGetMapDims = [](u32* x, u32* y) { *x = s_dims[0], *y = s_dims[1]; };
        p.charGetMapInfo = [](u32* words) -> const u32* {
            *words = (u32)s_words.size();
            return s_words.data();
        };
        p.guildGetFactionBalance = [] { return 500u; };
        GmSetUiProcs(&p);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    // The explored area of a world: its left half.
    static void ExploreLeftHalf(u32 world) {
        const ConstWorld* w = ConstWorldGet(world);
        s_dims[0] = w->chunkCX * 16;
        s_dims[1] = w->chunkCY * 16;
        s_words.assign((size_t)s_dims[0] * s_dims[1] / 32, 0);
        for (u32 y = 0; y < s_dims[1]; ++y)
            for (u32 x = 0; x < s_dims[0] / 2; ++x) {
                const size_t bit = (size_t)y * s_dims[0] + x;
                s_words[bit / 32] |= 1u << (bit % 32);
            }
    }
    GoldenImage::Rgb Frame(GmMapView* view) {
        // The owner ticks the view before its frame draws.
        view->Update(0.016f);
        u32 clear = CLEAR;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        view->Render();
        view->RenderMarker();
        std::vector<u32> pixels((size_t)WIDTH * HEIGHT, 0);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
        GoldenImage::Rgb image{WIDTH, HEIGHT, {}};
        for (u32 p : pixels)
            image.pixels.insert(image.pixels.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
        return image;
    }
    // The whole world in view at the window's aspect, settled.
    GoldenImage::Rgb Picture(u32 world, f32 detail) {
        ExploreLeftHalf(world);
        GmMapView view(world, 0);
        if (GmMapFrontier* frontier = view.Frontier(); frontier && world == GM_MAP_FACTION_WORLD) {
            // A column of faction 0's maps facing a column of faction 1's 160 pixels to the
            // east: the frontier runs north to south between them (between the raster's
            // samples), drawn where the other faction is near. Map ids past the tables, which
            // the view's own points never use.
            for (u32 i = 0; i < 6; ++i)
                for (u32 faction = 0; faction < 2; ++faction)
                    frontier->SetControlPoint(MISSION_MAPS + 2 * i + faction, faction, 1300 + 160 * (f32)faction,
                                              -(200 + 200 * (f32)i));
            view.RebuildFrontiers();
            EXPECT_EQ(view.FrontierModels().Count(), 2u);
        }
        const ConstWorld* w = ConstWorldGet(world);
        const f32 width = (f32)(w->chunkCX * 512), height = width * HEIGHT / WIDTH;
        const f32 rect[4] = {0, 0, width, height};
        view.SetWorldRect(rect);
        view.SetClipRect(rect);
        view.SetVisibleRect(rect);
        view.SetDetailAmount(detail);
        view.SetTransparency(1);
        view.SetQuestMarker(1, GmMapPoint{width * 0.3f, height * 0.4f}, GmMapPoint::Unset());
        view.SetMarkerScale(4);
        GoldenImage::Rgb last = Frame(&view);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a loaded machine streams slowly
        for (;;) {
            GoldenImage::Rgb next = Frame(&view);
            // Settled: nothing pending and two frames alike (the fades are over).
            if ((next.pixels == last.pixels && !view.Tiles().PendingCount()) ||
                std::chrono::steady_clock::now() > end)
                return next;
            last = std::move(next);
        }
    }
    void Check(const GoldenImage::Rgb& shot, const char* name) {
        ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
        const std::string failure =
            GoldenImage::CheckReference(shot, std::string("Tests/Kx/Ui/WorldMap/Gl/Golden/") + name, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
};

TEST_F(GmMapViewGlTest, WorldZeroDetailedAndOverviewMatchTheirReferences) {
    Check(Picture(0, 1), "WorldMap0Detail.png");
    Check(Picture(0, 0), "WorldMap0Overview.png");
}

TEST_F(GmMapViewGlTest, TheFactionWorldDetailedAndOverviewMatchTheirReferences) {
    Check(Picture(2, 1), "WorldMap2Detail.png");
    Check(Picture(2, 0), "WorldMap2Overview.png");
}

}  // namespace GmMapViewGlTests

// The two world-map windows as the player sees them: drawn by the real back end in an offscreen
// window of 1,024 x 768 on Mesa, with the content builder's art, forms and English texts. The
// player stands in the middle of an outpost of one of the worlds the builder draws, the camera
// looking north-east, the whole world explored. The map window shows the outpost with the arrow
// and seventeen markers shown everywhere in a row (two marker pages); the full-screen map opens
// in the detail view on the player with the tags of the maps around and the travel panel open
// beside the first of them that travels. Once every tile has been read the picture is compared
// with its reference beside this file (Golden/MapWindow.png, Golden/MapWorldTravel.png): every
// channel within 8 on at least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the references
// again (look at them before they are kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapTileCache.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/Ui/WorldMap/GmMapWorld.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/CharMarkersFake.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbCompassArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"
#include "Tools/ContentBuilder/CbWorldMapArt.h"

namespace GmMapWindowGlTests {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 UI_FORM_FILE = 96337;
constexpr u32 PLAYER = 7;
constexpr float UNITS = 96;  // world units a world-map pixel covers
constexpr u32 MARKER_ICON = 111829;

u32 s_mission = 0, s_world = 0;
float s_mapRect[4] = {0, 0, 0, 0};
float s_player[3] = {0, 0, 0};
bool s_observer = false;

class GmMapWindowGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        static const std::map<u32, std::string> s_art = CbWorldMapArtFiles();  // once a run
        for (const auto& [id, bytes] : s_art)
            m_archive.Put(id, bytes);
        for (const auto& [id, bytes] : CbCompassArtFiles())
            m_archive.Put(id, bytes);
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.Put(UI_FORM_FILE, CbUiFormFile());
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameLoadFormFile(TestSupport::TestArchive::Path(UI_FORM_FILE).c_str());
        PrefTest::Reload();
        for (u32 id = 1; id <= 1300; ++id)
            if (const char16_t* text = CbStringFileText(nullptr, 0, id))
                CtlTest::CachedText(text, id);
        for (u32 m = 0; m < MISSION_MAPS; ++m)
            if (const u32* r = ConstMissionGet(m); r && r[MISSION_WORD_TEXT_A] > 1300)
                if (const char16_t* text = CbStringFileText(nullptr, 0, r[MISSION_WORD_TEXT_A]))
                    CtlTest::CachedText(text, r[MISSION_WORD_TEXT_A]);
        GmContextCreate();
        ASSERT_TRUE(FindMission());
        TestSupport::CharMarkersFake::Reset();
        ExploreAll();
        s_observer = false;
        GmUiProcs p = GmProcs();
        TestSupport::CharMarkersFake::Install(&p);
        p.missionGetMapId = [] { return s_mission; };
        p.missionGetMapKind = [] { return (u32)MISSION_MAP_OUTPOST; };
        p.missionIsObserver = [] { return s_observer; };
        p.mapGetRect = [](f32 r[4]) { std::copy(s_mapRect, s_mapRect + 4, r); };
        p.avGetFocusAgent = [] { return PLAYER; };
        p.charGetControlledAgent = [] { return PLAYER; };
        p.avValidate = [](u32 agent) { return agent == PLAYER; };
        p.avGetPosition = [](u32, f32 out[3]) { std::copy(s_player, s_player + 3, out); };
        p.camGetViewDir = [](f32 out[3]) {
            out[0] = out[1] = std::sqrt(0.5f);
            out[2] = -0.3f;
        };
        p.charGetUnlockedMaps = [](u32* words) -> const u32* {
            static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
            *words = (u32)s_all.size();
            return s_all.data();
        };
        m_procs = p;
        GmSetUiProcs(&m_procs);
    }
    void TearDown() override {
        InputFixture::TearDown();
        GmContextDestroy();
        GmSetUiProcs(nullptr);
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    // An outpost whose rectangle lies 20 pixels inside its world's rectangle (which lies inside
    // the world's picture); the player stands in its middle.
    bool FindMission() {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* record = ConstMissionGet(m);
            if (!record || record[GM_MAP_WORD_WORLD] >= CB_WORLD_MAP_ART_WORLDS)
                continue;
            const ConstWorld* w = ConstWorldGet(record[GM_MAP_WORD_WORLD]);
            const float x0 = (float)w->x, y0 = (float)w->y;
            const float x1 = (float)w->x + (float)w->width, y1 = (float)w->y + (float)w->height;
            const u32* r = record + GM_MAP_WORD_OUTPOST_RECT;
            if (!(r[0] < r[2] && r[1] < r[3]) || r[2] - r[0] < 60 || r[3] - r[1] < 40)
                continue;
            if ((float)r[0] - 20 < x0 || (float)r[2] + 20 > x1 || (float)r[1] - 20 < y0 || (float)r[3] + 20 > y1)
                continue;
            s_mission = m;
            s_world = record[GM_MAP_WORD_WORLD];
            m_rect = {r[0], r[1], r[2], r[3]};
            s_mapRect[0] = 1000, s_mapRect[1] = -2000;
            s_mapRect[2] = 1000 + (float)(r[2] - r[0]) * UNITS, s_mapRect[3] = -2000 + (float)(r[3] - r[1]) * UNITS;
            s_player[0] = (s_mapRect[0] + s_mapRect[2]) / 2, s_player[1] = (s_mapRect[1] + s_mapRect[3]) / 2;
            return true;
        }
        return false;
    }
    // The explored area's cells are 32 world-map pixels of the world's picture, all explored.
    static void ExploreAll() {
        TestSupport::CharMarkersFake& fake = TestSupport::CharMarkersFake::Get();
        const ConstWorld* w = ConstWorldGet(s_world);
        fake.cells[0] = w->chunkCX * 16, fake.cells[1] = w->chunkCY * 16;
        fake.explored.assign((size_t)fake.cells[0] * fake.cells[1] / 32, 0xFFFFFFFF);
    }
    // A marker shown everywhere at a world-map pixel of the current map.
    void AddMarker(u32 id, float mx, float my) {
        const float x = s_mapRect[0] + (mx - (float)m_rect.x0) * UNITS;
        const float y = s_mapRect[3] - (my - (float)m_rect.y0) * UNITS;
        TestSupport::CharMarkersFake::Get().markers[id] = CharCliMarkerInfo{id, {x, y, 0, 0}, 0, 1, MARKER_ICON, nullptr};
    }
    // A frame as the program's pass draws it: the update and scene broadcasts first (the
    // windows tick their views and ask for their tiles there), then the interface, with the
    // projection the game's scene leaves current (its camera's perspective).
    GoldenImage::Rgb Frame() {
        f32 seconds[2] = {0.016f, 0.016f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)seconds, 0);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 20000, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_DIAGONAL);
        GoldenImage::Rgb shot = TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        return shot;
    }
    // The frame once every tile has been read and a second of frames has passed since (the fades
    // are over), or after three minutes: the loader reads the tiles one after another.
    GoldenImage::Rgb SettledFrame(FrameId window) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::minutes(3);
        u32 quiet = 0;
        for (;;) {
            GoldenImage::Rgb next = Frame();
            quiet = Pending(window) ? 0 : quiet + 1;
            if (quiet > 60 || Clock::now() > end)
                return next;
        }
    }
    static u32 Pending(FrameId window) {
        GmMapWorldInfo info{};
        if (GmMapWorldGetInfo(window, &info))
            return info.pendingTiles;
        return GmMapWindowPendingTiles(window);
    }
    void Check(FrameId window, const char* name) {
        const GoldenImage::Rgb shot = SettledFrame(window);
        EXPECT_EQ(Pending(window), 0u) << "the tiles did not arrive in time";
        ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
        const std::string failure =
            GoldenImage::CheckReference(shot, std::string("Tests/Kx/Ui/WorldMap/Gl/Golden/") + name, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    GmUiProcs m_procs{};
    GmMapRect m_rect{};
};

TEST_F(GmMapWindowGlTest, TheMapWindowWithItsMarkersAndArrowMatchesItsReference) {
    // A row of seventeen markers 12 pixels apart above the player, a page and one more.
    const float mx = ((float)m_rect.x0 + (float)m_rect.x1) / 2, my = ((float)m_rect.y0 + (float)m_rect.y1) / 2;
    for (u32 id = 1; id <= 17; ++id)
        AddMarker(id, mx - 100 + 12 * (float)id, my - 25);
    const FrameId map = FrameCreate(root, 0, 23, GmMapWindowProc, 0, u"MapWindow");
    FrameSetRect(map, {112, 84}, {800, 600});
    Check(map, "MapWindow.png");
    FrameDestroy(map);
}

TEST_F(GmMapWindowGlTest, TheFullScreenMapsTagsAndTravelPanelMatchTheirReference) {
    // The world is large and the player's point known: the map opens in the detail view on it.
    const FrameId world = FrameCreate(root, 0xA0, 133, GmMapWorldProcEntry, s_world, nullptr);
    FrameSetRect(world, {0, 0}, {(float)WIDTH, (float)HEIGHT});
    FrameLayoutPass();
    GmMapWorldInfo info{};
    ASSERT_TRUE(GmMapWorldGetInfo(world, &info));
    ASSERT_EQ(info.state, GM_MAP_WORLD_STATE_DETAIL);
    // The panel of the first map in view that travels.
    FrameId image = 0;
    for (u32 m = 0; m < MISSION_MAPS && !image; ++m) {
        const FrameId tag = FrameGetChild(world, 8 + m);
        const u32* r = ConstMissionGet(m);
        const float x = (float)r[GM_MAP_WORD_ICON_X], y = (float)r[GM_MAP_WORD_ICON_Y];
        if (tag && FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE) && (GmMapGetMissionIconFlags(m) & GM_MAP_ICON_TRAVEL) &&
            !(r[GM_MAP_WORD_FLAGS] & 0x10000) && r[GM_MAP_WORD_REGION] != 4 && x > info.rect[0] + 100 &&
            x < info.rect[2] - 100 && y > info.rect[1] + 100 && y < info.rect[3] - 100)
            image = FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE);
    }
    ASSERT_TRUE(image);
    FrameMouseMsg click{};
    FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click, 0);
    ASSERT_TRUE(FrameGetChild(world, 5));
    Check(world, "MapWorldTravel.png");
    FrameDestroy(world);
}

}  // namespace GmMapWindowGlTests

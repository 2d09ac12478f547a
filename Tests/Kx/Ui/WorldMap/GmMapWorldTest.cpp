// The full-screen world map on the frame system: a large world without a player position opens
// in the overview (the whole world fitted along the frame's shorter side), a left press zooms in
// on the pressed point over 0.4 s, a left click in the detail view zooms out 0.2 s later unless
// the mouse moved 3 units with the button held (then it drags), a middle press drags at once, a
// small world never leaves the detail view, and the close button asks the parent to hide it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiTabard.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapInfo.h"
#include "Kx/Ui/WorldMap/GmMapWorld.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/GrFake.h"

namespace GmMapWorldTests {

constexpr float W = 1024, H = 768;
constexpr u32 LARGE_WORLD = 0;  // 3280 x 1192 at (152, 172): x1 3432, y1 1364, middle (1792, 768)
constexpr u32 SMALL_WORLD = 3;  // 1752 x 1496: not larger than 2048 either way
std::vector<u32> s_notified;
u32 s_mission = 0;
float s_mapRect[4] = {0, 0, 0, 0};  // the current map in world units
float s_player[3] = {0, 0, 0};
bool s_gameMaster = false;
std::vector<CharCliLocation> s_sent;

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        // The frame system's own notifications (focus and the like) lie below the controls'.
        const auto* n = (const NotifyParams*)wparam;
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_notified.push_back(n->notifyId);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmMapWorldTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, GrModelQueueRelease);
        GmUiProcs procs = GmProcs();
        procs.missionIsObserver = [] { return true; };  // no player position
        m_procs = procs;
        GmSetUiProcs(&m_procs);
        s_notified.clear();
        parent = FrameCreate(root, 0, 1, ParentProc, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {W, H});
    }
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        CompassFixture::TearDown();
        GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, nullptr);
    }
    void Pass() {
        CompassFixture::Pass();
        GrDeviceEndFrame(device);
    }
    FrameId Open(u32 world) {
        const FrameId f = FrameCreate(parent, 0xA0, 133, GmMapWorldProcEntry, world, nullptr);
        FrameSetRect(f, {0, 0}, {W, H});
        Pass();
        return f;
    }
    static void Send(FrameId f, u32 msg, uintptr_t wparam) { FrameMsgSend(FrameFromId(f), msg, wparam, 0); }
    static void Mouse(FrameId f, u32 msg, float x, float y, u32 button, u32 held) {
        FrameMouseMsg m{};
        m.button = button, m.x = x, m.y = y, m.buttonState = held, m.over = 1;
        Send(f, msg, (uintptr_t)&m);
    }
    static void Update(FrameId f, float dt) {
        const float s[2] = {dt, dt};
        Send(f, FRAME_MSG_UPDATE, (uintptr_t)s);
    }
    static GmMapWorldInfo Info(FrameId f) {
        GmMapWorldInfo i{};
        EXPECT_TRUE(GmMapWorldGetInfo(f, &i));
        return i;
    }
    static void ExpectRect(const GmMapWorldInfo& i, float x0, float y0, float x1, float y1) {
        EXPECT_NEAR(i.rect[0], x0, 0.01f);
        EXPECT_NEAR(i.rect[1], y0, 0.01f);
        EXPECT_NEAR(i.rect[2], x1, 0.01f);
        EXPECT_NEAR(i.rect[3], y1, 0.01f);
    }
    GmUiProcs m_procs{};
    FrameId parent = 0;
};

TEST_F(GmMapWorldTest, ALargeWorldOpensInTheOverviewAndZoomsInOnThePressedPoint) {
    // The figures below are worked out from this rectangle.
    const ConstWorld* w = ConstWorldGet(LARGE_WORLD);
    ASSERT_EQ(std::vector<i64>({w->x, w->y, w->width, w->height}), std::vector<i64>({152, 172, 3280, 1192}));
    const FrameId f = Open(LARGE_WORLD);
    GmMapWorldInfo i = Info(f);
    EXPECT_TRUE(i.largeWorld);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_OVERVIEW);
    EXPECT_EQ(i.blend, 0.0f);
    // Fitted along the shorter side: 1192 / 768 = 1.552 world-map pixels a unit, 1589.33 wide about
    // the world's middle (1792, 768).
    ExpectRect(i, 1792 - 794.667f, 172, 1792 + 794.667f, 1364);
    // An observer's map has no place on the world map: no arrow.
    ASSERT_TRUE(FrameGetChild(f, 4));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, 4)));

    // (256, 576) from the bottom left is (997.33 + 397.33, 1364 - 894) = (1394.67, 470) on the map;
    // the centre keeps to the overview's extent then, which spans the world's height, so y goes to
    // the middle.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 256, 576, 0, 1);
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_IN);
    Update(f, 0.2f);
    i = Info(f);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_ZOOM_IN);
    EXPECT_FLOAT_EQ(i.blend, 0.5f);  // smoothstep of half the 0.4 s
    Update(f, 0.2f);
    i = Info(f);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_DETAIL);
    EXPECT_EQ(i.blend, 1.0f);
    ExpectRect(i, 1394.667f - 512, 768 - 384, 1394.667f + 512, 768 + 384);
    FrameDestroy(f);
}

// The tags fade through both transitions of a large world, at their phases: zooming in they fade
// out at once over 0.16 s and back over 0.08 s from 0.32 s (0.8 of the 0.4 s); zooming out
// (0.2 s after a left click in the detail view) they fade out at once over 0.08 s and back over
// 0.16 s from 0.24 s (0.6 of the way). Frames of 0.01 s, each an update and a content pass: a
// fade begun in a frame's update has run that frame when it is drawn, and a phase may begin a
// frame late as the progress sums up, so the samples half way through a fade hold within a frame.
TEST_F(GmMapWorldTest, TheTagsFadeOutAndBackAtTheirPhasesOfEachTransition) {
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    GmSetUiProcs(&m_procs);
    const FrameId f = Open(LARGE_WORLD);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_OVERVIEW);
    // The tags at the end are those near the detail view; their opacities are read at each time.
    const auto opacities = [&] {
        std::vector<float> o;
        for (u32 map = 0; map < MISSION_MAPS; ++map)
            if (const FrameId tag = FrameGetChild(f, 8 + map))
                o.push_back(FrameGetOpacity(tag));
        return o;
    };
    struct Sample {
        float at, opacity, within;
    };
    constexpr float FLAT = 0.01f, HALF_WAY = 0.13f;
    const auto run = [&](const char* name, std::initializer_list<Sample> samples) {
        constexpr float STEP = 0.01f;
        float t = 0;
        for (const Sample& sample : samples) {
            while (t + STEP / 2 < sample.at) {
                Update(f, STEP);
                FrameContentUpdate(STEP);
                t += STEP;
            }
            const std::vector<float> o = opacities();
            ASSERT_FALSE(o.empty()) << name << " at " << sample.at;
            for (float v : o)
                EXPECT_NEAR(v, sample.opacity, sample.within) << name << " at " << sample.at;
        }
    };
    Mouse(f, FRAME_MSG_MOUSE_DOWN, W / 2, H / 2, 0, 1);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_IN);
    run("zooming in",
        {{0.08f, 0.5f, HALF_WAY}, {0.17f, 0, FLAT}, {0.3f, 0, FLAT}, {0.35f, 0.5f, HALF_WAY}, {0.42f, 1, FLAT}});
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, W / 2, H / 2, 0, 1);
    FrameTimersAdvance(0.2f);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_OUT);
    run("zooming out",
        {{0.04f, 0.5f, HALF_WAY}, {0.09f, 0, FLAT}, {0.22f, 0, FLAT}, {0.31f, 0.5f, HALF_WAY}, {0.42f, 1, FLAT}});
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_OVERVIEW);
    FrameDestroy(f);
}

u32 s_drawRequests = 0;  // FRAME_MSG_RENDER_MODELS the map was sent

i32 CountingMapWorldProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_RENDER_MODELS)
        ++s_drawRequests;
    return GmMapWorldProcEntry(hdr, wparam, lparam);
}

// The world's picture is drawn by the map in its place: every frame pass asks it once.
TEST_F(GmMapWorldTest, EveryFramePassAsksTheMapToDrawTheWorld) {
    s_drawRequests = 0;
    const FrameId f = FrameCreate(parent, 0xA0, 133, CountingMapWorldProc, LARGE_WORLD, nullptr);
    FrameSetRect(f, {0, 0}, {W, H});
    Pass();
    EXPECT_EQ(s_drawRequests, 1u);
    Pass();
    EXPECT_EQ(s_drawRequests, 2u);
    FrameDestroy(f);
}

TEST_F(GmMapWorldTest, ALeftClickInTheDetailZoomsOutLaterUnlessTheMouseDragged) {
    const FrameId f = Open(LARGE_WORLD);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 256, 576, 0, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 256, 576, 0, 0);
    Update(f, 0.2f);
    Update(f, 0.2f);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);

    // A left press held while the mouse moves 3 units drags: the timer is killed and the map
    // follows the mouse (100 right and 50 up move the centre 100 left and 50 down the map).
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 500, 400, 0, 0);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 500, 400, 0, 1);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 502, 402, 0, 1);  // 2.83 units: still a click
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 503, 400, 0, 1);  // 3 units from the press
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DRAG);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 603, 450, 0, 1);
    FrameTimersAdvance(0.25f);
    GmMapWorldInfo i = Info(f);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_DRAG);
    // The step to 3 units moved it (1, 2) already.
    ExpectRect(i, 1293.667f - 512, 816 - 384, 1293.667f + 512, 816 + 384);
    Mouse(f, FRAME_MSG_MOUSE_UP, 603, 450, 0, 0);
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);

    // A click that stays put zooms out 0.2 s later, back to the overview over 0.4 s.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 603, 450, 0, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 603, 450, 0, 0);
    FrameTimersAdvance(0.1f);
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
    FrameTimersAdvance(0.15f);
    EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_OUT);
    Update(f, 0.2f);
    EXPECT_FLOAT_EQ(Info(f).blend, 0.5f);
    Update(f, 0.2f);
    i = Info(f);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_OVERVIEW);
    ExpectRect(i, 1792 - 794.667f, 172, 1792 + 794.667f, 1364);
    FrameDestroy(f);
}

TEST_F(GmMapWorldTest, AMiddlePressDragsAtOnceAndASmallWorldStaysInDetail) {
    for (const u32 world : {LARGE_WORLD, SMALL_WORLD}) {
        SCOPED_TRACE(world);
        const FrameId f = Open(world);
        const ConstWorld* w = ConstWorldGet(world);
        if (world == LARGE_WORLD) {
            Mouse(f, FRAME_MSG_MOUSE_DOWN, 256, 576, 0, 1);
            Update(f, 0.2f);
            Update(f, 0.2f);
        } else {
            // Opened in detail on the world's middle, even without a player position.
            const GmMapWorldInfo i = Info(f);
            EXPECT_FALSE(i.largeWorld);
            EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_DETAIL);
            const float cx = (float)w->x + (float)w->width / 2, cy = (float)w->y + (float)w->height / 2;
            ExpectRect(i, cx - 512, cy - 384, cx + 512, cy + 384);
            // A left click never zooms out.
            Mouse(f, FRAME_MSG_MOUSE_DOWN, 500, 400, 0, 1);
            Mouse(f, FRAME_MSG_MOUSE_UP, 500, 400, 0, 0);
            FrameTimersAdvance(0.5f);
            Update(f, 0.5f);
            EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
        }
        Mouse(f, FRAME_MSG_MOUSE_DOWN, 500, 400, 2, 4);
        EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DRAG);
        // Releasing the left button while the middle one is held keeps the drag.
        Mouse(f, FRAME_MSG_MOUSE_UP, 500, 400, 0, 4);
        EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DRAG);
        Mouse(f, FRAME_MSG_MOUSE_UP, 500, 400, 2, 0);
        EXPECT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
        FrameDestroy(f);
    }
}

// A player on an outpost of the large world, inside the world's picture.
class GmMapWorldPlayerTest : public GmMapWorldTest {
protected:
    void SetUp() override {
        GmMapWorldTest::SetUp();
        for (u32 m = 0; m < MISSION_MAPS && !rect; ++m) {
            const u32* record = ConstMissionGet(m);
            const u32* r = record ? record + GM_MAP_WORD_OUTPOST_RECT : nullptr;
            if (record && record[GM_MAP_WORD_WORLD] == LARGE_WORLD && r[0] < r[2] && r[1] < r[3] &&
                (float)r[1] <= 1364)
                s_mission = m, rect = r;
        }
        ASSERT_TRUE(rect);
        s_mapRect[0] = 1000, s_mapRect[1] = -2000;
        s_mapRect[2] = 1000 + (rect[2] - rect[0]) * 96.0f, s_mapRect[3] = -2000 + (rect[3] - rect[1]) * 96.0f;
        s_player[0] = (s_mapRect[0] + s_mapRect[2]) / 2, s_player[1] = (s_mapRect[1] + s_mapRect[3]) / 2;
        s_gameMaster = false;
        s_sent.clear();
        GmUiProcs procs = m_procs;
        procs.missionIsObserver = [] { return false; };
        procs.missionIsGameMaster = [] { return s_gameMaster; };
        procs.missionGetMapId = [] { return s_mission; };
        procs.missionGetMapKind = [] { return (u32)MISSION_MAP_OUTPOST; };
        procs.mapGetRect = [](f32 r[4]) { std::copy(s_mapRect, s_mapRect + 4, r); };
        procs.charGetControlledAgent = [] { return 7u; };
        procs.avValidate = [](u32 agent) { return agent == 7; };
        procs.avGetPosition = [](u32, f32 out[3]) { std::copy(s_player, s_player + 3, out); };
        procs.charSendMapPoint = [](const CharCliLocation& p) { s_sent.push_back(p); };
        m_procs = procs;
        GmSetUiProcs(&m_procs);
    }
    // The player's point on the world map kept inside the world by half the 1024 x 768 view.
    void ExpectedCentre(float* cx, float* cy) const {
        *cx = std::clamp(((float)rect[0] + (float)rect[2]) / 2, 152.0f + 512, 3432.0f - 512);
        *cy = std::clamp(((float)rect[1] + (float)rect[3]) / 2, 172.0f + 384, 1364.0f - 384);
    }
    static void Key(FrameId f, u32 key, u32 modifiers) {
        FrameKeyMsg k{key, 0, modifiers};
        Send(f, FRAME_MSG_KEY_DOWN, (uintptr_t)&k);
    }
    const u32* rect = nullptr;
};

TEST_F(GmMapWorldPlayerTest, ALargeWorldOpensInDetailOnAKnownPlayer) {
    const FrameId f = Open(LARGE_WORLD);
    const GmMapWorldInfo i = Info(f);
    EXPECT_EQ(i.state, GM_MAP_WORLD_STATE_DETAIL);
    float cx, cy;
    ExpectedCentre(&cx, &cy);
    ExpectRect(i, cx - 512, cy - 384, cx + 512, cy + 384);
    // The arrow's 32-unit image stands centred on the player's point: the map rectangle's middle,
    // off the frame's middle by what the centre was kept in by (the frame's y runs up).
    const FrameId arrow = FrameGetChild(f, 4);
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(FrameIsShown(arrow));
    FrameVec2 at{}, size{};
    FrameGetMetrics(arrow, &at, &size, nullptr, nullptr);
    const float px = ((float)rect[0] + (float)rect[2]) / 2, py = ((float)rect[1] + (float)rect[3]) / 2;
    EXPECT_NEAR(at.x, W / 2 + (px - cx) - 16, 0.01f);
    EXPECT_NEAR(at.y, H / 2 - (py - cy) - 16, 0.01f);
    EXPECT_EQ(size.x, 32);
    EXPECT_EQ(size.y, 32);
    FrameDestroy(f);
}

TEST_F(GmMapWorldPlayerTest, TheGameMastersKeySendsTheWorldPointUnderTheLastMouse) {
    float cx, cy;
    ExpectedCentre(&cx, &cy);
    // 100 units right of the middle and 50 up: the map point (cx + 100, cy - 50), in world units
    // from the map's rectangle (world y runs up).
    const float x = (cx + 100 - (float)rect[0]) * 96 + s_mapRect[0],
                y = s_mapRect[3] - (cy - 50 - (float)rect[1]) * 96;
    struct Case {
        bool gameMaster;
        u32 key, modifiers;
        bool moved, sends;
    };
    const Case cases[] = {
        {true, 84, MODIFIER_CTRL | MODIFIER_SHIFT, true, true},
        {true, 84, MODIFIER_CTRL | MODIFIER_SHIFT | MODIFIER_ALT, true, true},
        {true, 84, MODIFIER_CTRL, true, false},
        {true, 85, MODIFIER_CTRL | MODIFIER_SHIFT, true, false},
        {false, 84, MODIFIER_CTRL | MODIFIER_SHIFT, true, false},
        {true, 84, MODIFIER_CTRL | MODIFIER_SHIFT, false, false},  // no mouse position yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.gameMaster << " " << c.key << " " << c.modifiers << " " << c.moved);
        s_gameMaster = c.gameMaster;
        s_sent.clear();
        const FrameId f = Open(LARGE_WORLD);
        if (c.moved)
            Mouse(f, FRAME_MSG_MOUSE_MOVE, W / 2 + 100, H / 2 + 50, 0, 0);
        Key(f, c.key, c.modifiers);
        ASSERT_EQ(s_sent.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_NEAR(s_sent[0].x, x, 0.5f);
            EXPECT_NEAR(s_sent[0].y, y, 0.5f);
            EXPECT_EQ(s_sent[0].plane, 0u);
        }
        FrameDestroy(f);
    }
}

// A map below the world's picture (an outpost at y past 1364) gets the inset button at (4, 4);
// the inset window opens beside the map's point toward the world's middle, 40 x 30 pixels for a
// map 3840 x 2880 world units, hides the arrow and stays placed as the camera moves; whether it
// is open outlives the frame (preference 70); the map key closes it in the detail view. A map on
// the picture has no button.
TEST_F(GmMapWorldPlayerTest, AMapBelowTheWorldHasAnInsetWhoseOpenStateOutlivesTheMap) {
    const FrameId inside = Open(LARGE_WORLD);
    EXPECT_FALSE(FrameGetChild(inside, 2));
    FrameDestroy(inside);
    const u32* below = nullptr;
    for (u32 m = 0; m < MISSION_MAPS && !below; ++m) {
        const u32* record = ConstMissionGet(m);
        const u32* r = record ? record + GM_MAP_WORD_OUTPOST_RECT : nullptr;
        if (record && record[GM_MAP_WORD_WORLD] == LARGE_WORLD && r[0] < r[2] && r[1] < r[3] && r[1] > 1364 &&
            (record[GM_MAP_WORD_ICON_X] || record[GM_MAP_WORD_ICON_Y]))
            s_mission = m, below = record;
    }
    ASSERT_TRUE(below);
    s_mapRect[0] = 1000, s_mapRect[1] = -2000, s_mapRect[2] = 1000 + 96 * 40, s_mapRect[3] = -2000 + 96 * 30;
    const float px = (float)below[GM_MAP_WORD_ICON_X], py = (float)below[GM_MAP_WORD_ICON_Y];
    // Half the world is 1640 x 596 pixels.
    const float x0 = 1640 > px ? px + 28 : px - 40 - 28, y0 = 596 > py ? py + 28 : py - 30 - 28;
    auto expectPlaced = [&](FrameId f) {
        const FrameId inset = FrameGetChild(f, 6);
        ASSERT_TRUE(inset);
        Pass();  // the frame system lays the rectangle out
        const GmMapWorldInfo i = Info(f);
        // World-map pixels to frame units (the frame's y runs up).
        auto fx = [&](float x) { return (x - i.rect[0]) / (i.rect[2] - i.rect[0]) * W; };
        auto fy = [&](float y) { return (1 - (y - i.rect[1]) / (i.rect[3] - i.rect[1])) * H; };
        FrameVec2 at{}, size{};
        FrameGetMetrics(inset, &at, &size, nullptr, nullptr);
        EXPECT_NEAR(at.x, fx(x0), 0.01f);
        EXPECT_NEAR(at.y, fy(y0 + 30), 0.01f);
        EXPECT_NEAR(size.x, fx(x0 + 40) - fx(x0), 0.01f);
        EXPECT_NEAR(size.y, fy(y0) - fy(y0 + 30), 0.01f);
    };
    PrefSetFlag(70, 0);
    FrameId f = Open(LARGE_WORLD);
    const FrameId button = FrameGetChild(f, 2);
    ASSERT_TRUE(button);
    FrameVec2 at{}, size{};
    FrameGetMetrics(button, &at, &size, nullptr, nullptr);
    EXPECT_EQ(at.x, 4);
    EXPECT_EQ(at.y, 4);
    EXPECT_GE(size.x, 120);
    EXPECT_FALSE(FrameGetChild(f, 6));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, 4)));

    Send(button, CTL_BTN_MSG_CLICK, 0);
    EXPECT_EQ(PrefGetFlag(70), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, 4)));
    expectPlaced(f);
    for (u32 step = 0; step < 30; ++step)
        Update(f, 0.05f);
    expectPlaced(f);
    FrameDestroy(f);

    f = Open(LARGE_WORLD);
    expectPlaced(f);
    Key(f, 182, 0);
    EXPECT_FALSE(FrameGetChild(f, 6));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, 4)));
    EXPECT_EQ(PrefGetFlag(70), 0u);
    FrameDestroy(f);
    f = Open(LARGE_WORLD);
    EXPECT_FALSE(FrameGetChild(f, 6));
    FrameDestroy(f);
}

// The inset and its button belong to the detail view: a zoom out hides both from its start, and
// the zoom in that follows shows them again only once it has ended.
TEST_F(GmMapWorldPlayerTest, TheInsetAndItsButtonStandAsideFromAZoomOutToTheNextZoomIn) {
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        const u32* record = ConstMissionGet(m);
        const u32* r = record + GM_MAP_WORD_OUTPOST_RECT;
        if (record[GM_MAP_WORD_WORLD] == LARGE_WORLD && r[0] < r[2] && r[1] < r[3] && r[1] > 1364 &&
            (record[GM_MAP_WORD_ICON_X] || record[GM_MAP_WORD_ICON_Y])) {
            s_mission = m;
            break;
        }
    }
    PrefSetFlag(70, 1);
    const FrameId f = Open(LARGE_WORLD);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
    const FrameId inset = FrameGetChild(f, 6), button = FrameGetChild(f, 2);
    ASSERT_TRUE(inset && button);
    auto expectShown = [&](bool shown, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(FrameIsShown(inset), shown);
        EXPECT_EQ(FrameIsShown(button), shown);
    };
    expectShown(true, "in the detail view");
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 512, 384, 0, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 512, 384, 0, 0);
    FrameTimersAdvance(0.25f);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_OUT);
    expectShown(false, "at the start of the zoom out");
    Update(f, 0.45f);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_OVERVIEW);
    expectShown(false, "in the overview");
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 512, 384, 0, 1);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_ZOOM_IN);
    Update(f, 0.3f);
    expectShown(false, "three quarters into the zoom in");
    Update(f, 0.15f);
    ASSERT_EQ(Info(f).state, GM_MAP_WORLD_STATE_DETAIL);
    expectShown(true, "at the end of the zoom in");
    FrameDestroy(f);
    PrefSetFlag(70, 0);
}

// The caption: text 688 naming the current map (689 for an observer), then texts 2 and 698.
TEST_F(GmMapWorldPlayerTest, TheCaptionNamesTheCurrentMapOrTheObserving) {
    const u32 name = ConstMissionGet(s_mission)[MISSION_WORD_TEXT_A];
    ASSERT_NE(name, 0u);
    CtlTest::ForgetCachedTexts();
    CtlTest::CachedText(u"World map: %str1%", 688);
    CtlTest::CachedText(u"Observing", 689);
    CtlTest::CachedText(u"Lakeside", name);
    CtlTest::CachedText(u" | ", 2);
    CtlTest::CachedText(u"click to zoom", 698);
    for (const bool observing : {false, true}) {
        m_procs.missionIsObserver = observing ? +[] { return true; } : +[] { return false; };
        GmSetUiProcs(&m_procs);
        const FrameId f = Open(LARGE_WORLD);
        Pass();
        const FrameId caption = FrameGetChild(f, 7);
        ASSERT_TRUE(caption);
        TArray<char16_t> text;
        CtlTextGetDecodedText(caption, &text);
        EXPECT_EQ(std::u16string(text.Ptr()),
                  observing ? u"Observing | click to zoom" : u"World map: Lakeside | click to zoom");
        FrameDestroy(f);
    }
}

TEST_F(GmMapWorldTest, TheCloseButtonAndTimerZeroAskTheParentToHideTheMap) {
    const FrameId f = Open(LARGE_WORLD);
    const FrameId close = FrameGetChild(f, 0);
    ASSERT_TRUE(close);
    Send(close, CTL_BTN_MSG_CLICK, 0);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0], GM_MAP_WORLD_NOTIFY_CLOSE);
    // Timer 0 (a travel request's delayed close) clicks the button itself.
    s_notified.clear();
    FrameSetTimer(f, 0, 0.5f);
    FrameTimersAdvance(0.4f);
    EXPECT_TRUE(s_notified.empty());
    FrameTimersAdvance(0.2f);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0], GM_MAP_WORLD_NOTIFY_CLOSE);
    FrameDestroy(f);
}

std::vector<UiJoinByValuesMsg> s_joins;

std::vector<std::vector<u32>> s_keyJoins;  // the district keys of the joins by key

i32 JoinListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_JOIN_BY_VALUES) {
        s_joins.push_back(*(const UiJoinByValuesMsg*)wparam);
        return 0;
    }
    if (hdr.msgId == UI_MSG_JOIN_BY_KEY) {
        const u32* key = (const u32*)wparam;
        s_keyJoins.push_back({key[0], key[1], key[2], key[3]});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// With every map unlocked the world's maps get their tags at their places; a double click on a
// tag asks to travel to the map (a map standing for its successor to the successor) in district
// 0, and the map closes half a second later.
TEST_F(GmMapWorldTest, ADoubleClickOnATagTravelsAndTheMapClosesHalfASecondLater) {
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    GmSetUiProcs(&m_procs);
    const FrameId listener = FrameCreate(root, 0, 2, JoinListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_BY_VALUES);
    const FrameId f = Open(LARGE_WORLD);  // the overview: every map's tag
    u32 tags = 0, travelled = 0;
    for (u32 map = 0; map < MISSION_MAPS; ++map) {
        const FrameId tag = FrameGetChild(f, 8 + map);
        if (!tag)
            continue;
        ++tags;
        EXPECT_EQ(ConstMissionGet(map)[GM_MAP_WORD_WORLD], LARGE_WORLD) << map;
        const FrameId image = FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE);
        const u32* r = ConstMissionGet(map);
        if (!image || !(GmMapGetMissionIconFlags(map) & GM_MAP_ICON_TRAVEL) || (r[GM_MAP_WORD_FLAGS] & 0x10000) ||
            r[GM_MAP_WORD_REGION] == 4)
            continue;
        s_joins.clear();
        FrameMouseMsg m{};
        m.doubleClick = 1;
        FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
        ASSERT_EQ(s_joins.size(), 1u) << map;
        const u32 expected = (r[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR) ? r[GM_MAP_WORD_SUCCESSOR] : map;
        EXPECT_EQ(s_joins[0].mapId, expected) << map;
        EXPECT_EQ(s_joins[0].district, 0u) << map;
        ++travelled;
        if (travelled >= 3)
            break;
    }
    EXPECT_GT(tags, 0u);
    ASSERT_GT(travelled, 0u);
    // The close timer: half a second.
    const FrameTimerPart& t = FrameFromId(f)->timers;
    float close = -1;
    for (const FrameTimerNode* n = t.m_timers.Head(); n; n = t.m_timers.Next(n))
        if (n->id == 0)
            close = n->seconds;
    EXPECT_FLOAT_EQ(close, 0.5f);
    FrameDestroy(f);
    FrameDestroy(listener);
}

// A single click on a tag opens the travel panel beside it, toward the frame's middle; its
// Travel asks for the panel's destination (the successor a record stands for) and closes the
// panel; Cancel closes it without a request.
TEST_F(GmMapWorldTest, ASingleClickOpensThePanelBesideTheTagAndItsTravelJoins) {
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    GmSetUiProcs(&m_procs);
    const FrameId listener = FrameCreate(root, 0, 2, JoinListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_BY_VALUES);
    const FrameId f = Open(LARGE_WORLD);
    u32 map = MISSION_MAPS;
    FrameId image = 0;
    for (u32 m = 0; m < MISSION_MAPS && !image; ++m) {
        const FrameId tag = FrameGetChild(f, 8 + m);
        const u32* r = ConstMissionGet(m);
        if (tag && FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE) && (GmMapGetMissionIconFlags(m) & GM_MAP_ICON_TRAVEL) &&
            !(r[GM_MAP_WORD_FLAGS] & 0x10000) && r[GM_MAP_WORD_REGION] != 4)
            map = m, image = FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE);
    }
    ASSERT_TRUE(image);
    for (bool travel : {false, true}) {
        s_joins.clear();
        FrameMouseMsg m{};
        FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
        const FrameId panel = FrameGetChild(f, 5);
        ASSERT_TRUE(panel);
        Pass();
        // Beside the map's point (its icon position on the frame), 28 units toward the middle.
        const GmMapWorldInfo i = Info(f);
        const u32* r = ConstMissionGet(map);
        const float fx = ((float)r[GM_MAP_WORD_ICON_X] - i.rect[0]) / (i.rect[2] - i.rect[0]) * W;
        const FrameRect rect = FrameGetRect(panel);
        if (fx < W / 2)
            EXPECT_NEAR(rect.x0, fx + 28, 0.5f);
        else
            EXPECT_NEAR(rect.x1, fx - 28, 0.5f);
        GmMapInfoDestination d{};
        FrameSendMessage(panel, GM_MAP_INFO_MSG_DESTINATION, 0, (uintptr_t)&d);
        EXPECT_EQ(d.map, map);
        EXPECT_EQ(d.district, 0u);
        const FrameId button = FrameGetChild(panel, travel ? GM_MAP_INFO_CHILD_TRAVEL : GM_MAP_INFO_CHILD_CANCEL);
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
        EXPECT_FALSE(FrameGetChild(f, 5));
        ASSERT_EQ(s_joins.size(), travel ? 1u : 0u);
        if (travel) {
            const u32 expected = (r[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR) ? r[GM_MAP_WORD_SUCCESSOR] : map;
            EXPECT_EQ(s_joins[0].mapId, expected);
        }
    }
    FrameDestroy(f);
    FrameDestroy(listener);
}

std::vector<u32> s_leaves;

i32 LeaveListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_JOIN_LAST_OUTPOST) {
        s_leaves.push_back(hdr.msgId);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// In a guild hall the map has a leave button, which asks to go back to the last outpost;
// elsewhere it has none.
TEST_F(GmMapWorldPlayerTest, InAGuildHallTheLeaveButtonGoesBackToTheLastOutpost) {
    static u32 s_hall = MISSION_MAPS;
    for (u32 m = 0; m < MISSION_MAPS && s_hall == MISSION_MAPS; ++m)
        if (ConstMissionGet(m)[GM_MAP_WORD_REGION] == 4)
            s_hall = m;
    ASSERT_LT(s_hall, MISSION_MAPS);
    const FrameId listener = FrameCreate(root, 0, 2, LeaveListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_LAST_OUTPOST);
    FrameId f = Open(LARGE_WORLD);
    EXPECT_FALSE(FrameGetChild(f, 1));
    FrameDestroy(f);
    m_procs.missionGetMapId = [] { return s_hall; };
    GmSetUiProcs(&m_procs);
    f = Open(LARGE_WORLD);
    const FrameId leave = FrameGetChild(f, 1);
    ASSERT_TRUE(leave);
    s_leaves.clear();
    FrameSendMessage(leave, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_leaves.size(), 1u);
    FrameDestroy(f);
    FrameDestroy(listener);
}

// The panel's wedge points from its near corner to the clicked point: at (100, 100) of the
// parent, a panel at (300, 300) of 200 x 100 draws both triangles, its first vertex the point.
TEST_F(GmMapWorldTest, ThePanelsWedgePointsToTheClickedPoint) {
    u32 map = 0;
    while (map < MISSION_MAPS && ConstMissionGet(map)[GM_MAP_WORD_REGION] == 4)
        ++map;
    const GmMapInfoCreate create{map, 100, 100};
    const FrameId panel = FrameCreate(parent, 0, 5, GmMapInfoProc, (uintptr_t)&create, nullptr);
    ASSERT_TRUE(panel);
    FrameSetRect(panel, {300, 300}, {200, 100});
    Pass();
    bool found = false;
    for (HGrModel m : CtlTest::LayerModels(panel, FRAME_LAYER_BACKGROUND)) {
        const GrGeosetData& d = static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(m), 0))->Data();
        if (d.fvf != GR_FVF_POSITION || d.vertexCount != 4)
            continue;
        found = true;
        const f32* v = (const f32*)&d.vertices[0];
        EXPECT_NEAR(v[0], -200, 1e-3);
        EXPECT_NEAR(v[1], -200, 1e-3);
        EXPECT_EQ(d.indices.Count(), 6u);
    }
    EXPECT_TRUE(found);
    FrameDestroy(panel);
}

// The panel's description: a map no faction contests shows its own; a contested one first says who
// holds it: the alliance's leading guild (text 510 of its name and tag) in text 692, the line
// break (text 2), text 694 of the alliance's faction name (text 3 for a faction past the two) and
// its count value, or text 693 when none holds it; then the paragraph break (text 7) and the
// map's own description.
GmMapAlliance s_alliance{};
bool s_held = false;

TEST_F(GmMapWorldTest, AContestedMapsPanelSaysWhoHoldsItBeforeItsDescription) {
    auto find = [](bool contested) {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* r = ConstMissionGet(m);
            if ((r[GM_MAP_WORD_THRESHOLD] != 0) == contested && r[GM_MAP_WORD_REGION] != 4 &&
                !(r[GM_MAP_WORD_FLAGS] & 0x10000) && r[MISSION_WORD_TEXT_B])
                return m;
        }
        return MISSION_MAPS;
    };
    const u32 contested = find(true), plain = find(false);
    ASSERT_LT(contested, MISSION_MAPS);
    ASSERT_LT(plain, MISSION_MAPS);
    m_procs.guildGetMapAlliance = [](u32, GmMapAlliance* out) {
        *out = s_alliance;
        return s_held;
    };
    GmSetUiProcs(&m_procs);
    auto description = [&](u32 map) {
        const GmMapInfoCreate create{map, 100, 100};
        const FrameId panel = FrameCreate(parent, 0, 5, GmMapInfoProc, (uintptr_t)&create, nullptr);
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(panel, GM_MAP_INFO_CHILD_DESC), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        FrameDestroy(panel);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    };
    const u32 own = ConstMissionGet(contested)[MISSION_WORD_TEXT_B];
    auto tail = [own](const char16_t* head) { return std::u16string(TextAppendId(TextAppendId(head, 7), own)); };
    auto held = [&](u32 factionText) {
        const std::u16string guild(TextEncode(510, TEXT_PARAM_LITERAL1, u"Ember Wardens", TEXT_PARAM_LITERAL1 + 1,
                                              u"EMB", 0u));
        std::u16string head(TextAppendId(TextEncode(692, TEXT_PARAM_SEGMENT1, guild.c_str(), 0u), 2));
        const std::u16string faction(TextEncodeId(factionText));
        head = TextConcat(head.c_str(), TextEncode(694, TEXT_PARAM_SEGMENT1 + 1, faction.c_str(), TEXT_PARAM_NUM1, 37u, 0u));
        return tail(head.c_str());
    };
    struct Case {
        bool held;
        u32 faction;
        std::u16string expected;
    };
    const Case cases[] = {
        {false, 0, tail(TextEncodeId(693))},
        {true, 0, held(ConstCharFactionGet(0))},
        {true, 1, held(ConstCharFactionGet(1))},
        {true, 4, held(3)},
    };
    for (const Case& c : cases) {
        s_held = c.held;
        s_alliance = {u"Ember Wardens", u"EMB", c.faction, 37, nullptr};
        EXPECT_TRUE(description(contested) == c.expected) << "held " << c.held << ", faction " << c.faction;
    }
    s_held = true;
    EXPECT_TRUE(description(plain) == std::u16string(TextEncodeId(ConstMissionGet(plain)[MISSION_WORD_TEXT_B])));
}

// The panel's tabard (child 7), a tabard frame: on a contested map held by an alliance it shows
// the alliance's cape (owner word 0); held by none, or on a map no faction contests, it is
// hidden. When the guild client's table of the alliances holding maps changes, the open panel
// follows it: the map taken shows the holder's cape, the map lost hides it.
TEST_F(GmMapWorldTest, AContestedMapsPanelShowsItsHoldersTabardAndHidesItWhenNoneHoldsIt) {
    static const u32 s_cape[UI_TABARD_EMBLEM_WORDS] = {3, 0x00AA2211, 7, 0x0033CC44, 12, 0x00FFEE00, 1};
    auto find = [](bool contested) {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* r = ConstMissionGet(m);
            if ((r[GM_MAP_WORD_THRESHOLD] != 0) == contested && r[GM_MAP_WORD_REGION] != 4 &&
                !(r[GM_MAP_WORD_FLAGS] & 0x10000))
                return m;
        }
        return MISSION_MAPS;
    };
    const u32 contested = find(true), plain = find(false);
    ASSERT_LT(contested, MISSION_MAPS);
    ASSERT_LT(plain, MISSION_MAPS);
    s_alliance = {u"Ember Wardens", u"EMB", 0, 37, s_cape};
    s_held = true;
    m_procs.guildGetMapAlliance = [](u32, GmMapAlliance* out) {
        *out = s_alliance;
        return s_held;
    };
    GmSetUiProcs(&m_procs);
    UiTabardKey key{};
    std::copy(s_cape, s_cape + UI_TABARD_EMBLEM_WORDS, key.emblem);
    const u32 capeTabard = UiTabardAcquire(key);
    auto open = [&](u32 map) {
        const GmMapInfoCreate create{map, 100, 100};
        return FrameCreate(parent, 0, 5, GmMapInfoProc, (uintptr_t)&create, nullptr);
    };

    FrameId panel = open(contested);
    FrameId tabard = FrameGetChild(panel, GM_MAP_INFO_CHILD_TABARD);
    ASSERT_TRUE(tabard);
    EXPECT_TRUE(FrameIsShown(tabard));
    EXPECT_EQ(UiTabardShown(tabard), capeTabard);
    // The alliance loses the map.
    s_held = false;
    FrameBroadcast(UI_MSG_GUILD_LIST_DONE, 0, 0);
    EXPECT_FALSE(FrameIsShown(tabard));
    FrameDestroy(panel);

    // Held by none from the start; then taken.
    panel = open(contested);
    tabard = FrameGetChild(panel, GM_MAP_INFO_CHILD_TABARD);
    ASSERT_TRUE(tabard);
    EXPECT_FALSE(FrameIsShown(tabard));
    s_held = true;
    FrameBroadcast(UI_MSG_GUILD_LIST_DONE, 0, 0);
    EXPECT_TRUE(FrameIsShown(tabard));
    EXPECT_EQ(UiTabardShown(tabard), capeTabard);
    FrameDestroy(panel);

    // A map no faction contests has no holder, whatever the guild client answers.
    panel = open(plain);
    tabard = FrameGetChild(panel, GM_MAP_INFO_CHILD_TABARD);
    ASSERT_TRUE(tabard);
    EXPECT_FALSE(FrameIsShown(tabard));
    FrameDestroy(panel);
    UiTabardRelease(capeTabard);
    EXPECT_EQ(UiTabardRefs(capeTabard), 0u);
}

// A map reached through a port: the panel lists the ports of other worlds to sail from, the first
// picked as the destination; picking another makes it the destination in district 0, and a
// double press on an entry travels. With no port to sail from (nothing unlocked), the panel opens
// with an empty list, no destination and Travel disabled.
TEST_F(GmMapWorldPlayerTest, APortMapsPanelListsThePortsOfOtherWorldsToSailFrom) {
    u32 portMap = MISSION_MAPS;
    for (u32 m = 0; m < MISSION_MAPS && portMap == MISSION_MAPS; ++m)
        if ((ConstMissionGet(m)[GM_MAP_WORD_FLAGS] & 0x10000) && ConstMissionGet(m)[GM_MAP_WORD_REGION] != 4)
            portMap = m;
    ASSERT_LT(portMap, MISSION_MAPS);
    const u32 world = ConstMissionGet(portMap)[GM_MAP_WORD_WORLD];
    auto open = [&] {
        const GmMapInfoCreate create{portMap, 100, 100};
        return FrameCreate(parent, 0, 5, GmMapInfoProc, (uintptr_t)&create, nullptr);
    };
    auto destination = [](FrameId panel) {
        GmMapInfoDestination d{};
        FrameSendMessage(panel, GM_MAP_INFO_MSG_DESTINATION, 0, (uintptr_t)&d);
        return d;
    };

    // Nothing unlocked: no port.
    FrameId panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(FrameGetChild(panel, GM_MAP_INFO_CHILD_PORTS));
    EXPECT_TRUE(CtlFrameListIsEmpty(CtlViewGetPage(FrameGetChild(panel, GM_MAP_INFO_CHILD_PORTS))));
    EXPECT_EQ(destination(panel).map, GM_MAP_NONE);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL)));
    FrameDestroy(panel);

    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    GmSetUiProcs(&m_procs);
    TArray<u32> ports;
    GmMapGetPortList(world, &ports);
    std::vector<u32> expected;
    for (u32 i = 0; i < ports.Count(); ++i)
        if (ConstMissionGet(ports[i])[GM_MAP_WORD_WORLD] != world)
            expected.push_back(ports[i]);
    ASSERT_GE(expected.size(), 2u) << "the table's chapters give fewer than two ports of other worlds";
    panel = open();
    const FrameId list = CtlViewGetPage(FrameGetChild(panel, GM_MAP_INFO_CHILD_PORTS));
    std::vector<u32> listed;
    for (u32 code : expected)
        if (CtlFrameListGetItemFrameId(list, code))
            listed.push_back(code);
    EXPECT_EQ(listed, expected);
    u32 selected = GM_MAP_NONE;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, expected[0]);
    EXPECT_EQ(destination(panel).map, expected[0]);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL)));

    CtlFrameListSelectItem(list, expected[1]);
    GmMapInfoDestination d = destination(panel);
    EXPECT_EQ(d.map, expected[1]);
    EXPECT_EQ(d.district, 0u);
    i32 territory = 0, language = 0;
    UiGetPreferredDistrict(expected[1], &territory, &language);
    EXPECT_EQ(d.territory, territory);
    EXPECT_EQ(d.language, (u32)language);

    s_notified.clear();
    FrameMouseMsg press{};
    FrameMsgSend(FrameFromId(CtlFrameListGetItemFrameId(list, expected[1])), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    EXPECT_TRUE(s_notified.empty());
    press.doubleClick = 1;
    FrameMsgSend(FrameFromId(CtlFrameListGetItemFrameId(list, expected[1])), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    EXPECT_EQ(s_notified, std::vector<u32>({GM_MAP_INFO_NOTIFY_TRAVEL}));
    FrameDestroy(panel);
}

// A map reached only through a port is never travelled to from its tag: a double click on it
// sends no join (the port list of its travel panel does the sailing).
TEST_F(GmMapWorldPlayerTest, ADoubleClickOnAPortMapsTagSendsNothing) {
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    m_procs.avValidate = [](u32) { return false; };  // no player position: a large world's overview
    GmSetUiProcs(&m_procs);
    const FrameId listener = FrameCreate(root, 0, 2, JoinListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_BY_VALUES);
    u32 tried = 0;
    for (u32 m = 0; m < MISSION_MAPS && !tried; ++m) {
        const u32* r = ConstMissionGet(m);
        if (!(r[GM_MAP_WORD_FLAGS] & 0x10000) || r[GM_MAP_WORD_WORLD] >= WORLD_MAP_WORLDS ||
            !(GmMapGetMissionIconFlags(m) & GM_MAP_ICON_TRAVEL))
            continue;
        const FrameId f = Open(r[GM_MAP_WORD_WORLD]);
        const FrameId tag = FrameGetChild(f, 8 + m);
        const FrameId image = tag ? FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE) : 0;
        if (image) {
            ++tried;
            s_joins.clear();
            FrameMouseMsg press{};
            press.doubleClick = 1;
            FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
            EXPECT_TRUE(s_joins.empty()) << m;
        }
        FrameDestroy(f);
    }
    EXPECT_GT(tried, 0u) << "no port map's tag showed";
    FrameDestroy(listener);
}

// Of the guild halls only the own guild's has a tag; a double click on it asks to join by the
// own guild's id (no travel by values), and without a guild of our own nothing is asked.
const u8 OWN_GUILD[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
u32 s_ownHall = MISSION_MAPS;
bool s_inGuild = true;

TEST_F(GmMapWorldTest, OnlyTheOwnGuildHallHasATagAndItsTravelJoinsByTheGuildsId) {
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    m_procs.guildGetGuildHallMap = [] { return s_ownHall; };
    m_procs.guildGetOwnInfo = []() -> const u8* { return s_inGuild ? OWN_GUILD : nullptr; };
    GmSetUiProcs(&m_procs);
    const FrameId listener = FrameCreate(root, 0, 2, JoinListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_BY_VALUES);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_BY_KEY);
    u32 tried = 0;
    for (u32 hall = 0; hall < MISSION_MAPS && !tried; ++hall) {
        const u32* r = ConstMissionGet(hall);
        if (r[GM_MAP_WORD_REGION] != 4 || r[GM_MAP_WORD_WORLD] >= WORLD_MAP_WORLDS || (r[GM_MAP_WORD_FLAGS] & 0x10000) ||
            (r[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR) || !(GmMapGetMissionIconFlags(hall) & GM_MAP_ICON_TRAVEL))
            continue;
        s_ownHall = MISSION_MAPS;
        FrameId f = Open(r[GM_MAP_WORD_WORLD]);
        for (u32 m = 0; m < MISSION_MAPS; ++m)
            EXPECT_FALSE(ConstMissionGet(m)[GM_MAP_WORD_REGION] == 4 && FrameGetChild(f, 8 + m))
                << "a guild hall's tag without a hall of our own: " << m;
        FrameDestroy(f);
        s_ownHall = hall;
        f = Open(r[GM_MAP_WORD_WORLD]);
        const FrameId tag = FrameGetChild(f, 8 + hall);
        const FrameId image = tag ? FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE) : 0;
        if (image) {
            ++tried;
            for (u32 m = 0; m < MISSION_MAPS; ++m)
                EXPECT_FALSE(m != hall && ConstMissionGet(m)[GM_MAP_WORD_REGION] == 4 && FrameGetChild(f, 8 + m))
                    << "another guild's hall has a tag: " << m;
            FrameMouseMsg press{};
            press.doubleClick = 1;
            for (const bool inGuild : {false, true}) {
                s_inGuild = inGuild;
                s_joins.clear();
                s_keyJoins.clear();
                FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
                EXPECT_TRUE(s_joins.empty()) << hall;
                if (!inGuild) {
                    EXPECT_TRUE(s_keyJoins.empty()) << hall;
                    continue;
                }
                ASSERT_EQ(s_keyJoins.size(), 1u) << hall;
                EXPECT_EQ(s_keyJoins[0], (std::vector<u32>{1, 2, 3, 0x11223344}));
            }
        }
        FrameDestroy(f);
    }
    s_ownHall = MISSION_MAPS;
    EXPECT_GT(tried, 0u) << "no guild hall's tag showed";
    FrameDestroy(listener);
}

}  // namespace GmMapWorldTests

// The map window on the frame system: it opens on the player, a left drag pans it, the wheel
// and a right drag zoom it within 1 .. 3.5, a drop on the current map hands the parent the world
// point under it and the drag-over query answers only point drags; the inset variant shows the
// current map whole at zoom 1 while its wheel still sets the dialog's zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Event/Evt.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/GrFake.h"

namespace GmMapWindowTests {

constexpr float UNITS = 96;        // world units a world-map pixel covers

u32 s_mission = 0;
float s_mapRect[4] = {0, 0, 0, 0};  // the current map in world units
float s_player[3] = {0, 0, 0};
std::vector<std::pair<float, float>> s_drops;
bool s_privileged = false;
std::vector<CharCliLocation> s_sent;

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = (const NotifyParams*)wparam;
        if (n->notifyId == GM_MAP_WINDOW_DROP_NOTIFY) {
            const float* w = (const float*)n->data;
            s_drops.emplace_back(w[0], w[1]);
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmMapWindowTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        // The device releases the models it drew when its frame ends, as the program's does.
        GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, GrModelQueueRelease);
        GmContextCreate();
        ASSERT_TRUE(FindMission());
        s_drops.clear();
        GmUiProcs procs = GmProcs();  // the defaults, then the test's
        procs.missionGetMapId = [] { return s_mission; };
        procs.missionGetMapKind = [] { return (u32)MISSION_MAP_OUTPOST; };
        procs.mapGetRect = [](f32 r[4]) { std::copy(s_mapRect, s_mapRect + 4, r); };
        procs.avGetFocusAgent = [] { return 7u; };
        procs.avValidate = [](u32 agent) { return agent == 7; };
        procs.avGetPosition = [](u32, f32 out[3]) { std::copy(s_player, s_player + 3, out); };
        procs.missionIsObserver = [] { return false; };
        procs.missionGetPlayerFlag2 = [] { return s_privileged; };
        procs.charSendMapPoint = [](const CharCliLocation& p) { s_sent.push_back(p); };
        s_privileged = false;
        s_sent.clear();
        m_procs = procs;
        GmSetUiProcs(&m_procs);
        parent = FrameCreate(root, 0, 1, ParentProc, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        GmContextDestroy();
        CompassFixture::TearDown();
        GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, nullptr);
    }
    // A frame drawn and ended, as the program draws and ends its frames.
    void Pass(float seconds = 0.016f) {
        CompassFixture::Pass(seconds);
        GrDeviceEndFrame(device);
    }
    // An outpost on a world with a picture whose rectangle lies inside the world 20 pixels from
    // its edges; the window is 20 pixels larger each way, so that its edges lie off the map and a
    // view centred on the map is not held back by the world's edges.
    bool FindMission() {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* record = ConstMissionGet(m);
            if (!record || record[GM_MAP_WORD_WORLD] >= WORLD_MAP_WORLDS)
                continue;
            const ConstWorld* w = ConstWorldGet(record[GM_MAP_WORD_WORLD]);
            const u32* r = record + GM_MAP_WORD_OUTPOST_RECT;
            if (!(r[0] < r[2] && r[1] < r[3]) || r[2] - r[0] < 110 || r[3] - r[1] < 70)
                continue;
            if ((float)r[0] - 20 < w->x || (float)r[2] + 20 > w->x + (float)w->width || (float)r[1] - 20 < w->y ||
                (float)r[3] + 20 > w->y + (float)w->height)
                continue;
            s_mission = m;
            W = (float)(r[2] - r[0]) + 40, H = (float)(r[3] - r[1]) + 40;
            s_mapRect[0] = 1000, s_mapRect[1] = -2000;
            s_mapRect[2] = 1000 + (r[2] - r[0]) * UNITS, s_mapRect[3] = -2000 + (r[3] - r[1]) * UNITS;
            // The player stands in the middle of the map.
            s_player[0] = (s_mapRect[0] + s_mapRect[2]) / 2, s_player[1] = (s_mapRect[1] + s_mapRect[3]) / 2;
            return true;
        }
        return false;
    }
    FrameId Open(u32 style = 0) {
        const FrameId f = FrameCreate(parent, style, 23, GmMapWindowProc, 0, u"MapWindow");
        FrameSetRect(f, {100, 100}, {W, H});
        Pass();
        return f;
    }
    FrameMouseMsg Mouse(float x, float y, u32 held = 0, u32 button = 0) {
        FrameMouseMsg m{};
        m.button = button, m.x = x, m.y = y, m.buttonState = held, m.over = 1;
        return m;
    }
    // The world point the parent is handed for a drop at (x, y) of the window, if any.
    bool Drop(FrameId f, float x, float y, float out[2]) {
        s_drops.clear();
        FrameDragMsg d{};
        d.x = x, d.y = y;
        Send(f, FRAME_MSG_DROP, (uintptr_t)&d, 0);
        if (s_drops.size() != 1)
            return false;
        out[0] = s_drops[0].first, out[1] = s_drops[0].second;
        return true;
    }
    void Wheel(FrameId f, i32 delta) {
        FrameMouseMsg m = Mouse(W / 2, H / 2, 0, (u32)delta);
        Send(f, FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&m, 0);
    }
    static void Send(FrameId f, u32 msg, uintptr_t wparam, uintptr_t lparam) {
        FrameMsgSend(FrameFromId(f), msg, wparam, lparam);
    }
    static float Zoom() { return GmContextGet()->mapZoom; }
    GmUiProcs m_procs{};
    FrameId parent = 0;
    float W = 0, H = 0;  // the window's size in UI units
};

TEST_F(GmMapWindowTest, TheWheelStepsHalfAZoomANotchWithinItsBounds) {
    const FrameId f = Open();
    struct Step {
        i32 delta;
        float zoom;
    };
    // 1/240 a unit: a notch of 120 is +0.5; the zoom keeps to 1 .. 3.5.
    const Step steps[] = {{120, 1.5f}, {240, 2.5f}, {120 * 10, 3.5f}, {-120, 3.0f}, {-120 * 100, 1.0f}, {60, 1.25f}};
    for (const Step& s : steps) {
        Wheel(f, s.delta);
        EXPECT_FLOAT_EQ(Zoom(), s.zoom) << s.delta;
    }
    FrameDestroy(f);
    // The zoom outlives the window in the context.
    EXPECT_FLOAT_EQ(GmContextGet()->mapZoom, 1.25f);
}

TEST_F(GmMapWindowTest, ItOpensOnThePlayerAndALeftDragPansByThePointsOnTheMap) {
    const FrameId f = Open();
    float w[2];
    // The frame's middle is the player's point.
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    EXPECT_NEAR(w[0], s_player[0], 0.5f);
    EXPECT_NEAR(w[1], s_player[1], 0.5f);

    // A press no layer takes, then a drag 50 units right and 30 up at zoom 1: the map moves with
    // the mouse, so the middle now shows the point 50 pixels left and 30 pixels down (the map's
    // y runs down) of the player's.
    FrameMouseMsg press = Mouse(W / 2, H / 2, 1);
    Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    FrameMouseMsg move = Mouse(W / 2 + 50, H / 2 + 30, 1);
    Send(f, FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, 0);
    FrameMouseMsg up = Mouse(W / 2 + 50, H / 2 + 30);
    Send(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    // 30 map pixels down are 30 pixels' world units less (world y runs up).
    EXPECT_NEAR(w[0], s_player[0] - 50 * UNITS, 0.5f);
    EXPECT_NEAR(w[1], s_player[1] - 30 * UNITS, 0.5f);

    // After a notch the frame spans W / 1.5 map pixels: 30 units right of the middle are 20.
    Wheel(f, 120);
    ASSERT_TRUE(Drop(f, W / 2 + 30, H / 2, w));
    EXPECT_NEAR(w[0], s_player[0] - 50 * UNITS + 20 * UNITS, 0.5f);
    FrameDestroy(f);
}

u32 s_drawRequests = 0;  // FRAME_MSG_RENDER_MODELS the window was sent

i32 CountingMapWindowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_RENDER_MODELS)
        ++s_drawRequests;
    return GmMapWindowProc(hdr, wparam, lparam);
}

// The window's layers are drawn by the window in its place: every frame pass asks it once.
TEST_F(GmMapWindowTest, EveryFramePassAsksTheWindowToDrawItsLayers) {
    s_drawRequests = 0;
    const FrameId f = FrameCreate(parent, 0, 23, CountingMapWindowProc, 0, u"MapWindow");
    FrameSetRect(f, {100, 100}, {W, H});
    Pass();
    EXPECT_EQ(s_drawRequests, 1u);
    Pass();
    EXPECT_EQ(s_drawRequests, 2u);
    FrameDestroy(f);
}

TEST_F(GmMapWindowTest, ARightDragZoomsAQuarterANormalisedUnitOfHeight) {
    const FrameId f = Open();
    FrameMouseMsg press = Mouse(W / 2, 0, 2);
    Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    // From the bottom edge to the top: 2 normalised units, +0.5.
    FrameMouseMsg move = Mouse(W / 2, H, 2);
    Send(f, FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, 0);
    EXPECT_FLOAT_EQ(Zoom(), 1.5f);
    // Far beyond the window still stops at 3.5.
    FrameMouseMsg far = Mouse(W / 2, H * 40, 2);
    Send(f, FRAME_MSG_MOUSE_MOVE, (uintptr_t)&far, 0);
    EXPECT_FLOAT_EQ(Zoom(), 3.5f);
    FrameDestroy(f);
}

TEST_F(GmMapWindowTest, DropsAndDragOversAnswerOnlyOnTheCurrentMap) {
    const FrameId f = Open();
    float w[2];
    struct Case {
        float x, y;
        bool onMap;
    };
    // The map ends 20 pixels inside the window's edges.
    const Case cases[] = {{W / 2, H / 2, true}, {W - 1, H / 2, false}, {1, H / 2, false}, {W / 2, H - 1, false},
                          {W / 2, 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Drop(f, c.x, c.y, w), c.onMap) << c.x << ", " << c.y;
        for (u32 kind : {0u, 1u}) {
            u32 accept = 7;
            FrameDragMsg d{};
            d.x = c.x, d.y = c.y, d.dragType = kind, d.accepted = (uintptr_t)&accept;
            Send(f, FRAME_MSG_DRAG_OVER, (uintptr_t)&d, 0);
            // A drag of another kind gets no answer.
            EXPECT_EQ(accept, kind == 0 ? (c.onMap ? 1u : 0u) : 7u) << c.x << ", " << c.y << " kind " << kind;
        }
    }
    FrameDestroy(f);
}

TEST_F(GmMapWindowTest, TheInsetShowsTheMapWholeAtZoomOneWhileItsWheelSetsTheDialogs) {
    // The player stands off the middle; the inset is centred on the map all the same.
    s_player[0] = s_mapRect[0] + 5 * UNITS;
    const FrameId f = Open(GM_MAP_WINDOW_INSET);
    const float middle[2] = {(s_mapRect[0] + s_mapRect[2]) / 2, (s_mapRect[1] + s_mapRect[3]) / 2};
    float w[2];
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    EXPECT_NEAR(w[0], middle[0], 0.5f);
    EXPECT_NEAR(w[1], middle[1], 0.5f);

    FrameMouseMsg press = Mouse(W / 2, H / 2, 1);
    Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    FrameMouseMsg move = Mouse(W / 2 + 50, H / 2, 1);
    Send(f, FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, 0);
    FrameMouseMsg up = Mouse(W / 2 + 50, H / 2);
    Send(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
    Wheel(f, 120);
    EXPECT_FLOAT_EQ(Zoom(), 1.5f);
    // Still the middle, and 25 units right of it are still 25 pixels: zoom 1.
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    EXPECT_NEAR(w[0], middle[0], 0.5f);
    ASSERT_TRUE(Drop(f, W / 2 + 25, H / 2, w));
    EXPECT_NEAR(w[0], middle[0] + 25 * UNITS, 0.5f);
    FrameDestroy(f);
}

TEST_F(GmMapWindowTest, AMovingPlayerUnderADragHoldsTheFollowingForASecond) {
    const FrameId f = Open();
    float start[2], w[2];
    ASSERT_TRUE(Drop(f, W / 2, H / 2, start));
    auto step = [this](float seconds) {
        s_player[0] += UNITS;  // a pixel to the right
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
    };
    // A press no layer takes while the player walks: the drag holds the view.
    FrameMouseMsg press = Mouse(W / 2, H / 2, 1);
    Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    step(0.1f);
    FrameMouseMsg up = Mouse(W / 2, H / 2);
    Send(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
    // For a second after the last move under the drag the view stays, the player walking on.
    for (u32 k = 1; k <= 3; ++k) {
        step(0.25f);
        ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
        EXPECT_FLOAT_EQ(w[0], start[0]) << k;
    }
    // Then it glides after the player.
    step(0.25f);
    step(0.25f);
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    EXPECT_GT(w[0], start[0]);
    EXPECT_LT(w[0], s_player[0]);
    FrameDestroy(f);
}

TEST_F(GmMapWindowTest, CtrlShiftWithThePrivilegeSendsThePointOnTheMapAndStartsNoDrag) {
    const FrameId f = Open();
    struct Case {
        bool privileged;
        u32 modifiers;
        float x;
        bool sent, drags;
    };
    // 30 units right of the middle is 30 pixels right of the player at zoom 1; the window's
    // right edge lies off the map.
    const Case cases[] = {
        {true, MODIFIER_CTRL | MODIFIER_SHIFT, W / 2 + 30, true, false},
        {true, MODIFIER_CTRL | MODIFIER_SHIFT | MODIFIER_ALT, W / 2 + 30, true, false},
        {true, MODIFIER_CTRL | MODIFIER_SHIFT, W - 1, false, false},
        {true, MODIFIER_CTRL, W / 2 + 30, false, true},
        {false, MODIFIER_CTRL | MODIFIER_SHIFT, W / 2 + 30, false, true},
    };
    for (const Case& c : cases) {
        s_privileged = c.privileged;
        s_sent.clear();
        float before[2], after[2];
        ASSERT_TRUE(Drop(f, W / 2, H / 2, before));
        FrameMouseMsg press = Mouse(c.x, H / 2, 1);
        press.modifiers = c.modifiers;
        Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
        ASSERT_EQ(s_sent.size(), c.sent ? 1u : 0u) << c.modifiers << " at " << c.x;
        if (c.sent) {
            EXPECT_NEAR(s_sent[0].x, s_player[0] + 30 * UNITS, 0.5f);
            EXPECT_NEAR(s_sent[0].y, s_player[1], 0.5f);
            EXPECT_EQ(s_sent[0].plane, 0u);
        }
        // A drag that started follows the mouse 10 units on; else the view stays.
        FrameMouseMsg move = Mouse(c.x + 10, H / 2, 1);
        Send(f, FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, 0);
        FrameMouseMsg up = Mouse(c.x + 10, H / 2);
        Send(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
        ASSERT_TRUE(Drop(f, W / 2, H / 2, after));
        EXPECT_NEAR(after[0], before[0] - (c.drags ? 10 * UNITS : 0), 0.5f) << c.modifiers << " at " << c.x;
    }
    FrameDestroy(f);
}

// The title: text 699 alone when the map's record names no map, else text 55784 with text 699
// as its first coded string and the map's name as its second.
TEST_F(GmMapWindowTest, TheTitleNamesTheCurrentMapWhenItsRecordDoes) {
    CtlTest::ForgetCachedTexts();
    const u32 name = ConstMissionGet(s_mission)[MISSION_WORD_TEXT_A];
    ASSERT_NE(name, 0u);
    CtlTest::CachedText(u"Map", 699);
    CtlTest::CachedText(u"%str1% - %str2%", 55784);
    CtlTest::CachedText(u"Lakeside", name);
    FrameId f = Open();
    EXPECT_EQ(std::u16string(FrameGetTitle(f)), u"Map - Lakeside");
    FrameDestroy(f);
    // A map past the tables has no record.
    s_mission = MISSION_MAPS;
    f = Open();
    EXPECT_EQ(std::u16string(FrameGetTitle(f)), u"Map");
    FrameDestroy(f);
    CtlTest::ForgetCachedTexts();
}

// The arrow stands at its map point (model space (x, -y)), its tip 20.5 units out along the
// camera's horizontal direction (x east, y north) at 1 / zoom of its size; no direction points
// north.
TEST_F(GmMapWindowTest, TheArrowStandsAtItsPointAndPointsAlongTheCameraAtAFixedScreenSize) {
    GmMapArrow arrow(false);
    ASSERT_TRUE(arrow.Model());
    struct Case {
        f32 dir[2];
        f32 zoom;
        f32 tip[2];  // the tip's offset from the point in model space
    } cases[] = {
        {{1, 0}, 1, {20.5f, 0}},
        {{0, 5}, 2, {0, 10.25f}},
        {{3, -4}, 1, {20.5f * 0.6f, -20.5f * 0.8f}},
        {{0, 0}, 1, {0, 20.5f}},
        {{NAN, 1}, 1, {0, 20.5f}},
    };
    for (const Case& c : cases) {
        arrow.Place({100, 200}, c.dir, c.zoom, 128);
        CGrMatrix m;
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(arrow.Model()), 0, &m));
        EXPECT_NEAR(m.m[0][3], 100, 1e-4) << c.dir[0] << ", " << c.dir[1];
        EXPECT_NEAR(m.m[1][3], -200, 1e-4);
        // The tip (0, 20.5) and a point on the right edge (16, 20.5): the arrow keeps its shape.
        EXPECT_NEAR(m.m[0][1] * 20.5f, c.tip[0], 1e-4) << c.dir[0] << ", " << c.dir[1];
        EXPECT_NEAR(m.m[1][1] * 20.5f, c.tip[1], 1e-4) << c.dir[0] << ", " << c.dir[1];
        EXPECT_NEAR(m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0], 1 / (c.zoom * c.zoom), 1e-5);
    }
    // A point that is not finite leaves the arrow where it was.
    arrow.Place({NAN, 0}, cases[0].dir, 1, 128);
    CGrMatrix m;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(arrow.Model()), 0, &m));
    EXPECT_NEAR(m.m[0][3], 100, 1e-4);
}

// The inset's callout: anchored beyond the content's lower left corner, two shadow wedges from
// the anchor to the near corner (left + 5, bottom + 4), one along each axis; an anchor inside
// the content draws none, and the dialog never draws one.
TEST_F(GmMapWindowTest, TheInsetsCalloutWedgesPointFromItsNearCornerToTheAnchor) {
    struct Wedges {
        std::vector<f32> xyz;
        std::vector<u16> indices;
    };
    auto callouts = [](FrameId f) {
        std::vector<Wedges> out;
        for (HGrModel m : CtlTest::LayerModels(f, FRAME_LAYER_BACKGROUND)) {
            const GrGeosetData& d =
                static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(m), 0))->Data();
            if (d.fvf != GR_FVF_POSITION)
                continue;
            Wedges w;
            w.xyz.resize(d.vertexCount * 3);
            std::memcpy(w.xyz.data(), &d.vertices[0], w.xyz.size() * sizeof(f32));
            w.indices.assign(&d.indices[0], &d.indices[0] + d.indices.Count());
            out.push_back(w);
        }
        return out;
    };
    for (u32 style : {0u, GM_MAP_WINDOW_INSET}) {
        const FrameId f = Open(style);
        // The window stands at (100, 100) of its parent: (20, 30) lies 80 left and 70 below it.
        const FrameVec2 anchor{20, 30};
        Send(f, GM_MAP_WINDOW_MSG_ANCHOR, (uintptr_t)&anchor, 0);
        Pass();
        const std::vector<Wedges> drawn = callouts(f);
        if (style != GM_MAP_WINDOW_INSET) {
            EXPECT_TRUE(drawn.empty());
            FrameDestroy(f);
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        const std::vector<f32> expected = {-80, -70, 0, 5, 4, 0, W - 4, 4, 0, 5, H + 3, 0};
        ASSERT_EQ(drawn[0].xyz.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(drawn[0].xyz[i], expected[i], 1e-3) << i;
        EXPECT_EQ(drawn[0].indices, (std::vector<u16>{0, 2, 1, 0, 1, 3}));
        // Inside the content: no wedge.
        const FrameVec2 inside{100 + W / 2, 100 + H / 2};
        Send(f, GM_MAP_WINDOW_MSG_ANCHOR, (uintptr_t)&inside, 0);
        Pass();
        EXPECT_TRUE(callouts(f).empty());
        FrameDestroy(f);
    }
}

// An observer's map (its own picture, zoom 2.5) holds still for 6 s after a drag, then moves on
// once the focus has left the inner box.
TEST_F(GmMapWindowTest, AnObserversDragHoldsTheFollowingForSixSeconds) {
    m_procs.missionIsObserver = [] { return true; };
    GmSetUiProcs(&m_procs);
    const FrameId f = Open();
    EXPECT_FLOAT_EQ(Zoom(), 2.5f);
    float start[2], w[2];
    ASSERT_TRUE(Drop(f, W / 2, H / 2, start));
    auto step = [](float seconds) { FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0); };
    FrameMouseMsg press = Mouse(W / 2, H / 2, 1);
    Send(f, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    step(0.1f);
    FrameMouseMsg up = Mouse(W / 2, H / 2);
    Send(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
    // The focus jumps far out of the inner box (a quarter of the map to the right).
    s_player[0] += (s_mapRect[2] - s_mapRect[0]) / 4;
    for (u32 k = 0; k < 11; ++k) {
        step(0.5f);  // 5.5 s in all
        ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
        EXPECT_FLOAT_EQ(w[0], start[0]) << k;
    }
    step(0.5f);
    step(0.5f);
    ASSERT_TRUE(Drop(f, W / 2, H / 2, w));
    EXPECT_GT(w[0], start[0]);
    FrameDestroy(f);
}

}  // namespace GmMapWindowTests

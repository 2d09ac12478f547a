// The compass frame: its geometry (the face's rectangle, the measured size, the world on the
// compass), the parts it lays out on a paint, and the centre and direction it hands to the face
// and the mini-map on every rendered frame (the camera's view, north up, the focus agent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassFlags.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"
#include "Kx/Ui/WorldMap/CompassInt.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/LogLines.h"

namespace CompassTests {

TEST(CompassGeomTest, TheFaceSitsAtTheFramesTopAndTheFrameMeasuresOneToOnePointOne) {
    struct Layout {
        float w, h, size;
        CompassRect rect;
    } layouts[] = {
        {100, 110, 100, {0, 10, 100, 110}},
        {200, 110, 100, {0, 10, 100, 110}},
        // Narrower than its height asks: the face keeps inside the frame.
        {50, 110, 50, {0, 60, 50, 110}},
    };
    for (const Layout& l : layouts) {
        const CompassLayout got = CompassLayoutOf(l.w, l.h);
        EXPECT_FLOAT_EQ(got.size, l.size) << l.w << " x " << l.h;
        EXPECT_FLOAT_EQ(got.rect.x0, l.rect.x0);
        EXPECT_FLOAT_EQ(got.rect.y0, l.rect.y0);
        EXPECT_FLOAT_EQ(got.rect.x1, l.rect.x1);
        EXPECT_FLOAT_EQ(got.rect.y1, l.rect.y1);
    }
    struct Measure {
        float mw, mh, w, h;
    } measures[] = {{300, 200, 181.818f, 200}, {100, 300, 100, 110}, {100, 110, 100, 110}};
    for (const Measure& m : measures) {
        float out[2] = {};
        CompassMeasure(m.mw, m.mh, out);
        EXPECT_NEAR(out[0], m.w, 0.01) << m.mw << " x " << m.mh;
        EXPECT_NEAR(out[1], m.h, 0.01) << m.mw << " x " << m.mh;
    }
}

TEST(CompassGeomTest, TheWorldTurnsWithTheDirectionAndMapsBack) {
    const float centre[2] = {1000, -2000};
    struct Case {
        float px, py, dx, dy, u, v;
        bool inside;
    } cases[] = {
        // 4,500 units east, north up: the rim on the right.
        {5500, -2000, 0, 1, 0.40625f, 0, true},
        // The camera looks east: east is up.
        {5500, -2000, 1, 0, 0, 0.40625f, true},
        // Looking south: north is down, east on the left.
        {1000, 250, 0, -1, 0, -0.203125f, true},
        {5500, -2000, 0, -1, -0.40625f, 0, true},
        // Just past the range.
        {1000 + 3200, -2000 + 3200, 0, 1, 0.288889f, 0.288889f, false},
    };
    for (const Case& c : cases) {
        const float p[2] = {c.px, c.py}, d[2] = {c.dx, c.dy};
        const CompassOffset o = CompassProject(p, centre, d);
        EXPECT_NEAR(o.u, c.u, 1e-5) << c.px << ", " << c.py << " d " << c.dx << ", " << c.dy;
        EXPECT_NEAR(o.v, c.v, 1e-5) << c.px << ", " << c.py << " d " << c.dx << ", " << c.dy;
        EXPECT_EQ(o.inside, c.inside) << c.px << ", " << c.py;
        // The frame point of the offset in R = (0, 10, 100, 110) maps back to the world point.
        const CompassRect r{0, 10, 100, 110};
        float back[2];
        CompassUnproject(r, (o.u + 0.5f) * 100, (o.v + 0.5f) * 100 + 10, centre, d, back);
        EXPECT_NEAR(back[0], c.px, 0.05) << c.px;
        EXPECT_NEAR(back[1], c.py, 0.05) << c.py;
    }
    const CompassOffset far = CompassClamp({0.6f, 0.8f, false}, COMPASS_RADIUS);
    EXPECT_NEAR(far.u, 0.24375, 1e-6);
    EXPECT_NEAR(far.v, 0.325, 1e-6);
}

// ---- The frame ---------------------------------------------------------------------------------

float s_viewDir[3] = {0, 1, 0};
struct Agent {
    u32 id, mask;
    float x, y;
};
std::vector<Agent> s_agents;
std::vector<u32> s_sounds;
u32 s_target = 0, s_activeQuest = 0;
float s_focusAt[3] = {0, 0, 0};
u32 s_focus = 0;
bool s_observer = false;
constexpr float MAP[4] = {-20000, -30000, 40000, 10000};

class CompassFrameTest : public CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        s_viewDir[0] = 0, s_viewDir[1] = 1, s_viewDir[2] = 0;
        s_focus = 0;
        s_observer = false;
        GmUiProcs procs{};
        procs.camGetViewDir = [](f32 out[3]) { std::memcpy(out, s_viewDir, sizeof s_viewDir); };
        procs.avGetFocusAgent = [] { return s_focus; };
        procs.avValidate = [](u32 agent) { return agent != 0 && agent == s_focus; };
        procs.avGetPosition = [](u32 agent, f32 out[3]) {
            std::memcpy(out, s_focusAt, sizeof s_focusAt);
            for (const Agent& a : s_agents)
                if (a.id == agent && agent != s_focus)
                    out[0] = a.x, out[1] = a.y;
        };
        procs.mapGetRect = [](f32 rect[4]) { std::memcpy(rect, MAP, sizeof MAP); };
        procs.missionIsObserver = [] { return s_observer; };
        procs.avQueryAgents = [](u32 mask, TArray<u32>* ids) {
            for (const Agent& a : s_agents)
                if (a.mask == mask)
                    ids->Add(a.id);
        };
        procs.avSelectGetTarget = [] { return s_target; };
        procs.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        procs.charQuestGetActive = [](u32* id, f32 at[2]) {
            *id = s_activeQuest;
            at[0] = at[1] = INFINITY;
            return s_activeQuest != 0;
        };
        GmSetUiProcs(&procs);
        s_agents.clear();
        s_sounds.clear();
        s_target = 0;
        s_activeQuest = 0;
        compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
        FrameSetRect(compass, {0, 0}, {100, 110});
        Draw();
    }
    void TearDown() override {
        if (FrameIsValid(compass))
            FrameDestroy(compass);
        CompassFixture::TearDown();
    }
    // The mini-map disc's texture rows: (d.y, d.x, 0, u), (d.x, -d.y, 0, v) scaled by 4500 / s.
    // Layer 4 holds the drawn lines, the disc, then the agents' dots and the target ring.
    const CGrMatrix& DiscTexture() {
        const std::vector<HGrModel> disc = CtlTest::LayerModels(compass, 4);
        EXPECT_EQ(disc.size(), 4u);
        u32 count = 0;
        const CGrMatrix* m = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(disc.at(1)), &count, &m);
        EXPECT_GE(count, 1u);
        return m[0];
    }
    // A pass whose frame the device ends, releasing the models it drew.
    void Draw() {
        Pass();
        if (GrDeviceInFrame(device))
            GrDeviceEndFrame(device);
    }
    void Render(float seconds) { FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0); }
    FrameId compass = 0;
};

constexpr float S = COMPASS_MAP_DIM * COMPASS_MAP_TEXEL, K = COMPASS_RANGE / S;

TEST_F(CompassFrameTest, TheMiniMapTurnsWithTheCameraUnlessNorthIsKeptUp) {
    // The camera looks east (a longer vector, normalised), the focus agent stands at a point.
    s_viewDir[0] = 3, s_viewDir[1] = 0, s_viewDir[2] = -1;
    s_focus = 7;
    s_focusAt[0] = 2000, s_focusAt[1] = -1000;
    Render(0.016f);
    const float u = (2000 - MAP[0]) / S, v = (MAP[3] + 1000) / S;
    {
        const CGrMatrix& m = DiscTexture();
        EXPECT_NEAR(m.m[0][0], 0, 1e-6);
        EXPECT_NEAR(m.m[0][1], K, 1e-6);
        EXPECT_NEAR(m.m[1][0], K, 1e-6);
        EXPECT_NEAR(m.m[1][1], 0, 1e-6);
        EXPECT_NEAR(m.m[0][3], u, 1e-5);
        EXPECT_NEAR(m.m[1][3], v, 1e-5);
    }
    // A view straight down keeps the last direction.
    s_viewDir[0] = 0.01f, s_viewDir[1] = 0.01f, s_viewDir[2] = -1;
    Render(0.016f);
    EXPECT_NEAR(DiscTexture().m[0][1], K, 1e-6);
    // North up: d = (0, 1) whatever the camera does.
    PrefSetFlag(PREF_FLAG_COMPASS_NORTH_UP, 1);
    Render(0.016f);
    const CGrMatrix& m = DiscTexture();
    EXPECT_NEAR(m.m[0][0], K, 1e-6);
    EXPECT_NEAR(m.m[0][1], 0, 1e-6);
    EXPECT_NEAR(m.m[1][1], -K, 1e-6);
}

TEST_F(CompassFrameTest, TheCentreJumpsInPlayAndGlidesForAnObserver) {
    s_focus = 7;
    s_focusAt[0] = 0, s_focusAt[1] = 0;
    Render(0.016f);
    s_focusAt[0] = 960;
    Render(0.016f);
    EXPECT_NEAR(DiscTexture().m[0][3], (960 - MAP[0]) / S, 1e-5);
    s_observer = true;
    s_focusAt[0] = 1920;
    Render(0.1f);
    const float glided = DiscTexture().m[0][3] * S + MAP[0];
    EXPECT_GT(glided, 960.0f);
    EXPECT_LT(glided, 1920.0f);
    for (int i = 0; i < 100; ++i)
        Render(0.1f);
    EXPECT_NEAR(DiscTexture().m[0][3] * S + MAP[0], 1920, 1.0);
    // A focus agent whose view went keeps the centre where it was.
    s_focus = 0;
    Render(0.1f);
    EXPECT_NEAR(DiscTexture().m[0][3] * S + MAP[0], 1920, 1.0);
}

TEST_F(CompassFrameTest, TheCircleTakesTheMouseAndKeysWithoutFlagButtonsChangeNothing) {
    // Frame points: inside the circle around (50, 60), and outside it in the corner and the
    // strip below the face.
    EXPECT_EQ(FrameHitTest(compass, {50, 60}), 1u);
    EXPECT_EQ(FrameHitTest(compass, {85, 60}), 1u);
    EXPECT_EQ(FrameHitTest(compass, {95, 105}), 0u);
    EXPECT_EQ(FrameHitTest(compass, {50, 5}), 0u);
    TestSupport::LogLines log;
    for (u32 flag : {0u, 1u, 8u, 9u})
        FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, flag, 0);
    u32 placing = 0, isPlacing = 1;
    FrameSendMessage(compass, COMPASS_MSG_GET_PLACING, (uintptr_t)&placing, 0);
    FrameSendMessage(compass, COMPASS_MSG_IS_PLACING, (uintptr_t)&isPlacing, 0);
    EXPECT_EQ(placing, COMPASS_FLAG_NONE);
    EXPECT_EQ(isPlacing, 0u);
    EXPECT_EQ(log.Count("past the flags"), 1u);
    // The measure answers the 1 : 1.1 rule.
    float answer[2] = {};
    FrameMsgMeasure measure{300, 200, answer};
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_MEASURE, (uintptr_t)&measure, 0);
    EXPECT_NEAR(answer[0], 181.818, 0.01);
}

// The art is outside the manifests: a compass asks the download for all of it, ahead of the
// background download, once as it is created (the face, the pattern, the dots and ring, both
// arrows, the quest marker, the highlight's star, the ping's dot and ring, the flag buttons'
// collar and sheet, the flags' icons and the cursors while a flag is placed).
TEST_F(CompassFrameTest, ACompassAsksForItsArtAsItIsCreated) {
    static std::vector<std::vector<u32>> s_asked;
    static u32 s_flags = 0;
    s_asked.clear();
    UiModuleProcs modules{};
    modules.downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
        s_asked.emplace_back(ids, ids + count);
        s_flags = flags;
    };
    UiSetModuleProcs(&modules);
    const FrameId second = FrameCreate(root, 0, 14, CompassProc, 0, u"Compass");
    FrameSetRect(second, {0, 0}, {100, 110});
    Draw();
    Render(0.016f);
    UiSetModuleProcs(nullptr);
    ASSERT_EQ(s_asked.size(), 1u);
    std::vector<u32> asked = s_asked[0];
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<u32>{9153, 23867, 49225, 50465, 50466, 50468, 89820, 111829, 111831, 143015, 143016,
                                        143017, 158487, 256680, 256681, 256682, 265536, 265538, 265540, 265542}));
    EXPECT_EQ(s_flags, 0x10u);
    FrameDestroy(second);
}

// The left button draws for the party: a click in the circle shows a red ping (its ring and
// dot over the face) and sends one knot when the countdown runs out; another member's ping
// (knots (10, -5)) shows beside it.
TEST_F(CompassFrameTest, TheLeftButtonDrawsForThePartyAndPingsShow) {
    static u32 s_clock = 500000;
    static std::vector<u32> s_counts;
    s_counts.clear();
    ExeTimeSetTestSource([] { return s_clock; });
    GmUiProcs procs = GmProcs();
    procs.charCompassDraw = [](u32, u32 count, const u32*) { s_counts.push_back(count); };
    GmSetUiProcs(&procs);
    FrameDestroy(compass);
    compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {0, 0}, {100, 110});
    Draw();
    // Layer 8 holds the quest marker and the player's arrow, then the pings' rings and dots.
    const size_t before = CtlTest::LayerModels(compass, 8).size();
    Click(50, 60);
    Draw();
    EXPECT_EQ(CtlTest::LayerModels(compass, 8).size(), before + 2);
    s_clock += 250;
    Render(0.25f);
    EXPECT_EQ(s_counts, (std::vector<u32>{1}));
    FrameBroadcastWords(UI_MSG_MAP_PING, {10, (uintptr_t)(intptr_t)-5, 0xff00ff00});
    Draw();
    EXPECT_EQ(CtlTest::LayerModels(compass, 8).size(), before + 4);
    // Three seconds on, both are gone.
    s_clock += 3100;
    Render(1);
    Draw();
    EXPECT_EQ(CtlTest::LayerModels(compass, 8).size(), before);
    ExeTimeSetTestSource(nullptr);
}

// The flag buttons' band, 23/64 to 31/64 of the extent around its middle, in its lower half:
// a point's angle picks the button; withdraw-all counts only while some flag stands placed.
TEST(CompassFlagsTest, TheButtonsAlongTheLowerRim) {
    struct Case {
        float u, v;  // of the extent
        bool anyPlaced;
        u32 button;
        bool withdrawAll;
    } cases[] = {
        {0.5f, 0.1f, false, 1, false},        // straight down: hero 1
        {0.5f, 0.9f, true, 8, false},         // the upper half: nothing
        {0.5f, 0.5f, false, 8, false},        // the middle: nothing
        {0.332f, 0.1151f, false, 0, false},   // the party flag
        {0.71f, 0.1363f, false, 3, false},    // hero 3
        {0.815f, 0.2222f, true, 8, true},     // withdraw-all while a flag stands
        {0.815f, 0.2222f, false, 8, false},   // and not without one
        {0.5f, 0.01f, false, 8, false},       // past the band
    };
    for (const Case& c : cases) {
        const CompassFlagHit hit = CompassFlagHitTest(c.u * 200, c.v * 200, 200, 200, c.anyPlaced);
        EXPECT_EQ(hit.button, c.button) << c.u << ", " << c.v;
        EXPECT_EQ(hit.withdrawAll, c.withdrawAll) << c.u << ", " << c.v;
    }
}

// The keys' and the world's flag numbers are the command flags one for one, and a hero's flag
// names the agent of that entry of the hero table (three heroes here), none past its end.
TEST(CompassFlagsTest, KeyAndWorldFlagsAreTheCommandFlagsAndHeroFlagsNameTheirAgents) {
    for (u32 f = 0; f < COMPASS_FLAGS; ++f) {
        EXPECT_EQ(CompassIntAvFlagToAiFlag(f), f);
        EXPECT_EQ(CompassIntAiFlagToAvFlag(f), f);
    }
    const GmUiProcs* before = &GmProcs();
    GmUiProcs procs = GmProcs();
    procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        static const u32 agents[] = {0, 31, 35, 40};
        flag[0] = flag[1] = INFINITY;
        return n < 4 ? agents[n] : 0u;
    };
    GmSetUiProcs(&procs);
    const u32 expected[COMPASS_FLAGS] = {0, 31, 35, 40, 0, 0, 0, 0};
    for (u32 f = 1; f < COMPASS_FLAGS; ++f)
        EXPECT_EQ(CompassIntGetHeroAgent(f), expected[f]) << f;
    GmSetUiProcs(before);
}

// Placing flags on a game map with two heroes (agents 41 and 42): a click on hero 1's button
// and a drop on the compass send hero 1 to the world point under the drop; the party flag
// dropped on a marker goes to the marker's position; a double click on a placed flag's button
// withdraws it; a key starts placing 0.2 s later, and a second press in that time withdraws
// a placed flag. In an outpost there are no buttons and keys change nothing.
TEST_F(CompassFrameTest, FlagsArePlacedByButtonsDropsAndKeys) {
    struct Command {
        u32 agent;  // 0: the party flag
        float x, y;
    };
    static std::vector<Command> s_commands;
    static u32 s_mapKind = 1;
    static float s_heroFlag[2] = {INFINITY, INFINITY};
    static const CharCliMarkerInfo s_marker{5, {1000, 5000, 0, 0}, 0, 2, 0, nullptr};
    s_commands.clear();
    s_mapKind = 1;
    GmUiProcs procs = GmProcs();
    procs.missionGetMapKind = [] { return s_mapKind; };
    procs.charHeroGetCount = [] { return 2u; };
    procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        flag[0] = n == 1 ? s_heroFlag[0] : INFINITY;
        flag[1] = n == 1 ? s_heroFlag[1] : INFINITY;
        return n == 1 ? 41u : n == 2 ? 42u : 0u;
    };
    procs.charCompassFlagAgent = [](u32 agent, const CharCliLocation& at) { s_commands.push_back({agent, at.x, at.y}); };
    procs.charCompassFlagAll = [](const CharCliLocation& at) { s_commands.push_back({0, at.x, at.y}); };
    procs.charMarkerEnum = [](u32* cursor, CharCliMarkerInfo* out) {
        if (*cursor)
            return false;
        *out = s_marker;
        *cursor = 6;
        return true;
    };
    procs.charGetMarker = [](u32 id, CharCliMarkerInfo* out) {
        *out = id == 5 ? s_marker : CharCliMarkerInfo{};
        return id == 5;
    };
    GmSetUiProcs(&procs);
    s_focus = 7;
    s_focusAt[0] = 1000, s_focusAt[1] = 2000;
    FrameDestroy(compass);
    compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {0, 0}, {100, 110});
    Draw();
    Render(0.016f);
    auto placing = [&] {
        u32 out = 99;
        FrameSendMessage(compass, COMPASS_MSG_GET_PLACING, (uintptr_t)&out, 0);
        return out;
    };
    auto mouseUp = [&](float x, float y) {
        FrameMouseMsg m{0, 0, x, y, 1, 0, 0};
        FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_UP, (uintptr_t)&m, 0);
    };
    auto drop = [&](float x, float y, u32 doubleClick) {
        u32 accepted = 0;
        FrameDragMsg d{x, y, 0, nullptr, (uintptr_t)&accepted, 0, doubleClick};
        FrameMsgSend(FrameFromId(compass), FRAME_MSG_DROP, (uintptr_t)&d, 0);
    };
    // The buttons' extent is the face's side (100) from the frame's origin: hero 1 at (50, 10).
    EXPECT_EQ(FrameHitTest(compass, {50, 10}), 1u);
    mouseUp(50, 10);
    EXPECT_EQ(placing(), 1u);
    // Dropped a tenth of the face east of the middle: 0.1 * 4500 / 0.40625 units east.
    drop(60, 60, 0);
    ASSERT_EQ(s_commands.size(), 1u);
    EXPECT_EQ(s_commands[0].agent, 41u);
    EXPECT_NEAR(s_commands[0].x, 1000 + 0.1f * 4500 / 0.40625f, 0.1);
    EXPECT_NEAR(s_commands[0].y, 2000, 0.1);
    EXPECT_EQ(placing(), COMPASS_FLAG_NONE);
    // The party flag on the marker 3,000 units north (drawn at (50, 60 + 3000 * 100 / 11076.9)).
    mouseUp(33.2f, 11.51f);
    EXPECT_EQ(placing(), 0u);
    drop(50, 60 + 3000 * 100 * COMPASS_WORLD_SCALE, 0);
    ASSERT_EQ(s_commands.size(), 2u);
    EXPECT_EQ(s_commands[1].agent, 0u);
    EXPECT_EQ(s_commands[1].x, 1000);
    EXPECT_EQ(s_commands[1].y, 5000);
    // Hero 1's flag stands: a double click on its button withdraws it.
    s_heroFlag[0] = s_commands[0].x, s_heroFlag[1] = s_commands[0].y;
    u32 placed = 0;
    FrameSendMessage(compass, COMPASS_MSG_IS_FLAG_PLACED, 1, (uintptr_t)&placed);
    EXPECT_EQ(placed, 1u);
    drop(50, 10, 1);
    ASSERT_EQ(s_commands.size(), 3u);
    EXPECT_EQ(s_commands[2].agent, 41u);
    EXPECT_TRUE(std::isinf(s_commands[2].x) && std::isinf(s_commands[2].y));
    // The hero-1 key: placing starts when the 0.2 s timer fires; pressed twice in that time,
    // the placed flag is withdrawn and nothing is placed.
    const FrameTimerMsg timer{0, 0.2f};
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, 1, 0);
    EXPECT_EQ(placing(), COMPASS_FLAG_NONE);
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_TIMER, (uintptr_t)&timer, 0);
    EXPECT_EQ(placing(), 1u);
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, COMPASS_FLAG_NONE, 0);
    EXPECT_EQ(placing(), COMPASS_FLAG_NONE);
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, 1, 0);
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, 1, 0);
    ASSERT_EQ(s_commands.size(), 4u);
    EXPECT_EQ(s_commands[3].agent, 41u);
    EXPECT_TRUE(std::isinf(s_commands[3].x));
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_TIMER, (uintptr_t)&timer, 0);
    EXPECT_EQ(placing(), COMPASS_FLAG_NONE);
    // An outpost: no buttons; keys and clicks there change nothing.
    s_mapKind = 0;
    FrameDestroy(compass);
    compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {0, 0}, {100, 110});
    Draw();
    EXPECT_EQ(FrameHitTest(compass, {50, 10}), 0u);
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, 1, 0);
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_TIMER, (uintptr_t)&timer, 0);
    mouseUp(50, 10);
    EXPECT_EQ(placing(), COMPASS_FLAG_NONE);
    EXPECT_EQ(s_commands.size(), 4u);
    s_heroFlag[0] = s_heroFlag[1] = INFINITY;
}

TEST_F(CompassFrameTest, TheFaceAndDiscFollowAResize) {
    FrameSetRect(compass, {0, 0}, {200, 110});
    Draw();
    const std::vector<HGrModel> disc = CtlTest::LayerModels(compass, 4);
    ASSERT_EQ(disc.size(), 4u);
    CGrMatrix world;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(disc[1]), 0, &world));
    // The disc's centre at the middle of R = (0, 10, 100, 110), scaled by its side.
    EXPECT_NEAR(world.m[0][3], 50, 1e-4);
    EXPECT_NEAR(world.m[1][3], 60, 1e-4);
    EXPECT_NEAR(world.m[0][0], 100, 1e-4);
}

// ---- Agents, target and the quest marker ---------------------------------------------------------

// Agents of the fourth query (shape 1) around the focus agent at the origin: the player's own
// character, one 1,000 units east and one 5,000 units north.
constexpr u32 OWN = 7, NEAR = 8, FAR = 9;
void PlaceAgents() {
    s_focus = OWN;
    s_focusAt[0] = s_focusAt[1] = 0;
    const u32 mask = COMPASS_AGENT_QUERIES[3].mask;
    s_agents = {{OWN, mask, 0, 0}, {NEAR, mask, 1000, 0}, {FAR, mask, 0, 5000}};
}
std::vector<u32> Drawn(const CompassTarget& t) {
    return std::vector<u32>(t.DrawnAgents().Ptr(), t.DrawnAgents().Ptr() + t.DrawnAgents().Count());
}

TEST_F(CompassFrameTest, AgentsWithinRangeAreDotsAndOnlyATargetAmongThemHasARing) {
    PlaceAgents();
    CompassTarget t(compass, CompassRect{0, 10, 100, 110});
    const float centre[2] = {0, 0}, north[2] = {0, 1};
    struct Case {
        u32 target;
        bool ring;
    } cases[] = {{NEAR, true}, {FAR, false}, {0, false}};
    for (const Case& c : cases) {
        s_target = c.target;
        t.Update(centre, north, north, 0.016f);
        EXPECT_EQ(Drawn(t), (std::vector<u32>{OWN, NEAR})) << c.target;
        EXPECT_EQ(t.RingShown(), c.ring) << c.target;
    }
    // The ring sits on the target's dot: 1,000 units east of the centre of R.
    s_target = NEAR;
    t.Update(centre, north, north, 0.016f);
    CGrMatrix ring;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(t.RingModel()), 0, &ring));
    EXPECT_NEAR(ring.m[0][3], (0.5f + 1000 * COMPASS_WORLD_SCALE) * 100, 1e-3);
    EXPECT_NEAR(ring.m[1][3], 60, 1e-3);
}

TEST_F(CompassFrameTest, NorthUpLeavesTheOwnDotOutAndDrawsTheArrow) {
    PlaceAgents();
    CompassTarget t(compass, CompassRect{0, 10, 100, 110});
    const float centre[2] = {0, 0}, north[2] = {0, 1}, east[2] = {1, 0};
    t.Update(centre, east, east, 0.016f);
    EXPECT_EQ(Drawn(t), (std::vector<u32>{OWN, NEAR}));
    EXPECT_FALSE(t.ArrowShown());
    PrefSetFlag(PREF_FLAG_COMPASS_NORTH_UP, 1);
    t.Update(centre, north, east, 0.016f);
    EXPECT_EQ(Drawn(t), (std::vector<u32>{NEAR}));
    EXPECT_TRUE(t.ArrowShown());
    // Without a focus agent no arrow is drawn.
    s_focus = 0;
    t.Update(centre, north, east, 0.016f);
    EXPECT_FALSE(t.ArrowShown());
}

TEST_F(CompassFrameTest, TheQuestMarkerFadesInNearTheCentreAndPointsFromTheRimWhenFar) {
    CompassTarget t(compass, CompassRect{0, 10, 100, 110});
    const float centre[2] = {0, 0}, north[2] = {0, 1};
    struct Case {
        float x, y;
        u32 alpha;
        bool rim;
    } cases[] = {{500, 0, 113, false}, {0, 2000, 255, false}, {9000, 0, 255, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        const float at[2] = {c.x, c.y};
        t.SetQuestMarker(4, at, false);
        t.Update(centre, north, north, 0.016f);
        EXPECT_EQ(t.QuestColor() >> 24, c.alpha) << c.x << ", " << c.y;
        EXPECT_EQ(t.QuestColor() & 0xffffff, 0xffffffu);
        EXPECT_EQ(t.QuestOnRim(), c.rim) << c.x << ", " << c.y;
    }
    // On the rim the marker stands 0.40625 of the compass from the centre, toward the east.
    CGrMatrix m;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(t.QuestModel()), 0, &m));
    const float at[2] = {9000, 0};
    t.SetQuestMarker(4, at, false);
    t.Update(centre, north, north, 0.016f);
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(t.QuestModel()), 0, &m));
    EXPECT_NEAR(m.m[0][3], (0.5f + COMPASS_RADIUS) * 100, 1e-3);
    EXPECT_NEAR(m.m[1][3], 60, 1e-3);
    EXPECT_TRUE(s_sounds.empty());
}

TEST_F(CompassFrameTest, AQuestMessageSetsTheMarkerAgainWithANewEffectAndSound) {
    const CharCliLocation at{500, 0, 0, 0};
    uintptr_t words[4] = {12, (uintptr_t)&at, 3, 0};
    FrameBroadcast(UI_MSG_CHALLENGE_ACTIVATED, (uintptr_t)words, 4);
    const FrameId first = FrameGetChild(compass, COMPASS_QUEST_EFFECT_CHILD);
    ASSERT_NE(first, 0u);
    FrameBroadcast(UI_MSG_CHALLENGE_LOCATION, (uintptr_t)words, 4);
    const FrameId second = FrameGetChild(compass, COMPASS_QUEST_EFFECT_CHILD);
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(FrameIsValid(first) && first != second);
    EXPECT_EQ(s_sounds, (std::vector<u32>{COMPASS_QUEST_SOUND, COMPASS_QUEST_SOUND}));
    // Another quest's message while quest 12 is active changes nothing; its removal clears.
    s_activeQuest = 12;
    words[0] = 13;
    FrameBroadcast(UI_MSG_CHALLENGE_MARKED, (uintptr_t)words, 4);
    EXPECT_EQ(s_sounds.size(), 2u);
    uintptr_t removed[1] = {12};
    FrameBroadcast(UI_MSG_CHALLENGE_REMOVED, (uintptr_t)removed, 1);
    EXPECT_EQ(FrameGetChild(compass, COMPASS_QUEST_EFFECT_CHILD), 0u);
    // A message without its location is ignored.
    words[0] = 12;
    FrameBroadcast(UI_MSG_CHALLENGE_ACTIVATED, (uintptr_t)words, 1);
    EXPECT_EQ(s_sounds.size(), 2u);
}

TEST_F(CompassFrameTest, TheEffectFadesAndGoesByItselfAfterASecond) {
    struct Case {
        float t;
        u32 alpha;
    } cases[] = {{0, 0}, {0.05f, 108}, {0.1f, 216}, {0.5f, 216}, {0.9f, 216}, {0.95f, 108}, {1.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CompassQuestEffectAlpha(c.t), c.alpha) << c.t;
    const float size = 65;
    const FrameId effect = FrameCreate(compass, 0, 0, CompassQuestEffectProc, (uintptr_t)&size, nullptr);
    FrameSetSize(effect, {65, 65});
    for (int i = 0; i < 4; ++i)
        Render(0.25f);
    // Exactly one second: still there, drawn at alpha 0; the next step ends it.
    EXPECT_TRUE(FrameIsValid(effect));
    Render(0.001f);
    EXPECT_FALSE(FrameIsValid(effect));
}

}  // namespace CompassTests

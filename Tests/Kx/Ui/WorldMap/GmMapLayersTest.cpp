// The map window's layers on the recording device: marker pages (16 icons a page, quads of 16 /
// zoom rebuilt after a zoom change, markers shown everywhere or only where explored, ids of any
// size), the press on a marker, the party's and the heroes' flag slots, an observer's agent dots
// and their selection, and the map's own picture cut into DXT1 tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/CharMarkersFake.h"

namespace GmMapLayersTests {

constexpr float UNITS = 96;
constexpr u32 ICON = 111829;

u32 s_mission = 0;
float s_mapRect[4] = {0, 0, 0, 0};
bool s_observer = false;
std::vector<u32> s_heroes;
std::vector<u32> s_selected;  // markers an observer asked to follow
struct Agent {
    u32 id;
    float x, y;  // world units
};
std::vector<Agent> s_agents;  // answered to the last group's query mask
std::vector<std::vector<uintptr_t>> s_selects;  // UI_MSG_GAME_SELECT broadcasts heard
auto& s_markers = TestSupport::CharMarkersFake::Get().markers;
auto& s_cells = TestSupport::CharMarkersFake::Get().cells;
auto& s_explored = TestSupport::CharMarkersFake::Get().explored;

i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GAME_SELECT) {
        const auto* w = (const uintptr_t*)wparam;
        s_selects.emplace_back(w, w + lparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

struct Vertex {
    float x, y, z;
    u32 color;
    float u, v;
};

class GmMapLayersTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        GmContextCreate();
        ASSERT_TRUE(FindMission());
        TestSupport::CharMarkersFake::Reset();
        s_observer = false;
        s_heroes.clear();
        s_selected.clear();
        s_agents.clear();
        s_selects.clear();
        GmUiProcs procs = GmProcs();
        TestSupport::CharMarkersFake::Install(&procs);
        procs.missionGetMapId = [] { return s_mission; };
        procs.missionGetMapKind = [] { return 1u; };
        procs.mapGetRect = [](f32 r[4]) { std::copy(s_mapRect, s_mapRect + 4, r); };
        procs.missionIsObserver = [] { return s_observer; };
        procs.charSelectMarker = [](u32 id) { s_selected.push_back(id); };
        procs.charHeroGetCount = [] { return (u32)s_heroes.size(); };
        procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
            flag[0] = flag[1] = INFINITY;
            return n >= 1 && n <= s_heroes.size() ? s_heroes[n - 1] : 0u;
        };
        procs.avQueryAgents = [](u32 mask, TArray<u32>* ids) {
            if (mask == 0x801)  // the last group
                for (const Agent& a : s_agents)
                    ids->Add(a.id);
        };
        procs.avGetPosition = [](u32 agent, f32 out[3]) {
            out[0] = out[1] = out[2] = 0;
            for (const Agent& a : s_agents)
                if (a.id == agent)
                    out[0] = a.x, out[1] = a.y;
        };
        procs.avValidate = [](u32 agent) {
            for (const Agent& a : s_agents)
                if (a.id == agent)
                    return true;
            return false;
        };
        procs.avGetFocusAgent = [] { return 0u; };
        m_procs = procs;
        GmSetUiProcs(&m_procs);
        frame = FrameCreate(root, 0, 1, ListenerProc, 0, nullptr);
        FrameRegisterBroadcast(frame, UI_MSG_GAME_SELECT);
    }
    void TearDown() override {
        FrameDestroy(frame);
        GmContextDestroy();
        CompassFixture::TearDown();
    }
    // A mission map of kind 1 with a rectangle of at least 200 x 100 pixels on its world.
    bool FindMission() {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* record = ConstMissionGet(m);
            if (!record || record[GM_MAP_WORD_WORLD] >= WORLD_MAP_WORLDS)
                continue;
            const u32* r = record + GM_MAP_WORD_GAME_RECT;
            if (!(r[0] < r[2] && r[1] < r[3]) || r[2] - r[0] < 200 || r[3] - r[1] < 100)
                continue;
            s_mission = m;
            rect = {r[0], r[1], r[2], r[3]};
            s_mapRect[0] = 1000, s_mapRect[1] = -2000;
            s_mapRect[2] = 1000 + (float)(r[2] - r[0]) * UNITS, s_mapRect[3] = -2000 + (float)(r[3] - r[1]) * UNITS;
            return true;
        }
        return false;
    }
    // The world point of a world-map pixel of the current map.
    void World(float mx, float my, float out[2]) const {
        out[0] = s_mapRect[0] + (mx - (float)rect.x0) * UNITS;
        out[1] = s_mapRect[3] - (my - (float)rect.y0) * UNITS;
    }
    void AddMarker(u32 id, float mx, float my, u32 flags) {
        float w[2];
        World(mx, my, w);
        s_markers[id] = CharCliMarkerInfo{id, {w[0], w[1], 0, 0}, 0, flags, ICON, nullptr};
    }
    // The viewport of a window of 400 x 300 centred on the map's middle.
    void OpenViewport() {
        viewport = std::make_unique<GmMapViewportDialog>(frame);
        viewport->SetSize(400, 300);
        viewport->SetCentre(Middle(), true);
    }
    MathVec2 Middle() const { return {((float)rect.x0 + rect.x1) / 2, ((float)rect.y0 + rect.y1) / 2}; }
    // The window's frame point over a world-map pixel.
    FrameVec2 FramePoint(float mx, float my) const {
        const float z = viewport->GetZoom();
        const MathVec2 c = viewport->Centre();
        const float px = (mx - c.x) * z / 200, py = -(my - c.y) * z / 150;
        return {(px + 1) / 2 * 400, (py + 1) / 2 * 300};
    }
    static std::vector<Vertex> Vertices(HGrGeoset geoset) {
        const GrGeosetData& d = GrGeosetFromHandle(geoset)->Data();
        std::vector<Vertex> v(d.vertexCount);
        std::memcpy(v.data(), &d.vertices[0], v.size() * sizeof(Vertex));
        return v;
    }
    GmUiProcs m_procs{};
    GmMapRect rect{};
    FrameId frame = 0;
    std::unique_ptr<GmMapViewport> viewport;
};

TEST_F(GmMapLayersTest, SeventeenMarkersTakeTwoPagesAndAZoomRebuildsTheirQuads) {
    // Shown everywhere: a row of markers 3 pixels apart from (20, 20) of the map.
    const float x0 = (float)rect.x0 + 20, y0 = (float)rect.y0 + 20;
    for (u32 id = 1; id <= 17; ++id)
        AddMarker(id, x0 + 3 * (float)id, y0, 1);
    OpenViewport();
    GmMapLayerMarkers layer(viewport.get(), frame);
    ASSERT_EQ(layer.PageCount(), 2u);
    layer.Update(0);
    ASSERT_TRUE(layer.PageModel());
    EXPECT_EQ(GrModelGetSubmodelCount(GrModelFromHandle(layer.PageModel())), 2u);
    struct Quad {
        u32 id, page, index;
        float u, v;  // the cell's top left in the page
    };
    // Slot s: page s / 16, cell (s mod 4, (s / 4) mod 4) of 32 pixels in 128.
    const Quad quads[] = {{1, 0, 0, 0, 0}, {6, 0, 5, 0.25f, 0.25f}, {16, 0, 15, 0.75f, 0.75f}, {17, 1, 0, 0, 0}};
    for (float zoom : {1.0f, 2.0f}) {
        if (zoom != 1) {
            viewport->SetZoom(zoom);
            layer.OnZoomChanged();
            // Every page goes, to be rebuilt at the new size.
            for (u32 p = 0; p < 2; ++p)
                EXPECT_FALSE(layer.Page(p).geoset) << p;
            layer.Update(0);
        }
        const float half = 16 / zoom;
        ASSERT_EQ(Vertices(layer.Page(0).geoset).size(), 64u);
        ASSERT_EQ(Vertices(layer.Page(1).geoset).size(), 4u);
        for (const Quad& q : quads) {
            const std::vector<Vertex> v = Vertices(layer.Page(q.page).geoset);
            const Vertex* k = &v[4 * q.index];
            const float mx = x0 + 3 * (float)q.id, my = -y0;
            EXPECT_NEAR(k[0].x, mx - half, 1e-3) << q.id << " at zoom " << zoom;
            EXPECT_NEAR(k[0].y, my + half, 1e-3) << q.id;
            EXPECT_NEAR(k[3].x, mx + half, 1e-3) << q.id;
            EXPECT_NEAR(k[3].y, my - half, 1e-3) << q.id;
            EXPECT_FLOAT_EQ(k[0].u, q.u) << q.id;
            EXPECT_FLOAT_EQ(k[0].v, q.v) << q.id;
            EXPECT_FLOAT_EQ(k[3].u, q.u + 0.25f) << q.id;
            EXPECT_FLOAT_EQ(k[3].v, q.v + 0.25f) << q.id;
            EXPECT_EQ(k[0].color, 0xFFFFFFFFu) << q.id;
        }
    }
}

// Only markers shown everywhere show in unexplored cells; the server's positions may lie
// anywhere (before the map, past the explored area, not finite), and its ids may be any u32.
TEST_F(GmMapLayersTest, UnexploredCellsShowOnlyMarkersShownEverywhereAndAnyPositionOrIdIsSafe) {
    s_cells[0] = rect.x1 / 32 + 1, s_cells[1] = rect.y1 / 32 + 1;
    s_explored.assign(((size_t)s_cells[0] * s_cells[1] + 31) / 32, 0);
    const float mx = (float)rect.x0 + 40, my = (float)rect.y0 + 40;
    AddMarker(1, mx, my, 0);
    AddMarker(2, mx, my, 1);
    AddMarker(0xFFFFFFFF, mx, my, 0);
    AddMarker(3, -1e9f, my, 0);
    AddMarker(4, mx, 1e9f, 0);
    s_markers[5] = CharCliMarkerInfo{5, {NAN, INFINITY, 0, 0}, 0, 0, ICON, nullptr};
    OpenViewport();
    GmMapLayerMarkers layer(viewport.get(), frame);
    layer.OnUiMessage(UI_MSG_MARKER_CHANGED, 0xFFFFFFFF, 0);
    layer.Update(0);
    for (u32 id : {1u, 0xFFFFFFFFu, 3u, 4u, 5u}) {
        ASSERT_TRUE(layer.Entry(id)) << id;
        EXPECT_FALSE(layer.Entry(id)->visible) << id;
    }
    EXPECT_TRUE(layer.Entry(2)->visible);
    // Slots in id order, the largest id last: 1, 2, 3, 4, 5, then 2^32 - 1.
    EXPECT_EQ(layer.Entry(0xFFFFFFFF)->slot, 5u);
    const std::vector<Vertex> v = Vertices(layer.Page(0).geoset);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0].color, 0x00FFFFFFu);   // marker 1: drawn clear
    EXPECT_EQ(v[4].color, 0xFFFFFFFFu);   // marker 2
    // The cell is explored: marker 1 shows after the message, marker 2^32 - 1 beside it once
    // it changes (the test's enumeration ends before the largest id).
    const u64 bit = (u64)std::floor(my / 32) * s_cells[0] + (u64)std::floor(mx / 32);
    s_explored[bit / 32] |= 1u << (bit % 32);
    layer.OnUiMessage(UI_MSG_MAP_EXPLORED, 0, 0);
    EXPECT_TRUE(layer.Entry(1)->visible);
    layer.OnUiMessage(UI_MSG_MARKER_CHANGED, 0xFFFFFFFF, 0);
    EXPECT_TRUE(layer.Entry(0xFFFFFFFF)->visible);
    // A marker gone keeps its slot, drawn clear.
    s_markers.erase(1);
    layer.OnUiMessage(UI_MSG_MARKER_CHANGED, 1, 0);
    EXPECT_FALSE(layer.Entry(1)->visible);
    EXPECT_EQ(layer.Entry(1)->slot, 0u);
    layer.Update(0);
    EXPECT_EQ(Vertices(layer.Page(0).geoset)[0].color, 0x00FFFFFFu);
}

TEST_F(GmMapLayersTest, APressOnAMarkerIsTakenAndOnlyAnObserverAsksToFollowIt) {
    const float mx = (float)rect.x0 + 100, my = (float)rect.y0 + 50;
    AddMarker(9, mx, my, 1);
    OpenViewport();
    GmMapLayerMarkers layer(viewport.get(), frame);
    layer.Update(0);
    struct Case {
        bool observer;
        float dx;  // frame units off the marker at zoom 1
        bool taken;
    };
    const Case cases[] = {{false, 0, true}, {true, 0, true}, {true, 12.9f, true}, {true, 13.1f, false}, {false, 20, false}};
    for (const Case& c : cases) {
        s_observer = c.observer;
        s_selected.clear();
        const FrameVec2 p = FramePoint(mx, my);
        FrameMouseMsg m{};
        m.x = p.x + c.dx, m.y = p.y;
        EXPECT_EQ(layer.OnMouseDown(m), c.taken) << c.observer << " " << c.dx;
        EXPECT_EQ(s_selected, c.taken && c.observer ? std::vector<u32>{9} : std::vector<u32>{}) << c.dx;
    }
}

// A hero's flag takes the slot after its place in the hero table; an agent not in the table the
// slot after the last hero; the fourth hero or a slot past 3 is ignored.
TEST_F(GmMapLayersTest, HeroFlagsTakeTheirHerosSlotAndNothingPastTheThird) {
    struct Case {
        std::vector<u32> heroes;
        u32 agent;
        u32 slot;  // GM_MAP_FLAG_SLOTS: none
    };
    const Case cases[] = {
        {{101, 102, 103, 104}, 102, 2}, {{101, 102, 103, 104}, 101, 1}, {{101, 102, 103, 104}, 104, 4},
        {{101, 102}, 999, 3},           {{}, 999, 1},                   {{101, 102, 103}, 999, 4},
        {{101, 102, 103}, 0, 4},
    };
    OpenViewport();
    float w[2];
    World((float)rect.x0 + 30, (float)rect.y0 + 30, w);
    for (const Case& c : cases) {
        s_heroes = c.heroes;
        GmMapLayerPartyFlags layer(viewport.get());
        for (u32 s = 0; s < GM_MAP_FLAG_SLOTS; ++s)
            ASSERT_FALSE(layer.Point(s).IsSet()) << s;
        u32 xb, yb;
        std::memcpy(&xb, &w[0], 4);
        std::memcpy(&yb, &w[1], 4);
        const uintptr_t words[5] = {c.agent, xb, yb, 0, 0};
        layer.OnUiMessage(UI_MSG_HERO_COMMAND_POINT, (uintptr_t)words, 5);
        for (u32 s = 0; s < GM_MAP_FLAG_SLOTS; ++s)
            EXPECT_EQ(layer.Point(s).IsSet(), s == c.slot) << "agent " << c.agent << " slot " << s;
    }
}

// The party flag moves with its message; near a shown marker (within 384 world units) it shows
// the lower row of the sheet; a point that is not finite takes it away.
TEST_F(GmMapLayersTest, ThePartyFlagMovesAndShowsItsNearVariantByAShownMarker) {
    const float mx = (float)rect.x0 + 60, my = (float)rect.y0 + 60;
    AddMarker(4, mx, my, 1);
    OpenViewport();
    GmMapLayerPartyFlags layer(viewport.get());
    struct Case {
        float dx;  // world units from the marker
        bool set, nearMarker;
    };
    for (const Case& c : {Case{383, true, true}, Case{385, true, false}, Case{NAN, false, false}}) {
        float w[2];
        World(mx, my, w);
        CharCliLocation at{w[0] + c.dx, w[1], 0, 0};
        const uintptr_t words[1] = {(uintptr_t)&at};
        layer.OnUiMessage(UI_MSG_TRACKED_LOCATION_CHANGED, (uintptr_t)words, 1);
        EXPECT_EQ(layer.Point(0).IsSet(), c.set) << c.dx;
        EXPECT_EQ(layer.Near(0), c.nearMarker) << c.dx;
    }
}

// An observer's click on a dot selects without interaction {6, agent}, a double click with it
// {3, agent}; the focus change that follows does not move the view, a later one does.
TEST_F(GmMapLayersTest, AClickOnADotSelectsAndTheFocusChangeAfterItDoesNotRecentre) {
    s_observer = true;  // the map's own rectangle from (0, 0)
    s_agents = {{5, s_mapRect[0] + 50 * UNITS, s_mapRect[3] - 40 * UNITS},
                {6, s_mapRect[0] + 120 * UNITS, s_mapRect[3] - 80 * UNITS}};
    OpenViewport();
    viewport->SetZoom(3.5f);
    viewport->SetCentre({100, 60}, true);
    GmMapLayerAgents layer(viewport.get(), frame);
    layer.Update(0);
    ASSERT_EQ(layer.AgentCount(), 2u);
    const FrameVec2 p = FramePoint(50, 40);
    EXPECT_EQ(layer.FindAgent(p.x + 6.9f, p.y), 5u);
    EXPECT_EQ(layer.FindAgent(p.x + 7.1f, p.y), 0u);
    FrameMouseMsg m{};
    m.x = p.x, m.y = p.y;
    EXPECT_TRUE(layer.OnMouseDown(m));
    m.doubleClick = 1;
    EXPECT_TRUE(layer.OnMouseDown(m));
    ASSERT_EQ(s_selects.size(), 2u);
    EXPECT_EQ(s_selects[0], (std::vector<uintptr_t>{UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT, 5}));
    EXPECT_EQ(s_selects[1], (std::vector<uintptr_t>{UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK, 5}));
    // The view's focus is agent 6 now; the change after the click leaves the view.
    m_procs.avGetFocusAgent = [] { return 6u; };
    GmSetUiProcs(&m_procs);
    const MathVec2 before = viewport->Target();
    ASSERT_NE(before.x, viewport->ClampCentre({120, 80}).x);
    layer.OnUiMessage(UI_MSG_FOCUS_AGENT_CHANGED, 6, 0);
    EXPECT_FLOAT_EQ(viewport->Target().x, before.x);
    layer.OnUiMessage(UI_MSG_FOCUS_AGENT_CHANGED, 6, 0);
    EXPECT_FLOAT_EQ(viewport->Target().x, viewport->ClampCentre({120, 80}).x);
    // Off every dot: not taken.
    m.x = 1, m.y = 1;
    EXPECT_FALSE(layer.OnMouseDown(m));
}

// The quest marker follows the active quest's messages (any quest's while none is active); the
// quest's removal or the active quest's clearing takes it away.
TEST_F(GmMapLayersTest, TheQuestMarkerFollowsTheActiveQuestsMessages) {
    static u32 s_active = 0;
    s_active = 0;
    m_procs.charQuestGetActive = [](u32* quest, f32 at[2]) {
        *quest = s_active, at[0] = at[1] = INFINITY;
        return s_active != 0;
    };
    GmSetUiProcs(&m_procs);
    OpenViewport();
    GmMapLayerWorld layer(viewport.get());
    ASSERT_TRUE(layer.View());
    float w[2];
    World((float)rect.x0 + 30, (float)rect.y0 + 20, w);
    auto send = [&](u32 msg, u32 quest, float x, float y) {
        CharCliLocation at{x, y, 0, 0};
        const uintptr_t words[4] = {quest, (uintptr_t)&at, 0, 0};
        layer.OnUiMessage(msg, (uintptr_t)words, 4);
    };
    auto destination = [&] { return layer.View()->QuestMarker(1).at; };
    send(UI_MSG_CHALLENGE_ADDED, 5, w[0], w[1]);
    EXPECT_EQ(layer.View()->QuestId(), 5);
    EXPECT_NEAR(destination().x, (float)rect.x0 + 30, 1e-3);
    EXPECT_NEAR(destination().y, (float)rect.y0 + 20, 1e-3);
    // Quest 5 is active: quest 6's news changes nothing, nor does its removal.
    s_active = 5;
    send(UI_MSG_CHALLENGE_LOCATION, 6, w[0] + 960, w[1]);
    send(UI_MSG_CHALLENGE_REMOVED, 6, 0, 0);
    EXPECT_EQ(layer.View()->QuestId(), 5);
    EXPECT_NEAR(destination().x, (float)rect.x0 + 30, 1e-3);
    send(UI_MSG_CHALLENGE_MARKED, 5, w[0] + 960, w[1]);
    EXPECT_NEAR(destination().x, (float)rect.x0 + 40, 1e-3);
    // A point that is not a number is no marker; +infinity (another map) is kept as it is.
    send(UI_MSG_CHALLENGE_ACTIVATED, 5, NAN, w[1]);
    EXPECT_NEAR(destination().x, (float)rect.x0 + 40, 1e-3);
    send(UI_MSG_CHALLENGE_ACTIVATED, 5, INFINITY, INFINITY);
    EXPECT_FALSE(destination().IsSet());
    send(UI_MSG_CHALLENGE_REMOVED, 5, 0, 0);
    EXPECT_EQ(layer.View()->QuestId(), -1);
    send(UI_MSG_CHALLENGE_ADDED, 5, w[0], w[1]);
    layer.OnUiMessage(UI_MSG_CHALLENGE_ACTIVE_CLEARED, 0, 0);
    EXPECT_EQ(layer.View()->QuestId(), -1);
}

// An inset cut off by the screen's edge draws only its part on the screen, showing there what
// it showed before; its centre stays the map's middle and its zoom 1.
TEST_F(GmMapLayersTest, AnInsetCutOffByTheScreenShowsTheSamePartOfTheMap) {
    const FrameVec2 screen = FrameGetRootSize();
    struct Case {
        float x, y;          // the inset's corner of 400 x 300
        float view[4];       // the shown rectangle about the centre
    };
    const Case cases[] = {
        {100, 100, {-200, -150, 200, 150}},
        {-100, 100, {-100, -150, 200, 150}},                   // cut off on the left
        {screen.x - 224, 100, {-200, -150, 24, 150}},          // on the right
        {100, -100, {-200, -150, 200, 50}},                    // below: the map's lower part goes
        {100, screen.y - 100, {-200, 50, 200, 150}},           // above
    };
    for (const Case& c : cases) {
        const FrameId f = FrameCreate(root, GM_MAP_WINDOW_INSET, 2, FrameDefProc, 0, nullptr);
        FrameSetRect(f, {c.x, c.y}, {400, 300});
        Pass();
        GmMapViewportInset inset(f);
        inset.SetSize(400, 300);
        inset.SetZoom(2);  // the dialog's; the inset's own stays 1
        inset.SetCentre({0, 0}, true);
        EXPECT_FLOAT_EQ(inset.GetZoom(), 1);
        const MathVec2 mid = inset.Centre();
        EXPECT_FLOAT_EQ(mid.x, inset.ClampCentre(Middle()).x);
        float v[4];
        inset.GetViewRect(v);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], c.view[i] + (i % 2 ? mid.y : mid.x), 1e-3) << c.x << ", " << c.y << " edge " << i;
        FrameDestroy(f);
    }
}

// Tile (c, r) holds the image's 4 x 4 blocks from (64c, 64r), zero past the image's edges.
TEST(GmMapLocalTileTest, TilesCopyTheirBlocksAndZeroTheRest) {
    struct Case {
        u32 w, h;
    };
    for (const Case& c : {Case{256, 256}, Case{300, 260}, Case{512, 4}, Case{4, 1024}}) {
        const u32 bx = (c.w + 3) / 4, by = (c.h + 3) / 4;
        std::vector<u8> image((size_t)bx * by * 8);
        // Each block names its place: x, y and a non-zero mark.
        for (u32 y = 0; y < by; ++y)
            for (u32 x = 0; x < bx; ++x) {
                u8* b = &image[((size_t)y * bx + x) * 8];
                b[0] = (u8)x, b[1] = (u8)(x >> 8), b[2] = (u8)y, b[3] = (u8)(y >> 8), b[4] = 0xA5;
            }
        const u32 cols = (c.w + 255) / 256, rows = (c.h + 255) / 256;
        for (u32 r = 0; r < rows; ++r)
            for (u32 t = 0; t < cols; ++t) {
                std::vector<u8> tile;
                ASSERT_TRUE(GmMapLocalTile(image.data(), image.size(), c.w, c.h, t, r, &tile));
                ASSERT_EQ(tile.size(), 64u * 64 * 8);
                for (u32 y = 0; y < 64; ++y)
                    for (u32 x = 0; x < 64; ++x) {
                        const u8* b = &tile[((size_t)y * 64 + x) * 8];
                        const u32 sx = 64 * t + x, sy = 64 * r + y;
                        const bool inside = sx < bx && sy < by;
                        const u8 want[5] = {(u8)(inside ? sx : 0), (u8)(inside ? sx >> 8 : 0), (u8)(inside ? sy : 0),
                                            (u8)(inside ? sy >> 8 : 0), (u8)(inside ? 0xA5 : 0)};
                        ASSERT_EQ(std::memcmp(b, want, 5), 0) << c.w << "x" << c.h << " tile " << t << "," << r
                                                               << " block " << x << "," << y;
                    }
            }
    }
    // An image whose data is shorter than its size says is refused.
    std::vector<u8> tile, shortImage(8 * 63);
    EXPECT_FALSE(GmMapLocalTile(shortImage.data(), shortImage.size(), 256, 4, 0, 0, &tile));
}

}  // namespace GmMapLayersTests

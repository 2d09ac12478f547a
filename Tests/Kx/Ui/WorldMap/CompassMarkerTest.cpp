// The compass's markers on the graphics core (the recording device): which markers show (the
// compass flag, the explored area, markers shown everywhere), their atlas cells and pages, the
// alpha by distance with the rim for far markers, and the two questions the compass asks of
// them (the marker under a frame point, the marker near a world point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Engine/Gr/GrDyn.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassMarker.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/CharMarkersFake.h"

namespace CompassMarkerTests {

constexpr u32 SHOWN = COMPASS_MARKER_FLAG_COMPASS, EVERYWHERE = SHOWN | COMPASS_MARKER_FLAG_EVERYWHERE;
constexpr u32 ICON = 111829;
// The map: 0..96,000 world units each way (no mission map is current: it has no rectangle on
// the world map unless a test names one).
constexpr float MAP_RECT[4] = {0, 0, 96000, 96000};

// The character client's markers and explored area (cells of 32 world-map pixels, one bit each).
auto& s_markers = TestSupport::CharMarkersFake::Get().markers;
auto& s_cells = TestSupport::CharMarkersFake::Get().cells;
auto& s_explored = TestSupport::CharMarkersFake::Get().explored;

void AddMarker(u32 id, float x, float y, u32 flags) {
    s_markers[id] = CharCliMarkerInfo{id, {x, y, 0, 0}, 0, flags, ICON, nullptr};
}

void Explore(u32 cx, u32 cy) {
    const u64 bit = (u64)cy * s_cells[0] + cx;
    s_explored[bit / 32] |= 1u << (bit % 32);
}

class CompassMarkerTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        s_markers.clear();
        s_cells[0] = s_cells[1] = 0;
        s_explored.clear();
        GmUiProcs procs{};
        TestSupport::CharMarkersFake::Install(&procs);
        procs.mapGetRect = [](f32 rect[4]) { std::memcpy(rect, MAP_RECT, sizeof MAP_RECT); };
        procs.missionGetMapId = [] { return 0xFFFFu; };
        procs.missionGetMapKind = [] { return 1u; };
        GmSetUiProcs(&procs);
    }
    // The alphas of the quads page 0 holds after an update, in the order of their markers.
    static std::vector<u32> Alphas(const CompassMarker& markers, u32 quads) {
        std::vector<u32> out;
        HGrDynaset set = markers.PageSet(0);
        struct Vertex {
            float x, y, z;
            u32 color;
            float u, v;
        };
        const auto* v = (const Vertex*)GrDynasetLockVertices(set, quads * 4);
        for (u32 q = 0; v && q < quads; ++q)
            out.push_back(v[4 * q].color >> 24);
        GrDynasetUnlockVertices(set, GrVec3{0, 0, 0}, GrVec3{256, 256, 256});
        return out;
    }
    const CompassRect rect{0, 10, 100, 110};
    const float centre[2] = {48000, 48000};
    const float north[2] = {0, 1};
};

TEST_F(CompassMarkerTest, FarMarkersSitOnTheRimAndNearOnesFadeIn) {
    // Ids in the order of the quads: 10,000 units east (on the rim), 1,000 units north (0.0903 of
    // the compass), 3,000 units west (the flat middle), 4,400 units south (past 0.328125: the
    // fade toward the rim) and the hovered one at 500 units.
    AddMarker(1, 58000, 48000, SHOWN);
    AddMarker(2, 48000, 49000, SHOWN);
    AddMarker(3, 45000, 48000, SHOWN);
    AddMarker(4, 48000, 43600, SHOWN);
    AddMarker(5, 48500, 48000, SHOWN);
    CompassMarker markers(rect);
    markers.SetHovered(5);
    markers.Update(centre, north);
    std::vector<u32> alphas = Alphas(markers, 5);
    std::sort(alphas.begin(), alphas.end());
    // 4,400 units: floor((0.397222 - 0.328125) / 0.078125 * 33.15 + 158.1) = 187.
    EXPECT_EQ(alphas, (std::vector<u32>{140, 158, 187, 191, 255}));
    // The far marker stands on the rim (0.40625 of 100 east of the middle at (50, 60)); frame
    // points near it find it, and a point between two markers the nearer.
    float at[2] = {};
    EXPECT_EQ(markers.MarkerUnder(90, 60, at), 1u);
    EXPECT_NEAR(at[0], 90.625, 1e-3);
    EXPECT_NEAR(at[1], 60, 1e-3);
    EXPECT_EQ(markers.MarkerUnder(90.625f - 4.6f, 60, nullptr), 1u);
    EXPECT_EQ(markers.MarkerUnder(90.625f - 4.8f, 60, nullptr), 0u);
    // Turned: the camera looks east, the far marker is up.
    const float east[2] = {1, 0};
    markers.Update(centre, east);
    EXPECT_EQ(markers.MarkerUnder(50, 100.625f, nullptr), 1u);
}

TEST_F(CompassMarkerTest, OnlyMarkersForTheCompassShowAndSeventeenTakeTwoPages) {
    AddMarker(3, 48000, 48000, 0);               // not for the compass
    AddMarker(4, 48000, 48000, EVERYWHERE & ~SHOWN);  // everywhere, but not for the compass
    CompassMarker markers(rect);
    EXPECT_EQ(markers.PageCount(), 0u);
    for (u32 id : {3u, 4u}) {
        EXPECT_FALSE(markers.IsVisible(id)) << id;
        EXPECT_EQ(markers.SlotOf(id), 0u) << id;
    }
    // Seventeen markers for the compass: cells from 1 upward, the seventeenth on a second page.
    for (u32 id = 10; id < 27; ++id) {
        AddMarker(id, 48000, 48000, SHOWN);
        markers.AddOrRefresh(id);
    }
    EXPECT_EQ(markers.SlotOf(10), 1u);
    EXPECT_EQ(markers.SlotOf(26), 17u);
    EXPECT_EQ(markers.PageCount(), 2u);
    // A refresh keeps the cell; a marker the client no longer has stops showing.
    markers.AddOrRefresh(12);
    EXPECT_EQ(markers.SlotOf(12), 3u);
    s_markers.erase(12);
    markers.AddOrRefresh(12);
    EXPECT_FALSE(markers.IsVisible(12));
    EXPECT_EQ(markers.SlotOf(12), 3u);
    // Pages with nothing to draw are updated again and again.
    for (u32 id = 10; id < 27; ++id) {
        s_markers.erase(id);
        markers.AddOrRefresh(id);
    }
    for (u32 i = 0; i < 3; ++i)
        markers.Update(centre, north);
    EXPECT_EQ(markers.PageCount(), 2u);
}

// The explored area decides for markers not shown everywhere: a marker in an unexplored cell
// keeps its cell and shows once the area covers it. A server's position that falls outside the
// explored area, before the map's corner or past its cells, is not explored (no assertion).
TEST_F(CompassMarkerTest, TheExploredAreaDecidesAndPointsOutsideItAreNotExplored) {
    // A mission map with a rectangle on the world map (words 22..25 of its record for maps of
    // kind 1) and no picture of its own.
    static u32 s_map = 0;
    for (s_map = 0; s_map < MISSION_MAPS; ++s_map) {
        const u32* r = ConstMissionGet(s_map);
        if (r[25] > r[23] && r[24] > r[22] && !r[26])
            break;
    }
    ASSERT_LT(s_map, MISSION_MAPS);
    GmUiProcs procs = GmProcs();
    procs.missionGetMapId = [] { return s_map; };
    GmSetUiProcs(&procs);
    const u32* r = ConstMissionGet(s_map);
    const float x0 = (float)r[22], y0 = (float)r[23];
    s_cells[0] = r[24] / 32 + 2, s_cells[1] = r[25] / 32 + 2;
    s_explored.assign((s_cells[0] * s_cells[1] + 31) / 32, 0);
    // World (48000, 48000) is world-map pixel (x0 + 500, y0 + 500).
    const u32 cx = (u32)((x0 + 500) / 32), cy = (u32)((y0 + 500) / 32);
    AddMarker(1, 48000, 48000, SHOWN);
    AddMarker(2, 48000, 48000, EVERYWHERE);
    AddMarker(3, -96 * (x0 + 100), 48000, SHOWN);          // west of the world map's edge
    AddMarker(4, 48000, 96000 + 96 * (y0 + 100), SHOWN);   // north of its top
    AddMarker(5, 96000.0f * 40, 48000, SHOWN);             // east, past the area's cells
    AddMarker(6, INFINITY, 48000, SHOWN);                  // no point
    CompassMarker markers(rect);
    EXPECT_FALSE(markers.IsVisible(1));
    EXPECT_NE(markers.SlotOf(1), 0u);
    EXPECT_TRUE(markers.IsVisible(2));
    for (u32 id : {3u, 4u, 5u, 6u})
        EXPECT_FALSE(markers.IsVisible(id)) << id;
    Explore(cx, cy);
    markers.RetestVisibility();
    EXPECT_TRUE(markers.IsVisible(1));
    // No explored-area data at all: every marker for the compass shows.
    s_cells[0] = s_cells[1] = 0;
    markers.RetestVisibility();
    for (u32 id : {1u, 3u, 4u, 5u})
        EXPECT_TRUE(markers.IsVisible(id)) << id;
}

// Markers are kept by id, however large the server's ids: a marker of id 4,000,000,000 is as
// any other. Ties: the lower id is the one under a point, the higher the one near a flag. The
// server's icon numbers of none or past the archive's leave a marker's cell empty.
TEST_F(CompassMarkerTest, LargeIdsTiesByIdOrderAndIconNumbersFromTheServer) {
    AddMarker(4000000000u, 48000, 50000, SHOWN);
    AddMarker(7, 48000, 50000, SHOWN);
    AddMarker(9, 52000, 48000, SHOWN);
    s_markers[100] = CharCliMarkerInfo{100, {40000, 40000, 0, 0}, 0, SHOWN, 0, nullptr};
    s_markers[101] = CharCliMarkerInfo{101, {40000, 40000, 0, 0}, 3, SHOWN, 0xFFFFFFFFu, nullptr};
    CompassMarker markers(rect);
    markers.Update(centre, north);
    EXPECT_EQ(markers.SlotOf(100), 3u);
    EXPECT_EQ(markers.SlotOf(101), 4u);
    EXPECT_EQ(markers.SlotOf(4000000000u), 5u);
    float at[2];
    EXPECT_EQ(markers.MarkerUnder(50, 60 + 2000 * 100 * COMPASS_WORLD_SCALE, at), 7u);
    const float flag[2] = {48000, 50000};
    EXPECT_EQ(markers.MarkerNear(flag), 4000000000u);
    // About 519 world units reach a flag; 530 do not.
    const float near[2] = {52000 + 515, 48000}, far[2] = {52000 + 530, 48000};
    EXPECT_EQ(markers.MarkerNear(near), 9u);
    EXPECT_EQ(markers.MarkerNear(far), 0u);
}

}  // namespace CompassMarkerTests

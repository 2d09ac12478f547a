// The trail grid: cells of 1152 units from the map's lower-left corner, each 0 or
// 0x8000 | sy << 6 | sx with the point's sub-positions floor(63 × the fraction of its cell), at
// most one point per cell and none nearer than 1152 units to another. Expected cells are worked
// out by hand from those rules; the random run holds the grid against a brute-force model that
// looks at every point, not only the neighbouring cells.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvTrail.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"

namespace AvTrailTests {

namespace {

std::vector<u16> Grid(u32* width = nullptr, u32* height = nullptr) {
    u32 dims[2] = {99, 99};
    const u16* cells = AvGetMapImage(dims);
    if (width)
        *width = dims[0];
    if (height)
        *height = dims[1];
    return cells ? std::vector<u16>(cells, cells + dims[0] * dims[1]) : std::vector<u16>{};
}

// The grid is the module's own state: each test starts and ends without one.
class AvTrail : public ::testing::Test {
protected:
    void SetUp() override { AvTrailDestroy(); }
    void TearDown() override { AvTrailDestroy(); }
};

TEST_F(AvTrail, GridsCoverTheRectangleOrNoneIsMade) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Row {
        f32 rect[4];
        u32 width, height;  // 0 × 0: no grid, logged
    };
    const Row rows[] = {
        {{-3072, -3072, 3072, 3072}, 6, 6},              // 6144 / 1152 = 5.33
        {{0, 0, 1152, 1152}, 2, 2},                      // a far edge on a cell border still opens a cell
        {{10, 20, 1161.5f, 20}, 1, 1},                   // 1151.5 wide, no height
        {{0, 0, 1152 * 1023, 1152 * 1023}, 1024, 1024},  // 2^20 cells, the most there may be
        {{0, 0, 1152 * 1024, 1152 * 1023}, 0, 0},        // 1025 × 1024
        {{-3e38f, -3e38f, 3e38f, 3e38f}, 0, 0},
        {{0, 0, -1, 100}, 0, 0},
        {{0, 0, 100, -1}, 0, 0},
        {{nan, 0, 100, 100}, 0, 0},
        {{0, 0, 100, inf}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << r.rect[0] << ", " << r.rect[1] << ", " << r.rect[2] << ", " << r.rect[3]);
        // A good grid first, so that a refused rectangle must also drop the last map's grid.
        const f32 last[4] = {0, 0, 5000, 5000};
        ASSERT_TRUE(AvTrailCreate(last));
        TestSupport::LogLines log;
        EXPECT_EQ(AvTrailCreate(r.rect), r.width != 0);
        u32 w = 0, h = 0;
        const std::vector<u16> cells = Grid(&w, &h);
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
        EXPECT_EQ(cells, std::vector<u16>(r.width * r.height, 0));
        EXPECT_EQ(log.Contains("no trail over the map rectangle"), r.width == 0);
        if (!r.width) {
            EXPECT_FALSE(AvMapImageRecord(r.rect[0], r.rect[1]));
        }
    }
}

TEST_F(AvTrail, APointTakesAnEmptyCellNoNearerThanACellToAnother) {
    // The map (-3072, -3072)-(3072, 3072): 6 × 6 cells. Points are given from the lower-left
    // corner; the cell of each accepted one is worked out by hand.
    const f32 rect[4] = {-3072, -3072, 3072, 3072};
    ASSERT_TRUE(AvTrailCreate(rect));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Row {
        f32 x, y;   // from the corner
        i32 index;  // -1: refused
        u16 cell;
    };
    const Row rows[] = {
        {0, 0, 0, 0x8000},               // the corner itself: cell (0, 0), sub-positions 0
        {1152, 0, 1, 0x8000},            // exactly 1152 from (0, 0): taken
        {1000, 500, -1, 0},              // cell (0, 0) holds a point
        {1200, 1200, 7, 0x8082},         // cell (1, 1): 48 / 1152 × 63 = 2.625; 1200.96 from (1152, 0)
        {2400, 2000, 8, 0x8B85},         // cell (2, 1): 5.25 and 46.375; 1211.4 right of (1188.6, 1188.6)
        {2340, 2400, -1, 0},             // cell (2, 2) is empty, but 410 from (2395.4, 1993.1) below
        {3455.5f, 3455.5f, 14, 0x8FBE},  // cell (2, 2) at its far corner: 62.97 → 62 each way
        {3460, 3460, -1, 0},             // cell (3, 3): 31.5 diagonally from (3437.7, 3437.7)
        {6143, 6143, 35, 0x8514},        // the last cell (5, 5): 0.33247 × 63 = 20.95
        {6144, 100, -1, 0},              // on the far edge x1: outside
        {100, 6144, -1, 0},
        {-1, 100, -1, 0},  // left of x0
        {100, -0.5f, -1, 0},
        {nan, 100, -1, 0},
        {100, inf, -1, 0},
    };
    std::vector<u16> want(36, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y);
        EXPECT_EQ(AvMapImageRecord(r.x - 3072, r.y - 3072), r.index >= 0);
        if (r.index >= 0)
            want[r.index] = r.cell;
        EXPECT_EQ(Grid(), want);
    }
}

// The brute-force model: every accepted point, as its cell gives it back.
struct Model {
    f64 x0, y0, x1, y1;
    u32 width, height;
    std::vector<u16> cells;
    std::vector<std::pair<f64, f64>> points;

    Model(const f32 r[4]) : x0(r[0]), y0(r[1]), x1(r[2]), y1(r[3]) {
        width = (u32)((x1 - x0) / 1152) + 1;
        height = (u32)((y1 - y0) / 1152) + 1;
        cells.assign(width * height, 0);
    }
    bool Record(f64 x, f64 y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        const u32 col = (u32)((x - x0) / 1152), row = (u32)((y - y0) / 1152);
        if (cells[col + row * width])
            return false;
        const u32 sx = (u32)(((x - x0) / 1152 - col) * 63), sy = (u32)(((y - y0) / 1152 - row) * 63);
        for (const auto& [px, py] : points)
            if ((px - x) * (px - x) + (py - y) * (py - y) < 1152.0 * 1152.0)
                return false;
        cells[col + row * width] = (u16)(0x8000 | sy << 6 | sx);
        points.push_back({x0 + 1152 * (col + sx / 63.0), y0 + 1152 * (row + sy / 63.0)});
        return true;
    }
};

TEST_F(AvTrail, RandomWalksAgreeWithEveryPointLookedAt) {
    std::mt19937 rng(1011);
    for (u32 run = 0; run < 20; ++run) {
        std::uniform_real_distribution<f32> corner(-20000, 20000), size(0, 15000);
        const f32 x0 = corner(rng), y0 = corner(rng);
        const f32 rect[4] = {x0, y0, x0 + size(rng), y0 + size(rng)};
        ASSERT_TRUE(AvTrailCreate(rect));
        Model model(rect);
        u32 w = 0, h = 0;
        Grid(&w, &h);
        ASSERT_EQ(w, model.width);
        ASSERT_EQ(h, model.height);
        // Walks from random starts with steps of up to 400 units, some leaving the map.
        std::uniform_real_distribution<f32> step(-400, 400), jump(-2000, 2000);
        f32 x = rect[0], y = rect[1];
        for (u32 i = 0; i < 3000; ++i) {
            if (i % 200 == 0) {
                std::uniform_real_distribution<f32> in(0, 1);
                x = rect[0] + in(rng) * (rect[2] - rect[0]) + (i % 600 == 0 ? jump(rng) : 0);
                y = rect[1] + in(rng) * (rect[3] - rect[1]);
            }
            x += step(rng);
            y += step(rng);
            ASSERT_EQ(AvMapImageRecord(x, y), model.Record(x, y)) << "run " << run << " step " << i;
        }
        EXPECT_EQ(Grid(), model.cells) << "run " << run;
        EXPECT_GT(model.points.size(), 0u);
    }
}

using AvTrailViews = AvTest::AvFixture;

TEST_F(AvTrailViews, TheViewsMakeAnEmptyGridOverTheMapAndFreeItAtTheEnd) {
    // The fixture's map: (-3072, -3072)-(3072, 3072).
    u32 w = 0, h = 0;
    EXPECT_EQ(Grid(&w, &h), std::vector<u16>(36, 0));
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 6u);
    ASSERT_TRUE(AvMapImageRecord(0, 0));
    AvShutdown();
    EXPECT_TRUE(Grid(&w, &h).empty());
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(AvMapImageRecord(0, 0));
    // A new start on the map begins a new trail.
    AvInitialize();
    EXPECT_EQ(Grid(&w, &h), std::vector<u16>(36, 0));
}

class AvCharTrail : public AvCharTest::Env {
protected:
    // Frames of 50 ms, each with the server's time sync of its span, so that the agents walk at
    // their speed.
    void Walk(u32 frames) {
        for (u32 i = 0; i < frames; ++i) {
            Frame(0.05f);
            ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x1E).U(50)), 1u);
        }
    }
};

// In row 3 of the map (-3072, -3072)-(3072, 3072) (1000 + 3072 = 4072, 4072 / 1152 = 3.53), at
// 100 units a second and 5 units a frame, the controlled character walks east from (1000, 1000)
// to (3000, 1000). Its first point lies in cell (3, 3) at sub-positions 33, 33 (1000 to 1005
// gives 33.69 to 33.96): the point (987.4, 987.4). The next lies where it is first 1152 from
// there, at x 2139.4 to 2144.4, sub-position 33 again, in cell (4, 3); x 3291.4 lies beyond its
// walk. Looking through another's eyes it walks south to (3000, 100) and leaves nothing. Back
// to its own, it walks north towards (3000, 1500): its first step, at y 100 to 105, is 1236
// from (2139.4, 987.4): cell (5, 2), sub-positions 17 (6072 / 1152 = 5.27) and 47 (47.44 to
// 47.72); the point (2998.9, 91.4). On the way nothing lies 1152 from both, until y 1753.
// A monster walking meanwhile leaves nothing.
TEST_F(AvCharTrail, TheOwnCharacterMarksWhereItWalksAndNoOtherDoes) {
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"foe\"");
    AddChar(AvCharTest::FOE, AvCharTest::MONSTER + 1, 100, 100);
    ASSERT_NE(View(CharTest::ME), nullptr);
    ASSERT_NE(View(AvCharTest::FOE), nullptr);
    Walk(40);
    EXPECT_EQ(Grid(), std::vector<u16>(36, 0)) << "standing leaves no trail";

    ASSERT_TRUE(AgentMoveTo(CharTest::ME, AgTest::Pt(3000, 1000), 1, 0, 0));
    ASSERT_TRUE(AgentMoveTo(AvCharTest::FOE, AgTest::Pt(2000, 100), 1, 0, 0));
    Walk(500);
    ASSERT_NEAR(View(CharTest::ME)->m_position[0], 3000, 1);
    ASSERT_NEAR(View(AvCharTest::FOE)->m_position[0], 2000, 1);
    std::vector<u16> want(36, 0);
    want[3 + 3 * 6] = want[4 + 3 * 6] = 0x8000 | 33 << 6 | 33;
    EXPECT_EQ(Grid(), want);

    AvManagerSetFlags(AV_MANAGER_FLAG_OBSERVING);
    ASSERT_TRUE(AgentMoveTo(CharTest::ME, AgTest::Pt(3000, 100), 1, 0, 0));
    Walk(300);
    ASSERT_NEAR(View(CharTest::ME)->m_position[1], 100, 1);
    EXPECT_EQ(Grid(), want);

    AvManagerClearFlags(AV_MANAGER_FLAG_OBSERVING);
    ASSERT_TRUE(AgentMoveTo(CharTest::ME, AgTest::Pt(3000, 1500), 1, 0, 0));
    Walk(400);
    ASSERT_NEAR(View(CharTest::ME)->m_position[1], 1500, 1);
    want[5 + 2 * 6] = 0x8000 | 47 << 6 | 17;
    EXPECT_EQ(Grid(), want);
}

}  // namespace

}  // namespace AvTrailTests

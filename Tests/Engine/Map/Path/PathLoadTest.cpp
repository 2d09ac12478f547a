// The path element's load and point location, on fixtures written from their trapezoids.
#include <functional>
#include <random>

#include "Tests/Engine/Map/Path/PathTestSupport.h"

using namespace PathTest;
using namespace IPath;

namespace {

// Ground [0, 1000]^2 joined by a portal on its right side to layer 1 [1000, 2000] x [0, 1000]
// (prop 7); layer 2 (prop 7) and layer 3 (prop 9) are single rectangles elsewhere.
PathFixture Bridge() {
    PathFixture f;
    f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 4096, f.rect[3] = 4096;
    PathFixtureLayer ground, deck, upper, other;
    ground.traps = {Rect(0, 0, 1000, 1000)};
    ground.portals = {{{0}, false, 1, 5, 0}};
    deck.traps = {Rect(1000, 0, 2000, 1000)};
    deck.portals = {{{0}, true, 0, 5, 0}};
    deck.prop = 7;
    upper.traps = {Rect(3000, 3000, 3500, 3500)};
    upper.prop = 7;
    other.traps = {Rect(3000, 0, 3500, 500)};
    other.prop = 9;
    f.layers = {ground, deck, upper, other};
    f.obstacles = {{500, 500, 50}};
    return f;
}

TEST(PathLoadTest, LoadsLayersPropsAndPairs) {
    Loaded loaded(Bridge());
    ASSERT_TRUE(loaded.path);
    const StaticData& data = *loaded.path->staticData;
    ASSERT_EQ(4u, data.map.size());
    EXPECT_EQ(4u, data.trapezoidTotal);
    EXPECT_TRUE(PathIsCurrent(loaded.path));
    // Layers 1, 2, 3 with prop indices 7, 7, 9: prop layers (7, 0), (7, 1), (9, 0).
    const u32 want[4][2] = {{0xFFFFFFFF, 0xFFFFFFFF}, {7, 0}, {7, 1}, {9, 0}};
    for (u32 layer = 0; layer < 4; ++layer) {
        u32 prop = 0, propLayer = 0;
        EXPECT_TRUE(PathGetProp(loaded.path, layer, &prop, &propLayer));
        EXPECT_EQ(want[layer][0], prop) << layer;
        EXPECT_EQ(want[layer][1], propLayer) << layer;
    }
    EXPECT_EQ(1u, PathGetMapByProp(loaded.path, 7, 0));
    EXPECT_EQ(2u, PathGetMapByProp(loaded.path, 7, 1));
    EXPECT_EQ(3u, PathGetMapByProp(loaded.path, 9, 0));
    EXPECT_EQ(0u, PathGetMapByProp(loaded.path, 8, 0));  // a prop without walkable layers
    // A plane the map does not have answers no prop (game code may ask for one).
    u32 prop = 0, propLayer = 0;
    EXPECT_FALSE(PathGetProp(loaded.path, 4, &prop, &propLayer));
    EXPECT_EQ(0xFFFFFFFFu, prop);
    // The portals of layers 0 and 1 found each other; the one of layer 1 names layer 0.
    const Portal& a = data.map[0].portals[0];
    const Portal& b = data.map[1].portals[0];
    EXPECT_EQ(&b, a.pair);
    EXPECT_EQ(&a, b.pair);
    EXPECT_EQ(1u, a.otherMap);
    EXPECT_EQ(1u, b.map);
    EXPECT_EQ(&data.map[1].trapezoids[0], b.trapezoids[0]);
}

TEST(PathLoadTest, ChangedByteAndRestartedNumbering) {
    PathFixture f = Bridge();
    f.changed = 1;
    Loaded first(f), second(f);
    ASSERT_TRUE(first.path && second.path);
    EXPECT_FALSE(PathIsCurrent(first.path));
    // Two elements number their trapezoids and nodes from the beginning each.
    for (const Loaded* l : {&first, &second}) {
        const StaticData& data = *l->path->staticData;
        EXPECT_EQ(0u, data.map[0].trapezoids[0].id);
        EXPECT_EQ(3u, data.map[3].trapezoids[0].id);
        u32 lowest = 0xFFFFFFFF;
        for (const XNode& n : data.map[0].xNodes)
            lowest = std::min(lowest, n.number);
        EXPECT_EQ(1u, lowest);
    }
}

TEST(PathLoadTest, UnpairedPortalStaysOpenToNothing) {
    PathFixture f = Bridge();
    f.layers[1].portals.clear();
    f.layers[1].traps = {Rect(1000, 0, 2000, 1000)};
    Loaded loaded(f);
    ASSERT_TRUE(loaded.path);
    EXPECT_EQ(nullptr, loaded.path->staticData->map[0].portals[0].pair);
    // The search does not cross it: the route from the ground to the deck falls back to a
    // straight walk that stops at the ground's right side.
    MapPoint out[8];
    u32 count = 0;
    PathFindRoute(loaded.path, {500, 500, 0, nullptr}, {1500, 500, 1, nullptr}, 1e6f, 8, &count, out);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(0u, out[count - 1].plane);
    EXPECT_NEAR(1000, out[count - 1].x, 0.01);
}

TEST(PathLoadTest, SinkRootAndEmptyLayer) {
    PathFixture f;
    PathFixtureLayer one;
    one.traps = {Rect(0, 0, 100, 100)};
    one.sinkRoot = true;
    PathFixtureLayer none;  // a layer whose seeds reached nothing
    f.layers = {one, none};
    Loaded loaded(f);
    ASSERT_TRUE(loaded.path);
    const StaticData& data = *loaded.path->staticData;
    EXPECT_EQ(SINK_NODE, data.map[0].root->type);
    EXPECT_EQ(&data.map[0].trapezoids[0], FindTrapezoid(loaded.path, 5000, 5000, 0));  // the sink, at once
    EXPECT_EQ(nullptr, data.map[1].root);
    EXPECT_EQ(nullptr, FindTrapezoid(loaded.path, 50, 50, 1));
    EXPECT_EQ(nullptr, FindBufferTrapezoid(loaded.path, 50, 50, 1));
}

// Each row cuts one field of the Bridge fixture's data; every one must refuse the element.
struct Cut {
    const char* what;
    int layer;
    u32 tag;
    std::function<void(std::string*, size_t)> apply;
};

TEST(PathLoadTest, RefusesHandCutData) {
    const std::vector<Cut> cuts = {
        {"signature", -2, 0, [](std::string* b, size_t) { Put32(b, 0, 0xEEFE704D); }},
        {"version 11", -2, 0, [](std::string* b, size_t) { Put32(b, 4, 11); }},
        {"fast-save sequence", -2, 0, [](std::string* b, size_t) { Put32(b, 8, 0xFFFFFFFF); }},
        {"no layers", -1, 8, [](std::string* b, size_t at) { Put32(b, at, 0); }},
        {"layer count past the data", -1, 8, [](std::string* b, size_t at) { Put32(b, at, 0x10000); }},
        {"trapezoid count past the data", 0, 0, [](std::string* b, size_t at) { Put32(b, at + 8, 0x10000000); }},
        {"above neighbour index", 0, 2, [](std::string* b, size_t at) { Put32(b, at, 1); }},
        {"below neighbour index", 0, 2, [](std::string* b, size_t at) { Put32(b, at + 12, 0x80000000); }},
        {"left portal index", 0, 2, [](std::string* b, size_t at) { Put16(b, at + 16, 1); }},
        {"top below bottom", 0, 2, [](std::string* b, size_t at) { PutF32(b, at + 20, -5.0f); }},
        {"top edge reversed", 0, 2, [](std::string* b, size_t at) { PutF32(b, at + 28, 1500.0f); }},
        {"root type", 0, 3, [](std::string* b, size_t at) { (*b)[at] = 3; }},
        {"x node vertex", 0, 4, [](std::string* b, size_t at) { Put32(b, at, 9999); }},
        {"x node child", 0, 4, [](std::string* b, size_t at) { Put32(b, at + 8, 77); }},
        {"y node child", 0, 5, [](std::string* b, size_t at) { Put32(b, at + 4, 0x40000000 + 77); }},
        {"sink trapezoid", 0, 6, [](std::string* b, size_t at) { Put32(b, at, 1); }},
        {"portal trapezoid entry", 0, 10, [](std::string* b, size_t at) { Put32(b, at, 1); }},
        {"portal count", 0, 9, [](std::string* b, size_t at) { Put16(b, at, 2); }},
        {"portal first entry", 0, 9, [](std::string* b, size_t at) { Put16(b, at + 2, 1); }},
        {"portal other layer", 0, 9, [](std::string* b, size_t at) { Put16(b, at + 4, 4); }},
        {"prop count", -1, 12, [](std::string* b, size_t at) { Put16(b, at, 5); }},
        {"obstacle cell past the table", -1, 13, [](std::string* b, size_t at) { (*b)[at + 6] = 5; }},
    };
    const std::string good = Bridge().Bytes();
    ASSERT_TRUE(Loaded(good).path);
    for (const Cut& cut : cuts) {
        std::string bytes = good;
        size_t at = 0;
        u32 length = 0;
        if (cut.layer != -2) {
            ASSERT_TRUE(FindSection(bytes, cut.layer, cut.tag, &at, &length)) << cut.what;
        }
        cut.apply(&bytes, at);
        EXPECT_EQ(nullptr, Loaded(bytes).path) << cut.what;
    }
}

TEST(PathLoadTest, RefusesSecondPairingAndForeignGrid) {
    PathFixture f = Bridge();
    // Layer 3 claims the same portal of the ground that layer 1 has paired already.
    f.layers[3].portals = {{{0}, true, 0, 5, 0}};
    EXPECT_EQ(nullptr, Loaded(f.Bytes()).path);
    // A grid of another rect's cells.
    Loaded loaded(Bridge().Bytes());
    ASSERT_TRUE(loaded.path);
    EXPECT_TRUE(PathSetMapRect(loaded.path, {0, 0, 4096, 4096}));
    EXPECT_FALSE(PathSetMapRect(loaded.path, {0, 0, 6144, 4096}));
}

TEST(PathLoadTest, EveryTruncationIsRefused) {
    const std::string good = Bridge().Bytes();
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(nullptr, Loaded(good.substr(0, n)).path) << n;
}

// ---- Point location -------------------------------------------------------------------------

TEST(PathLocateTest, ExactLocationEqualsBruteForce) {
    const auto rows = TestSupport::PathFixtureMazeRows(40, 30, 300, 7);
    PathFixture f;
    f.layers = {TestSupport::PathFixtureFromGrid(rows, 64, 100, 3000)};
    // A slanted layer: a hexagon in three bands.
    PathFixtureLayer hex;
    hex.traps = {{3000, 2500, 1200, 1800, 1000, 2000}, {2500, 2000, 1000, 2000, 1000, 2000},
                 {2000, 1500, 1000, 2000, 1200, 1800}, {2000, 1500, 2100, 2300, 2150, 2250}};
    f.layers.push_back(hex);
    Loaded loaded(f);
    ASSERT_TRUE(loaded.path);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(0, 3000), y(0, 3200);
    u32 inside = 0;
    for (u32 layer = 0; layer < 2; ++layer) {
        const auto& traps = f.layers[layer].traps;
        for (u32 i = 0; i < 20000; ++i) {
            const float px = x(random), py = y(random);
            int want = -1;
            for (u32 t = 0; t < traps.size(); ++t)
                if (Inside(traps[t], px, py))
                    want = (int)t;
            const Trapezoid* got = FindTrapezoid(loaded.path, px, py, layer);
            const auto& loadedTraps = loaded.path->staticData->map[layer].trapezoids;
            if (want >= 0) {
                ++inside;
                EXPECT_EQ(&loadedTraps[(u32)want], got) << px << "," << py;
                EXPECT_EQ(&loadedTraps[(u32)want], FindBufferTrapezoid(loaded.path, px, py, layer));
            } else {
                EXPECT_EQ(nullptr, got) << px << "," << py;
            }
        }
    }
    EXPECT_GT(inside, 5000u);
}

TEST(PathLocateTest, BufferAndGoalPlacement) {
    PathFixture f;
    PathFixtureLayer layer;
    layer.traps = {Rect(0, 0, 1000, 1000), Rect(200, 1000, 800, 1400)};
    f.layers = {layer};
    Loaded loaded(f);
    ASSERT_TRUE(loaded.path);
    const auto& traps = loaded.path->staticData->map[0].trapezoids;
    struct Case {
        float x, y;
        int buffered;  // the trapezoid within the buffer, -1 none
        float placedX, placedY;
    };
    const Case cases[] = {
        {1030, 500, 0, 1000 - 0.01f, 500},    // 30 units right of the right side: onto it, 0.01 inside
        {500, -30, 0, 500, 0},                // 30 below the bottom edge: onto it
        {1020, -20, 0, 1000, 0},              // past a corner: the bottom edge's end, not the side's
        {1060, 500, -1, 1060, 500},           // 60 units from everything
        {500, 1430, 1, 500, 1400},            // above the upper rect
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, FindTrapezoid(loaded.path, c.x, c.y, 0));
        const Trapezoid* want = c.buffered >= 0 ? &traps[(u32)c.buffered] : nullptr;
        EXPECT_EQ(want, FindBufferTrapezoid(loaded.path, c.x, c.y, 0)) << c.x << "," << c.y;
        MapPoint placed;
        EXPECT_EQ(want, PathLocateGoal(loaded.path, {c.x, c.y, 0, nullptr}, &placed));
        EXPECT_NEAR(c.placedX, placed.x, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(c.placedY, placed.y, 1e-3) << c.x << "," << c.y;
    }
    EXPECT_NEAR(900, PathTrapezoidDistSq(1030, 500, traps[0]), 9);
    // A point on the shared edge of two bands belongs to the upper one; inside, nothing moves.
    EXPECT_EQ(&traps[1], FindTrapezoid(loaded.path, 500, 1000, 0));
    MapPoint placed;
    EXPECT_EQ(&traps[0], PathLocateGoal(loaded.path, {300, 300, 0, nullptr}, &placed));
    EXPECT_EQ(300, placed.x);
    EXPECT_EQ(300, placed.y);
    // A plane at the layer count: nothing, without touching the graph.
    EXPECT_EQ(nullptr, FindTrapezoid(loaded.path, 300, 300, 1));
    EXPECT_EQ(nullptr, FindBufferTrapezoid(loaded.path, 300, 300, 1));
    EXPECT_EQ(nullptr, PathLocateGoal(loaded.path, {300, 300, 1, nullptr}, &placed));
}

}  // namespace

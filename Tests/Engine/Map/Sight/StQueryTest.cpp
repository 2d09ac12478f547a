// The segment query on element data written by hand: boxes placed along the axes under a root
// that splits x at 0, some listed on both sides. Each case's answer and fraction follow from
// the boxes' faces.
#include <gtest/gtest.h>

#include "Engine/Map/Sight/Sight.h"
#include "Tests/Engine/Map/Sight/StBytes.h"

namespace {

using namespace StTest;

const MapRect QUERY_RECT{-100, -100, 100, 100};

// Boxes of half-size 10 about their placements' points, one model per flags word.
struct World {
    StSight* sight = nullptr;
    World() {
        const u32 flags[] = {0x8, 0x4, 0x9, 0xA, 0xB};
        const f32 lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
        Bytes models;
        u32 offsets[5];
        for (u32 m = 0; m < 5; ++m) {
            offsets[m] = models.Size();
            models.U32(1).U32(models.Size() + 4);
            PutSolid(models, flags[m], Box(lo, hi));
        }
        Bytes placements;
        PutPlacement(placements, offsets[0], At(50, 0, 0), 7);    // 0: sight, east
        PutPlacement(placements, offsets[0], At(20, 0, 0), -1);   // 1: sight, nearer east
        PutPlacement(placements, offsets[1], At(-50, 0, 0), -1);  // 2: camera, west
        PutPlacement(placements, offsets[2], At(0, 50, 0), 11);   // 3: sight in state 1, south
        PutPlacement(placements, offsets[3], At(0, -50, 0), 12);  // 4: sight in state 2, north
        PutPlacement(placements, offsets[4], At(0, 80, 0), 13);   // 5: both state flags
        Bytes tree;
        PutNode(tree, 52, 16, 0, {});
        PutNode(tree, 0, 0, 0, {0, 1, 3, 4, 5});  // x > 0
        PutNode(tree, 0, 0, 0, {2, 3, 4, 5});     // x <= 0
        const std::string data = Element(tree, placements, models);
        sight = StLoad(QUERY_RECT, (u32)data.size(), data.data());
    }
    ~World() { StDestroy(sight); }
};

struct Case {
    const char* what;
    f32 p0[3], p1[3];
    u32 mask;
    f32 radius;
    bool blocked;
    f32 fraction;  // when blocked
};

TEST(StQueryTest, SegmentsAgainstPlacedBoxes) {
    World w;
    ASSERT_NE(nullptr, w.sight);
    const Case cases[] = {
        {"east: the nearer box", {-100, 0, 0}, {100, 0, 0}, 0x8, 0, true, 0.55f},
        {"west: the other first", {100, 0, 0}, {-100, 0, 0}, 0x8, 0, true, 0.2f},
        {"mask 0 is the sight class", {-100, 0, 0}, {100, 0, 0}, 0, 0, true, 0.55f},
        {"camera class only", {-100, 0, 0}, {100, 0, 0}, 0x4, 0, true, 0.2f},
        {"camera class backwards", {100, 0, 0}, {-100, 0, 0}, 0x4, 0, true, 0.7f},
        {"both classes", {100, 0, 0}, {-100, 0, 0}, 0xC, 0, true, 0.2f},
        {"no class bit", {100, 0, 0}, {-100, 0, 0}, 0x3, 0, false, 0},
        {"outside one plane", {-100, 20, 0}, {100, 20, 0}, 0xC, 0, false, 0},
        {"starts inside, thin", {50, 0, 0}, {100, 0, 0}, 0x8, 0, false, 0},
        {"starts inside, thick", {50, 0, 0}, {100, 0, 0}, 0x8, 1, true, 0},
        {"ends inside", {100, 0, 0}, {50, 0, 0}, 0x8, 0, true, 0.8f},
        {"grazing, thick", {-100, 10.5f, 0}, {100, 10.5f, 0}, 0x8, 1, true, 0.545f},
        {"grazing, thinner", {-100, 10.5f, 0}, {100, 10.5f, 0}, 0x8, 0.25f, false, 0},
        {"above everything", {-100, 0, -30}, {100, 0, -30}, 0xC, 0, false, 0},
        {"down through one", {50, 0, -30}, {50, 0, 30}, 0x8, 0, true, 1.0f / 3},
        {"states 0: none of the keyed", {0, -100, 0}, {0, 100, 0}, 0x8, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 t = -5;
        EXPECT_EQ(c.blocked, StQuerySegment(w.sight, c.p0, c.p1, c.mask, &t, c.radius));
        EXPECT_NEAR(c.blocked ? c.fraction : 1.0f, t, 1e-5f);
    }
}

// A solid with flag 0x1 counts only while its placement's state is 1, with 0x2 only in state
// 2, with both never; an unknown key changes nothing.
TEST(StQueryTest, PlacementStatesGateTheirSolids) {
    World w;
    ASSERT_NE(nullptr, w.sight);
    const f32 south[3] = {0, -100, 0}, north[3] = {0, 100, 0};
    struct Step {
        i32 key;
        u32 state;
        bool blocked;
        f32 fraction;
    };
    const Step steps[] = {
        {99, 1, false, 0},    {11, 1, true, 0.7f}, {11, 2, false, 0}, {12, 2, true, 0.2f},
        {12, 1, false, 0},    {13, 1, false, 0},   {13, 2, false, 0}, {11, 1, true, 0.7f},
        {12, 2, true, 0.2f},  {12, 0, true, 0.7f}, {11, 0, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " state " << s.state);
        StSetPlacementState(w.sight, s.key, s.state);
        f32 t = -5;
        EXPECT_EQ(s.blocked, StQuerySegment(w.sight, south, north, 0, &t, 0));
        if (s.blocked) {
            EXPECT_NEAR(s.fraction, t, 1e-5f);
        }
    }
}

// A map without the element: every query clear and the fraction left as it was.
TEST(StQueryTest, DefaultSightBlocksNothing) {
    StSight* sight = StCreateDefault(QUERY_RECT);
    const f32 a[3] = {-100, 0, 0}, b[3] = {100, 0, 0};
    f32 t = 0.125f;
    EXPECT_FALSE(StQuerySegment(sight, a, b, 0, &t, 0));
    EXPECT_FALSE(StQuerySegment(sight, a, b, 0xC, &t, 5));
    EXPECT_EQ(0.125f, t);
    StSetPlacementState(sight, 3, 1);
    StDestroy(sight);
    StDestroy(nullptr);
}

}  // namespace

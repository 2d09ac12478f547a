// Model placement (validation, flags, the placement matrix and the world transform), the stack
// of model views with its billboard rotations, and the detail counters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlPlaceTests {

using MdlTest::LogCapture;

namespace {

// EXPECT_FLOAT_EQ allows a difference of four units in the last place, so the allowance shrinks
// with the value. That suits components that are stored as given rather than calculated.
void ExpectVec(const MathVec3& got, const MathVec3& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
}

// The tolerance here is absolute, because calculated rotation entries that should be 0 may come
// out as tiny non-zero values that a relative comparison would refuse.
void ExpectRows(const float got[3][4], const float want[3][4]) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], 1e-6f) << "row " << r << " column " << c;
}

TEST(MdlPlace, PositionTakesNearUnitVectorsAndReplacesBothOtherwise) {
    const float k1008 = std::sqrt(1.008f), k1010 = std::sqrt(1.0101f);
    struct Case {
        MathVec3 forward, up;
        bool taken;
    } cases[] = {
        {{0, 1, 0}, {0, 0, -1}, true},
        {{k1008, 0, 0}, {0, 0, -1}, true},      // squared length 1.008
        {{0, 0.995f, 0}, {0, 0, -1}, true},     // squared length 0.990025
        {{k1010, 0, 0}, {0, 0, -1}, false},     // 1.0101: the valid up goes too
        {{1, 0, 0}, {0, 0, -1.006f}, false},    // up squared length 1.012
        {{0, 0.99f, 0}, {0, 0, -1}, false},     // 0.9801
        {{0, 0, 0}, {0, 0, -1}, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ModelPlacement place;
        // Starting from 0x1 shows that the call adds bits and keeps those already set: 0x1 |
        // 0x20000 | 0x4000000 = 0x4020001. The same bits are expected when the vectors are
        // refused.
        u32 flags = 0x1;
        ModelPlaceSetPosition(&place, &flags, {1, 2, 3}, c.forward, c.up);
        ExpectVec(place.position, {1, 2, 3});
        EXPECT_EQ(flags, 0x4020001u);
        ExpectVec(place.forward, c.taken ? c.forward : MathVec3{0, 1, 0});
        ExpectVec(place.up, c.taken ? c.up : MathVec3{0, 0, -1});
        const bool logged = log.Has("ModelSetPosition: Invalid forward(");
        EXPECT_EQ(logged, !c.taken) << c.forward.x << " " << c.up.z;
    }
}

// The logged magnitude is the squared length, so a forward of (2, 0, 0) prints 4.000000. The valid
// up is printed too, since the line does not say which of the two failed.
TEST(MdlPlace, InvalidLogLineNamesBothVectorsAndMagnitudes) {
    LogCapture log;
    ModelPlacement place;
    u32 flags = 0;
    ModelPlaceSetPosition(&place, &flags, {0, 0, 0}, {2, 0, 0}, {0, 0, -1});
    EXPECT_EQ(log.Take(), std::vector<std::string>{"ModelSetPosition: Invalid forward(2.000000,0.000000,0.000000) mag "
                                                   "4.000000 or up(0.000000,0.000000,-1.000000) mag 1.000000"});
}

// Unlike ModelPlaceSetPosition, the direction variant logs a zero forward but still stores it, and
// up becomes (0, 0, -1).
TEST(MdlPlace, DirectionKeepsEvenAnInvalidForwardAndPositionOnlyClearsOrientation) {
    LogCapture log;
    ModelPlacement place;
    u32 flags = 0;
    ModelPlaceSetPositionDir(&place, &flags, {4, 5, 6}, {0, 0, 0});
    EXPECT_EQ(log.Take(), std::vector<std::string>{"ModelSetPosition: Invalid forward(0.000000,0.000000,0.000000)"});
    ExpectVec(place.forward, {0, 0, 0});
    ExpectVec(place.up, {0, 0, -1});
    EXPECT_EQ(flags, 0x4020000u);

    ModelPlaceSetPositionDir(&place, &flags, {4, 5, 6}, {1, 0, 0});
    EXPECT_TRUE(log.Take().empty());
    ExpectVec(place.forward, {1, 0, 0});

    // The forward is still (1, 0, 0) from the call above, so its return to (0, 1, 0) is visible.
    // Starting with only 0x20000 set shows that this bit is cleared while 0x4000000 is set.
    flags = 0x20000;
    ModelPlaceSetPositionOnly(&place, &flags, {7, 8, 9});
    EXPECT_EQ(flags, 0x4000000u);
    ExpectVec(place.position, {7, 8, 9});
    ExpectVec(place.forward, {0, 1, 0});
    ExpectVec(place.up, {0, 0, -1});
}

// The range is open at both ends: 0 and 10000 are themselves fatal. Each death test runs its
// statement in a child process, so this process carries on afterwards.
TEST(MdlPlace, ScaleIsStoredAndMarksDirtyOutOfRangeIsFatal) {
    ModelPlacement place;
    u32 flags = 0;
    ModelPlaceSetScale(&place, &flags, 2.5f);
    EXPECT_FLOAT_EQ(place.scale, 2.5f);
    EXPECT_EQ(flags, (u32)MODEL_INST_DIRTY);
    EXPECT_DEATH(ModelPlaceSetScale(&place, &flags, 0.0f), "scale>0");
    EXPECT_DEATH(ModelPlaceSetScale(&place, &flags, 10000.0f), "scale<10000.0f");
}

// Tracing the last case: F = (1, 0, 0) and U = (0, 1, 0) give s = (0, 0, 1), so the rotation rows
// are (0, 0, -1), (-1, 0, 0) and (0, 1, 0), then doubled by the scale. The position column stays
// 10, 20, 30 because the scale does not touch it.
TEST(MdlPlace, PlacementRowsFromForwardAndUp) {
    // s = F x U; rows (-s.x, s.y, -s.z, P.x), (-F.x, F.y, -F.z, P.y), (-U.x, U.y, -U.z, P.z),
    // rotation coefficients times the scale.
    struct Case {
        MathVec3 forward, up;
        float scale;
        float rows[3][4];
    } cases[] = {
        // The default orientation is the identity rotation.
        {{0, 1, 0}, {0, 0, -1}, 1, {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}}},
        // Facing +x: s = (0, 1, 0).
        {{1, 0, 0}, {0, 0, -1}, 1, {{0, 1, 0, 10}, {-1, 0, 0, 20}, {0, 0, 1, 30}}},
        // Facing +x, up +y: s = (0, 0, 1).
        {{1, 0, 0}, {0, 1, 0}, 2, {{0, 0, -2, 10}, {-2, 0, 0, 20}, {0, 2, 0, 30}}},
    };
    for (const Case& c : cases) {
        ModelPlacement place;
        place.position = {10, 20, 30};
        place.forward = c.forward;
        place.up = c.up;
        float rows[3][4];
        // The scale is an argument of its own here; the test leaves place.scale unset.
        ModelPlacementRows(place, c.scale, rows);
        ExpectRows(rows, c.rows);
    }
}

// In the first case local x picks the first column of the rotation, (0, -1, 0), which moves the
// point from (10, 20, 30) to (10, 19, 30). Without MODEL_INST_ORIENTED the axes stay put, but
// scale and position still apply.
TEST(MdlPlace, WorldTransformPlacesRotatesAndScales) {
    // Local points through rotation (rows above), scale, then position.
    struct Case {
        u32 flags;
        MathVec3 forward;
        float scale;
        GrVec3 local, world;
    } cases[] = {
        {MODEL_INST_ORIENTED, {1, 0, 0}, 1, {1, 0, 0}, {10, 19, 30}},
        {MODEL_INST_ORIENTED, {1, 0, 0}, 2, {0, 1, 0}, {12, 20, 30}},
        {MODEL_INST_ORIENTED, {1, 0, 0}, 2, {0, 0, 1}, {10, 20, 32}},
        // Not oriented: the forward is not used.
        {0, {1, 0, 0}, 1, {1, 0, 0}, {11, 20, 30}},
        {0, {1, 0, 0}, 3, {0, 1, 0}, {10, 23, 30}},
    };
    for (const Case& c : cases) {
        // The world stack outlives the case, so each push needs its pop or later cases would start
        // from this placement. The checks in between are EXPECTs, which do not return early and so
        // cannot skip the pop.
        GrTransformPush(GR_TRANSFORM_WORLD);
        ModelPlacement place;
        place.position = {10, 20, 30};
        // Up keeps its initial value, and the expected points rely on that being (0, 0, -1).
        place.forward = c.forward;
        place.scale = c.scale;
        ModelPlacementApplyWorld(place, c.flags);
        GrVec3 p = c.local;
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
        EXPECT_NEAR(p.x, c.world.x, 1e-5f);
        EXPECT_NEAR(p.y, c.world.y, 1e-5f);
        EXPECT_NEAR(p.z, c.world.z, 1e-5f);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
}

// The view stack is shared state. Resetting before each test gives the single starting level the
// tests count from, and resetting afterwards keeps their views from reaching other tests.
class MdlView : public ::testing::Test {
protected:
    void SetUp() override { ModelViewReset(); }
    void TearDown() override { ModelViewReset(); }
};

// For forward (0.6, 0, 0.8), n = (-0.6, 0, -0.8) and h = (0, 1). The facing matrix has h, n and h
// x n = (-0.8, 0, 0.6) as its columns; the upright one uses h alone, so the camera's tilt drops
// out.
TEST_F(MdlView, BillboardRotationsFromTheViewingDirection) {
    // n = -f normalised, h = (-f.y, f.x) normalised.
    struct Case {
        float forward[3];
        float facing[3][4], upright[3][4];
    } cases[] = {
        {{1, 0, 0},
         {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
         {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}},
        {{0.6f, 0, 0.8f},
         {{0, -0.6f, -0.8f, 0}, {1, 0, 0, 0}, {0, -0.8f, 0.6f, 0}},
         {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}},
        // Unnormalised: n = (0, 0.6, -0.8), h = (1, 0).
        {{0, -3, 4},
         {{1, 0, 0, 0}, {0, 0.6f, 0.8f, 0}, {0, -0.8f, 0.6f, 0}},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        ModelViewSet(1, 2, 3, c.forward[0], c.forward[1], c.forward[2]);
        const ModelView* view = ModelViewCurrent();
        EXPECT_EQ(view->position[0], 1);
        EXPECT_EQ(view->position[2], 3);
        ExpectRows(view->facing, c.facing);
        ExpectRows(view->upright, c.upright);
    }
}

// With x and y both 0 the horizontal vector h has no length to normalise, so the rotations of the
// previous view must stay, bit for bit.
TEST_F(MdlView, StraightDownOrUpMovesOnlyThePosition) {
    ModelViewSet(0, 0, 0, 1, 0, 0);
    // This has to be a copy: ModelViewCurrent returns a pointer, and the entry behind it changes
    // with the next ModelViewSet.
    const ModelView before = *ModelViewCurrent();
    for (float z : {1.0f, -1.0f}) {
        ModelViewSet(5, 6, 7, 0, 0, z);
        const ModelView* view = ModelViewCurrent();
        EXPECT_EQ(view->position[0], 5);
        EXPECT_EQ(view->position[1], 6);
        EXPECT_EQ(view->position[2], 7);
        EXPECT_EQ(std::memcmp(view->facing, before.facing, sizeof(before.facing)), 0);
        EXPECT_EQ(std::memcmp(view->upright, before.upright, sizeof(before.upright)), 0);
    }
}

TEST_F(MdlView, PushCopiesPopRestoresAndTheStackIsBounded) {
    EXPECT_EQ(ModelViewCount(), 1u);
    ModelViewSet(1, 1, 1, 1, 0, 0);
    ModelViewPush();
    EXPECT_EQ(ModelViewCurrent()->position[0], 1);
    ModelViewSet(9, 9, 9, 0, 1, 0);
    ModelViewPop();
    EXPECT_EQ(ModelViewCurrent()->position[0], 1);
    // Forward +x gives -1 here, while the popped view along +y would give 0, so this shows that
    // the rotations come back as well as the position.
    EXPECT_FLOAT_EQ(ModelViewCurrent()->upright[0][1], -1);

    // The last level cannot be popped. The fatal pop happens in the death test's child process, so
    // one level remains here and eight pushes make nine, the most the stack takes.
    EXPECT_DEATH(ModelViewPop(), "s_modelView.Count\\(\\)");
    for (u32 i = 0; i < 8; ++i)
        ModelViewPush();
    EXPECT_EQ(ModelViewCount(), 9u);
    EXPECT_DEATH(ModelViewPush(), "MODEL_VIEW_ABUSE");
}

// The switches count instead of toggling: two requests and one release leave 1, so nested callers
// must release as often as they request. The exact values need both counters at 0 on entry. The
// remaining suppression shows that the detail counter moves independently.
TEST_F(MdlView, CountersBalance) {
    ModelSuppressImpostors(true);
    ModelSuppressImpostors(true);
    ModelSuppressImpostors(false);
    EXPECT_EQ(ModelImpostorSuppressCount(), 1);
    ModelForceFullTexDetail(true);
    EXPECT_EQ(ModelFullDetailCount(), 1);
    ModelForceFullTexDetail(false);
    EXPECT_EQ(ModelFullDetailCount(), 0);
    EXPECT_EQ(ModelImpostorSuppressCount(), 1);
}

}  // namespace

}  // namespace MdlPlaceTests

// The recharge clock's pie over a 40 x 40 square, corners written out from the sweep: whole at
// the start, the left half (three triangles from the middle of the bottom edge) halfway,
// nothing once run out or without time, and whole while a recharge has no end.
#include <cmath>
#include <limits>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Kx/Ui/Game/GmClock.h"
#include "Tests/Support/GrFake.h"
#include "gtest/gtest.h"

namespace GmClockTests {

struct ClockVertex {
    float x, y, z;
    u32 color;
    float u, v;
};

std::vector<ClockVertex> VerticesOf(const GmClock* clock) {
    CIGrDynamicSet* set = GrDynamicSetFromHandle(GmClockVertices(clock));
    std::vector<ClockVertex> v(set->GetVertexCount());
    u32 transformed = 0;
    if (!v.empty())
        set->OutputVertices((u32)v.size(), v.data(), set->GetVertexFvf(), 0, nullptr, nullptr, 0, nullptr,
                            &transformed, 0);
    return v;
}

// The points of the triangles after their shared centre (20, 20).
std::vector<float> Rim(const std::vector<ClockVertex>& v) {
    std::vector<float> rim;
    for (size_t i = 0; i < v.size(); i += 3) {
        EXPECT_EQ(v[i].x, 20.0f);
        EXPECT_EQ(v[i].y, 20.0f);
        for (size_t k = i + 1; k < i + 3; ++k)
            rim.insert(rim.end(), {std::round(v[k].x * 1000) / 1000, std::round(v[k].y * 1000) / 1000});
    }
    return rim;
}

class GmClockTest : public ::testing::Test {
protected:
    void SetUp() override { GrDeviceSetDefault(device.Get()); }
    GrFake::ScopedDevice device;
};

TEST_F(GmClockTest, ThePieShrinksClockwiseFromTheTop) {
    GmClock* clock = GmClockCreate(10);
    HGrModel model = GmClockSetRect(clock, {0, 0, 40, 40});
    ASSERT_TRUE(model);
    // Top middle, top right, bottom right, bottom left, top left, top middle again.
    EXPECT_EQ(Rim(VerticesOf(clock)),
              (std::vector<float>{20, 40, 40, 40, 40, 40, 40, 0, 40, 0, 0, 0, 0, 0, 0, 40, 0, 40, 20, 40}));
    const std::vector<ClockVertex> whole = VerticesOf(clock);
    for (const ClockVertex& p : whole) {
        EXPECT_EQ(p.color, 0xFFFFFFFFu);
        EXPECT_EQ((std::vector<float>{p.z, p.u, p.v}), (std::vector<float>{0, 0.5f, 0.5f}));
    }
    EXPECT_TRUE(GmClockAdvance(clock, 5));
    EXPECT_EQ(Rim(VerticesOf(clock)), (std::vector<float>{20, 0, 0, 0, 0, 0, 0, 40, 0, 40, 20, 40}));
    // A quarter more: the top left quarter, from the middle of the left edge.
    EXPECT_TRUE(GmClockAdvance(clock, 2.5f));
    EXPECT_EQ(Rim(VerticesOf(clock)), (std::vector<float>{0, 20, 0, 40, 0, 40, 20, 40}));
    EXPECT_FALSE(GmClockAdvance(clock, 4));
    EXPECT_TRUE(VerticesOf(clock).empty());
    HandleClose(model);
    GmClockDestroy(clock);
}

TEST_F(GmClockTest, NoTimeCoversNothingAndNoEndCoversAll) {
    GmClock* clock = GmClockCreate(0);
    HGrModel model = GmClockSetRect(clock, {0, 0, 40, 40});
    EXPECT_TRUE(VerticesOf(clock).empty());
    const float inf = std::numeric_limits<float>::infinity();
    GmClockSetTime(clock, 0, inf);
    EXPECT_EQ(VerticesOf(clock).size(), 3u * GM_CLOCK_ROWS);
    EXPECT_TRUE(GmClockAdvance(clock, 1000));
    EXPECT_EQ(VerticesOf(clock).size(), 3u * GM_CLOCK_ROWS);
    HandleClose(model);
    GmClockDestroy(clock);
}

TEST_F(GmClockTest, EdgePointsOfEachSide) {
    const FrameRect r{0, 0, 40, 20};
    struct Case {
        u32 side;
        float t, x, y;
    } cases[] = {{0, -1, 0, 30}, {1, 1, 10, 0}, {2, -1, 40, -10}, {3, 0.5f, 25, 20}};
    for (const Case& c : cases) {
        const FrameVec2 p = GmClockEdgePoint(r, c.side, c.t);
        EXPECT_EQ((std::vector<float>{p.x, p.y}), (std::vector<float>{c.x, c.y})) << c.side;
    }
}

}  // namespace GmClockTests

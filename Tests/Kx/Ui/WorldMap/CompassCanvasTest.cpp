// The compass's drawing on the graphics core (the recording device) with the test clock: the
// own line's knots and their batches, a click's ping, received lines replaying knot by knot,
// the pings' limit, a hostile drawing, and the band the lines are drawn as.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassCanvas.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/LogLines.h"

namespace CompassCanvasTests {

u32 s_now = 0;
struct Sent {
    u32 at, lineId;
    std::vector<u32> knots;
};
std::vector<Sent> s_sent;

class CompassCanvasTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        s_now = 100000;
        ExeTimeSetTestSource([] { return s_now; });
        CompassFixture::SetUp();
        s_sent.clear();
        GmUiProcs procs{};
        // The player (agent 7) at the world's origin, the camera looking north.
        procs.avGetFocusAgent = [] { return 7u; };
        procs.avValidate = [](u32 agent) { return agent == 7; };
        procs.avGetPosition = [](u32, f32 out[3]) { out[0] = out[1] = out[2] = 0; };
        procs.camGetViewDir = [](f32 out[3]) { out[0] = 0, out[1] = 1, out[2] = 0; };
        procs.charCompassDraw = [](u32 lineId, u32 count, const u32* knots) {
            s_sent.push_back({s_now, lineId, std::vector<u32>(knots, knots + count)});
        };
        GmSetUiProcs(&procs);
        compass = FrameCreate(root, 0, 13, FrameInputTest::Proc, 0, u"Compass");
        canvas = std::make_unique<CompassCanvas>(rect, compass);
    }
    void TearDown() override {
        canvas.reset();
        CompassFixture::TearDown();
        ExeTimeSetTestSource(nullptr);
    }
    // The clock moves on by ms, then the canvas updates.
    void Step(u32 ms) {
        s_now += ms;
        canvas->Update(centre, north);
    }
    // A knot's word as the character client sends it: x in the low half, y in the high.
    static u32 Knot(i32 x, i32 y) { return (u32)(u16)x | (u32)(u16)y << 16; }

    const CompassRect rect{0, 10, 100, 110};
    const float centre[2] = {0, 0};
    const float north[2] = {0, 1};
    FrameId compass = 0;
    std::unique_ptr<CompassCanvas> canvas;
};

// A drag of one second with a move every 10 ms, the canvas updated with each: a knot at most
// every 25 ms (moves at 30, 60, ... 990 ms) plus the first point's, queued with the first, and
// the last on release: 35 knots, sent in messages of at most 16 as the 250 ms countdown runs
// out (it starts again at 250 less what was left: 240 with updates of 10 ms).
TEST_F(CompassCanvasTest, ADragSendsItsKnotsInBatchesOfAtMostSixteen) {
    const u32 start = s_now;
    canvas->BeginLine(50, 60);
    float x = 50;
    for (u32 t = 10; t <= 1000; t += 10) {
        x = 50 + (float)t * 0.03f;  // eastward, 30 frame units in the second
        s_now += 10;
        canvas->ExtendLine(x, 60);
        canvas->Update(centre, north);
    }
    canvas->EndLine(x, 60);
    for (u32 i = 0; i < 30; ++i)
        Step(10);
    ASSERT_GE(s_sent.size(), 4u);
    u32 knots = 0;
    for (size_t i = 0; i < s_sent.size(); ++i) {
        EXPECT_LE(s_sent[i].knots.size(), 16u);
        EXPECT_EQ(s_sent[i].lineId, 7u) << "own lines take 7 first";
        knots += (u32)s_sent[i].knots.size();
        if (i) {
            const u32 gap = s_sent[i].at - s_sent[i - 1].at;
            EXPECT_GE(gap, 240u);
            EXPECT_LE(gap, 250u);
        }
    }
    EXPECT_EQ(s_sent[0].at - start, 250u);
    EXPECT_EQ(knots, 35u);
    // The first knot is the pressed point (the centre), the last the released one: frame x 80 is
    // 0.3 of the compass east of the centre, 0.3 * 4500 / 0.40625 world units, over 96.
    EXPECT_EQ(s_sent.front().knots.front(), Knot(0, 0));
    EXPECT_EQ(s_sent.back().knots.back(), Knot((i32)std::lround(0.3 * 4500 / 0.40625 / 96), 0));
    EXPECT_EQ(canvas->PendingKnots(), 0u);
}

// A click sends one knot and shows a red ping; its line id goes back to the free ids, behind
// the others: the next line takes 6.
TEST_F(CompassCanvasTest, AClickSendsOneKnotAndShowsARedPing) {
    canvas->BeginLine(60, 60);
    canvas->EndLine(60, 60);
    EXPECT_EQ(canvas->PingCount(), 1u);
    EXPECT_EQ(canvas->PingColor(0), COMPASS_PING_RED);
    Step(250);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].lineId, 7u);
    EXPECT_EQ(s_sent[0].knots, (std::vector<u32>{Knot((i32)std::lround(0.1 * 4500 / 0.40625 / 96), 0)}));
    canvas->BeginLine(40, 60);
    s_now += 30;
    canvas->ExtendLine(45, 60);
    canvas->EndLine(45, 60);
    Step(250);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[1].lineId, 6u);
    EXPECT_EQ(canvas->PingCount(), 1u);
}

// Received knots (10, -5) land at world (960, -480) and appear one every 25 ms: the sixth, 150
// ms after reception, has intensity 0 while 130 ms and still 25 ms ahead, half at 12.5 ms. A
// single knot of a line not known is a red ping.
TEST_F(CompassCanvasTest, ReceivedKnotsLandAt96TimesAndReplayOnePer25Ms) {
    const CompassKnot knots[6] = {{10, -5}, {11, -5}, {12, -5}, {13, -5}, {14, -5}, {15, -5}};
    canvas->AddReceivedLine(3, 1, 6, knots);
    Step(20);
    const TArray<float>& p = canvas->DrawnPoints();
    ASSERT_EQ(p.Count(), 12u);
    EXPECT_NEAR(p[0], (960 * COMPASS_WORLD_SCALE + 0.5f) * 100, 1e-3);
    EXPECT_NEAR(p[1], (-480 * COMPASS_WORLD_SCALE + 0.5f) * 100, 1e-3);
    struct Case {
        u32 msAfter;
        float sixth;
    } cases[] = {{20, 0}, {125, 0}, {137, 0.48f}, {150, 1}};
    const u32 received = s_now - 20;
    for (const Case& c : cases) {
        s_now = received + c.msAfter - 1;
        Step(1);
        EXPECT_NEAR(canvas->DrawnIntensities()[5], c.sixth, 0.01) << c.msAfter << " ms";
    }
    // Three points a segment between them: 2 (6 + 3 * 5) vertices.
    EXPECT_EQ(canvas->VertexCount(), 42u);
    const CompassKnot one[1] = {{2, 2}};
    canvas->AddReceivedLine(4, 9, 1, one);
    EXPECT_EQ(canvas->PingCount(), 1u);
    // The line fades out within five seconds of reception.
    Step(5100);
    EXPECT_EQ(canvas->DrawnPoints().Count(), 0u);
    EXPECT_EQ(canvas->PingCount(), 0u);
}

TEST_F(CompassCanvasTest, TheNinthPingIsRefusedAndPingsEndAfterThreeSeconds) {
    const float at[2] = {100, 200};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_TRUE(canvas->StartPing(at, 0xff00ff00)) << i;
    EXPECT_FALSE(canvas->StartPing(at, 0xff00ff00));
    EXPECT_EQ(canvas->PingCount(), 8u);
    Step(2900);
    EXPECT_EQ(canvas->PingCount(), 8u);
    Step(200);
    EXPECT_EQ(canvas->PingCount(), 0u);
}

// Another member's drawing of more knots than a message holds is cut to 16 (logged once);
// knots at the ends of the 32-bit range stay finite points on the rim.
TEST_F(CompassCanvasTest, AReceivedDrawingIsCutToSixteenKnotsAndStaysFinite) {
    std::vector<CompassKnot> knots(20);
    for (u32 i = 0; i < 20; ++i)
        knots[i] = {i % 2 ? INT_MAX : INT_MIN, (i32)i * 1000};
    TestSupport::LogLines log;
    canvas->AddReceivedLine(5, 2, 20, knots.data());
    EXPECT_EQ(log.Count("is cut to 16"), 1u);
    s_now += 1000;
    canvas->Update(centre, north);
    const TArray<float>& p = canvas->DrawnPoints();
    ASSERT_EQ(p.Count(), 32u);
    for (u32 i = 0; i < p.Count(); i += 2) {
        ASSERT_TRUE(std::isfinite(p[i]) && std::isfinite(p[i + 1])) << i;
        // On the 0.375 rim around the middle (50, 50).
        EXPECT_NEAR(std::hypot(p[i] - 50, p[i + 1] - 50), 37.5, 0.01) << i;
    }
}

}  // namespace CompassCanvasTests

// The page-turning book's animator: the spring against a double-precision transcription of its
// formula, corner clicks and drags that complete or fall back with their sounds, go-tos and
// the contents' jump of at most three turns, presses ignored during a turn, a one-page book
// that never turns, and the turning sheet's halves and shadows near the book's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Kx/Ui/Social/Book/BkPageTurn.h"

namespace {

std::vector<u32> s_sounds;
void Sound(u32 file) {
    s_sounds.push_back(file);
}

// The spring written out again in double precision.
struct Spring {
    double smooth, position, target, velocity;
    void Step(double dt) {
        if (target == position)
            return;
        const double omega = 2 / smooth, x = omega * dt;
        const double e = 1 / (1 + x + 0.5 * x * x + x * x * x / 6);
        const double change = position - target, temp = (velocity + omega * change) * dt;
        velocity = (velocity - omega * temp) * e;
        position = target + (change + temp) * e;
        if (std::fabs(position - target) < 1)
            position = target;
    }
};

BkPageTurn Book(u32 pages, u32 page) {
    BkPageTurn t;
    t.pageCount = pages;
    BkPageTurnGoTo(t, page, true, Sound);
    return t;
}

// Runs the animator at 60 updates a second until it is idle (at most ten seconds).
void Settle(BkPageTurn& t) {
    for (int i = 0; i < 600 && !BkPageTurnIsIdle(t); ++i)
        BkPageTurnUpdate(t, 1.0f / 60, Sound);
}

class BkPageTurnTest : public ::testing::Test {
protected:
    BkPageTurnTest() { s_sounds.clear(); }
};

}  // namespace

TEST_F(BkPageTurnTest, TheSpringFollowsItsFormula) {
    struct Case {
        float smooth, from, to, velocity;
    } cases[] = {{0.1f, 512, 0, 0}, {0.15f, 512, 300, 0}, {0.15f, 0, 512, -40}, {1.0f, 1, 0, 0}};
    for (const Case& c : cases) {
        BkPageTurn t;
        t.pageCount = 2;
        t.pageFront = t.pageTarget = 0;
        t.smoothTime = c.smooth;
        t.position = c.from;
        t.target = c.to;
        t.velocity = c.velocity;
        Spring d{c.smooth, c.from, c.to, c.velocity};
        for (int step = 0; step < 60; ++step) {
            BkPageTurnUpdate(t, 1.0f / 60, Sound);
            d.Step(1.0 / 60);
            ASSERT_NEAR(t.position, d.position, 1e-4 * std::max(1.0, std::fabs(d.position)))
                << c.from << " step " << step;
        }
        EXPECT_EQ(t.position, t.target);  // landed within the second
    }
}

TEST_F(BkPageTurnTest, ACornerClickTurnsForwardAndASlowOrShortDragFallsBack) {
    BkPageTurn t = Book(5, 0);
    // The lower right corner, pressed and released at once.
    ASSERT_TRUE(BkPageTurnPress(t, 500, 10, 1000));
    EXPECT_EQ(t.turningPage, 1);
    BkPageTurnRelease(t, 500, 10, 1100, Sound);
    EXPECT_EQ(s_sounds, std::vector<u32>{BK_SOUND_TURN});
    Settle(t);
    EXPECT_EQ(t.pageFront, 1);
    EXPECT_EQ(t.turningPage, -1);

    // A drag from the right half released at x = 340, short of the pull: the page falls back.
    s_sounds.clear();
    ASSERT_TRUE(BkPageTurnPress(t, 400, 200, 5000));
    BkPageTurnMove(t, 340);
    EXPECT_EQ(t.target, 340);
    BkPageTurnRelease(t, 340, 200, 5200, Sound);
    EXPECT_EQ(s_sounds, std::vector<u32>{BK_SOUND_FALL_BACK});
    EXPECT_EQ(t.target, BK_BOOK_WIDTH);
    Settle(t);
    EXPECT_EQ(t.pageFront, 1);

    // Pulled past the threshold it turns, but a release after a second sounds as a fall-back.
    s_sounds.clear();
    ASSERT_TRUE(BkPageTurnPress(t, 400, 200, 8000));
    BkPageTurnMove(t, 300);
    BkPageTurnRelease(t, 300, 200, 9500, Sound);
    EXPECT_EQ(s_sounds, std::vector<u32>{BK_SOUND_FALL_BACK});
    Settle(t);
    EXPECT_EQ(t.pageFront, 2);

    // Backward from the upper left corner.
    s_sounds.clear();
    ASSERT_TRUE(BkPageTurnPress(t, 10, 440, 12000));
    EXPECT_EQ(t.direction, (u32)BK_TURN_BACKWARD);
    BkPageTurnRelease(t, 10, 440, 12050, Sound);
    Settle(t);
    EXPECT_EQ(t.pageFront, 1);
    EXPECT_EQ(s_sounds, std::vector<u32>{BK_SOUND_TURN});
}

TEST_F(BkPageTurnTest, TheContentsFromPage12ShowsPage3AndTurnsThreePagesWithOneSound) {
    BkPageTurn t = Book(20, 12);
    BkPageTurnJump(t, 0, Sound);
    EXPECT_EQ(t.pageFront, 3);
    EXPECT_EQ(t.pageTarget, 0);
    EXPECT_EQ(t.turningPage, 2);
    std::vector<i32> turned;
    for (int i = 0; i < 600 && !BkPageTurnIsIdle(t); ++i) {
        if (turned.empty() || turned.back() != t.turningPage)
            turned.push_back(t.turningPage);
        BkPageTurnUpdate(t, 1.0f / 60, Sound);
    }
    EXPECT_EQ(t.pageFront, 0);
    EXPECT_EQ(turned, (std::vector<i32>{2, 1, 0}));
    EXPECT_EQ(s_sounds, std::vector<u32>{BK_SOUND_RUN});
    // Two pages away: each step has its page sound.
    s_sounds.clear();
    BkPageTurnJump(t, 2, Sound);
    Settle(t);
    EXPECT_EQ(t.pageFront, 2);
    EXPECT_EQ(s_sounds, (std::vector<u32>{BK_SOUND_TURN, BK_SOUND_TURN}));
}

TEST_F(BkPageTurnTest, PressesDuringATurnAreIgnoredAndAOnePageBookNeverTurns) {
    BkPageTurn t = Book(5, 0);
    BkPageTurnGoTo(t, 2, false, Sound);
    BkPageTurnUpdate(t, 1.0f / 60, Sound);
    EXPECT_FALSE(BkPageTurnPress(t, 500, 10, 0));
    // A go-to while the spring moves continues from where the edge is.
    const float at = t.position;
    BkPageTurnGoTo(t, 4, false, Sound);
    EXPECT_EQ(t.position, at);
    Settle(t);
    EXPECT_EQ(t.pageFront, 4);
    EXPECT_FALSE(BkPageTurnPress(t, 500, 10, 0));   // forward on the last page
    EXPECT_FALSE(BkPageTurnPress(t, 300, 460, 0));  // above the book

    BkPageTurn one = Book(1, 0);
    for (float x : {10.0f, 100.0f, 300.0f, 500.0f})
        for (float y : {10.0f, 200.0f, 440.0f})
            EXPECT_FALSE(BkPageTurnPress(one, x, y, 0)) << x << ", " << y;
    BkPageTurnGoTo(one, 1, false, Sound);  // past the book: logged and ignored
    EXPECT_EQ(one.pageTarget, 0);
}

TEST_F(BkPageTurnTest, TheZonesAreTheCornersThenTheHalves) {
    struct Case {
        float x, y;
        u32 zone;
    } cases[] = {{0, 0, 0},       {63.9f, 63.9f, 0}, {64, 10, 4},   {448, 0, 1},
                 {511.9f, 63, 1}, {10, 386, 2},      {500, 449, 3}, {255.9f, 200, 4},
                 {256, 200, 5},   {512, 200, 6},     {100, 450, 6}, {-1, 10, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(BkPageHitTest(c.x, c.y), c.zone) << c.x << ", " << c.y;
}

TEST_F(BkPageTurnTest, TheTurningSheetNearTheEdge) {
    const BkSheetLayout at490 = BkSheetPlaceTurning(490, BK_TURN_FORWARD);
    EXPECT_TRUE(at490.shown);
    EXPECT_FLOAT_EQ(at490.width, 11);
    EXPECT_FLOAT_EQ(at490.leftX, 490.5f);
    EXPECT_FLOAT_EQ(at490.rightX, 501);
    EXPECT_FLOAT_EQ(at490.rightOffset, 11 - 256);
    EXPECT_FLOAT_EQ(at490.opacity, (512.0f - 510) / 64);
    EXPECT_FLOAT_EQ(at490.stripWidth, 11);
    EXPECT_FLOAT_EQ(at490.firstStripX, 501 - 11 + 0.5f);
    EXPECT_FLOAT_EQ(at490.secondStripX, 500.5f);
    EXPECT_EQ(at490.mirror, 1u);
    EXPECT_FALSE(BkSheetPlaceTurning(500, BK_TURN_FORWARD).shown);  // halves 6 wide
    // Backward the sheet grows from the left edge; in the middle the shadows are full.
    const BkSheetLayout back = BkSheetPlaceTurning(300, BK_TURN_BACKWARD);
    EXPECT_TRUE(back.shown);
    EXPECT_FLOAT_EQ(back.width, 150);
    EXPECT_FLOAT_EQ(back.leftX, 0.5f);
    EXPECT_FLOAT_EQ(back.rightX, 150);
    EXPECT_FLOAT_EQ(back.opacity, 1);
    EXPECT_FLOAT_EQ(back.stripWidth, 128);
    EXPECT_EQ(back.mirror, 0u);
    EXPECT_FLOAT_EQ(BkSheetPlaceTurning(40, BK_TURN_BACKWARD).opacity, (40.0f - 20) / 64);
    EXPECT_FALSE(BkSheetPlaceTurning(256, BK_TURN_NONE).shown);
}

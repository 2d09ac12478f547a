/*
 * Checks how a frame's anchors, size, scroll offset, borders and margins turn into rectangles,
 * messages and mapped points. Placement tests create children under a 400 x 300 parent, set a
 * position and size, run FrameLayoutPass, and only then read the rectangle, because setting it
 * merely records the request that the pass settles. Children are placed relative to the parent
 * while the results are in root coordinates, so the expected numbers carry the parent's origin of
 * (100, 50). The y axis points up: y0 is the bottom edge and y1 the top. Popups are held to the
 * 1024 x 768 screen instead.
 */
#include <cmath>

#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrRectTests {

using namespace FrameTest;

namespace {

// Compares the four edges within 0.001 and goes on after a mismatch, so one failure shows each
// wrong edge. The margin test also passes x, y, width and height through the same four fields.
void ExpectRect(const FrameRect& r, float x0, float y0, float x1, float y1, const char* what = "") {
    EXPECT_NEAR(r.x0, x0, 1e-3) << what;
    EXPECT_NEAR(r.y0, y0, 1e-3) << what;
    EXPECT_NEAR(r.x1, x1, 1e-3) << what;
    EXPECT_NEAR(r.y1, y1, 1e-3) << what;
}

}  // namespace

class FramePlace : public FrameFixture {
protected:
    // A 400 x 300 parent at (100, 50) of the root.
    FrameId Parent() {
        FrameId p = Child(root);
        FrameSetRect(p, {100, 50}, {400, 300});
        // Settles the parent first, so that children placed later are measured against a real 400
        // x 300 area.
        FrameLayoutPass();
        return p;
    }
};

// The wanted values are distances from the anchored edges for position (10, 20) and size (100,
// 50). From left and bottom they are 10, 20, 110, 70; from right and top 400 - 10 = 390, 300 - 20
// = 280, 290 and 230. Without anchors they count outward from the centre (200, 150): 200 - 10 =
// 190 to the left edge, 110 - 200 = -90 to the right edge. With all four anchors each edge has its
// own inset.
TEST_F(FramePlace, PlacementsFromPositionAndSize) {
    struct Case {
        u32 anchors;
        FramePlacement want;
    };
    const Case cases[] = {
        {ANCHOR_LEFT | ANCHOR_BOTTOM, {6, 10, 20, 110, 70}},
        {ANCHOR_RIGHT | ANCHOR_TOP, {0x18, 390, 280, 290, 230}},
        {0, {0, 190, 130, -90, -80}},
        {ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | ANCHOR_TOP, {0x1e, 10, 20, 290, 230}},
    };
    FrameId p = Parent();
    for (const Case& c : cases) {
        FrameId f = Child(p);
        FrameSetRectAnchored(f, {10, 20}, {100, 50}, c.anchors);
        FramePlacement got;
        FrameGetPosition(f, &got);
        EXPECT_EQ(got.anchorFlags, c.want.anchorFlags);
        EXPECT_FLOAT_EQ(got.x1, c.want.x1);
        EXPECT_FLOAT_EQ(got.y1, c.want.y1);
        EXPECT_FLOAT_EQ(got.x2, c.want.x2);
        EXPECT_FLOAT_EQ(got.y2, c.want.y2);
        FrameLayoutPass();
        ExpectRect(FrameGetRect(f), 110, 70, 210, 120, "same rectangle for every anchoring");
        FrameVec2 pos, size, ps;
        // The third output is the parent's size, hence the 300 below.
        FrameGetMetrics(f, &pos, &size, &ps, nullptr);
        EXPECT_FLOAT_EQ(pos.x, 10);
        EXPECT_FLOAT_EQ(ps.y, 300);
    }
}

// Resizes a 100 x 50 frame to 40 x 10. Anchored right and top, it keeps x1 = 110 and y1 = 70, so
// x0 becomes 70 and y0 60. Anchored on all sides, its size belongs to the parent and the call
// changes nothing.
TEST_F(FramePlace, SetSizeKeepsTheAnchoredEdges) {
    FrameId p = Parent();
    struct Case {
        u32 anchors;
        FrameRect want;  // relative to the parent
    };
    const Case cases[] = {
        {ANCHOR_LEFT | ANCHOR_BOTTOM, {10, 20, 50, 30}},
        {ANCHOR_RIGHT | ANCHOR_TOP, {70, 60, 110, 70}},
        {0, {40, 40, 80, 50}},                                                 // centre kept
        {ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | ANCHOR_TOP, {10, 20, 110, 70}},  // unchanged
    };
    for (const Case& c : cases) {
        FrameId f = Child(p);
        FrameSetRectAnchored(f, {10, 20}, {100, 50}, c.anchors);
        FrameSetSize(f, {40, 10});
        FrameLayoutPass();
        FrameRect r = FrameGetRect(f);
        // Takes the parent's origin off again, since the table is relative to the parent.
        ExpectRect(FrameRect{r.x0 - 100, r.y0 - 50, r.x1 - 100, r.y1 - 50}, c.want.x0, c.want.y0, c.want.x1, c.want.y1);
    }
    FrameId f = Child(p);
    FrameSetRect(f, {0, 0}, {10, 10});
    FrameSetWidth(f, -5);
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(FrameGetRect(f).x1 - FrameGetRect(f).x0, 1) << "a negative size becomes 1";
}

TEST_F(FramePlace, MessagesTheToleranceAndClientBorder) {
    FrameId p = Parent();
    FrameId f = Child(p);
    E().borders[f] = FrameRect{1, 2, 3, 4};
    FrameSetRect(f, {10, 10}, {50, 40});
    // Drops what creation and setup logged, so the counts below belong to one layout pass.
    E().log.clear();
    FrameLayoutPass();
    auto changed = Of(FRAME_MSG_RECT_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    ASSERT_EQ(Of(FRAME_MSG_LAYOUT).size(), 1u);
    // The border is left, bottom, right, top: the frame 110, 60, 160, 100 loses 1, 2, 3 and 4,
    // which gives 111, 62, 157, 96.
    ExpectRect(FrameGetClientRect(f), 111, 62, 157, 96);
    E().log.clear();
    FrameSetRect(f, {10.05f, 10}, {50, 40});
    FrameLayoutPass();
    EXPECT_TRUE(Of(FRAME_MSG_RECT_CHANGED).empty()) << "moves below 0.1 units are not reported";
    // A shift of about half a unit is over the tolerance, so it is reported.
    FrameSetRect(f, {10.5f, 10}, {50, 40});
    FrameLayoutPass();
    EXPECT_EQ(Of(FRAME_MSG_RECT_CHANGED).size(), 1u);
    EXPECT_TRUE(Of(FRAME_MSG_LAYOUT).empty()) << "moved, not resized";
    // A frame moved out of its parent's visible area is clipped.
    FrameSetRect(f, {1000, 10}, {50, 40});
    FrameLayoutPass();
    // The frame now starts at x = 1100, past the 1024 wide visible area. The parent's own right
    // edge at 500 is not the limit.
    EXPECT_TRUE(FrameGetState(f) & FRAME_STATE_CLIPPED);
    EXPECT_FALSE(FrameIsVisible(f));
}

// The first popup would end at (1100, 800), so it moves back by 76 and 32. The second is 2000 wide
// and is cut to 1024, while its height fits and it only moves up by 20. The modal one lands at
// (1024 - 100) / 2 = 462 and (768 - 60) / 2 = 354, whatever position it asked for.
TEST_F(FramePlace, PopupsStayOnTheScreen) {
    FrameId a = Child(root, 0, FRAME_STYLE_POPUP);
    FrameSetRect(a, {1000, 700}, {100, 100});
    FrameId b = Child(root, 0, FRAME_STYLE_POPUP);
    FrameSetRect(b, {-50, -20}, {2000, 100});
    FrameId m = Child(root, 0, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
    FrameSetRect(m, {0, 0}, {100, 60});
    FrameLayoutPass();
    ExpectRect(FrameGetRect(a), 924, 668, 1024, 768, "shifted back");
    ExpectRect(FrameGetRect(b), 0, 0, 1024, 100, "larger than the screen: clipped");
    ExpectRect(FrameGetRect(m), 462, 354, 562, 414, "modal popups are centred");
}

// The visible area a frame's client layers and models are drawn in: an ordinary frame's is its
// parent's; a popup's the whole screen; a frame that draws models of its own sees its client
// area within its parent's visible area, or within the screen when it is a popup too (a window's
// content in a floating dialog: its models must not cover the whole screen).
TEST_F(FramePlace, AFrameThatDrawsModelsSeesOnlyItsClientArea) {
    struct Case {
        const char* what;
        bool inParent;
        u32 style;
        float x0, y0, x1, y1;
    };
    // The third case is the parent's (100, 50) plus (10, 10), with size 50 x 40. The popups are
    // made under the root, so their numbers have no parent offset.
    const Case cases[] = {
        {"an ordinary frame", true, 0, 0, 0, 1024, 768},
        {"a popup", false, FRAME_STYLE_POPUP, 0, 0, 1024, 768},
        {"a frame with models", true, FRAME_STYLE_MODEL_RENDER, 110, 60, 160, 100},
        {"a popup with models", false, FRAME_STYLE_POPUP | FRAME_STYLE_MODEL_RENDER, 10, 10, 60, 50},
    };
    const FrameId p = Parent();
    for (const Case& c : cases) {
        const FrameId f = Child(c.inParent ? p : root, 0, c.style);
        FrameSetRect(f, {10, 10}, {50, 40});
        FrameLayoutPass();
        ExpectRect(FrameGetVisibleRect(f), c.x0, c.y0, c.x1, c.y1, c.what);
        FrameDestroy(f);
    }
    // A popup with models inside a parent (the parent's client at (100, 50)): its own client.
    const FrameId f = Child(p, 0, FRAME_STYLE_POPUP | FRAME_STYLE_MODEL_RENDER);
    FrameSetRect(f, {10, 10}, {50, 40});
    FrameLayoutPass();
    const FrameRect client = FrameGetClientRect(f);
    // Without this the next check would also pass if both rectangles were the whole screen.
    EXPECT_LT(client.x1 - client.x0, 1024);
    ExpectRect(FrameGetVisibleRect(f), client.x0, client.y0, client.x1, client.y1, "a popup with models in a parent");
}

// Each of the four frames asks for zero size and gets it from a different source: a measure
// answer, a layout item, the minimum size, or a measure answer hung from the top edge.
TEST_F(FramePlace, ZeroSizesComeFromMeasureThenLayoutItemsThenMinimum) {
    FrameId p = Parent();
    FrameId measured = Child(p), items = Child(p), minimum = Child(p), hanging = Child(p);
    E().desired[measured] = {70, 30};
    FrameSetRect(measured, {5, 5}, {0, 0});
    // Answers (0, 0): the anchor layout's size.
    FrameId inner = Child(items, 1);
    E().desired[inner] = {40, 20};
    // The 1 is the child id inner was created with, which ties the item to that child.
    FrameAddLayoutItem(items, 1, FrameLayoutFlag::LEFT, FRAME_LAYOUT_PREVIOUS);
    FrameSetRect(items, {5, 5}, {0, 0});
    FrameSetRect(minimum, {5, 5}, {0, 0});
    FrameSetMinSize(minimum, 12, 70000);
    // Top-anchored with zero height: hangs down from the top edge.
    FrameSetRectAnchored(hanging, {0, 300}, {0, 0}, ANCHOR_LEFT | ANCHOR_TOP);
    E().desired[hanging] = {20, 10};
    FrameLayoutPass();
    ExpectRect(FrameGetRect(measured), 105, 55, 175, 85);
    ExpectRect(FrameGetRect(items), 105, 55, 145, 75);
    ExpectRect(FrameGetRect(minimum), 105, 55, 117, 55 + 65535, "the minimum clamps to 16 bits");
    // The top edge stays at 50 + 300 = 350 and the measured height of 10 goes downward, to 340.
    ExpectRect(FrameGetRect(hanging), 100, 340, 120, 350);
    i32 w, h;
    // Limits are clamped to 0..65535 as well: -3 becomes 0 and 1 << 20 becomes 65535.
    FrameSetMaxSize(minimum, -3, 1 << 20);
    FrameGetMaxSize(minimum, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 65535);
}

TEST_F(FramePlace, ScrollOffsetsMoveChildrenBeyond16Bits) {
    FrameId p = Parent();
    FrameId c = Child(p);
    FrameSetRect(c, {0, 0}, {10, 10});
    // The offset is past the signed 16-bit range, and its fraction is dropped: the child ends at
    // 50 - 40000, not 0.4 lower.
    FrameSetScrollOffset(p, {0, -40000.4f});
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(FrameGetRect(c).y0, 50 - 40000);
    EXPECT_TRUE(FrameGetState(p) & FRAME_STATE_SCROLLED);
}

// Pixel size is the inverse of the scale, and the root is the window multiplied by it: 800 x 600
// at scale 0.9 gives about 888.9 x 666.7. Interface step -1 multiplies in another 0.9. At 640 x
// 480 the pixel size falls back to 1 and the root is held at 792 wide, with 594 high keeping the
// 4:3 shape.
TEST_F(FramePlace, UiScaleFromTheWindowSize) {
    struct Case {
        u32 w, h;
        i32 step;
        float pixel, rootW, rootH;
    };
    const float c9 = 0.9f;  // interface step -1
    const Case cases[] = {
        {1024, 768, 0, 1.0f, 1024, 768},
        {1000, 700, 0, 1 / 0.9f, 1000 / 0.9f, 700 / 0.9f},
        {800, 600, 0, 1 / 0.9f, 800 / 0.9f, 600 / 0.9f},
        {792, 536, 0, 1 / 0.9f, 792 / 0.9f, 536 / 0.9f},
        {800, 600, -1, 1 / (c9 * 0.9f), 800 / (c9 * 0.9f), 600 / (c9 * 0.9f)},
        {640, 480, 0, 1.0f, 792, 594},
        {640, 480, -1, 1 / c9, 792 / c9, 594 / c9},
        {1920, 1080, 2, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        FrameSetInterfaceSize(c.step);
        FrameSetUiSize(c.w, c.h);
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 1e-5) << c.w << "x" << c.h << " step " << c.step;
        EXPECT_NEAR(FrameGetRootSize().x, c.rootW, 0.05) << c.w;
        EXPECT_NEAR(FrameGetRootSize().y, c.rootH, 0.05) << c.h;
    }
    EXPECT_NEAR(FrameGetTextScale(), 1.0f, 0);
    // The step outlives a size change, so the last case's step 2 has to be undone here.
    FrameSetInterfaceSize(0);
    FrameRegisterBroadcast(root, FRAME_MSG_UI_RESIZED);
    E().log.clear();
    FrameSetUiSize(1000, 700);
    FrameSetUiSize(1000, 700);
    FrameSetUiSize(1024, 768);
    // The repeated 1000 x 700 changes nothing and sends nothing, so three calls give two messages.
    EXPECT_EQ(Of(FRAME_MSG_UI_RESIZED).size(), 2u);
}

// Low edges go down and high edges up, so a snapped rectangle still covers the original. A single
// coordinate goes up: 10.2 becomes 11.
TEST_F(FramePlace, SnappingIsOutwardForRectangles) {
    FrameRect r = FrameSnapRectToPixel({10.5f, 20.5f, 30.5f, 40.5f});
    ExpectRect(r, 10, 20, 31, 41);
    ExpectRect(FrameSnapRectToPixel({10.995f, 20, 30.005f, 40}), 11, 20, 30, 40, "0.01-pixel tolerance");
    EXPECT_FLOAT_EQ(FrameSnapToPixel(10.2f), 11);
    EXPECT_FLOAT_EQ(FrameSnapPointToPixel({10.4f, 10.6f}).y, 11);
    FrameSetUiSize(1000, 700);
    float p = FrameGetPixelSize();
    // The grid is whole pixels, not whole units: 0.5 pixel goes down to 0 and 2.5 up to 3, each
    // times the pixel size.
    ExpectRect(FrameSnapRectToPixel({0.5f * p, 0, 2.5f * p, p}), 0, 0, 3 * p, p);
}

TEST_F(FramePlace, HitTestAsksTheFrameAndMapsPoints) {
    FrameId p = Parent();
    FrameId f = Child(p);
    FrameSetRect(f, {10, 10}, {20, 20});
    FrameLayoutPass();
    EXPECT_EQ(FrameHitTest(f, {115, 65}), 1u);
    // The frame covers 110 to 130, with the high edge excluded, so neighbours that touch never
    // both claim a point.
    EXPECT_EQ(FrameHitTest(f, {130, 65}), 0u) << "x1 is outside";
    E().handlers[f] = [](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
        if (h.msgId == FRAME_MSG_HIT_TEST_FRAME)
            *reinterpret_cast<FrameMsgHitTest*>(w)->result = 1;
        return 0;
    };
    EXPECT_EQ(FrameHitTest(f, {200, 65}), 1u) << "a frame may claim points outside";
    EXPECT_EQ(FrameHitTest(f, {1100, 65}), 0u) << "but not outside its parent's visible area";
    FrameVec2 m = FrameMapPoint(f, {1, 2}, 0);
    EXPECT_FLOAT_EQ(m.x, 111);
    EXPECT_FLOAT_EQ(m.y, 62);
    // Normalized coordinates run from -1 to 1 over the client area: in 20 x 20, (0, 1) is the
    // middle of the top edge, (10, 20).
    FrameVec2 n = FrameMapFromNormalized(f, {0, 1});
    EXPECT_FLOAT_EQ(n.x, 10);
    EXPECT_FLOAT_EQ(n.y, 20);
    CFrame* rec = FrameFromId(f);
    // (115, 70) less the client origin (110, 60) is (5, 10), and 5 / 20 * 2 - 1 gives the
    // normalized -0.5.
    FrameVec2 local = FrameMapToClient(rec, {115, 70});
    FrameVec2 back = FrameMapFromClient(rec, local);
    FrameVec2 unit = FrameMapToNormalized(rec, local);
    EXPECT_FLOAT_EQ(local.x, 5);
    EXPECT_FLOAT_EQ(back.y, 70);
    EXPECT_FLOAT_EQ(unit.x, -0.5f);
    EXPECT_FLOAT_EQ(unit.y, 0);
    // Top-left origins for the non-client drags: y measured downward from the parent's top.
    FrameVec2 tl = FrameOriginFromTopLeft(rec);
    EXPECT_FLOAT_EQ(tl.x, 10);
    // The frame's top edge is 10 + 20 = 30 above the parent's bottom, which is 270 below its top.
    EXPECT_FLOAT_EQ(tl.y, 300 - 30);
    FrameMoveFromTopLeft(rec, {20, 40});
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(FrameOriginFromTopLeft(rec).x, 20);
    EXPECT_FLOAT_EQ(FrameOriginFromTopLeft(rec).y, 40);
    EXPECT_FLOAT_EQ(FrameGetRect(f).x1 - FrameGetRect(f).x0, 20) << "the size is kept";
}

// The frame measures 30 x 20 in a 100 x 50 area. CONSUME takes the used strip from the side the
// frame sits on: at the right, x1 drops to 70. A centred frame takes nothing, and a filled width
// collapses both sides to the middle, 50. The mask then bounds the measured size: AT_LEAST 25
// raises the height 20 to 25, AT_MOST 25 leaves it at 20.
TEST_F(FramePlace, MarginsPlaceMeasureAndShrink) {
    using namespace FrameMargin;
    FrameId p = Parent();
    FrameId f = Child(p);
    E().desired[f] = {30, 20};
    struct Case {
        u32 flags;
        u32 mask;
        float w, h;
        FrameRect want;        // x, y, width, height
        FrameRect marginsOut;  // what is left
    };
    const Case cases[] = {
        {LEFT | BOTTOM, 0, 0, 0, {0, 0, 30, 20}, {0, 0, 100, 50}},
        {RIGHT | TOP | CONSUME_H, 0, 0, 0, {70, 30, 30, 20}, {0, 0, 70, 50}},
        {CENTER | CONSUME_V, 0, 0, 0, {35, 15, 30, 20}, {0, 0, 100, 50}},
        {LEFT | BOTTOM | CONSUME_V, 0, 0, 0, {0, 0, 30, 20}, {0, 20, 100, 50}},
        {TOP | FILL_H | CONSUME_H, 0, 0, 0, {0, 30, 100, 20}, {50, 0, 50, 50}},
        {FILL_H | FILL_V, 0, 0, 0, {0, 0, 100, 50}, {0, 0, 100, 50}},
        {LEFT | BOTTOM, FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_AT_LEAST, 12, 25, {0, 0, 12, 25},
         {0, 0, 100, 50}},
        {LEFT | BOTTOM, FrameMarginsParams::WIDTH_AT_MOST | FrameMarginsParams::HEIGHT_AT_MOST, 12, 25,
         {0, 0, 12, 20}, {0, 0, 100, 50}},
        {LEFT | BOTTOM, FrameMarginsParams::WIDTH_AT_LEAST | FrameMarginsParams::HEIGHT_EXACT, 40, 5, {0, 0, 40, 5},
         {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        // The call shrinks the margins in place, so each case starts from a fresh area.
        FrameRect margins{0, 0, 100, 50};
        FrameMarginsParams params{c.mask, c.w, c.h, 0, 0, 0, 0};
        FramePlaceInMargins(f, c.flags, &margins, &params);
        ExpectRect(FrameRect{params.x, params.y, params.resultWidth, params.resultHeight}, c.want.x0, c.want.y0,
                   c.want.x1, c.want.y1, "placed");
        ExpectRect(margins, c.marginsOut.x0, c.marginsOut.y0, c.marginsOut.x1, c.marginsOut.y1, "margins");
    }
    FrameLayoutPass();
    FrameRect margins{0, 0, 100, 50};
    FrameVec2 occupied{5, 5};
    FrameMarginsParams params{};
    FrameMeasureInMargins(f, LEFT | BOTTOM | CONSUME_H, &margins, &occupied, &params);
    // Widths add up along the consumed direction, 5 + 30. Across it the larger value counts,
    // max(5, 20).
    EXPECT_FLOAT_EQ(occupied.x, 35);
    EXPECT_FLOAT_EQ(occupied.y, 20);
    // Shrinking never crosses the edges; Inset counts what went.
    FrameRect m{0, 0, 10, 10};
    FrameVec2 taken{0, 0};
    FrameMarginsInset(4, LEFT | TOP, &m, &taken);
    ExpectRect(m, 4, 0, 10, 6);
    EXPECT_FLOAT_EQ(taken.x, 4);
    // From 4, 0, 10, 6 the right edge stops at x0 = 4 and the bottom edge at y1 = 6, leaving an
    // empty but ordered rectangle.
    FrameMarginsShrink(100, RIGHT | BOTTOM, &m);
    ExpectRect(m, 4, 6, 4, 6);
    // The flags must name a placement in both directions; lacking either one is fatal.
    ExpectFatal([&] { FramePlaceInMargins(f, BOTTOM, &margins, &params); }, "No horizontal placement flags");
    ExpectFatal([&] { FramePlaceInMargins(f, LEFT, &margins, &params); }, "No vertical placement flags");
}

}  // namespace FrRectTests

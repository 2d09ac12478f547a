/*
 * Checks the layout that places children by zones of their host or beside a sibling. Host builds a
 * 200 by 100 frame whose children have known measured sizes, and sets up the font that the gap
 * depends on; tests add layout items, then run a layout pass and read rectangles, or measure the
 * host directly.
 */
#include "Engine/Frame/FrText.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrLayoutItemsTests {

using namespace FrameTest;
using namespace FrameLayoutFlag;

class FrameLayoutItems : public FrameFixture {
protected:
    // A 200 x 100 frame with children 1..n of the given measured sizes.
    FrameId Host(std::initializer_list<FrameVec2> sizes) {
        FrameId host = Child(root);
        FrameSetRect(host, {0, 0}, {200, 100});
        u32 id = 1;
        for (FrameVec2 s : sizes)
            E().desired[Child(host, id++)] = s;
        // The gap is one line of text style 0: a font slot 5 pixels high (pixel size 1).
        FrameFontReset();
        const u32 extents[2] = {5, 5};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        return host;
    }
    FrameRect RectOf(FrameId host, u32 childId) { return FrameGetRect(FrameGetChild(host, childId)); }
};

TEST_F(FrameLayoutItems, ZonesAndAttachedItems) {
    struct Item {
        u32 child, flags, sibling;
    };
    struct Case {
        std::vector<Item> items;
        u32 child;
        FrameRect want;
    };
    // Child 1 is 40 by 20 and child 2 is 30 by 10. In the third case child 1 spans 160 to 200;
    // child 2 ends a gap of 5 before it, at 155, and is centred on it in height, 45 to 55. In the
    // last two cases FILL_WIDTH stretches child 2 to the host's edge at 200, while SIBLING_SIZE
    // keeps its width of 30 and takes the height of 20.
    const Case cases[] = {
        {{{1, RIGHT, FRAME_LAYOUT_PREVIOUS}}, 1, {160, 40, 200, 60}},  // right edge, centred
        {{{1, LEFT | TOP, FRAME_LAYOUT_PREVIOUS}}, 1, {0, 80, 40, 100}},
        {{{1, RIGHT, FRAME_LAYOUT_PREVIOUS}, {2, LEFT_OF | GAP, FRAME_LAYOUT_PREVIOUS}}, 2, {125, 45, 155, 55}},
        {{{1, LEFT | BOTTOM, FRAME_LAYOUT_PREVIOUS}, {2, ABOVE, 1}}, 2, {0, 20, 30, 30}},
        {{{1, CENTER, FRAME_LAYOUT_PREVIOUS}, {2, 0, 77}}, 2, {85, 45, 115, 55}},  // missing sibling: centre
        {{{1, LEFT | BOTTOM, FRAME_LAYOUT_PREVIOUS}, {2, RIGHT_OF | FILL_WIDTH, 1}}, 2, {40, 0, 200, 10}},
        {{{1, LEFT | BOTTOM, FRAME_LAYOUT_PREVIOUS}, {2, RIGHT_OF | SIBLING_SIZE, 1}}, 2, {40, 0, 70, 20}},
    };
    for (const Case& c : cases) {
        // Each case gets its own host, so items from one case cannot serve as siblings in the
        // next.
        FrameId host = Host({{40, 20}, {30, 10}});
        for (const Item& i : c.items)
            FrameAddLayoutItem(host, i.child, i.flags, i.sibling);
        FrameLayoutPass();
        FrameRect r = RectOf(host, c.child);
        EXPECT_FLOAT_EQ(r.x0, c.want.x0) << c.items.size() << " " << c.items.back().flags;
        EXPECT_FLOAT_EQ(r.y0, c.want.y0) << c.items.back().flags;
        EXPECT_FLOAT_EQ(r.x1, c.want.x1) << c.items.back().flags;
        EXPECT_FLOAT_EQ(r.y1, c.want.y1) << c.items.back().flags;
        FrameDestroy(host);
    }
}

TEST_F(FrameLayoutItems, MeasuredSizeCountsEveryZone) {
    FrameId host = Host({{40, 20}, {30, 10}, {10, 50}});
    FrameAddLayoutItem(host, 1, RIGHT, FRAME_LAYOUT_PREVIOUS);
    FrameAddLayoutItem(host, 2, LEFT_OF | GAP, FRAME_LAYOUT_PREVIOUS);  // same zone: 30 + 5 + 40 = 75
    FrameAddLayoutItem(host, 3, LEFT | ROOT, FRAME_LAYOUT_PREVIOUS);    // left zone of the middle row
    FrameVec2 size = FrameLayoutItemsMeasure(FrameFromId(host), {0, 0});
    // The left zone holds child 3, 10 wide, and the right zone 75, so the width is 90. The height
    // is that of the tallest, child 3.
    EXPECT_FLOAT_EQ(size.x, 10 + 75 + 5);  // two side zones and one gap
    EXPECT_FLOAT_EQ(size.y, 50);
    // Bounded or not, the natural size is the same.
    FrameVec2 bounded = FrameLayoutItemsMeasure(FrameFromId(host), {300, 300});
    EXPECT_FLOAT_EQ(bounded.x, size.x);
    // Centre zones count twice their larger half.
    FrameId centred = Host({{40, 20}});
    FrameAddLayoutItem(centred, 1, CENTER, FRAME_LAYOUT_PREVIOUS);
    FrameVec2 c = FrameLayoutItemsMeasure(FrameFromId(centred), {0, 0});
    EXPECT_FLOAT_EQ(c.x, 40);
    EXPECT_FLOAT_EQ(c.y, 20);
}

TEST_F(FrameLayoutItems, PopupChildrenAreNotClampedNorMeasured) {
    FrameId host = Host({});
    // The popup is added by hand because Host creates its children without a style. Its width of
    // 500 exceeds the host's 200, so a clamp would show.
    FrameId popup = Child(host, 1, FRAME_STYLE_POPUP);
    E().desired[popup] = {500, 10};
    FrameAddLayoutItem(host, 1, LEFT | BOTTOM, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(FrameGetRect(popup).x1, 500) << "the layout does not clamp it (the screen does not either: 500 fits)";
    EXPECT_FLOAT_EQ(FrameLayoutItemsMeasure(FrameFromId(host), {0, 0}).x, 0);
}

}  // namespace FrLayoutItemsTests

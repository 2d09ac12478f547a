// The game's looks of the engine's slider, list, page control, label and divider: the metrics
// and margins they give the engine's controls, the tab's margins by selection, and the divider's
// thickness by style.
#include <vector>

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlHint.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class UiCtlSkinsTest : public CtlTest::DrawFixture {
protected:
    // The frames under `parent` (at any depth) that carry the class.
    static std::vector<FrameId> WithClass(FrameId parent, FrameProc proc) {
        std::vector<FrameId> found;
        for (FrameId c = FrameEnumChildren(parent, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(parent, FRAME_REL_NEXT_CHILD, c)) {
            if (FrameHasClass(c, proc))
                found.push_back(c);
            for (FrameId d : WithClass(c, proc))
                found.push_back(d);
        }
        return found;
    }
};

// The metrics the engine's controls read from the skins.
TEST_F(UiCtlSkinsTest, TheEnginesControlsTakeTheGamesMetrics) {
    const FrameId slider = FrameCreate(root, 0, 1, UiCtlSliderProc, 0, nullptr);
    CtlSliderMetrics s{};
    FrameSendMessage(slider, CTL_SLIDER_MSG_GET_METRICS, 0, (uintptr_t)&s);
    EXPECT_EQ((std::vector<float>{s.trackThickness, s.thumbHeight, s.thumbWidth}), (std::vector<float>{16, 32, 32}));
    const CtlListCreate columns{1, nullptr, nullptr};
    const FrameId list = FrameCreate(root, 0, 2, UiCtlListProc, (uintptr_t)&columns, nullptr);
    CtlListMetrics l{};
    FrameSendMessage(list, CTL_LIST_MSG_GET_METRICS, 0, (uintptr_t)&l);
    EXPECT_EQ(l.scrollClass, &UiCtlScrollProc);
    EXPECT_EQ((std::vector<float>{l.leftBorder, l.bottomBorder, l.rightBorder, l.topBorder, l.rowSpacing,
                                  l.columnSpacing}),
              (std::vector<float>{4, 2, 4, 2, 2, 2}));
    const FrameId pages = FrameCreate(root, 0, 3, UiCtlPageProc, 0, nullptr);
    for (const u32 single : {0u, 1u}) {
        CtlPageMetrics p{};
        FrameSendMessage(pages, CTLPAGE_MSG_GET_METRICS, single, (uintptr_t)&p);
        const std::vector<float> floats{p.leftInset, p.gap, p.pageInset, p.rowHeight, p.minTabWidth};
        if (single) {
            EXPECT_EQ(p.pageClass, nullptr);
            EXPECT_EQ(p.tabClass, nullptr);
            EXPECT_EQ(floats, (std::vector<float>{0, 0, 0, 0, 0}));
        } else {
            EXPECT_EQ(p.pageClass, &UiCtlPageBodyProc);
            EXPECT_EQ(p.tabClass, &UiCtlPageTabProc);
            EXPECT_EQ(floats, (std::vector<float>{8, 0, -2, 26, 0}));
        }
    }
    EXPECT_EQ(CtlTest::ClientBorderOf(pages), (std::vector<float>{0, 0, 0, 0}));
    FrameDestroy(slider);
    FrameDestroy(list);
    FrameDestroy(pages);
}

// The selected tab stands taller in its margins than the others; the pages take the body's.
TEST_F(UiCtlSkinsTest, TabsAndPagesByTheirState) {
    const FrameId pages = FrameCreate(root, 0, 1, UiCtlPageProc, 0, nullptr);
    FrameSetRect(pages, {100, 100}, {400, 300});
    for (u32 code : {0u, 1u})
        CtlPageAddPage(pages, CtlTest::CachedText(code ? u"Skills" : u"Items", 6300 + code), 0, code, FrameDefProc, 0);
    FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, 1, 0);
    Pass();
    const std::vector<FrameId> tabs = WithClass(pages, UiCtlPageTabProc);
    ASSERT_EQ(tabs.size(), 2u);
    const std::vector<float> selected(UI_CTL_TAB_BORDER_SELECTED, UI_CTL_TAB_BORDER_SELECTED + 4);
    const std::vector<float> plain(UI_CTL_TAB_BORDER, UI_CTL_TAB_BORDER + 4);
    EXPECT_EQ(CtlTest::ClientBorderOf(tabs[0]), plain);
    EXPECT_EQ(CtlTest::ClientBorderOf(tabs[1]), selected);
    const std::vector<FrameId> bodies = WithClass(pages, UiCtlPageBodyProc);
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(CtlTest::ClientBorderOf(bodies[0]), (std::vector<float>{8, 8, 8, 12}));
    FrameDestroy(pages);
}

// A spaced label keeps half a line above and below; the divider's line is a pixel thick (the wide
// one twelve), across or upright, with three pixels of room beside it (four above a line across).
TEST_F(UiCtlSkinsTest, LabelsAndDividers) {
    const FrameId plain = FrameCreate(root, 0, 1, UiCtlLabelProc, 0, nullptr);
    const FrameId spaced = FrameCreate(root, UI_CTL_LABEL_STYLE_SPACED, 2, UiCtlLabelProc, 0, nullptr);
    EXPECT_EQ(CtlTest::ClientBorderOf(plain), (std::vector<float>{0, 0, 0, 0}));
    const float half = FrameGetFontHeight(spaced) / 2;
    EXPECT_EQ(CtlTest::ClientBorderOf(spaced), (std::vector<float>{0, half, 0, half}));
    EXPECT_EQ(FrameGetTextStyle(plain), (u32)UI_CTL_LABEL_TEXT_STYLE);
    const float p = FrameGetPixelSize();
    const struct {
        u32 style;
        std::vector<float> border;
        u32 axis;
        float thickness;
    } cases[] = {{0, {0, 3 * p, 0, 4 * p}, 1, p},
                 {UI_CTL_DIVIDER_STYLE_ALT, {0, 3 * p, 0, 4 * p}, 1, p},
                 {UI_CTL_DIVIDER_STYLE_VERTICAL, {3 * p, 0, 3 * p, 0}, 0, p},
                 {UI_CTL_DIVIDER_STYLE_WIDE, {0, 0, 0, 0}, 1, 12 * p}};
    u32 child = 10;
    for (const auto& c : cases) {
        const FrameId d = FrameCreate(root, c.style, child++, UiCtlDividerProc, 0, nullptr);
        EXPECT_EQ(CtlTest::ClientBorderOf(d), c.border) << c.style;
        const FrameVec2 size = FrameMeasure(d, {200, 200});
        // The frame's measure holds its margins round the line.
        const float margins = c.axis ? c.border[1] + c.border[3] : c.border[0] + c.border[2];
        EXPECT_EQ(c.axis ? size.y : size.x, c.thickness + margins) << c.style;
        FrameDestroy(d);
    }
    FrameDestroy(plain);
    FrameDestroy(spaced);
}

}  // namespace

namespace {

// The hint's margins: 10 at the sides, 12 below, and at the top 12, or 26 with its close box,
// which answers the close hit code only with class flag 1.
TEST_F(UiCtlSkinsTest, TheHintsCloseBoxAndMargins) {
    const FrameId plain = FrameCreate(root, 0, 1, FrameDefProc, 0, nullptr);
    FrameAddClass(plain, UiCtlHintProc, UI_CTL_HINT_ALT);
    const FrameId closable = FrameCreate(root, 0, 2, FrameDefProc, 0, nullptr);
    FrameAddClass(closable, UiCtlHintProc, UI_CTL_HINT_CLOSE | UI_CTL_HINT_ALT);
    EXPECT_EQ(CtlTest::ClientBorderOf(plain), (std::vector<float>{10, 12, 10, 12}));
    EXPECT_EQ(CtlTest::ClientBorderOf(closable), (std::vector<float>{10, 12, 10, 26}));
    // The box is 16 square, 2 units in from the right edge and 10 below the top of a 200 x 80
    // hint: from (182, 54) to (198, 70).
    const auto hit = [](FrameId hint, float x, float y) {
        u32 result = 0;
        FrameMsgHitTest t{x, y, 200, 80, &result};
        FrameMsgSend(FrameFromId(hint), FRAME_MSG_HIT_TEST_FRAME, (uintptr_t)&t, 0);
        return result;
    };
    const struct {
        float x, y;
        bool onBox;
    } points[] = {{190, 62, true}, {183, 55, true}, {197, 69, true}, {199, 62, false},
                  {190, 71, false}, {190, 53, false}, {181, 62, false}, {50, 40, false}};
    for (const auto& p : points) {
        EXPECT_EQ(hit(closable, p.x, p.y) == FRAME_HIT_CLOSE, p.onBox) << p.x << " " << p.y;
        EXPECT_NE(hit(plain, p.x, p.y), (u32)FRAME_HIT_CLOSE) << p.x << " " << p.y;
    }
    FrameDestroy(plain);
    FrameDestroy(closable);
}

}  // namespace

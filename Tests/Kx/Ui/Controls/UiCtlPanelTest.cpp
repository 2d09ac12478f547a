// The panel background: its margins by class word, the layer it draws in (the alternate
// background only in layer 9) and its veil; the titled panel's band over its top and its title.
#include <algorithm>
#include <vector>

#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/DrawnTextRecorder.h"

namespace {

class UiCtlPanelTest : public CtlTest::DrawFixture {
protected:
    FrameId Panel(u32 word) {
        const FrameId f = FrameCreate(root, 0, 1, FrameTest::Proc, 0, nullptr);
        FrameSetRect(f, {100, 100}, {200, 150});
        FrameAddClass(f, UiCtlPanelProc, word);
        Pass();
        return f;
    }
};

TEST_F(UiCtlPanelTest, MarginsByClassWord) {
    const FrameId plain = FrameCreate(root, 0, 2, FrameTest::Proc, 0, nullptr);
    const FrameRect none = FrameGetClientBorder(plain);
    struct Case {
        u32 word;
        FrameRect border;  // left, bottom, right, top
    } cases[] = {
        {0x00, {6, 4, 6, 4}},  {0x02, {6, 4, 6, 4}},  {0x30, {6, 4, 6, 4}},
        {0x08, {4, 9, 4, 10}}, {0x0E, {4, 9, 4, 10}}, {0x01, none},  {0x09, none},
    };
    for (const Case& c : cases) {
        const FrameId f = Panel(c.word);
        EXPECT_EQ(CtlTest::ClientBorderOf(f), CtlTest::Sides(c.border)) << std::hex << c.word;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlPanelTest, TheBackgroundsLayerAndVeil) {
    struct Case {
        u32 word;
        size_t layer0, layer9;  // models drawn in each
    } cases[] = {
        {0x00, 1, 0}, {0x08, 1, 0}, {0x20, 2, 0},  // the veil goes over the art
        {0x01, 0, 1}, {0x21, 0, 2},
    };
    for (const Case& c : cases) {
        const FrameId f = Panel(c.word);
        EXPECT_EQ(CtlTest::LayerModels(f, 0).size(), c.layer0) << std::hex << c.word;
        EXPECT_EQ(CtlTest::LayerModels(f, UI_CTL_PANEL_ALT_LAYER).size(), c.layer9) << std::hex << c.word;
        FrameDestroy(f);
    }
}

// The band stands from 20 below the top of a 200 x 150 panel to 12 above it, 5 in from each
// side; the title is written in the band below the top, and the panel keeps 20 units for it.
TEST_F(UiCtlPanelTest, TheTitledPanelsBandAndTitle) {
    const FrameId f = FrameCreate(root, 0, 1, FrameTest::Proc, 0, nullptr);
    FrameSetRect(f, {100, 100}, {200, 150});
    FrameAddClass(f, UiCtlTitledPanelProc, 0);
    FrameSetTitle(f, CtlTest::CachedText(u"Belt Pouch", 9102));
    DrawnTextRecorder drawn;
    Pass();
    EXPECT_EQ(CtlTest::ClientBorderOf(f), (std::vector<float>{0, 0, 0, 20}));
    const std::vector<HGrModel> band = CtlTest::LayerModels(f, 0);
    ASSERT_FALSE(band.empty());
    FrameRect bounds = CtlTest::QuadOf(band[0]).rect;
    for (HGrModel m : band) {
        const FrameRect r = CtlTest::QuadOf(m).rect;
        bounds = {std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                  std::max(bounds.y1, r.y1)};
    }
    EXPECT_EQ(CtlTest::Sides(bounds), (std::vector<float>{5, 130, 195, 162}));
    ASSERT_FALSE(drawn.texts().empty());
    EXPECT_EQ(drawn.texts().back().first, u"Belt Pouch");
    EXPECT_EQ(drawn.texts().back().second, 0xFFDCDCDCu);
    FrameDestroy(f);
}

}  // namespace

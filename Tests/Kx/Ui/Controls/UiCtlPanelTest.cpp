// The panel background: its margins by class word, the layer it draws in (the alternate
// background only in layer 9) and its veil.
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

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

}  // namespace

// The game's scroll bar over the engine's: its arrow images by part and press, and the game's
// scroll view and message box naming it for their bars.
#include <vector>

#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class UiCtlScrollTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
    }
    // The arrow images drawn (layer 4): {the one at the top, the one at the bottom}, read from
    // their place in the 64 x 16 strip.
    std::vector<u32> Arrows(FrameId bar) {
        Pass();
        u32 top = 99, bottom = 99;
        for (HGrModel m : CtlTest::LayerModels(bar, 4)) {
            const CtlTest::Quad q = CtlTest::QuadOf(m);
            if (q.rect.x1 - q.rect.x0 != UI_CTL_SCROLL_ARROW || q.rect.y1 - q.rect.y0 != UI_CTL_SCROLL_ARROW)
                continue;  // the track
            const u32 image = (u32)(q.tex.x0 * 4 + 0.05f);
            (q.rect.y0 == 0 ? bottom : top) = image;
        }
        return {top, bottom};
    }
};

// Back is the arrow at the top (positions grow downwards), forward the one at the bottom; each
// shows its pressed image while the pointer holds it down on it.
TEST_F(UiCtlScrollTest, ArrowImagesByPartAndPress) {
    const FrameId bar = FrameCreate(root, 0, 1, CtlScrollProc, 0, nullptr);
    FrameAddClass(bar, UiCtlScrollProc, 0);
    FrameSetRect(bar, {100, 100}, {16, 200});
    const CtlScrollRange range{0, 100};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, 10, 0);
    EXPECT_EQ(Arrows(bar), (std::vector<u32>{0, 1}));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 108, 108, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 108, 108, 1);
    EXPECT_EQ(Arrows(bar), (std::vector<u32>{0, 3}));
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 108, 108, 0);
    EXPECT_EQ(Arrows(bar), (std::vector<u32>{0, 1}));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 108, 292, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 108, 292, 1);
    EXPECT_EQ(Arrows(bar), (std::vector<u32>{2, 1}));
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 108, 292, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
    FrameDestroy(bar);
}

// The game's view gives its bars the game's scroll bar, and the game's message box gives its text
// the game's view.
TEST_F(UiCtlScrollTest, TheGamesViewAndMessageBoxNameTheGamesBar) {
    const FrameId view = FrameCreate(root, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 1, UiCtlViewProc, 0, nullptr);
    FrameProc barProc = nullptr;
    FrameSendMessage(view, CTL_VIEW_MSG_GET_BAR_PROC, 0, reinterpret_cast<uintptr_t>(&barProc));
    EXPECT_EQ(barProc, &UiCtlScrollProc);
    FrameDestroy(view);
    const DlgMsgCreate text{nullptr};
    const FrameId box = FrameCreate(root, DLG_MSG_STYLE_BTN_A, 2, UiCtlDlgMsgProc, reinterpret_cast<uintptr_t>(&text),
                                    nullptr);
    DlgMsgClasses classes{};
    FrameSendMessage(box, DLG_MSG_MSG_GET_CLASSES, 0, reinterpret_cast<uintptr_t>(&classes));
    EXPECT_EQ(classes.textClass, &UiCtlViewProc);
    FrameDestroy(box);
}

}  // namespace

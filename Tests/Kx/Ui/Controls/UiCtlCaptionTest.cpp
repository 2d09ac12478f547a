// The caption: a white static text in the caption's text style, with its margins and its bar
// drawn behind the text.
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlCaption.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class UiCtlCaptionTest : public CtlTest::DrawFixture {};

TEST_F(UiCtlCaptionTest, AWhiteTextOnItsBar) {
    const FrameId caption = FrameCreate(root, 0, 1, UiCtlCaptionProc, 0, nullptr);
    FrameSetRect(caption, {100, 100}, {300, 32});
    u32 color = 0;
    FrameSendMessage(caption, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    EXPECT_EQ(FrameGetTextStyle(caption), UI_CTL_CAPTION_TEXT_STYLE);
    const FrameRect b = FrameGetClientBorder(caption);
    EXPECT_EQ(b.x0, 12);
    EXPECT_EQ(b.y0, 8);
    EXPECT_EQ(b.x1, 12);
    EXPECT_EQ(b.y1, 8);
    Pass();
    EXPECT_EQ(CtlTest::LayerModels(caption, UI_CTL_CAPTION_BAR_LAYER).size(), 1u);
    FrameDestroy(caption);
}

}  // namespace

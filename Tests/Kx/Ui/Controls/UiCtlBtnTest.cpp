// The game's button over the engine's: the check box image by state, the check box metrics the
// engine lays the caption out by, and the face's margins by class and state.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/DrawnTextRecorder.h"

namespace {

class UiCtlBtnTest : public CtlTest::DrawFixture {};

TEST_F(UiCtlBtnTest, CheckBoxImagesByState) {
    struct Case {
        bool enabled, checked, pushed;
        u32 image;
    } cases[] = {
        {true, false, false, 0}, {true, false, true, 1},  {true, true, false, 2},  {true, true, true, 3},
        {false, true, false, 4}, {false, true, true, 4},  {false, false, false, 5}, {false, false, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlBtnCheckImage(c.enabled, c.checked, c.pushed), c.image)
            << c.enabled << c.checked << c.pushed;
}

TEST_F(UiCtlBtnTest, TheEngineButtonTakesTheGamesCheckBoxMetrics) {
    const FrameId button = FrameCreate(root, CTL_BTN_STYLE_CHECKBOX, 1, UiCtlBtnProc, 0, nullptr);
    CtlBtnCheckMetrics m{0, 0, 0};
    FrameSendMessage(button, CTL_BTN_MSG_GET_CHECK_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
    EXPECT_EQ(m.boxHeight, 18);
    EXPECT_EQ(m.boxWidth, 18);
    EXPECT_EQ(m.gap, 4);
    FrameDestroy(button);
}

TEST_F(UiCtlBtnTest, FaceMarginsByClassAndPress) {
    const FrameId plain = FrameCreate(root, 0, 1, UiCtlBtnProc, 0, nullptr);
    // A toggle: a check box without its mark, drawn as a face.
    const FrameId face = FrameCreate(root, (u32)UI_CTL_BTN_STYLE_FACE | (u32)CTL_BTN_STYLE_CHECKBOX, 2, UiCtlBtnProc, 0, nullptr);
    const FrameId tab = FrameCreate(root, UI_CTL_BTN_STYLE_FACE, 3, UiCtlBtnProc, 0, nullptr);
    FrameSetClassFlags(tab, UiCtlBtnProc, UI_CTL_BTN_CLASS_TAB, 0);
    const FrameId engine = FrameCreate(root, 0, 4, CtlBtnProc, 0, nullptr);
    const auto border = CtlTest::ClientBorderOf;
    EXPECT_EQ(border(plain), border(engine));  // no face: the engine's margins
    EXPECT_EQ(border(face), (std::vector<float>{12, 6, 12, 6}));
    EXPECT_EQ(border(tab), (std::vector<float>{10, 4, 10, 6}));
    // A checked button's caption sits a unit right and down.
    FrameSendMessage(face, CTL_BTN_MSG_SET_CHECKED, 1, 0);
    EXPECT_EQ(border(face), (std::vector<float>{13, 5, 11, 7}));
}

// A face lies under the whole button, its margins included (the face paint's own rectangle is
// only the client area), and the hover highlight over it.
TEST_F(UiCtlBtnTest, TheFaceCoversTheWholeButton) {
    const FrameId button = FrameCreate(root, UI_CTL_BTN_STYLE_FACE, 1, UiCtlBtnProc, 0, nullptr);
    FrameSetRect(button, {100, 100}, {120, 24});
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    Pass();
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 150, 110, 0);
    Pass();
    ASSERT_TRUE(FrameHasMouseFocus(button));
    const std::vector<HGrModel> models = CtlTest::LayerModels(button, 0);
    ASSERT_FALSE(models.empty());
    FrameRect bounds = CtlTest::QuadOf(models[0]).rect;
    for (HGrModel m : models) {
        const FrameRect r = CtlTest::QuadOf(m).rect;
        bounds = {std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                  std::max(bounds.y1, r.y1)};
    }
    EXPECT_EQ((std::vector<float>{bounds.x0, bounds.y0, bounds.x1, bounds.y1}), (std::vector<float>{0, 0, 120, 24}));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
    FrameDestroy(button);
}

// Without a face nothing lies under the caption: a check box, checked and under the pointer, and
// a bare caption pressed draw in their face layer no band of the engine's plain look; a face
// button draws its face there.
TEST_F(UiCtlBtnTest, WithoutAFaceNothingLiesUnderTheCaption) {
    struct Case {
        u32 style;
        bool face;
    } cases[] = {
        {CTL_BTN_STYLE_CHECKBOX, false},
        {0, false},
        {UI_CTL_BTN_STYLE_FACE, true},
    };
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    for (const Case& c : cases) {
        const FrameId button = FrameCreate(root, c.style, 1, UiCtlBtnProc, 0, nullptr);
        FrameSetRect(button, {100, 100}, {120, 24});
        CtlBtnSetLiteralText(button, u"Remember");
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, 1, 0);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 150, 110, 0);
        Pass();
        ASSERT_TRUE(FrameHasMouseFocus(button)) << c.style;
        EXPECT_EQ(CtlTest::LayerModels(button, 0).empty(), !c.face) << std::hex << c.style;
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
        FrameDestroy(button);
    }
}

// Captions are white, and grey once the button is disabled, with or without a face.
TEST_F(UiCtlBtnTest, ADisabledButtonGreysItsCaption) {
    DrawnTextRecorder captions;
    for (const u32 style : {0u, (u32)UI_CTL_BTN_STYLE_FACE}) {
        const FrameId button = FrameCreate(root, style, 1, UiCtlBtnProc, 0, nullptr);
        FrameSetRect(button, {100, 100}, {120, 24});
        CtlBtnSetLiteralText(button, u"Play");
        Pass();
        FrameEnable(button, false);
        Pass();
        using Caption = DrawnTextRecorder::Drawn;
        EXPECT_EQ(captions.texts(), (std::vector<Caption>{{u"Play", 0xFFFFFFFF}, {u"Play", 0xFFA0A0A0}})) << style;
        captions.clear();
        FrameDestroy(button);
    }
}

}  // namespace

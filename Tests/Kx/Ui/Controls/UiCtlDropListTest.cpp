// The game's drop list over the engine's, side by side with the engine's own: where its opened
// list sits (inside the face's rim, below or above the field), the list's item class and
// margins, the field laid out again as the pointer comes and goes, and its text white, grey
// once disabled. The font is the frame layout's fixed-width answer.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlList.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/DrawnTextRecorder.h"

namespace {

class UiCtlDropListTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
    }
    // A field of 200 x 20 at (x, y) with three items, the first selected.
    FrameId Field(FrameProc proc, float x, float y) {
        const FrameId f = FrameCreate(root, 0, next++, proc, 0, nullptr);
        FrameSetRect(f, {x, y}, {200, 20});
        for (const char16_t* text : {u"Rye", u"Oats", u"Barley"})
            CtlDropListAddItem(f, CtlTest::CachedText(text, textId++), 0);
        CtlDropListSetSelection(f, 0);
        Pass();
        return f;
    }
    static FrameRect ListRect(FrameId field) {
        return FrameGetRect(FrameGetChild(field, CTL_DROPLIST_LIST_CHILD));
    }
    u32 next = 1;
    TextId textId = 6000;
};

// The list opens 4 units in from each side of the field and 5 units into its face: under the
// field, or over it where it would leave the bottom of the screen.
TEST_F(UiCtlDropListTest, TheOpenedListSitsInTheFace) {
    for (const float y : {300.0f, 5.0f}) {
        const FrameId game = Field(UiCtlDropListProc, 100, y), engine = Field(CtlDropListProc, 400, y);
        // One list is open at a time.
        const auto opened = [&](FrameId field) {
            CtlDropListOpen(field);
            Pass();
            EXPECT_TRUE(CtlDropListIsOpen(field)) << y;
            return ListRect(field);
        };
        const FrameRect g = opened(game);
        CtlListMetrics m{};
        FrameSendMessage(FrameGetChild(game, CTL_DROPLIST_LIST_CHILD), CTL_LIST_MSG_GET_METRICS, 0,
                         reinterpret_cast<uintptr_t>(&m));
        CtlDropListClose(game);
        const FrameRect e = opened(engine);
        CtlDropListClose(engine);
        EXPECT_EQ(g.x0 - 100, e.x0 - 400 + 4) << y;
        EXPECT_EQ(g.x1 - 100, e.x1 - 400 - 4) << y;
        if (y > 100)
            EXPECT_EQ(g.y1, e.y1 + 5);  // its top inside the field's bottom rim
        else
            EXPECT_EQ(g.y0, e.y0 - 5);  // its bottom inside the field's top rim
        EXPECT_EQ((std::vector<float>{m.leftBorder, m.bottomBorder, m.rightBorder, m.topBorder}),
                  (std::vector<float>{4, 4, 4, 2}))
            << y;
        FrameDestroy(game);
        FrameDestroy(engine);
    }
}

// Hovering moves the field's text a unit right and down, and back when the pointer leaves;
// disabling gives it the disabled margins. Each change lays the field out again at once.
TEST_F(UiCtlDropListTest, TheFieldIsLaidOutAgainByState) {
    const FrameId field = Field(UiCtlDropListProc, 100, 300);
    const auto client = [&] {
        const FrameRect r = FrameGetClientRect(field);
        return std::vector<float>{r.x0, r.y0, r.x1, r.y1};
    };
    const std::vector<float> normal = client();
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 150, 310, 0);
    Pass();
    ASSERT_TRUE(FrameHasMouseFocus(field));
    const std::vector<float> hovered = client();
    EXPECT_EQ(hovered, (std::vector<float>{normal[0] + 1, normal[1] - 1, normal[2] + 1, normal[3] - 1}));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
    Pass();
    EXPECT_EQ(client(), normal);
    FrameEnable(field, false);
    Pass();
    const UiCtlDropListLook& off = UI_CTL_DROP_LOOKS[UI_CTL_DROP_DISABLED];
    const FrameRect r = FrameGetRect(field);
    EXPECT_EQ(client(), (std::vector<float>{r.x0 + off.border[0], r.y0 + off.border[1], r.x1 - off.border[2],
                                            r.y1 - off.border[3]}));
    FrameDestroy(field);
}

// The face lies under the whole field, margins included, with the arrow in the right margin 6
// units inside the field's edge: the face paint's own rectangle is only the client area.
TEST_F(UiCtlDropListTest, TheFaceCoversTheWholeFieldWithTheArrowInItsMargin) {
    const FrameId field = Field(UiCtlDropListProc, 100, 300);
    const std::vector<HGrModel> models = CtlTest::LayerModels(field, 0);
    ASSERT_GE(models.size(), 2u);
    FrameRect face = CtlTest::QuadOf(models[0]).rect;
    for (size_t i = 1; i + 1 < models.size(); ++i) {
        const FrameRect r = CtlTest::QuadOf(models[i]).rect;
        face = {std::min(face.x0, r.x0), std::min(face.y0, r.y0), std::max(face.x1, r.x1), std::max(face.y1, r.y1)};
    }
    const FrameRect arrow = CtlTest::QuadOf(models.back()).rect;
    EXPECT_EQ((std::vector<float>{face.x0, face.y0, face.x1, face.y1}), (std::vector<float>{0, 0, 200, 20}));
    EXPECT_EQ((std::vector<float>{arrow.x0, arrow.y0, arrow.x1, arrow.y1}), (std::vector<float>{174, 0, 194, 20}));
    FrameDestroy(field);
}

// The selected item's text is white, and redrawn grey as soon as the field is disabled.
TEST_F(UiCtlDropListTest, ADisabledFieldGreysItsText) {
    DrawnTextRecorder drawn;
    const FrameId field = Field(UiCtlDropListProc, 100, 300);
    FrameEnable(field, false);
    Pass();
    using Drawn = DrawnTextRecorder::Drawn;
    EXPECT_EQ(drawn.texts(), (std::vector<Drawn>{{u"Rye", 0xFFFFFFFF}, {u"Rye", 0xFFA0A0A0}}));
    FrameDestroy(field);
}

}  // namespace

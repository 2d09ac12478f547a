// The game's edit box over the engine's: the field under its whole frame in the game's margins,
// its text colour by state, the input method's indicator by language and conversion mode (as the
// input layer reports them) drawn only while the field has the keyboard focus, and the game's
// candidate window with its parts. Then the auto-complete edit's popup, whose borders turn over
// above the field, and the labelled edit box.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImeWnd.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlEditAuto.h"
#include "Kx/Ui/Controls/UiCtlImeCand.h"
#include "Kx/Ui/Controls/UiCtlLabeledEdit.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlSelectable.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/DrawnTextRecorder.h"

namespace {

class UiCtlEditTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
    }
    void TearDown() override {
        EvtSetImeStatus(EvtImeStatus{0, 0, 0});
        DrawFixture::TearDown();
    }
    FrameId Field(FrameProc proc, u32 style, FrameVec2 at = {100, 300}) {
        const FrameId f = FrameCreate(root, style, next++, proc, 0, nullptr);
        FrameSetRect(f, at, {200, 24});
        Pass();
        return f;
    }
    // The input layer reports a language and conversion mode: the snapshot the controls read,
    // and the status event the focused edit takes.
    static void ImeStatus(u32 language, u32 mode) {
        const EvtImeStatus status{0, mode, language};
        EvtSetImeStatus(status);
        FrameInputTest::Raw(EVENT_IME_STATUS, &status, sizeof status);
    }
    // The indicator images drawn (the top layer), read from their cell in the 128 x 128 strip.
    static std::vector<u32> Indicators(FrameId field) {
        std::vector<u32> images;
        // Read from the layer's own array: GCC 12 at -O3 takes the copy LayerModels returns for a
        // delete of a pointer inside the array (-Wfree-nonheap-object).
        const HGrModel* models = nullptr;
        const u32 count = FrameGetLayerModels(field, FRAME_LAYER_TOP, &models);
        for (u32 i = 0; i < count; ++i) {
            const CtlTest::Quad q = CtlTest::QuadOf(models[i]);
            const u32 column = (u32)(q.tex.x0 * 128 / 17 + 0.05f);
            const u32 row = (u32)(q.tex.y0 * 128 / 17 + 0.05f);
            images.push_back(row * 7 + column);
        }
        return images;
    }
    u32 next = 1;
};

// The indicator's image by the input method's language and conversion mode: none for languages
// 0 and 5, the language's own image for a plain mode (image 0 for mode 0), a high mode's word past
// the first images of the two Chinese languages; a high mode of another language, or an image
// past the strip's 24, draws none rather than stopping the program.
TEST_F(UiCtlEditTest, TheIndicatorByLanguageAndMode) {
    struct Case {
        u32 language, mode;
        bool drawn;
        u32 image;
    } cases[] = {
        {0, 1, false, 0},        {5, 1, false, 0},        {5, 0x30000, false, 0},  {1, 0, true, 0},
        {4, 0, true, 0},         {4, 1, true, 4},         {2, 9, true, 2},         {2, 0x30000, true, 7},
        {3, 0x30000, true, 18},  {2, 0x130000, true, 23}, {3, 0x80000, true, 23},  {2, 0x140000, false, 0},
        {3, 0x90000, false, 0},  {1, 0x10000, false, 0},  {4, 0x30000, false, 0},  {24, 1, false, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        u32 image = 99;
        EXPECT_EQ(UiCtlEditImeIndicator(c.language, c.mode, &image), c.drawn) << c.language << " " << c.mode;
        if (c.drawn) {
            EXPECT_EQ(image, c.image) << c.language << " " << c.mode;
        }
    }
}

// Through the input layer: the indicator follows the reported state while the field has the
// focus, and goes with the focus.
TEST_F(UiCtlEditTest, TheIndicatorIsDrawnOnlyWithTheFocus) {
    const FrameId field = Field(UiCtlEditProc, CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(field);
    struct Step {
        u32 language, mode;
        std::vector<u32> images;
    } steps[] = {{2, 0x30000, {7}}, {3, 0x30000, {18}}, {1, 0, {0}}, {5, 1, {}}, {4, 0x30000, {}}, {4, 1, {4}}};
    for (const Step& s : steps) {
        ImeStatus(s.language, s.mode);
        Pass();
        EXPECT_EQ(Indicators(field), s.images) << s.language << " " << s.mode;
    }
    const FrameId other = Field(UiCtlEditProc, 0, {100, 100});
    FrameSetFocus(other);
    Pass();
    EXPECT_EQ(Indicators(field), std::vector<u32>{}) << "no focus, no indicator";
    FrameDestroy(other);
    FrameDestroy(field);
}

// The field lies under the whole frame in the game's margins, its art by focus and read-only (a
// read-only field keeps the unfocused look with the focus); the text is drawn in the game's
// colours, grey once the field is disabled.
TEST_F(UiCtlEditTest, TheFieldItsMarginsAndItsText) {
    DrawnTextRecorder drawn;
    const FrameId field = Field(UiCtlEditProc, 0);
    EXPECT_EQ(CtlTest::ClientBorderOf(field), (std::vector<float>{6, 3, 6, 3}));
    CtlEditSetText(field, u"Rurik");
    Pass();
    FrameRect face = CtlTest::QuadOf(CtlTest::LayerModels(field, 0).front()).rect;
    for (HGrModel m : CtlTest::LayerModels(field, 0)) {
        const FrameRect r = CtlTest::QuadOf(m).rect;
        face = {std::min(face.x0, r.x0), std::min(face.y0, r.y0), std::max(face.x1, r.x1), std::max(face.y1, r.y1)};
    }
    EXPECT_EQ(CtlTest::Sides(face), (std::vector<float>{0, 0, 200, 24}));
    FrameEnable(field, false);
    Pass();
    using Text = DrawnTextRecorder::Drawn;
    EXPECT_EQ(drawn.texts(), (std::vector<Text>{{u"Rurik", 0xFFF0F0F0}, {u"Rurik", 0xFFA0A0A0}}));
    struct Case {
        bool focused, readOnly;
        u32 art;
    } cases[] = {{false, false, UI_CTL_ART_EDIT},
                 {true, false, UI_CTL_ART_EDIT_FOCUS},
                 {true, true, UI_CTL_ART_EDIT},
                 {false, true, UI_CTL_ART_EDIT}};
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlEditBoxArt(c.focused, c.readOnly), c.art) << c.focused << c.readOnly;
    FrameDestroy(field);
}

// The input method's windows are the game's: the candidate window on the game's panel with the
// game's paging buttons, rows, scroll bar and counter, the reading window on the panel.
TEST_F(UiCtlEditTest, TheInputMethodWindowsAreTheGames) {
    const FrameId field = Field(UiCtlEditProc, CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(field);
    ImeStatus(1, 1);
    std::u16string strings = u"ka";
    strings += u'\0';
    strings += u"ki";
    strings += u'\0';
    FrameImeCandidatesMsg cand{};
    const u32 words[8] = {0, 2, 0, 0, 0, 2, 0, (u32)(strings.size() * 2)};
    std::copy(words, words + 8, cand.words);
    cand.data = strings.data();
    FrameMsgSend(FrameFromId(field), FRAME_MSG_IME_CANDIDATES_OPEN, (uintptr_t)&cand, 0);
    const u32 reading[4] = {0, 0, 0, 0};
    FrameImeReadingMsg read{};
    std::copy(reading, reading + 4, read.words);
    FrameMsgSend(FrameFromId(field), FRAME_MSG_IME_READING, (uintptr_t)&read, 0);
    Pass();
    const FrameId window = FrameGetChild(field, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(window, UiCtlPanelProc));
    const struct {
        u32 child;
        FrameProc proc;
    } parts[] = {{CTL_IME_CAND_CHILD_NEXT, UiCtlImeCandNextProc}, {CTL_IME_CAND_CHILD_PREV, UiCtlImeCandPrevProc},
                 {CTL_IME_CAND_CHILD_FIRST, UiCtlImeCandItemProc},  {CTL_IME_CAND_CHILD_SCROLL, UiCtlScrollProc},
                 {CTL_IME_CAND_CHILD_COUNTER, UiCtlImeCandLabelProc}};
    for (const auto& p : parts)
        EXPECT_TRUE(FrameHasClass(FrameGetChild(window, p.child), p.proc)) << p.child;
    const FrameId readingWindow = FrameGetChild(field, CTL_EDIT_CHILD_READING);
    ASSERT_NE(readingWindow, 0u);
    EXPECT_TRUE(FrameHasClass(readingWindow, UiCtlImeReadingProc));
    EXPECT_TRUE(FrameHasClass(readingWindow, UiCtlPanelProc));
    FrameDestroy(field);
}

// A candidate button's margins are 10 (a paging button's 4), moved 2 units right and down while
// it is pushed; its check mark is 32 square with a gap of 8; its face shows only under the
// pointer or pushed.
TEST_F(UiCtlEditTest, CandidateButtonsByPress) {
    const FrameId item = FrameCreate(root, 0, 1, UiCtlImeCandBtnProc, 0, nullptr);
    const FrameId page = FrameCreate(root, 0, 2, UiCtlImeCandNextProc, 0, nullptr);
    FrameSetRect(item, {100, 100}, {60, 40});
    FrameSetRect(page, {300, 100}, {60, 40});
    Pass();
    EXPECT_EQ(CtlTest::ClientBorderOf(item), (std::vector<float>{10, 10, 10, 10}));
    EXPECT_EQ(CtlTest::ClientBorderOf(page), (std::vector<float>{4, 4, 4, 4}));
    for (const FrameId b : {item, page}) {
        const FrameRect r = FrameGetRect(b);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, r.x0 + 30, r.y0 + 20, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, r.x0 + 30, r.y0 + 20, 1);
        const float side = b == item ? 10 : 4;
        EXPECT_EQ(CtlTest::ClientBorderOf(b), (std::vector<float>{side + 2, side - 2, side - 2, side + 2})) << b;
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, r.x0 + 30, r.y0 + 20, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 900, 700, 0);
    }
    CtlBtnCheckMetrics m{0, 0, 0};
    FrameSendMessage(item, CTL_BTN_MSG_GET_CHECK_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
    EXPECT_EQ((std::vector<float>{m.boxHeight, m.boxWidth, m.gap}), (std::vector<float>{32, 32, 8}));
    EXPECT_EQ(UiCtlImeCandBtnFace(false, false), 0u);
    EXPECT_EQ(UiCtlImeCandBtnFace(false, true), (u32)UI_CTL_ART_IME_BTN_HOVER);
    EXPECT_EQ(UiCtlImeCandBtnFace(true, true), (u32)UI_CTL_ART_IME_BTN_PUSHED);
    EXPECT_EQ(UiCtlImeCandBtnFace(true, false), (u32)UI_CTL_ART_IME_BTN_PUSHED);
    FrameDestroy(item);
    FrameDestroy(page);
}

// The auto-complete list opens on the game's popup with the game's rows: below a field in the
// middle of the screen with its margins 4, 4, 4, 2, above one at the bottom with bottom and top
// swapped (its narrow side still meets the field).
TEST_F(UiCtlEditTest, TheAutoCompletePopupTurnsOverAboveItsField) {
    for (const float y : {300.0f, 10.0f}) {
        const FrameId field = Field(UiCtlEditAutoProc, CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY, {100, y});
        EXPECT_TRUE(FrameHasClass(field, UiCtlEditBoxProc));
        std::u16string all;
        for (const char16_t* name : {u"Ailsa", u"Brann"}) {
            all += TextEncode(8, TEXT_PARAM_LITERAL1, name, 0u);
            all += u'\0';
        }
        CtlEditSetCandidates(field, all.data(), (u32)all.size());
        FrameSetFocus(field);
        Pass();
        const FrameId popup = FrameGetChild(field, CTL_EDIT_CHILD_CANDIDATE_LIST);
        ASSERT_NE(popup, 0u) << y;
        EXPECT_TRUE(FrameHasClass(popup, UiCtlEditPopupProc)) << y;
        const FrameId rows = CtlViewGetPage(popup);
        const FrameId row = rows ? FrameEnumChildren(rows, FRAME_REL_FIRST_CHILD, 0) : 0;
        ASSERT_NE(row, 0u) << y;
        EXPECT_TRUE(FrameHasClass(row, UiCtlSelectableProc)) << y;
        // The text decoder's answers: each row's text is its name (rows are numbered as given).
        const char16_t* names[] = {u"Ailsa", u"Brann"};
        for (FrameId r = row; r; r = FrameEnumChildren(rows, FRAME_REL_NEXT_CHILD, r)) {
            FrameTextDecoded record{0, names[FrameGetChildId(r) % 2]};
            FrameMsgSend(FrameFromId(r), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
        }
        Pass();
        const bool above = FrameGetRect(popup).y0 >= FrameGetRect(field).y1 - 0.01f;
        EXPECT_EQ(above, y < 100) << y;
        EXPECT_EQ(CtlTest::ClientBorderOf(popup), above ? (std::vector<float>{4, 2, 4, 4}) : (std::vector<float>{4, 4, 4, 2}))
            << y;
        FrameDestroy(field);
    }
}

// The labelled edit box: the label at the left centred on the field, the edit box after it; it
// measures both side by side; the edit box's messages reach it and its notifications the labelled
// box's parent.
TEST_F(UiCtlEditTest, TheLabelledEditBox) {
    static std::vector<u32> s_heard;
    s_heard.clear();
    const FrameProc parentProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            s_heard.push_back(reinterpret_cast<const NotifyParams*>(wparam)->notifyId);
        return FrameDefProc(hdr, wparam, lparam);
    };
    const FrameId parent = FrameCreate(root, 0, 1, parentProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    const UiCtlLabeledEditCreate create{0, CtlTest::CachedText(u"Name", 6100)};
    const FrameId box = FrameCreate(parent, 0, 2, UiCtlLabeledEditProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    FrameSetRect(box, {100, 300}, {300, 40});
    Pass();
    const FrameId edit = FrameGetChild(box, UI_CTL_LABELED_EDIT_CHILD_EDIT);
    const FrameId label = FrameGetChild(box, UI_CTL_LABELED_EDIT_CHILD_LABEL);
    ASSERT_TRUE(edit && label);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    const FrameVec2 labelSize = UiCtlLabeledEditGetLabelSize(box);
    EXPECT_GT(labelSize.x, 0);
    const FrameRect l = FrameGetRect(label), e = FrameGetRect(edit);
    EXPECT_EQ(CtlTest::Sides(l), (std::vector<float>{100, 320 - labelSize.y / 2, 100 + labelSize.x, 320 + labelSize.y / 2}));
    EXPECT_EQ(CtlTest::Sides(e), (std::vector<float>{100 + labelSize.x, 300, 400, 340}));
    const FrameVec2 editSize = FrameMeasure(edit, {1024, 768});
    const FrameVec2 measured = FrameMeasure(box, {1024, 768});
    EXPECT_EQ(measured.x, labelSize.x + editSize.x);
    EXPECT_EQ(measured.y, std::max(labelSize.y, editSize.y));
    FrameSendMessage(box, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(u"Tova"), 0);
    char16_t text[16] = {};
    CtlEditGetText(edit, 16, text);
    EXPECT_EQ(std::u16string(text), u"Tova");
    FrameSetFocus(edit);
    const FrameKeyMsg key{u'x', 0, 0};
    FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
    EXPECT_NE(std::find(s_heard.begin(), s_heard.end(), (u32)CTL_EDIT_NOTIFY_CHANGED), s_heard.end());
    EXPECT_NE(std::find(s_heard.begin(), s_heard.end(), (u32)CTL_EDIT_NOTIFY_FOCUS_GAINED), s_heard.end());
    FrameDestroy(parent);
}

}  // namespace

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlBtnTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

// What a procedure stacked above the button sees of its self messages.
struct Seen {
    std::vector<std::u16string> texts;  // captions it was asked to draw while shown
    std::vector<u32> phases;            // the flash phase of each caption message
    std::vector<FrameRect> rects;       // the rectangle of each caption message
    CtlBtnCheckMetrics metrics{0, 0, 0};
};

Seen& S() {
    static Seen s;
    return s;
}

i32 Skin(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_BTN_MSG_DRAW_TEXT) {
        const auto* t = reinterpret_cast<const FrameTextMessage*>(wparam);
        S().texts.emplace_back(t->text);
        S().phases.push_back(t->options & 1);
        S().rects.push_back(t->rect);
    }
    if (hdr.msgId == CTL_BTN_MSG_GET_CHECK_METRICS) {
        *reinterpret_cast<CtlBtnCheckMetrics*>(lparam) = S().metrics;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlBtnTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        S() = Seen{};
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.push_back({n->childFrameId, n->notifyId});
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    // A button 100 x 20 at (x, 100).
    FrameId Button(u32 style, float x = 100, const char16_t* literal = nullptr) {
        FrameId f = FrameCreate(root, style, 0, CtlBtnProc, 0, nullptr);
        FrameAddClass(f, Skin, 0);
        FrameSetRect(f, {x, 100}, {100, 20});
        if (literal)
            CtlBtnSetLiteralText(f, literal);
        Pass();
        return f;
    }
    void Press(float x, float y) {
        Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, x, y, 0);
        Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
    }
    void Drag(float x, float y) { Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, x, y, 1); }
    void Release(float x, float y) { Mouse(EVENT_MOUSE_UP, 0, x, y, 0); }
    void Tap(u32 key, u32 modifiers = 0) {
        Key(EVENT_KEY_DOWN, key, 0, modifiers);
        Key(EVENT_KEY_UP, key, 0, modifiers);
    }
    std::vector<u32> Ids(FrameId f) const {
        std::vector<u32> ids;
        for (auto& r : raised)
            if (r.first == f)
                ids.push_back(r.second);
        return ids;
    }
    static void Decoded(FrameId f, const char16_t* text, u32 value = 0) {
        FrameTextDecoded record{value, text};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    std::vector<std::pair<FrameId, u32>> raised;
};

const std::vector<u32> CLICK{CTL_BTN_NOTIFY_CLICKED};

TEST_F(CtlBtnTest, AClickNeedsTheReleaseOverTheButton) {
    FrameId b = Button(0, 100, u"OK");
    Press(150, 110);
    EXPECT_EQ(CtlQueryMsg73(b), 1u) << "pushed while held";
    Drag(300, 300);
    EXPECT_EQ(CtlQueryMsg73(b), 0u) << "dragged off it is not pushed";
    Release(300, 300);
    EXPECT_TRUE(raised.empty()) << "released off the button: no click";

    Press(150, 110);
    Drag(300, 300);
    Drag(150, 112);
    Release(150, 112);
    EXPECT_EQ(Ids(b), CLICK) << "dragged back on before the release: a click";

    raised.clear();
    FrameId p = Button(CTL_BTN_STYLE_CLICK_ON_PRESS, 300, u"Go");
    Press(350, 110);
    EXPECT_EQ(Ids(p), CLICK) << "a click on the press";
    Release(350, 110);
    EXPECT_EQ(Ids(p), CLICK) << "and none on the release";
}

TEST_F(CtlBtnTest, CheckBoxesAndRadioGroups) {
    FrameId c = Button(CTL_BTN_STYLE_CHECKBOX, 600, u"Box");
    FrameSendMessage(c, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(Ids(c), (std::vector<u32>{CTL_BTN_NOTIFY_CHECKED, CTL_BTN_NOTIFY_CLICKED}));
    EXPECT_EQ(CtlQueryMsg72(c), 1u);
    raised.clear();
    FrameSendMessage(c, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(Ids(c), (std::vector<u32>{CTL_BTN_NOTIFY_UNCHECKED, CTL_BTN_NOTIFY_CLICKED}));
    EXPECT_EQ(CtlQueryMsg72(c), 0u);

    // Radio buttons among siblings: r0 r1 r2 | r3 r4 push r5, then a frame that is no button and
    // r6 behind it. A push button does not end a group; any other frame does.
    raised.clear();
    const u32 radio = CTL_BTN_STYLE_RADIO;
    FrameId r[7];
    r[0] = Button(radio | CTL_BTN_STYLE_GROUP, 0);
    r[1] = Button(radio, 0);
    r[2] = Button(radio, 0);
    r[3] = Button(radio | CTL_BTN_STYLE_GROUP, 0);
    r[4] = Button(radio, 0);
    FrameId push = Button(0, 0);
    r[5] = Button(radio, 0);
    Make("plain");
    r[6] = Button(radio, 0);
    for (FrameId f : r)
        CtlSendMsg71(f, 1);
    FrameSendMessage(r[1], CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(Ids(r[1]), CLICK) << "already checked: only the click";
    const u32 want[7] = {0, 1, 0, 1, 1, 1, 1};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(CtlQueryMsg72(r[i]), want[i]) << "radio " << i;
    FrameSendMessage(r[3], CTL_BTN_MSG_CLICK, 0, 0);
    const u32 after[7] = {0, 1, 0, 1, 0, 0, 1};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(CtlQueryMsg72(r[i]), after[i]) << "radio " << i << " after the group's first";
    EXPECT_EQ(CtlQueryMsg72(push), 0u);
    raised.clear();
    FrameSendMessage(r[4], CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(Ids(r[4]), (std::vector<u32>{CTL_BTN_NOTIFY_CHECKED, CTL_BTN_NOTIFY_CLICKED}));
    EXPECT_EQ(CtlQueryMsg72(r[3]), 0u);
    EXPECT_EQ(CtlQueryMsg72(r[1]), 1u) << "the walk back stops at the group's first button";
}

TEST_F(CtlBtnTest, MnemonicsAndDisabledButtons) {
    FrameId b = Button(0, 100);
    FrameSendMessage(b, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextEncodeId(5), 0);
    Decoded(b, u"_save");
    Tap(KEY_A + ('S' - 'A'));
    EXPECT_EQ(Ids(b), CLICK) << "S";
    // A focused frame that takes every key (an edit box) keeps plain S, not Alt+S.
    FrameId edit = Place("edit", 400, 400, 50, 20, 0, FRAME_STYLE_TAB_STOP);
    FrameTest::E().handlers[edit] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        return hdr.msgId == FRAME_MSG_KEY_DOWN ? 1 : FrameDefProc(hdr, w, l);
    };
    FrameSetFocus(edit);
    raised.clear();
    Tap(KEY_A + ('S' - 'A'), MODIFIER_ALT);
    EXPECT_EQ(Ids(b), CLICK) << "Alt+S over a focused edit";
    FrameSetFocus(0);

    // A language change decodes the caption again; the mnemonic follows the new text.
    u32 language[2] = {3, 0};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)language, 0);
    Decoded(b, u"_open");
    raised.clear();
    Tap(KEY_A + ('S' - 'A'));
    EXPECT_TRUE(Ids(b).empty()) << "the old mnemonic is gone";
    Tap(KEY_A + ('O' - 'A'));
    EXPECT_EQ(Ids(b), CLICK);

    // A literal caption stays through a language change.
    CtlBtnSetLiteralText(b, u"_keep");
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)language, 0);
    raised.clear();
    Tap(KEY_A + ('K' - 'A'));
    EXPECT_EQ(Ids(b), CLICK);

    // Disabled: no click by mouse, hotkey or message.
    FrameEnable(b, false);
    raised.clear();
    Press(150, 110);
    Release(150, 110);
    Tap(KEY_A + ('K' - 'A'));
    FrameSendMessage(b, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(Ids(b).empty());
}

TEST_F(CtlBtnTest, StyleKeys) {
    struct Case {
        u32 style;
        u32 key;
        bool clicks;
    };
    const Case cases[] = {
        {CTL_BTN_STYLE_DEFAULT, KEY_ENTER, true},          {CTL_BTN_STYLE_DEFAULT, KEY_SPACE, true},
        {CTL_BTN_STYLE_DEFAULT, KEY_NUMPAD_ENTER, true},   {CTL_BTN_STYLE_DEFAULT, KEY_ESCAPE, false},
        {CTL_BTN_STYLE_DEFAULT_PRIORITY, KEY_ENTER, true}, {CTL_BTN_STYLE_CANCEL, KEY_ESCAPE, true},
        {CTL_BTN_STYLE_CANCEL, KEY_ENTER, false},          {0, KEY_ENTER, false},
    };
    for (const Case& c : cases) {
        raised.clear();
        FrameId b = Button(c.style, 100, u"x");
        Tap(c.key);
        EXPECT_EQ(Ids(b).size(), c.clicks ? 1u : 0u) << c.style << " key " << c.key;
        FrameDestroy(b);
    }
}

TEST_F(CtlBtnTest, TheFlashTogglesWithTheTimer) {
    FrameId b = Button(0, 100, u"Flash");
    float period = 0.5f;
    FrameSendMessage(b, CTL_BTN_MSG_SET_FLASH, (uintptr_t)&period, 0);
    std::vector<u32> phases;
    for (int i = 0; i < 4; ++i) {
        S().phases.clear();
        Pass();
        ASSERT_EQ(S().phases.size(), 1u);
        phases.push_back(S().phases[0]);
        FrameTimersAdvance(0.5f);
    }
    EXPECT_EQ(phases, (std::vector<u32>{1, 0, 1, 0}));
    // Stopped in either phase, the caption is shown again.
    FrameTimersAdvance(0.5f);
    FrameSendMessage(b, CTL_BTN_MSG_SET_FLASH, 0, 0);
    S().phases.clear();
    Pass();
    EXPECT_EQ(S().phases, (std::vector<u32>{0}));
    FrameTimersAdvance(2);
    S().phases.clear();
    Pass();
    EXPECT_TRUE(S().phases.empty()) << "no more toggles";
}

TEST_F(CtlBtnTest, MeasuredWidthFactors) {
    const float line = FrameGetFontHeight(root);
    ASSERT_GT(line, 0);
    struct Case {
        u32 style;
        float factor;
    };
    const Case cases[] = {{CTL_BTN_STYLE_WIDTH_3, 3}, {CTL_BTN_STYLE_WIDTH_4_5, 4.5f}, {CTL_BTN_STYLE_WIDTH_6, 6}};
    for (const Case& c : cases) {
        FrameId b = Button(c.style, 100, u"A");
        const FrameVec2 size = FrameMeasure(b, {1000, 1000});
        // The client border of 4 on each side comes on top of the caption's size.
        EXPECT_FLOAT_EQ(size.y, line + 8) << c.factor;
        EXPECT_FLOAT_EQ(size.x, c.factor * line + 8) << c.factor;
        FrameDestroy(b);
    }
    // A check box adds its box and gap, and is at least as high as its box.
    S().metrics = {3 * line, 10, 2};
    FrameId c = Button(CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_WIDTH_3, 100, u"A");
    const FrameVec2 size = FrameMeasure(c, {1000, 1000});
    EXPECT_FLOAT_EQ(size.x, 3 * line + 12 + 8);
    EXPECT_FLOAT_EQ(size.y, 3 * line + 8);
}

// Texture coordinates of a 256 x 64 art that lie within half a texel inside the texels' edges.
void ExpectTexels(const FrameRect& tex, const FrameRect& texels) {
    EXPECT_NEAR(tex.x0 * 256, texels.x0 + 0.25f, 0.25f);
    EXPECT_NEAR(tex.x1 * 256, texels.x1 - 0.25f, 0.25f);
    EXPECT_NEAR(tex.y0 * 64, texels.y0 + 0.25f, 0.25f);
    EXPECT_NEAR(tex.y1 * 64, texels.y1 - 0.25f, 0.25f);
}

// An image from an image list stands at the left edge of the client area, centred across;
// the caption starts right of it. The button keeps its own reference to the list.
TEST_F(CtlBtnTest, AnImageFromTheImageList) {
    u32 handles = 0, chunks = 0;
    HandleGetCounts(&handles, &chunks);
    const u32 before = handles;
    // 32 x 16 images, eight to a row of the 256 x 64 art.
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 16}, {256, 64}, u"ui/icons.tga", 20);
    FrameId b = Button(0, 100);
    FrameSendMessage(b, CTL_BTN_MSG_SET_IMAGE_LIST, (uintptr_t)list, 0);
    HandleClose(list);
    FrameSendMessage(b, CTL_BTN_MSG_SET_IMAGE_INDEX, 3, 0);
    Pass();
    std::vector<HGrModel> models = LayerModels(b, 4);
    ASSERT_EQ(models.size(), 1u);
    // The button is 100 x 20 with a border of 4: the client area spans 4..96 and 4..16.
    const FrameRect r = QuadOf(models[0]).rect;
    EXPECT_FLOAT_EQ(r.x0, 4);
    EXPECT_FLOAT_EQ(r.x1, 36);
    EXPECT_FLOAT_EQ(r.y0, 2);
    EXPECT_FLOAT_EQ(r.y1, 18);
    // Image 3 of the art: texels 96..128 across, 0..16 down (inset by half a texel).
    const FrameRect third = QuadOf(models[0]).tex;
    ExpectTexels(third, {96, 0, 128, 16});
    // Without a caption the button measures one image and its border.
    FrameVec2 size = FrameMeasure(b, {1000, 1000});
    EXPECT_FLOAT_EQ(size.x, 32 + 8);
    EXPECT_FLOAT_EQ(size.y, 16 + 8);

    // Another index shows another part of the art in the same place.
    FrameSendMessage(b, CTL_BTN_MSG_SET_IMAGE_INDEX, 9, 0);
    Pass();
    models = LayerModels(b, 4);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_FLOAT_EQ(QuadOf(models[0]).rect.x0, 4);
    ExpectTexels(QuadOf(models[0]).tex, {32, 16, 64, 32});

    // A caption is measured alone and drawn right of the image.
    CtlBtnSetLiteralText(b, u"A");
    S().rects.clear();
    Pass();
    ASSERT_EQ(S().rects.size(), 1u);
    EXPECT_FLOAT_EQ(S().rects[0].x0, 36);
    EXPECT_FLOAT_EQ(S().rects[0].x1, 96);
    const float line = FrameGetFontHeight(root);
    size = FrameMeasure(b, {1000, 1000});
    EXPECT_FLOAT_EQ(size.y, line + 8) << "the image is not counted with a caption";

    // No list: nothing on layer 4, and the button's reference is gone.
    FrameSendMessage(b, CTL_BTN_MSG_SET_IMAGE_LIST, 0, 0);
    Pass();
    EXPECT_TRUE(LayerModels(b, 4).empty());
    FrameDestroy(b);
    FrameFlushArtCache();
    HandleGetCounts(&handles, &chunks);
    EXPECT_EQ(handles, before) << "the list went with its last reference";
}

// In gamepad navigation the button is a focus stop; the pad's "enter" clicks it and is taken,
// so the navigation does not move on into the button; other actions are left to it.
TEST_F(CtlBtnTest, TheGamepadsEnterClicks) {
    u32 none[GAMEPAD_BUTTON_COUNT] = {};
    FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, none);
    FrameId b = Button(0, 100, u"OK");
    FrameId inner = Place("inner", 2, 2, 10, 10, b);
    FrameSetGamepadFlags(inner, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    constexpr u32 BACK = 6, A_BUTTON = 1, B_BUTTON = 2;
    auto press = [](u32 button) {
        for (u32 id : {EVENT_GAMEPAD_BUTTON_DOWN, EVENT_GAMEPAD_BUTTON_UP}) {
            EvtGamepadButton e{0, button};
            Raw(id, &e, sizeof e);
        }
    };
    press(BACK);
    ASSERT_EQ(FrameGetMouseFocus(), b) << "navigation starts on the button";
    press(A_BUTTON);
    EXPECT_EQ(Ids(b), CLICK);
    EXPECT_EQ(FrameGetMouseFocus(), b) << "the action was taken";
    raised.clear();
    press(B_BUTTON);
    EXPECT_TRUE(Ids(b).empty());
    EXPECT_EQ(FrameGetMouseFocus(), 0u) << "back: the navigation ends";
    FrameSetInputMode(FRAME_INPUT_MOUSE);
}

}  // namespace

}  // namespace CtlBtnTests

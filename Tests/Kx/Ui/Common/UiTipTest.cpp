// Tooltips on a frame system that draws (the fixed-width text layout: every character 7 units
// wide, lines 14 high): the width limit by style within the area offered, the text tip's text,
// and the live tip's content: its text, updates on its broadcasts and on any other message it
// answers, and its single destruction with the tip; and the game's tip box look below them: its
// border, its close button and the word that sets them.
#include <string>
#include <vector>

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace UiTipTests {

namespace {

constexpr u32 MSG_VALUE = 0x10000550, MSG_OTHER = 0x10000551;

struct Live {
    u32 destroyed = 0;
    u32 value = 0;
    std::vector<u32> broadcasts;
    u32 changeOn = MSG_VALUE;  // the message that changes the text
    std::vector<std::pair<u32, uintptr_t>> factoryCalls;
};
Live& L() {
    static Live live;
    return live;
}

class Content : public UiTipContent {
public:
    ~Content() override { ++L().destroyed; }
    const char16_t* GetText() override { return TextEncode(300, TEXT_PARAM_NUM1, L().value, 0u); }
    bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) override {
        if (hdr.msgId != L().changeOn)
            return false;
        L().value = (u32)wparam;
        return true;
    }
    void GetBroadcasts(TArray<u32>* messages) override {
        for (u32 m : L().broadcasts)
            messages->Add(m);
    }
};

UiTipContent* MakeContent(const UiTipLiveParam& param) {
    L().factoryCalls.emplace_back(0, param.data);
    return new Content;
}

class UiTipTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        L() = Live{};
    }
    void TearDown() override {
        DrawFixture::TearDown();
        UiSetModuleProcs(nullptr);
    }
    // The tip's text control, its decode answered at once with `text`.
    static FrameId TextOf(FrameId tip, const char16_t* text = nullptr) {
        const FrameId child = FrameGetChild(tip, 0);
        if (child && text) {
            FrameTextCancelRequests(child);
            FrameTextDecoded record{0, text};
            FrameMsgSend(FrameFromId(child), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
        }
        return child;
    }
    static std::u16string Coded(FrameId tip) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(TextOf(tip), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(UiTipTest, WidthIsTheStylesLimitWithinTheAreaOffered) {
    std::u16string words;
    for (u32 i = 0; i < 60; ++i)
        words += u"word ";
    struct Case {
        u32 style;
        float area, limit;
    } cases[] = {{0x1000, 150, 150}, {0x1000, 500, 200}, {0x2000, 1000, 600}, {0x2000, 300, 300},
                 {0, 1000, 400},     {0, 250, 250}};
    for (const Case& c : cases) {
        const FrameId tip = FrameCreate(root, c.style, 0, UiTipTextProc, (uintptr_t)TextEncodeId(5), nullptr);
        TextOf(tip, words.c_str());
        const FrameVec2 size = FrameMeasure(tip, {c.area, 2000});
        // Lines of whole words fill the width to within one word.
        EXPECT_LE(size.x, c.limit) << c.style << " in " << c.area;
        EXPECT_GT(size.x, c.limit - 5 * 7) << c.style << " in " << c.area;
        EXPECT_GT(size.y, 14) << c.style << " in " << c.area;
        FrameDestroy(tip);
    }
    EXPECT_EQ(UiTipWidthLimit(0x1000), 200);
    EXPECT_EQ(UiTipWidthLimit(0x2000), 600);
    EXPECT_EQ(UiTipWidthLimit(0x4000), 400);
}

TEST_F(UiTipTest, TheTextTipShowsItsText) {
    const std::u16string text = TextEncodeId(77);
    const FrameId tip = FrameCreate(root, 0, 0, UiTipTextProc, (uintptr_t)text.c_str(), nullptr);
    EXPECT_EQ(Coded(tip), text);
    FrameDestroy(tip);
}

TEST_F(UiTipTest, TheLiveTipFollowsItsContent) {
    for (const bool broadcasts : {true, false}) {
        SCOPED_TRACE(broadcasts ? "with broadcasts" : "without broadcasts");
        L() = Live{};
        if (broadcasts)
            L().broadcasts = {MSG_VALUE};
        else
            L().changeOn = MSG_OTHER;  // no broadcast: a message sent to the tip itself
        L().value = 4;
        UiTipLiveParam param{MakeContent, 0x5150};
        const FrameId tip = FrameCreate(root, 0x1000, 0, UiTipLiveProc, (uintptr_t)&param, nullptr);
        ASSERT_EQ(L().factoryCalls.size(), 1u);
        EXPECT_EQ(L().factoryCalls[0].second, 0x5150u);
        EXPECT_EQ(Coded(tip), std::u16string(TextEncode(300, TEXT_PARAM_NUM1, 4u, 0u)));
        if (broadcasts) {
            FrameBroadcast(MSG_OTHER, 9, 0);  // not a change
            EXPECT_EQ(Coded(tip), std::u16string(TextEncode(300, TEXT_PARAM_NUM1, 4u, 0u)));
            FrameBroadcast(MSG_VALUE, 9, 0);
        } else {
            FrameBroadcast(MSG_OTHER, 3, 0);  // not registered: never reaches the tip
            FrameSendMessage(tip, MSG_OTHER, 9, 0);
        }
        EXPECT_EQ(Coded(tip), std::u16string(TextEncode(300, TEXT_PARAM_NUM1, 9u, 0u)));
        FrameDestroy(tip);
        EXPECT_EQ(L().destroyed, 1u);
        if (broadcasts) {
            FrameBroadcast(MSG_VALUE, 11, 0);  // the tip is gone: nothing reaches the content
            EXPECT_EQ(L().value, 9u);
        }
    }
}

// The game's tip box look is the base class of both tips.
TEST_F(UiTipTest, TheTipBoxLookStandsBelowBothTips) {
    static u32 s_lookCalls;
    s_lookCalls = 0;
    UiModuleProcs p{};
    p.tipBoxProc = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) -> i32 {
        if (hdr.frameId)
            ++s_lookCalls;
        return FrameDefProc(hdr, w, l);
    };
    UiSetModuleProcs(&p);
    const FrameId tip = FrameCreate(root, 0, 0, UiTipTextProc, (uintptr_t)TextEncodeId(5), nullptr);
    EXPECT_GT(s_lookCalls, 0u);
    FrameDestroy(tip);
    UiTipLiveParam param{MakeContent, 0};
    s_lookCalls = 0;
    const FrameId live = FrameCreate(root, 0, 0, UiTipLiveProc, (uintptr_t)&param, nullptr);
    EXPECT_GT(s_lookCalls, 0u);
    FrameDestroy(live);
}

// The tip box's client border is 7, 9, 7, 9 (left, bottom, right, top), the top 20 with a close
// button; the close button, 16 x 16 at 4 units inside the top right corner, answers the hit test
// with 2 and the rest of the box with 1. The class word is the parameter the class is added
// with, or the frame's style, until control message 0x7FFFFFFF gives another. (Laid out, not
// drawn: the drawn faces are tested on the real back end.)
TEST_F(UiTipTest, TheTipBoxBordersItsTextAndAnswersItsCloseButton) {
    const FrameId plain = FrameCreate(root, 0, 1, UiCtlTipProc, 0, nullptr);
    const FrameId closable = FrameCreate(root, 0, 2, FrameDefProc, 0, nullptr);
    FrameAddClass(closable, UiCtlTipProc, UI_CTL_TIP_CLOSE);
    FrameSetRect(plain, {100, 100}, {200, 100});
    FrameSetRect(closable, {400, 100}, {200, 100});
    FrameLayoutPass();
    const auto border = [](FrameId f) {
        const FrameRect b = FrameGetClientBorder(f);
        return std::vector<float>{b.x0, b.y0, b.x1, b.y1};
    };
    EXPECT_EQ(border(plain), (std::vector<float>{7, 9, 7, 9}));
    EXPECT_EQ(border(closable), (std::vector<float>{7, 9, 7, 20}));
    // The button spans x 580..596 and y 180..196 of the closable box (y up).
    struct Case {
        float x, y;
        u32 want;
    } cases[] = {{588, 188, 2}, {580, 180, 2}, {595.5f, 195.5f, 2}, {579.5f, 188, 1}, {596, 188, 1},
                 {588, 196, 1}, {588, 179.5f, 1}, {410, 110, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameHitTest(closable, {c.x, c.y}), c.want) << c.x << ", " << c.y;
    EXPECT_EQ(FrameHitTest(plain, {288, 188}), 1u);
    // A word with a colour and the close bit, then none.
    FrameSendMessage(plain, UI_CTL_TIP_MSG_SET_WORD, 0x80204060u | UI_CTL_TIP_CLOSE, 0);
    FrameLayoutPass();
    EXPECT_EQ(border(plain), (std::vector<float>{7, 9, 7, 20}));
    EXPECT_EQ(FrameHitTest(plain, {288, 188}), 2u);
    FrameSendMessage(closable, UI_CTL_TIP_MSG_SET_WORD, 0, 0);
    FrameLayoutPass();
    EXPECT_EQ(border(closable), (std::vector<float>{7, 9, 7, 9}));
    EXPECT_EQ(FrameHitTest(closable, {588, 188}), 1u);
    EXPECT_EQ(UiCtlTipCloseImage(false, false), 0u);
    EXPECT_EQ(UiCtlTipCloseImage(false, true), 0u);
    EXPECT_EQ(UiCtlTipCloseImage(true, false), 1u);
    EXPECT_EQ(UiCtlTipCloseImage(true, true), 2u);
}

// With the program's tip box below it, a narrow tip (0x1000) offered 150 units stays within 150,
// its border included, and its text keeps 7 units from either side.
TEST_F(UiTipTest, ATipInTheTipBoxKeepsItsWidthLimit) {
    UiModuleProcs p{};
    p.tipBoxProc = UiCtlTipProc;
    UiSetModuleProcs(&p);
    std::u16string words;
    for (u32 i = 0; i < 40; ++i)
        words += u"word ";
    const FrameId tip = FrameCreate(root, UI_TIP_STYLE_NARROW, 0, UiTipTextProc, (uintptr_t)TextEncodeId(5), nullptr);
    TextOf(tip, words.c_str());
    const FrameVec2 size = FrameMeasure(tip, {150, 600});
    // Lines of whole words fill the width to within one word.
    EXPECT_LE(size.x, 150);
    EXPECT_GT(size.x, 150 - 5 * 7);
    FrameSetRect(tip, {0, 0}, size);
    FrameLayoutPass();
    const FrameRect text = FrameGetRect(TextOf(tip));
    const FrameRect box = FrameGetRect(tip);
    EXPECT_EQ(text.x0 - box.x0, 7);
    EXPECT_EQ(box.x1 - text.x1, 7);
    FrameDestroy(tip);
}

}  // namespace

}  // namespace UiTipTests

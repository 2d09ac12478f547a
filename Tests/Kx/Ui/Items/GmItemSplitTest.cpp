// The item split dialog over the stack of 20 the sandbox describes: typing, the spinner, the
// maximum, a stack that shrinks or leaves while the dialog is open, and the answer.
#include <string>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace GmItemSplitTests {

using namespace ItemUiTest;

enum : u32 { PROMPT, EDIT, SPINNER, OK, MAX, CANCEL };

std::u16string s_maxCaption;
i32 CaptionRecorder(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_BTN_MSG_SET_TEXT)
        s_maxCaption = (const char16_t*)wparam;
    return FrameDefProc(hdr, wparam, lparam);
}

class GmItemSplit : public Fixture {
protected:
    FrameId m_parent = 0, m_dialog = 0;

    void Open(u32 item) {
        s_notified.clear();
        s_pointerNotifies = {ITEM_SPLIT_NOTIFY_CHOSEN};
        s_notifyWords = 2;
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
        const GmItemSplitParam param{item, TextEncodeId(962), TextEncodeId(961)};
        m_dialog = FrameCreate(m_parent, 0, 1, GmItemSplitProc, (uintptr_t)&param, nullptr);
        ASSERT_TRUE(FrameIsValid(m_dialog));
        FrameAddClass(FrameGetChild(m_dialog, MAX), CaptionRecorder, 0);
    }
    FrameId Child(u32 id) { return FrameGetChild(m_dialog, id); }
    std::u16string EditText() {
        char16_t text[16] = {};
        FrameSendMessage(Child(EDIT), CTL_EDIT_MSG_GET_TEXT, 16, (uintptr_t)text);
        return text;
    }
    // What the edit box does when the player types or pastes: its text, then its notification.
    void Type(const char16_t* text) {
        FrameSendMessage(Child(EDIT), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
        FrameNotifyParent(Child(EDIT), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Spin(u32 notifyId) { FrameNotifyParent(Child(SPINNER), notifyId, 0, 0); }
    void Click(u32 id) { FrameSendMessage(Child(id), CTL_BTN_MSG_CLICK, 0, 0); }
};

TEST_F(GmItemSplit, TypingReadsTheNumberAndKeepsItWithinTheStack) {
    Play(ROAD_THINGS);
    Open(10);
    EXPECT_EQ(EditText(), u"1");
    EXPECT_TRUE(FrameIsEnabled(Child(OK)));
    EXPECT_EQ(FrameGetFocus(), Child(EDIT));
    const struct {
        const char16_t* typed;
        const char16_t* shown;
        bool ok;
    } rows[] = {
        {u"16", u"16", true},  {u"25", u"16", true},  // above the stack of 20: the count stays
        {u"", u"", false},                            // cleared: 0, and OK cannot be pressed
        {u"012", u"10", true},                        // a leading zero reads as octal
        {u"20", u"20", true},                         // the whole stack
        {u"007", u"7", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << &row - rows);
        Type(row.typed);
        EXPECT_EQ(EditText(), row.shown);
        EXPECT_EQ(FrameIsEnabled(Child(OK)), row.ok);
    }
}

TEST_F(GmItemSplit, TheSpinnerAndTheMaximumButtonStayWithinOneAndTheStack) {
    Play(ROAD_THINGS);
    Open(10);
    Spin(6);  // down from 1
    EXPECT_EQ(EditText(), u"1");
    Spin(7);
    EXPECT_EQ(EditText(), u"2");
    Click(MAX);
    EXPECT_EQ(EditText(), u"20");
    EXPECT_EQ(FrameGetFocus(), Child(EDIT));
    Spin(7);  // up from the maximum
    EXPECT_EQ(EditText(), u"20");
    Spin(6);
    EXPECT_EQ(EditText(), u"19");
}

TEST_F(GmItemSplit, AStackThatShrinksBringsTheCountAndTheMaximumDown) {
    Play(ROAD_THINGS);
    Open(10);
    Type(u"16");
    More("0x138 10 3\n");
    EXPECT_EQ(EditText(), u"3");
    EXPECT_EQ(s_maxCaption, std::u16string(TextEncode(962, TEXT_PARAM_NUM1, 3u, 0u)));
    More("0x138 12 1\n");  // another item's change leaves the dialog as it is
    EXPECT_EQ(EditText(), u"3");
}

TEST_F(GmItemSplit, OkAnswersTheParentWithTheCountAndCloses) {
    Play(ROAD_THINGS);
    Open(10);
    const GmItemSplitSlot target{1, 3};
    FrameSendMessage(m_dialog, ITEM_SPLIT_MSG_SET_SLOT, (uintptr_t)&target, 0);
    GmItemSplitSlot back{};
    FrameSendMessage(m_dialog, ITEM_SPLIT_MSG_GET_SLOT, 0, (uintptr_t)&back);
    EXPECT_EQ(back.bagSlot, 1u);
    EXPECT_EQ(back.slot, 3u);
    Type(u"5");
    Click(OK);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, ITEM_SPLIT_NOTIFY_CHOSEN);
    EXPECT_EQ(s_notified[0].data, (std::vector<u32>{10, 5}));
}

TEST_F(GmItemSplit, CancelOrTheStackLeavingClosesWithoutAWord) {
    Play(ROAD_THINGS);
    Open(10);
    Click(CANCEL);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    Open(10);
    More("0x14a 1 10 12 0\n");  // the stack goes to the other bag
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_TRUE(s_notified.empty());
    ExpectConsistent();
}

}  // namespace GmItemSplitTests

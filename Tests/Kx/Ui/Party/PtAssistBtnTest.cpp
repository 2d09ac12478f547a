// The player row's assist button: its caption, the name of the first key bound to the assist
// action (following a change of the bindings, text 1 without one), and its side and highlight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Ui/Party/Pt.h"
#include "Tests/Support/UiWindowFixture.h"

namespace PtAssistBtnTestNs {

// Outlives each test, so SetUp empties it; the last entry is the newest caption.
std::vector<std::u16string> s_captions;
i32 CaptionRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // A null wparam is skipped, since a string can't be built from a null pointer.
    if (hdr.msgId == CTL_BTN_MSG_SET_TEXT && wparam)
        s_captions.emplace_back(reinterpret_cast<const char16_t*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class PtAssistBtnTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        s_captions.clear();
    }
    // Replaces the whole table: it is indexed by key and starts as zeros, so keys not listed lose
    // their action. Keys must be below KEY_REMAP_COUNT, as the index is unchecked.
    static void Bind(std::vector<std::pair<u32, u32>> keys) {
        std::vector<u32> remap(KEY_REMAP_COUNT, 0);
        for (auto [key, action] : keys)
            remap[key] = action;
        FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    }
};

TEST_F(PtAssistBtnTest, CaptionIsTheFirstAssistKey) {
    Bind({{30, PT_ASSIST_KEY_ACTION}});
    const FrameId b = FrameCreate(Root(), 32, 2, PtAssistBtnProc, 0, nullptr);
    // Added after creation, so it hears only later captions; the next Bind supplies the first one
    // checked.
    FrameAddClass(b, CaptionRecorderProc, 0);
    // Key 30 is dropped here, and of 40 and 50 the lower one must win.
    Bind({{40, PT_ASSIST_KEY_ACTION}, {50, PT_ASSIST_KEY_ACTION}});
    ASSERT_FALSE(s_captions.empty());
    EXPECT_EQ(s_captions.back(), std::u16string(ConstKeyGetName(40)));
    // Key 40 now holds a different action, leaving none for assist.
    Bind({{40, PT_ASSIST_KEY_ACTION + 1}});
    EXPECT_EQ(s_captions.back(), std::u16string(TextEncodeId(1)));
}

TEST_F(PtAssistBtnTest, SideAndHighlight) {
    const FrameId b = FrameCreate(Root(), 32, 2, PtAssistBtnProc, 0, nullptr);
    EXPECT_EQ(FrameSendMessage(b, PT_ASSIST_MSG_GET_SIDE, 0, 0), 0);
    FrameSendMessage(b, PT_ASSIST_MSG_SET_SIDE, 1, 0);
    FrameSendMessage(b, PT_ASSIST_MSG_HIGHLIGHT, 1, 0);
    // 7 is neither side used here, so reading 1 afterwards proves the message wrote its answer.
    u32 side = 7;
    EXPECT_EQ(FrameSendMessage(b, PT_ASSIST_MSG_GET_SIDE, (uintptr_t)&side, 0), 1);
    EXPECT_EQ(side, 1u);
    FrameSendMessage(b, PT_ASSIST_MSG_HIGHLIGHT, 0, 0);  // the highlight leaves the side alone
    EXPECT_EQ(FrameSendMessage(b, PT_ASSIST_MSG_GET_SIDE, 0, 0), 1);
}

}  // namespace PtAssistBtnTestNs

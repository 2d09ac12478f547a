// The trade request button: a tip box around a tab-faced game button, which hands the button's
// notifications to its own parent and control messages to the button, measures as the button
// and lets both take the mouse while enabled.
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlTradeBtn.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

std::vector<FrameRect> TradeBorders(std::initializer_list<FrameId> frames) {
    std::vector<FrameRect> out;
    for (const FrameId f : frames)
        out.push_back(FrameGetClientBorder(f));
    return out;
}

class UiCtlTradeBtnTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<const NotifyParams*>(w);
                notified.push_back({n->childFrameId, n->notifyId});
            }
            return FrameDefProc(hdr, w, l);
        };
        box = FrameCreate(root, UI_CTL_BTN_STYLE_FACE, 112, UiCtlTradeBtnProc, (uintptr_t)TextEncodeId(1094),
                          u"BtnTrade");
        button = FrameGetChild(box, UI_CTL_TRADE_BTN_CHILD);
    }
    void TearDown() override {
        FrameTest::E().handlers.erase(root);
        DrawFixture::TearDown();
    }
    static u32 MouseFlags(FrameId f) { return FrameFromId(f)->mouse.m_flags; }
    std::vector<std::pair<FrameId, u32>> notified;
    FrameId box = 0, button = 0;
};

TEST_F(UiCtlTradeBtnTest, TheButtonIsATabInsideTheBox) {
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    // The box's style above its low twelve bits, then 0x280.
    EXPECT_EQ(FrameTestStyles(button, 0xFFFFFFFF), 0x20280u);
    // The tab's margins (left, bottom, right, top); the tip box's 7, 9, 7, 9 less 2 on each side.
    const std::vector<FrameRect> borders = TradeBorders({button, box});
    EXPECT_EQ(borders[0].x0, 10);
    EXPECT_EQ(borders[0].y0, 4);
    EXPECT_EQ(borders[0].y1, 6);
    EXPECT_EQ(borders[1].x0, 5);
    EXPECT_EQ(borders[1].y0, 7);
    EXPECT_EQ(borders[1].x1, 5);
    EXPECT_EQ(borders[1].y1, 7);
}

TEST_F(UiCtlTradeBtnTest, EnablingSwitchesTheButtonAndTheMouseFlagsOfBoth) {
    FrameEnable(box, false);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(MouseFlags(box) & 17, 0u);
    EXPECT_EQ(MouseFlags(button) & 17, 0u);
    FrameEnable(box, true);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(MouseFlags(box) & 17, 17u);
    EXPECT_EQ(MouseFlags(button) & 17, 17u);
    FrameEnable(box, false);
    EXPECT_EQ(MouseFlags(box) & 17, 0u);
    EXPECT_EQ(MouseFlags(button) & 17, 0u);
}

TEST_F(UiCtlTradeBtnTest, ClicksReachTheBoxsParentAndControlMessagesTheButton) {
    // A control message to the box is the button's: checking it.
    FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, 1, 0);
    EXPECT_TRUE(CtlQueryMsg72(button));
    notified.clear();
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    bool fromBox = false;
    for (const auto& [from, id] : notified) {
        EXPECT_NE(from, button) << "the button's own notification " << id << " reached the root";
        fromBox |= from == box && id == CTL_BTN_NOTIFY_CLICKED;
    }
    EXPECT_TRUE(fromBox);
    // The box measures as the button inside its margins.
    CtlBtnSetLiteralText(button, u"Trade");
    const FrameVec2 its = FrameMeasure(button, {500, 500}), mine = FrameMeasure(box, {500, 500});
    EXPECT_GT(its.x, 0);
    EXPECT_EQ(mine.x, its.x + 10);
    EXPECT_EQ(mine.y, its.y + 14);
}

}  // namespace

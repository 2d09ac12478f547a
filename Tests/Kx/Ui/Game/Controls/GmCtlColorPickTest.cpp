// The colour picker: its square cells over the picker's size (the first row at the top), and on
// the real frame system the selection it starts with, the one a click or message 71 makes, and
// the parent told of it.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Game/Controls/GmCtlColorPick.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmCtlColorPickTestNs {

// Sixteen colours in four rows: four columns; the height limits 256 x 64 to 16-unit cells, and
// 256 x 256 gives 64-unit cells; eight colours in one row over 256 x 32 give 32-unit cells.
TEST(GmCtlColorPickLayout, SquareCellsFirstRowOnTop) {
    struct Case {
        u32 k, count, rows;
        float width, height;
        GmCtlColorPickCell cell;
    } cases[] = {
        {0, 16, 4, 256, 64, {0, 48, 16}},    {3, 16, 4, 256, 64, {48, 48, 16}},
        {4, 16, 4, 256, 64, {0, 32, 16}},    {15, 16, 4, 256, 64, {48, 0, 16}},
        {0, 16, 4, 256, 256, {0, 192, 64}},  {5, 16, 4, 256, 256, {64, 128, 64}},
        {7, 8, 1, 256, 32, {224, 0, 32}},    {9, 10, 2, 100, 100, {80, 60, 20}},
        {0, 3, 0, 30, 10, {0, 0, 10}},
    };
    for (const Case& c : cases) {
        const GmCtlColorPickCell cell = GmCtlColorPickLayout(c.k, c.count, c.rows, c.width, c.height);
        EXPECT_FLOAT_EQ(cell.left, c.cell.left) << c.k << " of " << c.count;
        EXPECT_FLOAT_EQ(cell.bottom, c.cell.bottom) << c.k << " of " << c.count;
        EXPECT_FLOAT_EQ(cell.side, c.cell.side) << c.k << " of " << c.count;
    }
}

std::vector<u32> s_picked;
i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED)
            s_picked.push_back((u32)n.data);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmCtlColorPickTest : public UiWindowFixture {
protected:
    // The swatches' selection bands share the frame system's art; it goes with the frames.
    void TearDown() override {
        UiWindowFixture::TearDown();
        FrameFlushArtCache();
    }
};

TEST_F(GmCtlColorPickTest, SelectionAndNotification) {
    const u32 colors[4] = {1, 2, 3, 4};
    const FrameId parent = FrameCreate(Root(), 0, 1, ParentProc, 0, nullptr);
    const GmCtlColorPickCreate none{colors, 0, 1, 4, 2, GM_CTL_COLOR_PICK_NONE};
    const FrameId pick = FrameCreate(parent, 0, 1, GmCtlColorPickProc, (uintptr_t)&none, nullptr);
    u32 selected = 0;
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, (uintptr_t)&selected, 0);
    EXPECT_EQ(selected, GM_CTL_COLOR_PICK_NONE);
    for (u32 i = 0; i < 4; ++i) {
        u32 checked = 1;
        FrameSendMessage(FrameGetChild(pick, i), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        EXPECT_EQ(checked, 0u) << i;
    }
    s_picked.clear();
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SELECT, 2, 0);
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, (uintptr_t)&selected, 0);
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(s_picked, (std::vector<u32>{2}));
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SELECT, 3, 0);
    std::vector<u32> checked;
    for (u32 i = 0; i < 4; ++i) {
        u32 c = 0;
        FrameSendMessage(FrameGetChild(pick, i), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&c);
        checked.push_back(c);
    }
    EXPECT_EQ(checked, (std::vector<u32>{0, 0, 0, 1}));  // one swatch checked at a time
    // New colours keep the count and select as asked.
    const GmCtlColorPickColors recolor{colors, 0};
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SET_COLORS, (uintptr_t)&recolor, 0);
    FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, (uintptr_t)&selected, 0);
    EXPECT_EQ(selected, 0u);
    const GmCtlColorPickCreate first{colors, 1, 0, 4, 1, 0};
    const FrameId guild = FrameCreate(parent, 0, 2, GmCtlColorPickProc, (uintptr_t)&first, nullptr);
    u32 c = 0;
    FrameSendMessage(FrameGetChild(guild, 0), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&c);
    EXPECT_EQ(c, 1u);
}

}  // namespace GmCtlColorPickTestNs

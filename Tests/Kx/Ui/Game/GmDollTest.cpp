// The character doll on the real frame system before any model: the mouse it takes for each
// view, a camera request kept until a model loads, the wheel and drags (a drag with the flag
// word's bit 1 zooms but does not turn; with no view nothing zooms), and equipment ignored by a
// doll that takes none.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmDollTestNs {

class GmDollTest : public UiWindowFixture {
protected:
    FrameId Make(u32 style = 0) { return FrameCreate(Root(), style, 1, GmDollProc, 0, nullptr); }
    static GmDollState State(FrameId doll) {
        GmDollState s{};
        EXPECT_TRUE(GmDollGetState(doll, &s));
        return s;
    }
    static void Drag(FrameId doll, float dx, float dy, u32 flags) {
        const FrameMouseMsg msg{0, 0, dx, dy, 0, 1, flags};
        FrameMsgSend(FrameFromId(doll), FRAME_MSG_MOUSE_MOVE_LOCKED, (uintptr_t)&msg, 0);
    }
    static void Wheel(FrameId doll, i32 delta) {
        const FrameMouseMsg msg{(u32)delta, 0, 0, 0, 1, 0, 0};
        FrameMsgSend(FrameFromId(doll), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&msg, 0);
    }
};

// Left button and hover always, the right button while it turns, the middle button and the
// wheel while a view is set.
TEST_F(GmDollTest, MouseFollowsTheView) {
    const FrameId doll = Make();
    EXPECT_EQ(State(doll).mouseFlags, 0x15u);
    struct Case {
        GmDollView view;
        u32 flags;
    } cases[] = {{{1, 0, 6}, 0x37}, {{0, 0, 14}, 0x11}, {{0, 1, 3}, 0x33}, {{1, 0, 14}, 0x15}, {{1, 0, 99}, 0x15}};
    for (const Case& c : cases) {
        FrameSendMessage(doll, GM_DOLL_MSG_SET_VIEW, (uintptr_t)&c.view, 0);
        const GmDollState s = State(doll);
        EXPECT_EQ(s.mouseFlags, c.flags) << c.view.cameraMode;
        EXPECT_EQ(s.cameraMode, c.view.cameraMode < 14 ? c.view.cameraMode : 14u);
    }
}

// Without a model a camera request waits: no shot is taken yet.
TEST_F(GmDollTest, CameraRequestWaitsWithoutAModel) {
    const FrameId doll = Make();
    const GmDollCameraRequest request{3, 1};
    FrameSendMessage(doll, GM_DOLL_MSG_CAMERA, (uintptr_t)&request, 0);
    const GmDollState s = State(doll);
    EXPECT_FALSE(s.hasModel);
    EXPECT_EQ(s.shotMode, 14u);
    EXPECT_NEAR(s.target[2], -34, 1e-5f);
    // A mode past the table is refused, not asserted.
    const GmDollCameraRequest bad{40, 1};
    FrameSendMessage(doll, GM_DOLL_MSG_CAMERA, (uintptr_t)&bad, 0);
    EXPECT_EQ(State(doll).shotMode, 14u);
}

// Drags turn by 0.002 a unit unless the flag word's bit 1 is set; vertical drags and the wheel
// zoom by twice 0.001 a unit, within 0 and 1, and only with a view set.
TEST_F(GmDollTest, DragAndWheel) {
    const FrameId doll = Make();
    const float yaw = State(doll).yaw;
    Drag(doll, 50, 0, 0);
    EXPECT_NEAR(State(doll).yaw, yaw - 0.1f, 1e-5f);
    Drag(doll, 50, 0, 0x2);
    EXPECT_NEAR(State(doll).yaw, yaw - 0.1f, 1e-5f);
    Drag(doll, 0, 300, 0);
    Wheel(doll, 400);
    EXPECT_EQ(State(doll).zoom, 0.0f);  // no view: nothing zooms
    const GmDollView view{1, 0, 2};
    FrameSendMessage(doll, GM_DOLL_MSG_SET_VIEW, (uintptr_t)&view, 0);
    Drag(doll, 80, 100, 0x2);
    EXPECT_NEAR(State(doll).zoom, 0.2f, 1e-5f);
    EXPECT_NEAR(State(doll).yaw, yaw - 0.1f, 1e-5f);  // zoomed, not turned
    Wheel(doll, 200);
    EXPECT_NEAR(State(doll).zoom, 0.6f, 1e-5f);
    Wheel(doll, 5000);
    EXPECT_EQ(State(doll).zoom, 1.0f);
    Wheel(doll, -100000);
    EXPECT_EQ(State(doll).zoom, 0.0f);
}

// A doll that takes no equipment keeps its slots empty; another keeps what it is given until a
// composite dresses in it.
TEST_F(GmDollTest, EquipmentStyle) {
    for (const u32 style : {0u, (u32)GM_DOLL_STYLE_NO_EQUIPMENT}) {
        const FrameId doll = Make(style);
        const GmDollItem item{77, 3, 0};
        FrameSendMessage(doll, GM_DOLL_MSG_SET_ITEM, (uintptr_t)&item, 0);
        const GmDollItem past{78, 9, 0};
        FrameSendMessage(doll, GM_DOLL_MSG_SET_ITEM, (uintptr_t)&past, 0);
        EXPECT_EQ(State(doll).items[3], style ? 0u : 77u) << style;
        FrameDestroy(doll);
    }
}

}  // namespace GmDollTestNs

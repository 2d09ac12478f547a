// The group header through the frame system's input: its open box, the expand button, shows a
// plus or a minus lit under the pointer and opens on the press; a press on the name works the
// box, and the parent hears 6 with the new state; its name comes back decoded. A fixed header
// hides the box. Then the
// bullet's two images and its size.
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Kx/Ui/Controls/UiCtlBtnExpand.h"
#include "Kx/Ui/Controls/UiCtlBullet.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

std::vector<uintptr_t> s_toggles;

i32 HeaderOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED)
            s_toggles.push_back(n.data);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlGroupHeaderTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        s_toggles.clear();
        owner = FrameCreate(root, 0, 1, HeaderOwnerProc, 0, nullptr);
        FrameSetRect(owner, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);
        FrameDestroy(owner);
        DrawFixture::TearDown();
    }
    FrameId Header(u32 style) {
        const FrameId h = FrameCreate(owner, style, 2, UiCtlGroupHeaderProc,
                                      (uintptr_t)CtlTest::CachedText(u"Friends online", 9101), nullptr);
        FrameSetRect(h, {100, 400}, {200, 20});
        Pass();
        return h;
    }
    static bool IsOpen(FrameId header) {
        u32 open = 2;
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, 0, (uintptr_t)&open);
        return open == 1;
    }
    // The expand button's image: its cell (16 x 16 in 32 x 32, from the top left) read from the
    // texture coordinates of the one model it draws.
    static u32 BoxImage(FrameId header) {
        const std::vector<HGrModel> models =
            CtlTest::LayerModels(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_OPEN), 0);
        if (models.size() != 1)
            return 99;
        const CtlTest::Quad q = CtlTest::QuadOf(models[0]);
        return (u32)(q.tex.x0 * 2 + 0.05f) + 2 * (u32)(q.tex.y0 * 2 + 0.05f);
    }
    FrameId owner = 0;
};

TEST_F(UiCtlGroupHeaderTest, TheBoxOpensOnItsPressOrANamePress) {
    const FrameId header = Header(0);
    const FrameId box = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_OPEN);
    const FrameRect r = FrameGetRect(box);
    EXPECT_EQ(CtlTest::Sides(r), (std::vector<float>{100, 402, 116, 418})) << "16 square, centred upright";
    EXPECT_EQ(CtlTest::ClientBorderOf(box), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(IsOpen(header));
    EXPECT_EQ(BoxImage(header), 0u) << "closed";

    // A press on the box opens it at once (before the release) and lights it under the pointer.
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 108, 410, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 108, 410, 1);
    Pass();
    EXPECT_TRUE(IsOpen(header));
    EXPECT_EQ(s_toggles, (std::vector<uintptr_t>{1}));
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 108, 410, 0);
    Pass();
    EXPECT_EQ(BoxImage(header), 3u) << "open and lit";
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 100, 0);
    Pass();
    EXPECT_EQ(BoxImage(header), 2u) << "open";

    // A press on the name works the box (at once, before the release): closed again, then
    // open; setting it tells nothing.
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 180, 410, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 180, 410, 1);
    EXPECT_FALSE(IsOpen(header));
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 180, 410, 0);
    Pass();
    EXPECT_FALSE(IsOpen(header));
    EXPECT_EQ(BoxImage(header), 0u);
    Click(180, 410);
    EXPECT_TRUE(IsOpen(header));
    EXPECT_EQ(s_toggles, (std::vector<uintptr_t>{1, 0, 1}));
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 0, 0);
    EXPECT_FALSE(IsOpen(header));
    EXPECT_EQ(s_toggles.size(), 3u);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 108, 410, 0);
    Pass();
    EXPECT_EQ(BoxImage(header), 1u) << "closed and lit";
}

TEST_F(UiCtlGroupHeaderTest, ItsNameComesBackDecodedAndTerminated) {
    const FrameId header = Header(0);
    TArray<char16_t> name;
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, 0, (uintptr_t)&name);
    ASSERT_EQ(name.Count(), 15u);
    EXPECT_EQ(std::u16string(&name[0]), u"Friends online");
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)CtlTest::CachedText(u"", 9103), 0);
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, 0, (uintptr_t)&name);
    ASSERT_EQ(name.Count(), 1u) << "an empty name is its terminator alone";
    EXPECT_EQ(name[0], u'\0');
}

TEST_F(UiCtlGroupHeaderTest, AFixedHeaderHasNoBoxAndAPassiveNameTakesNoPress) {
    const FrameId fixed = Header(UI_CTL_GROUP_HEADER_STYLE_FIXED);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(fixed, UI_CTL_GROUP_HEADER_CHILD_OPEN)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, UI_CTL_GROUP_HEADER_CHILD_NAME)));
    FrameDestroy(fixed);
    const FrameId passive = Header(UI_CTL_GROUP_HEADER_STYLE_NAME_PASSIVE);
    Click(180, 410);
    EXPECT_FALSE(IsOpen(passive));
    EXPECT_TRUE(s_toggles.empty());
    Click(108, 410);
    EXPECT_TRUE(IsOpen(passive));
}

TEST_F(UiCtlGroupHeaderTest, TheBulletIsFilledOrHollow) {
    const FrameId bullet = FrameCreate(owner, 0, 3, UiCtlBulletProc, 0, nullptr);
    FrameSetRect(bullet, {50, 50}, {12, 10});
    // 10 square, and the 2 it keeps at the right.
    EXPECT_EQ(FrameMeasure(bullet, {100, 100}).x, 12);
    EXPECT_EQ(FrameMeasure(bullet, {100, 100}).y, 10);
    EXPECT_EQ(CtlTest::ClientBorderOf(bullet), (std::vector<float>{0, 0, 2, 0}));
    const auto shown = [bullet] {
        u32 index = 9;
        FrameSendMessage(bullet, CTL_IMAGELIST_MSG_GET_INDEX, 0, (uintptr_t)&index);
        return index;
    };
    EXPECT_EQ(shown(), 0u) << "filled from the start";
    FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_FILLED, 0, 0);
    EXPECT_EQ(shown(), 1u);
    FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_FILLED, 1, 0);
    EXPECT_EQ(shown(), 0u);
    // Drawn from its art: within the first 13 x 13 cell of 32 x 16, then the second.
    for (const u32 filled : {1u, 0u}) {
        FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_FILLED, filled, 0);
        Pass();
        const std::vector<HGrModel> models = CtlTest::LayerModels(bullet, CTL_IMAGE_LAYER);
        ASSERT_EQ(models.size(), 1u);
        const CtlTest::Quad q = CtlTest::QuadOf(models[0]);
        const float left = filled ? 0 : 13;
        EXPECT_GE(q.tex.x0 * 32, left) << filled;
        EXPECT_GT(q.tex.x1 * 32, left + 12) << filled;
        EXPECT_LE(q.tex.x1 * 32, left + 13) << filled;
        EXPECT_LE(q.tex.y1 * 16, 13) << filled;
    }
}

}  // namespace

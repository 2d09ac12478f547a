// The skill list's option menus on the recording device: which image of which art file each
// layer of the button and of the entries' icons shows, read back from the drawn quads' texture
// coordinates (24 x 24 faces in 64 x 64, 24 x 24 icons in 256 x 128, a 32 x 32 highlight, images
// row by row), against the images by icon value worked out by hand; the menus' items in their
// order with their icons, and the value picked reaching the list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace GmCtlSkListMenuTests {

// What a quad shows: F a face, I an icon, H the highlight, and the image's index.
struct Shown {
    char list;
    u32 image;
    bool operator==(const Shown&) const = default;
};

Shown Decode(HGrModel model) {
    const CtlTest::Quad q = CtlTest::QuadOf(model);
    struct Art {
        char list;
        float image, width, height;
    } arts[] = {{'F', 24, 64, 64}, {'I', 24, 256, 128}, {'H', 32, 32, 32}};
    for (const Art& a : arts) {
        if (std::fabs(q.tex.x1 - q.tex.x0 - (a.image - 1) / a.width) > 1e-5f ||
            std::fabs(q.tex.y1 - q.tex.y0 - (a.image - 1) / a.height) > 1e-5f)
            continue;
        const u32 column = (u32)std::lround((q.tex.x0 * a.width - 0.5f) / a.image);
        const u32 row = (u32)std::lround((q.tex.y0 * a.height - 0.5f) / a.image);
        return {a.list, row * (u32)(a.width / a.image) + column};
    }
    return {'?', 0};
}

// The images a layer of a frame shows.
std::vector<Shown> Layer(FrameId frame, u32 layer) {
    std::vector<Shown> shown;
    for (HGrModel m : CtlTest::LayerModels(frame, layer))
        shown.push_back(Decode(m));
    return shown;
}

using Images = std::vector<Shown>;
const Images NONE;

// The first of an icon's two images (unlit, then lit) by icon value.
constexpr u32 ICON_IMAGE[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

std::vector<uintptr_t> s_notified;

i32 OwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId < FRAME_NOTIFY_EX)  // the frame system's own
            return 0;
        s_notified.push_back(n.notifyId);
        s_notified.push_back(n.data);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmCtlSkListMenuTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        s_notified.clear();
    }
    FrameId Entry(u32 icon, FrameVec2 at = {100, 100}) {
        const FrameId f = FrameCreate(root, 0, 1, GmCtlSkListMenuEntryClass, (uintptr_t)&icon, nullptr);
        FrameSetRect(f, at, {24, 24});
        Pass();
        return f;
    }
};

// The button's three layers: the face (up, pressed, or disabled whatever the state), the icon's
// unlit or lit image, the highlight while not pressed; an icon value past the table shows none.
TEST_F(GmCtlSkListMenuTest, TheEntryClassPaintsEachLayerFromTheMenuArt) {
    for (u32 icon = 0; icon < 17; ++icon) {
        const FrameId f = Entry(icon);
        const u32 unlit = ICON_IMAGE[icon];
        EXPECT_EQ(Layer(f, 0), (Images{{'F', 1}})) << icon;
        EXPECT_EQ(Layer(f, 1), (Images{{'I', unlit}})) << icon;
        EXPECT_EQ(Layer(f, 2), NONE) << icon;

        FrameSendMessage(f, UI_CTL_PAINT_TOGGLE_MSG_SET_HIGHLIGHT, 1, 0);
        Pass();
        EXPECT_EQ(Layer(f, 2), (Images{{'H', 0}})) << icon;

        FrameSendMessage(f, UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE, 1, 0);
        Pass();
        EXPECT_EQ(Layer(f, 0), (Images{{'F', 2}})) << icon;
        EXPECT_EQ(Layer(f, 1), (Images{{'I', unlit + 1}})) << icon;
        EXPECT_EQ(Layer(f, 2), NONE) << icon;

        FrameEnable(f, false);
        Pass();
        EXPECT_EQ(Layer(f, 0), (Images{{'F', 0}})) << icon;
        FrameDestroy(f);
    }
    const FrameId none = Entry(17);
    EXPECT_EQ(Layer(none, 0), (Images{{'F', 1}}));
    EXPECT_EQ(Layer(none, 1), NONE);
    EXPECT_EQ(FrameMeasure(none, {100, 100}).x, 23.0f);
    EXPECT_EQ(FrameMeasure(none, {100, 100}).y, 23.0f);
    FrameSendMessage(none, UI_CTL_PAINT_TOGGLE_MSG_SET_ICON, 5, 0);
    Pass();
    EXPECT_EQ(Layer(none, 1), (Images{{'I', 18}}));
    FrameDestroy(none);
}

// A sort menu set to elite shows the elite icon; opened, it lists the methods in their order
// with their icons (no face: the icons take no input) and lights the one under the pointer; the
// method picked takes the button and reaches the owner. A view menu and a sealed-deck menu show
// theirs.
TEST_F(GmCtlSkListMenuTest, TheMenusShowTheirItemsIcons) {
    const FrameId owner = FrameCreate(root, 0, 2, OwnerProc, 0, nullptr);
    FrameSetRect(owner, {0, 0}, {1024, 768});
    const FrameId sort = FrameCreate(owner, 0, 1, GmCtlSkListMenuProc, 0, nullptr);
    FrameSetRect(sort, {400, 500}, {23, 23});
    FrameSendMessage(sort, GM_CTL_SK_MENU_MSG_SORT_MODE, SKILL_LIST_SORT_ELITE, 0);
    Pass();
    const FrameId menu = FrameGetChild(sort, 0);
    FrameId button = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(Layer(button, 0), (Images{{'F', 1}}));
    EXPECT_EQ(Layer(button, 1), (Images{{'I', 12}}));

    Click(411, 511);
    const FrameId list = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(Layer(button, 0), (Images{{'F', 2}})) << "pressed while the list is open";
    // attribute, profession, type, cost, activation, recharge, elite, chapter
    const u32 values[8] = {0, 4, 6, 2, 7, 5, 3, 1}, icons[8] = {18, 24, 28, 22, 30, 26, 12, 20};
    const std::vector<FrameId> items = CtlTest::ListItems(list);
    ASSERT_EQ(items.size(), 8u);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(FrameGetUserData(items[i]), values[i]);
        const FrameId icon = FrameGetChild(items[i], 0);
        ASSERT_NE(icon, 0u) << i;
        EXPECT_EQ(Layer(icon, 0), NONE) << i;
        EXPECT_EQ(Layer(icon, 1), (Images{{'I', icons[i]}})) << i;
        EXPECT_EQ(Layer(icon, 2), NONE) << i;
    }
    const FrameRect r = FrameGetRect(items[2]);
    const FrameVec2 at = FrameMapPoint(items[2], {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, at.x, at.y, 0);
    Pass();
    EXPECT_EQ(Layer(FrameGetChild(items[2], 0), 2), (Images{{'H', 0}})) << "the entry under the pointer";
    Click(at.x, at.y);
    EXPECT_FALSE(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES));
    EXPECT_EQ(s_notified, (std::vector<uintptr_t>{GM_CTL_SK_MENU_NOTIFY_SORT, SKILL_LIST_SORT_TYPE}));
    EXPECT_EQ(Layer(button, 0), (Images{{'F', 1}}));
    EXPECT_EQ(Layer(button, 1), (Images{{'I', 28}}));

    FrameEnable(sort, false);
    Pass();
    EXPECT_EQ(Layer(button, 0), (Images{{'F', 0}}));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);

    struct Case {
        u32 msg, value, image;
    } cases[] = {
        {GM_CTL_SK_MENU_MSG_VIEW_MODE, SKILL_LIST_VIEW_LARGE, 4},
        {GM_CTL_SK_MENU_MSG_VIEW_MODE, SKILL_LIST_VIEW_SMALL, 2},
        {GM_CTL_SK_MENU_MSG_VIEW_MODE, SKILL_LIST_VIEW_DETAILS, 0},
        {GM_CTL_SK_MENU_MSG_SEALED_MODE, 0, 32},
    };
    for (const Case& c : cases) {
        const FrameId other = FrameCreate(owner, 0, 3, GmCtlSkListMenuProc, 0, nullptr);
        FrameSetRect(other, {100, 100}, {23, 23});
        FrameSendMessage(other, c.msg, c.value, 0);
        Pass();
        FrameSendMessage(FrameGetChild(other, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
        EXPECT_EQ(Layer(button, 1), (Images{{'I', c.image}})) << c.msg << " " << c.value;
        FrameDestroy(other);
    }
    FrameDestroy(owner);
}

}  // namespace GmCtlSkListMenuTests

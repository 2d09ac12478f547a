// The drop menu driven through the frame system's input: its list opened by a click on its
// button (a paint toggle, as the action menus make it) and filled by the owner, closed by the
// next click without opening again in that frame, its disabled entries grey and never chosen, a
// chosen entry reported with its value; and the paint toggle, which rebuilds nothing for a value
// it has.
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

struct DropMenuHeard {
    std::vector<std::pair<u32, uintptr_t>> notes;  // {notification, data} from the menu
    u32 paints = 0;                                // paint requests of the toggle
};
DropMenuHeard s_dropMenu;

// The owner: fills the list each time it opens (an entry, a disabled one, a separator, another).
i32 DropMenuOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId >= FRAME_NOTIFY_EX)
            s_dropMenu.notes.push_back({n.notifyId, n.data});
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            const UiCtlDropMenuAdd rows[] = {{11, {nullptr, nullptr, 0, CtlTest::CachedText(u"Follow", 6201)}},
                                             {22, {nullptr, nullptr, 0, CtlTest::CachedText(u"Trade", 6202)}},
                                             {33, {nullptr, nullptr, 0, CtlTest::CachedText(u"Invite", 6203)}}};
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&rows[0], 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY, (uintptr_t)&rows[1], 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, 0, 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&rows[2], 0);
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The class that paints the toggle's kinds: counts what it is asked.
i32 DropMenuToggleLookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        ++s_dropMenu.paints;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlDropMenuTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        s_dropMenu = {};
        owner = FrameCreate(root, 0, 1, DropMenuOwnerProc, 0, nullptr);
        FrameSetRect(owner, {0, 0}, {1024, 768});
        const UiCtlDropMenuCreate create{UiCtlPaintToggleProc, 0};
        menu = FrameCreate(owner, 0, 2, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
        FrameSetRect(menu, {400, 500}, {24, 24});
        Pass();
    }
    void TearDown() override {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);
        FrameDestroy(owner);
        DrawFixture::TearDown();
    }
    void ClickButton() { Click(412, 512); }
    static void Render() {
        const float record[4] = {0.016f, 0.016f, 0, 0};
        FrameMsgBroadcast(FRAME_MSG_RENDER, (uintptr_t)record, 0);
    }
    FrameId List() const { return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES); }
    FrameId Entry(u32 code) const { return CtlFrameListGetItemFrameId(List(), code); }
    std::vector<u32> Notes() const {
        std::vector<u32> ids;
        for (const auto& n : s_dropMenu.notes)
            ids.push_back(n.first);
        return ids;
    }
    void ClickEntry(u32 code) {
        const FrameRect r = FrameGetRect(Entry(code));
        const FrameVec2 at = FrameMapPoint(Entry(code), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Click(at.x, at.y);
    }
    FrameId owner = 0, menu = 0;
};

// A click opens the list and the owner fills it; a click on the button while the list is open
// closes it, and the same frame opens nothing more; after a render the next click opens it again.
TEST_F(UiCtlDropMenuTest, TheButtonOpensAndClosesTheList) {
    ClickButton();
    ASSERT_NE(List(), 0u);
    EXPECT_EQ(Notes(), std::vector<u32>{UI_CTL_DROP_MENU_NOTIFY_OPENED});
    EXPECT_EQ(CtlFrameListIsEmpty(List()), false);
    ClickButton();
    EXPECT_EQ(List(), 0u) << "the click that closes the list opens none";
    EXPECT_EQ(Notes(), std::vector<u32>{UI_CTL_DROP_MENU_NOTIFY_OPENED});
    Render();
    ClickButton();
    EXPECT_NE(List(), 0u) << "the next click after a render opens it";
    EXPECT_EQ(Notes().size(), 2u);
}

// A disabled entry is grey and a click on it chooses nothing; a chosen entry closes the list and
// reports its value; entries are white, and the label colour under the pointer.
TEST_F(UiCtlDropMenuTest, EntriesByStateAndChoice) {
    ClickButton();
    ASSERT_NE(List(), 0u);
    const auto color = [&](u32 code) {
        u32 c = 0;
        FrameSendMessage(FrameGetChild(Entry(code), 1), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&c);
        return c;
    };
    EXPECT_EQ(color(1), 0xFFA0A0A0u);
    EXPECT_EQ(color(3), 0xFFF0F0F0u);
    EXPECT_TRUE(FrameHasClass(Entry(2), UiCtlDividerProc)) << "the separator";
    ClickEntry(1);
    ASSERT_NE(List(), 0u) << "a disabled entry is never chosen";
    EXPECT_EQ(s_dropMenu.notes.size(), 1u);
    const FrameRect r = FrameGetRect(Entry(3));
    const FrameVec2 at = FrameMapPoint(Entry(3), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, at.x, at.y, 0);
    Pass();
    EXPECT_EQ(color(3), 0xFFFFEAB8u) << "under the pointer";
    ClickEntry(3);
    EXPECT_EQ(List(), 0u);
    ASSERT_EQ(s_dropMenu.notes.size(), 2u);
    EXPECT_EQ(s_dropMenu.notes[1].first, (u32)UI_CTL_DROP_MENU_NOTIFY_CHOSEN);
    EXPECT_EQ(s_dropMenu.notes[1].second, 33u);
}

// The toggle paints again only for a value it does not have; a press turns it on (7) and off (6).
TEST_F(UiCtlDropMenuTest, TheToggleRebuildsOnlyForChanges) {
    FrameId toggle = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&toggle);
    ASSERT_NE(toggle, 0u);
    FrameAddClass(toggle, DropMenuToggleLookProc, 0);
    FrameInvalidateContent(toggle);
    Pass();
    ASSERT_GT(s_dropMenu.paints, 0u);
    const struct {
        u32 msg;
        uintptr_t value;
        bool rebuilds;
    } steps[] = {{UI_CTL_PAINT_TOGGLE_MSG_SET_ICON, 5, true},      {UI_CTL_PAINT_TOGGLE_MSG_SET_ICON, 5, false},
                 {UI_CTL_PAINT_TOGGLE_MSG_SET_HIGHLIGHT, 1, true}, {UI_CTL_PAINT_TOGGLE_MSG_SET_HIGHLIGHT, 1, false},
                 {UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE, 1, true},    {UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE, 1, false},
                 {UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE, 0, true}};
    for (const auto& s : steps) {
        s_dropMenu.paints = 0;
        FrameSendMessage(toggle, s.msg, s.value, 0);
        Pass();
        EXPECT_EQ(s_dropMenu.paints > 0, s.rebuilds) << s.msg << " " << s.value;
    }
    const u32 sizes[] = {
        (u32)FrameMeasure(toggle, {100, 100}).x, (u32)FrameMeasure(toggle, {100, 10}).y};
    EXPECT_EQ(sizes[0], 24u);
    EXPECT_EQ(sizes[1], 10u);
}

}  // namespace

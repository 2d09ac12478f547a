// The character action menu driven through the frame system's input: a mask of 0 opens nothing;
// the set bits list their actions in order; a press and release in place chooses nothing, a
// click on an entry chooses it; a drag onto an entry and a release there reports it (9 with its
// action), a release off every entry reports nothing; a name longer than the name rules allow
// (another player's, from the server) is cut and logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Kx/Ui/Game/GmCharAction.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace {

std::vector<std::pair<u32, uintptr_t>> s_charActionNotes;

i32 CharActionOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
            s_charActionNotes.push_back({n.notifyId, n.data});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmCharActionTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        s_charActionNotes.clear();
        owner = FrameCreate(root, 0, 1, CharActionOwnerProc, 0, nullptr);
        FrameSetRect(owner, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);
        FrameDestroy(owner);
        DrawFixture::TearDown();
    }
    FrameId Make(u32 mask, const char16_t* name = u"Tova Rurik") {
        const GmCharActionCreate create{mask, name};
        const FrameId menu = FrameCreate(owner, 0, 2, GmCharActionProc, (uintptr_t)&create, nullptr);
        FrameSetRect(menu, {400, 300}, {100, 24});
        Pass();
        return menu;
    }
    static FrameId List(FrameId menu) { return FrameGetChild(menu, GM_CHAR_ACTION_CHILD_LIST); }
    static std::vector<u32> Listed(FrameId menu) {
        std::vector<u32> actions;
        for (const FrameId item : CtlTest::ListItems(List(menu)))
            actions.push_back(FrameGetChildId(item));
        return actions;
    }
    static FrameVec2 Centre(FrameId f) {
        const FrameRect r = FrameGetRect(f);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    static void Mouse(u32 event, FrameVec2 at, u32 held) { FrameInputTest::Mouse(event, 0, at.x, at.y, held); }
    FrameId owner = 0;
};

TEST_F(GmCharActionTest, TheMaskListsItsActionsInOrder) {
    const FrameId none = Make(0);
    Click(450, 312);
    EXPECT_FALSE(List(none)) << "a mask of 0 opens nothing";
    FrameDestroy(none);
    const FrameId menu = Make(0x12);
    Click(450, 312);
    ASSERT_TRUE(List(menu));
    EXPECT_EQ(Listed(menu), (std::vector<u32>{1, 4}));
    EXPECT_TRUE(s_charActionNotes.empty()) << "a press and release in place chooses nothing";
    // A click on an entry chooses it through the entry's own release.
    Click(Centre(FrameGetChild(List(menu), 4)).x, Centre(FrameGetChild(List(menu), 4)).y);
    EXPECT_FALSE(List(menu));
    EXPECT_EQ(s_charActionNotes, (std::vector<std::pair<u32, uintptr_t>>{{9, 4}}));
}

TEST_F(GmCharActionTest, ADragOntoAnEntryChoosesItOnRelease) {
    const FrameId menu = Make(0x3F);
    const FrameVec2 press{450, 312};
    Mouse(EVENT_MOUSE_MOVE, press, 0);
    Mouse(EVENT_MOUSE_DOWN, press, 1);
    Pass();
    ASSERT_TRUE(List(menu));
    EXPECT_EQ(Listed(menu), (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    const FrameVec2 onto = Centre(FrameGetChild(List(menu), 2));
    Mouse(EVENT_MOUSE_MOVE, {press.x + 2, press.y + 2}, 1);  // under 4 units: no drag yet
    Mouse(EVENT_MOUSE_MOVE, onto, 1);
    Pass();
    Mouse(EVENT_MOUSE_UP, onto, 0);
    Pass();
    EXPECT_EQ(s_charActionNotes, (std::vector<std::pair<u32, uintptr_t>>{{9, 2}}));
    EXPECT_FALSE(List(menu));

    // Dragged off every entry: released there, nothing is chosen.
    s_charActionNotes.clear();
    Mouse(EVENT_MOUSE_MOVE, press, 0);
    Mouse(EVENT_MOUSE_DOWN, press, 1);
    Pass();
    ASSERT_TRUE(List(menu));
    Mouse(EVENT_MOUSE_MOVE, {900, 100}, 1);
    Mouse(EVENT_MOUSE_UP, {900, 100}, 0);
    Pass();
    EXPECT_TRUE(s_charActionNotes.empty());
}

TEST_F(GmCharActionTest, ANameLongerThanTheRulesAllowIsCut) {
    TestSupport::LogLines log;
    const std::u16string longest(19, u'n'), longer(40, u'm');
    EXPECT_EQ(GmCharActionGetName(Make(1, longest.c_str())), longest);
    EXPECT_EQ(log.Count("Character action menu"), 0u);
    const FrameId cut = Make(1, longer.c_str());
    EXPECT_EQ(GmCharActionGetName(cut), longer.substr(0, 19));
    EXPECT_EQ(log.Count("Character action menu"), 1u);
    Click(450, 312);
    EXPECT_TRUE(List(cut));
}

}  // namespace

// The action menu frame driven through the frame system's input: its list offers the target's
// actions in order and performs the chosen one; a target without a view or none gets the one
// disabled entry; a new target fills an open list again; a name from the server longer than the
// longest the name rules allow is cut and logged rather than stopping the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/GmCoreAction.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace {

constexpr u32 MENU_SELF = 1, MENU_FOE = 7, MENU_GADGET = 8, MENU_PLAYER = 5;

class GmCoreActionMenuTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        world.agents[MENU_SELF] = {};
        world.controlled = MENU_SELF;
        world.playerAgents[MENU_PLAYER] = MENU_SELF;
        world.mapKind = 1;
        world.agents[MENU_FOE].category = 2;
        world.agents[MENU_GADGET].type = 512;
        world.armed = true;
        GmWalkEnable(MENU_PLAYER);
        frame = FrameCreate(root, 0, 1, GmCoreActionProc, 0, nullptr);
        FrameSetRect(frame, {400, 500}, {24, 24});
        Pass();
    }
    void TearDown() override {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);
        FrameDestroy(frame);
        GmWalkDisable();
        DrawFixture::TearDown();
    }
    FrameId Menu() const { return FrameGetChild(frame, GM_CORE_ACTION_MENU_CHILD); }
    FrameId List() const { return FrameGetChild(Menu(), UI_CTL_DROP_MENU_CHILD_ENTRIES); }
    // Opens the list (after a render, so that a list closed in this frame does not hold the button).
    void Open() {
        const float record[4] = {0.016f, 0.016f, 0, 0};
        FrameMsgBroadcast(FRAME_MSG_RENDER, (uintptr_t)record, 0);
        if (!List())
            Click(412, 512);
    }
    // The list's entries: {value, enabled}.
    std::vector<std::pair<u32, bool>> Entries() const {
        std::vector<std::pair<u32, bool>> entries;
        for (const FrameId item : CtlTest::ListItems(List()))
            entries.push_back({(u32)FrameGetUserData(item), FrameIsEnabled(item)});
        return entries;
    }
    void Choose(u32 value) {
        Pass();
        for (const FrameId item : CtlTest::ListItems(List()))
            if (FrameGetUserData(item) == value) {
                const FrameRect r = FrameGetRect(item);
                const FrameVec2 at = FrameMapPoint(item, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
                Click(at.x, at.y);
                return;
            }
        ADD_FAILURE() << "no entry " << value;
    }
    TestSupport::GmFakeWorld world;
    FrameId frame = 0;
};

using MenuEntries = std::vector<std::pair<u32, bool>>;

TEST_F(GmCoreActionMenuTest, TheListOffersTheTargetsActionsAndPerformsTheChosenOne) {
    Open();
    ASSERT_TRUE(List());
    EXPECT_EQ(Entries(), (MenuEntries{{CORE_ACTION_EMPTY, false}})) << "no target";
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_AGENT, MENU_FOE, 0);
    EXPECT_EQ(Entries(), (MenuEntries{{24, true}, {25, true}, {3, true}})) << "an open list is filled again";
    Choose(25);
    EXPECT_FALSE(List()) << "a chosen entry closes the list";
    EXPECT_EQ(world.calls, std::vector<std::string>{"request 50 7 m0"});

    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_AGENT, MENU_GADGET, 0);
    Open();
    EXPECT_EQ(Entries(), (MenuEntries{{29, true}, {25, true}, {3, true}}));
    world.calls.clear();
    Choose(3);
    EXPECT_EQ(world.calls, std::vector<std::string>{"action 10 8"});

    // The target's view goes while the list stands: the action does nothing.
    world.agents[MENU_GADGET].valid = false;
    Open();
    EXPECT_EQ(Entries(), (MenuEntries{{CORE_ACTION_EMPTY, false}}));
    world.agents[MENU_GADGET].valid = true;
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_AGENT, 0, 0);
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_AGENT, MENU_GADGET, 0);
    ASSERT_EQ(Entries().size(), 3u);
    world.agents[MENU_GADGET].valid = false;
    world.calls.clear();
    Choose(29);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(GmCoreActionMenuTest, ATargetByNameKeepsTheLongestNameAndCutsALongerOne) {
    TestSupport::LogLines log;
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_AGENT, MENU_FOE, 0);
    const std::u16string longest(19, u'n'), longer = u"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_NAME, (uintptr_t)longest.c_str(), 0);
    EXPECT_EQ(GmCoreActionMenuGetName(frame), longest);
    EXPECT_EQ(log.Count("Action menu"), 0u);
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_NAME, (uintptr_t)longer.c_str(), 0);
    EXPECT_EQ(GmCoreActionMenuGetName(frame), longer.substr(0, 19));
    EXPECT_EQ(log.Count("Action menu"), 1u);
    // A name is no agent: the list holds the disabled entry.
    Open();
    EXPECT_EQ(Entries(), (MenuEntries{{CORE_ACTION_EMPTY, false}}));
    FrameSendMessage(frame, GM_CORE_ACTION_MSG_SET_NAME, 0, 0);
    EXPECT_EQ(GmCoreActionMenuGetName(frame), u"");
}

}  // namespace

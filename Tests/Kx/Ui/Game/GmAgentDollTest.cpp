// The agent doll on the real frame system over a recording character doll: the agent set and
// cleared, the drag answers for items and gold and the drop that asks to equip, what reaches
// the doll of its camera, cape and display flags, the equipment messages of its inventory, and
// the character doll's own messages refused (but its opacity passed on).
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmAgentDollTestNs {

using TestSupport::GmFakeWorld;

constexpr u32 SELF = 4, HERO = 9, OTHER = 12;
constexpr u32 SELF_BAG = 100, HERO_BAG = 101;
constexpr u32 ARMOUR = 30, SWORD = 31, UNKNOWN = 32;
constexpr u32 DRAG_GOLD = 4, DRAG_ITEM = 5;

struct DollMsg {
    u32 id;
    std::vector<u32> words;
    bool operator==(const DollMsg&) const = default;
};
std::vector<DollMsg> s_doll;
std::vector<std::vector<u32>> s_equip;

i32 RecordingDoll(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId >= GM_DOLL_MSG_EX)
        return FrameDefProc(hdr, wparam, lparam);
    DollMsg m{hdr.msgId, {}};
    const auto* w = reinterpret_cast<const u32*>(wparam);
    switch (hdr.msgId) {
    case GM_DOLL_MSG_SET_ITEM: m.words = {w[0], w[1], w[2]}; break;
    case GM_DOLL_MSG_SET_FLAGS:
    case GM_DOLL_MSG_CAMERA: m.words = {w[0], w[1]}; break;
    case GM_DOLL_MSG_SET_VIEW: m.words = {w[0], w[1], w[2]}; break;
    case GM_DOLL_MSG_SET_BACKGROUND: m.words = {w[0], w[1]}; break;
    case GM_DOLL_MSG_SET_CAPE: m.words = {wparam ? w[0] : 0xFFFFFFFFu}; break;
    case GM_DOLL_MSG_SET_OPACITY: m.words = {(u32)(*reinterpret_cast<const float*>(wparam) * 100)}; break;
    default: m.words = {(u32)wparam}; break;
    }
    s_doll.push_back(m);
    return 0;
}

i32 RecordingRoot(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_ITEM_EQUIP) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        s_equip.push_back({(u32)w[0], (u32)w[1]});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmAgentDollTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetRootProc(RecordingRoot);
        UiWindowFixture::SetUp();
        FrameRegisterBroadcast(Root(), UI_MSG_ITEM_EQUIP);
        GmUiProcs procs{};
        procs.charDollProc = RecordingDoll;
        procs.itemHasDetail = [](u32 item) { return item == UNKNOWN ? 0u : 1u; };
        // Armour sits in slot 3 (bit 3), the sword in the weapon slot (bit 0).
        procs.itemGetTypeClassMask = [](u32 item) { return item == ARMOUR ? 0x8u : 0x1u; };
        GmSetUiProcs(&procs);
        world.controlled = SELF;
        world.inventories = {{SELF, SELF_BAG}, {HERO, HERO_BAG}};
        world.agentHeroes = {{HERO, 3}};
        GmSetWorld(&world);
        s_doll.clear();
        s_equip.clear();
    }
    void TearDown() override {
        GmSetWorld(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Make(u32 style = 0) {
        const FrameId f = FrameCreate(Root(), style, 1, GmAgentDollProc, 0, nullptr);
        s_doll.clear();
        return f;
    }
    static u32 Answer(FrameId doll, u32 kind, u32 item) {
        uintptr_t accepted = 0;
        const FrameDragMsg drag{0, 0, kind, &item, (uintptr_t)&accepted, 0, 0};
        FrameMsgSend(FrameFromId(doll), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        return (u32)accepted;
    }
    std::vector<DollMsg> Sent(u32 id) const {
        std::vector<DollMsg> out;
        for (const DollMsg& m : s_doll)
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    GmFakeWorld world;
};

// Items: armour is refused over a hero and taken by the character; nothing over an agent
// without an inventory of the client or with its details unknown. A drop of a taken item asks
// to equip it on the doll's agent; a refused one asks nothing.
TEST_F(GmAgentDollTest, ItemDragAnswersAndDrop) {
    struct Case {
        u32 agent, item, answer;
    } cases[] = {
        {SELF, ARMOUR, 6}, {SELF, SWORD, 6}, {HERO, ARMOUR, 0}, {HERO, SWORD, 6},
        {OTHER, SWORD, 0}, {SELF, UNKNOWN, 0}, {0, SWORD, 0},
    };
    for (const Case& c : cases) {
        const FrameId doll = Make();
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, c.agent, 0);
        EXPECT_EQ(Answer(doll, DRAG_ITEM, c.item), c.answer) << c.agent << " " << c.item;
        s_equip.clear();
        u32 item = c.item;
        uintptr_t accepted = c.answer;
        const FrameDragMsg drag{0, 0, DRAG_ITEM, &item, (uintptr_t)&accepted, 0, 0};
        FrameMsgSend(FrameFromId(doll), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
        if (c.answer)
            EXPECT_EQ(s_equip, (std::vector<std::vector<u32>>{{c.item, c.agent}}));
        else
            EXPECT_TRUE(s_equip.empty()) << c.agent << " " << c.item;
        FrameDestroy(doll);
    }
}

// Gold is refused over anyone but the controlled character, and over it while it cannot take
// more (the item client here holds no other gold).
TEST_F(GmAgentDollTest, GoldOnlyForTheCharacterWithRoom) {
    const FrameId doll = Make();
    for (const u32 agent : {SELF, HERO, OTHER}) {
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, agent, 0);
        EXPECT_EQ(Answer(doll, DRAG_GOLD, 0), 0u) << agent;
    }
}

// Setting the agent empties the nine slots and shows the doll; the same agent again sends
// nothing; agent 0 hides it.
TEST_F(GmAgentDollTest, SettingTheAgent) {
    const FrameId doll = Make();
    const FrameId child = FrameGetChild(doll, 1);
    ASSERT_TRUE(child);
    EXPECT_FALSE(FrameIsShown(child));
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, OTHER, 0);
    EXPECT_TRUE(FrameIsShown(child));
    const std::vector<DollMsg> items = Sent(GM_DOLL_MSG_SET_ITEM);
    ASSERT_GE(items.size(), 9u);
    for (u32 slot = 0; slot < 9; ++slot)
        EXPECT_EQ(items[slot].words, (std::vector<u32>{0, slot, 0}));
    // Not the controlled character: display flags 0 under a full mask, no cape.
    EXPECT_EQ(Sent(GM_DOLL_MSG_SET_FLAGS), (std::vector<DollMsg>{{GM_DOLL_MSG_SET_FLAGS, {0xFFFFFFFF, 0}}}));
    EXPECT_EQ(Sent(GM_DOLL_MSG_SET_CAPE), (std::vector<DollMsg>{{GM_DOLL_MSG_SET_CAPE, {0xFFFFFFFF}}}));
    s_doll.clear();
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, OTHER, 0);
    EXPECT_TRUE(s_doll.empty());
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, 0, 0);
    EXPECT_FALSE(FrameIsShown(child));
    EXPECT_TRUE(s_doll.empty());
}

// The camera goes on to the doll, with the portrait's part mask only for mode 3 at once; the
// view goes on as it is; a cape override ends in flags that leave the cape's shoulders bare.
TEST_F(GmAgentDollTest, CameraViewAndCape) {
    const FrameId doll = Make();
    struct Case {
        u32 mode, immediate, mask;
    } cases[] = {{3, 1, 0xFF70}, {3, 0, 0}, {6, 1, 0}};
    for (const Case& c : cases) {
        s_doll.clear();
        const GmAgentDollCamera camera{c.mode, c.immediate};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, (uintptr_t)&camera, 0);
        EXPECT_EQ(s_doll, (std::vector<DollMsg>{{GM_DOLL_MSG_CAMERA, {c.mode, c.immediate}},
                                                {GM_DOLL_MSG_SET_PART_MASK, {c.mask}}}));
    }
    s_doll.clear();
    const GmAgentDollView view{1, 0, 14};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_VIEW, (uintptr_t)&view, 0);
    EXPECT_EQ(s_doll, (std::vector<DollMsg>{{GM_DOLL_MSG_SET_VIEW, {1, 0, 14}}}));

    // The controlled character in an outpost with nothing visible: all four bits; with a cape
    // override, the first cleared and the costume bits set.
    world.mapKind = 0;
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, SELF, 0);
    EXPECT_EQ(Sent(GM_DOLL_MSG_SET_FLAGS).back().words, (std::vector<u32>{0xFFFFFFFF, 0xF}));
    s_doll.clear();
    const CompositeTabard cape{1, 2, 3, 0, 0, 0, 0};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_CAPE, (uintptr_t)&cape, 0);
    EXPECT_EQ(s_doll, (std::vector<DollMsg>{{GM_DOLL_MSG_SET_CAPE, {1}}, {GM_DOLL_MSG_SET_FLAGS, {0xFFFFFFFF, 0xE}}}));
}

// Equipment changes of the agent's own inventory reach the doll: an item placed (with the flag
// word set, else none) and removed; another inventory's changes do not.
TEST_F(GmAgentDollTest, EquipmentFollowsTheInventory) {
    const FrameId doll = Make();
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, HERO, 0);
    s_doll.clear();
    FrameBroadcastWords(UI_MSG_ITEM_EQUIPPED, {HERO_BAG, SWORD, 0, 1});
    FrameBroadcastWords(UI_MSG_ITEM_EQUIPPED, {HERO_BAG, ARMOUR, 3, 0});
    FrameBroadcastWords(UI_MSG_ITEM_EQUIPPED, {SELF_BAG, SWORD, 0, 1});
    FrameBroadcastWords(UI_MSG_ITEM_UNEQUIPPED, {HERO_BAG, SWORD, 0});
    EXPECT_EQ(s_doll, (std::vector<DollMsg>{{GM_DOLL_MSG_SET_ITEM, {SWORD, 0, 0}},
                                            {GM_DOLL_MSG_SET_ITEM, {0, 3, 0}},
                                            {GM_DOLL_MSG_SET_ITEM, {0, 0, 0}}}));
}

// The character doll's messages sent to the agent doll are refused, except its opacity, which
// the figure takes so that it fades with its owner.
TEST_F(GmAgentDollTest, CharacterDollMessagesRefused) {
    const FrameId doll = Make();
    for (u32 msg = GM_DOLL_MSG_PAUSE; msg < GM_DOLL_MSG_EX; ++msg) {
        if (msg != GM_DOLL_MSG_SET_OPACITY)
            FrameSendMessage(doll, msg, 0, 0);
    }
    EXPECT_TRUE(s_doll.empty());
    const float half = 0.5f;
    FrameSendMessage(doll, GM_DOLL_MSG_SET_OPACITY, (uintptr_t)&half, 0);
    EXPECT_EQ(s_doll, (std::vector<DollMsg>{{GM_DOLL_MSG_SET_OPACITY, {50}}}));
}

}  // namespace GmAgentDollTestNs

// The doll controller against the item client fed by the sandbox's game server: what it tells
// the pregame scene (74 the word, 75 {item, item slot}) as the state and the show-head flag
// change — weapons only in state 4, the head item only in state 4 with "ShowHead" — and an item
// whose files are not in the archive shown as none with its slot on the download indicator.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Tests/Kx/Ui/CharCreate/CrTestEnv.h"

namespace CrDollTests {

using namespace CrTest;

namespace {

struct ViewMsg {
    u32 msg;
    uintptr_t wparam, lparam;
    bool operator==(const ViewMsg&) const = default;
};
std::vector<ViewMsg> s_view;

i32 ViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= 74 && hdr.msgId <= 76) {
        s_view.push_back({hdr.msgId, wparam, lparam});
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

constexpr u32 SWORD = 60, HELM = 70, ROBE = 80;
// The player inventory's equipment bag (id 16, nine slots) with a sword in the main hand and a
// helm on the head, both of file 0 (nothing to download), and a robe on the torso whose model
// file the archive does not hold.
const char* const EQUIPPED =
    "0x143 1 0\n"
    "0x13e 1 2 9 16 9 0\n"
    "0x15d 60 0 2 0 0 0 0 0 0\n"
    "0x15d 70 0 11 0 0 0 0 0 0\n"
    "0x15d 80 977001 12 0 0 0 0 0 0\n"
    "0x13d 1 60 16 0\n"
    "0x13d 1 70 16 4\n"
    "0x13d 1 80 16 2\n";

class CrDoll : public Fixture {
protected:
    void SetUp() override {
        Connect();
        More(EQUIPPED);
        s_view.clear();
        m_view = FrameCreate(0, 0, 0, ViewProc, 0, nullptr);
    }
    ~CrDoll() override {
        if (m_doll)
            FrameDestroy(m_doll);
        m_ctx.reset();
        if (m_view)
            FrameDestroy(m_view);
    }
    // The item each item slot was last given, from what the scene heard.
    static u32 Worn(u32 itemSlot) {
        u32 item = ~0u;
        for (const ViewMsg& m : s_view)
            if (m.msg == 75 && m.lparam == itemSlot)
                item = (u32)m.wparam;
        return item;
    }
    // A PvE character's context shown on the recording scene, in the state given, and its doll.
    CrContext& MakeDoll(u32 state) {
        m_ctx = std::make_unique<CrContext>(m_view);
        m_ctx->SetPvp(false);
        m_ctx->SetState(state);
        m_doll = FrameCreate(0, 0, 4, CrDollProc, (uintptr_t)m_ctx.get(), u"Doll");
        return *m_ctx;
    }
    FrameId m_view = 0, m_doll = 0;
    std::unique_ptr<CrContext> m_ctx;
};

}  // namespace

TEST_F(CrDoll, WeaponsShowInState4AndTheHeadOnlyWithShowHead) {
    u32 active = 0;
    ASSERT_EQ(ItemCliGetEquipped(ItemCliGetInventoryId(), 4, &active), HELM);
    CrContext& ctx = MakeDoll(CR_STATE_CHAPTER);
    ASSERT_FALSE(s_view.empty());
    EXPECT_EQ(s_view[0], (ViewMsg{74, ctx.Appearance(), 0}));
    struct Step {
        const char* what;
        u32 state;
        bool showHead;
        u32 weapon, head;
    };
    const Step steps[] = {
        {"state 0", CR_STATE_CHAPTER, false, 0, 0},
        {"state 4", CR_STATE_BODY, false, SWORD, 0},
        {"state 4 with ShowHead", CR_STATE_BODY, true, SWORD, HELM},
        {"state 3 with ShowHead", CR_STATE_APPEARANCE, true, 0, 0},
        {"state 5 with ShowHead", CR_STATE_NAME, true, 0, 0},
        {"back in state 4", CR_STATE_BODY, true, SWORD, HELM},
        {"ShowHead cleared", CR_STATE_BODY, false, SWORD, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.showHead)
            ctx.SetFlag(CR_FLAG_SHOW_HEAD);
        else
            ctx.ClearFlag(CR_FLAG_SHOW_HEAD);
        ctx.SetState(s.state);
        EXPECT_EQ(Worn(0), s.weapon);
        EXPECT_EQ(Worn(4), s.head);
        EXPECT_EQ(Worn(1), 0u);  // nothing in the off hand
        EXPECT_EQ(Worn(2), 0u);  // the robe waits for its file in every state
    }
}

TEST_F(CrDoll, AnItemWithoutItsFilesIsNoneWithItsSlotOnTheIndicator) {
    CrContext& ctx = MakeDoll(CR_STATE_BODY);
    const FrameId indicator = FrameGetChild(m_doll, 0);
    ASSERT_TRUE(indicator);
    EXPECT_EQ(Worn(2), 0u);
    EXPECT_TRUE(FrameGetChild(indicator, 2 + 1));     // the torso's icon
    EXPECT_FALSE(FrameGetChild(indicator, 0 + 1));    // the sword was there at once
    EXPECT_FALSE(FrameGetChild(indicator, 4 + 1));
    // Each render looks again; the file has still not come.
    const float frame = 1.0f / 60;
    FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&frame, 0);
    EXPECT_EQ(Worn(2), 0u);
    EXPECT_TRUE(FrameGetChild(indicator, 2 + 1));
    // A change of race redresses every item slot from empty.
    s_view.clear();
    ctx.SetChapter(2);
    ctx.SetProfession(ctx.Profession());
    u32 undressed = 0;
    for (const ViewMsg& m : s_view)
        undressed += m.msg == 75 && m.wparam == 0;
    EXPECT_GE(undressed, (u32)ITEM_EQUIP_SLOTS);
    EXPECT_EQ(Worn(0), SWORD);
}

}  // namespace CrDollTests

// The item tooltips over the sandbox's items: the texts the item client composes, text 1 where
// an item has no description, the carrier's value with the owner style, the lot line, and texts
// rewritten while the tip is shown.
#include <string>

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace GmTipItemTests {

using namespace ItemUiTest;

// Creates tooltips as frames and compares the coded text of their children with what the item
// client composes for the same item, so no wording is spelled out here. Child 0 is the
// description, 1 the name and 2 the lot line; the compare tip has its second name in child 3. The
// fixture's callbacks decide which agent is valid and record who is asked for a value. Later
// script lines change an item under a live tip.
constexpr u32 NAME_FLAGS = 255;
// Outside the fixture so that the callback can fill it without a capture; it outlives a test, so
// SetUp empties it.
std::vector<u32> s_valueAsked;

class GmTipItem : public Fixture {
protected:
    void SetUp() override {
        s_valueAsked.clear();
        m_procs.avValidate = [](u32 agent) { return agent == HERO_AGENT; };
        // The 77 is there to be recognised: a name composed with it shows that the answer reached
        // the item client.
        m_procs.avCharGetItemValue = [](u32 agent) {
            s_valueAsked.push_back(agent);
            return 77u;
        };
        UseProcs();
    }
    std::u16string Coded(FrameId tip, u32 child) {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(tip, child), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // The default value of 0 matches tips that ask nobody.
    static std::u16string Name(u32 item, u32 value = 0) {
        const char16_t *name = nullptr, *extra = nullptr;
        ItemCliGetName(item, NAME_FLAGS, 0, value, &name, &extra);
        return name;
    }
};

TEST_F(GmTipItem, TheNameOverTheDescriptionOrTextOne) {
    Play(ROAD_THINGS);
    // Guards the fallback to text 1: if every item had a description, the comparison would pass
    // without ever trying it.
    bool sawNone = false;
    u32 child = 1;
    for (u32 flags : {NAME_FLAGS, 0u}) {
        for (u32 item : {10u, 12u, 30u, 100u, 102u}) {
            SCOPED_TRACE(testing::Message() << "item " << item << " flags " << flags);
            const GmTipItemParam param{item, flags};
            const FrameId tip = FrameCreate(m_root, 0, child++, GmTipItemProc, (uintptr_t)&param, nullptr);
            const char16_t *name = nullptr, *extra = nullptr;
            ItemCliGetName(item, flags, 0, 0, &name, &extra);
            const std::u16string description = extra ? extra : u"";
            EXPECT_EQ(Coded(tip, 1), std::u16string(name));
            EXPECT_EQ(Coded(tip, 0), description.empty() ? std::u16string(TextEncodeId(1)) : description);
            sawNone = sawNone || description.empty();
        }
    }
    EXPECT_TRUE(sawNone) << "no item without a description was shown";
    EXPECT_TRUE(s_valueAsked.empty());  // without the owner style nobody is asked
}

TEST_F(GmTipItem, TheOwnerStyleJudgesAHerosItemAgainstTheHero) {
    Play(ROAD_THINGS);
    const GmTipItemParam hero{31, NAME_FLAGS};
    const FrameId tip = FrameCreate(m_root, GM_TIP_OWNER, 1, GmTipItemProc, (uintptr_t)&hero, nullptr);
    EXPECT_EQ(s_valueAsked, std::vector<u32>{HERO_AGENT});
    EXPECT_EQ(Coded(tip, 1), Name(31, 77));
    // The player's character has no view here: no value is read.
    const GmTipItemParam own{30, NAME_FLAGS};
    // The player's agent fails avValidate, so the count stays at the one question the hero's tip
    // asked.
    FrameCreate(m_root, GM_TIP_OWNER, 2, GmTipItemProc, (uintptr_t)&own, nullptr);
    EXPECT_EQ(s_valueAsked.size(), 1u);
}

TEST_F(GmTipItem, TheLotLineCountsWholeLots) {
    Play(ROAD_THINGS);
    const GmTipItemLotParam param{10, 250, NAME_FLAGS};
    const FrameId tip = FrameCreate(m_root, 0, 1, GmTipItemLotProc, (uintptr_t)&param, nullptr);
    const std::u16string name = ItemCliGetNameText(10, NAME_FLAGS, 0);
    // A stack of 20 is less than one lot of 250, so text 1061 carries just the name and the lot
    // size.
    EXPECT_EQ(Coded(tip, 2), TextEncode(1061, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_NUM1, 250u, 0u));
    More("0x138 10 500\n");
    // The name is composed anew because it changes with the stack. 500 / 250 makes 2 lots, so text
    // 1060 takes the 2 as its first number and 250 as its second.
    const std::u16string more = ItemCliGetNameText(10, NAME_FLAGS, 0);
    EXPECT_EQ(Coded(tip, 2), TextEncode(1060, TEXT_PARAM_SEGMENT1, more.c_str(), TEXT_PARAM_NUM1, 2u,
                                        TEXT_PARAM_NUM1 + 1u, 250u, 0u));
}

TEST_F(GmTipItem, AChangeOfTheItemRewritesTheTipAtOnce) {
    Play(ROAD_THINGS);
    const GmTipItemParam param{10, NAME_FLAGS};
    const FrameId tip = FrameCreate(m_root, 0, 1, GmTipItemProc, (uintptr_t)&param, nullptr);
    const std::u16string before = Coded(tip, 1);
    More("0x138 10 7\n");
    // Shows that the tip's text moved at all; the next check shows that it moved to the right
    // name.
    EXPECT_NE(Coded(tip, 1), before);
    EXPECT_EQ(Coded(tip, 1), Name(10));
    // The compare variant follows either of its items.
    const GmTipItemCompareParam pair{12, 10, NAME_FLAGS};
    const FrameId both = FrameCreate(m_root, 0, 2, GmTipItemCompareProc, (uintptr_t)&pair, nullptr);
    // Item 10 is the second of the pair, so child 3 has to follow while child 1 keeps the name of
    // item 12.
    More("0x138 10 9\n");
    EXPECT_EQ(Coded(both, 1), Name(12));
    EXPECT_EQ(Coded(both, 3), Name(10));
}

}  // namespace GmTipItemTests

// The skill tooltip on the frame system: which figures a record shows and how they read from
// left to right, the description at the level the create record asks for, the hero hints with
// the name of the key bound to action 208, and the description rewritten when the level behind
// it or the concise-descriptions preference changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace GmTipSkillTests {

using namespace SkillsTest;

constexpr u32 AGENT = 50, ATTRIBUTE = 7;
constexpr u32 STAT_KINDS[] = {1, 3, 4, 5, 6, 7, 9};

// A record with every figure: adrenaline, energy, sacrifice, activation, recharge, upkeep and the
// special figure (flag 0x1).
ConstSkill& AllFigures(u32 id) {
    ConstSkill& s = SkillsTest::Make(id, 3, SKILL_FLAG_SHOWN_A);
    s.adrenaline = 50;
    s.energy = 5;
    s.shown2 = 10;
    s.activation = 1.5f;
    s.data4 = 20;
    s.scaleA[0] = 0x20000;
    s.shown = 3;
    return s;
}

class GmTipSkillTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Tip(const TipSkillMsgCreate& create) {
        const FrameId tip = FrameCreate(root, 0, ++m_child, GmTipSkillProc, (uintptr_t)&create, nullptr);
        FrameSetRect(tip, {10, 10}, {600, 200});
        Pass();
        return tip;
    }
    static std::u16string TextOf(FrameId tip, u32 child) {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(tip, child), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    u32 m_child = 0;
};

TEST_F(GmTipSkillTest, TheFiguresARecordShows) {
    ConstSkill& none = SkillsTest::Make(500);
    none.data4 = 0x7FFFFFFF;  // a hidden recharge shows no figure
    none.shown = 3;           // the special figure needs flag 0x1
    AllFigures(501);
    const FrameId bare = Tip({500, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    const FrameId full = Tip({501, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    for (u32 kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(FrameGetChild(bare, kind), 0u) << kind;
        const bool shown = std::find(std::begin(STAT_KINDS), std::end(STAT_KINDS), kind) != std::end(STAT_KINDS);
        EXPECT_EQ(FrameGetChild(full, kind) != 0, shown) << kind;
    }
    EXPECT_EQ(TextOf(bare, GM_TIP_SKILL_CHILD_NAME), Coded(TextEncodeId(3500)));
    EXPECT_EQ(TextOf(full, GM_TIP_SKILL_CHILD_NAME), Coded(TextEncodeId(3501)));
    EXPECT_EQ(TextOf(full, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescriptionRange(501)));
    // Upkeep alone, recharge alone.
    SkillsTest::Make(502).scaleA[0] = 0x20000;
    SkillsTest::Make(503).data4 = 8;
    const FrameId upkeep = Tip({502, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    const FrameId recharge = Tip({503, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    EXPECT_TRUE(FrameGetChild(upkeep, 7) && !FrameGetChild(upkeep, 6));
    EXPECT_TRUE(FrameGetChild(recharge, 6) && !FrameGetChild(recharge, 7));
}

// The figures read the tip's own record (the tests' records here, the skill table's in the
// program): 50 adrenaline shows as 2 units of 25, a recharge of 20 as 20.
TEST_F(GmTipSkillTest, TheFiguresReadTheTipsRecord) {
    CtlTest::ForgetCachedTexts();  // an earlier test's decode of text 4 would read as empty
    CtlTest::CachedText(u"%num1%", 4);
    ConstSkill& s = SkillsTest::Make(504);
    s.adrenaline = 50;
    s.data4 = 20;
    const FrameId tip = Tip({504, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    Pass();
    const struct {
        u32 kind;
        std::u16string shown;
    } figures[] = {{1, u"2"}, {6, u"20"}};
    for (const auto& f : figures) {
        const FrameId stat = FrameGetChild(tip, f.kind);
        ASSERT_TRUE(stat) << f.kind;
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(stat, GM_CTL_SK_STAT_CHILD_TEXT), &text);
        EXPECT_EQ(text.Count() ? std::u16string(text.Ptr()) : std::u16string(), f.shown) << f.kind;
    }
}

// Placed from the right 6, 5, 1, 3, 9, 4, 7: from left to right they read 7, 4, 9, 3, 1, 5, 6,
// each at least 35 wide, ending at the tip's right edge; the description lies under the header.
TEST_F(GmTipSkillTest, TheFiguresReadFromTheRight) {
    AllFigures(510);
    const FrameId tip = Tip({510, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    const FrameRect client = FrameGetClientRect(tip);
    const u32 reading[] = {7, 4, 9, 3, 1, 5, 6};
    float left = -1e9f;
    for (u32 kind : reading) {
        const FrameRect r = FrameGetRect(FrameGetChild(tip, kind));
        EXPECT_GE(r.x1 - r.x0, 35.0f) << kind;
        EXPECT_GE(r.x0, left) << kind;
        left = r.x1;
    }
    EXPECT_FLOAT_EQ(FrameGetRect(FrameGetChild(tip, 6)).x1, client.x1);
    const FrameRect name = FrameGetRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME));
    const FrameRect text = FrameGetRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION));
    EXPECT_FLOAT_EQ(name.x0, client.x0);
    EXPECT_LE(text.y1, name.y0 - 5);  // the y axis points up
}

// The tip's size is its children's, never its text base's (which holds no text): seven figures
// of at least 35 each beside the name and its gap of 2, and the description's height under the
// header.
TEST_F(GmTipSkillTest, TheTipMeasuresItsOwnChildren) {
    AllFigures(511);
    const FrameId tip = Tip({511, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0});
    const FrameVec2 size = FrameMeasure(tip, {0, 0});
    const FrameVec2 name = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), {0, 0});
    EXPECT_GE(size.x, name.x + 2 + 7 * GM_TIP_SKILL_STAT_MIN_WIDTH);
    const FrameVec2 text = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), {size.x, 0});
    EXPECT_GE(size.y, text.y + 5);
}

// The level: the agent's attribute level (power type 0), the range (1), the given level (2); a
// power type outside 0..2 (a caller's record) reads as 2, logged, never asserting.
TEST_F(GmTipSkillTest, TheDescriptionsLevelByPowerType) {
    ConstSkill& s = SkillsTest::Make(520);
    s.attribute = ATTRIBUTE;
    s.scaleB[0] = 0, s.scaleB[1] = 15;
    s_world.attribLevels[{AGENT, ATTRIBUTE}] = 9;
    TestSupport::LogLines log;
    struct Case {
        u32 powerType;
        std::u16string text;
    } cases[] = {
        {0, Coded(GmSkGetDescriptionAtLevel(520, 9))},
        {1, Coded(GmSkGetDescriptionRange(520))},
        {2, Coded(GmSkGetDescriptionAtLevel(520, 4))},
        {7, Coded(GmSkGetDescriptionAtLevel(520, 4))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(Tip({520, 0, c.powerType, AGENT, 4}), GM_TIP_SKILL_CHILD_DESCRIPTION), c.text) << c.powerType;
    EXPECT_TRUE(log.Contains("power type 7"));
    EXPECT_NE(cases[0].text, cases[2].text);
}

// An attribute change of the agent's skill attribute rewrites a power-type-0 tip; a range tip
// keeps its text; toggling the concise preference rewrites both at once.
TEST_F(GmTipSkillTest, ChangesRewriteTheDescription) {
    ConstSkill& s = SkillsTest::Make(530);
    s.attribute = ATTRIBUTE;
    s.scaleB[0] = 0, s.scaleB[1] = 15;
    s.shortDescription = 3111;
    s_world.attribLevels[{AGENT, ATTRIBUTE}] = 3;
    PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 0);
    const FrameId agentTip = Tip({530, 0, GM_TIP_SKILL_POWER_AGENT, AGENT, 0});
    const FrameId rangeTip = Tip({530, 0, GM_TIP_SKILL_POWER_RANGE, AGENT, 0});
    const std::u16string range = TextOf(rangeTip, GM_TIP_SKILL_CHILD_DESCRIPTION);
    EXPECT_EQ(TextOf(agentTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescriptionAtLevel(530, 3)));

    s_world.attribLevels[{AGENT, ATTRIBUTE}] = 11;
    CharCliAttribEntry other{ATTRIBUTE + 1, 0, 11, 0, 0};
    FrameBroadcastWords(UI_MSG_ATTRIB_CHANGED, {AGENT, (uintptr_t)&other});  // another attribute
    EXPECT_EQ(TextOf(agentTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescriptionAtLevel(530, 3)));
    CharCliAttribEntry entry{ATTRIBUTE, 0, 11, 0, 0};
    FrameBroadcastWords(UI_MSG_ATTRIB_CHANGED, {AGENT + 1, (uintptr_t)&entry});  // another agent
    EXPECT_EQ(TextOf(agentTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescriptionAtLevel(530, 3)));
    FrameBroadcastWords(UI_MSG_ATTRIB_CHANGED, {AGENT, (uintptr_t)&entry});
    EXPECT_EQ(TextOf(agentTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescriptionAtLevel(530, 11)));
    EXPECT_EQ(TextOf(rangeTip, GM_TIP_SKILL_CHILD_DESCRIPTION), range);

    PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 1);
    EXPECT_EQ(TextOf(agentTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescription(530, 11, 11, true)));
    EXPECT_EQ(TextOf(rangeTip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(GmSkGetDescription(530, 0, 12, true)));
    EXPECT_NE(TextOf(rangeTip, GM_TIP_SKILL_CHILD_DESCRIPTION), range);
}

// A hero's skill: the description, a line break and the hint naming the key bound to action
// 208, or action 208 itself with no key bound.
TEST_F(GmTipSkillTest, HeroHintsNameTheKeyOfAction208) {
    SkillsTest::Make(540);
    const std::u16string description = Coded(GmSkGetDescriptionAtLevel(540, 2));
    auto hinted = [&](TextId hint, u32 key) {
        const char16_t* text = TextAppendId(description.c_str(), 7);
        return Coded(TextAppend(text, hint, TEXT_PARAM_SEGMENT1, ConstKeyGetName(key), 0u));
    };
    EXPECT_EQ(TextOf(Tip({540, GM_TIP_SKILL_FLAG_DISABLE_AI_HINT, 2, 0, 2}), GM_TIP_SKILL_CHILD_DESCRIPTION),
              hinted(54515, 208));
    EXPECT_EQ(TextOf(Tip({540, GM_TIP_SKILL_FLAG_ENABLE_AI_HINT, 2, 0, 2}), GM_TIP_SKILL_CHILD_DESCRIPTION),
              hinted(56680, 208));
    EXPECT_EQ(TextOf(Tip({540, 0, 2, 0, 2}), GM_TIP_SKILL_CHILD_DESCRIPTION), description);
    // Key 30 bound to action 208.
    std::vector<u32> remap(KEY_REMAP_COUNT);
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap.data());
    for (u32& k : remap)
        if (k == 208)
            k = 0;
    remap[30] = 208;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    EXPECT_EQ(TextOf(Tip({540, GM_TIP_SKILL_FLAG_DISABLE_AI_HINT, 2, 0, 2}), GM_TIP_SKILL_CHILD_DESCRIPTION),
              hinted(54515, 30));
}

// Server skill ids in a create record: 0 and ids past the table show the name text 1 alone.
TEST_F(GmTipSkillTest, SkillIdsOutsideTheTableShowAnEmptySlot) {
    for (u32 id : {0u, SKILLS, 0xFFFFFFFFu}) {
        const FrameId tip = Tip({id, 0, GM_TIP_SKILL_POWER_AGENT, AGENT, 0});
        for (u32 kind = 0; kind < 10; ++kind)
            EXPECT_EQ(FrameGetChild(tip, kind), 0u) << id;
        EXPECT_EQ(TextOf(tip, GM_TIP_SKILL_CHILD_NAME), Coded(TextEncodeId(1))) << id;
        EXPECT_EQ(TextOf(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), Coded(TextEncodeId(1))) << id;
    }
}

}  // namespace GmTipSkillTests

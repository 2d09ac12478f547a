// The character sheet on the frame system: the experience bar and its tooltip against the level's
// range, the professions line, the page that reopens, the factions that show and their order and
// separators, and the account page's name line and statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace AttribFrameTests {

using namespace SkillsTest;

constexpr u32 ME = 9;

class AttribFrameTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = ME;
        AttribFrameResetLastPage();
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Make(FrameProc proc, uintptr_t param = 0) {
        const FrameId f = FrameCreate(root, 0, ++m_child, proc, param, nullptr);
        FrameSetRect(f, {10, 10}, {400, 500});
        Pass();
        return f;
    }
    static u32 Query(FrameId f, u32 msg) {
        u32 value = 0;
        FrameSendMessage(f, msg, 0, (uintptr_t)&value);
        return value;
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string CodedMl(FrameId text) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static FrameId ListOf(FrameId viewOwner, u32 viewCode) {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(viewOwner, viewCode), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    u32 m_child = 0;
};

// The bar spans the level: experience gained in it of the level's span, full (1 of 1) at the
// highest level; experience outside the range (a server's) leaves the bar, and the tooltip then
// names 0. The tooltip names the experience still needed, with text 775 past level 19.
TEST_F(AttribFrameTest, ExperienceBarAndTooltipFollowTheLevelRange) {
    struct Case {
        const char* name;
        u32 experience, start, next, level;
        u32 max, value;  // 100, 0: the bar left as it was made
        TextId tip;
        u32 needed;
    };
    const Case cases[] = {
        {"in a level", 150, 100, 300, 3, 200, 50, 774, 150},
        {"at its start", 100, 100, 300, 3, 200, 0, 774, 200},
        {"at its end", 300, 100, 300, 3, 200, 200, 774, 0},
        {"highest level", 5000, 4000, GM_CHAR_LEVEL_TOP, 20, 1, 1, 775, 0},
        {"past level 19", 150, 100, 300, 20, 200, 50, 775, 150},
        {"below the range", 50, 100, 300, 3, 100, 0, 774, 0},
        {"above the range", 350, 100, 300, 3, 100, 0, 774, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_world.stats[ATTRIB_STAT_EXPERIENCE] = c.experience;
        s_world.stats[ATTRIB_STAT_LEVEL] = c.level;
        s_world.levelStart = c.start;
        s_world.levelNext = c.next;
        const FrameId strip = Make(AttribStatsProc);
        const FrameId bar = FrameGetChild(strip, ATTRIB_STRIP_CHILD_BAR);
        EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_MAX), c.max);
        EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_CURRENT), c.value);
        EXPECT_EQ(std::u16string(AttribTipText(ATTRIB_TIP_EXPERIENCE, 0)),
                  std::u16string(TextEncode(c.tip, TEXT_PARAM_NUM1, c.needed, 0u)));
        FrameDestroy(strip);
    }
}

// The labelled stats: the level and the skill points with their labels and values, following
// the stat's changes; the skill points' tooltip names the points spent and the total.
TEST_F(AttribFrameTest, CharStatsShowAndFollowTheirStat) {
    s_world.stats[ATTRIB_STAT_LEVEL] = 7;
    s_world.stats[ATTRIB_STAT_SKILL_POINTS] = 3;
    s_world.stats[ATTRIB_STAT_SKILL_POINTS_TOTAL] = 10;
    const FrameId strip = Make(AttribStatsProc);
    const auto value = [&](u32 child) {
        const FrameId line = FrameGetChild(FrameGetChild(strip, child), GM_CHAR_STAT_CHILD_LINE);
        return Coded(FrameGetChild(line, UI_CTL_STAT_CHILD_VALUE));
    };
    EXPECT_EQ(value(ATTRIB_STRIP_CHILD_LEVEL), std::u16string(UiCtlStatNumberText(7)));
    EXPECT_EQ(value(ATTRIB_STRIP_CHILD_SKILL_POINTS), std::u16string(UiCtlStatNumberText(3)));
    s_world.stats[ATTRIB_STAT_LEVEL] = 8;
    FrameBroadcast(UI_MSG_STAT_CHANGED, ATTRIB_STAT_SKILL_POINTS, 0);
    EXPECT_EQ(value(ATTRIB_STRIP_CHILD_LEVEL), std::u16string(UiCtlStatNumberText(7)));
    FrameBroadcast(UI_MSG_STAT_CHANGED, ATTRIB_STAT_LEVEL, 0);
    EXPECT_EQ(value(ATTRIB_STRIP_CHILD_LEVEL), std::u16string(UiCtlStatNumberText(8)));
    EXPECT_EQ(std::u16string(AttribTipText(ATTRIB_TIP_CHAR_STAT, ATTRIB_STAT_SKILL_POINTS)),
              std::u16string(TextEncode(773, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_NUM1 + 1, 10u, 0u)));
    EXPECT_EQ(std::u16string(AttribTipText(ATTRIB_TIP_CHAR_STAT, ATTRIB_STAT_LEVEL)),
              std::u16string(TextEncodeId(769)));
}

// The professions line: text 767 with both names, the primary's name alone, nothing without a
// profession; a server's profession past the known ones reads as none; it follows the controlled
// agent's changes only.
TEST_F(AttribFrameTest, ProfessionsLineFollowsTheControlledAgent) {
    s_world.professions[ME] = {2, 5};
    const FrameId frame = Make(AttribFrameProc);
    const FrameId line = FrameGetChild(frame, ATTRIB_FRAME_CHILD_PROFESSIONS);
    const std::u16string p2 = TextEncodeId(ConstCharGetProfessionName(2)),
                         p5 = TextEncodeId(ConstCharGetProfessionName(5));
    EXPECT_EQ(Coded(line), std::u16string(TextEncode(767, TEXT_PARAM_SEGMENT1, p2.c_str(),
                                                     TEXT_PARAM_SEGMENT1 + 1, p5.c_str(), 0u)));
    s_world.professions[ME] = {2, 0};
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {ME + 1, 2, 0});
    EXPECT_NE(Coded(line), p2);
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {ME, 2, 0});
    EXPECT_EQ(Coded(line), p2);
    s_world.professions[ME] = {2, 40};
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {ME, 2, 40});
    EXPECT_EQ(Coded(line), p2);
    s_world.professions[ME] = {0, 0};
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {ME, 0, 0});
    EXPECT_EQ(Coded(line), std::u16string(TextEncodeId(1)));
}

// The window opens on the account page the first time and then on the page shown when it
// closed.
TEST_F(AttribFrameTest, TheLastPageReopens) {
    FrameId frame = Make(AttribFrameProc);
    EXPECT_EQ(Query(FrameGetChild(frame, ATTRIB_FRAME_CHILD_PAGES), CTLPAGE_MSG_GET_SHOWN),
              ATTRIB_PAGE_ACCOUNT);
    FrameSendMessage(FrameGetChild(frame, ATTRIB_FRAME_CHILD_PAGES), CTLPAGE_MSG_SHOW_PAGE,
                     ATTRIB_PAGE_FACTIONS, 0);
    FrameDestroy(frame);
    frame = Make(AttribFrameProc);
    EXPECT_EQ(Query(FrameGetChild(frame, ATTRIB_FRAME_CHILD_PAGES), CTLPAGE_MSG_GET_SHOWN),
              ATTRIB_PAGE_FACTIONS);
}

// Only the home faction (2) shows until the map's record has value 2 or the character has
// points of stat 2, 4 or 6; it always comes first; the last shown row has no separator; a bar
// shows the current points against the maximum and follows both.
TEST_F(AttribFrameTest, FactionsShownInOrderWithTheirPoints) {
    s_world.factionMax[2] = 5000;
    s_world.stats[11] = 1200;
    const FrameId page = Make(AttribFactionsProc);
    const FrameId list = ListOf(page, ATTRIB_FACTIONS_CHILD_VIEW);
    const auto shown = [&] {
        std::vector<u32> out;
        FrameId f = 0;
        u32 code = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &f, &code);
        while (f) {
            out.push_back(code);
            const u32 at = code;
            f = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, at, &f, &code);
        }
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<u32>{2}));
    const FrameId home = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_FALSE(FrameGetChild(home, ATTRIB_FACTION_CHILD_SEPARATOR));
    const FrameId bar = FrameGetChild(home, ATTRIB_FACTION_CHILD_BAR);
    EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_MAX), 5000u);
    EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1200u);

    s_world.stats[6] = 1;
    FrameBroadcast(UI_MSG_STAT_CHANGED, 6, 0);
    EXPECT_EQ(shown(), (std::vector<u32>{2, 0, 1, 3}));
    EXPECT_TRUE(FrameGetChild(home, ATTRIB_FACTION_CHILD_SEPARATOR));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_FACTION_CHILD_SEPARATOR));

    s_world.factionMax[2] = 6000;
    s_world.stats[11] = 1300;
    FrameBroadcast(UI_MSG_STAT_CHANGED, 11, 0);
    FrameBroadcastWords(UI_MSG_CHAR_COUNTER_C, {});
    EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_MAX), 6000u);
    EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1300u);

    s_world.stats[6] = 0;
    s_world.mapValue1 = 2;
    const FrameId other = Make(AttribFactionsProc);
    EXPECT_EQ(CtlFrameListIsItemShown(ListOf(other, ATTRIB_FACTIONS_CHILD_VIEW), 0), true);
    EXPECT_EQ(std::u16string(AttribTipText(ATTRIB_TIP_FACTION, 2)),
              std::u16string(TextEncode(27708, TEXT_PARAM_NUM1, s_world.stats[12], 0u)));
}

// The account page: the name line hidden without a name and shown with text 59947 once the
// record names the account; a statistic shows its record word, and kind 3 at 0 shows text 63456.
TEST_F(AttribFrameTest, AccountPageNameAndStatistics) {
    const FrameId page = Make(AttribAccountPageProc);
    const FrameId name = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME);
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT)));
    s_world.hasAcctName = true;
    FrameBroadcastWords(UI_MSG_ACCT_NAME_CREATED, {});
    EXPECT_FALSE(FrameIsShown(name));
    s_world.acctName = u"Ivel";
    FrameBroadcastWords(UI_MSG_ACCT_NAME_RENAMED, {});
    EXPECT_TRUE(FrameIsShown(name));
    EXPECT_EQ(CodedMl(name), std::u16string(TextEncode(59947, TEXT_PARAM_LITERAL1, u"Ivel", 0u)));

    const auto statValue = [&](u32 kind) {
        const FrameId row = Make(AttribAccountStatProc, kind);
        const FrameId line = FrameGetChild(row, ATTRIB_ACCOUNT_STAT_CHILD_LINE);
        std::u16string out = Coded(FrameGetChild(line, UI_CTL_STAT_CHILD_VALUE));
        FrameDestroy(row);
        return out;
    };
    s_world.acctValues[3] = 0;   // word 4: kind 3
    s_world.acctValues[1] = 12;  // word 2: kind 1
    EXPECT_EQ(statValue(3), std::u16string(TextEncodeId(63456)));
    EXPECT_EQ(statValue(1), std::u16string(UiCtlStatNumberText(12)));
    EXPECT_EQ(statValue(5), std::u16string(UiCtlStatNumberText(0)));
    s_world.acctValues[3] = 4;
    EXPECT_EQ(statValue(3), std::u16string(UiCtlStatNumberText(4)));
}

}  // namespace AttribFrameTests

// The character records and the state of character views: a stat's new maximum, its advance and
// query, the health bar's rebuilds, the label colours, the names with guild tags, the query
// masks, allies after a party change, and views made and destroyed by the character client as
// the server adds and removes agents. Expected values are worked out by hand from the rules.
#include <cmath>

#include <gtest/gtest.h>

#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"

namespace AvCharStateTests {

namespace {

using namespace AvCharTest;
using IAgentView::CCharView;
using IAgentView::CharStat;

constexpr f32 EPS = 1e-5f;

TEST(AvCharStat, ANewMaximumKeepsTheAbsoluteValueWhereItCan) {
    struct Row {
        u32 oldMax;
        f32 value, rate;
        u32 newMax;
        f32 value2, rate2;
        u32 max2;
    };
    const Row rows[] = {
        // Gains add points: 200 of 400 plus 200 is 400 of 600.
        {400, 0.5f, 0.1f, 600, 400.0f / 600, 0.1f * 400 / 600, 600},
        // Losses take points: 200 of 400 less 200 is nothing.
        {400, 0.5f, 0.1f, 200, 0, 0.2f, 200},
        {400, 1.0f, 0, 200, 1.0f, 0, 200},
        // A gain fills no more than up to full: 380 of 400, +600, is 980 of 1000.
        {400, 0.95f, 0, 1000, 0.98f, 0, 1000},
        // A first maximum keeps the fraction.
        {0, 0.5f, 0.1f, 500, 0.5f, 0.1f, 500},
    };
    for (const Row& r : rows) {
        CharStat s;
        s.max = r.oldMax;
        s.value = r.value;
        s.rate = r.rate;
        s.SetMax(r.newMax);
        EXPECT_NEAR(s.value, r.value2, EPS) << r.oldMax << " -> " << r.newMax;
        EXPECT_NEAR(s.rate, r.rate2, EPS) << r.oldMax << " -> " << r.newMax;
        EXPECT_EQ(s.max, r.max2);
    }
    // A maximum of 0 resets the stat.
    CharStat s{0.2f, 0.3f, 0.5f, 0.25f, 400};
    s.SetMax(0);
    EXPECT_EQ(s.capRate, 0);
    EXPECT_EQ(s.rate, 0);
    EXPECT_EQ(s.cap, 1);
    EXPECT_EQ(s.value, 1);
    EXPECT_EQ(s.max, 0u);
}

TEST(AvCharStat, AdvanceAndAddStayWithinZeroAndOneAndTheCapShows) {
    CharStat s{-0.5f, 0.25f, 0.9f, 0.5f, 100};
    s.Advance(1.0f);
    EXPECT_NEAR(s.value, 0.75f, EPS);
    EXPECT_NEAR(s.cap, 0.4f, EPS);
    // The shown fraction is the lower of the two.
    EXPECT_NEAR(s.Displayed(), 0.4f, EPS);
    s.Advance(4.0f);
    EXPECT_EQ(s.value, 1.0f);
    EXPECT_EQ(s.cap, 0.0f);
    // Adding starts from what shows: min(cap, value) = 0.
    CharStat t{0, 0, 0.6f, 0.9f, 100};
    EXPECT_NEAR(t.Add(-0.2f), 0.4f - 0.9f, EPS);
    EXPECT_NEAR(t.value, 0.4f, EPS);
    EXPECT_NEAR(t.Add(-2.0f), -0.4f, EPS);
    EXPECT_EQ(t.value, 0.0f);
}

class AvCharState : public Env {};

TEST_F(AvCharState, TheStatQueryWithoutAViewOrRecordAndOfTheDead) {
    Begin();
    AvCharStat out{};
    // Neither a view nor a record.
    AvCharGetHealth(400, &out);
    EXPECT_EQ(out.value, 1.0f);
    EXPECT_EQ(out.max, 0u);
    EXPECT_EQ(out.rate, 0.0f);
    EXPECT_EQ(out.cap, 0.0f);
    EXPECT_EQ(out.status, 0u);
    EXPECT_EQ(AvCharGetLevel(400), 255u);
    EXPECT_EQ(AvCharGetCategory(400), 7u);
    EXPECT_FALSE(AvCharExists(400));
    // A record alone: what the server set, the dead empty.
    IAgentView::CCharData* data = IAgentView::CharDataGet(400);
    data->stats[AV_CHAR_STAT_HEALTH] = {0, 0.1f, 0.8f, 0.6f, 480};
    AvCharGetHealth(400, &out);
    EXPECT_NEAR(out.value, 0.6f, EPS);
    EXPECT_EQ(out.max, 480u);
    EXPECT_NEAR(out.rate, 0.1f, EPS);
    EXPECT_NEAR(out.cap, 0.8f, EPS);
    EXPECT_TRUE(AvCharExists(400));
    data->status = AV_CHAR_STATUS_DEAD;
    AvCharGetHealth(400, &out);
    EXPECT_EQ(out.value, 0.0f);
    EXPECT_EQ(out.rate, 0.0f);
    EXPECT_EQ(out.status, AV_CHAR_STATUS_DEAD);
    // Records of agents without a view advance with the frames.
    data->status = 0;
    data->stats[AV_CHAR_STAT_ENERGY] = {0, -0.5f, 1, 1, 20};
    Frame(0.5f);
    AvCharGetEnergy(400, &out);
    EXPECT_NEAR(out.value, 0.75f, EPS);
    // Server ids past the agent limit get no record.
    EXPECT_EQ(IAgentView::CharDataGet(0xFFFFFFF0), nullptr);
    EXPECT_EQ(LogCount("character record for agent 4294967280 refused"), 1u);
}

TEST_F(AvCharState, AViewTakesTheRecordAndTheLevelOfItsCharacter) {
    Begin();
    // A creature class of level 20 and profession 5.
    More("0x55 1 0 0 0 0 0x2030 5 20 \"crt\"");
    IAgentView::CharDataGet(201)->stats[AV_CHAR_STAT_HEALTH].value = 0.5f;
    AddChar(201, MONSTER + 1, 1200, 1000);
    CCharView* view = View(201);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvCharGetLevel(201), 20u);
    EXPECT_EQ(IAgentView::CharDataFind(201)->level, 20u);
    AvCharStat out{};
    AvCharGetHealth(201, &out);
    EXPECT_NEAR(out.value, 0.5f, EPS);
    // A zero primary profession reads the creature's own.
    u32 primary = 9, secondary = 9;
    AvGetAgentProfessions(201, &primary, &secondary);
    EXPECT_EQ(primary, 5u);
    EXPECT_EQ(secondary, 0u);
    // The own character is VIEW_SELF.
    ASSERT_NE(View(CharTest::ME), nullptr);
    EXPECT_TRUE(View(CharTest::ME)->m_viewFlags & CCharView::VIEW_SELF);
    EXPECT_FALSE(view->m_viewFlags & CCharView::VIEW_SELF);
}

TEST_F(AvCharState, ADeadCharacterStartsDeadAndAGoneOneIsToldEvenWithoutAView) {
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"");
    IAgentView::CharDataGet(202)->status = AV_CHAR_STATUS_DEAD;
    AddChar(202, MONSTER + 1, 1200, 1000);
    ASSERT_NE(View(202), nullptr);
    EXPECT_TRUE(View(202)->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_TRUE(View(202)->m_flags & AV_FLAG_TILT);
    CharTest::s_heard.clear();
    AvCharDestroy(202);
    AvCharDestroy(203);
    const std::vector<CharTest::Heard> want = {{UI_MSG_CHAR_VIEW_DESTROYED, {202}},
                                               {UI_MSG_CHAR_VIEW_DESTROYED, {203}}};
    EXPECT_EQ(CharTest::s_heard, want) << CharTest::Show(CharTest::s_heard);
    // The view was no ally: its record went back to the defaults.
    EXPECT_EQ(IAgentView::CharDataFind(202)->status, 0u);
    EXPECT_EQ(IAgentView::CharDataFind(202)->level, 255u);
}

// The server's agents reach the views only while the game view has the agent views running:
// before their start (agents sent ahead of the look at a marker) and after their end the
// character client's adds are refused, logged, and nothing is made or broken.
TEST_F(AvCharState, AnAgentAddedWhileTheViewsAreNotRunningGetsNoView) {
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"");
    AvShutdown();
    AddChar(204, MONSTER + 1, 1200, 1000);
    EXPECT_EQ(LogCount("agent 204 arrived while the agent views are not running"), 1u);
    EXPECT_EQ(AvCharGetView(204), nullptr);
    AvInitialize();
    AddChar(205, MONSTER + 1, 1300, 1000);
    EXPECT_NE(View(205), nullptr);
}

TEST_F(AvCharState, TheBarIsBuiltAgainForAFifthOfAHundredthAndAtTheEnds) {
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"");
    AddChar(204, MONSTER + 1, 1200, 1000);
    CCharView* view = View(204);
    ASSERT_NE(view, nullptr);
    // Full health and nothing marked: no bar.
    Frame();
    EXPECT_TRUE(s_bars.empty());
    struct Step {
        f32 health;
        bool built;
    };
    const Step steps[] = {
        {0.9f, true},     // a tenth down
        {0.896f, false},  // 0.004 is too little
        {0.894f, true},   // 0.006 from the last build
        {0.0f, true},     // the end
        {0.003f, false},
        {0.0f, false},    // 0 again: as built
        {1.0f, true},     // full again, the other end
    };
    for (const Step& s : steps) {
        s_bars.clear();
        AvCharSetStatValue(204, AV_CHAR_STAT_HEALTH, s.health);
        // Marked, so that a full bar is kept up to date too.
        view->m_flags |= AV_FLAG_TARGET;
        Frame();
        ASSERT_EQ(s_bars.size(), s.built ? 1u : 0u) << s.health;
        if (s.built) {
            EXPECT_NEAR(s_bars[0].second, s.health, EPS);
        }
    }
}

TEST_F(AvCharState, LabelColoursByLifeCategoryPlayerAndTeam) {
    const u32 teamMap = MapWithFlag(true), plainMap = MapWithFlag(false);
    ASSERT_NE(teamMap, 0u);
    Begin(MAP_GAME, plainMap);
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"\n"
         "0x58 2 210 0 3 0 0 \"oth\"\n");
    AddChar(205, MONSTER + 1, 1200, 1000);
    AddChar(210, PLAYER_BASE + 2, 1300, 1000);
    CCharView* creature = View(205);
    CCharView* player = View(210);
    CCharView* self = View(CharTest::ME);
    ASSERT_TRUE(creature && player && self);
    const u32 team3 = ConstColorGetTeamArgb(3), team3Light = ConstColorGetTeamArgbLight(3);
    auto dim = [](u32 argb) {
        return (argb & 0xFF000000) | ((((argb >> 16) & 0xFF) * 3 / 4) << 16) | ((((argb >> 8) & 0xFF) * 3 / 4) << 8) |
               ((argb & 0xFF) * 3 / 4);
    };
    struct Row {
        const char* what;
        u32 mapKind, mapId, teams;
        CCharView* view;
        u32 category, team;
        bool dead, light;
        u32 colour;
    };
    const Row rows[] = {
        {"friend", MAP_GAME, plainMap, 0, creature, 1, 0, false, false, 0xFF00FF00},
        {"hostile", MAP_GAME, plainMap, 0, creature, 3, 0, false, false, 0xFFFF0000},
        {"neutral", MAP_GAME, plainMap, 0, creature, 6, 0, false, false, 0xFFA0FF00},
        {"dead hostile", MAP_GAME, plainMap, 0, creature, 3, 0, true, false, 0xFFA0A0A0},
        {"team", MAP_GAME, teamMap, 2, creature, 3, 3, false, false, team3},
        {"team, light", MAP_GAME, teamMap, 2, creature, 3, 3, false, true, team3Light},
        {"team, dead", MAP_GAME, teamMap, 2, creature, 3, 3, true, false, dim(team3)},
        {"hostile without team, two teams", MAP_GAME, teamMap, 2, creature, 3, 0, false, false, 0xFFA0A0A0},
        {"hostile without team, one team", MAP_GAME, teamMap, 1, creature, 3, 0, false, false, 0xFFFF0000},
        {"team byte outside team maps", MAP_GAME, plainMap, 2, creature, 1, 3, false, false, 0xFF00FF00},
        {"own character in an outpost", MAP_OUTPOST, plainMap, 0, self, 1, 0, false, false, 0xFF40FF40},
        {"a player in an outpost", MAP_OUTPOST, plainMap, 0, player, 1, 0, false, false, 0xFF9BBEFF},
        {"a player in a game map", MAP_GAME, plainMap, 0, player, 1, 0, false, false, 0xFF00FF00},
    };
    for (const Row& r : rows) {
        Restart(r.mapKind, r.mapId);
        s_teams = r.teams;
        r.view->m_category = r.category;
        r.view->m_dataVisible.team = (u8)r.team;
        r.view->m_viewFlags = (r.view->m_viewFlags & ~CCharView::VIEW_DEAD) | (r.dead ? CCharView::VIEW_DEAD : 0);
        EXPECT_EQ(r.view->LabelColour(r.light), r.colour) << r.what;
    }
    // A player whose leader's link value is above 1, in an outpost.
    More("0xb0 2 2\n0xaf 2 5\n");
    Restart(MAP_OUTPOST, plainMap);
    EXPECT_EQ(player->LabelColour(false), 0xFF6060FFu);
    // The circles take the colour with their own alpha; hostiles in team maps have dashed ones.
    Restart(MAP_GAME, teamMap);
    creature->m_category = 3;
    creature->m_dataVisible.team = 0;
    creature->m_viewFlags &= ~CCharView::VIEW_DEAD;
    s_teams = 1;
    AvSelectLook look{};
    creature->Describe(1, &look);
    EXPECT_EQ(look.colour, 0xC0FF0000u);
    EXPECT_EQ(look.art, 0u);
    creature->Describe(0, &look);
    EXPECT_EQ(look.colour, 0x60FF0000u);
    Restart(MAP_GAME, plainMap);
    creature->Describe(0, &look);
    EXPECT_EQ(look.art, 1u);
}

TEST_F(AvCharState, QueryMasksByCategoryLifeAndRecord) {
    Begin();
    // Classes: 1 plain, 2 henchman, 3 can be raised, 4 never targeted.
    More("0x55 1 0 0 0 0 0 1 3 \"pln\"\n"
         "0x55 2 0 0 0 0 0x10 1 3 \"hen\"\n"
         "0x55 3 0 0 0 0 0x8 1 3 \"rsd\"\n"
         "0x55 4 0 0 0 0 0x10000 1 3 \"nev\"\n");
    AddChar(220, MONSTER + 1, 1200, 1000);
    AddChar(221, MONSTER + 2, 1300, 1000);
    AddChar(222, MONSTER + 3, 1400, 1000);
    AddChar(223, MONSTER + 4, 1500, 1000);
    struct Row {
        const char* what;
        u32 agent, category;
        bool dead, spent, focus;
        u32 mask, answer, penalty;
    };
    const Row rows[] = {
        {"hostile by 0x8", 220, 3, false, false, false, 0x8, 1, 0},
        {"friend not by 0x8", 220, 1, false, false, false, 0x8, 0, 0},
        {"the tag bit alone is not enough", 220, 3, false, false, false, 0x1, 0, 0},
        {"dead without flag 0x8", 220, 3, true, false, false, 0x8, 0, 0},
        {"dead with flag 0x8", 222, 3, true, false, false, 0x8, 1, 0},
        {"dead category 1 by 0x800", 222, 1, true, false, false, 0x1 | 0x800, 0, 0},
        {"dead category 1 without 0x800", 222, 1, true, false, false, 0x1, 1, 0},
        {"dead and spent by 0x20000", 222, 3, true, true, false, 0x8 | 0x20000, 0, 0},
        {"dead with the penalty bit", 222, 3, true, false, false, 0x8 | 0x4000000, 1, 1},
        {"living category 3 by 0x100000", 220, 3, false, false, false, 0x8 | 0x100000, 0, 0},
        {"living category 6 by 0x800000", 220, 6, false, false, false, 0x80 | 0x800000, 0, 0},
        {"neutral with the penalty bit", 220, 6, false, false, false, 0x80 | 0x8000000, 1, 1},
        {"henchman by 0x20 in any category", 221, 4, false, false, false, 0x20, 1, 0},
        {"henchman still by life bits", 221, 4, false, false, false, 0x20 | 0x200000, 0, 0},
        {"focus excluded by 0x2000000", 220, 3, false, false, true, 0x8 | 0x2000000, 0, 0},
        {"never targeted", 223, 3, false, false, false, 0x8, 0, 0},
        {"a player by 0x100", CharTest::ME, 5, false, false, false, 0x100, 1, 0},
    };
    for (const Row& r : rows) {
        CCharView* view = View(r.agent);
        ASSERT_NE(view, nullptr) << r.what;
        view->m_category = r.category;
        view->m_viewFlags &= ~(CCharView::VIEW_DEAD | CCharView::VIEW_FOCUS);
        view->m_viewFlags |= (r.dead ? CCharView::VIEW_DEAD : 0) | (r.focus ? CCharView::VIEW_FOCUS : 0);
        view->m_dataVisible.status = r.spent ? 0x4 : 0;
        u32 penalty = 7;
        EXPECT_EQ(view->QueryMask(r.mask, &penalty), r.answer) << r.what;
        if (r.answer) {
            EXPECT_EQ(penalty, r.penalty) << r.what;
        }
    }
}

TEST_F(AvCharState, APartyChangeTakesAlliesAgainOffOutpostsOnly) {
    Begin(MAP_GAME, MapWithFlag(false));
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"");
    AddChar(230, MONSTER + 1, 1200, 1000);
    CCharView* view = View(230);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->m_viewFlags & CCharView::VIEW_ALLY);
    // The character client links the agent (a companion of the party): allied on the next change.
    More("0xa9 230 1 0");
    EXPECT_FALSE(view->m_viewFlags & CCharView::VIEW_ALLY);
    AvCharUpdateAllyAll();
    EXPECT_TRUE(view->m_viewFlags & CCharView::VIEW_ALLY);
    // In combat, losing the ally drops the alert it held.
    view->m_viewFlags |= CCharView::VIEW_COMBAT;
    AvManagerAlertAddRef();
    EXPECT_TRUE(AvManagerIsAlert());
    More("0x3d 230");
    // (The agent's link went with its removal from the client's tables; the view stays.)
    AvCharUpdateAlly(230);
    EXPECT_FALSE(view->m_viewFlags & CCharView::VIEW_ALLY);
    EXPECT_FALSE(AvManagerIsAlert());
    view->m_viewFlags &= ~CCharView::VIEW_COMBAT;
    // In an outpost a party change changes nothing.
    More("0xa9 230 1 0");
    Restart(MAP_OUTPOST, MapWithFlag(false));
    AvCharUpdateAlly(230);
    AvCharUpdateAllyAll();
    EXPECT_FALSE(view->m_viewFlags & CCharView::VIEW_ALLY);
}

TEST_F(AvCharState, SettersWriteTheRecordAndTheViewAndRefuseWhatMakesNoSense) {
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"crt\"");
    AddChar(240, MONSTER + 1, 1200, 1000);
    CharTest::s_heard.clear();
    AvCharSetProfessions(240, 4, 6);
    AvCharSetProfessions(241, 2, 0);
    AvCharSetLevelNow(240, 17);
    const std::vector<CharTest::Heard> want = {{UI_MSG_CHAR_PROFESSIONS_CHANGED, {240, 4, 6}},
                                               {UI_MSG_CHAR_PROFESSIONS_CHANGED, {241, 2, 0}},
                                               {UI_MSG_CHAR_LEVEL_CHANGED, {240, 17}}};
    EXPECT_EQ(CharTest::s_heard, want) << CharTest::Show(CharTest::s_heard);
    u32 primary = 0, secondary = 0;
    AvGetAgentProfessions(241, &primary, &secondary);
    EXPECT_EQ(primary, 2u);
    EXPECT_EQ(AvCharGetLevel(240), 17u);
    AvCharSetTeamColor(240, 4);
    EXPECT_EQ(AvCharGetTeamColor(240), 4u);
    // A stat past the two and a value that is no number change nothing.
    AvCharSetStatValue(240, 5, 0.5f);
    AvCharSetStatValue(240, AV_CHAR_STAT_HEALTH, std::nanf(""));
    AvCharStat out{};
    AvCharGetHealth(240, &out);
    EXPECT_EQ(out.value, 1.0f);
    EXPECT_EQ(LogCount("agent 240 has no stat 5"), 1u);
    EXPECT_EQ(LogCount("agent 240: stat value nan refused"), 1u);
    AvCharSetStatValue(240, AV_CHAR_STAT_HEALTH, 0.25f);
    AvCharGetHealth(240, &out);
    EXPECT_NEAR(out.value, 0.25f, EPS);
    EXPECT_NEAR(IAgentView::CharDataFind(240)->stats[AV_CHAR_STAT_HEALTH].value, 0.25f, EPS);
}

// The guild client's handlers beside the character client's, counted alike, so that a script
// may give guild records, the own guild and alliance entries.
class AvCharName : public Env {
protected:
    AvCharName() {
        u32 count = 0;
        const ProtoHandler* handlers = GuildCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            CharTest::s_real[handlers[i].id] = handlers[i].handler;
            m_guildWrapped.push_back({handlers[i].id, CharTest::Counted});
        }
        GcRowsSetHandlers(GC_ROWS_GUILD, m_guildWrapped.data(), count);
    }
    ~AvCharName() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_GUILD, nullptr, 0);
        GuildCliReset();
    }
    std::vector<ProtoHandler> m_guildWrapped;
};

std::u16string Str16(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string(u"(none)");
}

// Text as the scripts take it: UTF-8.
std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(StrToUtf8(out.data(), text.c_str(), (u32)out.size()));
    return out;
}

// A player's name carries its guild's tag: in text 2067, in an outpost 2068 for the own guild
// and 32577 for a guild of the alliance whose entry value is above 1; without a known tag the
// name alone. A dead creature's name is wrapped by text 2027.
TEST_F(AvCharName, NamesWithTheGuildsTagAndOfTheDead) {
    // The creature's class name is a coded text, as the server sends it.
    const std::u16string creatureName = Str16(TextEncodeId(1000));
    Begin(MAP_OUTPOST);
    More("0x55 1 0 0 0 0 0 1 3 \"" + Utf8(creatureName) +
         "\"\n"
         "0x58 2 210 0 3 0 0 \"oth\"\n"
         "0x11f 3 [1] \"Alpha\" \"ALP\" 20 1 2 3 4 5 600 7 3 0 0\n"
         "0x11f 4 [2] \"Beta\" \"BET\" 20 1 2 3 4 5 600 7 3 0 0\n"
         "0x11f 5 [3] \"Gamma\" \"GAM\" 20 1 2 3 4 5 600 7 3 0 0\n"
         "0x11f 6 [4] \"Delta\" \"DEL\" 20 1 2 3 4 5 600 7 3 0 0\n"
         "0x117 3 [1] 4\n0x11b\n"
         "0x115 5 [3] 2 0\n"
         "0x115 6 [4] 1 0\n");
    ASSERT_EQ(GuildCliGetOwnRecord(), 3u);
    struct Row {
        u32 mapKind, guild;
        TextId text;  // 0: the name alone
    };
    const Row rows[] = {
        {MAP_OUTPOST, 3, 2068}, {MAP_OUTPOST, 4, 2067}, {MAP_OUTPOST, 5, 32577}, {MAP_OUTPOST, 6, 2067},
        {MAP_OUTPOST, 0, 0},    {MAP_OUTPOST, 9, 0},    {MAP_GAME, 3, 2067},     {MAP_GAME, 5, 2067},
    };
    u32 mapKind = ~0u;
    CCharView* player = nullptr;
    for (const Row& r : rows) {
        if (r.mapKind != mapKind) {
            mapKind = r.mapKind;
            if (player)
                Restart(mapKind, 0);
            AddChar(210, PLAYER_BASE + 2, 1300, 1000);
            player = View(210);
            ASSERT_NE(player, nullptr);
        }
        AvCharSetDataWord(210, r.guild);
        const std::u16string name = Str16(CharCliAgentGetName(210));
        const std::u16string shown = Str16(player->DisplayName());
        std::u16string expected = name;
        if (r.text) {
            // The name as a coded segment (type 10), the tag as characters (type 8).
            const std::u16string tag = Str16(GuildCliGetTag(r.guild));
            expected = Str16(TextEncode(r.text, TEXT_PARAM_SEGMENT1, name.c_str(), 8u, tag.c_str(), 0));
        }
        EXPECT_EQ(shown, expected) << "map kind " << r.mapKind << ", guild " << r.guild;
    }
    AddChar(205, MONSTER + 1, 1200, 1000);
    CCharView* creature = View(205);
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(Str16(creature->DisplayName()), creatureName);
    creature->m_viewFlags |= CCharView::VIEW_DEAD;
    EXPECT_EQ(Str16(creature->DisplayName()), Str16(TextEncode(2027, TEXT_PARAM_SEGMENT1, creatureName.c_str(), 0)));
}

}  // namespace

}  // namespace AvCharStateTests

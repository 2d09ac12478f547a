// The game UI's entry points against tables written from their rules: the preference mappings
// (also read back through the preferences), skill descriptions, the world map's regions, the
// on-screen time of texts, item-type names, and whom the camera may follow, with the
// neighbouring clients faked through the game UI's procedure table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Pref/PrefModules.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace {

// What the fakes answer.
struct ApiWorld {
    // Id 0 stands for nobody here, and ApiAt gives the same answer for a key that is not listed,
    // so a test fills in just the entries it needs.
    u32 controlled = 0, ownPlayer = 0, party = 0;
    bool observer = false;
    // The two directions between agents and players are separate maps, and neither is derived from
    // the other. A test that needs both must fill both. The A bits are looked up by bit number,
    // the B bits by map id.
    std::map<u32, u32> playerOfAgent, agentOfPlayer, status, mapBitsA, mapBitsB;
    // Bit n sits in word n / 32 at position n % 32. The fake hands out a pointer into this vector,
    // so growing it can leave an earlier pointer dangling.
    std::vector<u32> unlockWords;
    // Members of party `party` only.
    std::set<u32> partyPlayers, henchmen, heroes;
    // One entry per request to the description fake: the skill, the parts mask and, if set, the
    // word concise.
    std::vector<std::string> descriptions;
    std::vector<std::string> log;
};

// The fakes are lambdas without captures, so they reach the state of the running test through this
// one static object.
ApiWorld& AW() {
    static ApiWorld world;
    return world;
}

u32 ApiAt(const std::map<u32, u32>& m, u32 key) {
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

// The party whose members the world lists.
constexpr u32 API_PARTY = 5;

// A party other than API_PARTY has no members, so a test can change the own party's id and see the
// lookups fail with the member sets still filled.
bool ApiIn(u32 party, const std::set<u32>& members, u32 id) {
    return party == API_PARTY && members.count(id);
}

// Characters outside ASCII become '?', while digits pass unchanged, so a test can search a logged
// line for a decimal id.
void ApiLogSink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += (char)(*c < 0x80 ? *c : '?');
    AW().log.push_back(narrow);
}

// These rows share no value with the default rows of mapping 0, so the result shows which source
// answered. They have static storage because the fake gives out their address.
const u32 s_atnRows[][2] = {{5, 6}, {6, 5}, {7, 7}};

class GmApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The world outlives a test, so it is replaced before the fakes are installed; otherwise
        // members, bits and log lines would leak into the next test.
        AW() = ApiWorld{};
        GmUiProcs p{};
        p.charGetControlledAgent = [] { return AW().controlled; };
        p.charPlayerGetAgent = [](u32 player) { return ApiAt(AW().agentOfPlayer, player); };
        p.charGetMapBitsA = [](u32 bit) { return ApiAt(AW().mapBitsA, bit); };
        p.charGetMapBitsB = [](u32 map) { return ApiAt(AW().mapBitsB, map); };
        // The count handed back is in 32-bit words, not bits; it is 0 until SetUnlockBit has grown
        // the vector.
        p.charGetUnlockBits = [](u32* words) {
            *words = (u32)AW().unlockWords.size();
            return (const u32*)AW().unlockWords.data();
        };
        p.partyGetId = [] { return AW().party; };
        // The three member lookups answer just whether the id belongs to the party; their last
        // argument is left unwritten.
        p.partyFindPlayer = [](u32 party, u32 id, u32*) { return ApiIn(party, AW().partyPlayers, id); };
        p.partyFindHenchman = [](u32 party, u32 id, u32*) { return ApiIn(party, AW().henchmen, id); };
        p.partyFindHero = [](u32 party, u32 id, u32*) { return ApiIn(party, AW().heroes, id); };
        p.avCharGetPlayerId = [](u32 agent) { return ApiAt(AW().playerOfAgent, agent); };
        p.avCharGetStatus = [](u32 agent) { return ApiAt(AW().status, agent); };
        p.missionIsObserver = [] { return AW().observer; };
        p.missionGetPlayerId = [] { return AW().ownPlayer; };
        p.skillBuildDescription = [](u32 skill, u32 parts, bool concise) {
            AW().descriptions.push_back(std::to_string(skill) + " " + std::to_string(parts) + (concise ? " concise" : ""));
            return u"description";
        };
        GmSetUiProcs(&p);
        LogSinkAdd(ApiLogSink);
    }
    void TearDown() override {
        LogSinkRemove(ApiLogSink);
        GmSetUiProcs(nullptr);
    }
    // Grows the vector just far enough, with new words zero. Bit 40, for example, needs two words
    // and sets bit 8 of word 1.
    static void SetUnlockBit(u32 bit) {
        if (AW().unlockWords.size() <= bit / 32)
            AW().unlockWords.resize(bit / 32 + 1);
        AW().unlockWords[bit / 32] |= 1u << (bit % 32);
    }
    using Rows = std::vector<std::pair<u32, u32>>;
    // Both outputs start with impossible values, so a callee that leaves them untouched cannot
    // pass as having no mapping. A null table with a count other than 0 yields a row of ~0 and
    // that count, which never equals the empty result the tests expect.
    static Rows Mapping(u32 pref) {
        const u32(*table)[2] = reinterpret_cast<const u32(*)[2]>(1);
        u32 count = 99;
        GmPrefGetMapping(pref, &table, &count);
        if (!table)
            return count ? Rows{{~0u, count}} : Rows{};
        Rows rows;
        for (u32 i = 0; i < count; ++i)
            rows.emplace_back(table[i][0], table[i][1]);
        return rows;
    }
};

TEST_F(GmApiTest, PreferenceMappings) {
    EXPECT_EQ(Mapping(16), (Rows{{2, 2}, {0, 0}, {1, 1}}));
    // From the fourth row on the two columns differ, so this mapping, unlike 16 and 18, would
    // reveal swapped columns.
    EXPECT_EQ(Mapping(17), (Rows{{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}));
    EXPECT_EQ(Mapping(18), (Rows{{2, 2}, {0, 0}, {1, 1}}));
    for (u32 pref = 1; pref < 64; ++pref) {
        if (pref < 16 || pref > 18) {
            EXPECT_EQ(Mapping(pref), Rows{}) << pref;
        }
    }
    EXPECT_EQ(Mapping(0xFFFFFFFF), Rows{});
    // Row 0 is the auto-tournament party list's; until it is given, the preferences' own two
    // rows, which their account defaults need.
    EXPECT_EQ(Mapping(0), (Rows{{1, 0}, {0, 1}}));
    // Copies the installed table and replaces one entry, so the other fakes stay in place.
    GmUiProcs p = GmProcs();
    p.atnPartySortMapping = [](const u32 (**table)[2], u32* count) {
        *table = s_atnRows;
        *count = 3;
    };
    GmSetUiProcs(&p);
    EXPECT_EQ(Mapping(0), (Rows{{5, 6}, {6, 5}, {7, 7}}));
}

class GmApiPrefTest : public PrefTest::Fixture {
protected:
    void TearDown() override {
        PrefSetModuleProcs(nullptr);
        PrefTest::Fixture::TearDown();
    }
};

TEST_F(GmApiPrefTest, ThePreferencesReadStoredValuesThroughTheMapping) {
    PrefModuleProcs procs{};
    procs.getMapping = GmPrefGetMapping;
    PrefSetModuleProcs(&procs);
    PrefTest::Reload();  // the account defaults map every mapped preference
    // Stored 7 must read back as client value 3, as in a row {3, 7}; setting client value 4 must
    // then store 3, as in {4, 3}. The two steps test the two directions of the mapping.
    PrefSetValueFromStored(PREF_VALUE_SKILL_LIST_SORT_METHOD, 7, false);
    EXPECT_EQ(PrefGetClientValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 4);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
}

TEST_F(GmApiTest, SkillDescriptionsAskForTheTitledPartsOnlyOfATitledSkill) {
    u32 untitled = 0, titled = 0;
    // Title 48 marks a skill without a title. The loop runs until it has seen one of each kind,
    // overwriting the kind that keeps recurring, so the ids depend on the skill table and are not
    // fixed here.
    for (u32 skill = 1; skill < SKILLS && (!untitled || !titled); ++skill)
        (ConstSkillGet(skill)->title == 48 ? untitled : titled) = skill;
    ASSERT_TRUE(untitled && titled);
    EXPECT_EQ(std::u16string(GmSkillGetDescription(untitled, true)), u"description");
    GmSkillGetDescription(titled, false);
    // The mask 12 is bits 4 and 8; the titled skill's 15 adds bits 1 and 2.
    EXPECT_EQ(AW().descriptions, (std::vector<std::string>{std::to_string(untitled) + " 12 concise",
                                                           std::to_string(titled) + " 15"}));
    GmSetUiProcs(nullptr);
    EXPECT_EQ(GmSkillGetDescription(titled, true), nullptr);  // no text builder yet
}

// Region 10 is the answer for a map that is not shown, so the checks compare it with the region in
// the map's own record.
TEST_F(GmApiTest, MapRegions) {
    // Map 38 is shown (region 5) only when each of bits 116 to 118 is in either set of the pair.
    AW().mapBitsA = {{116, 2}, {117, 1}, {118, 3}};
    EXPECT_EQ(GmMapGetRegion(38), 5u);
    for (u32 missing : {116, 117, 118}) {
        // Each pass removes one bit from the full set and then restores the world, so a failure
        // points to that bit alone.
        ApiWorld saved = AW();
        AW().mapBitsA.erase(missing);
        EXPECT_EQ(GmMapGetRegion(38), 10u) << missing;
        AW() = saved;
    }
    AW().mapBitsA.clear();
    // Maps of type 4 or 5 with flag 0x100 are shown once either bit of pair B or their unlock
    // is held; an unlock index of 1440 means none is needed. Other maps show their region.
    u32 gated = 0, free = 0, plain = 0;
    for (u32 map = 0; map < MISSION_MAPS; ++map) {
        if (map == 38)
            continue;
        const u32* r = ConstMissionGet(map);
        const bool kind = (r[MISSION_WORD_MAP_TYPE] == 4 || r[MISSION_WORD_MAP_TYPE] == 5) && (r[4] & 0x100);
        // A gated map whose own region is 10 would look the same locked and unlocked, so it is
        // passed over; the plain map is picked by the same rule.
        if (kind && r[MISSION_WORD_UNLOCK] != 1440 && r[MISSION_WORD_REGION] != 10 && !gated)
            gated = map;
        else if (kind && r[MISSION_WORD_UNLOCK] == 1440 && !free)
            free = map;
        else if (!kind && r[MISSION_WORD_REGION] != 10 && !plain)
            plain = map;
    }
    ASSERT_TRUE(gated && free && plain);
    const u32* g = ConstMissionGet(gated);
    EXPECT_EQ(GmMapGetRegion(gated), 10u);
    // The pair value is a two-bit mask: 1 and 2 hold one bit each, 3 holds both, and any of them
    // must show the map.
    for (u32 pair : {1u, 2u, 3u}) {
        AW().mapBitsB = {{gated, pair}};
        EXPECT_EQ(GmMapGetRegion(gated), g[3]) << pair;
    }
    AW().mapBitsB.clear();
    // The neighbouring bit stays set when the right one is added, so the change from 10 to the
    // map's region comes from bit g[14] itself.
    SetUnlockBit(g[14] + 1);  // a neighbour's unlock does not count
    EXPECT_EQ(GmMapGetRegion(gated), 10u);
    SetUnlockBit(g[14]);
    EXPECT_EQ(GmMapGetRegion(gated), g[3]);
    AW().unlockWords.clear();
    EXPECT_EQ(GmMapGetRegion(free), ConstMissionGet(free)[3]);
    EXPECT_EQ(GmMapGetRegion(plain), ConstMissionGet(plain)[3]);
}

// A map id from a server past the map table is refused and logged, never looked up.
TEST_F(GmApiTest, AMapPastTheTableIsHiddenAndLogged) {
    // The first id past the end, the one after it and the largest u32 cover an off-by-one bound
    // and an id that would wrap if 1 were added.
    for (u32 map : {MISSION_MAPS, MISSION_MAPS + 1, 0xFFFFFFFFu}) {
        AW().log.clear();
        EXPECT_EQ(GmMapGetRegion(map), 10u) << map;
        ASSERT_EQ(AW().log.size(), 1u) << map;
        EXPECT_NE(AW().log[0].find(std::to_string(map)), std::string::npos) << AW().log[0];
    }
}

// The expected values are 1 second plus 0.075 per character: 40 characters give 1 + 3 = 4, and 200
// give 1 + 15 = 16, so long texts are not capped at these lengths.
TEST_F(GmApiTest, TextsStayOneSecondAndAHalfSecondPerSixCharacters) {
    EXPECT_FLOAT_EQ(GmTextGetShowSeconds(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetShowSeconds(u"x"), 1.075f);
    EXPECT_FLOAT_EQ(GmTextGetShowSeconds(std::u16string(40, u'a').c_str()), 4.0f);
    EXPECT_FLOAT_EQ(GmTextGetShowSeconds(std::u16string(200, u'a').c_str()), 16.0f);
    // A null text ends the process, so the call runs in a child whose exit code and output can be
    // checked.
    const auto r = TestSupport::RunChild([] { GmTextGetShowSeconds(nullptr); });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("text"), std::string::npos) << r.output;
}

TEST_F(GmApiTest, ItemTypeTexts) {
    constexpr u32 P = 0x10000, Q = 0x100000, NONE = 100298;
    struct Row {
        u32 withP, withQ, neither;
    };
    std::map<u32, Row> rows;
    // These types have one text with P and another without it; Q makes no difference to them.
    for (u32 type : {0, 4, 7, 13, 16, 19})
        rows[type] = {53717, 8629, 8629};
    rows[2] = {8624, 8636, NONE};
    rows[5] = {8625, 8637, NONE};
    rows[15] = {8626, 8638, NONE};
    rows[26] = {8627, 8639, NONE};
    rows[27] = {8628, 8640, NONE};
    rows[32] = {21694, 21697, NONE};
    rows[35] = {39535, 39539, NONE};
    rows[36] = {39536, 39540, NONE};
    // Types 12, 22 and 24 have a text only with Q, whatever P says.
    rows[12] = {NONE, 39659, NONE};
    rows[22] = {NONE, 39660, NONE};
    rows[24] = {NONE, 39661, NONE};
    // Types without a row are checked too and must give NONE. With P and Q both set, P decides
    // except for the Q-only types, and 0x4000000 overrides both, even for a type that has no text
    // otherwise.
    for (u32 type = 0; type < 64; ++type) {
        const auto it = rows.find(type);
        const Row row = it == rows.end() ? Row{NONE, NONE, NONE} : it->second;
        const bool qOnly = type == 12 || type == 22 || type == 24;
        EXPECT_EQ(GmItemTypeGetText(type, P), row.withP) << type;
        EXPECT_EQ(GmItemTypeGetText(type, P | Q), qOnly ? row.withQ : row.withP) << type;
        EXPECT_EQ(GmItemTypeGetText(type, Q), row.withQ) << type;
        EXPECT_EQ(GmItemTypeGetText(type, 0), row.neither) << type;
        EXPECT_EQ(GmItemTypeGetText(type, 0x4000000), 39906u) << type;
        EXPECT_EQ(GmItemTypeGetText(type, 0x4000000 | P | Q), 39906u) << type;
    }
    EXPECT_EQ(GmItemTypeGetText(0xFFFFFFFF, Q), NONE);
}

TEST_F(GmApiTest, WhomTheCameraMayFollow) {
    constexpr u32 ME = 100, MY_PLAYER = 7, HENCHMAN = 200, HERO = 201, STRANGER = 202, FRIEND = 8, FRIEND_CHAR = 300,
                  OTHER = 9, OTHER_CHAR = 301;
    AW().controlled = ME;
    AW().ownPlayer = MY_PLAYER;
    AW().party = API_PARTY;
    AW().agentOfPlayer = {{MY_PLAYER, ME}, {FRIEND, FRIEND_CHAR}, {OTHER, OTHER_CHAR}};
    // Henchman, hero and stranger have no entry, so they read as player 0 and can be accepted only
    // through the party lists.
    AW().playerOfAgent = {{ME, MY_PLAYER}, {FRIEND_CHAR, FRIEND}, {OTHER_CHAR, OTHER}};
    AW().henchmen = {HENCHMAN};
    AW().heroes = {HERO};
    AW().partyPlayers = {MY_PLAYER, FRIEND};
    // The last two fields are the expected answers while the own character is alive and while it
    // is dead. Party members become watchable only in the second case, the own character in both,
    // and outsiders in neither.
    struct Case {
        u32 id;
        bool player;  // a player id, else an agent id
        bool alive, dead;
    } cases[] = {
        {0, false, false, false},         {0, true, false, false},
        {ME, false, true, true},          {MY_PLAYER, true, true, true},
        {HENCHMAN, false, false, true},   {HERO, false, false, true},
        {STRANGER, false, false, false},  {FRIEND, true, false, true},
        {FRIEND_CHAR, false, false, true}, {OTHER, true, false, false},
        {OTHER_CHAR, false, false, false},
    };
    for (const bool dead : {false, true}) {
        // Alive uses status 0x2000 rather than 0, so a check for any status bit instead of 0x10
        // would fail. The dead pass runs last, and its status stays in force for the checks after
        // the loop.
        AW().status = {{ME, dead ? 0x10u : 0x2000u}};
        for (const Case& c : cases)
            EXPECT_EQ(c.player ? GmCanWatchPlayer(c.id) : GmCanWatchAgent(c.id), dead ? c.dead : c.alive)
                << c.id << (c.player ? " (player)" : " (agent)") << (dead ? " dead" : " alive");
    }
    // Another party's members are not followed; an observer follows anyone but nobody.
    AW().party = 6;
    // The own character is still dead here, so the refusal comes from the party id and not from
    // being alive.
    EXPECT_FALSE(GmCanWatchAgent(HENCHMAN));
    EXPECT_FALSE(GmCanWatchPlayer(FRIEND));
    AW().observer = true;
    for (u32 agent : {ME, HENCHMAN, STRANGER, OTHER_CHAR})
        EXPECT_TRUE(GmCanWatchAgent(agent)) << agent;
    EXPECT_TRUE(GmCanWatchPlayer(OTHER));
    EXPECT_FALSE(GmCanWatchAgent(0));
    EXPECT_FALSE(GmCanWatchPlayer(0));
    // Without a controlled character or an own player id nobody else is followed.
    AW().observer = false;
    AW().party = API_PARTY;
    AW().controlled = 0;
    AW().ownPlayer = 0;
    EXPECT_FALSE(GmCanWatchAgent(HENCHMAN));
    EXPECT_FALSE(GmCanWatchAgent(ME));  // its player is not ours
    EXPECT_FALSE(GmCanWatchPlayer(FRIEND));
    // The own player's character is missing: no member is followed.
    AW().ownPlayer = MY_PLAYER;
    // The controlled agent is still 0 from the step before. The own player id is accepted even
    // with no character behind it, while the friend is refused although still listed in the party.
    AW().agentOfPlayer.erase(MY_PLAYER);
    EXPECT_FALSE(GmCanWatchPlayer(FRIEND));
    EXPECT_TRUE(GmCanWatchPlayer(MY_PLAYER));
}

}  // namespace

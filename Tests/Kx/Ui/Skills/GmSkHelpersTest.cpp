// The skill helpers: availability over maps, flags, sealed decks and PvP versions; the target a
// skill key picks; title levels; the type labels, description values and seconds as the texts
// they name; and server skill ids past the table read as empty slots.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmSkHelpersTests {

using namespace SkillsTest;

// Expected text for a bare text id, passed through the same Coded step as the helpers' results, so
// that a comparison looks at string contents and not at pointers.
std::u16string Id(TextId id) {
    return Coded(TextEncodeId(id));
}
// Text 4 with a single number parameter. The closing 0u ends the parameter list, so it has to stay
// last in this and the other TextEncode calls.
std::u16string Number(u32 n) {
    return Coded(TextEncode(4, TEXT_PARAM_NUM1, n, 0u));
}
// Text 8 carrying raw characters, used here for the colour tags and the quarter signs, which have
// no text id of their own.
std::u16string Literal(const char16_t* text) {
    return Coded(TextEncode(8, TEXT_PARAM_LITERAL1, text, 0u));
}
// Coded strings written one after the other, as the helpers append them.
std::u16string Joined(std::initializer_list<std::u16string> parts) {
    // Starts from the empty string so that the first part needs no special case. The parts are
    // folded from left to right, and their order matters because the tests compare whole strings.
    const char16_t* text = u"";
    std::vector<std::u16string> keep(parts);
    for (const std::u16string& p : keep)
        text = TextConcat(text, p.c_str());
    return Coded(text);
}

// Gives each test the UI window environment with the skills test world on top. The tests then fill
// s_records through Make and set s_world directly, so a new test must set up whatever records and
// agents it relies on.
class GmSkHelpersTest : public UiWindowFixture {
protected:
    // The base fixture comes up before the skills world, and TearDown takes them down in the
    // reverse order, so the skills world begins and ends inside a live UI environment.
    void SetUp() override {
        UiWindowFixture::SetUp();
        SkillsTest::Begin();
    }
    void TearDown() override {
        SkillsTest::End();
        UiWindowFixture::TearDown();
    }
};

// ---- Availability ---------------------------------------------------------------------------------

// Seed of the sealed-deck rows, and deck members and non-members found under it.
constexpr u32 SEED = 12345;
// Returns the lowest id whose membership in the profession's deck equals `member` and which the
// profession 0 deck of the same elite kind lacks. Without that second condition a supposed
// non-member could still be available through the common part. Ids already in s_records are passed
// over, so repeating a search after Make has recorded its result yields a different skill.
u32 FindDeckSkill(u32 profession, bool elite, bool member) {
    for (u32 id = 1; id < SKILLS; ++id)
        if (!s_records.count(id) && ConstSealedDeckHasSkill(id, SEED, profession, elite) == member &&
            ConstSealedDeckHasSkill(id, SEED, 0, elite) == false)
            return id;
    // 0 reports that the search failed. The loop starts at 1, so 0 cannot be mistaken for a skill
    // that was found.
    return 0;
}

// Builds skills whose deck membership is known, then a set of map states that mostly differ from
// one another in one field, and checks pairs of them. When a row fails, the skill and the state it
// names point to the rule concerned.
TEST_F(GmSkHelpersTest, AvailabilityTable) {
    // SECONDARY is merely a profession other than the map state's primary one. The map state has
    // no field for it, so the rows show how skills of a foreign profession are judged.
    constexpr u32 PRIMARY = 5, SECONDARY = 7;
    // Deck members and non-members of the character's profession, another profession and the
    // common part (profession 0), elite and not.
    // The records take the ids the deck was asked about (the deck holds ids, not records).
    const u32 eliteIn = Make(FindDeckSkill(PRIMARY, true, true), 3, GM_SK_FLAG_ELITE, PRIMARY).id;
    const u32 eliteOut = Make(FindDeckSkill(PRIMARY, true, false), 3, GM_SK_FLAG_ELITE, PRIMARY).id;
    const u32 eliteOfSecondaryIn = Make(FindDeckSkill(SECONDARY, true, true), 3, GM_SK_FLAG_ELITE, SECONDARY).id;
    const u32 plainOtherIn = Make(FindDeckSkill(SECONDARY, false, true), 3, 0, SECONDARY).id;
    const u32 plainOtherOut = Make(FindDeckSkill(SECONDARY, false, false), 3, 0, SECONDARY).id;
    // FindDeckSkill cannot supply this id, since it rejects whatever the profession 0 deck holds.
    // This loop looks for just such a member and stops at the first one.
    u32 commonIn = 0;
    for (u32 id = 1; id < SKILLS && !commonIn; ++id)
        if (!s_records.count(id) && ConstSealedDeckHasSkill(id, SEED, 0, false))
            commonIn = id;
    Make(commonIn, 3, 0, 0);
    // A failed search leaves 0, which the helper reads as an empty slot and reports as available.
    // Rows expecting true could then pass without testing the deck, so the test stops here
    // instead.
    ASSERT_TRUE(eliteIn && eliteOut && eliteOfSecondaryIn && plainOtherIn && plainOtherOut && commonIn);
    // Flagged skills at ids the deck holds nothing of.
    const u32 restrictedA = Make(FindDeckSkill(SECONDARY, false, false), 3, GM_SK_FLAG_MAP_RESTRICTED_A, SECONDARY).id;
    const u32 restrictedB = Make(FindDeckSkill(SECONDARY, false, false), 3, GM_SK_FLAG_MAP_RESTRICTED_B, SECONDARY).id;
    // A PvP version whose original the deck holds, and one without counterpart (judged as
    // itself: out of the deck).
    const u32 pvp = Make(FindDeckSkill(SECONDARY, false, false), 3, GM_SK_FLAG_PVP_VERSION, SECONDARY).id;
    // The PvP version's own id was picked from outside the deck, so its row can only come out
    // available if the check follows the counterpart to plainOtherIn.
    s_records[pvp].counterpart = plainOtherIn;
    const u32 pvpAlone = Make(FindDeckSkill(SECONDARY, false, false), 3, GM_SK_FLAG_PVP_VERSION, SECONDARY).id;
    // An original whose PvP version the deck holds is judged as itself.
    const u32 original = Make(FindDeckSkill(SECONDARY, false, false), 3, 0, SECONDARY).id;
    // The mirror case: the link again leads to a deck member, but this record lacks the PvP
    // version flag. The expected result is unavailable, which shows that the flag decides whether
    // the link is followed, not the link alone.
    s_records[original].counterpart = plainOtherIn;

    // The fields in order are map id, map type, region, elite rule, deck seed and primary
    // profession. This baseline has no type bit, region 0, elite rule 20 and seed 0, and the
    // states below copy it or vary its values.
    const GmSkMapState plainMap{100, 0, 0, 20, 0, PRIMARY};
    GmSkMapState typeBit = plainMap;
    typeBit.mapType = GM_SK_MAP_TYPE_RESTRICTS;
    GmSkMapState region1 = plainMap;
    region1.region = 1;
    GmSkMapState region1Odd = region1;
    // 19 is one off the 20 that lets elites through in region 1. The rows pair this state with an
    // elite, which is refused, and with a plain skill, which is not.
    region1Odd.eliteRule = 19;
    // Map 721 gets a real seed on purpose: elites outside the deck or of another profession must
    // still pass, so the seed must have no effect there.
    const GmSkMapState allSkills{721, 0, 0, 20, SEED, PRIMARY};
    GmSkMapState allSkillsTypeBit = allSkills;
    allSkillsTypeBit.mapType = GM_SK_MAP_TYPE_RESTRICTS;
    // A PvP map with seed 0 has no deck to apply, so even an elite of another profession is
    // expected to be available. The state after it carries a seed and brings the deck rules in.
    const GmSkMapState pvpNoSeed{796, 0, 0, 20, 0, PRIMARY};
    const GmSkMapState pvpSeed{830, 0, 0, 20, SEED, PRIMARY};
    GmSkMapState pvpSeedNoProfession = pvpSeed;
    // With primary 0 no elite can match the character's profession, so even an elite that the deck
    // holds is refused.
    pvpSeedNoProfession.primary = 0;
    const GmSkMapState plainSeed{100, 0, 0, 20, SEED, PRIMARY};

    struct Row {
        const char* name;
        u32 skill;
        GmSkMapState map;
        bool available;
    } rows[] = {
        {"an empty slot on a map of type bit 0x40000", 0, typeBit, true},
        {"0x80000 on a plain map", restrictedA, plainMap, true},
        {"0x80000 on a map of type bit 0x40000", restrictedA, typeBit, false},
        {"0x2000000 on a map of type bit 0x40000", restrictedB, typeBit, false},
        {"0x80000 on map 721 of type bit 0x40000: the map rule comes first", restrictedA, allSkillsTypeBit, false},
        {"elite in region 1 with word 13 = 20", eliteOut, region1, true},
        {"elite in region 1 with word 13 != 20", eliteOut, region1Odd, false},
        {"a plain skill in region 1 with word 13 != 20", plainOtherOut, region1Odd, true},
        {"elite out of the deck on map 721: no deck there", eliteOut, allSkills, true},
        {"elite of the secondary on map 721", eliteOfSecondaryIn, allSkills, true},
        {"elite out of the deck on PvP map 796, seed 0", eliteOut, pvpNoSeed, true},
        {"elite of the secondary on PvP map 796, seed 0", eliteOfSecondaryIn, pvpNoSeed, true},
        {"elite of the primary in the deck, PvP map 830", eliteIn, pvpSeed, true},
        {"elite of the primary out of the deck, PvP map 830", eliteOut, pvpSeed, false},
        {"elite of the secondary in its deck, PvP map 830", eliteOfSecondaryIn, pvpSeed, false},
        {"elite with no primary profession, PvP map 830", eliteIn, pvpSeedNoProfession, false},
        {"plain skill of the secondary in its deck", plainOtherIn, pvpSeed, true},
        {"plain skill of the secondary out of its deck", plainOtherOut, pvpSeed, false},
        {"a common skill (profession 0 deck)", commonIn, pvpSeed, true},
        {"a PvP version judged as its original, in the deck", pvp, pvpSeed, true},
        {"a PvP version without counterpart, judged as itself", pvpAlone, pvpSeed, false},
        {"an original with a PvP version, judged as itself", original, pvpSeed, false},
        {"a seed on a map without the PvP rule", plainOtherOut, plainSeed, true},
    };
    // The row's name is printed on failure, because the skill ids come from the deck search and
    // would say little by themselves.
    for (const Row& r : rows)
        EXPECT_EQ(GmSkIsSkillAvailableOn(r.skill, r.map), r.available) << r.name;
}

// ---- The target of a skill key ----------------------------------------------------------------

TEST_F(GmSkHelpersTest, TheHotkeyTargetCascade) {
    // The expected order is the manual target, then the character, then the automatic target. If
    // none passes, the request still goes out with the manual target, or with 0 when there is
    // none.
    constexpr u32 SELF = 10, ENEMY = 20, ALLY = 30, AUTO = 40;
    constexpr u32 NO_TARGET = 101, FOR_ENEMY = 102, FOR_ALLY = 103;
    // data2[1] holds the skill's target rule and 0 means it takes no target. Rules 3 and 5
    // correspond to bits 1u << 3 and 1u << 5 in s_world.valid below.
    Make(NO_TARGET).data2[1] = 0;
    Make(FOR_ENEMY).data2[1] = 3;
    Make(FOR_ALLY).data2[1] = 5;
    s_world.controlled = SELF;
    // Slots 0 to 2 are filled and slot 3 is left out, which makes it the empty slot of the first
    // case.
    s_world.bar = {{0, {NO_TARGET, 0}}, {1, {FOR_ENEMY, 0}}, {2, {FOR_ALLY, 0}}};
    // Each agent is listed with the mask of rules it passes. For slot 1 (rule 3) with manual
    // target ALLY, both ALLY and SELF have only bit 5 and fail, AUTO has bit 3 and passes, so the
    // request goes to AUTO, which also becomes the manual target.
    s_world.valid = {{ENEMY, 1u << 3}, {ALLY, 1u << 5}, {SELF, 1u << 5}, {AUTO, 1u << 3}};

    struct Case {
        const char* name;
        u32 slot, manual, automatic;
        bool manualGone;
        u32 status, target;
        std::vector<u32> setManual;
    } cases[] = {
        {"the empty slot sends nothing", 3, ENEMY, 0, false, 0, 0, {}},
        {"no target rule: no target", 0, ENEMY, 0, false, 1, 0, {}},
        {"the manual target passes", 1, ENEMY, AUTO, false, 1, ENEMY, {}},
        {"the manual target fails, the character passes", 2, ENEMY, 0, false, 1, SELF, {}},
        {"manual and character fail: the automatic target, then manual", 1, ALLY, AUTO, false, 1, AUTO, {AUTO}},
        {"all fail: the manual target for the client to refuse", 1, ALLY, ALLY, false, 1, ALLY, {}},
        {"no manual target and none passes", 1, 0, 0, false, 1, 0, {}},
        {"a manual target whose view is gone counts as none", 1, ENEMY, 0, true, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // Both lists collect calls, so they are emptied for each case. Otherwise the size check
        // and the comparison of setManual would see the calls of earlier cases.
        s_world.used.clear();
        s_world.setManual.clear();
        s_world.manual = c.manual;
        s_world.automatic = c.automatic;
        // Puts the manual agent among those whose view is gone while s_world.manual still names
        // it. The helper must notice this itself and carry on as if no target were selected.
        s_world.gone = c.manualGone ? std::vector<u32>{c.manual} : std::vector<u32>{};
        EXPECT_EQ(GmSkUseHotkey(SELF, c.slot), c.status) << c.name;
        if (c.status) {
            // An assertion rather than an expectation, because the next line indexes the first
            // request and needs it to exist.
            ASSERT_EQ(s_world.used.size(), 1u) << c.name;
            // A recorded request is agent, slot, target and the action key mark, which stays 0
            // until the key is held further down.
            EXPECT_EQ(s_world.used[0], (std::vector<u32>{SELF, c.slot, c.target, 0})) << c.name;
        } else {
            EXPECT_TRUE(s_world.used.empty()) << c.name;
        }
        // Checked in every case, so that a change of manual target is caught where none belongs.
        // Only the case that falls through to the automatic target expects one.
        EXPECT_EQ(s_world.setManual, c.setManual) << c.name;
    }
    // The action key held marks the request.
    s_world.used.clear();
    s_world.actionKey = true;
    s_world.manual = ENEMY;
    s_world.gone.clear();
    GmSkUseHotkey(SELF, 1);
    EXPECT_EQ(s_world.used, (std::vector<std::vector<u32>>{{SELF, 1, ENEMY, 1}}));
    // Input for an agent that is not the controlled character, or past the bar, sends nothing.
    s_world.used.clear();
    GmSkUseHotkeyFromInput(ENEMY, 1);
    GmSkUseHotkeyFromInput(0, 1);
    GmSkUseHotkeyFromInput(SELF, 8);
    EXPECT_TRUE(s_world.used.empty());
    // The same call with the controlled character and a filled slot does send. This shows that the
    // silence of the three calls above comes from their arguments and not from the state of the
    // world.
    GmSkUseHotkeyFromInput(SELF, 1);
    EXPECT_EQ(s_world.used.size(), 1u);
}

// ---- Levels -------------------------------------------------------------------------------------

TEST_F(GmSkHelpersTest, TitleLevels) {
    // Worked rows: rank 4 with scale 10 gives 4 x 30 / 10 = 12, and rank 1 with scale 30 gives 1.
    // A scale of 0 must be caught before the division, and tier flag 1 yields level 0 whatever the
    // rank.
    struct Case {
        u32 tierFlags, rank, scale, level;
    } cases[] = {
        {0, 0, 10, 0}, {0, 1, 30, 1}, {0, 5, 10, 15}, {0, 4, 10, 12}, {0, 7, 10, 15},  // 21 cut to 15
        {0, 0xFFFFFFFF, 1, 15},                                                          // no overflow
        {0, 3, 0, 0},                                                                    // scale 0: level 0
        {1, 5, 10, 0},                                                                   // a tier in tenths
    };
    TestSupport::LogLines log;
    for (const Case& c : cases)
        EXPECT_EQ(GmSkTitleLevel(c.tierFlags, c.rank, c.scale), c.level)
            << c.tierFlags << " " << c.rank << " " << c.scale;
    // A second call with scale 0 but another rank still returns 0, yet the count below stays at
    // one line. The report is therefore not repeated for each call.
    EXPECT_EQ(GmSkTitleLevel(0, 9, 0), 0u);
    EXPECT_EQ(log.Count("rank scale of 0"), 1u);  // logged once
    EXPECT_EQ(log.Count("tenths"), 1u);
}

// The level of a title skill from the controlled character's titles: the title's current tier's
// rank x 30 / the title's rank scale, cut to 15; 0 for a hero, another agent, a title the
// character lacks, a tier past the table, one kept in tenths and a scale of 0.
struct TitleWorld {
    // The walk hands these out in the order listed, so a title placed before the wanted one makes
    // the helper step past it.
    std::vector<u32> held;                             // title indexes the character holds
    std::map<u32, std::pair<u32, u32>> titles;         // title -> {tier, rank scale}
    std::map<u32, std::pair<u32, u32>> tiers;          // tier -> {flags, rank}
};
// The stub procs below are lambdas without captures, so they read their data from here. Each case
// resets and refills it.
TitleWorld s_titles;

TEST_F(GmSkHelpersTest, TitleSkillLevelsFromTheCharactersTitles) {
    constexpr u32 ME = 40, HERO = 41, OTHER = 42, TITLE = 6, SKILL = 501;
    s_world.controlled = ME;
    s_world.heroes = {HERO};
    ConstSkill& s = Make(SKILL);
    s.title = TITLE;
    s.attribute = 3;  // a title skill's level never reads the attribute
    // A trap value: no case expects level 9, so a result of 9 would mean that the attribute was
    // read for a title skill.
    s_world.attribLevels[{ME, 3}] = 9;
    GmUiProcs p = GmProcs();
    // The cursor is an index into the held titles and moves on by one per call. -1 ends the walk,
    // so a title that is not held is never reached.
    p.charTitleEnum = [](u32* cursor) -> i32 {
        if (*cursor >= s_titles.held.size())
            return -1;
        return (i32)s_titles.held[(*cursor)++];
    };
    // Returning false marks a title without data. On success the other fields are cleared, so only
    // the tier and the rank scale carry values.
    p.charTitleGet = [](u32 title, GmCharTitle* out) {
        const auto it = s_titles.titles.find(title);
        if (it == s_titles.titles.end())
            return false;
        *out = {};
        out->tier = it->second.first;
        out->rankScale = it->second.second;
        return true;
    };
    // A tier left out of s_titles.tiers returns false here, which is how the case of a tier past
    // the table is produced.
    p.charTitleTierGet = [](u32 tier, GmCharTitleTier* out) {
        const auto it = s_titles.tiers.find(tier);
        if (it == s_titles.tiers.end())
            return false;
        *out = {it->second.first, it->second.second, u""};
        return true;
    };
    GmSetUiProcs(&p);
    struct Case {
        const char* what;
        u32 agent;
        std::vector<u32> held;
        u32 tierFlags, rank, scale;
        bool tierKnown;
        u32 level;
    };
    const Case cases[] = {
        {"rank 4 of scale 10", ME, {2, TITLE}, 0, 4, 10, true, 12},
        {"rank 1 of scale 30", ME, {TITLE}, 0, 1, 30, true, 1},
        {"a ratio above 15 cut", ME, {TITLE}, 0, 7, 10, true, 15},
        {"no rank yet", ME, {TITLE}, 0, 0, 10, true, 0},
        {"a hero", HERO, {TITLE}, 0, 4, 10, true, 0},
        {"another agent", OTHER, {TITLE}, 0, 4, 10, true, 0},
        {"the walk ends before the title", ME, {1, 2}, 0, 4, 10, true, 0},
        {"a tier past the table", ME, {TITLE}, 0, 4, 10, false, 0},
        {"a tier in tenths", ME, {TITLE}, 1, 40, 10, true, 0},
        {"a rank scale of 0", ME, {TITLE}, 0, 4, 0, true, 0},
    };
    TestSupport::LogLines log;
    for (const Case& c : cases) {
        s_titles = {};
        s_titles.held = c.held;
        // The wanted title points to tier 70 and takes the case's scale, while every other held
        // title points to tier 71 with scale 1. Mixing up titles therefore changes the result.
        for (u32 t : c.held)
            s_titles.titles[t] = {t == TITLE ? 70u : 71u, t == TITLE ? c.scale : 1u};
        // Rank 30 with scale 1 gives 900, cut to 15. In the first case, reading title 2 instead of
        // the wanted one would thus show 15 where 12 is expected.
        s_titles.tiers[71] = {0, 30};  // the other titles' tier: level 15 were it read
        if (c.tierKnown)
            s_titles.tiers[70] = {c.tierFlags, c.rank};
        // The hero and the other agent are asked with the title held and a usable tier, so their
        // level 0 can only come from the agent check.
        EXPECT_EQ(GmSkGetSkillAttributeLevel(SKILL, c.agent), c.level) << c.what;
    }
    EXPECT_EQ(log.Count("rank scale of 0"), 1u);
}

// ---- Texts --------------------------------------------------------------------------------------

TEST_F(GmSkHelpersTest, TypeLabelsByTypeAndVariant) {
    // The variants combine: type 4 has separate labels for elite, touch, half-range and each of
    // the last two with elite. Where a type has no label for a flag the plain one is kept, as for
    // type 6 with touch, which stays at 950.
    constexpr u32 E = GM_SK_FLAG_ELITE, T = GM_SK_FLAG_TOUCH, H = GM_SK_FLAG_HALF_RANGE;
    struct Case {
        u32 type, flags;
        TextId label;
    } cases[] = {
        {1, 0, 34036},      {2, 0, 931},        {3, 0, 956},        {3, E, 957},        {4, 0, 948},
        {4, E, 949},        {4, H, 64890},      {4, H | E, 71977},  {4, T, 64891},      {4, T | E, 64889},
        {5, 0, 946},        {5, H, 64887},      {5, H | E, 71976},  {5, T, 64888},      {5, T | E, 64886},
        {6, 0, 950},        {6, E, 951},        {6, 0x800000, 92313}, {6, 0x800000 | E, 92312},
        {6, T, 950},        {7, 0, 936},        {7, E, 937},        {7, H, 82819},      {7, H | E, 82818},
        {7, T, 64885},      {7, T | E, 64884},  {8, 0, 940},        {8, E, 941},        {9, 0, 32224},
        {9, E, 32225},      {10, 0, 960},       {10, E, 961},       {10, H, 71979},     {10, H | E, 71978},
        {10, T, 64895},     {10, T | E, 64894}, {11, 0, 32222},     {11, E, 32223},     {12, 0, 952},
        {12, E, 953},       {13, 0, 52243},     {15, 0, 944},       {15, E, 945},       {16, 0, 942},
        {16, E, 943},       {19, 0, 923},       {19, E, 924},       {20, 0, 938},       {20, E, 939},
        {21, 0, 958},       {21, E, 959},       {23, 0, 32219},     {24, 0, 32220},     {24, E, 32221},
        {25, 0, 954},       {25, E, 955},       {26, 0, 38863},     {26, E, 39729},     {27, 0, 36382},
        {27, E, 36383},     {28, 0, 18450},     {28, E, 18451},     {29, 0, 51773},
        // Flags a type never carries are content faults: the plain label, never an assertion.
        {1, E, 34036},      {3, T, 956},        {13, H, 52243},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmSkGetTypeTextByType(c.type, c.flags, 1), c.label) << c.type << " 0x" << std::hex << c.flags;
    TestSupport::LogLines log;
    // A type without any label yields text 3 and a log line. The third argument serves that line:
    // the 77 passed here is the skill number it reports.
    EXPECT_EQ(GmSkGetTypeTextByType(30, 0, 77), 3u);
    EXPECT_TRUE(log.Contains("There is no string to describe skill 77's type."));
}

// Compatibility 8 alone has no label and needs combo 1, 2 or 3 to choose one. Mask 185 contains
// bit 8 too but keeps its own label whatever the combo. Unmatched pairs, such as mask 3, or mask 1
// with combo 1, give text 3.
TEST_F(GmSkHelpersTest, AttackLabelsByCompatibilityAndCombo) {
    constexpr u32 E = GM_SK_FLAG_ELITE, T = GM_SK_FLAG_TOUCH, H = GM_SK_FLAG_HALF_RANGE;
    struct Case {
        u32 compat, combo, flags;
        TextId label;
    } cases[] = {
        {1, 0, 0, 913},     {1, 0, E, 914},     {2, 0, 0, 915},     {2, 0, E, 916},    {2, 0, H, 64883},
        {2, 0, H | E, 71973}, {16, 0, 0, 917},  {16, 0, E, 918},    {32, 0, 0, 36630}, {32, 0, E, 36631},
        {64, 0, 0, 36632},  {64, 0, E, 36633},  {64, 0, T, 71975},  {64, 0, T | E, 71974},
        {70, 0, 0, 40705},  {70, 0, E, 40706},  {128, 0, 0, 921},   {128, 0, E, 922},  {185, 0, 0, 919},
        {185, 0, E, 920},   {255, 0, 0, 911},   {255, 0, E, 912},   {8, 1, 0, 927},    {8, 1, E, 928},
        {8, 2, 0, 929},     {8, 2, E, 930},     {8, 3, 0, 925},     {8, 3, E, 926},    {185, 1, 0, 919},
        {185, 2, E, 920},   {185, 3, 0, 919},
        {3, 0, 0, 3},       {8, 0, 0, 3},       {1, 1, 0, 3},       {8, 4, 0, 3},
    };
    TestSupport::LogLines log;
    for (const Case& c : cases)
        EXPECT_EQ(GmSkGetAttackTypeText(c.compat, c.combo, c.flags, 9), c.label)
            << c.compat << " " << c.combo << " 0x" << std::hex << c.flags;
    // Both messages show the mask as four hex digits and end with the skill number passed as the
    // last argument, here 9. The second also names the combo state.
    EXPECT_TRUE(log.Contains("attackCompat flags of 0x0003. (skill 9)"));
    EXPECT_TRUE(log.Contains("provides combo state 4 and has attackCompat flags of 0x0008. (skill 9)"));
}

// The record's type label: attack and global skills, types without label, the plain flag and
// the touch and half-range variants, which show only with concise descriptions.
TEST_F(GmSkHelpersTest, LabelsOfRecords) {
    // For type 22 the label follows the title if one is set, otherwise the profession in Make's
    // fourth argument: 2 and 8 have labels, while 4 has none and ends at text 3.
    Make(201, 22).title = 40;
    Make(202, 22, GM_SK_FLAG_ELITE).title = 40;
    Make(203, 22, 0, 2);
    Make(204, 22, GM_SK_FLAG_ELITE, 2);
    Make(205, 22, 0, 8);
    Make(206, 22, GM_SK_FLAG_ELITE, 8);
    Make(207, 22, 0, 4);
    Make(208, 17);
    Make(209, 18);
    Make(210, 29);
    Make(211, 4, GM_SK_FLAG_TOUCH | GM_SK_FLAG_ELITE);
    // Carries two flags, so that one record shows three outcomes: 949 (elite) with concise off,
    // 64889 (elite touch) with it on, and 948 when the plain label is asked for.
    Make(212, 14, GM_SK_FLAG_HALF_RANGE).small = 2;
    Make(213, 14).small = 8;
    // For type 14, `small` supplies the compatibility mask and data2[0] the combo. Mask 8 with
    // combo 2 leads to 929, as in the attack table.
    s_records[213].data2[0] = 2;
    struct Case {
        u32 skill;
        bool plain;
        TextId offText, onText;  // concise descriptions off, on
    } cases[] = {
        {201, false, 73526, 73526}, {202, false, 73527, 73527}, {203, false, 932, 932}, {204, false, 933, 933},
        {205, false, 934, 934},     {206, false, 935, 935},     {207, false, 3, 3},     {208, false, 1, 1},
        {209, false, 1, 1},         {210, false, 51773, 51773}, {211, false, 949, 64889}, {211, true, 948, 948},
        {212, false, 915, 64883},   {213, false, 929, 929},     {202, true, 73526, 73526},
    };
    for (bool concise : {false, true}) {
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, concise);
        for (const Case& c : cases)
            EXPECT_EQ(GmSkGetTypeText(c.skill, c.plain), concise ? c.onText : c.offText)
                << c.skill << " plain " << c.plain << " concise " << concise;
    }
    // The loop above ended with concise descriptions on, yet the name is the plain label: both the
    // elite and the touch variant are dropped.
    EXPECT_EQ(Coded(GmSkGetTypeName(211)), Id(948));
    Make(214, 3).attribute = 7;
    EXPECT_EQ(Coded(GmSkGetAttributeName(214)), Id(ConstAttribGetNameText(7)));
    EXPECT_EQ(Coded(GmSkGetAttributeName(208)), Id(1));
}

// One value: a scaling value in colour, as a range or one number; a value that does not scale
// as one number without colour over any range.
TEST_F(GmSkHelpersTest, ScaledValues) {
    // The colour tags are separate literal texts around the value, so a missing or misplaced tag
    // makes the whole comparison fail.
    const std::u16string on = Literal(u"<c=#8fff8f>"), off = Literal(u"</c>");
    const std::u16string range = Coded(TextEncode(859, TEXT_PARAM_NUM1, 10u, TEXT_PARAM_NUM1 + 1, 34u, 0u));
    struct Case {
        // base is the value at level 0 and top the value at level 15, while low and high are the
        // levels to show. Equal levels give one number: 10 + 30 x 6 / 15 = 22. The values are
        // signed in effect although held in u32, as the falling and the negative row need.
        u32 base, top, low, high;
        std::u16string text;
    } cases[] = {
        {10, 40, 0, 12, Joined({on, range, off})},  // 10 + 30 x 12 / 15 = 34
        {10, 40, 6, 6, Joined({on, Number(22), off})},
        {10, 40, 0, 0, Joined({on, Number(10), off})},
        {5, 5, 0, 12, Number(5)},
        {5, 5, 7, 7, Number(5)},
        {20, 5, 15, 15, Joined({on, Number(5), off})},  // falling values
        {(u32)-10, 20, 0, 0, Joined({on, Number(0), off})},  // never below 0
    };
    for (const Case& c : cases) {
        // The helper appends to what the buffer already holds, so each case starts with a new one.
        TextBuffer buffer;
        GmSkAppendScaledValue(&buffer, c.base, c.top, c.low, c.high);
        EXPECT_EQ(Coded(buffer.Ptr()), c.text) << c.base << " " << c.top << " " << c.low << ".." << c.high;
    }
}

// The description: label, body with the three values and the qualifier, for an attribute skill,
// a title skill (0..15) and one without label; concise as asked or as the preference says.
TEST_F(GmSkHelpersTest, Descriptions) {
    ConstSkill& attr = Make(301, 3, 0);
    attr.attribute = 7;
    attr.scaleB[0] = 10, attr.scaleB[1] = 40;  // first value: scales
    attr.scaleC[0] = 5, attr.scaleC[1] = 5;    // second: fixed
    attr.scaleA[0] = 0, attr.scaleA[1] = 15;   // third: scales
    ConstSkill& titled = Make(302, 3, 0);
    // Only scaleB is set, so the second and third values run from 0 to 0 and count as fixed. They
    // appear as a plain 0 without colour even over the range 0..15.
    titled.title = 3;
    titled.scaleB[0] = 0, titled.scaleB[1] = 15;
    // Type 17 has no label, which leads to the two-part text 877 instead of the three-part text
    // 876.
    ConstSkill& unlabelled = Make(303, 17, 0);
    unlabelled.attribute = 7;
    ConstSkill& spell = Make(304, 8, 0);
    spell.attribute = 7;
    const std::u16string on = Literal(u"<c=#8fff8f>"), off = Literal(u"</c>");
    auto range = [](u32 a, u32 b) { return Coded(TextEncode(859, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, 0u)); };
    // Builds the description body from its text id and the three finished values. The ids expected
    // below are 3002 for the full wording and 3001 for the concise one.
    auto body = [](TextId id, const std::u16string& a, const std::u16string& b, const std::u16string& c) {
        return Coded(TextEncode(id, TEXT_PARAM_SEGMENT1, a.c_str(), TEXT_PARAM_SEGMENT1 + 1, b.c_str(),
                                TEXT_PARAM_SEGMENT1 + 2, c.c_str(), 0u));
    };
    auto whole = [](TextId label, const std::u16string& b, const std::u16string& q) {
        return Coded(TextEncode(876, TEXT_PARAM_SEGMENT1, TextEncodeId(label), TEXT_PARAM_SEGMENT1 + 1, b.c_str(),
                                TEXT_PARAM_SEGMENT1 + 2, q.c_str(), 0u));
    };
    // The qualifier wraps a name in a text of its own, 878 for an attribute and 97702 for a title,
    // so the two kinds of skill differ in more than the name.
    const std::u16string attrName = Coded(TextEncode(878, TEXT_PARAM_SEGMENT1, TextEncodeId(ConstAttribGetNameText(7)), 0u));
    const std::u16string titleName = Coded(TextEncode(97702, TEXT_PARAM_SEGMENT1, TextEncodeId(ConstTitleGet(3)->text), 0u));

    // Over 0..12: 10..34, 5, 0..12.
    EXPECT_EQ(Coded(GmSkGetDescription(301, 0, 12, false)),
              whole(956, body(3002, Joined({on, range(10, 34), off}), Number(5), Joined({on, range(0, 12), off})),
                    attrName));
    // At level 5, concise: 20, 5, 5.
    EXPECT_EQ(Coded(GmSkGetDescription(301, 5, 5, true)),
              whole(956, body(3001, Joined({on, Number(20), off}), Number(5), Joined({on, Number(5), off})),
                    attrName));
    // The range follows the preference; a title skill spans 0..15.
    PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 1);
    // These checks compare one helper with another, relying on the two full comparisons above.
    // They pin down only the levels and the wording that the shorter calls choose.
    EXPECT_EQ(Coded(GmSkGetDescriptionRange(301)), Coded(GmSkGetDescription(301, 0, 12, true)));
    EXPECT_EQ(Coded(GmSkGetDescriptionAtLevel(301, 4)), Coded(GmSkGetDescription(301, 4, 4, true)));
    // The preference is on at this point, so the full wording shows that the explicit argument
    // overrides it.
    EXPECT_EQ(Coded(GmSkGetDescriptionRangeAs(301, false)), Coded(GmSkGetDescription(301, 0, 12, false)));
    EXPECT_EQ(Coded(GmSkGetDescriptionRange(302)),
              whole(956, body(3001, Joined({on, range(0, 15), off}), Number(0), Number(0)), titleName));
    // Without label: text 877 {body, qualifier}; a spell has no qualifier.
    EXPECT_EQ(Coded(GmSkGetDescription(303, 3, 3, false)),
              Coded(TextEncode(877, TEXT_PARAM_SEGMENT1, body(3002, Number(0), Number(0), Number(0)).c_str(),
                               TEXT_PARAM_SEGMENT1 + 1, attrName.c_str(), 0u)));
    // Type 8 does have an attribute here, yet its qualifier must be the bare text 1 and not the
    // attribute's name.
    EXPECT_EQ(Coded(GmSkGetDescription(304, 3, 3, false)),
              whole(940, body(3002, Number(0), Number(0), Number(0)), Id(1)));
}

// Times are shown in whole quarters: 3.9 s is 15.6 quarters, taken as 16, hence 4. If the whole
// part is 0, text 1 stands in its place before the quarter sign, and 0 seconds gives text 1 alone.
TEST_F(GmSkHelpersTest, SecondsInQuarters) {
    struct Case {
        f32 seconds;
        std::u16string text;
    } cases[] = {
        {0.0f, Id(1)},
        {0.1f, Joined({Id(1), Literal(u"\u00BC")})},  // at least a quarter
        {0.25f, Joined({Id(1), Literal(u"\u00BC")})},
        {0.75f, Joined({Id(1), Literal(u"\u00BE")})},
        {1.0f, Number(1)},
        {2.5f, Joined({Number(2), Literal(u"\u00BD")})},
        {3.0f, Number(3)},
        {3.9f, Number(4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Coded(GmSkFormatSeconds(c.seconds)), c.text) << c.seconds;
    // Runs a record's activation time through the same format: 1.75 s is 7 quarters, so 1 and
    // three quarters.
    Make(401).activation = 1.75f;
    EXPECT_EQ(Coded(GmSkActivationText(401)), Joined({Number(1), Literal(u"\u00BE")}));
}

// A skill id past the table (server data) reads as an empty slot: available, no label, text 1
// as its description, nothing used; logged once.
TEST_F(GmSkHelpersTest, ServerSkillIdsPastTheTable) {
    TestSupport::LogLines log;
    // A state with the restricting type bit, region 1, an elite rule other than 20 and a seed, so
    // several rules that could refuse a skill apply. The ids must be taken as empty before any of
    // them is tried.
    const GmSkMapState typeBit{100, GM_SK_MAP_TYPE_RESTRICTS, 1, 0, SEED, 3};
    for (u32 id : {SKILLS + 7, SKILLS + 8, 0xFFFFFFFEu}) {
        EXPECT_TRUE(GmSkIsSkillAvailableOn(id, typeBit)) << id;
        EXPECT_TRUE(GmSkIsSkillAvailable(id)) << id;
        EXPECT_EQ(GmSkGetTypeText(id, false), 1u) << id;
        EXPECT_EQ(Coded(GmSkGetDescription(id, 0, 12, false)), Id(1)) << id;
        EXPECT_EQ(Coded(GmSkGetAttributeName(id)), Id(1)) << id;
        EXPECT_EQ(GmSkGetActivationTime(id), 0.0f) << id;
    }
    s_world.controlled = 10;
    // Puts another id past the table into slot 0. The key press must return 0 and send nothing,
    // just as for a slot without a skill.
    s_world.bar = {{0, {SKILLS + 9, 0}}};
    EXPECT_EQ(GmSkUseHotkey(10, 0), 0u);
    EXPECT_TRUE(s_world.used.empty());
    // Three ids in the loop and one on the bar make four lines, although each loop id went through
    // six calls.
    EXPECT_EQ(log.Count("past the skill table"), 4u) << ::testing::PrintToString(log.Lines());  // each id once
}

}  // namespace GmSkHelpersTests

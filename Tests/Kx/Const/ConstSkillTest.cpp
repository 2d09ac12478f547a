// Skills and attributes: scaling, the bar's conflict rules, the restricted types and maps, and
// the attribute enumeration; the store's category order and the account texts.
#include <gtest/gtest.h>

#include <vector>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/Programmer/ConstAccount.h"

namespace {

// The value runs on a straight line from low at level 0 to high at level 15: low + (high - low) *
// level / 15, rounded to the nearest and held at 0 from below. Level 12 from 10 to 20 gives 10 +
// 10 * 12 / 15 = 18.
TEST(ConstSkill, ScaleRoundsToTheNearestAndNeverGoesBelowZero) {
    struct Case {
        u32 level;
        i32 low, high, want;
    } cases[] = {
        {12, 10, 20, 18},   // 10 + 8
        {15, 5, -25, 0},    // -25 is held at 0
        {0, 7, 99, 7},
        {15, 7, 99, 99},
        {1, 0, 8, 1},       // 8/15 = 0.53 rounds up
        {1, 0, 7, 0},       // 7/15 = 0.47 rounds down
        {16, 0, 15, 16},    // past level 15 the line goes on
        {7, 20, 10, 15},    // -70/15 = -4.67 rounds to -5
        {1, 20, 12, 19},    // -8/15 = -0.53 rounds to -1
        {3, 1, -9, 0},      // 1 - 2 = -1 is held at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillScale(c.level, c.low, c.high), c.want) << c.level << " " << c.low << " " << c.high;
}

TEST(ConstSkill, EnergyCodes) {
    // The position in this list is the code: 0 to 10 stand for themselves, 11 gives 15, and the
    // last, 18, gives 0xFFFFFFFF. The loop indexes the list by code, so a new code needs its value
    // here too.
    const u32 values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
    for (u32 code = 0; code < SKILL_ENERGY_CODES; ++code)
        EXPECT_EQ(ConstSkillGetEnergy(code), values[code]);
}

// Skills of the table picked by their flags and title, for the bar rules.
struct Picked {
    // Skill ids in ascending order. A skill with two of the per-bar flags, or with both such a
    // flag and an exclusive title, goes in no list, so each case below exercises a single rule.
    std::vector<u32> plain, one, twice, three, titleA, titleB;
};

Picked Pick() {
    Picked p;
    // The mask leaves only the three per-bar flags in f; comparing f for equality then rejects a
    // skill that has two of them.
    const u32 rule = SKILL_FLAG_ONE_PER_BAR | SKILL_FLAG_TWICE_PER_BAR | SKILL_FLAG_THREE_PER_BAR;
    for (u32 id = 0; id < SKILLS; ++id) {
        const ConstSkill* s = ConstSkillGet(id);
        const bool titled = s->title == SKILL_TITLE_EXCLUSIVE_A || s->title == SKILL_TITLE_EXCLUSIVE_B;
        const u32 f = s->flags & rule;
        if (!titled && !f)
            p.plain.push_back(id);
        else if (!titled && f == SKILL_FLAG_ONE_PER_BAR)
            p.one.push_back(id);
        else if (!titled && f == SKILL_FLAG_TWICE_PER_BAR)
            p.twice.push_back(id);
        else if (!titled && f == SKILL_FLAG_THREE_PER_BAR)
            p.three.push_back(id);
        else if (!f && s->title == SKILL_TITLE_EXCLUSIVE_A)
            p.titleA.push_back(id);
        else if (!f && s->title == SKILL_TITLE_EXCLUSIVE_B)
            p.titleB.push_back(id);
    }
    return p;
}

TEST(ConstSkill, BarConflicts) {
    const Picked p = Pick();
    // These sizes guard the fixed indexes used below, such as plain[4], three[3] and titleB[1].
    // ASSERT stops the test before a short list is read past its end.
    ASSERT_GE(p.plain.size(), 8u);
    ASSERT_GE(p.one.size(), 2u);
    ASSERT_GE(p.twice.size(), 1u);
    ASSERT_GE(p.three.size(), 4u);
    ASSERT_GE(p.titleA.size(), 1u);
    ASSERT_GE(p.titleB.size(), 2u);
    const u32 a = p.plain[0], b = p.plain[1], c = p.plain[2], d = p.plain[3];
    const u32 t0 = p.three[0], t1 = p.three[1], t2 = p.three[2], t3 = p.three[3];
    // want is a mask of the conflicting slots, bit n for slot n: 0x09 means slots 0 and 3. The
    // filler skills a to d may repeat in a bar, since only the skill being placed is tested
    // against it.
    struct Case {
        const char* what;
        u32 bar[8];
        u32 skill, slot, want;
    } cases[] = {
        {"no conflict", {a, b, c, d, a, b, c, d}, p.plain[4], 0, 0x00},
        {"the same skill anywhere, the target slot too", {a, b, c, d, b, b, c, d}, a, 0, 0x01},
        {"the same skill twice allowed", {p.twice[0], b, c, d, a, p.twice[0], c, d}, p.twice[0], 2, 0x00},
        {"one of a kind elsewhere", {p.one[0], b, c, d, a, b, c, d}, p.one[1], 3, 0x01},
        {"one of a kind at the target slot", {p.one[0], b, c, d, a, b, c, d}, p.one[1], 0, 0x00},
        {"a third of three is accepted", {t0, b, c, t1, a, b, c, d}, t2, 2, 0x00},
        // Counting from slot 7 down, the third one met conflicts: slot 0.
        {"a fourth of three", {t0, b, t1, c, t2, a, b, c}, t3, 7, 0x01},
        {"the target slot does not count", {t0, b, t1, c, t2, a, b, c}, t3, 4, 0x00},
        {"titles exclude each other", {p.titleB[0], b, c, p.titleB[1], a, b, c, d}, p.titleA[0], 1, 0x09},
        {"and back", {p.titleA[0], b, c, d, a, b, c, d}, p.titleB[0], 0, 0x01},
    };
    // The target slot is treated in two ways. The same skill already there is reported, but a
    // different one-of-a-kind skill there is not, as placing the new one replaces it.
    for (const Case& k : cases)
        EXPECT_EQ(ConstSkillBarConflicts(k.skill, k.slot, k.bar), k.want) << k.what;
}

TEST(ConstSkill, TypesAndMaps) {
    // The loop goes over all types below 30, so a type that becomes restricted by mistake fails as
    // surely as one that is dropped.
    for (u32 type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillTypeIsRestricted(type), type == 3 || type == 15 || type == 16 || type == 20) << type;
    // The map numbers sit on both sides of each range's ends: 796 stands alone between 795 and
    // 797, 823 to 836 lies between 822 and 837, and 721 to 725 between 720 and 726.
    struct Case {
        u32 map;
        bool pvp, all;
    } cases[] = {{795, false, false}, {796, true, false}, {797, false, false}, {822, false, false},
                 {823, true, false},  {836, true, false}, {837, false, false}, {720, false, false},
                 {721, false, true},  {725, false, true}, {726, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConstMapUsesPvpSkills(c.map), c.pvp) << c.map;
        EXPECT_EQ(ConstMapAllowsAllSkills(c.map), c.all) << c.map;
    }
}

TEST(ConstAttrib, EachProfessionEnumeratesInItsOrderThenNone) {
    // The row number is the profession. Rows 0 and 12 are empty and must give ATTRIBUTE_NONE at
    // the first call. The order within a row matters, and the primary attribute need not come
    // first: row 1 has 17 in third place.
    const std::vector<std::vector<u32>> want = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
        {},
    };
    // 51 is in no row above, so for professions 0 and 11 no attribute may count as primary.
    const u32 primary[] = {51, 17, 23, 16, 6, 0, 12, 35, 36, 40, 44, 51};
    for (u32 p = 0; p < want.size(); ++p) {
        // The cursor carries the place in the enumeration from call to call, so each profession
        // starts with a new one at 0.
        u32 cursor = 0;
        std::vector<u32> got;
        // The cap of 20 ends the loop if ATTRIBUTE_NONE never comes; the longest row has 9, so a
        // runaway enumeration fails the comparison instead of hanging.
        for (u32 a; (a = ConstAttribEnumProfession(p, &cursor)) != ATTRIBUTE_NONE && got.size() < 20;)
            got.push_back(a);
        EXPECT_EQ(got, want[p]) << p;
        // One more call with the used-up cursor must still answer ATTRIBUTE_NONE and not start
        // over.
        EXPECT_EQ(ConstAttribEnumProfession(p, &cursor), ATTRIBUTE_NONE) << p;
        for (u32 a : got) {
            EXPECT_EQ(ConstAttribGetProfession(a), p);
            EXPECT_EQ(ConstAttribIsPrimary(a), p < 12 && a == primary[p]) << a;
        }
    }
}

// Product numbers a..b.
std::vector<u32> Products(u32 a, u32 b) {
    // Both ends are included: Products(38, 41) gives 38, 39, 40, 41.
    std::vector<u32> v;
    for (u32 i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

std::vector<u32> Join(std::initializer_list<std::vector<u32>> parts) {
    std::vector<u32> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(ConstStore, CategoriesListTheProductsInTheStoreOrder) {
    // The two lists hold 36 and 64 products, and together name each number from 0 to 99 once. A
    // new product must be added at its place in one of them.
    const std::vector<u32> first = Join({{33}, Products(1, 18), {43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35}});
    const std::vector<u32> second = Join({{29, 30}, Products(38, 41), {21, 28, 27, 26, 25, 24, 37, 49, 23}, Products(51, 62),
                                          {22, 42, 20, 19, 50}, Products(68, 99)});
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    for (u32 category = 0; category < 2; ++category) {
        const ConstStoreRun run = ConstStoreGetCategory(category);
        std::vector<u32> got;
        // run.last points at the last product itself, not past it, hence <=.
        for (const ConstStoreProduct* const* p = run.first; p <= run.last; ++p) {
            EXPECT_EQ((*p)->category, category);
            got.push_back((*p)->product);
        }
        EXPECT_EQ(got, category ? second : first) << category;
    }
    // The table is indexed by product number, whatever order the categories show.
    for (u32 i = 0; i < STORE_PRODUCTS; ++i)
        EXPECT_EQ(ConstStoreGet(i)->product, i);
}

TEST(ConstStore, Regions) {
    // In territory 2 the language decides the region: 2, 3, 4 and 5 give 3, 5, 4 and 6, while 0
    // and 6 fall back to 2.
    struct Case {
        u32 territory, language, want;
    } cases[] = {{0, 2, 1}, {3, 3, 1}, {2, 2, 3}, {2, 3, 5}, {2, 4, 4}, {2, 5, 6}, {2, 0, 2}, {2, 6, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ConstStoreGetRegion(c.territory, c.language), c.want) << c.territory << " " << c.language;
}

TEST(ConstAccount, FeatureAndSourceTexts) {
    struct Feature {
        u32 feature, text;
    } features[] = {{0, 100298}, {1, 2073}, {2, 2074}, {44, 2074}, {3, 2075}, {45, 2075},
                    {4, 2077},   {5, 2076}, {36, 78987}, {6, 100298}, {131, 100298}};
    for (const Feature& f : features)
        EXPECT_EQ(ConstAccountGetFeatureText(f.feature), f.text) << f.feature;
    struct Source {
        // Sources 79 to 82 share their three texts and differ only in the format; 97 has the same
        // texts with format 0.
        u32 source, text, b, c, format;
    } sources[] = {
        {77, 81955, 81953, 81954, 0},     {78, 82404, 82799, 82800, 0},     {79, 82405, 81953, 81954, 345011},
        {80, 82405, 81953, 81954, 344388}, {81, 82405, 81953, 81954, 359267}, {82, 82405, 81953, 81954, 359265},
        {97, 82405, 81953, 81954, 0},     {98, 81955, 81953, 81954, 0},
    };
    for (const Source& s : sources) {
        EXPECT_EQ(ConstAccountGetSourceText(s.source), s.text) << s.source;
        EXPECT_EQ(ConstAccountGetSourceTextB(s.source), s.b) << s.source;
        EXPECT_EQ(ConstAccountGetSourceTextC(s.source), s.c) << s.source;
        EXPECT_EQ(ConstAccountGetSourceFormat(s.source), s.format) << s.source;
    }
    // Promotions: sources 79, 81 and 82 name their own texts; the others the record's.
    const u32 name = ConstAccountGetPromotionName(3, 0);
    const u32 title = ConstAccountGetPromotionTitle(3, 0);
    // If the record's name and title were equal, the checks below could not tell one from the
    // other.
    EXPECT_NE(name, title);
    EXPECT_EQ(ConstAccountGetPromotionName(3, 79), 82766u);
    EXPECT_EQ(ConstAccountGetPromotionName(3, 81), 88083u);
    EXPECT_EQ(ConstAccountGetPromotionName(3, 82), 88082u);
    EXPECT_EQ(ConstAccountGetPromotionName(3, 80), name);
    EXPECT_EQ(ConstAccountGetPromotionTitle(3, 79), 82764u);
    // Source 81 replaces only the name; its title stays the record's.
    EXPECT_EQ(ConstAccountGetPromotionTitle(3, 81), title);
}

}  // namespace

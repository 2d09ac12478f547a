/*
 * Supplies character constants: names from tables, the choices of character creation, and the
 * weekly rotations. Each creation chapter numbers its appearance choices from 0, and the merge
 * tables translate such a local number into one index per profession that covers all chapters.
 * ConstCharMergeChoice goes from local to merged and ConstCharSplitChoice goes back by searching
 * the same tables. The rotations turn a minute count into a week number, which then selects a
 * table entry cyclically.
 */
#include "Kx/Const/Programmer/ConstChar.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Time.h"

namespace {

#include "Kx/Const/Programmer/ConstCharData.inc"

static_assert(std::size(s_charProfession) == CHAR_PROFESSIONS);
static_assert(std::size(s_charProfessionAbbrev) == CHAR_PROFESSIONS);
static_assert(std::size(s_charProfessionTextC) == CHAR_PROFESSIONS);
static_assert(std::size(s_charCondition) == CHAR_CONDITIONS);
static_assert(std::size(s_charDamage) == CHAR_DAMAGE_TYPES);
static_assert(std::size(s_charFaction) == CHAR_FACTIONS);
static_assert(std::size(s_charKind) == CHAR_KINDS);
static_assert(std::size(s_charKindSlaying) == CHAR_KINDS);
static_assert(std::size(s_charMissionMedal) == CHAR_MISSION_MEDALS);

// These values are not creation chapter indexes: professions 7 and 8 have 2 here but use chapter
// index 1 in the merge tables, and 9 and 10 have 3 here but use index 2.
constexpr u32 s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

// Field 0's choice counts by chapter, sex and profession 1..10.
constexpr u8 s_field0[CHAR_CREATION_CHAPTERS][2][10] = {
    {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
    {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
    {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
};

// The merged index of each chapter's local choices; a chapter's count is its list's length.
struct MergeTable {
    // Loops must stop at this count. The unused places of merged are 0, which is also a real
    // merged index.
    u8 count[CHAR_CREATION_CHAPTERS];
    u8 merged[CHAR_CREATION_CHAPTERS][16];
};

// Row 0 is an empty filler so that the profession can be the index. In row 1, chapter 1's choice 0
// has merged index 5, the same as chapter 0's choice 5, because the two chapters share those
// choices.
constexpr MergeTable s_mergeField1[CHAR_PROFESSIONS] = {
    {},
    {{8, 8, 16}, {{0, 1, 2, 3, 4, 5, 6, 7}, {5, 2, 0, 6, 3, 1, 4, 7}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}},
    {{7, 8, 16}, {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 4, 0, 2, 3, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}}},
    {{5, 5, 16}, {{0, 1, 2, 3, 4}, {5, 6, 3, 7, 1}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}},
    {{11, 11, 16}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}}},
    {{8, 8, 16}, {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 7, 9, 10, 5, 11, 12, 13}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}}},
    {{10, 10, 16}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 0, 4, 2, 11, 12, 1, 13, 6, 5}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}}},
    {{0, 7, 0}, {{}, {0, 1, 2, 3, 4, 5, 6}, {}}},
    {{0, 7, 0}, {{}, {0, 1, 2, 3, 4, 5, 6}, {}}},
    {{0, 0, 16}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
    {{0, 0, 16}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
};
// Indexed by profession and then sex, the reverse of s_totalField2.
constexpr MergeTable s_mergeField2[CHAR_PROFESSIONS][2] = {
    {},
    {{{9, 9, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 0, 19, 20, 21, 22, 23, 24, 25}}}, {{10, 10, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}}},
    {{{10, 8, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}}}, {{10, 10, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}}},
    {{{12, 8, 10}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 12, 13, 14, 15, 16, 17, 18}, {0, 19, 20, 21, 22, 23, 24, 25, 26, 27}}}, {{10, 10, 8}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 4, 16, 17, 18}, {19, 20, 21, 4, 22, 23, 24, 25}}}},
    {{{9, 8, 10}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}}}, {{11, 10, 11}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}}}},
    {{{8, 8, 9}, {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19, 20, 21, 22, 23, 24}}}, {{10, 10, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}}},
    {{{9, 9, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}}}, {{9, 10, 9}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}}}},
    {{{0, 8, 0}, {{}, {0, 1, 2, 3, 4, 5, 6, 7}, {}}}, {{0, 10, 0}, {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}}},
    {{{0, 9, 0}, {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}}}, {{0, 10, 0}, {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}}},
    {{{0, 0, 11}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, {{0, 0, 13}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}},
    {{{0, 0, 12}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}, {{0, 0, 11}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
};
// The lists may overlap: for profession 5, merged index 6 is both the first choice of chapter 1
// and the last of chapter 2.
constexpr MergeTable s_mergeField7[CHAR_PROFESSIONS] = {
    {},
    {{8, 7, 8}, {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 0, 13}, {14, 15, 16, 17, 18, 19, 20, 21}}},
    {{7, 7, 8}, {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 0, 12}, {13, 14, 15, 16, 17, 18, 19, 20}}},
    {{7, 6, 8}, {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}}},
    {{7, 6, 8}, {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}}},
    {{6, 6, 8}, {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 0}, {11, 12, 13, 14, 15, 16, 17, 6}}},
    {{9, 6, 8}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 0}, {14, 15, 16, 17, 18, 19, 20, 21}}},
    {{0, 6, 0}, {{}, {0, 1, 2, 3, 4, 5}, {}}},
    {{0, 7, 0}, {{}, {0, 1, 2, 3, 4, 5, 6}, {}}},
    {{0, 0, 8}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7}}},
    {{0, 0, 8}, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7}}},
};

// The totals of merged indexes by profession 1..10.
constexpr u8 s_totalField1[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
constexpr u8 s_totalField2[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12}, {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
// A total is the highest merged index plus one, not the sum of the counts. Profession 1 has 8 + 7
// + 8 = 23 choices here but a total of 22, since index 0 is in two chapters. A change to a merge
// table must be carried over to these totals.
constexpr u8 s_totalField7[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};

// Weekly rotations.
constexpr u32 s_weeklyA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
constexpr u32 s_weeklyB[] = {28, 9, 14, 92, 6, 30};
constexpr i64 WEEK_MINUTES = 10080;
// This is 154 days and 15 hours in minutes, the start of week 0.
constexpr i64 WEEK_OFFSET_MINUTES = 222660;  // 2001-06-04 15:00 UTC, a Monday

// Profession 0 has names but no appearance choices, and the tables indexed by profession - 1 would
// wrap around on it.
void CheckProfession(u32 profession) {
    ASSERTMSG(profession, "profession");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// The sex is checked and used only for CHAR_FIELD_B; the other two fields have one table for both
// sexes.
const MergeTable& Merge(u32 field, u32 profession, u32 sex) {
    CheckProfession(profession);
    switch (field) {
        case CHAR_FIELD_A: return s_mergeField1[profession];
        case CHAR_FIELD_B:
            ASSERTMSG(sex <= 1, "sex <= 1");
            return s_mergeField2[profession][sex];
        case CHAR_FIELD_C: return s_mergeField7[profession];
        default: ASSERT_SWITCH(field);
    }
}

// The caller passes the assertion's text so that a failure names the table concerned.
u32 Pick(const u32* table, u32 count, u32 index, const char* text) {
    ASSERTMSG(index < count, text);
    return table[index];
}

u32 WeeklyEntry(const u32* table, u32 count, i32 week) {
    // The remainder takes the sign of the week, so negative weeks need the correction below: with
    // 6 entries, week -1 gives -1 and then entry 5. The cast of count keeps the division signed.
    i32 at = week % (i32)count;
    return table[at < 0 ? at + (i32)count : at];
}

}  // namespace

// A count of 0 is a normal answer, given for fields without choices and for a profession missing
// from the chapter, such as profession 7 in chapter 0.
u32 ConstCharGetAppearanceCount(u32 field, u32 chapter, u32 profession, u32 sex) {
    ASSERTMSG(field < CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES");
    ASSERTMSG(chapter < CHAR_CREATION_CHAPTERS, "chapter < 3");
    CheckProfession(profession);
    ASSERTMSG(sex <= 1, "sex <= 1");
    switch (field) {
        case 0: return s_field0[chapter][sex][profession - 1];
        case CHAR_FIELD_A: case CHAR_FIELD_B: case CHAR_FIELD_C: return Merge(field, profession, sex).count[chapter];
        default: return 0;
    }
}

u32 ConstCharGetFieldTotal(u32 field, u32 profession, u32 sex) {
    CheckProfession(profession);
    switch (field) {
        case CHAR_FIELD_A: return s_totalField1[profession - 1];
        case CHAR_FIELD_B:
            ASSERTMSG(sex <= 1, "sex <= 1");
            return s_totalField2[sex][profession - 1];
        case CHAR_FIELD_C: return s_totalField7[profession - 1];
        default: ASSERT_SWITCH(field);
    }
}

// For field CHAR_FIELD_C, profession 1 and chapter 1, local choice 5 becomes merged index 0. A
// local choice beyond the chapter's count is returned unchanged, without any sign of failure.
u32 ConstCharMergeChoice(u32 field, u32 local, u32 chapter, u32 profession, u32 sex) {
    ASSERTMSG(chapter < CHAR_CREATION_CHAPTERS, "chapter < 3");
    const MergeTable& table = Merge(field, profession, sex);
    if (!chapter || local >= table.count[chapter])
        return local;  // chapter 0 numbers its choices as they stand
    return table.merged[chapter][local];
}

// The caller must set *chapter beforehand, because it is not written when no list holds the index.
void ConstCharSplitChoice(u32 field, u32 merged, u32 profession, u32 sex, u32* local, u32* chapter) {
    const MergeTable& table = Merge(field, profession, sex);
    // An index at or over the limit is treated as choice 0 instead of being reported.
    if (merged >= CHAR_MERGED_LIMIT)
        merged = 0;
    // These professions appear in one chapter only and their lists run 0, 1, 2 and so on, so the
    // merged index is already the local one. It is not compared with the count.
    if (profession == 7 || profession == 8 || profession == 9 || profession == 10) {
        *local = merged;
        *chapter = profession <= 8 ? 1 : 2;
        return;
    }
    // The lowest chapter wins when several share a choice, so a round trip can change the chapter:
    // profession 1's choice 5 of chapter 1 in CHAR_FIELD_C merges to 0 and comes back as choice 0
    // of chapter 0.
    for (u32 c = 0; c < CHAR_CREATION_CHAPTERS; ++c) {
        for (u32 i = 0; i < table.count[c]; ++i) {
            if (table.merged[c][i] == merged) {
                *local = i;
                *chapter = c;
                return;
            }
        }
    }
    *local = merged;  // beyond the merged choices: the chapter stays as the caller had it
}

u32 ConstCharGetConditionName(u32 condition) {
    return Pick(s_charCondition, CHAR_CONDITIONS, condition, "condition < arrsize(s_charCondition)");
}

u32 ConstCharGetDamageName(u32 damage) {
    ASSERTMSG(damage < std::size(s_charDamage), "damage < arrsize(s_charDamage)");
    return s_charDamage[damage][0];
}

// Each damage row holds two texts; this is the second, ConstCharGetDamageName gives the first.
u32 ConstCharGetDamageNameB(u32 damage) {
    ASSERTMSG(damage < std::size(s_charDamage), "damage < arrsize(s_charDamage)");
    return s_charDamage[damage][1];
}

u32 ConstCharFactionGet(u32 faction) {
    return Pick(s_charFaction, CHAR_FACTIONS, faction, "faction < arrsize(s_charFaction)");
}

u32 ConstCharGetKindName(u32 kind) {
    return Pick(s_charKind, CHAR_KINDS, kind, "kind < arrsize(s_charKind)");
}

u32 ConstCharGetKindSlayingName(u32 kind) {
    return Pick(s_charKindSlaying, CHAR_KINDS, kind, "kind < arrsize(s_charKindSlaying)");
}

u32 ConstCharGetMissionMedalName(u32 missionMedal) {
    // The none value gets its own assertion so that its message differs from that of an index out
    // of range.
    ASSERTMSG(missionMedal != CHAR_MISSION_MEDAL_NONE, "missionMedal != CHAR_MISSION_MEDAL_NONE");
    return Pick(s_charMissionMedal, CHAR_MISSION_MEDALS, missionMedal, "missionMedal < arrsize(s_charMissionMedal)");
}

u32 ConstCharGetProfessionName(u32 profession) {
    return Pick(s_charProfession, CHAR_PROFESSIONS, profession, "profession < arrsize(s_charProfession)");
}

u32 ConstCharGetProfessionAbbrev(u32 profession) {
    return Pick(s_charProfessionAbbrev, CHAR_PROFESSIONS, profession,
                "profession < arrsize(s_charProfessionAbbrev)");
}

u32 ConstCharGetProfessionTextC(u32 profession) {
    return Pick(s_charProfessionTextC, CHAR_PROFESSIONS, profession, "profession < CHAR_PROFESSIONS");
}

u32 ConstCharGetProfessionChapter(u32 profession) {
    return Pick(s_profChapter, CHAR_PROFESSIONS, profession, "profession < arrsize(s_profChapter)");
}

i32 ConstCharGetWeek(u32 minutes) {
    // The subtraction is done in 64 bits because an unsigned one would wrap for times before week
    // 0.
    const i64 m = (i64)minutes - WEEK_OFFSET_MINUTES;
    // Division truncates toward zero, so 1 is taken off for a negative remainder to round down.
    // Minute 222660 is week 0, minute 222659 is week -1, and minute 0 gives -22 with remainder
    // -900, hence week -23.
    return (i32)(m / WEEK_MINUTES - (m % WEEK_MINUTES < 0 ? 1 : 0));
}

// This rotation repeats after 9 weeks and the other after 6, so the pair repeats after 18. Week 0
// gives 12, week 10 gives 130 and week -1 gives 128.
u32 ConstCharGetWeeklyAOf(i32 week) {
    return WeeklyEntry(s_weeklyA, (u32)std::size(s_weeklyA), week);
}

u32 ConstCharGetWeeklyBOf(i32 week) {
    return WeeklyEntry(s_weeklyB, (u32)std::size(s_weeklyB), week);
}

// The clock is read on each call, so a value kept by the caller goes stale when the week changes.
u32 ConstCharGetWeeklyA() {
    return ConstCharGetWeeklyAOf(ConstCharGetWeek(TimeGetMinutes()));
}

u32 ConstCharGetWeeklyB() {
    return ConstCharGetWeeklyBOf(ConstCharGetWeek(TimeGetMinutes()));
}

bool ConstCharIsNoneTag(u32 tag) {
    // The first letter sits in the lowest byte, so on a little-endian machine the tag's bytes in
    // memory read in spelling order.
    constexpr u32 CNON = 'c' | ('n' << 8) | ('o' << 16) | ((u32)'n' << 24);
    constexpr u32 NNON = 'n' | ('n' << 8) | ('o' << 16) | ((u32)'n' << 24);
    return tag == CNON || tag == NNON;
}

u32 ConstCharGetSlotId(u32 id) {
    ASSERTMSG(id < 8, "id < 8");
    // Ids 0 to 7 become 28 to 35.
    return 28 + id;
}

// The accessors: each answers its last index and stops the program at its count with the
// table's bound text; the tolerant ones answer their fallbacks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Kx/Const/ConstComposite.h"
#include "Kx/Const/ConstCostume.h"
#include "Kx/Const/ConstCountry.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/ConstFont.h"
#include "Kx/Const/ConstGuild.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstKeyedText.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstMusic.h"
#include "Kx/Const/ConstObserve.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Tests/Kx/Const/ConstTestUtil.h"

namespace {

// Checks the constant tables through their accessors, mostly at the edges of their index ranges.
// One list of rows drives the main death test: a row's accessor is called with its last good index
// in the test process, then with the first refused one in a child process whose output must hold
// the row's text. The tests after it take what a row cannot express: lower bounds, coordinates,
// fallback answers, fixed values, and walks over whole tables. The expected counts are written out
// here, so a table that changes size needs its numbers changed too.
struct Accessor {
    const char* name;
    // Where numbering starts at 1 this is one more than the bound in the text: costume bodies give
    // 24 with the check set - 1 < COSTUME_BODY_COUNT, so set 23 is the last accepted and 24 the
    // first refused.
    u32 count;  // the first index refused
    // The source expression of the failing check, matched against what the dying process prints.
    // Renaming a parameter or a table inside an accessor therefore breaks its row, even when the
    // bound stays the same.
    const char* text;
    // A std::function rather than a plain function pointer, because some rows capture a variable.
    // It can also run a mutable lambda through the const reference with which the test walks the
    // rows.
    std::function<void(u32)> call;
};

// An accessor that checks several arguments has a row for each one tested, with the others held at
// accepted values so that only the tested check can fail. The type and profession rows of
// ConstItemGetStarter pass chapter 1 for this reason, since chapter 0 is itself refused.
std::vector<Accessor> Accessors() {
    // Receives the counts that some accessors write through a pointer. The lambdas capture it by
    // value and are mutable, so each writes to its own copy; a capture by reference would dangle,
    // as the rows are called after this function has returned.
    u32 n = 0;
    return {
        {"ConstMissionGetChapterData", 6, "index < arrsize(s_missionChapterData)", [](u32 i) { ConstMissionGetChapterData(i); }},
        {"ConstMissionGet", 877, "index < arrsize(s_missionClientData)", [](u32 i) { ConstMissionGet(i); }},
        {"ConstMissionGetWorldMissions", 6, "index < arrsize(s_worldMissions)",
         [n](u32 i) mutable { ConstMissionGetWorldMissions(i, &n); }},
        {"ConstChapterGet", 6, "chapter < CHAPTERS", [](u32 i) { ConstChapterGet(i); }},
        {"ConstItemPvpGet", 340, "index < ITEM_PVP_ITEM_COUNT", [](u32 i) { ConstItemPvpGet(i); }},
        {"ConstItemPvpGetUnlock", 390, "unlockIndex < ITEM_PVP_UNLOCK_COUNT", [](u32 i) { ConstItemPvpGetUnlock(i); }},
        {"ConstItemGetAttributeText", 549, "attribute < ITEM_ATTRIBUTES", [](u32 i) { ConstItemGetAttributeText(i); }},
        {"ConstItemGetBook", 33, "book < ITEM_BOOKS", [](u32 i) { ConstItemGetBook(i); }},
        {"ConstItemGetPage", 252, "page < ITEM_PAGES", [](u32 i) { ConstItemGetPage(i); }},
        {"ConstItemGetDescriptionText", 355, "description < ITEM_DESCRIPTIONS", [](u32 i) { ConstItemGetDescriptionText(i); }},
        {"ConstItemGetElement", 41, "element < ITEM_ELEMENTS", [](u32 i) { ConstItemGetElement(i); }},
        {"ConstItemGetFormula", 1498, "formula < ITEM_FORMULAS", [](u32 i) { ConstItemGetFormula(i); }},
        {"ConstItemGetStarter chapter", 6, "chapter <= MISSION_CHAPTER_COUNT", [](u32 i) { ConstItemGetStarter(i, 0, 0); }},
        {"ConstItemGetStarter type", 6, "type < ITEM_STARTER_TYPES", [](u32 i) { ConstItemGetStarter(1, i, 0); }},
        {"ConstItemGetStarter profession", 11, "profession < CHAR_PROFESSIONS", [](u32 i) { ConstItemGetStarter(1, 0, i); }},
        {"ConstFontGet", 120, "index < arrsize(s_font)", [](u32 i) { ConstFontGet(i); }},
        {"ConstTxtStyleGet", 15, "index < arrsize(s_textStyle)", [](u32 i) { ConstTxtStyleGet(i); }},
        {"ConstTitleGet", 48, "index < arrsize(s_titleClientData)", [](u32 i) { ConstTitleGet(i); }},
        {"ConstHeroGet", 38, "index < arrsize(s_heroClientData)", [](u32 i) { ConstHeroGet(i); }},
        {"ConstFeatGet", 13, "index < arrsize(s_featData)", [](u32 i) { ConstFeatGet(i); }},
        {"ConstWorldGet", 9, "index < arrsize(s_worldData)", [](u32 i) { ConstWorldGet(i); }},
        {"ConstWorldMapGetChunkFile", 9, "world < WORLDS", [](u32 i) { ConstWorldMapGetChunkFile(i, {0, 0}); }},
        {"ConstTextGetFileIds", 18, "index < arrsize(s_fileId)", [n](u32 i) mutable { ConstTextGetFileIds(i, &n); }},
        {"ConstObserveGetCategoryName", 10, "category < arrsize(s_categoryName)", [](u32 i) { ConstObserveGetCategoryName(i); }},
        {"ConstTournamentGetTicketName", 32, "ticketType < arrsize(s_ticketName)", [](u32 i) { ConstTournamentGetTicketName(i); }},
        {"ConstGuildGetServiceCost", 15, "service < GUILD_SERVICES", [](u32 i) { ConstGuildGetServiceCost(i); }},
        {"ConstCompositeGetComponentType", 20, "type < arrsize(s_components)", [](u32 i) { ConstCompositeGetComponentType(i); }},
        {"ConstCompositeGetDims", 6, "blitId < arrsize(s_dims)", [](u32 i) { ConstCompositeGetDims(i); }},
        {"ConstCompositeGetFormat", 6, "blitId < arrsize(s_format)", [](u32 i) { ConstCompositeGetFormat(i); }},
        {"ConstCompositeGetComponents", 11, "profession < CHAR_PROFESSIONS",
         [n](u32 i) mutable { ConstCompositeGetComponents(i, 0, 0, 0, &n); }},
        {"ConstGlowGet", 11, "index < arrsize(s_glow)", [](u32 i) { ConstGlowGet(i); }},
        {"ConstNpcBangGet", 8, "index < arrsize(s_npcBang)", [](u32 i) { ConstNpcBangGet(i); }},
        {"ConstEffectGet", 2077, "index < arrsize(s_effect)", [](u32 i) { ConstEffectGet(i); }},
        {"ConstAuraGet", 44, "index < arrsize(s_aura)", [](u32 i) { ConstAuraGet(i); }},
        {"ConstStreakGet", 12, "index < arrsize(s_streakClass)", [](u32 i) { ConstStreakGet(i); }},
        {"ConstStreakGetPair", STREAK_PAIRS, "index < arrsize(s_streakPair)", [](u32 i) { ConstStreakGetPair(i); }},
        {"ConstMusicGet", 23, "cue < arrsize(s_music)", [](u32 i) { ConstMusicGet(i); }},
        {"ConstCostumeGetBody", 24, "set - 1 < COSTUME_BODY_COUNT", [](u32 i) { ConstCostumeGetBody(i); }},
        {"ConstCostumeGetBodySlot", 4, "slot < 4", [](u32 i) { ConstCostumeGetBodySlot(1, i, 0); }},
        {"ConstCostumeGetHat", 60, "set - 1 < COSTUME_HAT_COUNT", [](u32 i) { ConstCostumeGetHat(i); }},
        {"ConstSkillGet", 3433, "index < arrsize(s_skill)", [](u32 i) { ConstSkillGet(i); }},
        {"ConstSkillGetEnergy", 19, "index < arrsize(s_energyTable)", [](u32 i) { ConstSkillGetEnergy(i); }},
        {"ConstAttribGetProfession", 51, "index < arrsize(s_attrib)", [](u32 i) { ConstAttribGetProfession(i); }},
        {"ConstStoreGet", 100, "index < arrsize(s_store)", [](u32 i) { ConstStoreGet(i); }},
        {"ConstStoreGetCategory", 2, "category < s_categories", [](u32 i) { ConstStoreGetCategory(i); }},
        {"ConstAccountGetFeatureText", 132, "accountFeature < ACCOUNT_FEATURES", [](u32 i) { ConstAccountGetFeatureText(i); }},
        {"ConstAccountGetPromotionType", 10, "promotion < ACCOUNT_PROMOTIONS", [](u32 i) { ConstAccountGetPromotionType(i); }},
        {"ConstItemGetMaterialColor", 14, "color < ITEM_COLORS", [](u32 i) { ConstItemGetMaterialColor(i, 0); }},
        {"ConstItemGetMaterialColor material", 50, "material < ITEM_MATERIALS", [](u32 i) { ConstItemGetMaterialColor(0, i); }},
        {"ConstColorHairGet", 4, "race < arrsize(s_colorInfo)", [n](u32 i) mutable { ConstColorHairGet(i, 0, 0, &n); }},
        {"ConstColorSkinGet", 11, "profession < arrsize(s_colorInfo[0])", [n](u32 i) mutable { ConstColorSkinGet(0, 0, i, &n); }},
        {"ConstColorHairGetFlags", 243, "index < arrsize(s_flags)", [](u32 i) { ConstColorHairGetFlags(i); }},
        {"ConstColorSkinGetFlags", 161, "index < arrsize(s_flags)", [](u32 i) { ConstColorSkinGetFlags(i); }},
        {"ConstTimeGetMonthName", 13, "month < arrsize(s_monthStr)", [](u32 i) { ConstTimeGetMonthName(i, false); }},
        {"ConstTimeGetUnitName", 7, "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)", [](u32 i) { ConstTimeGetUnitName(i); }},
        {"ConstTimeGetDayName", 7, "dayOfWeek < arrsize(s_dayStr)", [](u32 i) { ConstTimeGetDayName(i); }},
        {"ConstKeyGetInfo", 298, "key < CONST_KEY_TERM", [](u32 i) { ConstKeyGetInfo(i); }},
        {"ConstCharGetConditionName", 9, "condition < arrsize(s_charCondition)", [](u32 i) { ConstCharGetConditionName(i); }},
        {"ConstCharGetDamageName", 14, "damage < arrsize(s_charDamage)", [](u32 i) { ConstCharGetDamageName(i); }},
        {"ConstCharFactionGet", 4, "faction < arrsize(s_charFaction)", [](u32 i) { ConstCharFactionGet(i); }},
        {"ConstCharGetKindName", 12, "kind < arrsize(s_charKind)", [](u32 i) { ConstCharGetKindName(i); }},
        {"ConstCharGetKindSlayingName", 12, "kind < arrsize(s_charKindSlaying)", [](u32 i) { ConstCharGetKindSlayingName(i); }},
        {"ConstCharGetMissionMedalName", 4, "missionMedal < arrsize(s_charMissionMedal)", [](u32 i) { ConstCharGetMissionMedalName(i); }},
        {"ConstCharGetProfessionName", 11, "profession < arrsize(s_charProfession)", [](u32 i) { ConstCharGetProfessionName(i); }},
        {"ConstCharGetProfessionAbbrev", 11, "profession < arrsize(s_charProfessionAbbrev)", [](u32 i) { ConstCharGetProfessionAbbrev(i); }},
        {"ConstCharGetProfessionChapter", 11, "profession < arrsize(s_profChapter)", [](u32 i) { ConstCharGetProfessionChapter(i); }},
        {"ConstCharGetSlotId", 8, "id < 8", [](u32 i) { ConstCharGetSlotId(i); }},
    };
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so keep that ending
// when renaming.
TEST(ConstAccessorDeathTest, EachAnswersItsLastIndexAndStopsAtItsCount) {
    // In this style the child process starts the test program again and runs this test from its
    // beginning up to the death statement in question. The rows must therefore come out the same,
    // in the same order, on every run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Accessor& a : Accessors()) {
        // All rows share the same source lines, so without the name a failure would not tell which
        // accessor it belongs to.
        SCOPED_TRACE(a.name);
        // Runs in the test process itself: if this index were refused, the whole test program
        // would stop here instead of reporting one failed expectation. The answer is dropped, so
        // this shows only that the call returns.
        a.call(a.count - 1);
        EXPECT_DEATH(a.call(a.count), AssertPattern(a.text));
    }
}

TEST(ConstAccessorDeathTest, LowerBoundsAndOtherGuards) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Left unset because only its address is used, in a call that is expected to die.
    u32 n;
    EXPECT_DEATH(ConstItemGetStarter(0, 0, 0), "chapter");
    // The upper bound check also refuses set 0: the subtraction is unsigned, so 0 - 1 wraps to the
    // largest value, which is not below the count.
    EXPECT_DEATH(ConstCostumeGetBody(0), AssertPattern("set - 1 < COSTUME_BODY_COUNT"));
    EXPECT_DEATH(ConstCostumeGetHat(0), AssertPattern("set - 1 < COSTUME_HAT_COUNT"));
    EXPECT_DEATH(ConstKeyGetInfo(127), AssertPattern("key >= CONST_KEY_FIRST"));
    EXPECT_DEATH(ConstTimeGetMonthName(0, true), "month");
    EXPECT_DEATH(ConstCharGetMissionMedalName(CHAR_MISSION_MEDAL_NONE), "missionMedal != CHAR_MISSION_MEDAL_NONE");
    // The lists are numbered 0 to 2, so 3 is the first without a case. The stop comes from the
    // switch and not from a bound check, hence the different message.
    EXPECT_DEATH(ConstManifestGet(3, nullptr, &n), "No valid case for switch variable 'manifest'");
    // The width itself is the first x outside the grid, and y stays at 0 so that the x check is
    // the one to fail. The size is read from the world's data, so the case follows a change of the
    // map.
    EXPECT_DEATH(ConstWorldMapGetChunkFile(0, {ConstWorldGet(0)->chunkCX, 0}), "x < cx");
    EXPECT_DEATH(ConstWorldMapGetSatelliteFile(0, {0, ConstWorldGet(0)->satelliteCY}), "y < cy");
}

TEST(ConstAccessor, TolerantAccessorsAnswerTheirFallbacks) {
    // Worlds 7 and 8 have no map; the tile is not looked at.
    EXPECT_EQ(ConstWorldMapGetChunkFile(7, {1000, 1000}), nullptr);
    EXPECT_EQ(ConstWorldMapGetParchmentFile(8, {0, 0}), nullptr);
    // Emblems: past the end, the first entry of the next table (set A's entry 0).
    EXPECT_EQ(ConstEmblemGetCount(), 174u);
    EXPECT_EQ(ConstEmblemGetFileId(174), ConstEmblemGetSetA(0)->ids[0]);
    // The largest index gets the same answer as the first one past the end, so this is a fixed
    // fallback and not a read that happens to run on into the next table.
    EXPECT_EQ(ConstEmblemGetFileId(0xFFFFFFFF), ConstEmblemGetSetA(0)->ids[0]);
    EXPECT_EQ(ConstEmblemGetSetA(9), ConstEmblemGetSetA(0));
    EXPECT_EQ(ConstEmblemGetCountA(), 9u);
    EXPECT_EQ(ConstEmblemGetCountB(), 32u);
    // Compares two indices past the 32 entries with each other: it requires one common fallback
    // without saying which entry that is.
    EXPECT_EQ(ConstEmblemGetSetB(32), ConstEmblemGetSetB(1000));
    EXPECT_EQ(ConstEmblemGetChoiceCount(), 172u);
    // Countries and states: past the end, none.
    EXPECT_NE(ConstCountryGetCode(195), nullptr);
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetName(196), CONST_TEXT_NONE);
    EXPECT_EQ(ConstCountryGetName(1), ConstCountryGetName(0) + 1);  // consecutive ids
    EXPECT_STREQ(ConstUsStateGetCode(0), "AL");
    EXPECT_EQ(ConstUsStateGetName(0), 40400u);
    // The ids run on from the first state: 40400 + 60 = 40460 for the last index, while index 61
    // has neither code nor name.
    EXPECT_EQ(ConstUsStateGetName(60), 40460u);
    EXPECT_EQ(ConstUsStateGetCode(61), nullptr);
    EXPECT_EQ(ConstUsStateGetName(61), CONST_TEXT_NONE);
    // Observer modes 1..24 and 100..102 have names; others none.
    for (u32 mode : {0u, 25u, 99u, 103u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstObserveGetModeName(mode), CONST_TEXT_NONE) << mode;
    // Both ends of the two named ranges; the loop before takes the values just outside them.
    for (u32 mode : {1u, 24u, 100u, 102u})
        EXPECT_NE(ConstObserveGetModeName(mode), CONST_TEXT_NONE) << mode;
    // Costume finds answer 0 for a key no set holds and number sets from 1.
    EXPECT_EQ(ConstCostumeFindBody(0xFFFFFFFF, 1), 0u);
    // A round trip: the key read from a set must lead back to that set's number. Sets 1 and 23 are
    // the first and the last.
    EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodySlot(1, 0, 3), 3), 1u);
    EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodySlot(23, 0, 10), 10), 23u);
    // The same key asked for under index 9 instead of 10 finds nothing, so the search compares the
    // key at the given index only and not across the whole set.
    EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodySlot(23, 0, 10), 9), 0u);
    EXPECT_EQ(ConstCostumeFindHat(ConstCostumeGetHatKey(59, 4), 4), 59u);
    // An index far out of range answers 0 like an unknown key, where the direct accessors would
    // stop the program.
    EXPECT_EQ(ConstCostumeFindHat(ConstCostumeGetHatKey(2, 4), 99), 0u);
}

TEST(ConstAccessor, FixedValues) {
    const u32 costs[] = {1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000,
                         100000, 10000, 25000, 10000, 10000, 10000, 10000};
    for (u32 i = 0; i < 15; ++i) {
        // Starts at a value other than the expected 0, so that the check below proves the accessor
        // wrote it.
        u32 second = 7;
        EXPECT_EQ(ConstGuildGetServiceCost(i, &second), costs[i]);
        EXPECT_EQ(second, 0u);
    }
    const u32 types[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (u32 i = 0; i < 20; ++i)
        EXPECT_EQ(ConstCompositeGetComponentType(i), types[i]);
    const u32 dims[][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    const u32 formats[] = {15, 19, 19, 23, 23, 23};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(ConstCompositeGetDims(i)->width, dims[i][0]);
        EXPECT_EQ(ConstCompositeGetDims(i)->height, dims[i][1]);
        EXPECT_EQ(ConstCompositeGetFormat(i), formats[i]);
    }
    EXPECT_EQ(ConstStreakGet(9)->segments, 128u);
    EXPECT_FLOAT_EQ(ConstStreakGet(9)->life, 1.5f);
    EXPECT_EQ(ConstStreakGet(7)->texture, 85014u);
    EXPECT_EQ(ConstStreakGet(11)->hueScale[0], -2);
    EXPECT_EQ(ConstStreakGet(1)->alpha, 32u);
    EXPECT_EQ(ConstManifestGetTotal(), 381474u);
    // A sample in steps of 97 (0, 97, 194 and so on), not a walk over every effect.
    for (u32 i = 0; i < CONST_EFFECTS; i += 97)
        EXPECT_EQ(ConstEffectGet(i)->word, 0x64000000u);
}

TEST(ConstAccessor, StarterItemsGiveTheirSecondValueWhenAsked) {
    u32 second = 0xFFFF;
    // 5, 5 and 10 are the highest accepted chapter, type and profession, so this reads the far
    // corner of the table with all three limits at once.
    const u32 value = ConstItemGetStarter(5, 5, 10, &second);
    EXPECT_NE(second, 0xFFFFu);
    EXPECT_EQ(ConstItemGetStarter(5, 5, 10), value);
}

// Every component of a profession has one to three rectangles in the skin and the armour
// textures, inside the texture, on whole DXT blocks at half resolution; profession 0 and the
// other blit textures have none.
TEST(ConstAccessor, CompositeRectanglesLieInTheirTexturesOnBlocks) {
    for (u32 p = 0; p < CHAR_PROFESSIONS; ++p)
        for (u32 sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            for (u32 blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit)
                for (u32 c = 0; c < COMPOSITE_COMPONENTS; ++c) {
                    // A count no answer can have: an accessor that left it untouched would fail
                    // the checks below, also where no rectangles are expected.
                    u32 count = 99;
                    const ConstCompositeRect* rects = ConstCompositeGetComponents(p, sex, blit, c, &count);
                    // Checked before the empty cases are skipped: a null pointer and a count of 0
                    // must always come together, so callers may test either.
                    EXPECT_EQ(rects == nullptr, count == 0);
                    if (!p || blit >= 2) {
                        EXPECT_EQ(count, 0u) << p << " " << blit;
                        continue;
                    }
                    EXPECT_GE(count, 1u);
                    EXPECT_LE(count, 3u);
                    const ConstCompositeDims* dims = ConstCompositeGetDims(blit);
                    for (u32 i = 0; i < count; ++i) {
                        const ConstCompositeRect& r = rects[i];
                        EXPECT_LT(r.x0, r.x1);
                        EXPECT_LT(r.y0, r.y1);
                        // The right and bottom edges are exclusive, so they may equal the
                        // texture's size, while the left and top must lie strictly before them.
                        EXPECT_LE(r.x1, dims->width);
                        EXPECT_LE(r.y1, dims->height);
                        // The OR of the four has its low three bits clear only if each coordinate
                        // has, so one test covers all. Halved, a multiple of 8 is a multiple of 4,
                        // the side of a DXT block: 24 becomes 12, a block edge, but 20 would
                        // become 10, inside a block.
                        EXPECT_EQ((r.x0 | r.y0 | r.x1 | r.y1) % 8, 0u) << p << " " << blit << " " << c;
                    }
                }
}

// Keyed texts: the first record of a key by its lower bound, then each further record of the
// same key, then none.
TEST(ConstKeyedText, FindsEveryRecordOfAKeyInOrder) {
    std::map<u32, u32> counts;
    u32 cursor = 0;
    // Walk the table through the finder itself: every key's run, from each first record.
    std::set<u32> keys;
    // Stops at 300 distinct keys or at key 20000. The total below can match only while the table
    // has no more than 300 keys, all under 20000, so a table that outgrows either limit needs it
    // raised.
    for (u32 key = 0; key < 20000 && keys.size() < 300; ++key) {
        // The cursor carries the position from one call to the next and 0 starts a new search, so
        // it must be reset for each key.
        cursor = 0;
        u32 n = 0;
        const ConstKeyedText* prev = nullptr;
        while (const ConstKeyedText* t = ConstKeyedTextFind(key, &cursor)) {
            EXPECT_EQ(t->key, key);
            if (prev) {
                // Records of one key are neighbours in the table, so each answer must lie directly
                // after the one before; a skipped or repeated record shows here.
                EXPECT_EQ(t, prev + 1);
            }
            prev = t;
            ++n;
        }
        EXPECT_EQ(ConstKeyedTextFind(key, &cursor), nullptr);  // stays done
        if (n) {
            keys.insert(key);
            counts[key] = n;
        }
    }
    u32 total = 0, repeated = 0;
    for (const auto& [key, n] : counts) {
        total += n;
        repeated += n > 1;
    }
    EXPECT_EQ(total, KEYED_TEXTS);  // every record is found under its key
    // Makes sure the table has a key with several records; otherwise the check of their order
    // would never have run.
    EXPECT_GT(repeated, 0u);
}

TEST(ConstManifest, ThreeListsOfDistinctIds) {
    // Shared by the three lists, so an id fails when it appears twice in one list and also when it
    // appears in two of them.
    std::set<u32> all;
    const u32 counts[] = {CONST_MANIFEST0_COUNT, CONST_MANIFEST1_COUNT, CONST_MANIFEST2_COUNT};
    EXPECT_EQ(counts[0], 4704u);
    EXPECT_EQ(counts[1], 3659u);
    EXPECT_EQ(counts[2], 109u);
    for (u32 m = 0; m < CONST_MANIFESTS; ++m) {
        const u32* ids = nullptr;
        u32 count = 0;
        ConstManifestGet(m, &ids, &count);
        // Stops the test on a wrong count, because the loop below reads that many ids through the
        // pointer.
        ASSERT_EQ(count, counts[m]);
        for (u32 i = 0; i < count; ++i)
            EXPECT_TRUE(all.insert(ids[i]).second) << m << " " << ids[i];
    }
    const u32* ids;
    u32 count;
    ConstManifestGet(0, &ids, &count);
    for (u32 i = 0; i < CONST_MANIFEST0_HEAD.size(); ++i)
        EXPECT_EQ(ids[i], CONST_MANIFEST0_HEAD[i]);  // the start files come first
}

}  // namespace

// Character constants: the appearance choices of character creation and their merged
// numbering, the name tables of professions, conditions, damage types, factions, creature
// kinds and mission medals, the weekly rotations, and two small lookups.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CHAR_PROFESSIONS = 11;  // 0 (none) and 1..10
constexpr u32 CHAR_APPEARANCES = 8;
constexpr u32 CHAR_CREATION_CHAPTERS = 3;
constexpr u32 CHAR_CONDITIONS = 9;
constexpr u32 CHAR_DAMAGE_TYPES = 14;
constexpr u32 CHAR_FACTIONS = 4;
constexpr u32 CHAR_KINDS = 12;
constexpr u32 CHAR_MISSION_MEDALS = 4;
constexpr u32 CHAR_MISSION_MEDAL_NONE = 0;
constexpr u32 CHAR_MERGED_LIMIT = 32;  // merged indexes at or above this split as 0

// Appearance fields with merged choices.
enum : u32 {
    CHAR_FIELD_A = 1,
    CHAR_FIELD_B = 2,  // counted per sex
    CHAR_FIELD_C = 7,
};

u32 ConstCharGetAppearanceCount(u32 field, u32 chapter, u32 profession, u32 sex);
// Fields 1, 2 and 7; the sex counts for field 2 only.
u32 ConstCharGetFieldTotal(u32 field, u32 profession, u32 sex);
u32 ConstCharMergeChoice(u32 field, u32 local, u32 chapter, u32 profession, u32 sex);
// The first (chapter, local) choice of the merged index; past the merged choices of the
// first six professions *chapter is left as it is.
void ConstCharSplitChoice(u32 field, u32 merged, u32 profession, u32 sex, u32* local, u32* chapter);

u32 ConstCharGetConditionName(u32 condition);
u32 ConstCharGetDamageName(u32 damage);
u32 ConstCharGetDamageNameB(u32 damage);
u32 ConstCharFactionGet(u32 faction);
u32 ConstCharGetKindName(u32 kind);
u32 ConstCharGetKindSlayingName(u32 kind);
u32 ConstCharGetMissionMedalName(u32 missionMedal);
u32 ConstCharGetProfessionName(u32 profession);
u32 ConstCharGetProfessionAbbrev(u32 profession);
u32 ConstCharGetProfessionTextC(u32 profession);
u32 ConstCharGetProfessionChapter(u32 profession);

// The week number of a time in minutes since 2001-01-01 00:00 UTC: it turns every Monday at
// 15:00 UTC.
i32 ConstCharGetWeek(u32 minutes);
u32 ConstCharGetWeeklyA();
u32 ConstCharGetWeeklyB();
u32 ConstCharGetWeeklyAOf(i32 week);
u32 ConstCharGetWeeklyBOf(i32 week);

bool ConstCharIsNoneTag(u32 tag);
u32 ConstCharGetSlotId(u32 id);

// Mission and map tables: each map's client record, the chapters' maps and text ids, and the
// missions of each world.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MISSION_MAPS = 877;
constexpr u32 MISSION_MAP_WORDS = 31;
constexpr u32 MISSION_CHAPTERS = 6;
constexpr u32 CHAPTERS = 6;
constexpr u32 MISSION_MAP_TYPES = 28;  // word 2 of a map record: 0..27

constexpr u32 MISSION_REGIONS = 12;         // word 3 of a map record: 0..11
constexpr u32 MISSION_UNLOCK_NONE = 1440;   // word 14 of a map record: no unlock needed

enum : u32 {
    MISSION_WORD_MAP_TYPE = 1,  // 0, 2, 4, 5 or 6
    MISSION_WORD_TYPE = 2,
    MISSION_WORD_REGION = 3,
    MISSION_WORD_FLAGS = 4,
    MISSION_WORD_UNLOCK = 14,  // an unlock bit of the character client, or MISSION_UNLOCK_NONE
    MISSION_WORD_TEXT_A = 29,
    MISSION_WORD_TEXT_B = 30,
};

struct ConstMissionChapter {
    u32 maps[3];
    u32 count;
    const u32* list;  // `count` map ids
};

struct ConstMissionWorld {
    u32 count;
    const u32* missions;
};

const ConstMissionChapter* ConstMissionGetChapterData(u32 index);
// The map's MISSION_MAP_WORDS words.
const u32* ConstMissionGet(u32 index);
const u32* ConstMissionGetWorldMissions(u32 index, u32* count);
u32 ConstChapterGet(u32 chapter);
u32 ConstChapterGetA(u32 chapter);
u32 ConstChapterGetB(u32 chapter);

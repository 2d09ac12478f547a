// The skill table, its energy-cost codes, the scaling of skill values by attribute level, the
// skill-bar conflict rule, and the maps with special skill rules.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 SKILLS = 3433;
constexpr u32 SKILL_NONE = SKILLS;  // "no skill" in skill lists
constexpr u32 SKILL_ENERGY_CODES = 19;
constexpr u32 SKILL_BAR_SLOTS = 8;
constexpr u32 SKILL_EFFECTS = 6;

enum : u32 {
    SKILL_FLAG_SHOWN_A = 0x1,
    SKILL_FLAG_ONE_PER_BAR = 0x4,
    SKILL_FLAG_TWICE_PER_BAR = 0x10,
    SKILL_FLAG_SHOWN_B = 0x100,
    SKILL_FLAG_THREE_PER_BAR = 0x80000,
    SKILL_FLAG_COUNTERPART = 0x400000,
    SKILL_FLAG_NO_STOP = 0x800000,
    SKILL_FLAG_SHOWN_C = 0x2000000,
};

// Titles whose skills exclude each other on a bar.
constexpr u32 SKILL_TITLE_EXCLUSIVE_A = 5;
constexpr u32 SKILL_TITLE_EXCLUSIVE_B = 6;
constexpr u32 SKILL_TITLE_NONE = 48;
constexpr u32 SKILL_ATTRIBUTE_NONE = 51;
constexpr u32 SKILL_ADRENALINE_STRIKE = 25;
constexpr u32 SKILL_STORE_KINDS = 4;
constexpr u32 SKILL_STORE_OFFERED = 1;

struct ConstSkill {
    u32 id;
    u32 data0;
    u32 chapter;  // 0..5
    u32 type;     // 0..29
    u32 flags;
    u32 flags2;  // low 5 bits read by the skill windows
    u32 data1[3];
    u32 small;  // 0..255
    u8 profession;  // 0..10
    u8 attribute;   // 0..50, SKILL_ATTRIBUTE_NONE
    u8 title;       // SKILL_TITLE_NONE: none
    u8 reserved0;
    u32 counterpart;  // SKILL_NONE: none
    u8 storeKind;  // 0..3: SKILL_STORE_OFFERED for a skill the store sells
    u8 data2[3];
    u8 shown;  // 5, 10, 15, 20 or 99
    u8 energy;  // code of ConstSkillGetEnergy
    u8 shown2;  // 0..100
    u8 reserved1;
    u16 adrenaline;
    u16 reserved2;
    float activation;  // seconds
    float data3;
    u32 scaleA[2];  // signed values at attribute levels 0 and 15
    u32 data4;
    u32 sequences[2];
    u32 data5;  // 0..7
    u32 scaleB[2];
    u32 scaleC[2];
    float data6[2];
    u32 effects[SKILL_EFFECTS];  // CONST_EFFECT_NONE: none
    u32 files[2];
    u32 name;
    u32 shortDescription;
    u32 description;
};
static_assert(sizeof(ConstSkill) == 160);

const ConstSkill* ConstSkillGet(u32 skill);
u32 ConstSkillGetEnergy(u32 code);
// The value of level `level` on the line from `low` at level 0 to `high` at level 15, rounded
// to the nearest integer, never below 0.
i32 ConstSkillScale(u32 level, i32 low, i32 high);
// The slots of the bar that conflict with placing `skill` at `slot` (bit i for slot i).
u32 ConstSkillBarConflicts(u32 skill, u32 slot, const u32 bar[SKILL_BAR_SLOTS]);
bool ConstSkillTypeIsRestricted(u32 type);
bool ConstMapUsesPvpSkills(u32 mapId);
bool ConstMapAllowsAllSkills(u32 mapId);

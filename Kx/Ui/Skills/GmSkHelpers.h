// The skill helpers: what every window that shows or uses a skill asks. Whether a skill may be
// used on the current map, the use of a skill bar slot with the target its target rule picks,
// the level at which a skill's numbers apply for an agent, and the texts of a skill: its type
// label, attribute name, activation time and description. They keep no state; text results
// are coded strings in the text module's per-thread buffers, to be copied or passed on at once.
//
// Skill ids reach them from servers (skill bars, capture offers, tooltip records): an id past
// the skill table reads as an empty slot (available, no label, no description) and is logged
// once. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Text/Text.h"

struct ConstSkill;

constexpr u32 GM_SK_HOTKEYS = 8;

// Skill flag bits the helpers read.
enum : u32 {
    GM_SK_FLAG_TOUCH = 0x2,
    GM_SK_FLAG_ELITE = 0x4,
    GM_SK_FLAG_HALF_RANGE = 0x8,
    GM_SK_FLAG_MAP_RESTRICTED_A = 0x80000,
    GM_SK_FLAG_PVP_VERSION = 0x400000,
    GM_SK_FLAG_ALT_LABEL = 0x800000,
    GM_SK_FLAG_MAP_RESTRICTED_B = 0x2000000,
};
// Map type bit that refuses the restricted skills; the region whose maps refuse elite skills
// unless the record's word 13 holds the usual value.
constexpr u32 GM_SK_MAP_TYPE_RESTRICTS = 0x40000;
constexpr u32 GM_SK_REGION_ELITE_RULE = 1, GM_SK_MAP_WORD_ELITE_RULE = 13, GM_SK_ELITE_RULE_USUAL = 20;
// Levels: the top of an attribute's range, and of a title's.
constexpr u32 GM_SK_LEVEL_ATTRIBUTE_TOP = 12, GM_SK_LEVEL_TITLE_TOP = 15;

// ---- Availability -------------------------------------------------------------------------

// What the availability rule reads of the current map and the player.
struct GmSkMapState {
    u32 mapId;
    u32 mapType;       // the map record's type word
    u32 region;        // the map record's region
    u32 eliteRule;     // the map record's word 13
    u32 sealedSeed;    // the SealedSeed preference (0: no sealed deck)
    u32 primary;       // the controlled character's primary profession
};
// The current map and player, read from the mission and character clients and the preferences.
GmSkMapState GmSkCurrentMapState();
// Whether the skill may be used there; skill 0 (an empty slot) always may.
bool GmSkIsSkillAvailableOn(u32 skill, const GmSkMapState& map);
bool GmSkIsSkillAvailable(u32 skill);

// ---- Use ------------------------------------------------------------------------------------

// Uses the skill of the controlled character's slot (0..7), with the target its target rule
// picks: none for rule 0; else the manual target, the character itself, the automatic target
// (which then becomes the manual one), or at last the manual target for the character client
// to refuse. 0 and nothing sent for an empty slot, else 1 once the request was handed on.
u32 GmSkUseHotkey(u32 agent, u32 hotKey);
// A skill key or a click on the skill bar: GmSkUseHotkey when the agent is the controlled
// character and the slot one of the bar's, else nothing (logged).
void GmSkUseHotkeyFromInput(u32 agent, u32 hotKey);

// ---- Levels ---------------------------------------------------------------------------------

// The level at which the skill's values apply for the agent: its attribute's level, or for a
// skill tied to a title the title's rank (0 for a hero).
u32 GmSkGetSkillAttributeLevel(u32 skill, u32 agent);
// A title skill's level from the current tier: rank x 30 / the title's rank scale, at most 15.
// A tier kept in tenths and a scale of 0 (server data) give 0, logged.
u32 GmSkTitleLevel(u32 tierFlags, u32 rank, u32 rankScale);

// ---- Texts ----------------------------------------------------------------------------------

f32 GmSkGetActivationTime(u32 skill);
// Text ids of a skill's type label; `plain` drops the touch, elite and half-range variants.
TextId GmSkGetTypeText(u32 skill, bool plain);
TextId GmSkGetTypeTextByType(u32 type, u32 skillFlags, u32 skill);
TextId GmSkGetAttackTypeText(u32 attackCompat, u32 comboState, u32 skillFlags, u32 skill);
const char16_t* GmSkGetTypeName(u32 skill);
const char16_t* GmSkGetAttributeName(u32 skill);
// The description with its values over levels low..high (one value when they are equal).
const char16_t* GmSkGetDescription(u32 skill, u32 lowLevel, u32 highLevel, bool concise);
// Levels 0..12 (0..15 for a title skill), and at one level; concise as the preference says.
const char16_t* GmSkGetDescriptionRange(u32 skill);
const char16_t* GmSkGetDescriptionAtLevel(u32 skill, u32 level);
// The range description with the caller's choice of concise text.
const char16_t* GmSkGetDescriptionRangeAs(u32 skill, bool concise);
// Writes one scaled value into the buffer: the value at the low level, or "low..high" when they
// differ; a value that scales (base != top) is written in colour.
void GmSkAppendScaledValue(TextBuffer* buffer, u32 base, u32 top, u32 lowLevel, u32 highLevel);
// Whole seconds and quarters (at least one quarter for any time above 0).
const char16_t* GmSkFormatSeconds(f32 seconds);
// The skill's activation time as GmSkFormatSeconds writes it.
const char16_t* GmSkActivationText(u32 skill);

// The skill's record, or null (logged once) for an id past the table; null for skill 0 too.
const ConstSkill* GmSkRecord(u32 skill);

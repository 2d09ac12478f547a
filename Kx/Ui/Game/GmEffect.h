// The effect monitor: a grid of square icons of what lies on one agent (its skill effects, its
// morale and counter, the mission state) or of the upkeeps it maintains on others. The HUD has
// one of each for the controlled character (the view's children "Effects", style 0x1000, and
// "SkillUpkeep", style 0x3000), given their agent with message 70. Icons are kept in sort-group
// order, pop in with the effect floater when new or renewed, and a timed effect flashes before
// it runs out; the icons follow the character client's buff, morale, counter and mission
// messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// An icon's child id in its monitor is its effect code.
constexpr u32 GM_EFFECT_CODE_MISSION = 1, GM_EFFECT_CODE_COUNTER = 2, GM_EFFECT_CODE_MORALE = 3;
constexpr u32 CTL_EFFECT_SKILL_FIRST = 4, CTL_EFFECT_SKILL_TERM = 0x1000004;
constexpr u32 CTL_EFFECT_UPKEEP_FIRST = 0x1000004, CTL_EFFECT_UPKEEP_TERM = 0x2000004;
// Skill and buff ids from the server at or past this are logged and ignored.
constexpr u32 GM_EFFECT_ID_LIMIT = CTL_EFFECT_SKILL_TERM - CTL_EFFECT_SKILL_FIRST;
// The skill whose effect shows as the mission state icon.
constexpr u32 GM_EFFECT_MISSION_SKILL = 1912;
// The skill whose effect click asks agent action 8 instead of request 0x21.
constexpr u32 GM_EFFECT_ACTION_SKILL = 2854;

// Monitor styles.
enum : u32 {
    GM_EFFECT_STYLE_FIXED = 0x1000,    // keeps the size it is given
    GM_EFFECT_STYLE_UPKEEP = 0x2000,   // upkeeps the agent maintains, else effects on it
    GM_EFFECT_STYLE_COMPACT = 0x4000,  // icons with style 0x1300 (else 0x300)
};
enum : u32 {
    GM_EFFECT_MSG_SET_AGENT = FRAME_MSG_EX,  // wparam agent id (0 none)
    GM_EFFECT_MSG_SET_ICON_SIZE = 71,        // wparam const float*
};
// Icon messages.
enum : u32 {
    GM_EFFECT_ICON_MSG_POP_IN = FRAME_MSG_EX,
    GM_EFFECT_ICON_MSG_PLACEMENT = 71,  // wparam the monitor's placement flags
    GM_EFFECT_ICON_MSG_ADD = 72,        // wparam const CharCliBuffTarget* (skill effects)
    GM_EFFECT_ICON_MSG_GET_INFO = 73,   // wparam out GmEffectSkillInfo* (skill effects)
};
// A skill effect icon's state: its entries (one per caster), the level shown, its image's
// opacity (dimmed while flashing and once expired), and its timer's duration and elapsed time.
struct GmEffectSkillInfo {
    u32 entries, level;
    float opacity, duration, elapsed;
};
enum : u32 { GM_EFFECT_NOTIFY_ACTIVATE = 6, GM_EFFECT_NOTIFY_GONE = 7 };
// Placement flags: the monitor's centre in the right half, in the lower half; taller than wide.
enum : u32 { GM_EFFECT_PLACE_RIGHT = 1, GM_EFFECT_PLACE_LOWER = 2, GM_EFFECT_PLACE_TALL = 4 };
// An icon's sort group (its frame's user word); 14 until assigned.
constexpr u32 GM_EFFECT_GROUP_NONE = 14;
constexpr float GM_EFFECT_ICON_SIZE = 52;
// The preference that turns the effect icons' tooltips off.
constexpr u32 GM_EFFECT_PREF_NO_TIPS = 51;
// The flash of a timed effect: it starts this share of the duration before the end, within
// 2 and 4 s; an expired effect stays at the dimmed opacity.
constexpr float GM_EFFECT_DIM = 0.25f;

// The mission state icon's picture of the current map: from the map record's mission type (word
// 1: 0 counts completion in both completion sets, 2, 4, 5 and 6 by medals), its region (word 3:
// 5 and 6 are missions that can be completed) and flags (word 4: GM_EFFECT_MISSION_COUNTED
// shows the mission counts instead), whether the map is in both completion sets, its medal
// level (0..3) and the mission counts. A map without a record has zeros.
constexpr u32 GM_EFFECT_MISSION_COUNTED = 0x10000000;
struct GmEffectMissionInput {
    u32 missionType, region, flags;
    bool inBothSets;
    u32 medalLevel, countA, countB;
};
struct GmEffectMissionState {
    bool done;        // image 1 (done or never to be completed), else image 0 (in progress)
    bool showCount;   // the number text, showing `count`
    u32 count;
    u32 barTotal;     // the bar's maximum, hidden at 0; it stands at `count`
    u32 barColor;     // ARGB
    u32 tipText;      // the tooltip's text id, with `count` as its number when tipCount
    bool tipCount;
};
GmEffectMissionState GmEffectMissionStateOf(const GmEffectMissionInput& in);

// The sort group of an effect code, given the skill's type for a skill code (group 14 for a
// type outside 1..29, logged).
u32 GmEffectGroup(u32 code, u32 skillType);
// The size the monitor asks for, for n icons in at most w x h with cells of the icon size.
FrameVec2 GmEffectMeasure(u32 n, float w, float h, float iconSize);

i32 GmEffectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmEffectSkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmEffectUpkeepProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmEffectCounterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmEffectMoraleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmEffectMissionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

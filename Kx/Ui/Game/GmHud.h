// The HUD elements of the player's state that the game view creates by control code: the
// experience bar ("LevelProgress"), the bundle button ("Bundle"), the damage monitor
// ("DamageMonitor"), the weapon bar ("WeaponBar"), the mission progress ("MissionProgress") and
// the mission status (the content of "MissionStatus"). Each reads the client modules and
// follows their UI messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The boolean preference that shows the experience bar's hint button.
constexpr u32 GM_PREF_FLAG_LEVEL_HINT = 49;

// The boolean preferences (13..16, one per weapon set) that show the weapon bar's slots.
constexpr u32 GM_PREF_FLAG_WEAPON_SET_FIRST = 13;

// The weapon bar's grid for a bar of width x height: its column count (1, 2 or 4; the rows make
// up the four sets) and the side of a cell; slots overlap by a quarter cell.
struct GmWeaponBarGrid {
    u32 columns;
    float cell;
};
GmWeaponBarGrid GmWeaponBarGridFor(float width, float height);
// The glyph of the key atlas that shows an internal key code (KEY_REMAP_COUNT: no key bound).
u32 GmWeaponBarGlyph(u32 key);

i32 GmLevelProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmBundleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Control messages: 70 {set} switches to a set, 71 {direction, non-zero next} to the next
// enabled set that way.
i32 GmWeaponBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The damage monitor's entries: the damage summed over a skill's hits.
struct GmDmgHit {
    u32 damage;
    u32 skill;  // 0: the entry is free
};
// Control messages the monitor sends its entries.
enum : u32 {
    GM_DMG_ENTRY_MSG_RESET_COUNT = 70,  // one hit; the count text hidden
    GM_DMG_ENTRY_MSG_GET_AGE = 71,      // wparam: f32*, seconds since the last hit
    GM_DMG_ENTRY_MSG_GET_DATA = 72,     // wparam: GmDmgHit*
    GM_DMG_ENTRY_MSG_ADD_HIT = 73,      // one hit more; the count text shown
    GM_DMG_ENTRY_MSG_SET = 74,          // wparam: const GmDmgHit*; the entry starts again
};
// The monitor follows UI_MSG_CHAR_DAMAGE_TAKEN {damage, skill id}; its child 0 is the frame list
// of entries (GmDmgMonitorEntryProc, create parameter a const GmDmgHit*).
i32 GmDmgMonitorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmDmgMonitorEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The mission progress (HUD child "MissionProgress"): an item per objective of the mission
// client (UI_MSG_OBJECTIVE_ADDED, _REMOVED, _CHANGED), each a caption over a bar in a wide
// element or a bar alone in a tall one (the item's and the bar's control message 70 with the
// orientation, 0 horizontal or 1 vertical). On one map the bars ease to a new value with a
// critically damped spring of the smoothing time; elsewhere they jump.
enum : u32 {
    GM_MISSION_PROGRESS_MSG_ORIENTATION = 70,
    GM_MISSION_PROGRESS_ORIENTATIONS = 2,
    GM_MISSION_PROGRESS_EASED_MAP = 467,
};
constexpr float GM_MISSION_PROGRESS_SMOOTHING = 0.5f;
i32 GmMissionProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter of an item and of a bar: a const u32* objective index.
i32 GmMissionProgressItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmMissionProgressBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// One step of the spring: the shown value and its velocity move toward the target.
void GmMissionProgressEase(float* current, float* velocity, float target, float seconds);
// A bar's size for the orientation within the given room.
FrameVec2 GmMissionProgressBarMeasure(u32 orientation, float width, float height);

// The mission status (the content of the HUD's "MissionStatus" container): the score box (child
// 0) and up to two of the status lines 1 (the party's), 2 (the tournament's) and 3 (the mission
// clock), following the mission and party clients' UI messages; control message 70 {show} shows
// or removes the party leader's line.
constexpr u32 GM_MISSION_STATUS_MSG_LEADER = 70;
i32 GmMissionStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// A status line: a text, a clock and up to three buttons, set by its control message 70.
enum : u32 {
    GM_STATUS_LINE_MSG_SET = 70,            // wparam: const GmStatusLineMsg*
    GM_STATUS_LINE_MSG_ENABLE_CHOICE = 71,  // wparam: whether the third button may be pressed
};
enum : u32 {
    GM_STATUS_TIMER_NONE = 0,
    GM_STATUS_TIMER_DOWN = 1,  // from the seconds given to 0
    GM_STATUS_TIMER_UP = 2,    // from 0
    GM_STATUS_TIMER_GAME = 3,  // the mission client's clock
};
constexpr u32 GM_STATUS_LINE_TINT = 0x1;     // with the tip box: a red tint
constexpr u32 GM_STATUS_LINE_BUTTON0 = 0x2;  // accept (broadcasts UI_MSG_STATUS_LINE_ACCEPT with the value)
constexpr u32 GM_STATUS_LINE_FLASH = 0x4;    // button 0 flashes: the last 30 s of a countdown
constexpr u32 GM_STATUS_LINE_BUTTON1 = 0x8;  // the party's request 0xa2
constexpr u32 GM_STATUS_LINE_TIP_BOX = 0x10;
constexpr u32 GM_STATUS_LINE_LEADER = 0x20;
constexpr u32 GM_STATUS_LINE_BUTTON2 = 0x40;  // a choice (UI_MSG_STATUS_LINE_CHOICE with the value)
struct GmStatusLineMsg {
    u32 clockSeconds;
    u32 reserved;
    u32 flags;
    const char16_t* codedText;  // null or empty: no text
    u32 timerType;
    u32 value;  // handed back by the buttons
};
i32 GmStatusLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

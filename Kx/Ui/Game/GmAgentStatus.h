// The status of one agent in the HUD and the party windows: a row with the agent's name, health
// and energy bars, status dots and, in some uses, a party flag and a core-action indicator
// (GmAgentStatusProc); its dots and combo icon (GmAgentStatusDotProc); the HUD's Target frame,
// the row of the player's chosen target on a tinted background with a clear button
// (GmAgentSelectionProc). They read the agent views and follow their UI messages; none keeps
// game state of its own. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Frame styles of a status row (below 0x1000 the frame toolkit's).
enum : u32 {
    GM_AGENT_STATUS_STYLE_COMPACT = 0x1000,      // no status dot; a label without level
    GM_AGENT_STATUS_STYLE_HUD_BAR = 0x2000,      // a bar whose thickness follows its length
    GM_AGENT_STATUS_STYLE_CORE_ACTION = 0x4000,  // child 0 is the core-action indicator
    GM_AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000,    // hover and highlight shown on the bars and the name
    GM_AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000,
    GM_AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000,
    GM_AGENT_STATUS_STYLE_TRACK_VIEW = 0x40000,  // greyed while the agent has no view
    GM_AGENT_STATUS_STYLE_VALUES = 0x80000,      // numbers and rate arrows; no name, no dot
    GM_AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000,
    GM_AGENT_STATUS_STYLE_DIMMED = 0x200000,
    GM_AGENT_STATUS_STYLE_ROSTER = 0x400000,     // a character even without a character view
};

// Control messages of a status row.
enum : u32 {
    GM_AGENT_STATUS_MSG_SET_AGENT = 70,      // agent id (0 none)
    GM_AGENT_STATUS_MSG_ENABLE = 71,         // 0 disables the row
    GM_AGENT_STATUS_MSG_SET_PLAYER = 72,     // player id: the player's agent
    GM_AGENT_STATUS_MSG_HIGHLIGHT = 73,      // nonzero highlights the row
    GM_AGENT_STATUS_MSG_LABEL_NAME = 74,     // coded text: the label's name
    GM_AGENT_STATUS_MSG_LABEL_PROFESSIONS = 75,  // {primary, secondary, level}: the label's line
};

// Children of a status row.
enum : u32 {
    GM_AGENT_STATUS_CHILD_CORE_ACTION = 0,
    GM_AGENT_STATUS_CHILD_PARTY_FLAG = 1,
    GM_AGENT_STATUS_CHILD_NAME = 2,
    GM_AGENT_STATUS_CHILD_HEALTH = 3,
    GM_AGENT_STATUS_CHILD_ENERGY = 4,
    GM_AGENT_STATUS_CHILD_DOT = 5,
};

// The notification a row raises to its parent when it was chosen (data 1).
constexpr u32 GM_AGENT_STATUS_NOTIFY_CHOSEN = 6;

// The create parameter of a row points at the first agent id (null: none).
i32 GmAgentStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Control message 70 {agent id}.
i32 GmAgentStatusDotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmAgentSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

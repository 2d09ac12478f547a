// The agent name label: one line with an agent's professions (and level) and its name, kept up
// to date from the agent views' messages; the status rows, the party labels over characters and
// the party window use it. With it, the profession text the label and the party windows show.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Label styles (frame style bits).
enum : u32 {
    GM_AGENT_NAME_STYLE_NO_LEVEL = 0x1000,
    GM_AGENT_NAME_STYLE_NO_NAME = 0x2000,
    GM_AGENT_NAME_STYLE_HALF_OPACITY = 0x4000,
    GM_AGENT_NAME_STYLE_CHARACTER = 0x8000,  // a character even without a character view
};

// Control messages of the label.
enum : u32 {
    GM_AGENT_NAME_MSG_SET_AGENT = 70,        // agent id (0 empties the label)
    GM_AGENT_NAME_MSG_SET_COLOR = 71,        // ARGB of both lines
    GM_AGENT_NAME_MSG_ENABLE_UPDATES = 72,   // 0 suspends updates, 1 resumes (and refreshes)
    GM_AGENT_NAME_MSG_SET_TEXT_FLAGS = 73,   // text flags of both lines
    GM_AGENT_NAME_MSG_SET_PLAYER = 74,       // player id: the player's agent
    GM_AGENT_NAME_MSG_SET_NAME = 75,         // coded text
    GM_AGENT_NAME_MSG_SET_PROFESSIONS = 76,  // const u32[3] {primary, secondary, level or -1}
};

// Children of the label: the name (absent with GM_AGENT_NAME_STYLE_NO_NAME) and the profession
// line.
enum : u32 {
    GM_AGENT_NAME_CHILD_NAME = 0,
    GM_AGENT_NAME_CHILD_PROFESSIONS = 1,
};

// The agent and level that mean none.
constexpr u32 GM_AGENT_NO_LEVEL = 0xFFFFFFFF;

i32 GmAgentNameLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The profession line: "primary/secondary level" (text 826), "primary level" (825), "level"
// (705) or empty (text 1), by what is known; GM_AGENT_NO_LEVEL leaves the level out. A profession
// past the table (server data) counts as none.
const char16_t* GmAgentProfessionText(u32 primary, u32 secondary, u32 level);
// The same for an agent, with its level when asked.
const char16_t* GmAgentProfessionTextOf(u32 agent, bool withLevel);

// A rectangle's width and height ({x0, y0, x1, y1}: right - left, top - bottom); asserts that it
// is valid.
FrameVec2 MathRectGetDims(const FrameRect& rect);

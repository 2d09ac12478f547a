// The animation monitor: a developer window of the game view listing, for each agent that reports
// its animation (UI_MSG_AGENT_ANIM_REPORT), its number, name, animation sequence and animation.
// It shows itself while it lists an agent and hides itself when asked to close. Event thread
// only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 GmAnimProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A row (code: the agent id). Control message GM_ANIM_ROW_MSG_SET: wparam the report's words.
i32 GmAnimRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Children: the four column headers, the divider and the view whose page lists the rows.
enum : u32 {
    GM_ANIM_CHILD_HEADER_FIRST = 0,
    GM_ANIM_CHILD_DIVIDER = 4,
    GM_ANIM_CHILD_VIEW = 5,
};
// A row's children: the agent number, the name, the sequence and the animation.
enum : u32 {
    GM_ANIM_ROW_AGENT = 0,
    GM_ANIM_ROW_NAME = 1,
    GM_ANIM_ROW_SEQUENCE = 2,
    GM_ANIM_ROW_ANIMATION = 3,
};
constexpr u32 GM_ANIM_ROW_MSG_SET = FRAME_MSG_EX;
// A report's words: the agent, its coded name, sequence and animation.
constexpr u32 GM_ANIM_REPORT_WORDS = 4;

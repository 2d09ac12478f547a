// The skill progress control: a skill's icon (a skill image) with an action bar that fills over
// the skill's activation time, and a finished or interrupted look of fading end art. The skill
// and warm-up monitors are made of them. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// No skill image, tooltip or end art: the bar alone.
constexpr u32 GM_CTL_SK_PROGRESS_STYLE_NO_ICON = 0x1000;

enum : u32 {
    GM_CTL_SK_PROGRESS_MSG_FINISH = FRAME_MSG_EX,  // the finished look
    GM_CTL_SK_PROGRESS_MSG_FINISH_FULL = 71,       // the finished look with the bar full at once
    GM_CTL_SK_PROGRESS_MSG_INTERRUPT = 72,         // the interrupted look; the bar stops
    GM_CTL_SK_PROGRESS_MSG_GET_SKILL = 73,         // wparam out u32*
    GM_CTL_SK_PROGRESS_MSG_SET_SKILL = 74,         // wparam skill id
    GM_CTL_SK_PROGRESS_MSG_SET_DURATION = 75,      // wparam const float* seconds
};

enum : u32 {
    GM_CTL_SK_PROGRESS_NOTIFY_DONE = FRAME_NOTIFY_EX,  // the bar reached its end
    GM_CTL_SK_PROGRESS_NOTIFY_CLICKED = 7,             // data: the child's mouse-down record
};

// Children: the icon, the end art of the finished look (1) and of the interrupted one (2, 3),
// the bar.
enum : u32 {
    GM_CTL_SK_PROGRESS_CHILD_ICON = 0,
    GM_CTL_SK_PROGRESS_CHILD_FINISHED = 1,
    GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED = 2,
    GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED_GLOW = 3,
    GM_CTL_SK_PROGRESS_CHILD_BAR = 4,
};

// The bar's maximum for a duration: milliseconds rounded up. A duration from the server that is
// negative, not a number or infinite is 0 (the bar finishes at once); one past the bar's range
// is held to the largest maximum.
u32 GmCtlSkProgressMaximum(float seconds);

// The end art: a sliced art file over its frame, faded in to an opacity, then out after the
// fade-in time (never with an infinite fade-out), destroying itself.
struct GmCtlSkProgressArtParams {
    u32 artFileId;
    u32 artWidth, artHeight;
    float borders[4];  // left, top, right, bottom
    float fadeIn;
    float opacity;
    float fadeOut;
};
i32 GmCtlSkProgressArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

i32 GmCtlSkProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The cinematic effects over the whole game view (its child 1): the letterbox bars, the skip
// button and the count of players who want to skip, subtitles, the screen's fade to a colour and
// back, and the cutscene's title. It follows the cinematic client's UI messages
// (UI_MSG_CINEMATIC_*; the start is UI_MSG_LOAD_SCREEN_FADE's value). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Children by child id.
enum : u32 {
    GM_CINEMATIC_CHILD_SKIP = 0,
    GM_CINEMATIC_CHILD_BAR_BOTTOM = 1,
    GM_CINEMATIC_CHILD_BAR_TOP = 2,
    GM_CINEMATIC_CHILD_FADE = 3,
    GM_CINEMATIC_CHILD_TITLE = 4,
    GM_CINEMATIC_CHILD_SKIP_COUNT = 5,
    GM_CINEMATIC_CHILD_SUBTITLE = 6,
};
// Created with this style bit, the frame starts black (the view came up without a load screen).
constexpr u32 GM_CINEMATIC_STYLE_BLACK = 0x1000;

i32 GmCinematicProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Each bar's height on a view of w x h: max(h / 8, min(h - w / 1.85, h / 2)) / 2.
f32 GmCinematicBarHeight(f32 w, f32 h);
// The room the bars take: {left 0, bottom bar, right 0, top bar}; all 0 while no bars show.
void GmCinematicGetLetterboxMargins(f32 out[4]);

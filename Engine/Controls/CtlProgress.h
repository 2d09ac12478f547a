// Progress bars: a bar filled in proportion to a value between 0 and a maximum, horizontal or
// vertical by the shape of the frame, with a caption or an automatic text ("42%", "7 / 20")
// over a horizontal bar. The value can run by itself at a rate; the parent hears when it
// reaches an end. The bar and its text are drawn through messages the control sends itself
// (78 and 77), so that a procedure stacked above can draw its own skin. Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_PROGRESS_STYLE_PERCENT = 0x2000,  // "%u%%"
    CTL_PROGRESS_STYLE_VALUES = 0x4000,   // "%u / %u"; the percentage wins when both are set
    CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000,
};

enum : u32 {
    CTL_PROGRESS_MSG_GET_CURRENT = FRAME_MSG_EX,  // lparam: u32*
    CTL_PROGRESS_MSG_GET_MAX = 71,                // lparam: u32*
    CTL_PROGRESS_MSG_SET_CURRENT = 72,            // wparam: value
    CTL_PROGRESS_MSG_SET_RATE = 73,               // wparam: const float* increments per second
    CTL_PROGRESS_MSG_SET_MAX = 74,                // wparam: value
    CTL_PROGRESS_MSG_SET_PERCENT = 75,            // wparam: percentage of the maximum
    CTL_PROGRESS_MSG_SET_CAPTION = 76,            // wparam: coded string or null
    CTL_PROGRESS_MSG_DRAW_TEXT = 77,              // wparam: const FrameTextMessage*
    CTL_PROGRESS_MSG_DRAW_BAR = 78,               // wparam: const CtlProgressBar*
    CTL_PROGRESS_MSG_INVALIDATE = 79,             // wparam: part mask (CTL_PROGRESS_PART_*)
};

constexpr u32 CTL_PROGRESS_PART_BAR = 0x3;   // layer 4
constexpr u32 CTL_PROGRESS_PART_TEXT = 0x4;  // layer 6

enum : u32 {
    CTL_PROGRESS_NOTIFY_DONE = FRAME_NOTIFY_EX,  // a running value reached 0 or the maximum
};

// wparam of CTL_PROGRESS_MSG_DRAW_BAR.
struct CtlProgressBar {
    u32 layerMask;
    FrameRect rect;  // the client area, frame-local
    u32 current;
    u32 max;
    const char16_t* text;  // null when there is no text to show
};

i32 CtlProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
u32 CtlProgressGetMax(FrameId frameId);
void CtlProgressSetRate(FrameId frameId, float incrementsPerSecond);

// Taller than wide.
bool CtlProgressRectIsVertical(const FrameRect& rect);
// A quarter turn of a vertical rectangle into the horizontal one that the fill is computed in.
void CtlProgressRectRotate(FrameRect* rect);
// Gives each model the quarter turn back (its transform 0).
void CtlProgressRotateModels(u32 count, const HGrModel* models);

// Scroll bars: a range of integer positions with a page, shown as two arrows, a track and a
// thumb as long as the page. The bar never moves by itself: every action of the user is
// reported to the parent (a line, a page, or a proposed position) and the parent sets the
// position. A smooth scroll eases the position towards a target over a quarter second.
// Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,   // positions grow to the right; else downwards
    CTL_SCROLL_STYLE_REVERSED = 0x4000,     // positions grow the other way
    CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000,  // no track and no thumb
};

enum : u32 {
    CTL_SCROLL_MSG_GET_ARROW_SIZE = FRAME_MSG_EX,  // lparam: float[2] {thickness, arrow length}, zeroed
    CTL_SCROLL_MSG_GET_PART = 71,                  // lparam: u32*
    CTL_SCROLL_MSG_GET_PAGE = 72,                  // lparam: u32*
    CTL_SCROLL_MSG_GET_POS = 73,                   // lparam: i32*
    CTL_SCROLL_MSG_GET_RANGE = 74,                 // lparam: CtlScrollRange*
    CTL_SCROLL_MSG_SMOOTH_SCROLL = 75,             // wparam: distance (i32)
    CTL_SCROLL_MSG_SHOW_RANGE = 76,                // wparam: const CtlScrollRange*
    CTL_SCROLL_MSG_SET_PAGE = 77,                  // wparam: page (0 gives 1)
    CTL_SCROLL_MSG_SET_POS = 78,                   // wparam: position (i32)
    CTL_SCROLL_MSG_SET_RANGE = 79,                 // wparam: const CtlScrollRange*
};

enum : u32 {
    CTL_SCROLL_NOTIFY_LINE_FORWARD = FRAME_NOTIFY_EX,
    CTL_SCROLL_NOTIFY_LINE_BACK = 7,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 9,
    CTL_SCROLL_NOTIFY_POS = 10,  // data: the proposed position
};

// The active part.
enum : u32 {
    CTL_SCROLL_PART_NONE = 0,
    CTL_SCROLL_PART_ARROW_FORWARD = 1,
    CTL_SCROLL_PART_ARROW_BACK = 2,
    CTL_SCROLL_PART_PAGE_FORWARD = 3,
    CTL_SCROLL_PART_PAGE_BACK = 4,
    CTL_SCROLL_PART_THUMB = 5,
};

struct CtlScrollRange {
    i32 min, max;
};

i32 CtlScrollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range);
// Whether the page is smaller than the range.
bool CtlScrollIsNeeded(FrameId frameId);

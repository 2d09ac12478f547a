// Scroll views: a page frame that may be larger than the view, shown through a clipping
// viewport, with an optional header above it and scroll bars that appear when the page does not
// fit. The bars' notifications and the mouse wheel scroll smoothly; every control message below
// the view's own (which count down from 0x7fffffff) goes on to the page, and the parent hears
// when the page's size changed. Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000,      // a page lower than the viewport sits at its bottom
    CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000,       // a page narrower than the viewport sits at its right
    CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000,  // horizontal scrolling, the bar at the bottom
    CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000,   // vertical scrolling, the bar at the left
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000,  // vertical scrolling, the bar at the right
    CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000,    // horizontal scrolling, the bar at the top
    CTL_VIEW_STYLE_ALWAYS_SHOW_BARS = 0x80000, // enabled bars are shown even when the page fits
};

enum : u32 {
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,     // wparam: 0 or 1
    CTL_VIEW_MSG_SET_POS_Y = 0x7ffffff4,       // wparam: position
    CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5,        // wparam: const CtlViewPage*
    CTL_VIEW_MSG_SET_STEP = 0x7ffffff6,        // wparam: units of a line and a wheel notch
    CTL_VIEW_MSG_SET_POS_X = 0x7ffffff7,       // wparam: position
    CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8,      // wparam: const CtlViewPage*
    CTL_VIEW_MSG_SHOW_RECT = 0x7ffffff9,       // wparam: const FrameRect* in page coordinates
    CTL_VIEW_MSG_SET_BARS_SHOWN = 0x7ffffffa,  // wparam: 0 or 1
    CTL_VIEW_MSG_GET_SCROLL_Y = 0x7ffffffb,    // lparam: CtlViewScroll*
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,        // lparam: FrameId*
    CTL_VIEW_MSG_GET_BAR_PROC = 0x7ffffffd,    // lparam: FrameProc*, pushed on new bars; null for plain bars
    CTL_VIEW_MSG_GET_SCROLL_X = 0x7ffffffe,    // lparam: CtlViewScroll*
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,      // lparam: FrameId*
};

enum : u32 {
    CTL_VIEW_NOTIFY_CONTENT_SIZE = 0x7fffffff,  // data: const CtlViewContentSize*
};

// Child ids of the view's frames.
enum : u32 {
    CTL_VIEW_CHILD_VIEWPORT = 0,  // the page is its child 0
    CTL_VIEW_CHILD_HEADER = 1,
    CTL_VIEW_CHILD_BAR_X = 2,
    CTL_VIEW_CHILD_BAR_Y = 3,
};

// A page or header to create; the view adds FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE.
struct CtlViewPage {
    u32 style;
    FrameProc proc;
    uintptr_t createParam;
};

// The state of one bar; all 0 without that bar.
struct CtlViewScroll {
    i32 page, min, max, pos;
};

struct CtlViewContentSize {
    float oldWidth, oldHeight;
    CtlViewScroll oldX, oldY;
    float newWidth, newHeight;
    CtlViewScroll newX, newY;
};
static_assert(sizeof(CtlViewContentSize) == 80, "the content-size record is 80 bytes");

// Create parameter: a CtlViewPage*, or null for no page.
i32 CtlViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlViewShowHeader(FrameId frameId, bool show);
void CtlViewSetScrollY(FrameId frameId, i32 pos);
void CtlViewSetPage(FrameId frameId, const CtlViewPage* page);
void CtlViewSetStep(FrameId frameId, i32 units);
void CtlViewSetScrollX(FrameId frameId, i32 pos);
void CtlViewSetHeader(FrameId frameId, const CtlViewPage* header);
void CtlViewShowRect(FrameId frameId, const FrameRect& rect);
void CtlViewSetBarsShown(FrameId frameId, bool shown);
void CtlViewGetScrollY(FrameId frameId, CtlViewScroll* scroll);
FrameId CtlViewGetPage(FrameId frameId);

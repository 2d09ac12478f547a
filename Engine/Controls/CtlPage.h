// Pages: a set of child frames, one shown at a time, and a row of tab buttons, one per page;
// clicking a tab shows its page. A page's code (0 or more) is its child id and its tab's child
// id is ~code. A control stacked above can give the tabs and pages a class of their own and
// change the tab metrics by answering CTLPAGE_MSG_GET_METRICS. Event thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : u32 {
    CTLPAGE_STYLE_SINGLE_PAGE = 0x2000,  // fewer than two tabs: no tabs, the page fills the control
    CTLPAGE_STYLE_FIT_HEIGHT = 0x8000,   // measured as high as the shown page
    CTLPAGE_STYLE_FIT_WIDTH = 0x10000,   // measured as wide as the shown page
    CTLPAGE_STYLE_WRAP_TABS = 0x20000,   // tabs wrap into rows instead of shrinking
};

enum : u32 {
    CTLPAGE_MSG_ADD_PAGE = FRAME_MSG_EX,  // wparam: const CtlPageNewPage*; lparam: FrameId* or null
    CTLPAGE_MSG_DISABLE_PAGE = 71,        // wparam: page code
    CTLPAGE_MSG_ENABLE_PAGE = 72,         // wparam: page code
    CTLPAGE_MSG_GET_SHOWN = 73,           // lparam: u32*, the shown page's code (-1: none)
    CTLPAGE_MSG_GET_PAGE_FRAME = 74,      // wparam: page code; lparam: FrameId*
    CTLPAGE_MSG_GET_PAGE_CODE = 75,       // wparam: tab code; lparam: u32*
    CTLPAGE_MSG_IS_PAGE_ENABLED = 76,     // wparam: page code; lparam: u32*
    CTLPAGE_MSG_SHOW_PAGE = 77,           // wparam: page code; no notification
    CTLPAGE_MSG_GET_METRICS = 78,         // wparam: the single state; lparam: CtlPageMetrics*, zeroed
};

enum : u32 {
    CTLPAGE_NOTIFY_SELECT = FRAME_NOTIFY_EX,  // the player showed another page; data: its code
    CTLPAGE_NOTIFY_PAGE = 7,                  // a page told its parent; data: const CtlPageNotice*
};

struct CtlPageNewPage {
    const char16_t* caption;  // coded string of the tab
    u32 style;
    u32 code;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlPageMetrics {
    FrameProc pageClass;  // added to every page (null: none)
    FrameProc tabClass;   // added to every tab (null: none)
    float leftInset;      // before the first tab
    float gap;            // after each tab
    float pageInset;      // between the tab rows and the pages
    float rowHeight;
    float minTabWidth;
};

struct CtlPageNotice {
    u32 pageCode;
    u32 notifyId;
    uintptr_t data;
};

i32 CtlPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// True for the child ids of tabs (negative).
inline bool CtlPageIsBtnCode(u32 code) {
    return (i32)code < 0;
}

FrameId CtlPageAddPage(FrameId frameId, const char16_t* caption, u32 style, u32 code, FrameProc proc,
                       uintptr_t createParam);
FrameId CtlPageGetPageFrame(FrameId frameId, u32 pageCode);
u32 CtlPageGetPageCode(FrameId frameId, u32 btnCode);
bool CtlPageIsPageEnabled(FrameId frameId, u32 pageCode);

// The widths of tabs that must share one row (the rule of the pages' layout, for its users and
// tests): each measured width capped by one limit found so that the row fits the room, never
// below the minimum. With no room left the limit is 0 and every tab gets the minimum width.
float CtlPageTabLimit(const float* measured, u32 count, float room, float gap);

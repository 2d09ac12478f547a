// Buttons: push buttons, check boxes and radio buttons with a coded caption, an optional image
// of an image list, a mnemonic taken from the caption ("_S" makes S and Alt+S click), default
// and cancel keys, and a flashing caption. Clicks and check changes are told to the parent. The
// caption and the check box are drawn through messages the button sends itself, so that a
// procedure stacked above it can give it its own looks. Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_BTN_STYLE_CANCEL = 0x2000,            // Escape clicks it, before the focus frame
    CTL_BTN_STYLE_DEFAULT_PRIORITY = 0x4000,  // Enter clicks it before the focus frame; Space after
    CTL_BTN_STYLE_CHECKBOX = 0x8000,
    CTL_BTN_STYLE_CLICK_ON_PRESS = 0x10000,
    CTL_BTN_STYLE_NO_CHECK_MARK = 0x20000,
    CTL_BTN_STYLE_RADIO = 0x40000,
    CTL_BTN_STYLE_GROUP = 0x80000,  // this radio button starts a new group
    CTL_BTN_STYLE_WIDTH_3 = 0x100000,  // measured at least 3, 4.5 or 6 times as wide as high
    CTL_BTN_STYLE_WIDTH_4_5 = 0x200000,
    CTL_BTN_STYLE_WIDTH_6 = 0x300000,
    CTL_BTN_STYLE_WIDTH_MASK = 0x300000,
    CTL_BTN_STYLE_DEFAULT = 0x400000,  // Enter and Space click it after the focus frame
};

enum : u32 {
    CTL_BTN_MSG_CLICK = FRAME_MSG_EX,    // clicks unless pushed
    CTL_BTN_MSG_SET_CHECKED = 71,        // wparam: 0 or 1; no notification
    CTL_BTN_MSG_GET_CHECKED = 72,        // lparam: u32*
    CTL_BTN_MSG_GET_PUSHED = 73,         // lparam: u32*
    CTL_BTN_MSG_SET_IMAGE_INDEX = 74,    // wparam: index
    CTL_BTN_MSG_SET_IMAGE_LIST = 75,     // wparam: HFrameImageList or null; the button keeps its own reference
    CTL_BTN_MSG_SET_TEXT = 76,           // wparam: coded string
    CTL_BTN_MSG_SET_FLASH = 77,          // wparam: const float* period in seconds, or null to stop
    CTL_BTN_MSG_SET_LITERAL_TEXT = 78,   // wparam: plain text
    CTL_BTN_MSG_DRAW_TEXT = 79,          // wparam: const FrameTextMessage*; options bit 0: flash phase
    CTL_BTN_MSG_GET_CHECK_METRICS = 80,  // lparam: CtlBtnCheckMetrics*, zeroed by the sender
};

enum : u32 {
    CTL_BTN_NOTIFY_CLICKED = FRAME_NOTIFY_EX,
    CTL_BTN_NOTIFY_CHECKED = 7,    // before CLICKED
    CTL_BTN_NOTIFY_UNCHECKED = 8,  // before CLICKED
};

// lparam of CTL_BTN_MSG_GET_CHECK_METRICS.
struct CtlBtnCheckMetrics {
    float boxHeight, boxWidth, gap;
};

// Paint kind that a check box part is requested with (FramePaintRect, layer 4).
constexpr u32 CTL_BTN_PAINT_CHECK = 1;

// Create parameter: the caption as a coded string, or null.
i32 CtlBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlBtnSetText(FrameId frameId, const char16_t* codedText);
void CtlBtnSetLiteralText(FrameId frameId, const char16_t* text);

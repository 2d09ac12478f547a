// A toggle button whose look its owner paints: a class the owner adds answers FRAME_MSG_PAINT
// for the kinds below (its layer in the record's value, the icon value in its flags). A press
// of the left button turns it on or off and tells the parent (7 on, 6 off). With style 0x1000
// it takes no mouse input and draws no face. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_PAINT_TOGGLE_STYLE_NO_INPUT = 0x1000,
};

// Paint kinds.
enum : u32 {
    UI_CTL_PAINT_TOGGLE_FACE_ACTIVE = 1,
    UI_CTL_PAINT_TOGGLE_FACE = 2,
    UI_CTL_PAINT_TOGGLE_HIGHLIGHT = 3,
    UI_CTL_PAINT_TOGGLE_ICON_ACTIVE = 4,
    UI_CTL_PAINT_TOGGLE_ICON = 5,
};

enum : u32 {
    UI_CTL_PAINT_TOGGLE_MSG_SET_HIGHLIGHT = FRAME_MSG_EX,  // wparam: 0 or 1
    UI_CTL_PAINT_TOGGLE_MSG_SET_ICON = 71,                 // wparam: the icon value
    UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE = 72,               // wparam: 0 or 1; no notification
};

enum : u32 {
    UI_CTL_PAINT_TOGGLE_NOTIFY_OFF = FRAME_NOTIFY_EX,
    UI_CTL_PAINT_TOGGLE_NOTIFY_ON = 7,
};

constexpr float UI_CTL_PAINT_TOGGLE_SIZE = 24;

// create parameter: const u32* (the icon value), or null.
i32 UiCtlPaintToggleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The one-line statistic of the attribute and title windows (a name at the left, a value at the
// right on the game's panel), and the small pieces that stand beside it: the value text, the
// "+" button of the guild windows and the caption text. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_STAT_CHILD_NAME = 0,
    UI_CTL_STAT_CHILD_VALUE = 1,
};

enum : u32 {
    UI_CTL_STAT_MSG_SET_NAME = 70,    // wparam: coded name
    UI_CTL_STAT_MSG_SET_TEXT = 71,    // wparam: coded text
    UI_CTL_STAT_MSG_SET_NUMBER = 72,  // wparam: the number (i32)
};

// The texts of a number: text 4 with the number, text 5 with the magnitude of a negative one.
enum : u32 {
    UI_CTL_STAT_TEXT_NUMBER = 4,
    UI_CTL_STAT_TEXT_NEGATIVE = 5,
};

constexpr u32 UI_CTL_STAT_NAME_COLOR = 0xFFFFEAB8, UI_CTL_STAT_VALUE_COLOR = 0xFFF0F0F0;
// The narrowest a value is measured.
constexpr float UI_CTL_STAT_VALUE_MIN_WIDTH = 23;

// The stat line; create parameter: none.
i32 UiCtlStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The stat line's value: a static text on the game's panel, 2 units lower at the bottom.
i32 UiCtlStatValueProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A game button captioned "+", 16 units wider than its caption needs.
i32 UiCtlPlusBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A static text in caption text style 3; create parameter: its coded text.
i32 UiCtlCaptionTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The coded text a stat line shows for a number.
const char16_t* UiCtlStatNumberText(i32 number);

// The hide-interface button: a check box on the game's button look. Checked, it waits one
// second, then counts ten seconds down in its caption and hides the interface and the cursor;
// any key press, mouse press or mouse move shows them again and starts the wait anew. Unchecking
// or destroying it shows a hidden interface again. One exists at a time: a second one destroys
// the first. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Its caption; the countdown adds a space (text 8) and the minutes and seconds (text 1130).
enum : u32 {
    UI_CTL_HIDE_UI_TEXT_CAPTION = 50513,
    UI_CTL_HIDE_UI_TEXT_SPACE = 8,
    UI_CTL_HIDE_UI_TEXT_TIME = 1130,
};

constexpr float UI_CTL_HIDE_UI_DELAY_SECONDS = 1.0f, UI_CTL_HIDE_UI_COUNTDOWN_SECONDS = 10.0f;

// Create parameter: none. Check it (a click, or CTL_BTN_MSG_SET_CHECKED with 1) to start.
i32 UiCtlHideUiProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The caption with seconds left on the countdown: "<caption> mm:ss", the seconds rounded up;
// the caption alone for none.
const char16_t* UiCtlHideUiCaption(u32 secondsLeft);

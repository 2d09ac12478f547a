// The reconnect dialog: after a lost connection, or a login that finds the account's character
// still in a game, the UiGame frame offers to go back in: an icon, the message, Yes and No, and,
// when delayed, a countdown of three seconds before Yes can be pressed. Yes notifies the parent
// 6, No 7. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Create record: {delayed, message text id}.
struct UiReconnectParams {
    u32 delayed;
    u32 textId;
};

enum : u32 {
    UI_RECONNECT_ICON = 0,
    UI_RECONNECT_MESSAGE = 1,
    UI_RECONNECT_TIMER = 2,
    UI_RECONNECT_YES = 3,
    UI_RECONNECT_NO = 4,
};

constexpr float UI_RECONNECT_DELAY = 3;

i32 UiReconnectFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The clock text of a count: text 1130 with the minutes and seconds of |floor(clock)|, two
// digits each.
const char16_t* UiReconnectClockText(float clock);

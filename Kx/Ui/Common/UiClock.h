// The clock of the game view ("StClock"): the local or the server time, by the value preference
// PREF_VALUE_CLOCK_MODE (1 local, 2 server, anything else none), in the user locale's clock
// style, renewed every second. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CLOCK_CHILD_TEXT = 0;
// The clock flags (CONST_CLOCK_*) of the user locale's time format.
u32 UiClockFlags();
i32 UiClockProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

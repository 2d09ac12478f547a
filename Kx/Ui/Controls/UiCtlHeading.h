// The game's heading text: the engine's static text in the heading text style. Create
// parameter: the coded text, or null. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CTL_HEADING_TEXT_STYLE = 8;

i32 UiCtlHeadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// A caption on a bar: the engine's static text in white, in the caption's font and text style,
// over the caption bar art. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CTL_CAPTION_FONT_FLAGS = 16, UI_CTL_CAPTION_TEXT_STYLE = 8;
// The layer the bar is drawn in, below the text's.
constexpr u32 UI_CTL_CAPTION_BAR_LAYER = 2;

i32 UiCtlCaptionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

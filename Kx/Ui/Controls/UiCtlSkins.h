// The game's looks of the engine's slider, list, page control and static text: classes pushed
// on (or naming) the engine's controls that draw their parts with the game's art and colours.
// The scroll bar's look is UiCtlScrollProc, the selectable text's UiCtlSelectableProc. Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The slider: track and thumb, enabled or not; the track 16 thick, the thumb 32 square.
i32 UiCtlSliderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The list: the selected row's highlight, the game's bar and margins, texts in the game's colours.
i32 UiCtlListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The page control and the classes it gives its pages and tabs.
i32 UiCtlPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlPageBodyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlPageTabProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A label: text style 8; with style 0x20000 half a line of room above and below.
i32 UiCtlLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    UI_CTL_LABEL_STYLE_SPACED = 0x20000,
};
constexpr u32 UI_CTL_LABEL_TEXT_STYLE = 8;
// The tab's margins, selected or not (left, bottom, right, top), and the page body's.
inline constexpr float UI_CTL_TAB_BORDER_SELECTED[4] = {16, 4, 16, 12};
inline constexpr float UI_CTL_TAB_BORDER[4] = {16, 2, 16, 14};
inline constexpr float UI_CTL_PAGE_BODY_BORDER[4] = {8, 8, 8, 12};

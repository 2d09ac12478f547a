// The game's look of the input method's candidate and reading windows (the engine's, which the
// game's edit box names for its input method): both on the game's panel, the candidate window
// with the game's paging buttons, rows, scroll bar and page counter. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The panel class word both windows stand on.
constexpr u32 UI_CTL_IME_PANEL = 0x04;
// The candidate buttons' margins, and how far they move while pushed (left, bottom, right, top).
inline constexpr float UI_CTL_IME_BTN_BORDER = 10, UI_CTL_IME_PAGE_BORDER = 4;
inline constexpr float UI_CTL_IME_PUSH_OFFSET[4] = {2, -2, -2, 2};

i32 UiCtlImeCandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlImeReadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The candidate window's parts.
i32 UiCtlImeCandBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlImeCandNextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlImeCandPrevProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlImeCandItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlImeCandLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The face of a candidate button: pushed, else under the pointer, else none (0).
u32 UiCtlImeCandBtnFace(bool pushed, bool hovered);

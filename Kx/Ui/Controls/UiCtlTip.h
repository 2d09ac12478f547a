// The game's tip box look: a static text that draws the tip box's border art, optionally over a
// background colour, with an optional close button in its top right corner. Tooltips take it as
// their base (UiTip), and the game's windows add it to texts and slot frames.
//
// The class word (the frame's style, or the parameter it is added with) holds bit 0x01 (close
// button) and, when it is at least 0x1000000, the ARGB colour of the background. Control message
// 0x7FFFFFFF {word} gives the frame a new class word. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_TIP_CLOSE = 0x01,
    UI_CTL_TIP_COLORED = 0x1000000,  // class words from here up are ARGB colours
};
constexpr u32 UI_CTL_TIP_MSG_SET_WORD = 0x7FFFFFFF;
constexpr u32 UI_CTL_TIP_HIT_CLOSE = 2;

// The art: the box's two faces, nine parts in 64 x 64 each (plain: a dark box of its own;
// framed: only the border, over the class word's colour), and the close button's faces (normal,
// hovered, pressed; 16 x 16 in art of 64 x 32).
constexpr u32 UI_CTL_TIP_ART_PLAIN = 144537, UI_CTL_TIP_ART_FRAMED = 144539, UI_CTL_TIP_ART_CLOSE = 144541;

i32 UiCtlTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The client border (left, bottom, right, top) of a box with or without a close button.
void UiCtlTipBorder(bool closeButton, float border[4]);
// Whether a point of the frame (from its bottom left corner, in a frame of width w and height h)
// lies on the close button: 16 x 16, 4 units in from the top right corner.
bool UiCtlTipOnClose(float x, float y, float w, float h);
// The close button's face: 0 normal, 1 hovered, 2 hovered and pressed.
u32 UiCtlTipCloseImage(bool hovered, bool pressed);

// The placement frame that interface customisation lays over each movable element of the HUD:
// it stands where its element (a sibling) stands, draws its outline, name and, with the keyboard
// focus, its eight sizing handles, and lets the player drag it by the body, size it by a handle or
// nudge it with the arrow keys a screen pixel at a time. The element follows, and its window
// preference stores where it ended; a double click on the body puts back the placement it had
// when the frame was made. An element with no size yet is followed once it has one. Shown and
// hidden with the customise page, destroyed when customisation ends. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Create parameter: a pointer to this record.
struct UiCtlPlaceCreate {
    u32 targetChildId;  // the element: a child of the placement frame's parent
    u32 windowPref;     // the element's window preference
};

// An element with this style is never anchored to its parent's centre.
constexpr u32 UI_CTL_PLACE_TARGET_STYLE_NO_CENTER = 0x800;

// Outline colours: with the keyboard focus, under the mouse, otherwise; the name's colour.
constexpr u32 UI_CTL_PLACE_COLOR_FOCUS = 0xFFFFFF00, UI_CTL_PLACE_COLOR_HOVER = 0xFFFFFFFF,
              UI_CTL_PLACE_COLOR = 0xFFC8C8C8, UI_CTL_PLACE_NAME_COLOR = 0xFFFFFF00;
// The handles are boxes of this size centred on their points.
constexpr float UI_CTL_PLACE_HANDLE_SIZE = 8;

i32 UiCtlPlaceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The non-client part of a point (frame-local, y up) of a w x h frame: a sizing handle
// (FRAME_HIT_RESIZE_FIRST..LAST) when the point lies in one's box, else the body
// (FRAME_HIT_CAPTION) inside the frame, else 0.
u32 UiCtlPlaceHitPart(float x, float y, float w, float h);
// Where the element stands for a placement frame at (x, y) of size (w, h) being dragged by that
// part, when the element measures (mw, mh): the handles on the left keep its right edge, those at
// the top keep its bottom edge, the others its left and top edges.
FrameVec2 UiCtlPlaceTargetPosition(u32 dragPart, FrameVec2 position, FrameVec2 size, FrameVec2 measured);

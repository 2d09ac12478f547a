// An animated selection band round a frame: a class stacked on the frame (FrameAddClass) that
// runs a band image round the inside of the frame's rectangle on a frame timer, drawn in the
// frame's top layer. Frames whose style has UI_CTL_ANIM_SELECTION_STYLE_SLOW get a slower,
// narrower band. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_ANIM_SELECTION_STYLE_SLOW = 0x1000,
};
constexpr u32 UI_CTL_ANIM_SELECTION_TIMER = 0x414E4D53;  // the class's frame timer
constexpr float UI_CTL_ANIM_SELECTION_PERIOD = 0.01666f;
constexpr u32 UI_CTL_ANIM_SELECTION_LAYER = 9;

// The band's speed (rounds of the rectangle per second) and width (a fraction of the frame's
// width across the sides, of its height across the top and bottom).
struct UiCtlAnimSelectionBand {
    float speed, width;
};
constexpr UiCtlAnimSelectionBand UI_CTL_ANIM_SELECTION_NORMAL{0.5f, 0.130f};
constexpr UiCtlAnimSelectionBand UI_CTL_ANIM_SELECTION_SLOW{0.2f, 0.052f};

// The band's model in the unit rectangle: two strips of ten vertices (five stations: the four
// corners from the bottom left anticlockwise, and the first again), the outer from the edge to
// the band's middle line, the inner from there to its inner edge; u runs 0 to 1 in quarters
// along the stations, v from 0 at the edge to 1 at the inner edge.
struct UiCtlAnimSelectionVertex {
    float x, y, z, u, v;
};
constexpr u32 UI_CTL_ANIM_SELECTION_VERTICES = 20, UI_CTL_ANIM_SELECTION_INDICES = 48;
void UiCtlAnimSelectionGeometry(float width, UiCtlAnimSelectionVertex vertices[UI_CTL_ANIM_SELECTION_VERTICES],
                                u16 indices[UI_CTL_ANIM_SELECTION_INDICES]);

i32 UiCtlAnimSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Sliders: an integer value in a range, chosen by dragging a thumb along a track, clicking the
// track (the thumb then walks towards the click) or the arrow keys. The value is kept as a
// fraction of the track and reported in whole steps; the parent hears when the left button goes
// down, when the value changes and when the button is released. The thumb is a model moved by a
// translation, not rebuilt. A range whose maximum is not above its minimum holds the minimum and
// moves nothing. Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_SLIDER_STYLE_VERTICAL = 0x2000,  // the value grows upwards; else to the right
};

enum : u32 {
    CTL_SLIDER_MSG_SET_RANGE = FRAME_MSG_EX,  // wparam: const CtlSliderRange*
    CTL_SLIDER_MSG_SET_VALUE = 71,            // wparam: value within the range; no notification
    CTL_SLIDER_MSG_GET_VALUE = 72,            // lparam: i32*
    CTL_SLIDER_MSG_GET_METRICS = 73,          // lparam: CtlSliderMetrics*
};

enum : u32 {
    CTL_SLIDER_NOTIFY_PRESSED = FRAME_NOTIFY_EX,  // the left button went down on the slider
    CTL_SLIDER_NOTIFY_CHANGED = 7,                // data: the new value
    CTL_SLIDER_NOTIFY_RELEASED = 8,               // data: the final value
};

// Paint kinds of the parts (FramePaintRect): the track on layer 4, the thumb on layer 5.
enum : u32 {
    CTL_SLIDER_PAINT_TRACK = 1,
    CTL_SLIDER_PAINT_THUMB = 2,
};

struct CtlSliderRange {
    i32 min, max;
};

struct CtlSliderMetrics {
    float trackThickness, thumbHeight, thumbWidth;
};

// Create parameter: a CtlSliderRange*, or null for {0, 0}.
i32 CtlSliderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CtlSliderGetValue(FrameId frameId);

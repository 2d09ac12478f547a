// The frame system's start and end on the event thread, and its passes: the update pass
// smooths the elapsed time and broadcasts FRAME_MSG_UPDATE; the render pass runs timers,
// layout, content and the drawing of the frame tree. The event handlers call these; tests and
// tools may call them directly.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDevice.h"

// Binds the device to the event thread, registers the frame system's event handlers and
// creates the root frame; capturing starts when a recording is replayed and a "Capture"
// folder exists.
void FrameInitialize(HGrDevice device);
void FrameShutdown();
bool FrameIsInitialized();

// The smoothed seconds of the update (0 or less: neither pass runs this frame).
f32 FrameUpdatePass(u32 milliseconds);
// endFrame: the render event's end-of-frame record.
void FrameRenderPass(void* endFrame);
void FrameOnWindowSize(u32 width, u32 height);
// source 0: the IMM32 side.
void FrameOnImeStatus(u32 source, u32 status, u32 language);
void FramePassGetSmoothing(f32* average, f32* carry, f32* smoothed);
// The device the render pass draws on (FrameInitialize sets it; a tool or test without an
// event context may set it alone).
void FramePassSetDevice(HGrDevice device);

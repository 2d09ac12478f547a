// The game view's performance line (its child "Perf", made with the perf option): a line of
// figures refreshed every second (the frame rate and draw figures of the graphics core, the
// busier message traffic counter) and a graph of the sound system's statistics sampled at every
// rendered frame. Every performance frame shares the one graph and the one refresh timer, made
// with the first frame and gone with the last. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrPerf.h"

i32 GmPerfProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The one-second refresh (an event timer): the line built again and given to every frame.
void GmPerfRefresh(const EvtHeader* header, const void* payload);
// The shared graph while a performance frame lives, else null.
HGrPerfGraph GmPerfGetGraph();

// The line: three numbers.
constexpr u32 GM_PERF_TEXT = 1115;
// The graph's series, in the order of the sound statistics they sample.
constexpr u32 GM_PERF_SERIES = 5;

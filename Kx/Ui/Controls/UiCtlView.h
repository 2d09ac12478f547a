// The game's scroll view: the engine's scroll view whose bars wear the game's scroll bar
// (UiCtlScrollProc). Created as a view, or pushed as a class on an engine view (the game's
// message box gives it to its text). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 UiCtlViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The same view whose bars wear another scroll bar's class (a window drawing its own, as the
// books do); a procedure answers with it by passing every message here.
i32 UiCtlViewProcWithBars(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, FrameProc barProc);

// The skill image's capture effect (its child 2): three spinning, shrinking quads of one effect
// texture over the icon, faded in and out over 3 seconds; the frame then destroys itself.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr float GM_CTL_SK_CAPTURE_SECONDS = 3.0f;
constexpr u32 GM_CTL_SK_CAPTURE_TEXTURE = 85012;

// The effect's opacity (0..255) after `elapsed` seconds: in over the first tenth, out over the
// last.
u32 GmCtlSkCaptureAlpha(float elapsed);

i32 GmCtlSkCaptureProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

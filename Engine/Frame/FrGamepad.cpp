// Gamepad routing and gamepad focus navigation.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

namespace {

CFrame* s_focus = nullptr;

}  // namespace

void FrameGamepadOnState(CFrame*, u32, u32) {}

void FrameGamepadRelease(CFrame* f) {
    f->gamepad.m_receiverLink.Unlink();
    if (f == s_focus)
        FrameGamepadEndNavigation();
}

void FrameGamepadEndNavigation() {
    s_focus = nullptr;
}

CFrame* FrameGamepadGetFocus() {
    return s_focus;
}

void FrameGamepadOnEvent(const EvtHeader*, const void*) {}

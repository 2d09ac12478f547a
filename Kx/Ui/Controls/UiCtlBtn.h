// The game's button look over the engine's button: image faces by state (the tab faces with
// class bit 1), a hover highlight, the check box images, white captions (grey when disabled or
// in the flash's dim phase) and its check box metrics. Faces and their margins are drawn only
// for buttons whose style has UI_CTL_BTN_STYLE_FACE. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_BTN_STYLE_FACE = 0x20000,    // image faces and their margins
    UI_CTL_BTN_CLASS_TAB = 0x01,        // class bit: the tab faces
};

i32 UiCtlBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The check box image: 0 clear, 1 clear and pushed, 2 checked, 3 checked and pushed, 4 disabled
// and checked, 5 disabled and clear.
u32 UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed);
// The face art of a button: the tab faces (disabled, active, normal) with class bit 1, else
// active or not by default or not, or the disabled face.
u32 UiCtlBtnFaceArt(bool tab, bool enabled, bool active, bool isDefault);

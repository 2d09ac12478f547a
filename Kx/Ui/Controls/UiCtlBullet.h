// The bullet before a line of the game's lists: a dot, filled while its line is done (control
// message 74 with 1) and hollow otherwise. An image-list control of the engine's on the
// bullet's two images. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_BULLET_MSG_SET_FILLED = 74,  // wparam: 1 filled, 0 hollow
};

// Its images, 13 x 13: filled, hollow.
constexpr u32 UI_CTL_BULLET_IMAGES = 2, UI_CTL_BULLET_IMAGE_FILLED = 0, UI_CTL_BULLET_IMAGE_HOLLOW = 1;

i32 UiCtlBulletProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

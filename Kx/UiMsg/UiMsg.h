// The UI message ids (0x10000000 up), one enumerator per row of Kx/UiMsg/UiMsgIds.inc, which
// says how to add one and what each payload is.
#pragma once

#include "Base/Rtl/Types.h"

// The first UI message id: a frame's messages from here up are UI messages.
constexpr u32 UI_MSG_BASE = 0x10000000;

enum : u32 {
#define UI_MSG(value, name) name = value,
#include "Kx/UiMsg/UiMsgIds.inc"
#undef UI_MSG
};

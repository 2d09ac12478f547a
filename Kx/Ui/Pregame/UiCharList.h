// The character select page while the select screen is not built: the account's characters as
// texts, one a row, and the list logged ("Character list: N: names"). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 UiCharListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Message boxes for the platform layer and the installer. With a display the text is shown
// in a plain window with its buttons; without one (or with no window system installed) the
// text goes to stderr and the log and the default answer is given.
#pragma once

#include "Base/Rtl/Types.h"

enum OsMessageBoxType : u32 {
    OS_MB_OK = 0,
    OS_MB_OKCANCEL = 1,
};

enum OsMessageBoxAnswer : int {
    OS_MB_ANSWER_OK = 1,
    OS_MB_ANSWER_CANCEL = 2,
};

// The parent is a host window handle or null. Enter answers OK, Escape and a close request
// Cancel (OK for an OK-only box).
int OsMessageBox(void* parent, const char* text, const char* caption, u32 type);

// Tests: every box is handed to the hook, whose answer is returned; null removes it.
using OsMessageBoxHook = int (*)(void* param, const char* text, const char* caption, u32 type);
void OsMessageBoxSetHook(OsMessageBoxHook hook, void* param);

// The root frame "Root": the title-bar buttons, the UiGame frame, cursors, the hotkeys of the
// performance display, hiding the interface, screenshots and the alternate language, web pages
// with their warning, the per-frame housekeeping and the display-mode preferences that follow
// the window. Event thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// Children of the root.
enum : u32 {
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_QUIT = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_EXIT = 3,
    UI_ROOT_CHILD_RESTORE = 4,
    UI_ROOT_CHILD_MIN = 5,
    UI_ROOT_CHILD_RATING = 6,
    UI_ROOT_CHILD_URL_WARNING = 8,
    UI_ROOT_CHILD_OFFER = 9,
};

i32 UiRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The class the root adds to itself for the options window and the quit dialog (UiRootClass.cpp).
i32 UiRootClassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The root frame, 0 when none exists.
FrameId UiRootGet();
// Whether hotkey 41 has the performance display shown.
bool UiRootIsPerfShown();
// Gives an address to the system browser (minimising a full-screen window first); only http
// and https addresses are opened, others are declined (UI_MSG_URL_DECLINED) and logged.
void UiRootLaunchUrl(const char* url);

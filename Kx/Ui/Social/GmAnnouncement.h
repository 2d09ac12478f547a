// The announcement dialog: the game view's floating dialog "Announcement", one marked-up text
// the game received for the player, scrolling inside a game scroll view. The game view opens it
// (replacing one still open) with the message's payload, whose first word is the coded text.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_ANNOUNCEMENT_CHILD_VIEW = 0,  // its page is the text
};

// Create parameter: a pointer to the payload's words (the first the coded text).
i32 GmAnnouncementProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

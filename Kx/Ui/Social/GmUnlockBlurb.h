// The unlock blurb: an item of the game view's "UnlockBlurb" queue that tells the player of
// something new (a hero, an item, a map or a skill): a title, the thing's name, its description
// and its picture. It shows when the queue makes it the active item and its reading time is
// known, copies one line to the chat log, and fades out after at least six seconds; a click
// takes it away. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmView.h"

enum : u32 {
    GM_UNLOCK_CHILD_IMAGE = 0,
    GM_UNLOCK_CHILD_DOLL = 1,
    GM_UNLOCK_CHILD_SKILL = 2,
    GM_UNLOCK_CHILD_MAP = 3,
    GM_UNLOCK_CHILD_TITLE = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};

// Create parameter: const UnlockBlurbMsg* (the game view's), read at creation only.
i32 GmUnlockBlurbProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

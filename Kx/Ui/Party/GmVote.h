// The vote dialog (the game view's floating dialog "Vote"): the reason for a vote against a
// player of the party, remembered in the vote preference, and the vote sent with it. Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The reasons: 0..5; the leech reason is voted on only where the create record allows it.
constexpr u32 GM_VOTE_REASONS = 6, GM_VOTE_REASON_LEECH = 3;
// The dialog's picture: the second of the message dialogs' three icons (64 x 64 in 256 x 64).
constexpr u32 GM_VOTE_ART = 144535;

// Create record: whether leeching may be voted on, and the voted player's name (copied).
struct GmVoteCreate {
    u32 leechAllowed;
    const char16_t* name;
};

i32 GmVoteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

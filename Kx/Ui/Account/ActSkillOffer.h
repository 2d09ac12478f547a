// The concise skill text offer: the game root opens it after login while the account's offer
// flag is set. It shows one skill's description in both forms; the player's choice becomes the
// concise-description preference, and the offer is not made again. Event thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// The skill whose description is shown.
constexpr u32 ACT_SKILL_OFFER_SKILL = 345;

enum : u32 {
    ACT_SKILL_OFFER_CHILD_KEEP_CONCISE = 0,  // button: concise descriptions
    ACT_SKILL_OFFER_CHILD_KEEP_FULL = 1,     // button: full descriptions
    ACT_SKILL_OFFER_CHILD_QUESTION = 2,
    ACT_SKILL_OFFER_CHILD_CONCISE = 3,  // the name and the concise description
    ACT_SKILL_OFFER_CHILD_FULL = 4,     // the name and the full description
};

// Raised to the parent after the choice is stored; the dialog then destroys itself.
enum : u32 {
    ACT_SKILL_OFFER_NOTIFY_CONCISE = 6,
    ACT_SKILL_OFFER_NOTIFY_FULL = 7,
};

i32 ActDlgConciseSkillTextOfferProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

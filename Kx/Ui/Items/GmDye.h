// The dye window (floating dialog DLG_DYE, created with the UI_MSG_DYE_OPEN record {dye, item}):
// four dye slots, the mix of their colours, the warning that names what is wrong with it, and the
// dye request once nothing is. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 GmDyeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// A dye slot (create parameter: its dye or 0): it takes a dye dragged from the inventory or
// another slot, gives it up to a drag, and empties itself when its dye leaves the inventory.
constexpr u32 GM_DYE_SLOT_MSG_EMPTY = 77;      // emptied without a word
constexpr u32 GM_DYE_SLOT_NOTIFY_CHANGED = 6;  // data: its dye, or 0
i32 GmDyeSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The preview (the game view's doll dressed in the mix): the mix it is told, the item it reports.
constexpr u32 GM_DYE_PREVIEW_MSG_MIX = 84;     // wparam: the mix
constexpr u32 GM_DYE_PREVIEW_NOTIFY_ITEM = 8;  // data: the item previewed, or 0

// The mix of the four slots' dyes (0 for an empty slot): every dye's colours in slot order, each
// dye's lowest first, shifted in at the low end, cut to four colours.
u32 GmDyeMix(const u32 dyes[4]);
// The text that names what is wrong with dyeing the item with the dyes (text 1: nothing).
u32 GmDyeWarning(u32 item, const u32 dyes[4]);

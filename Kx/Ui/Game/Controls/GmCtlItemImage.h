// The item image (GmUiProcs::itemImageProc): the picture of one item of the item client, a PvP
// item or a PvP unlock: its icon over a background cell, with an overlay cell for its state,
// an optional key label, two optional markers, the stack count in up to four digits and the
// item's tooltip. Inventory slots, vendor entries, the dye window, the template summary and
// the books place it, some also as the class of their drag frame. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 GM_CTL_ITEM_TYPES = 3;
enum : u32 {
    GM_CTL_ITEM_KIND_ITEM = 0,    // an item id of the item client
    GM_CTL_ITEM_KIND_PVP = 1,     // a PvP item index
    GM_CTL_ITEM_KIND_UNLOCK = 2,  // a PvP unlock index
    GM_CTL_ITEM_KIND_NONE = 3,
};
enum : u32 {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70,   // wparam: u32* out, the item id (0 none)
    GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71,  // wparam: u32* out, the stack count shown
    GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72,  // wparam: count (at most 250) or 0xFFFFFFFF, the item's own
    GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 73,  // wparam: display flags below
    GM_CTL_ITEM_IMAGE_MSG_SET_KEY = 74,    // wparam: key label code (0 none)
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,   // wparam: const uintptr_t[3] {extra word, id, kind}
    GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 76,   // wparam: const float[2] measured width and height
};
// Display flags.
enum : u32 {
    GM_CTL_ITEM_IMAGE_NO_BACKGROUND = 0x1,
    GM_CTL_ITEM_IMAGE_NO_BACKGROUND_2 = 0x2,
    GM_CTL_ITEM_IMAGE_CELL_3 = 0x4,
    GM_CTL_ITEM_IMAGE_DIMMED = 0x8,
    GM_CTL_ITEM_IMAGE_COUNT = 0x20,
    GM_CTL_ITEM_IMAGE_MARKER_A = 0x40,
    GM_CTL_ITEM_IMAGE_MARKER_B = 0x80,
    GM_CTL_ITEM_IMAGE_TIP_BESIDE = 0x100,
    GM_CTL_ITEM_IMAGE_FIXED_ICON = 0x200,
    GM_CTL_ITEM_IMAGE_NO_TIP = 0x400,
    GM_CTL_ITEM_IMAGE_OVERLAY_1 = 0x800,
    GM_CTL_ITEM_IMAGE_BACKGROUND_2 = 0x1000,
};
constexpr u32 GM_CTL_ITEM_STACK_SIZE_MAX = 250;
constexpr u32 GM_CTL_ITEM_COUNT_SHOWN_MAX = 9999;
// The preference flag of the inventory's rarity colours.
constexpr u32 GM_CTL_ITEM_PREF_RARITY = 88;

// Create record (optional): display flags, extra word, item id, kind.
struct GmCtlItemImageCreate {
    u32 flags, extra, itemId, kind;
};

i32 GmCtlItemImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The drawing's rules --------------------------------------------------------------------
// The background cell (2, 3 or 0) and the overlay cell (3, 2, 1 or 0) of the display flags.
u32 GmCtlItemImageBackgroundCell(u32 flags);
u32 GmCtlItemImageOverlayCell(u32 flags);
// The key label's cell of a code; -1 for a code without a label.
i32 GmCtlItemImageKeyCell(u32 code);
// The digits a stack count shows, most significant first (none for 0 and 1); a count past
// 9999 (a server's) shows 9999. Answers how many.
u32 GmCtlItemImageDigits(u32 count, u32 digits[4]);
// The background's colour in cell 0 for an item's (or PvP item's) flags with the rarity
// preference on; white otherwise.
u32 GmCtlItemImageRarityTint(u32 itemFlags);

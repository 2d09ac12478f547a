// The item windows' own art, which the content builder draws: the slot backgrounds (20 cells of
// 52 x 64 in a 260 x 256 sheet, five to a row), the coins (platinum and gold, 32 x 32 side by side)
// and the drag cursors (32 x 32 each, the hot spot at 7, 14). The grab hand, the arrow and the
// refused overlay are the shell's and the other windows' art; their files are named here too.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    ITEM_ART_SLOTS = 157728,
    ITEM_ART_COINS = 122674,
    ITEM_CURSOR_GRAB = 134684,          // the hand over a filled slot or draggable coins
    ITEM_CURSOR_ACCEPT = 9075,          // dragging over a place that takes the item
    ITEM_CURSOR_REFUSE = 8957,          // ... over one that does not: the arrow,
    ITEM_CURSOR_FILE_REFUSE = 89820,    // with this cursor file blended over it
    ITEM_CURSOR_TARGET = 9085,          // a targeting drag (upgrade, dye, tool, use on) over a slot
    ITEM_CURSOR_SALVAGE_PLAIN = 265534, // a salvage kit over an item it takes plainly
    ITEM_CURSOR_SALVAGE = 111825,       // a salvage kit over another, and the upgrade's texture
    ITEM_CURSOR_DYE = 9079,             // the dye's texture, tinted by its colour
    ITEM_CURSOR_APPLY = 152353,         // an applying tool's texture
};

// The coins' images.
enum : u32 { ITEM_COIN_PLATINUM = 0, ITEM_COIN_GOLD = 1 };

// Cells of the slot backgrounds: the equipment slots' empty looks (head, chest, hands, legs,
// feet, weapon, off hand, costume head and body), the bag bar's bag kinds, an open bag, a plain
// slot, a filled equipment slot and the cape placeholder without and with a guild.
enum : u32 {
    ITEM_SLOT_CELL_HEAD = 0,
    ITEM_SLOT_CELL_CHEST = 1,
    ITEM_SLOT_CELL_HANDS = 2,
    ITEM_SLOT_CELL_LEGS = 3,
    ITEM_SLOT_CELL_FEET = 5,
    ITEM_SLOT_CELL_WEAPON = 6,
    ITEM_SLOT_CELL_OFFHAND = 7,
    ITEM_SLOT_CELL_COSTUME_HEAD = 9,
    ITEM_SLOT_CELL_PACK = 10,
    ITEM_SLOT_CELL_BAG = 11,
    ITEM_SLOT_CELL_POUCH = 12,
    ITEM_SLOT_CELL_OPEN_BAG = 13,
    ITEM_SLOT_CELL_COSTUME_BODY = 14,
    ITEM_SLOT_CELL_PLAIN = 15,
    ITEM_SLOT_CELL_ITEM = 16,
    ITEM_SLOT_CELL_CAPE = 17,
    ITEM_SLOT_CELL_CAPE_GUILD = 18,
    ITEM_SLOT_CELLS = 20,
};
inline constexpr u32 ITEM_SLOT_CELL_W = 52, ITEM_SLOT_CELL_H = 64, ITEM_SLOT_COLUMNS = 5;

struct ItemUiArtFile {
    u32 fileId, width, height;
};

// The files the builder draws for these windows.
inline constexpr ItemUiArtFile ITEM_UI_ART_FILES[] = {
    {ITEM_ART_SLOTS, ITEM_SLOT_CELL_W * ITEM_SLOT_COLUMNS, ITEM_SLOT_CELL_H * ITEM_SLOT_CELLS / ITEM_SLOT_COLUMNS},
    {ITEM_ART_COINS, 64, 32},
    {ITEM_CURSOR_ACCEPT, 32, 32},
    {ITEM_CURSOR_TARGET, 32, 32},
    {ITEM_CURSOR_SALVAGE_PLAIN, 32, 32},
    {ITEM_CURSOR_SALVAGE, 32, 32},
    {ITEM_CURSOR_DYE, 32, 32},
    {ITEM_CURSOR_APPLY, 32, 32},
};

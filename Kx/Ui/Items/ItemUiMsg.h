// What the item windows say to the game view and to each other: the payloads of their UI
// messages (ids in Kx/UiMsg/UiMsgIds.inc; the words go by address in wparam with their count in
// lparam, FrameBroadcastWords), the drag types of their drags, and the notifications the
// inventory window raises to the view. The view reads a payload as its record:
//
//   case UI_MSG_ITEM_MOVE: {
//       const auto& move = *(const ItemUiMove*)wparam;  // lparam == ITEM_UI_WORDS(ItemUiMove)
//       ...
#pragma once

#include <cstdint>

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"

#define ITEM_UI_WORDS(T) (sizeof(T) / sizeof(uintptr_t))

// UI_MSG_ITEM_MOVE: move the item there; with the split flag the view first asks how many
// (GmItemSplitProc) and moves that many.
struct ItemUiMove {
    uintptr_t item;
    uintptr_t bagSlot;
    uintptr_t slot;  // 255: any free slot of the bag
    uintptr_t split;
};
// UI_MSG_ITEM_EQUIP: equip the item on the agent (GmItemEquipOnAgent).
struct ItemUiEquip {
    uintptr_t item;
    uintptr_t agent;
};
// UI_MSG_INVENTORY_GET_AGENT: the word the sender preset with the controlled character; the
// equipment panel writes the agent it shows.
struct ItemUiGetAgent {
    uintptr_t* agent;
};
// UI_MSG_ITEM_TOOL_TARGET: a salvage kit was dropped on the target.
struct ItemUiToolTarget {
    uintptr_t target;
    uintptr_t tool;
};
// UI_MSG_DYE_OPEN: open the dye window with the dye in its first slot and the item to dye; the
// view gives the record to the window as its create parameter.
struct ItemUiDyeOpen {
    uintptr_t dye;
    uintptr_t target;
};
// UI_MSG_ITEM_UPGRADE: put the component into the target (word 0 is not read).
struct ItemUiUpgrade {
    uintptr_t unused;
    uintptr_t kind;
    uintptr_t target;
    uintptr_t component;
};

// Drag types of the frame system's drag protocol that the item windows start and take.
enum : u32 {
    DRAG_TYPE_DYE_SLOT = 2,  // a dye dragged out of a dye window's slot
    DRAG_TYPE_GOLD = 3,
    DRAG_TYPE_ACCOUNT_GOLD = 4,
    DRAG_TYPE_ITEM = 5,
    DRAG_TYPE_BAG = 6,
    DRAG_TYPE_TRADE_ITEM = 7,
    DRAG_TYPE_UPGRADE = 11,
    DRAG_TYPE_DYE = 12,
    DRAG_TYPE_APPLY = 13,
    DRAG_TYPE_SALVAGE = 14,
    DRAG_TYPE_USE_ON = 15,
};

// Notifications of the inventory window (DLG_INVENTORY) to the game view.
enum : u32 {
    INV_NOTIFY_BAG_OPENED = 6,        // data: the bag slot
    INV_NOTIFY_CLOSE_AGGREGATE = 7,   // close the aggregate window
    INV_NOTIFY_AGGREGATE_OPEN = 8,    // data: address of a u32 the view sets when it is open
    INV_NOTIFY_TOGGLE_EQUIP_SET = 9,  // DLG_INV_EQUIP_SET
    INV_NOTIFY_TOGGLE_PVP_ITEM = 10,  // DLG_PVP_ITEM_CREATE
};

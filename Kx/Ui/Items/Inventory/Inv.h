// The inventory: the window (floating dialog DLG_INVENTORY), its bag bar and bag pages, the trash
// button, and the inventory slot, the one control through which every item of the inventory
// windows is shown, picked up, dropped and used on another item. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// ---- The inventory window (InvProc, floating dialog DLG_INVENTORY) -------------------------
// It raises INV_NOTIFY_* (Kx/Ui/Items/ItemUiMsg.h) to the game view.
enum : u32 {
    INV_MSG_AGGREGATE_OPENED = 70,
    INV_MSG_AGGREGATE_CLOSED = 71,
    INV_MSG_SHOW_BAG = 72,    // wparam: the bag slot (not while the aggregate window is open)
    INV_MSG_TOGGLE_BAG = 73,  // wparam: the bag slot (not while the aggregate window is open)
};
constexpr u32 INV_ACCEPT_ACCOUNT_GOLD = 5;  // a drag of stored gold over the window
i32 InvProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The inventory slot (InvSlotProc) ---------------------------------------------------
// It stands on the item image control (the game view's), which draws the item, its count and
// its state: messages 73..76 go on to it; 77..83 are the slot's own.
enum : u32 {
    INV_SLOT_MSG_TARGET_DRAG = 77,  // wparam: const InvSlotTargetDrag*: the item starts a targeting drag
    INV_SLOT_MSG_BACKGROUND = 78,   // wparam: background image (15: none)
    INV_SLOT_MSG_EQUIP_MASK = 79,   // wparam: the equipment slots the slot stands for
    INV_SLOT_MSG_FLAGS = 80,        // wparam: INV_SLOT_*
    INV_SLOT_MSG_KEY = 81,          // wparam: the key index of the label shown on the image
    INV_SLOT_MSG_ITEM = 82,         // wparam: the item shown (0: empty)
    INV_SLOT_MSG_DIM = 83,          // wparam: shown dimmed (offered in a trade)
};
// Messages of the item image control the slot sends on: the look word, the key label, the item.
enum : u32 {
    ITEM_IMAGE_MSG_LOOK = 73,
    ITEM_IMAGE_MSG_KEY = 74,
    ITEM_IMAGE_MSG_ITEM = 75,  // wparam: const uintptr_t[3] {0, item, 0}
};
struct InvSlotTargetDrag {
    u32 dragType;
    void* texture;  // HGrTexture of the cursor, or null; the slot keeps its own reference
};
enum : u32 {
    INV_SLOT_EMPTY_BAG = 0x1,      // takes a bag item whose bag is empty
    INV_SLOT_FULL_BAG = 0x2,       // takes a bag item whose bag holds items
    INV_SLOT_ITEM = 0x4,           // takes an item
    INV_SLOT_UNUSABLE = 0x8,       // look 6
    INV_SLOT_EQUIP_SET = 0x20,     // look 0x40
    INV_SLOT_LISTED = 0x40,        // look 0x80
    INV_SLOT_WEAPON = 0x80,        // look 0x100
    INV_SLOT_LOCKED = 0x100,       // not dragged out; as equipment slot it takes nothing
    INV_SLOT_NO_EQUIPPED = 0x200,  // while filled it refuses equipped items
    INV_SLOT_HIGHLIGHT = 0x400,    // look 0x800
    INV_SLOT_LOOK_20 = 0x800,      // look 0x20
    INV_SLOT_DRAGGING = 0x1000,    // set by the slot while its item is dragged
};
constexpr u32 INV_SLOT_BACKGROUND_NONE = 15;
// Notifications to the parent.
enum : u32 {
    INV_SLOT_NOTIFY_CLICK = 7,         // data: const FrameVec2* in the parent's units
    INV_SLOT_NOTIFY_DOUBLE_CLICK = 8,  // data: const FrameVec2*
    INV_SLOT_NOTIFY_HOVER = 9,         // data: the slot's item
    INV_SLOT_NOTIFY_DROP = 10,         // data: const InvSlotDrop*
    INV_SLOT_NOTIFY_EQUIP = 11,        // data: the item dropped as equipment
    INV_SLOT_NOTIFY_DRAG_ENDED = 12,   // a drag that started from the slot ended
};
struct InvSlotDrop {
    u32 item;
    u32 split;
};
i32 InvSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The upgrade sound of a component's class and kind.
u32 InvSlotUpgradeSound(u32 upgradeClass, u32 kind);

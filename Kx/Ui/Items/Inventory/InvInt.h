// What the inventory's windows share inside their folder: the bag page's messages, styles and
// notifications, the key actions of the bags, and the targeting cursors.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 InvBagProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 InvBagsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 InvTrashProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 InvEquipmentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 InvVisibilityStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Equipment panel: the agent it shows (message), and its notifications.
constexpr u32 INV_EQUIPMENT_MSG_SHOW = 70;  // wparam: the agent
enum : u32 {
    INV_EQUIPMENT_NOTIFY_EQUIP_SETS = 6,
    INV_EQUIPMENT_NOTIFY_PVP = 7,
};
// The option a visibility toggle (0 cape, 1 headgear, 2 and 3 the costumes) shows for the
// character's visibility bits: the first whose bits match within the toggle's; 7 when none.
u32 InvVisibilityState(u32 toggle, u32 bits);

// Bag page: styles, its drop message ({item, split} into any slot) and its notifications.
enum : u32 {
    INV_BAG_STYLE_NO_TITLE = 0x1000,
    INV_BAG_STYLE_WIDE = 0x2000,        // as many columns as fit, at least five
    INV_BAG_STYLE_CONTINUOUS = 0x4000,  // one of several bags shown as one run of slots
};
constexpr u32 INV_BAG_MSG_DROP = 70;  // wparam: const InvSlotDrop*
enum : u32 {
    INV_BAG_NOTIFY_DRAG_ENDED = 6,
    INV_BAG_NOTIFY_RESIZED = 7,
};

// Bag bar: the open bag's button (message), and its notifications.
constexpr u32 INV_BAGS_MSG_OPEN = 70;  // wparam: the open bag slot (21: none)
enum : u32 {
    INV_BAGS_NOTIFY_CLICK = 6,  // data: the bag slot
    INV_BAGS_NOTIFY_HOVER = 7,  // data: the bag slot
};

// Key actions 178..181 open bag slots 0..3.
constexpr u32 INV_KEY_ACTION_BAG0 = 178, INV_BAG_KEYS = 4;

// The cursor texture of a targeting drag (a new handle, or null when the file gives none).
void* InvCursorTexture(u32 fileId);

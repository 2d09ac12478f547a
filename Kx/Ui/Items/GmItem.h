// The item actions every window dealing with items shares (which inventory belongs to which
// agent, equipping, moving whole, split or out of the equipment), the item split dialog and the
// item tooltips. The actions never change local state: each checks what it can, plays its UI
// sound and sends one request through the character or item client; the result comes back as
// the item client's UI messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 EQUIP_MASK_ALL = 0x1FF;
constexpr u32 ITEM_SLOT_ANY = 255;  // any free slot of the target bag

// Sounds of the actions (content files).
constexpr u32 ITEM_SOUND_EQUIP = 91608, ITEM_SOUND_UNEQUIP = 91625;

// Whether an equip mask touches an armour slot (2..8) or a weapon slot (0, 1); a bit outside
// EQUIP_MASK_ALL is asserted.
bool GmItemEquipMaskHasArmor(u32 equipMask);
bool GmItemEquipMaskHasWeapon(u32 equipMask);
// The agent an inventory belongs to (the controlled character for the player's, else the
// active hero's), 0 when none; the inventory of an agent, 0 when the agent is neither.
u32 GmItemGetInventoryAgent(u32 inventoryId);
u32 GmItemGetAgentInventory(u32 agentId);
// Equips the item on the controlled character or on an active hero (another agent is
// asserted).
void GmItemEquipOnAgent(u32 itemId, u32 agentId);
// Moves `quantity` of the item into the bag slot (0..20) and slot (ITEM_SLOT_ANY: any free
// one): a placed bag that still holds items is refused; an empty placed bag moves as a bag; a
// whole stack moves, a part of it splits off; an equipped item goes back to the bag from its
// agent's equipment. The item must be known and the quantity non-zero (asserted).
void GmItemMoveItem(u32 itemId, u32 quantity, u32 bagSlot, u32 slot);
// Takes the equipment slot's item of the controlled character or an active hero into the bag
// slot and slot (another agent is asserted).
void GmItemUnequipToBag(u32 agentId, u32 equipSlot, u32 bagSlot, u32 slot);

// Whether the player may dye the item: a known item, not flagged undyeable, no dye itself,
// carried by the controlled character.
bool GmDyeCanDye(u32 itemId);

// ---- The item split dialog ----------------------------------------------------------------
// Created by its caller with GmItemSplitProc and a GmItemSplitParam (read during creation),
// with the game dialog class added after it. OK notifies the parent ITEM_SPLIT_NOTIFY_CHOSEN
// with a GmItemSplitChoice and destroys the dialog; Cancel destroys it; it destroys itself,
// without a word, when its item leaves its bag slot. It never sends a request.
struct GmItemSplitParam {
    u32 itemId;                  // a stack of two or more (asserted)
    const char16_t* okText;      // coded caption of the confirm button
    const char16_t* promptText;  // coded prompt above the count
};
struct GmItemSplitChoice {
    u32 itemId;
    u32 count;
};
struct GmItemSplitSlot {
    u32 bagSlot;
    u32 slot;
};
enum : u32 {
    ITEM_SPLIT_MSG_GET_SLOT = 70,  // lparam: GmItemSplitSlot* (asserted)
    ITEM_SPLIT_MSG_SET_SLOT = 71,  // wparam: const GmItemSplitSlot*: where the caller moves the count
};
constexpr u32 ITEM_SPLIT_NOTIFY_CHOSEN = 6;  // data: const GmItemSplitChoice*
i32 GmItemSplitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Item tooltips ------------------------------------------------------------------------
// Tooltip procedures for FrameSetTooltip, each with its record as the create parameter: an item
// (with tooltip style GM_TIP_OWNER its requirements are judged against the agent carrying it),
// a PvP item, an unlock item, an item with a value for the item client, two items compared, an
// item sold in lots, an element.
constexpr u32 GM_TIP_OWNER = 0x1000;
struct GmTipItemParam {
    u32 itemId;
    u32 nameFlags;
};
struct GmTipItemTypedParam {
    u32 itemId;
    u32 value;
    u32 nameFlags;
};
struct GmTipItemCompareParam {
    u32 firstItemId;
    u32 secondItemId;
    u32 nameFlags;
};
struct GmTipItemLotParam {
    u32 itemId;
    u32 lotSize;  // non-zero (asserted)
    u32 nameFlags;
};
i32 GmTipItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmTipItemTypedProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmTipItemCompareProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmTipItemLotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

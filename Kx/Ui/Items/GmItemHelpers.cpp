// The shared item actions: inventories and their agents, equipping, and moving an item whole,
// split or out of the equipment.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"

namespace {

// Turns an item and a target into the one request that fits. The actions compare the agent with
// the controlled character, whose requests carry no agent id, and otherwise use the hero form,
// which does. GmItemMoveItem is the widest path: loose items go straight to the item client, while
// equipped ones are traced from inventory to agent and handed to GmItemUnequipToBag.
constexpr u32 EQUIP_MASK_WEAPON = 0x3, EQUIP_MASK_ARMOR = 0x1FC;
constexpr u32 ITEM_FLAG_NOT_DYEABLE = 0x200;
constexpr u32 ITEM_TYPE_DYE = 10;

u32 ControlledAgent() {
    return GmProcs().charGetControlledAgent();
}

}  // namespace

// The two masks split the nine slots without overlap, but one item mask may touch both: 0x6 has
// bits 1 and 2, so both tests are true.
bool GmItemEquipMaskHasArmor(u32 equipMask) {
    ASSERTMSG(!(equipMask & ~EQUIP_MASK_ALL), "!(equipMask & ~EQUIP_MASK_ALL)");
    return (equipMask & EQUIP_MASK_ARMOR) != 0;
}

bool GmItemEquipMaskHasWeapon(u32 equipMask) {
    ASSERTMSG(!(equipMask & ~EQUIP_MASK_ALL), "!(equipMask & ~EQUIP_MASK_ALL)");
    return (equipMask & EQUIP_MASK_WEAPON) != 0;
}

u32 GmItemGetInventoryAgent(u32 inventoryId) {
    ASSERTMSG(inventoryId, "inventoryId");
    if (inventoryId == ItemCliGetInventoryId())
        return ControlledAgent();
    // CharCliHeroEnum moves this cursor along; it must start at 0, and a null hero ends the walk.
    u32 index = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&index)) {
        if (hero->inventoryId == inventoryId)
            return hero->agent;
    }
    return 0;
}

u32 GmItemGetAgentInventory(u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    if (agentId == ControlledAgent())
        return ItemCliGetInventoryId();
    const CharCliHeroActive* hero = CharCliHeroFindByAgent(agentId);
    return hero ? hero->inventoryId : 0;
}

void GmItemEquipOnAgent(u32 itemId, u32 agentId) {
    ASSERTMSG(itemId, "itemId");
    ASSERTMSG(agentId, "agentId");
    // The sound accompanies the request, not its result.
    GmProcs().uiSoundPlay(ITEM_SOUND_EQUIP);
    if (agentId == ControlledAgent()) {
        CharCliSend2f(itemId);
        return;
    }
    ASSERTMSG(CharCliHeroFindByAgent(agentId), "hero");
    CharCliSend30(agentId, itemId);
}

void GmItemUnequipToBag(u32 agentId, u32 equipSlot, u32 bagSlot, u32 slot) {
    ASSERTMSG(agentId, "agentId");
    GmProcs().uiSoundPlay(ITEM_SOUND_UNEQUIP);
    // The unequip requests take a bag id, while the move and split requests in GmItemMoveItem take
    // the bag slot itself.
    const u32 bagId = ItemCliGetBagId((i32)bagSlot);
    if (agentId == ControlledAgent()) {
        CharCliSend4e(equipSlot, bagId, slot);
        return;
    }
    ASSERTMSG(CharCliHeroFindByAgent(agentId), "hero");
    CharCliSend4f(agentId, equipSlot, bagId, slot);
}

void GmItemMoveItem(u32 itemId, u32 quantity, u32 bagSlot, u32 slot) {
    ASSERTMSG(itemId, "sourceItemId");
    ASSERTMSG(ItemCliValidate(itemId), "ItemCliValidate(sourceItemId)");
    ASSERTMSG(quantity, "quantity");
    ASSERTMSG(bagSlot < ITEM_BAG_SLOTS, "targetBagSlot < ITEM_BAG_SLOTS");
    u32 placedAt = 0, held = 0;
    ItemCliGetProvidedBag(itemId, &placedAt, &held);
    const bool placedBag = placedAt != ITEM_BAG_SLOT_NONE;
    // A bag in place with items inside is left alone, with no sound or request.
    if (placedBag && held)
        return;
    const u32 equipSlot = ItemCliGetEquipSlot(itemId);
    const u32 stack = ItemCliGetQuantity(itemId);
    // An equip slot at or beyond ITEM_EQUIP_SLOTS means the item is not worn. The bag test comes
    // first because a placed bag needs its own request. For a stack of 10, quantity 10 moves it
    // and quantity 4 splits it.
    if (equipSlot >= ITEM_EQUIP_SLOTS) {
        if (placedBag)
            ItemCliSendMoveBag(itemId, bagSlot, slot);
        else if (quantity == stack)
            ItemCliSendMove(itemId, (i32)bagSlot, slot);
        else
            ItemCliSendSplit(itemId, quantity, (i32)bagSlot, slot);
        return;
    }
    // The unequip requests carry no quantity, so a worn item can only move whole.
    ASSERTMSG(quantity == stack, "quantity == ItemCliGetQuantity(sourceItemId)");
    const u32 inventoryId = ItemCliGetOwnerInventory(itemId);
    ASSERTMSG(inventoryId, "inventoryId");
    // Who wears the item is the server's word: an owner that is no agent we know (a hero gone
    // from the party) leaves the item where it is.
    const u32 agentId = GmItemGetInventoryAgent(inventoryId);
    if (!agentId) {
        LogMsg(2, "Item %u: equipped in inventory %u, which belongs to no known agent; not moved", itemId,
               inventoryId);
        return;
    }
    GmItemUnequipToBag(agentId, equipSlot, bagSlot, slot);
}

bool GmDyeCanDye(u32 itemId) {
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    if (!data || (data->flags & ITEM_FLAG_NOT_DYEABLE) || data->type == ITEM_TYPE_DYE)
        return false;
    const u32 inventoryId = ItemCliGetOwnerInventory(itemId);
    // An item without an owner inventory skips the lookup, which asserts a non-zero id.
    const u32 agent = inventoryId ? GmItemGetInventoryAgent(inventoryId) : 0;
    // The agent must be non-zero before the comparison, or "no owner" would equal "no controlled
    // character". Items carried by heroes fail here.
    return agent && agent == ControlledAgent();
}

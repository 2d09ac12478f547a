// Inventories, bags, equipment, weapon sets, the held bundle and gold, kept in step with the
// server's messages. Every operation checks what the message names before it changes anything;
// what cannot be is logged and left. The links between items, bags and inventories are cleared
// from both ends whenever one of them goes, so none is left pointing at a freed record.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Item/ItemCliInt.h"

namespace ItemClient {

namespace {

constexpr u32 ITEM_TYPE_BUNDLE_HELD = 6;

// Logs the reason with up to two numbers and returns false, so a caller can report and fail in a
// single return statement.
bool Refuse(const char* what, u32 a = 0, u32 b = 0) {
    LogMsg(2, "Item client: refused (%s) %u %u", what, a, b);
    return false;
}

// Gives the index in an inventory's bag array. Basic and storage bags use the slot from the
// message if it is in range; the two AUX types have a fixed place whatever slot is passed.
// Equipment falls to the default because an inventory holds that bag in bagEquip, not in the
// array.
u32 BagSlotOf(u32 type, u32 slot) {
    switch (type) {
        case ITEM_BAG_TYPE_BASIC:
        case ITEM_BAG_TYPE_STORAGE:
            return slot < ITEM_BAG_SLOTS ? slot : ITEM_BAG_SLOT_NONE;
        case ITEM_BAG_TYPE_AUX6:
            return 6;
        case ITEM_BAG_TYPE_AUX5:
            return 5;
        default:
            return ITEM_BAG_SLOT_NONE;
    }
}

// Bags of these types announce their contents with the added and removed messages. Equipment is
// missing here because AddTo and RemoveFrom handle it in a branch of its own.
bool ShowsItems(u32 type) {
    return type == ITEM_BAG_TYPE_BASIC || type == ITEM_BAG_TYPE_AUX6 || type == ITEM_BAG_TYPE_STORAGE ||
           type == ITEM_BAG_TYPE_AUX5;
}

// The type alone does not decide it: a detached equipment bag keeps its type but is no longer the
// inventory's bagEquip, so its items must not affect hands or weapon sets.
bool IsEquipment(const CInventory* inv, const CBag* bag) {
    return bag->type == ITEM_BAG_TYPE_EQUIP && inv && inv->bagEquip == bag;
}

// Null covers an absent equipment bag, a slot past its end and an empty slot alike, so callers
// need no size check of their own.
CItem* EquipAt(const CInventory* inv, u32 slot) {
    const CBag* eq = inv->bagEquip;
    return eq && slot < eq->slots.size() ? eq->slots[slot] : nullptr;
}

// Repeats the equipped message for a hand whose own item did not move but whose active state may
// have changed, because the other hand or the bundle did.
void HandsRefresh(CInventory* inv, u32 slot) {
    if (CItem* item = EquipAt(inv, slot))
        Broadcast(UI_MSG_ITEM_EQUIPPED, {inv->id, item->id, slot, ActiveInEquipment(inv, item)});
    // A held bundle takes the place of the weapon, so it is announced for slot 0 as active, after
    // the real weapon there has been announced as inactive.
    if (slot == 0 && inv->bundle && inv->bundle->data.type == ITEM_TYPE_BUNDLE_HELD)
        Broadcast(UI_MSG_ITEM_EQUIPPED, {inv->id, inv->bundle->id, 0, 1});
}

// An item's bit of a set follows whether it holds either place of the set; one that changes is
// told. (Bits are recomputed rather than flipped, so that an item moving from one hand of a set
// to the other keeps its bit.)
void SetBitFollow(CInventory* inv, u32 set, CItem* item) {
    if (!item)
        return;
    // Reads the set as it stands now, so the caller must have written the new place first. Bit n
    // of the mask stands for set n: an item with mask 0x1 that enters set 1 gets 0x1 | 0x2 = 0x3,
    // and leaving set 1 gives 0x1 again.
    const bool in = inv->sets[set][0] == item || inv->sets[set][1] == item;
    const u8 mask = in ? (u8)(item->setMask | (1u << set)) : (u8)(item->setMask & ~(1u << set));
    if (mask == item->setMask)
        return;
    item->setMask = mask;
    Broadcast(UI_MSG_ITEM_SET_MASK, {inv->id, item->id, mask});
}

// Either item may be null, which empties that place. Places that already hold the wanted item are
// skipped, but the change message goes out even when nothing differed.
void WeaponSetWrite(CInventory* inv, u32 set, CItem* weapon, CItem* offHand) {
    if (inv->notPlayer)
        return;
    CItem* want[2] = {weapon, offHand};
    for (u32 p = 0; p < 2; ++p) {
        CItem* old = inv->sets[set][p];
        if (old == want[p])
            continue;
        // The place is overwritten before the bits are worked out, since SetBitFollow looks at the
        // set's contents and not at its arguments to decide membership.
        inv->sets[set][p] = want[p];
        SetBitFollow(inv, set, old);
        SetBitFollow(inv, set, want[p]);
    }
    Broadcast(UI_MSG_ITEM_WEAPON_SET_CHANGED, {inv->id, set});
}

// Copies equipment slots 0 and 1 into the active weapon set, so that the set follows what the
// player really wears. Other inventories than the current player's are left alone.
void ActiveSetFromEquipment(CInventory* inv) {
    if (inv != Ctx()->player || inv->notPlayer)
        return;
    // Both slots are indexed below, so a missing or too small equipment bag has to stop here.
    if (!inv->bagEquip || inv->bagEquip->slots.size() < 2) {
        LogMsg(2, "Item client: equipment bag of inventory %u has fewer than two slots", inv->id);
        return;
    }
    WeaponSetWrite(inv, inv->activeSet, inv->bagEquip->slots[0], inv->bagEquip->slots[1]);
}

// Clears the item from the sets its mask names. Class 0 empties place 0 of a set and class 1
// empties place 1, while the other hand's item is passed back unchanged; items of a higher class
// are ignored.
void LeaveWeaponSets(CInventory* inv, CItem* item) {
    if (!inv || inv->notPlayer)
        return;
    const u32 cls = ItemTypeGetClass(item->data.type);
    if (cls > 1)
        return;
    const u32 mask = item->setMask & ITEM_EQUIP_SET_MASK;
    for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(mask & (1u << set)))
            continue;
        if (cls == 0)
            WeaponSetWrite(inv, set, nullptr, inv->sets[set][1]);
        else
            WeaponSetWrite(inv, set, inv->sets[set][0], nullptr);
    }
}

// Puts the item into an empty slot of the bag (checked by the caller).
void AddTo(CInventory* inv, CBag* bag, u32 slot, CItem* item) {
    // Slot, count, flag and back links are all set before the first broadcast, so a receiver that
    // looks the item up finds it already in place. The inventory must not be null, as the messages
    // name its id.
    bag->slots[slot] = item;
    ++bag->count;
    item->internalFlags |= ITEM_INTERNAL_INVENTORY;
    item->containerBag = bag;
    item->slot = (u8)slot;
    const bool equipment = IsEquipment(inv, bag);
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        // An equipment bag that is not the inventory's bagEquip still reports the item, but as
        // inactive.
        Broadcast(UI_MSG_ITEM_EQUIPPED, {inv->id, item->id, slot, equipment && ActiveInEquipment(inv, item)});
        // The two hands depend on each other: putting a two-handed weapon in slot 0 turns the item
        // in slot 1 inactive, so 1 - 0 = 1 is announced again.
        if (equipment && slot < 2)
            HandsRefresh(inv, 1 - slot);
    } else if (ShowsItems(bag->type)) {
        Broadcast(UI_MSG_ITEM_ADDED, {inv->id, item->id, bag->bagSlot, slot});
    }
    if (equipment && slot < 2)
        ActiveSetFromEquipment(inv);
}

// Takes the item out of its bag (which holds it: checked by the caller).
void RemoveFrom(CInventory* inv, CItem* item) {
    // Bag and slot are kept in locals because the item's own fields are cleared below, while the
    // messages still have to name where it was.
    CBag* bag = item->containerBag;
    const u32 slot = item->slot;
    bag->slots[slot] = nullptr;
    --bag->count;
    item->internalFlags &= (u8)~ITEM_INTERNAL_INVENTORY;
    item->containerBag = nullptr;
    item->slot = 0;
    const bool equipment = IsEquipment(inv, bag);
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        // Leaving equipment sends two messages, unequipped and then removed, with the other hand
        // refreshed between them. By then the slot is empty, so EquipAt no longer finds the item
        // and an off-hand item may become active again.
        Broadcast(UI_MSG_ITEM_UNEQUIPPED, {inv->id, item->id, slot});
        if (equipment && slot < 2)
            HandsRefresh(inv, 1 - slot);
        Broadcast(UI_MSG_ITEM_REMOVED, {inv->id, item->id, bag->bagSlot, slot});
    } else if (ShowsItems(bag->type)) {
        Broadcast(UI_MSG_ITEM_REMOVED, {inv->id, item->id, bag->bagSlot, slot});
    }
    // With the slot already null, this also takes the item out of the active weapon set when the
    // inventory is the player's.
    if (equipment && slot < 2)
        ActiveSetFromEquipment(inv);
}

// The inventory a bag's broadcasts name: its owner, else the message's.
CInventory* OwnerOr(const CBag* bag, CInventory* inv) {
    return bag->inventory ? bag->inventory : inv;
}

// Takes a free index before growing the table, so its length stays at the largest number of bags
// alive together. With bags at 0, 1 and 2, releasing the one at 1 makes the next new bag take
// index 1.
CBag* NewBag() {
    Context* c = Ctx();
    CBag* bag = new CBag;
    if (!c->freeBags.empty()) {
        bag->index = c->freeBags.back();
        c->freeBags.pop_back();
        c->bags[bag->index] = bag;
    } else {
        bag->index = (u32)c->bags.size();
        c->bags.push_back(bag);
    }
    return bag;
}

// Frees the bag after cutting its links from the inventory, the bag item and the contained items.
// The items themselves survive, in no bag. Nothing is broadcast and weapon sets are not touched,
// unlike in DetachBag.
void Release(CBag* bag) {
    Context* c = Ctx();
    if (CInventory* inv = bag->inventory) {
        if (inv->bagEquip == bag)
            inv->bagEquip = nullptr;
        // The comparison matters because the place may by now belong to another bag, which must
        // neither be cleared nor counted off the storage total.
        if (bag->bagSlot < ITEM_BAG_SLOTS && inv->bag[bag->bagSlot] == bag) {
            inv->bag[bag->bagSlot] = nullptr;
            if (bag->type == ITEM_BAG_TYPE_STORAGE)
                --inv->storageCount;
        }
    }
    if (bag->bagItem && bag->bagItem->providedBag == bag)
        bag->bagItem->providedBag = nullptr;
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        item->internalFlags &= (u8)~ITEM_INTERNAL_INVENTORY;
        item->containerBag = nullptr;
        item->slot = 0;
    }
    // The entry becomes null instead of being erased, since the other bags store their own index
    // and would no longer match after a shift.
    c->bags[bag->index] = nullptr;
    c->freeBags.push_back(bag->index);
    delete bag;
}

// The bag leaves the inventory it is attached to; it keeps its items.
void DetachBag(CInventory* inv, CBag* bag) {
    if (bag->bagItem) {
        if (bag->bagItem->providedBag == bag)
            bag->bagItem->providedBag = nullptr;
        bag->bagItem = nullptr;
    }
    // Items lose the inventory flag but keep containerBag and slot, so HoldsItself stays true for
    // them while InInventory turns false. Code that moves or frees such an item relies on that
    // difference.
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        item->internalFlags &= (u8)~ITEM_INTERNAL_INVENTORY;
        if (item->setMask)
            LeaveWeaponSets(inv, item);
    }
    if (inv->bagEquip == bag) {
        inv->bagEquip = nullptr;
    } else if (bag->bagSlot < ITEM_BAG_SLOTS && inv->bag[bag->bagSlot] == bag) {
        inv->bag[bag->bagSlot] = nullptr;
        if (bag->type == ITEM_BAG_TYPE_STORAGE)
            --inv->storageCount;
    }
    // Basic bags report each item as removed and then the bag itself. bagSlot still has its old
    // value here, although the inventory's entry is already null.
    if (bag->type == ITEM_BAG_TYPE_BASIC) {
        for (u32 slot = 0; slot < bag->slots.size(); ++slot) {
            if (bag->slots[slot])
                Broadcast(UI_MSG_ITEM_REMOVED, {inv->id, bag->slots[slot]->id, bag->bagSlot, slot});
        }
        Broadcast(UI_MSG_ITEM_BAG_REMOVED, {inv->id, bag->bagSlot});
    }
    bag->inventory = nullptr;
}

void NotifyBasicAdded(CInventory* inv, CBag* bag) {
    if (bag->type != ITEM_BAG_TYPE_BASIC)
        return;
    // The bag is announced before its contents, so receivers know the bag when its items arrive.
    // An id of 0 stands for a bag without a bag item.
    Broadcast(UI_MSG_ITEM_BAG_ADDED, {inv->id, bag->bagSlot, bag->bagItem ? bag->bagItem->id : 0});
    for (u32 slot = 0; slot < bag->slots.size(); ++slot) {
        if (bag->slots[slot])
            Broadcast(UI_MSG_ITEM_ADDED, {inv->id, bag->slots[slot]->id, bag->bagSlot, slot});
    }
}

// Links item and bag in both directions. A bag the item provided before loses its bagItem, but a
// former bagItem of the new bag is not unlinked; both callers pass a bag they have just made.
void GiveBag(CItem* item, CBag* bag) {
    if (item->providedBag && item->providedBag != bag && item->providedBag->bagItem == item)
        item->providedBag->bagItem = nullptr;
    item->providedBag = bag;
    bag->bagItem = item;
}

// A target slot for an item: the bag exists, the slot lies in it and is empty (or holds the
// item itself when `self`), and the bag is the message inventory's or no one's.
bool TargetOk(CInventory* inv, CBag* bag, u32 slot, const CItem* item, bool self) {
    // The order of the tests matters: null is ruled out before the size is read, and the range is
    // checked before the slot is indexed.
    if (!bag)
        return Refuse("bag", 0, slot);
    if (slot >= bag->slots.size())
        return Refuse("slot past the bag's size", bag->bagId, slot);
    if (bag->slots[slot] && !(self && bag->slots[slot] == item))
        return Refuse("target slot occupied", bag->bagId, slot);
    if (bag->inventory && bag->inventory != inv)
        return Refuse("bag of another inventory", bag->bagId, inv->id);
    return true;
}

}  // namespace

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

// A held bundle makes both hands inactive, and a two-handed weapon in slot 0 makes slot 1
// inactive; higher slots are active whenever the item is in an inventory. The item's bag is not
// checked, so AddTo tests for equipment first.
bool ActiveInEquipment(const CInventory* inv, const CItem* item) {
    if (!item->InInventory())
        return false;
    if (item->slot == 0)
        return !inv->bundle;
    if (item->slot == 1) {
        const CItem* weapon = EquipAt(inv, 0);
        return !inv->bundle && !(weapon && (weapon->data.flags & ITEM_FLAG_TWO_HANDED));
    }
    return true;
}

CInventory* FindInventory(u32 id) {
    return Ctx()->inventories.FindU32(id);
}

// Checks the link from both ends. InInventory is a separate question: a bag item in use has the
// inventory flag without lying in a slot, and an item in a detached bag lies in a slot without the
// flag.
bool HoldsItself(const CItem* item) {
    const CBag* bag = item->containerBag;
    return bag && item->slot < bag->slots.size() && bag->slots[item->slot] == item;
}

// A linear scan, in which null entries are released indexes. Bag ids stay unique because both
// functions that make a bag release an older one with the same id first.
CBag* FindBag(u32 bagId) {
    for (CBag* bag : Ctx()->bags) {
        if (bag && bag->bagId == bagId)
            return bag;
    }
    return nullptr;
}

bool InventoryCreate(u32 id, u32 notPlayer) {
    Context* c = Ctx();
    if (FindInventory(id))
        return Refuse("!inventory", id);
    CInventory* inv = new CInventory;
    // The id must be set before Add, because the table hashes it and finds the record by it later.
    inv->id = id;
    inv->notPlayer = notPlayer ? 1 : 0;
    c->inventories.Add(inv, HashU32(&inv->id));
    if (!notPlayer)
        c->player = inv;
    return true;
}

bool InventoryDestroy(u32 id) {
    Context* c = Ctx();
    CInventory* inv = FindInventory(id);
    if (!inv)
        return Refuse("inventory", id);
    // The player pointer goes first, so that nothing done during the teardown can reach this
    // record through it.
    if (c->player == inv)
        c->player = nullptr;
    // Release clears the matching array entry itself, which is harmless here because the loop
    // works on a copy of each pointer.
    for (CBag* bag : inv->bag) {
        if (bag)
            Release(bag);
    }
    if (inv->bagEquip)
        Release(inv->bagEquip);
    // A bag can name this inventory without being in one of its places; such a bag survives, but
    // its owner pointer has to go before the record is freed.
    for (CBag* bag : c->bags) {
        if (bag && bag->inventory == inv)
            bag->inventory = nullptr;
    }
    // The items outlive the inventory, so their set bits are cleared by hand. No message is sent
    // for this.
    for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        for (CItem* item : inv->sets[set]) {
            if (item)
                item->setMask &= (u8)~(1u << set);
        }
    }
    delete inv->spec;
    c->inventories.Unlink(inv);
    delete inv;
    return true;
}

void InventoryDestroyAll() {
    // Each pass unlinks the head it was given, so the loop ends when the table is empty.
    while (CInventory* inv = Ctx()->inventories.Head())
        InventoryDestroy(inv->id);
}

void BagReleaseAll() {
    Context* c = Ctx();
    // Release only nulls entries and never resizes the table, so iterating over it meanwhile is
    // valid.
    for (CBag* bag : c->bags) {
        if (bag)
            Release(bag);
    }
    // Table and free list are emptied together: a leftover free index would point past the end of
    // the empty table the next time NewBag used it.
    c->bags.clear();
    c->freeBags.clear();
}

bool BagCreate(u32 invId, u32 type, u32 bagSlot, u32 bagId, u32 size, u32 bagItemId) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    const u32 at = BagSlotOf(type, bagSlot);
    // The old bag with this id goes before the target place is examined. If it occupied that
    // place, Release has already emptied it and no detach follows.
    if (CBag* old = FindBag(bagId))
        Release(old);
    // An equipment bag or a slot already taken is detached first.
    if (type == ITEM_BAG_TYPE_EQUIP && inv->bagEquip)
        DetachBag(inv, inv->bagEquip);
    else if (type != ITEM_BAG_TYPE_EQUIP && at < ITEM_BAG_SLOTS && inv->bag[at])
        DetachBag(inv, inv->bag[at]);
    CBag* bag = NewBag();
    bag->type = type;
    bag->bagSlot = at;
    bag->bagId = bagId;
    bag->slots.assign(size, nullptr);
    if (CItem* item = bagItemId ? Find(bagItemId) : nullptr) {
        // The bag item counts as being in the inventory although it lies in no slot; its
        // containerBag is not set here.
        item->internalFlags |= ITEM_INTERNAL_INVENTORY;
        GiveBag(item, bag);
    }
    if (type == ITEM_BAG_TYPE_EQUIP) {
        inv->bagEquip = bag;
    } else if (at >= ITEM_BAG_SLOTS) {
        return true;  // kept, attached to no inventory
    } else {
        inv->bag[at] = bag;
        if (type == ITEM_BAG_TYPE_STORAGE)
            ++inv->storageCount;
    }
    bag->inventory = inv;
    NotifyBasicAdded(inv, bag);
    return true;
}

bool BagAsBasic(u32 invId, u32 bagSlot, u32 bagId, u32 size, u32 bagItemId) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    if (bagSlot >= ITEM_BAG_SLOTS)
        return Refuse("bagSlot < ITEM_BAG_SLOTS", bagSlot);
    CItem* item = Find(bagItemId);
    if (!item || !HoldsItself(item))
        return Refuse("bag item in no bag", bagItemId);
    // The item leaves its slot before any bag is released, because the bag with the reused id may
    // be the very one it lies in, and RemoveFrom would then follow a freed pointer.
    CInventory* holder = OwnerOr(item->containerBag, inv);
    RemoveFrom(holder, item);
    if (item->setMask)
        LeaveWeaponSets(holder, item);
    if (CBag* old = FindBag(bagId))
        Release(old);
    if (inv->bag[bagSlot])
        DetachBag(inv, inv->bag[bagSlot]);
    CBag* bag = NewBag();
    bag->type = ITEM_BAG_TYPE_BASIC;
    bag->bagSlot = bagSlot;
    bag->bagId = bagId;
    bag->slots.assign(size, nullptr);
    item->internalFlags |= ITEM_INTERNAL_INVENTORY;
    GiveBag(item, bag);
    bag->inventory = inv;
    inv->bag[bagSlot] = bag;
    NotifyBasicAdded(inv, bag);
    return true;
}

bool BagDetach(u32 invId, u32 bagId) {
    CBag* bag = FindBag(bagId);
    if (!bag)
        return Refuse("bag", bagId);
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    // Requires the bag to be in this inventory's places, so a bag held by another inventory, or by
    // none, is refused.
    const bool attached = inv->bagEquip == bag || (bag->bagSlot < ITEM_BAG_SLOTS && inv->bag[bag->bagSlot] == bag);
    if (!attached)
        return Refuse("m_bag[bagSlot]", bagId, bag->bagSlot);
    DetachBag(inv, bag);
    return true;
}

bool BagTakeOff(u32 invId, u32 bagItemId, u32 targetBagId, u32 slot) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    CItem* item = Find(bagItemId);
    CBag* provided = item ? item->providedBag : nullptr;
    // The bag must sit in a basic place of this very inventory; the range test comes first because
    // bagSlot then indexes the array.
    if (!provided || provided->bagSlot > ITEM_BAG_SLOT_BASIC_LAST || inv->bag[provided->bagSlot] != provided)
        return Refuse("bag item of no basic bag slot", bagItemId);
    CBag* target = FindBag(targetBagId);
    if (target == provided)
        return Refuse("bag item into its own bag", bagItemId);
    if (!TargetOk(inv, target, slot, item, false))
        return false;
    if (HoldsItself(item))
        return Refuse("bag item already in a bag", bagItemId);
    // Detaching comes after every check, so a refusal leaves the bag worn. It also has to precede
    // AddTo: it cuts the link between item and bag, and the item then goes into the target as an
    // ordinary one.
    DetachBag(inv, provided);
    AddTo(inv, target, slot, item);
    return true;
}

bool BagResize(u32 invId, u32 bagId, u32 size) {
    CBag* bag = FindBag(bagId);
    if (!bag)
        return Refuse("bag", bagId);
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    CInventory* owner = OwnerOr(bag, inv);
    // Items in the slots about to vanish are taken out one by one while the slots still exist.
    // Going from 10 slots to 8 removes those in 8 and 9; growing skips the loop.
    for (u32 slot = size; slot < bag->slots.size(); ++slot) {
        if (CItem* item = bag->slots[slot]) {
            RemoveFrom(owner, item);
            if (item->setMask)
                LeaveWeaponSets(owner, item);
        }
    }
    bag->slots.resize(size, nullptr);
    u32 count = 0;
    for (CItem* item : bag->slots)
        count += item != nullptr;
    bag->count = count;
    Broadcast(UI_MSG_ITEM_BAG_RESIZED, {inv->id, bag->bagSlot, size});
    return true;
}

bool BagCompact(u32 invId, u32 bagId) {
    CBag* bag = FindBag(bagId);
    if (!bag)
        return Refuse("bag", bagId);
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    // Moves items towards slot 0 and keeps their order: free is the next slot to fill and never
    // passes slot. A, empty, B, empty, C becomes A, B, C, empty, empty. The count does not change,
    // but each moved item's slot must follow.
    u32 free = 0;
    for (u32 slot = 0; slot < bag->slots.size(); ++slot) {
        CItem* item = bag->slots[slot];
        if (!item)
            continue;
        if (slot != free) {
            bag->slots[free] = item;
            bag->slots[slot] = nullptr;
            item->slot = (u8)free;
        }
        ++free;
    }
    if (bag->type == ITEM_BAG_TYPE_BASIC)
        Broadcast(UI_MSG_ITEM_BAG_COMPACTED, {inv->id, bag->bagSlot});
    return true;
}

bool BagsSwap(u32 invId, u32 slot1, u32 slot2) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    if (slot1 == slot2)
        return true;
    if (slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST)
        return Refuse("swap of a slot that is not basic", slot1, slot2);
    // Either place may be empty, in which case the swap is a plain move. Each bag's bagSlot is
    // updated as well, since Release and DetachBag use it to find the entry to clear.
    CBag* b1 = inv->bag[slot1];
    CBag* b2 = inv->bag[slot2];
    inv->bag[slot2] = b1;
    inv->bag[slot1] = b2;
    if (b1)
        b1->bagSlot = slot2;
    if (b2)
        b2->bagSlot = slot1;
    Broadcast(UI_MSG_ITEM_BAGS_SWAPPED, {inv->id, slot1, slot2});
    return true;
}

bool ItemPut(u32 invId, u32 itemId, u32 bagId, u32 slot) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    CItem* item = Find(itemId);
    if (!item)
        return Refuse("item", itemId);
    if (HoldsItself(item))
        return Refuse("item already in a bag", itemId);
    CBag* bag = FindBag(bagId);
    if (!TargetOk(inv, bag, slot, item, false))
        return false;
    AddTo(inv, bag, slot, item);
    // For composite items the manifest's files are requested as soon as the item is placed.
    // Nothing is requested when the count is zero or exceeds the 64 entries of the array.
    if ((item->data.flags & ITEM_FLAG_COMPOSITE) && Procs().compositeGetManifestFiles) {
        u32 files[64];
        const u32 n = Procs().compositeGetManifestFiles(item->data.fileId, files, 64);
        if (n && n <= 64 && Procs().requestFiles)
            Procs().requestFiles(n, files, 0x10);
    }
    return true;
}

bool ItemMove(u32 invId, u32 itemId, u32 bagId, u32 slot) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    CItem* item = Find(itemId);
    if (!item)
        return Refuse("item", itemId);
    CBag* bag = FindBag(bagId);
    if (!TargetOk(inv, bag, slot, item, true))
        return false;
    // An item in no bag skips the removal, so the move then acts as a plain put. TargetOk has
    // already accepted the item's own slot, which is empty again once this has run.
    if (HoldsItself(item))
        RemoveFrom(OwnerOr(item->containerBag, inv), item);
    AddTo(inv, bag, slot, item);
    // Storage is the one target that takes an item out of its weapon sets; in other bags a set may
    // go on naming it.
    if (bag->type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inv, item);
    return true;
}

bool ItemTakeOut(u32 invId, u32 itemId) {
    CItem* item = Find(itemId);
    if (!item)
        return true;  // an unknown item is no one's business
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    // Both tests are needed: a bag item in use has the flag but no slot, and an item in a detached
    // bag has a slot but no flag.
    if (!item->InInventory() || !HoldsItself(item))
        return Refuse("item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY)", itemId);
    CInventory* owner = OwnerOr(item->containerBag, inv);
    RemoveFrom(owner, item);
    if (item->setMask)
        LeaveWeaponSets(owner, item);
    return true;
}

bool ItemsSwap(u32 invId, u32 itemId1, u32 itemId2) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    CItem* item1 = Find(itemId1);
    CItem* item2 = Find(itemId2);
    if (!item1 || !item2)
        return Refuse(item1 ? "item2" : "item1", itemId1, itemId2);
    if (item1 == item2)
        return Refuse("item swapped with itself", itemId1);
    if (!item1->InInventory() || !HoldsItself(item1) || !item2->InInventory() || !HoldsItself(item2))
        return Refuse("item1->IsInInventory() && item2->IsInInventory()", itemId1, itemId2);
    CBag* bag1 = item1->containerBag;
    CBag* bag2 = item2->containerBag;
    const u32 slot1 = item1->slot, slot2 = item2->slot;
    // The test is on the bag each item is heading for: item2 goes to bag1 and item1 to bag2.
    if (bag1->type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inv, item2);
    if (bag2->type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inv, item1);
    // Both items come out before either goes in, because AddTo expects an empty slot. Bags and
    // slots were saved above, as RemoveFrom clears them on the items.
    RemoveFrom(OwnerOr(bag1, inv), item1);
    RemoveFrom(OwnerOr(bag2, inv), item2);
    AddTo(OwnerOr(bag2, inv), bag2, slot2, item1);
    AddTo(OwnerOr(bag1, inv), bag1, slot1, item2);
    return true;
}

bool WeaponSetContents(u32 invId, u32 set, u32 weaponId, u32 offHandId) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    if (inv->notPlayer)
        return true;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return Refuse("set < ITEM_PLAYER_EQUIP_SETS", set);
    // An id of 0, or one that Find does not know, leaves that place of the set empty.
    CItem* weapon = weaponId ? Find(weaponId) : nullptr;
    CItem* offHand = offHandId ? Find(offHandId) : nullptr;
    if (weapon && weapon == offHand)
        return Refuse("one item in both hands", weaponId);
    WeaponSetWrite(inv, set, weapon, offHand);
    return true;
}

bool WeaponSetActive(u32 invId, u32 set) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    if (inv->notPlayer)
        return true;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return Refuse("set < ITEM_PLAYER_EQUIP_SETS", set);
    if (set != inv->activeSet) {
        // Contents are not touched here, but later changes to equipment slots 0 and 1 are written
        // to the set that is active by then.
        inv->activeSet = set;
        Broadcast(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {inv->id, set});
    }
    return true;
}

bool BundleSet(u32 invId, u32 itemId) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    inv->bundle = itemId ? Find(itemId) : nullptr;
    // Both hands are announced again, since a bundle switches the items in slots 0 and 1 inactive
    // and its absence can make them active.
    HandsRefresh(inv, 0);
    HandsRefresh(inv, 1);
    return true;
}

bool GoldAdd(u32 invId, u32 delta, bool stored) {
    CInventory* inv = FindInventory(invId);
    if (!inv)
        return Refuse("inventory", invId);
    u32& gold = stored ? inv->storedGold : inv->gold;
    // Unsigned addition wraps at 2^32, so a decrease can arrive as a large delta: 100 + 0xFFFFFFF6
    // gives 90. The message carries the new total, not the delta.
    gold += delta;
    Broadcast(stored ? UI_MSG_ITEM_STORAGE_GOLD : UI_MSG_ITEM_GOLD, {inv->id, gold});
    return true;
}

void Detach(CItem* item) {
    Context* c = Ctx();
    if (HoldsItself(item)) {
        CBag* bag = item->containerBag;
        // Broadcasts need an owning inventory to name. In a detached bag the slot is emptied and
        // the count lowered without a message.
        if (item->InInventory() && bag->inventory) {
            CInventory* inv = bag->inventory;
            RemoveFrom(inv, item);
            if (item->setMask)
                LeaveWeaponSets(inv, item);
        } else {
            bag->slots[item->slot] = nullptr;
            --bag->count;
        }
    }
    item->containerBag = nullptr;
    item->internalFlags &= (u8)~ITEM_INTERNAL_INVENTORY;
    if (item->providedBag && item->providedBag->bagItem == item)
        item->providedBag->bagItem = nullptr;
    item->providedBag = nullptr;
    // Sweeps the whole bag table as well, in case a bag names the item while the item does not
    // name the bag.
    for (CBag* bag : c->bags) {
        if (bag && bag->bagItem == item)
            bag->bagItem = nullptr;
    }
    // Weapon sets and bundles are searched in every inventory, because neither records on the item
    // which inventory holds it.
    for (CInventory* inv = c->inventories.Head(); inv; inv = c->inventories.Next(inv)) {
        if (inv->bundle == item)
            inv->bundle = nullptr;
        for (auto& set : inv->sets) {
            for (CItem*& held : set) {
                if (held == item)
                    held = nullptr;
            }
        }
    }
}

bool CheckInvariants(std::string* fault) {
    Context* c = Ctx();
    // Stores the text and returns false, so each check can end the function in one statement. The
    // string is written only on a fault and must not be null then.
    auto fail = [&](const std::string& what) {
        *fault = what;
        return false;
    };
    for (CBag* bag : c->bags) {
        if (!bag)
            continue;
        u32 filled = 0;
        for (u32 slot = 0; slot < bag->slots.size(); ++slot) {
            CItem* item = bag->slots[slot];
            if (!item)
                continue;
            ++filled;
            if (Find(item->id) != item)
                return fail("bag " + std::to_string(bag->bagId) + " holds an unknown item");
            if (item->containerBag != bag || item->slot != slot)
                return fail("item " + std::to_string(item->id) + " disagrees with its slot");
        }
        if (filled != bag->count)
            return fail("bag " + std::to_string(bag->bagId) + " count " + std::to_string(bag->count) +
                        " with " + std::to_string(filled) + " filled");
        if (bag->bagItem && Find(bag->bagItem->id) != bag->bagItem)
            return fail("bag item gone");
        if (bag->inventory && FindInventory(bag->inventory->id) != bag->inventory)
            return fail("bag of a gone inventory");
    }
    // The callback is a plain function pointer and cannot capture anything, so the result travels
    // through this struct.
    struct Arg {
        std::string* fault;
        bool ok;
    } arg{fault, true};
    ForEachItem(
        [](CItem* item, void* p) {
            Arg* a = (Arg*)p;
            // The walk cannot be stopped from inside, so items after a faulty one are skipped here
            // to keep its text.
            if (!a->ok)
                return;
            if (item->containerBag && !HoldsItself(item)) {
                *a->fault = "item " + std::to_string(item->id) + " names a bag that does not hold it";
                a->ok = false;
            }
            if (item->providedBag && item->providedBag->bagItem != item) {
                *a->fault = "item " + std::to_string(item->id) + " provides a bag that is not its own";
                a->ok = false;
            }
        },
        &arg);
    if (!arg.ok)
        return false;
    for (CInventory* inv = c->inventories.Head(); inv; inv = c->inventories.Next(inv)) {
        u32 storage = 0;
        for (u32 s = 0; s < ITEM_BAG_SLOTS; ++s) {
            CBag* bag = inv->bag[s];
            if (!bag)
                continue;
            // Three records must agree: the bag table at the bag's index, the bag's owner and the
            // bag's own place number.
            if (c->bags[bag->index] != bag || bag->inventory != inv || bag->bagSlot != s)
                return fail("inventory " + std::to_string(inv->id) + " slot " + std::to_string(s) + " disagrees");
            storage += bag->type == ITEM_BAG_TYPE_STORAGE;
        }
        // Catches a storage bag attached or removed without the matching change to storageCount.
        if (storage != inv->storageCount)
            return fail("storage count");
        if (inv->bagEquip && (c->bags[inv->bagEquip->index] != inv->bagEquip || inv->bagEquip->inventory != inv))
            return fail("equipment bag disagrees");
        for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            for (CItem* held : inv->sets[set]) {
                if (held && Find(held->id) != held)
                    return fail("weapon set " + std::to_string(set) + " disagrees");
            }
        }
        if (inv->bundle && Find(inv->bundle->id) != inv->bundle)
            return fail("bundle gone");
    }
    return true;
}

}  // namespace ItemClient

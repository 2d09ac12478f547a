// The bag bar: a button (an inventory slot) per basic bag slot showing its bag, with the key
// that opens it, and the trash. A drop on a button places, swaps or moves bags, takes an item
// out of the equipment, or moves an item into that bag.
#include <utility>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// A button's child id is its bag slot, so the trash's id has to stay at or above this count:
// OnNotify turns ids from here on away.
constexpr u32 BAGS_BUTTONS = ITEM_BAG_SLOT_BASIC_LAST + 1;
constexpr u32 BAGS_TRASH_CHILD = 5;
constexpr u32 BAGS_SLOT_FLAGS = INV_SLOT_EMPTY_BAG | INV_SLOT_FULL_BAG | INV_SLOT_ITEM;  // 7
constexpr u32 BAGS_BACKGROUND[BAGS_BUTTONS] = {10, 12, 11, 11, 12};
constexpr u32 BAGS_BACKGROUND_OPEN = 13;
const char16_t* const BAGS_NAMES[BAGS_BUTTONS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};

// m_bagItem holds the bag item shown by each button, read at creation and then kept up to date
// from the item broadcasts. Drop does not touch it: it sends orders or broadcasts a move, and a
// button changes when an added, swapped or removed message arrives.
class CInvBags final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId f = m_frameId;
        FrameSetMouseFlags(f, 0, ~0u);
        for (u32 i = 0; i < BAGS_BUTTONS; ++i) {
            const FrameId b = FrameCreate(f, 0, i, InvSlotProc, 0, BAGS_NAMES[i]);
            m_bagItem[i] = ItemCliGetBagItem(i);
            FrameSendMessage(b, INV_SLOT_MSG_ITEM, m_bagItem[i], 0);
            FrameSendMessage(b, INV_SLOT_MSG_FLAGS, BAGS_SLOT_FLAGS, 0);
            FrameSendMessage(b, INV_SLOT_MSG_BACKGROUND, BAGS_BACKGROUND[i], 0);
        }
        FrameCreate(f, 0, BAGS_TRASH_CHILD, InvTrashProc, 0, u"Trash");
        FrameSetForm(f, u"Inventory-Bags");
        KeyLabels();
        // InvBagsProc hands these three to OnItemMessage; without the registration the buttons
        // would keep the bags read in the loop above.
        for (u32 msg : {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED})
            FrameRegisterBroadcast(f, msg);
        FrameRegisterBroadcast(f, FRAME_MSG_KEY_REMAP);
    }
    void OnKeyRemap() override { KeyLabels(); }
    void OnNotify(const NotifyParams& n) override {
        // The trash's notifications end here. Past this test the child id serves as a bag slot and
        // as an array index.
        if (n.childId >= BAGS_BUTTONS)
            return;
        switch (n.notifyId) {
            case INV_SLOT_NOTIFY_CLICK:
                FrameNotifyParent(m_frameId, INV_BAGS_NOTIFY_CLICK, n.childId, 0);
                return;
            case INV_SLOT_NOTIFY_HOVER:
                FrameNotifyParent(m_frameId, INV_BAGS_NOTIFY_HOVER, n.childId, 0);
                return;
            case INV_SLOT_NOTIFY_DROP:
                // The data is the address of a local of the slot's OnDrop, so it is used within
                // this call and not kept.
                Drop(n.childId, *(const InvSlotDrop*)n.data);
                return;
            default:
                return;
        }
    }

    // Turns the key-to-action table round. If table[k] is 180, k goes to keys[2] and labels the
    // third button; when two keys share an action, the higher k wins. A bag with no key, and the
    // fifth button, which has no key action, are sent 0.
    void KeyLabels() {
        u32 table[KEY_REMAP_COUNT] = {};
        FrameGetKeyRemap(KEY_REMAP_COUNT, table);
        u32 keys[INV_BAG_KEYS] = {};
        for (u32 k = 0; k < KEY_REMAP_COUNT; ++k) {
            if (table[k] >= INV_KEY_ACTION_BAG0 && table[k] < INV_KEY_ACTION_BAG0 + INV_BAG_KEYS)
                keys[table[k] - INV_KEY_ACTION_BAG0] = k;
        }
        for (u32 i = 0; i < BAGS_BUTTONS; ++i)
            FrameSendMessage(FrameGetChild(m_frameId, i), INV_SLOT_MSG_KEY, i < INV_BAG_KEYS ? keys[i] : 0,
                             0);
    }
    // The background is not sent again, so the mark that Open put on a button survives a change of
    // its bag.
    void Refresh(u32 i) {
        const FrameId b = FrameGetChild(m_frameId, i);
        FrameSendMessage(b, INV_SLOT_MSG_ITEM, m_bagItem[i], 0);
        FrameSendMessage(b, INV_SLOT_MSG_FLAGS, BAGS_SLOT_FLAGS, 0);
    }
    // Open(2) gives the buttons 10, 12, 13, 11 and 12. A slot with no button, such as 21 for none,
    // matches no i and puts the plain backgrounds back.
    void Open(u32 bagSlot) {
        for (u32 i = 0; i < BAGS_BUTTONS; ++i)
            FrameSendMessage(FrameGetChild(m_frameId, i), INV_SLOT_MSG_BACKGROUND,
                             i == bagSlot ? BAGS_BACKGROUND_OPEN : BAGS_BACKGROUND[i], 0);
    }
    void OnItemMessage(u32 msgId, const uintptr_t* w, u32 n) {
        // The bar has buttons for the basic bags only: a storage bag's message leaves it as it is.
        switch (msgId) {
            case UI_MSG_ITEM_BAG_ADDED:
                // n counts the words behind w, so it is tested before w[1] and w[2] are read.
                if (n >= 3 && w[1] < BAGS_BUTTONS) {
                    m_bagItem[w[1]] = (u32)w[2];
                    Refresh((u32)w[1]);
                }
                return;
            case UI_MSG_ITEM_BAGS_SWAPPED:
                if (n >= 3 && w[1] < BAGS_BUTTONS && w[2] < BAGS_BUTTONS) {
                    std::swap(m_bagItem[w[1]], m_bagItem[w[2]]);
                    Refresh((u32)w[1]);
                    Refresh((u32)w[2]);
                }
                return;
            case UI_MSG_ITEM_BAG_REMOVED:
                if (n >= 2 && w[1] < BAGS_BUTTONS) {
                    m_bagItem[w[1]] = 0;
                    Refresh((u32)w[1]);
                }
                return;
            default:
                return;
        }
    }
    void Drop(u32 i, const InvSlotDrop& drop);

    u32 m_bagItem[BAGS_BUTTONS] = {};
};

// The tests run from the most special case to the plainest: a placed bag, an unplaced bag, a worn
// item, and last a move into bag i. An item without data is ignored.
void CInvBags::Drop(u32 i, const InvSlotDrop& drop) {
    const u32 x = drop.item;
    const ItemData* data = ItemCliGetData(x);
    if (!data)
        return;
    if (data->type == ITEM_TYPE_BAG) {
        u32 placedAt = ITEM_BAG_SLOT_NONE, held = 0;
        ItemCliGetProvidedBag(x, &placedAt, &held);
        const u32 there = ItemCliGetBagItem(i);
        if (placedAt != ITEM_BAG_SLOT_NONE) {
            // A bag that holds items, or one dropped on a free button, is reordered as a bag. An
            // empty bag dropped on a button that has a bag goes into that bag as an item instead.
            if (held || !there)
                ItemCliSendBagOrder((i32)placedAt, (i32)i);
            else
                ItemCliSendMoveBag(x, i, ITEM_SLOT_ANY);
            return;
        }
        // An unplaced bag that holds items is the item client's inconsistency: nothing is done.
        if (held) {
            LogMsg(2, "Item %u: a bag item in no bag slot holds %u items; not moved", x, held);
            return;
        }
        // On a free button the bag is put to use there. On a taken one it falls through and is
        // treated like any other item, ending up inside bag i.
        if (!there) {
            ItemCliSendUseBag(x, i);
            return;
        }
    }
    // A value of ITEM_EQUIP_SLOTS or more means the item is not worn. A worn item returns below
    // even when no agent is found, so it is not sent on as a plain move.
    const u32 equipSlot = ItemCliGetEquipSlot(x);
    if (equipSlot < ITEM_EQUIP_SLOTS) {
        const u32 inventoryId = ItemCliGetOwnerInventory(x);
        const u32 agent = inventoryId ? GmItemGetInventoryAgent(inventoryId) : 0;
        if (agent)
            GmItemUnequipToBag(agent, equipSlot, i, ITEM_SLOT_ANY);
        return;
    }
    // A split needs at least two units: with quantity 1 the request becomes 0 and the item moves
    // whole.
    const u32 split = drop.split && ItemCliGetQuantity(x) >= 2 ? 1 : 0;
    FrameBroadcastWords(UI_MSG_ITEM_MOVE, {x, i, ITEM_SLOT_ANY, split});
}

}  // namespace

// For the broadcasts wparam is the address of the words and lparam their count; for
// INV_BAGS_MSG_OPEN wparam is the bag slot itself.
i32 InvBagsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case INV_BAGS_MSG_OPEN:
            UiCtlInstanceGet<CInvBags>(hdr)->Open((u32)wparam);
            return 0;
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAGS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
            UiCtlInstanceGet<CInvBags>(hdr)->OnItemMessage(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
            return 0;
        default:
            return UiCtlInstanceProc<CInvBags>(hdr, wparam, lparam);
    }
}

// A bag page: one slot per slot of the bag in a bag slot, laid out in rows of five (or as wide
// as the page allows), following the item client's messages for that bag. Drops become
// UI_MSG_ITEM_MOVE for the game view; a double click uses, equips or places the item.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Trade/Trade.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Items/Marketplace/Marp.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Slot k of the bag is child k + 2. The same offset is used for creating, finding and destroying
// slots and for decoding their notifications.
constexpr u32 BAG_FIRST_SLOT_CHILD = 2;
constexpr u32 BAG_SLOT_FLAGS =
    INV_SLOT_ITEM | INV_SLOT_EMPTY_BAG | INV_SLOT_NO_EQUIPPED | INV_SLOT_LOOK_20;  // 0xA05
constexpr u32 BAG_COLUMNS = 5;
// The pitch is the slot size plus a gap of 2 each way: 39 + 2 = 41 and 48 + 2 = 50.
constexpr float BAG_PITCH_X = 41, BAG_PITCH_Y = 50, BAG_SLOT_W = 39, BAG_SLOT_H = 48, BAG_LEFT = 4;
constexpr u32 BAG_LAYER = 5;
constexpr u32 PREF_FLAG_REPAINT_SLOTS = 88;
constexpr u32 ITEM_FLAG_TARGETING = 0x1000000;

// Item types and tool kinds by what their use starts.
constexpr u32 TYPE_COMPONENT = 8, TYPE_DYE = 10, TYPE_USE_ON = 21, TYPE_TOOL = 29;
constexpr u32 TOOL_APPLY = 1, TOOL_DIRECT = 7, TOOL_NONE = 10;
constexpr u32 SOUND_DYE_PICK = 91633, SOUND_TOOL_PICK = 91621;

// Gives a yes or no, not an amount: a split asked for on a stack of 5 gives 1, on a single item 0,
// since one piece cannot be divided.
u32 QuantitySplit(u32 item, u32 split) {
    return split && ItemCliGetQuantity(item) >= 2 ? 1 : 0;
}

void BroadcastMove(u32 item, u32 bagSlot, u32 slot, u32 split) {
    FrameBroadcastWords(UI_MSG_ITEM_MOVE, {item, bagSlot, slot, QuantitySplit(item, split)});
}

// m_slotItem mirrors the client's list for the bag, with the slot as index and 0 for an empty
// slot. There is one slot child per entry, so whatever changes the length has to rebuild the
// children too, as Resized does.
class CInvBag final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_bagSlot = (u32)createParam;
        const FrameId f = m_frameId;
        FrameSetMouseFlags(f, 0, ~0u);
        // The order counts: CreateSlots makes as many children as Reload found entries, and
        // DimOffered at the end needs those children to send to.
        Reload();
        CreateSlots();
        Title();
        // A broadcast added here also needs a case in InvBagProc, which passes it on, and one in
        // OnItemMessage, which acts on it.
        for (u32 msg : {UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED,
                        UI_MSG_ITEM_BAG_RESIZED, UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED,
                        UI_MSG_ITEM_OFFERED, UI_MSG_ITEM_UNOFFERED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(f, msg);
        FrameRegisterBroadcast(f, FRAME_MSG_KEY_REMAP);
        DimOffered();
    }
    // The title setup includes the name of the bag's key, which is out of date once keys are
    // remapped.
    void OnKeyRemap() override { Title(); }
    void OnNotify(const NotifyParams& n) override;
    void OnLayout(const FrameMsgLayout& layout) override;
    void OnMeasure(FrameMsgMeasure& m) override;
    void OnPainted(const FramePaintedMsg& p) override {
        // Paints the panel just when the mask contains bit 5, that is 0x20, and leaves it out for
        // pages in the continuous style.
        if (FrameTestStyles(m_frameId, INV_BAG_STYLE_CONTINUOUS) || !(p.layerMask & (1u << BAG_LAYER)))
            return;
        UiCtlArtAdd(m_frameId, p.rect, UI_CTL_ART_PANEL, BAG_LAYER);
    }

    // Reads the list and nothing more; the slot children show the old items until they are
    // refreshed. The list is sized for the whole bag first and then cut to the count the client
    // returns, and an empty bag skips the call.
    void Reload() {
        const u32 size = ItemCliGetBagSize(m_bagSlot);
        m_slotItem.assign(size, 0);
        if (size)
            m_slotItem.resize(ItemCliGetBagItems(m_bagSlot, m_slotItem.data(), size));
    }
    void CreateSlots() {
        for (u32 k = 0; k < m_slotItem.size(); ++k) {
            FrameCreate(m_frameId, 0, k + BAG_FIRST_SLOT_CHILD, InvSlotProc, 0, nullptr);
            RefreshSlot(k);
        }
    }
    // Counts by m_slotItem, so it has to run before Reload changes the length, or children past a
    // shorter list would be left behind.
    void DestroySlots() {
        for (u32 k = 0; k < m_slotItem.size(); ++k) {
            if (const FrameId s = FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD))
                FrameDestroy(s);
        }
    }
    void RefreshSlot(u32 k) {
        const FrameId s = FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD);
        if (!s)
            return;
        const u32 item = m_slotItem[k];
        FrameSendMessage(s, INV_SLOT_MSG_ITEM, item, 0);
        // The flags are built up from the base set each time, so a weapon set or listing mark that
        // no longer applies disappears with the next refresh.
        u32 flags = BAG_SLOT_FLAGS;
        if (item && ItemCliGetWeaponSetMask(item))
            flags |= INV_SLOT_EQUIP_SET;
        if (item && MarpItemIsListed(item))
            flags |= INV_SLOT_LISTED;
        FrameSendMessage(s, INV_SLOT_MSG_FLAGS, flags, 0);
    }
    void RefreshAll() {
        for (u32 k = 0; k < m_slotItem.size(); ++k)
            RefreshSlot(k);
    }
    void Title() {
        // Title and key belong to the basic bags; pages of other bags keep whatever title they
        // have.
        if (m_bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
            return;
        const u32 bagItem = ItemCliGetBagItem(m_bagSlot);
        const char16_t* name = bagItem ? ItemCliGetNameText(bagItem, 0, 0) : nullptr;
        FrameSetTitle(m_frameId, name && *name ? name : TextEncodeId(ITEM_TEXT_EMPTY));
        u32 index = 0, osKey = 0;
        // A bag beyond the key range, or one whose action has no key bound, shows an empty key
        // text.
        const bool bound =
            m_bagSlot < INV_BAG_KEYS && FrameEnumOsKeys(INV_KEY_ACTION_BAG0 + m_bagSlot, &index, &osKey);
        FrameSetHotkey(m_frameId, bound ? ConstKeyGetName(osKey) : TextEncodeId(ITEM_TEXT_EMPTY));
    }
    void DimOffered() {
        // Catches up with items that were offered before the page existed; later offers arrive as
        // UI_MSG_ITEM_OFFERED and UI_MSG_ITEM_UNOFFERED.
        u32 gold = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetOwnOffer(&gold, &count, &items);
        for (u32 i = 0; i < count; ++i)
            Dim(items[i].itemId, true);
    }
    void Dim(u32 item, bool dim) {
        for (u32 k = 0; k < m_slotItem.size(); ++k) {
            // Empty slots hold 0, so an item id of 0 would match them all if it were not excluded.
            if (item && m_slotItem[k] == item)
                FrameSendMessage(FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD), INV_SLOT_MSG_DIM, dim,
                                 0);
        }
    }
    void Resized() {
        // The old children go while m_slotItem still has the old length, and the new ones are made
        // after it has the new one. The parent is told last, since its own size depends on this
        // page.
        DestroySlots();
        Reload();
        CreateSlots();
        FrameInvalidateSize(m_frameId);
        FrameNotifyParent(m_frameId, INV_BAG_NOTIFY_RESIZED, 0, 0);
    }
    void OnItemMessage(u32 msgId, const uintptr_t* w, u32 n);
    void StartUse(u32 k, u32 item);
    void DoubleClick(u32 k, u32 item);

    u32 m_bagSlot = ITEM_BAG_SLOT_NONE;
    std::vector<u32> m_slotItem;
};

// n is the number of words at w, and each message with a count tests it before reading. The bag
// messages carry the bag slot in word 1, and in word 2 as well for a swap; the added and removed
// messages carry item, bag slot and slot in words 1 to 3.
void CInvBag::OnItemMessage(u32 msgId, const uintptr_t* w, u32 n) {
    switch (msgId) {
        case UI_MSG_ITEM_BAG_COMPACTED:
            // Items have moved within the bag, so the slot children stay and are sent their items
            // anew.
            if (n >= 2 && w[1] == m_bagSlot) {
                Reload();
                RefreshAll();
            }
            return;
        case UI_MSG_ITEM_BAGS_SWAPPED:
            // A page stands for a fixed bag slot and does not follow its bag to another one. The
            // method returns right after the destruction, so the instance is not used again; CInv
            // forgets the slot on the same broadcast.
            if (n >= 3 && (w[1] == m_bagSlot || w[2] == m_bagSlot))
                FrameDestroy(m_frameId);
            return;
        case UI_MSG_ITEM_BAG_REMOVED:
            if (n >= 2 && w[1] == m_bagSlot)
                FrameDestroy(m_frameId);
            return;
        case UI_MSG_ITEM_BAG_RESIZED:
            if (n >= 2 && w[1] == m_bagSlot)
                Resized();
            return;
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_REMOVED:
            // A slot the server names past the bag's list is the server's fault: left alone.
            if (n >= 4 && w[2] == m_bagSlot && w[3] < m_slotItem.size()) {
                m_slotItem[w[3]] = msgId == UI_MSG_ITEM_ADDED ? (u32)w[1] : 0;
                RefreshSlot((u32)w[3]);
            }
            return;
        case UI_MSG_ITEM_CHANGED:
            // The message names an item but no bag, so the search comes first and spares a page
            // without that item the reload.
            if (n >= 1 && std::find(m_slotItem.begin(), m_slotItem.end(), (u32)w[0]) != m_slotItem.end()) {
                Reload();
                for (u32 k = 0; k < m_slotItem.size(); ++k) {
                    // Just the slots holding the changed item are sent again, although the whole
                    // list was read anew.
                    if (m_slotItem[k] == w[0])
                        RefreshSlot(k);
                }
            }
            return;
        case UI_MSG_ITEM_OFFERED:
        case UI_MSG_ITEM_UNOFFERED:
            if (n >= 1)
                Dim((u32)w[0], msgId == UI_MSG_ITEM_OFFERED);
            return;
        case UI_MSG_PREF_FLAG_CHANGED:  // {preference, value} with no count
            // Without a word count, the pointer is what can be tested here.
            if (w && w[0] == PREF_FLAG_REPAINT_SLOTS) {
                for (u32 k = 0; k < m_slotItem.size(); ++k)
                    FrameInvalidateContent(FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD));
            }
            return;
        default:
            return;
    }
}

// Sorts a targeting item by its type: it either starts a drag from the slot, so that the player
// can pick a target, or is sent to the item client at once. An item without data, or a slot
// without a child, does nothing.
void CInvBag::StartUse(u32 k, u32 item) {
    const FrameId slot = FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD);
    const ItemData* data = ItemCliGetData(item);
    if (!data || !slot)
        return;
    auto target = [&](u32 type, u32 art) {
        // Art 0 means a drag without a cursor texture of its own.
        InvSlotTargetDrag drag{type, art ? InvCursorTexture(art) : nullptr};
        FrameSendMessage(slot, INV_SLOT_MSG_TARGET_DRAG, (uintptr_t)&drag, 0);
        // The slot takes its own reference while handling the message, so this one is released
        // after the send and not before.
        HandleCloseSafe(drag.texture);
    };
    switch (data->type) {
        case TYPE_COMPONENT:
            target(DRAG_TYPE_UPGRADE, ITEM_CURSOR_SALVAGE);
            return;
        case TYPE_DYE:
            target(DRAG_TYPE_DYE, ITEM_CURSOR_DYE);
            GmProcs().uiSoundPlay(SOUND_DYE_PICK);
            return;
        case TYPE_USE_ON:
            target(DRAG_TYPE_USE_ON, ITEM_CURSOR_DYE);
            return;
        case TYPE_TOOL: {
            const u32 kind = ItemCliGetCode606(item);
            // A tool of no kind is the server's to explain: nothing starts.
            if (kind == TOOL_NONE)
                return;
            // This kind needs no target and is sent straight away, without the pick sound.
            if (kind == TOOL_DIRECT) {
                ItemCliSend7D(item);
                return;
            }
            // Kinds 2, 3 and 6 start a salvage drag without a cursor texture. The others start an
            // apply drag: kind 1 with the apply cursor, and a kind such as 4 with the salvage
            // cursor.
            if (kind == 2 || kind == 3 || kind == 6)
                target(DRAG_TYPE_SALVAGE, 0);
            else
                target(DRAG_TYPE_APPLY, kind == TOOL_APPLY ? ITEM_CURSOR_APPLY : ITEM_CURSOR_SALVAGE);
            GmProcs().uiSoundPlay(SOUND_TOOL_PICK);
            return;
        }
        // These types go to the item client at once, with no target to pick.
        case 9:
        case 31:
        case 33:
        case 34:
        case 43:
            ItemCliSend7D(item);
            return;
        default:
            return;
    }
}

// The first rule that fits decides: targeting items, then items that can be equipped, then bags.
void CInvBag::DoubleClick(u32 k, u32 item) {
    const ItemData* data = ItemCliGetData(item);
    if (!data)
        return;
    if (data->flags & ITEM_FLAG_TARGETING) {
        // A listed item ends here with nothing done; it does not fall through to being equipped.
        if (!MarpItemIsListed(item))
            StartUse(k, item);
        return;
    }
    if (ItemCliCanEquip(item)) {
        // Starts as the controlled agent. The first broadcast carries its address, so a listener
        // can put another agent in before the second one asks for the item to be equipped.
        uintptr_t agent = GmProcs().charGetControlledAgent();
        FrameBroadcastWords(UI_MSG_INVENTORY_GET_AGENT, {(uintptr_t)&agent});
        FrameBroadcastWords(UI_MSG_ITEM_EQUIP, {item, agent});
        return;
    }
    if (data->type == ITEM_TYPE_BAG && !MarpItemIsListed(item))
        ItemCliSendUseBag(item, (u32)-1);
}

void CInvBag::OnNotify(const NotifyParams& n) {
    if (n.childId < BAG_FIRST_SLOT_CHILD)
        return;
    // The test above keeps this unsigned subtraction from wrapping for children 0 and 1; the test
    // below drops children beyond the list.
    const u32 k = n.childId - BAG_FIRST_SLOT_CHILD;
    if (k >= m_slotItem.size())
        return;
    switch (n.notifyId) {
        case INV_SLOT_NOTIFY_DOUBLE_CLICK:
            if (m_slotItem[k])
                DoubleClick(k, m_slotItem[k]);
            return;
        case INV_SLOT_NOTIFY_DROP: {
            const auto* drop = (const InvSlotDrop*)n.data;
            // The receiving slot is k in this page's bag, whichever bag the item comes from.
            BroadcastMove(drop->item, m_bagSlot, k, drop->split);
            return;
        }
        case INV_SLOT_NOTIFY_DRAG_ENDED:
            // Passed up so that the inventory window can destroy the pages it hid during the drag.
            FrameNotifyParent(m_frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0);
            return;
        default:
            return;
    }
}

// columns is the row length, offset the column in which the page's first slot stands, and top the
// space above the first row. OnLayout and OnMeasure both take them from Grid, which keeps the two
// in step.
struct BagGrid {
    u32 columns, offset;
    float top;
};

BagGrid Grid(FrameId f, u32 bagSlot, float width) {
    BagGrid g{BAG_COLUMNS, 0, 4};
    // A wide page fits in as many columns as it can but never fewer than five: a width of 300
    // gives 300 / 41, rounded down to 7, while 100 would give 2 and stays at 5.
    if (FrameTestStyles(f, INV_BAG_STYLE_WIDE))
        g.columns = std::max(BAG_COLUMNS, (u32)std::floor(width / BAG_PITCH_X));
    if (FrameTestStyles(f, INV_BAG_STYLE_CONTINUOUS)) {
        // Continuous pages carry on the row in which the bags before them ended. With 23 slots
        // before and 5 columns the offset is 3, so the first slot goes into column 3; with 20 the
        // offset is 0 and the page begins a row of its own.
        u32 before = 0;
        for (u32 s = 0; s < bagSlot && s < ITEM_BAG_SLOTS; ++s)
            before += ItemCliGetBagSize(s);
        g.offset = before % g.columns;
        g.top = g.offset ? 0 : 2;
    }
    return g;
}

void CInvBag::OnLayout(const FrameMsgLayout& layout) {
    const BagGrid g = Grid(m_frameId, m_bagSlot, layout.clientWidth);
    // y is the lower edge of a row and falls from row to row. At a height of 200 with a top of 4,
    // the rows are at 148, 98 and so on. With an offset the first row starts at 200, above the
    // page itself, to fill the last row of the page before.
    float y = layout.clientHeight - g.top - (g.offset ? 0 : BAG_SLOT_H);
    u32 column = g.offset;
    for (u32 k = 0; k < m_slotItem.size(); ++k) {
        if (const FrameId s = FrameGetChild(m_frameId, k + BAG_FIRST_SLOT_CHILD))
            FrameSetRect(s, {BAG_LEFT + BAG_PITCH_X * column, y}, {BAG_SLOT_W, BAG_SLOT_H});
        // The first row starts at the offset, so it wraps after fewer slots; the rows after it
        // start at column 0.
        if (++column == g.columns) {
            column = 0;
            y -= BAG_PITCH_Y;
        }
    }
}

void CInvBag::OnMeasure(FrameMsgMeasure& m) {
    const BagGrid g = Grid(m_frameId, m_bagSlot, m.maxWidth);
    // Signed, because n - d goes below 0 when the bag has fewer slots than the shared row has free
    // columns.
    const i32 n = (i32)m_slotItem.size();
    // The number of slots that fit into the row shared with the page before, which add no height
    // here: 5 columns and an offset of 3 give 2.
    const i32 d = g.offset ? (i32)(g.columns - g.offset) : 0;
    const float t = FrameTestStyles(m_frameId, INV_BAG_STYLE_CONTINUOUS) ? 1 : 4;
    m.answer[0] = BAG_PITCH_X * g.columns + 6;
    // A plain bag of 20 slots has 4 rows, so 4 * 50 + 8 - 2 = 206. A continuous one with an offset
    // of 3 has 18 slots left, also 4 rows, and 200 + 2 - 2 = 200. When nothing is left over, the
    // page keeps a height of 1.
    m.answer[1] = n - d < 1 ? 1 : BAG_PITCH_Y * std::ceil((float)(n - d) / g.columns) + 2 * t - 2;
}

}  // namespace

i32 InvBagProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case INV_BAG_MSG_DROP: {
            const auto* drop = (const InvSlotDrop*)wparam;
            // A drop on the page as a whole names no slot, so ITEM_SLOT_ANY is sent; a drop on a
            // single slot goes through OnNotify instead.
            BroadcastMove(drop->item, UiCtlInstanceGet<CInvBag>(hdr)->m_bagSlot, ITEM_SLOT_ANY, drop->split);
            return 0;
        }
        case UI_MSG_ITEM_BAG_COMPACTED:
        case UI_MSG_ITEM_BAGS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
        case UI_MSG_ITEM_BAG_RESIZED:
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_OFFERED:
        case UI_MSG_ITEM_UNOFFERED:
        case UI_MSG_PREF_FLAG_CHANGED:
            // lparam is handed on as the word count, which OnItemMessage checks for the item
            // messages but not for UI_MSG_PREF_FLAG_CHANGED.
            UiCtlInstanceGet<CInvBag>(hdr)->OnItemMessage(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
            return 0;
        default:
            return UiCtlInstanceProc<CInvBag>(hdr, wparam, lparam);
    }
}

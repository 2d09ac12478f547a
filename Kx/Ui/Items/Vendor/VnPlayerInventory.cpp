// The player-inventory pane of the vendor pages: the items the player wears and carries in a
// list of groups (the equipment, then the basic bags), each with a header naming it, the groups
// shown by the bag select strip, the page's filter hiding the items it does not take, and one
// selected item that moves on when its row goes or its group is hidden. The rows are the page's
// own item controls.
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

enum : u32 {
    CHILD_BAG_SELECT = 0,
    CHILD_GOLD = 1,
    CHILD_LIST = 2,
    CHILD_GOLD_LABEL = 3,
};
constexpr u32 GOLD_STYLE = GOLD_STYLE_NO_DRAG | GOLD_STYLE_CARRIED;
constexpr u32 LIST_VIEW_STYLE = 0x20000, GOLD_LABEL_STYLE = 0x10000, LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 HEADER_STYLE = 0xA4000;
constexpr u32 TEXT_GOLD = 1043, TEXT_EQUIPPED = 1042, TEXT_EMPTY_GROUP = 1041;
constexpr u32 BAG_NAME_FLAGS = 2;
constexpr u32 ITEM_TYPE_BUNDLE = 6;
constexpr u32 EQUIP_SLOTS = 9;
// Both the size of the id buffer and the limit passed to ItemCliGetBagItems, so the two cannot
// drift apart.
constexpr u32 BAG_ITEMS_MAX = 64;
// The groups in their order: the equipment, then the basic bags.
constexpr u32 GROUPS[] = {VN_GROUP_EQUIPPED, 0, 1, 2, 3, 4};
constexpr u32 GROUP_COUNT = std::size(GROUPS);

// The index must match the order of GROUPS, so that GROUPS[GroupIndex(bag)] is bag again;
// SelectNext and OnNotify turn indexes back into bags that way. The equipment gives 0 and bag 2
// gives 3.
u32 GroupIndex(u32 bag) {
    return bag == VN_GROUP_EQUIPPED ? 0 : bag + 1;
}
u32 HeaderCode(u32 bag) {
    return GroupIndex(bag);
}
// Headers and row lists share one parent list, so their codes must not meet: headers take 0 to 5
// and lists 7 to 12. Bag 1 has header 2 and list 9. OnNotify subtracts the same 7.
u32 ListCode(u32 bag) {
    return GroupIndex(bag) + 7;
}
// Guards the use of a bag as a group. Row relies on it to turn GroupOf's not-found value into no
// row, and OnNotify to ignore other bags from the strip.
bool IsGroup(u32 bag) {
    return bag == VN_GROUP_EQUIPPED || bag <= ITEM_BAG_SLOT_BASIC_LAST;
}

// Keeps no list of items of its own: the rows in the group lists are the record, keyed by item id,
// and lookups ask those lists. Broadcasts reach Add and Remove through OnInventory, clicks reach
// Select through OnNotify, and both can move the one selection, which the parent hears of through
// VN_PANE_NOTIFY_SELECTED.
class CVnPlayerInventory final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnNotify(const NotifyParams& n) override;

    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The list is the page of the view, not a direct child of the pane, so the view is asked for
    // it.
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(Child(CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    FrameId Header(u32 bag) const { return CtlFrameListGetItemFrameId(List(), HeaderCode(bag)); }
    FrameId Group(u32 bag) const { return CtlFrameListGetItemFrameId(List(), ListCode(bag)); }
    // Gives 0 for a bag that is no group, for item 0 and for an item without a row, so callers can
    // use the result as the test.
    FrameId Row(u32 bag, u32 item) const {
        const FrameId group = IsGroup(bag) ? Group(bag) : 0;
        return group && item ? CtlFrameListGetItemFrameId(group, item) : 0;
    }
    bool GroupShown(u32 bag) const { return FrameIsShown(Group(bag)); }
    // Without a callback from the page no item is hidden.
    bool Hides(u32 item) const { return m_hideItem && m_hideItem(item, m_userData) != 0; }
    // The group that holds the item's row, or ITEM_BAG_SLOT_NONE + 1 when none does.
    u32 GroupOf(u32 item) const {
        for (u32 bag : GROUPS)
            if (Row(bag, item))
                return bag;
        // Lies outside the groups, so Row answers 0 for it and the two results can be chained
        // without a test between them.
        return VN_GROUP_EQUIPPED + 1;
    }

    void ShowGroup(u32 bag, bool show);
    void RefreshHeader(u32 bag);
    void Add(u32 bag, u32 item);
    void Remove(u32 bag, u32 item);
    void Select(i32 bag, u32 item);
    void SelectNext();
    // The first or last shown row of a group, or 0.
    u32 EdgeRow(u32 bag, bool first) const;
    // The shown row next to the item in its group (after or before), or 0.
    u32 NextRow(u32 bag, u32 item, bool after) const;
    void OnInventory(u32 msg, const uintptr_t* w, uintptr_t count);

    VnHideItem m_hideItem = nullptr;
    // Handed back unchanged to m_hideItem with each item.
    u32 m_userData = 0;
    FrameProc m_itemProc = nullptr;
    // Goes with m_selectedItem: -1 and 0 together mean no selection. The bag is kept because
    // SelectNext needs the group as its starting point.
    i32 m_selectedBag = -1;
    // The parent is given this field's address when a selection is made, and null when it is
    // cleared.
    u32 m_selectedItem = 0;
};

void CVnPlayerInventory::OnCreate(uintptr_t createParam) {
    const auto* desc = (const VnPlayerInventoryDesc*)createParam;
    ASSERTMSG(desc && desc->itemProc, "msg.createParam");
    const FrameId f = m_frameId;
    for (u32 msg : {UI_MSG_ITEM_ADDED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED})
        FrameRegisterBroadcast(f, msg);
    // The filter and the row proc must be in place before the first Add below, which uses both.
    m_hideItem = desc->hideItem;
    m_userData = desc->userData;
    m_itemProc = desc->itemProc;
    FrameCreate(f, desc->bagSelectStyle, CHILD_BAG_SELECT, VnBagSelectProc, 0, u"BagSelect");
    FrameCreate(f, GOLD_STYLE, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    const FrameId view = FrameCreate(f, LIST_VIEW_STYLE, CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    FrameAddClass(view, UiCtlPanelProc, 0);
    const CtlViewPage page{0, CtlFrameListProc, 0};
    FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
    const FrameId label = FrameCreate(f, GOLD_LABEL_STYLE, CHILD_GOLD_LABEL, CtlTextProc, 0, u"TxtGold");
    CtlTextSetText(label, TextEncodeId(TEXT_GOLD));
    CtlTextSetColor(label, LABEL_COLOR);
    const FrameId list = List();
    // Each header is added just before its own list, in the order of GROUPS, which gives the pane
    // its top to bottom order.
    for (u32 bag : GROUPS) {
        CtlFrameListAddItem(list, HEADER_STYLE, HeaderCode(bag), UiCtlGroupHeaderProc, 0);
        CtlFrameListAddItem(list, 0, ListCode(bag), CtlFrameListProc, 0);
    }
    const FrameId strip = Child(CHILD_BAG_SELECT);
    // The groups take their visibility from the strip before any row exists. Add selects an item
    // only in a shown group, so filling first could select one in a group that is about to be
    // hidden.
    for (u32 bag : GROUPS)
        ShowGroup(bag, VnBagSelectIsShown(strip, bag));
    const u32 inventory = ItemCliGetInventoryId();
    for (u32 slot = 0; slot < EQUIP_SLOTS; ++slot) {
        u32 active = 0;
        if (const u32 item = ItemCliGetEquipped(inventory, slot, &active))
            Add(VN_GROUP_EQUIPPED, item);
    }
    for (u32 bag = 0; bag <= ITEM_BAG_SLOT_BASIC_LAST; ++bag) {
        // Zeroed so that an entry left unwritten is skipped by the test in the loop.
        u32 ids[BAG_ITEMS_MAX] = {};
        const u32 n = ItemCliGetBagItems(bag, ids, BAG_ITEMS_MAX);
        for (u32 i = 0; i < n; ++i)
            if (ids[i])
                Add(bag, ids[i]);
    }
    FrameSetForm(f, u"VnPlayerInventory");
}

// Changes visibility before it touches the selection, because SelectNext skips hidden groups: a
// group being hidden must already count as hidden, and one being shown may supply the first
// selection.
void CVnPlayerInventory::ShowGroup(u32 bag, bool show) {
    FrameShow(Header(bag), show);
    FrameShow(Group(bag), show);
    if (show) {
        RefreshHeader(bag);
        if (!m_selectedItem)
            SelectNext();
    } else if (m_selectedItem && m_selectedBag == (i32)bag) {
        // The selection was in the group just hidden. SelectNext moves it to another shown group
        // or clears it.
        SelectNext();
    }
}

void CVnPlayerInventory::RefreshHeader(u32 bag) {
    const char16_t* name = nullptr;
    if (bag == VN_GROUP_EQUIPPED) {
        name = TextEncodeId(TEXT_EQUIPPED);
    } else if (const u32 bagItem = ItemCliGetBagItem(bag)) {
        name = ItemCliGetNameText(bagItem, BAG_NAME_FLAGS, 0);
    }
    // With no name, as for a bag slot that holds no bag, the header keeps the text it had.
    if (!name || !name[0])
        return;
    // Empty means no shown row: a group whose items are all hidden by the filter gets the empty
    // text too.
    const bool empty = !EdgeRow(bag, true);
    const char16_t* text = empty ? TextEncode(TEXT_EMPTY_GROUP, TEXT_PARAM_SEGMENT1, name, 0u) : name;
    FrameSendMessage(Header(bag), UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)text, 0);
}

// Adding an item twice is harmless to the list: its old row, in this group or another, is removed
// first, so an item has at most one row.
void CVnPlayerInventory::Add(u32 bag, u32 item) {
    const ItemData* data = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    if (!data) {
        LogMsg(2, "Vendor: item %u of bag %u is unknown; no row", item, bag);
        return;
    }
    if (data->type == ITEM_TYPE_BUNDLE)
        return;
    // An item lies in one group: a row it had elsewhere goes first.
    const u32 old = GroupOf(item);
    // This can take the selection off the item. If nothing else could take it, the selection test
    // further down may give it back to the new row.
    if (old != VN_GROUP_EQUIPPED + 1)
        Remove(old, item);
    const FrameId group = Group(bag);
    const VnItemDesc desc{item};
    const FrameId row = CtlFrameListAddItem(group, 0, item, m_itemProc, (uintptr_t)&desc);
    // Hiding comes before the header and the selection, since both look at shown rows. The row is
    // kept, so a later item change can show it again.
    if (Hides(item))
        FrameShow(row, false);
    RefreshHeader(bag);
    if (!m_selectedItem && GroupShown(bag) && FrameIsShown(row))
        Select((i32)bag, item);
    // Sent for hidden rows as well, after the row can be found by VN_PANE_MSG_GET_ROW.
    FrameNotifyParent(m_frameId, VN_PANE_NOTIFY_ADDED, item, 0);
}

// Acts only when the item has its row in this very group. A removal from the old bag that arrives
// after the item was added elsewhere therefore leaves the new row alone.
void CVnPlayerInventory::Remove(u32 bag, u32 item) {
    if (!Row(bag, item))
        return;
    // The selection moves while the row still exists: SelectNext finds the neighbours by the
    // item's place in the list, and Select sends the old row its deselect message.
    if (m_selectedItem == item && m_selectedBag == (i32)bag)
        SelectNext();
    if (m_selectedItem == item)  // nothing else to take the selection
        Select(-1, 0);
    FrameSendMessage(Group(bag), CTL_FRAMELIST_MSG_DESTROY_ITEM, item, 0);
    RefreshHeader(bag);
}

// The one place that changes the selection for good, so the row highlights, the two fields and the
// parent stay in step. Choosing the selected row again does nothing, but clearing an already empty
// selection still notifies the parent.
void CVnPlayerInventory::Select(i32 bag, u32 item) {
    if (item && item == m_selectedItem && bag == m_selectedBag)
        return;
    // Must run before the fields change, as they are what finds the old row.
    if (const FrameId old = m_selectedBag >= 0 ? Row((u32)m_selectedBag, m_selectedItem) : 0)
        FrameSendMessage(old, VN_ITEM_MSG_DESELECT, 0, 0);
    if (!item) {
        m_selectedBag = -1;
        m_selectedItem = 0;
        FrameNotifyParent(m_frameId, VN_PANE_NOTIFY_SELECTED, 0, 0);
        return;
    }
    const FrameId row = Row((u32)bag, item);
    m_selectedBag = bag;
    FrameSendMessage(row, VN_ITEM_MSG_SELECT, 0, 0);
    // The row is asked which item it holds. The field is zeroed first so that a missing answer can
    // be told apart, and the row's key then stands in.
    m_selectedItem = 0;
    FrameSendMessage(row, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&m_selectedItem);
    if (!m_selectedItem)
        m_selectedItem = item;
    FrameNotifyParent(m_frameId, VN_PANE_NOTIFY_SELECTED, (uintptr_t)&m_selectedItem, 0);
}

// Rows are keyed by item id, so the code found is the item itself; it starts at 0, which stands
// for no shown row.
u32 CVnPlayerInventory::EdgeRow(u32 bag, bool first) const {
    u32 code = 0;
    CtlFrameListGetShownItem(Group(bag), first ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, nullptr, &code);
    return code;
}

u32 CVnPlayerInventory::NextRow(u32 bag, u32 item, bool after) const {
    u32 code = 0;
    CtlFrameListGetShownItem(Group(bag), after ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, item, nullptr, &code);
    return code;
}

// Prefers what follows the selected row, then what precedes it, and clears the selection when no
// candidate is shown. It never offers the selected row itself, which lets Remove call it before
// destroying that row.
void CVnPlayerInventory::SelectNext() {
    const bool had = m_selectedItem != 0 && m_selectedBag >= 0;
    const u32 from = had ? (u32)m_selectedBag : VN_GROUP_EQUIPPED;
    const u32 start = GroupIndex(from);
    // Forward: the next row of the selected group, then the first of each later shown group.
    if (had && GroupShown(from))
        if (const u32 next = NextRow(from, m_selectedItem, true))
            return Select((i32)from, next);
    // With a selection its own group was tried above, so the search starts one further on; without
    // one it starts at the equipment.
    for (u32 g = had ? start + 1 : start; g < GROUP_COUNT; ++g)
        if (GroupShown(GROUPS[g]))
            if (const u32 first = EdgeRow(GROUPS[g], true))
                return Select((i32)GROUPS[g], first);
    if (had) {
        // Backward: the row before, then the last of each earlier group, round to the start.
        if (GroupShown(from))
            if (const u32 before = NextRow(from, m_selectedItem, false))
                return Select((i32)from, before);
        for (u32 k = 1; k < GROUP_COUNT; ++k) {
            // Adding GROUP_COUNT keeps the unsigned difference from wrapping. From bag 1, start is
            // 2 and the indexes run 1, 0, 5, 4, 3: bag 0, the equipment, then bags 4, 3 and 2.
            const u32 bag = GROUPS[(start + GROUP_COUNT - k) % GROUP_COUNT];
            if (GroupShown(bag))
                if (const u32 last = EdgeRow(bag, false))
                    return Select((i32)bag, last);
        }
    }
    Select(-1, 0);
}

void CVnPlayerInventory::OnNotify(const NotifyParams& n) {
    if (n.childId == CHILD_BAG_SELECT) {
        const u32 bag = (u32)n.data;
        if (IsGroup(bag) && (n.notifyId == VN_BAG_SELECT_NOTIFY_SHOWN || n.notifyId == VN_BAG_SELECT_NOTIFY_HIDDEN))
            ShowGroup(bag, n.notifyId == VN_BAG_SELECT_NOTIFY_SHOWN);
        return;
    }
    // A row's click or double click, through its group's list and the pane's list.
    if (n.childId != CHILD_LIST || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
        return;
    // The notification is nested: the pane's list wraps that of the group's list, which wraps the
    // row's own. Each level's childId names the sender, so the middle one gives the group and the
    // inner one the item.
    const auto& fromGroup = *(const NotifyParams*)n.data;
    // Codes below 7 belong to headers. They are turned away before the subtraction, which would
    // wrap for them; list code 9 gives index 2, bag 1.
    if (fromGroup.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !fromGroup.data || fromGroup.childId < 7)
        return;
    const u32 index = fromGroup.childId - 7;
    if (index >= GROUP_COUNT)
        return;
    const auto& fromRow = *(const NotifyParams*)fromGroup.data;
    const u32 item = fromRow.childId;
    if (fromRow.notifyId == VN_ITEM_NOTIFY_CLICK)
        Select((i32)GROUPS[index], item);
    else if (fromRow.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        FrameNotifyParent(m_frameId, VN_PANE_NOTIFY_DOUBLE_CLICK, item, 0);
}

// An item change carries the item id in its first word. The other messages carry the inventory id,
// the item and the slot, and are dropped when they concern another inventory.
void CVnPlayerInventory::OnInventory(u32 msg, const uintptr_t* w, uintptr_t count) {
    if (!w)
        return;
    if (msg == UI_MSG_ITEM_CHANGED) {
        const u32 item = count >= 1 ? (u32)w[0] : 0;
        const u32 bag = ItemCliValidate(item) ? ItemCliGetContainerBagSlot(item) : ITEM_BAG_SLOT_NONE;
        // A change can alter what the filter says, so the row of a carried item is shown or hidden
        // again. Worn items are not looked at here.
        if (bag <= ITEM_BAG_SLOT_BASIC_LAST)
            if (const FrameId row = Row(bag, item))
                FrameShow(row, !Hides(item));
        return;
    }
    if (count < 3 || w[0] != ItemCliGetInventoryId())
        return;
    const u32 item = (u32)w[1], slot = (u32)w[2];
    switch (msg) {
        case UI_MSG_ITEM_ADDED:
            // Slots past the basic bags have no group in this pane, so items added there get no
            // row.
            if (slot <= ITEM_BAG_SLOT_BASIC_LAST)
                Add(slot, item);
            return;
        case UI_MSG_ITEM_EQUIPPED: Add(VN_GROUP_EQUIPPED, item); return;
        case UI_MSG_ITEM_REMOVED:
            if (slot <= ITEM_BAG_SLOT_BASIC_LAST)
                Remove(slot, item);
            return;
        case UI_MSG_ITEM_UNEQUIPPED: Remove(VN_GROUP_EQUIPPED, item); return;
        default: return;
    }
}

}  // namespace

// Answers the parent's questions about rows and passes inventory broadcasts on; the rest goes to
// the common instance handling. The row queries write their answer through lparam, 0 when the item
// has no row.
i32 VnPlayerInventoryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case VN_PANE_MSG_GET_ROW: {
            ASSERTMSG(wparam, "itemId");
            ASSERTMSG(lparam, "itemFrame");
            const CVnPlayerInventory* pane = UiCtlInstanceGet<CVnPlayerInventory>(hdr);
            *(FrameId*)lparam = pane->Row(pane->GroupOf((u32)wparam), (u32)wparam);
            return 0;
        }
        case VN_PANE_MSG_IS_ROW_SHOWN: {
            ASSERTMSG(wparam, "itemId");
            ASSERTMSG(lparam, "itemIsShown");
            const CVnPlayerInventory* pane = UiCtlInstanceGet<CVnPlayerInventory>(hdr);
            const FrameId row = pane->Row(pane->GroupOf((u32)wparam), (u32)wparam);
            *(u32*)lparam = row && FrameIsShown(row);
            return 0;
        }
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_ITEM_CHANGED:
            UiCtlInstanceGet<CVnPlayerInventory>(hdr)->OnInventory(hdr.msgId, (const uintptr_t*)wparam, lparam);
            return 0;
        default: return UiCtlInstanceProc<CVnPlayerInventory>(hdr, wparam, lparam);
    }
}

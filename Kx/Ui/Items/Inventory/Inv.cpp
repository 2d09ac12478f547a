// The inventory window: a column with the hero row, the equipment panel and the bag bar, and the
// page of one open bag beside it. The last opened bag is kept in preference 9 (bag slot + 1).
#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// A bag page uses its bag slot as child id, so these ids must stay above ITEM_BAG_SLOT_BASIC_LAST.
// OnNotify relies on that bound to tell a page from the fixed children.
enum : u32 {
    INV_CHILD_BAGS = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_DIVIDER = 8,
    INV_CHILD_HEROES = 9,
};
constexpr u32 INV_CHILD_STYLE = 0x300;
constexpr u32 INV_AGGREGATE_BAG = 4;
// Two stored values count as no bag, 0 and 22; RememberedBag turns both into 0 without logging.
constexpr u32 INV_PREF_NONE = 0, INV_PREF_NONE_TOO = 22;
constexpr u32 INV_TEXT_TITLE = 849, INV_TEXT_TITLE_OF = 51772;
// The two messages share the number 70 without clashing, because each goes to a different child.
// The notifications numbered 6 below are likewise told apart by the child that sends them.
constexpr u32 INV_HEROES_MSG_SELECTED = 70;  // wparam: u32* the agent selected in the hero row
constexpr u32 INV_EQUIPMENT_MSG_SHOW = 70;   // wparam: the agent shown
constexpr u32 INV_HEROES_NOTIFY_SELECTED = 6, INV_EQUIPMENT_NOTIFY_EQUIP_SETS = 6,
              INV_EQUIPMENT_NOTIFY_PVP = 7;

// m_bagSlot names the page on show, or ITEM_BAG_SLOT_NONE. While an item is dragged, further pages
// can exist hidden, so a page being there does not mean that it is the open one.
class CInv final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override;
    void OnKeyDown(const FrameKeyMsg& key) override {
        if (key.key < INV_KEY_ACTION_BAG0 || key.key >= INV_KEY_ACTION_BAG0 + INV_BAG_KEYS)
            return;
        // The keys run in bag order: INV_KEY_ACTION_BAG0 + 2 stands for bag slot 2. A slot without
        // a bag ignores its key.
        const u32 b = key.key - INV_KEY_ACTION_BAG0;
        if (!ItemCliGetBagItem(b))
            return;
        FrameNotifyParent(m_frameId, INV_NOTIFY_CLOSE_AGGREGATE, 0, 0);
        // Open closes a bag that is already open, so the key of the open bag is filtered out here
        // and leaves it as it is.
        if (b != m_bagSlot)
            Open(b);
    }
    void OnNotify(const NotifyParams& n) override;
    void OnLayout(const FrameMsgLayout& layout) override;
    void OnMeasure(FrameMsgMeasure& m) override;

    // The parent answers by writing through the pointer; when nothing is written, the aggregate
    // window counts as closed.
    bool AggregateOpen() {
        u32 open = 0;
        FrameNotifyParent(m_frameId, INV_NOTIFY_AGGREGATE_OPEN, (uintptr_t)&open, 0);
        return open != 0;
    }
    // The remembered bag: bag slot + 1 for the basic bags, 0 for none. A value outside them
    // (a stored preference from elsewhere) opens no page, logged.
    u32 RememberedBag() {
        const u32 p = PrefGetValue(PREF_VALUE_INVENTORY_BAG);
        if (p == INV_PREF_NONE || p == INV_PREF_NONE_TOO)
            return 0;
        // The last valid value is ITEM_BAG_SLOT_BASIC_LAST + 1 because of the shift by one.
        // Callers test the result for 0 before they subtract 1.
        if (p > ITEM_BAG_SLOT_BASIC_LAST + 1) {
            LogMsg(2, "Inventory: remembered bag %u is no basic bag; none opened", p);
            return 0;
        }
        return p;
    }
    // The range test keeps a larger number, such as 6 for the bag bar, from being taken for a
    // page.
    FrameId Page(u32 bagSlot) const {
        return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST ? FrameGetChild(m_frameId, bagSlot) : 0;
    }
    void Changed() {
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    void Open(u32 b);
    void ShowAgent(u32 agent);

    u32 m_bagSlot = ITEM_BAG_SLOT_NONE;
};

// Works as a toggle: the current page goes first, and asking for the bag already open, a slot
// outside the basic bags or one without a bag leaves none open. Callers that do not want the
// toggle compare with m_bagSlot beforehand.
void CInv::Open(u32 b) {
    if (const FrameId page = Page(m_bagSlot))
        FrameDestroy(page);
    const FrameId bags = FrameGetChild(m_frameId, INV_CHILD_BAGS);
    if (b == m_bagSlot || b > ITEM_BAG_SLOT_BASIC_LAST || !ItemCliGetBagItem(b)) {
        // The preference is left alone here, so a bag the player closes is still the remembered
        // one.
        m_bagSlot = ITEM_BAG_SLOT_NONE;
        FrameSendMessage(bags, INV_BAGS_MSG_OPEN, ITEM_BAG_SLOT_NONE, 0);
        Changed();
        return;
    }
    m_bagSlot = b;
    FrameSendMessage(bags, INV_BAGS_MSG_OPEN, b, 0);
    Changed();
    // A page hidden while hovering in a drag may still exist under this id; it is shown again
    // instead of being created a second time.
    if (const FrameId hidden = Page(b))
        FrameShow(hidden, true);
    else
        FrameCreate(m_frameId, INV_CHILD_STYLE, b, InvBagProc, b, nullptr);
    FrameNotifyParent(m_frameId, INV_NOTIFY_BAG_OPENED, b, 0);
    // Stored one higher than the slot so that 0 can mean none: bag slot 0 is saved as 1.
    PrefSetValue(PREF_VALUE_INVENTORY_BAG, b + 1);
}

// Agent 0 is valid and gives the plain title; the equipment panel receives the 0 as well.
void CInv::ShowAgent(u32 agent) {
    if (const FrameId equipment = FrameGetChild(m_frameId, INV_CHILD_EQUIPMENT))
        FrameSendMessage(equipment, INV_EQUIPMENT_MSG_SHOW, agent, 0);
    FrameSetTitle(m_frameId,
                  agent ? TextEncode(INV_TEXT_TITLE_OF, TEXT_PARAM_SEGMENT1, TextEncodeId(INV_TEXT_TITLE),
                                     TEXT_PARAM_SEGMENT1 + 1u, CharCliAgentGetName(agent), 0u)
                        : TextEncodeId(INV_TEXT_TITLE));
}

void CInv::OnCreate(uintptr_t) {
    const FrameId f = m_frameId;
    FrameSetGamepadFlags(f, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    FrameSetMouseFlags(f, MOUSE_FLAG_DROP, 0);
    FrameCreate(f, INV_CHILD_STYLE, INV_CHILD_BAGS, InvBagsProc, 0, nullptr);
    FrameCreate(f, INV_CHILD_STYLE, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    // The divider and the hero row are created only when the game view supplies their procedures.
    // Later code looks each of them up again and passes over one that is missing.
    if (const FrameProc divider = GmProcs().dividerProc)
        FrameCreate(f, INV_CHILD_STYLE, INV_CHILD_DIVIDER, divider, 0, nullptr);
    if (const FrameProc heroes = GmProcs().posseRosterProc)
        FrameCreate(f, INV_CHILD_STYLE, INV_CHILD_HEROES, heroes, 0, nullptr);
    const u32 p = RememberedBag();
    const bool aggregate = AggregateOpen();
    // A preference of 3 reopens bag slot 2. With the aggregate window open the preference does not
    // count and bag 4 is opened instead; with neither, the window starts without a page.
    if (p && !aggregate) {
        if (p - 1 != m_bagSlot)
            Open(p - 1);
    } else if (aggregate && m_bagSlot != INV_AGGREGATE_BAG) {
        Open(INV_AGGREGATE_BAG);
    }
    // Stays 0 when there is no hero row to answer, and ShowAgent then sets the plain title.
    u32 agent = 0;
    if (const FrameId heroes = FrameGetChild(f, INV_CHILD_HEROES))
        FrameSendMessage(heroes, INV_HEROES_MSG_SELECTED, (uintptr_t)&agent, 0);
    ShowAgent(agent);
    for (u32 k = 0; k < INV_BAG_KEYS; ++k)
        FrameAddHotkey(f, INV_KEY_ACTION_BAG0 + k, HOTKEY_FLAG_ANY_MODIFIERS);
    // These two broadcasts are handled in InvProc, not in a method of the class.
    FrameRegisterBroadcast(f, UI_MSG_ITEM_BAGS_SWAPPED);
    FrameRegisterBroadcast(f, UI_MSG_ITEM_BAG_REMOVED);
}

void CInv::OnNotify(const NotifyParams& n) {
    if (n.childId <= ITEM_BAG_SLOT_BASIC_LAST) {
        if (n.notifyId == INV_BAG_NOTIFY_DRAG_ENDED) {
            // Pages a drag opened by hovering go once the drag has ended.
            for (u32 b = 0; b <= ITEM_BAG_SLOT_BASIC_LAST; ++b) {
                // The page on show is spared; the hidden ones were kept just for the length of the
                // drag.
                if (b != m_bagSlot && Page(b))
                    FrameDestroy(Page(b));
            }
        } else if (n.notifyId == INV_BAG_NOTIFY_RESIZED) {
            FrameInvalidateSize(m_frameId);
        }
        return;
    }
    switch (n.childId) {
        case INV_CHILD_BAGS: {
            const u32 b = (u32)n.data;
            if (n.notifyId == INV_BAGS_NOTIFY_CLICK) {
                // A click on the aggregate bag itself must not close the aggregate window; a click
                // on another bag does, before that bag opens.
                if (b != INV_AGGREGATE_BAG)
                    FrameNotifyParent(m_frameId, INV_NOTIFY_CLOSE_AGGREGATE, 0, 0);
                if (b != m_bagSlot)
                    Open(b);
            } else if (n.notifyId == INV_BAGS_NOTIFY_HOVER) {
                if (b != m_bagSlot && b <= ITEM_BAG_SLOT_BASIC_LAST && ItemCliGetBagItem(b) &&
                    !AggregateOpen()) {
                    // Hidden, not destroyed: the slot the drag started from may be on this page,
                    // and the end of the drag is reported through that slot and its page.
                    if (const FrameId page = Page(m_bagSlot))
                        FrameShow(page, false);
                    // Cleared before Open, which would otherwise find the hidden page through
                    // m_bagSlot and destroy it.
                    m_bagSlot = ITEM_BAG_SLOT_NONE;
                    Changed();
                    Open(b);
                }
            }
            return;
        }
        case INV_CHILD_EQUIPMENT:
            if (n.notifyId == INV_EQUIPMENT_NOTIFY_EQUIP_SETS)
                FrameNotifyParent(m_frameId, INV_NOTIFY_TOGGLE_EQUIP_SET, 0, 0);
            else if (n.notifyId == INV_EQUIPMENT_NOTIFY_PVP)
                FrameNotifyParent(m_frameId, INV_NOTIFY_TOGGLE_PVP_ITEM, 0, 0);
            return;
        case INV_CHILD_HEROES:
            if (n.notifyId == INV_HEROES_NOTIFY_SELECTED)
                ShowAgent((u32)n.data);
            return;
        default:
            return;
    }
}

// The column: the widest of its children other than the pages and the hero row.
float ColumnWidth(FrameId f, float width) {
    // Missing children count as 0. Widths of 210, 230 and 220 give a column of 230, or 200 when
    // the window offers no more than 200. The hero row has to fit the column the others set.
    float column = 0;
    for (u32 child : {INV_CHILD_BAGS, INV_CHILD_EQUIPMENT, INV_CHILD_DIVIDER}) {
        if (const FrameId c = FrameGetChild(f, child))
            column = std::max(column, FrameMeasure(c, {-1, -1}).x);
    }
    return std::min(column, width);
}

// A missing child is passed over and leaves the margins as they were.
void Place(FrameId f, u32 child, u32 flags, FrameRect* margins) {
    FrameMarginsParams params{};
    if (const FrameId c = FrameGetChild(f, child))
        FramePlaceInMargins(c, flags, margins, &params);
}

void CInv::OnLayout(const FrameMsgLayout& layout) {
    const FrameId f = m_frameId;
    FrameRect margins{0, 0, ColumnWidth(f, layout.clientWidth), layout.clientHeight};
    Place(f, INV_CHILD_HEROES, 0x112, &margins);
    FrameMarginsShrink(2, 0x10, &margins);
    Place(f, INV_CHILD_DIVIDER, 0x130, &margins);
    Place(f, INV_CHILD_EQUIPMENT, 0x130, &margins);
    FrameMarginsShrink(5, 0x10, &margins);
    Place(f, INV_CHILD_BAGS, 0x130, &margins);
    // The margins were as wide as the column until now; moving the right edge to the window's lets
    // the page use the room beyond it.
    margins.x1 = layout.clientWidth;
    if (Page(m_bagSlot)) {
        FrameMarginsShrink(8, 0x10, &margins);
        Place(f, m_bagSlot, 0x112, &margins);
    }
}

// Goes through the children in the same order and with the same gaps of 2, 5 and 8 as OnLayout; a
// change to one has to be made in the other.
void CInv::OnMeasure(FrameMsgMeasure& m) {
    const FrameId f = m_frameId;
    FrameRect margins{0, 0, ColumnWidth(f, m.maxWidth), m.maxHeight};
    FrameVec2 used{0, 0};
    auto measure = [&](u32 child, u32 flags) {
        FrameMarginsParams params{};
        if (const FrameId c = FrameGetChild(f, child))
            FrameMeasureInMargins(c, flags, &margins, &used, &params);
    };
    measure(INV_CHILD_HEROES, 0x130);
    // The gaps are passed the used size as well as the margins, so that they count towards the
    // answer.
    FrameMarginsInset(2, 0x10, &margins, &used);
    measure(INV_CHILD_DIVIDER, 0x130);
    measure(INV_CHILD_EQUIPMENT, 0x130);
    FrameMarginsInset(5, 0x10, &margins, &used);
    measure(INV_CHILD_BAGS, 0x130);
    margins.x1 = m.maxWidth;
    if (Page(m_bagSlot)) {
        FrameMarginsInset(8, 0x10, &margins, &used);
        measure(m_bagSlot, 0x114);
    }
    m.answer[0] = used.x;
    m.answer[1] = used.y;
}

}  // namespace

i32 InvProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case INV_MSG_AGGREGATE_OPENED: {
            CInv* inv = UiCtlInstanceGet<CInv>(hdr);
            // Switches an open page to the aggregate bag but, unlike OnCreate, opens nothing when
            // no page is on show.
            if (inv->m_bagSlot != ITEM_BAG_SLOT_NONE && inv->m_bagSlot != INV_AGGREGATE_BAG)
                inv->Open(INV_AGGREGATE_BAG);
            return 0;
        }
        case INV_MSG_AGGREGATE_CLOSED: {
            CInv* inv = UiCtlInstanceGet<CInv>(hdr);
            const u32 p = inv->RememberedBag();
            // When the remembered bag is already open, Open would close it, hence the comparison.
            if (p && p - 1 != inv->m_bagSlot)
                inv->Open(p - 1);
            return 0;
        }
        case INV_MSG_SHOW_BAG: {
            CInv* inv = UiCtlInstanceGet<CInv>(hdr);
            // Showing leaves a bag that is already open alone; INV_MSG_TOGGLE_BAG below omits this
            // comparison, so the same slot closes it.
            if (!inv->AggregateOpen() && wparam != inv->m_bagSlot)
                inv->Open((u32)wparam);
            return 0;
        }
        case INV_MSG_TOGGLE_BAG: {
            CInv* inv = UiCtlInstanceGet<CInv>(hdr);
            if (!inv->AggregateOpen())
                inv->Open((u32)wparam);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *(const FrameDragMsg*)wparam;
            // The accept code goes back through the pointer in the drag record, and the default
            // procedure still gets the message afterwards.
            if (drag.dragType == DRAG_TYPE_ACCOUNT_GOLD)
                *(uintptr_t*)drag.accepted = INV_ACCEPT_ACCOUNT_GOLD;
            return FrameDefProc(hdr, wparam, lparam);
        }
        case UI_MSG_ITEM_BAGS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED: {
            // The page of a bag that moved or went closes; the others stay.
            CInv* inv = UiCtlInstanceGet<CInv>(hdr);
            // Word 1 is a bag slot in both messages, word 2 is the other slot of a swap. lparam is
            // the word count and is tested before each read.
            const auto* w = (const uintptr_t*)wparam;
            const bool shown =
                (lparam >= 2 && w[1] == inv->m_bagSlot) ||
                (hdr.msgId == UI_MSG_ITEM_BAGS_SWAPPED && lparam >= 3 && w[2] == inv->m_bagSlot);
            if (shown && inv->m_bagSlot != ITEM_BAG_SLOT_NONE) {
                // The page is not destroyed here, because CInvBag destroys itself on the same
                // broadcast; what remains is to forget the slot, tell the bag bar and lay the
                // window out again.
                inv->m_bagSlot = ITEM_BAG_SLOT_NONE;
                FrameSendMessage(FrameGetChild(hdr.frameId, INV_CHILD_BAGS), INV_BAGS_MSG_OPEN,
                                 ITEM_BAG_SLOT_NONE, 0);
                inv->Changed();
            }
            return 0;
        }
        default:
            return UiCtlInstanceProc<CInv>(hdr, wparam, lparam);
    }
}

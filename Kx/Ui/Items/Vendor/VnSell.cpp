// The merchant's sell page: the player picks an item he carries or wears in the inventory pane,
// how many of the stack to sell, and sells them for their value. Items worth keeping (worn,
// customised, or of the kinds the item data flags) are sold only once the player confirms. One
// sale is in flight at a time.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Turns a selection in the inventory pane into a sale request. The pane's notification reaches
// OnSelected, which loads the detail item; the sell button leads to AskOrSell, and from there to
// Sell directly or by way of the confirmation box. Sell reads the amount from the detail item's
// quantity box and hands the result of sending to m_request, whose pending state keeps the button
// disabled until an answer arrives. List rows and the detail view share one item class, which
// builds different children for each.
enum : u32 {
    CHILD_EXIT = 0,
    CHILD_SELL = 1,
    CHILD_DETAIL = 2,
    CHILD_PANE = 3,
    CHILD_HELP = 4,
    CHILD_ERROR = 5,
    CHILD_CONFIRM = 6,
};
enum : u32 {
    ITEM_CHILD_GOLD = VN_ITEM_CHILD_EX,
    ITEM_CHILD_COUNT = VN_ITEM_CHILD_EX + 1,
    ITEM_CHILD_QUANTITY = VN_ITEM_CHILD_EX + 2,
};
constexpr u32 SELL_ITEM_MSG_GET_QUANTITY = VN_ITEM_MSG_EX;  // lparam: u32*
constexpr u32 TEXT_HELP = 1046, TEXT_SELL = 1045, TEXT_EXIT = 967, TEXT_QUANTITY = 1044;
constexpr u32 TEXT_ASK = 36303, TEXT_YES = 25, TEXT_NO = 26;
constexpr u32 HELP_STYLE = 0x40000, DETAIL_STYLE = (u32)VN_ITEM_STYLE_DETAIL | (u32)FRAME_STYLE_HIDDEN;
constexpr u32 SELL_BTN_STYLE = (u32)UI_CTL_BTN_STYLE_FACE | (u32)FRAME_STYLE_DISABLED, EXIT_BTN_STYLE = UI_CTL_BTN_STYLE_FACE;
constexpr u32 CONFIRM_STYLE = 0x254000;
constexpr u32 COUNT_STYLE = 0x20000, COUNT_TEXT_STYLE = 16;
constexpr u32 SOUND_SOLD = 144761;
constexpr u32 NAME_FLAGS_ASK = 255;
constexpr u32 EQUIP_SLOT_NONE = 9;
constexpr u32 ITEM_FLAG_KEEP_A = 0x10, ITEM_FLAG_KEEP_B = 0x20000;

// Reads 0 for an item that is unknown or has no data, and FollowSelection treats 0 as not
// sellable.
u32 UnitValue(u32 item) {
    const ItemData* data = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    return data ? VnSellUnitValue(data->unitValue) : 0;
}

// Serves both as a row, with a text for the stack size, and as the detail view, with an editable
// quantity. Only the detail view has the quantity child, so code that reaches for it must check
// IsDetail first.
class CVnSellItem final : public CVnItem {
public:
    void OnCreate(uintptr_t createParam) override {
        // The children are created before the base class's OnCreate, so they are already there for
        // whatever that does, and before the form is set.
        FrameCreate(m_frameId, 0, ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (IsDetail()) {
            FrameCreate(m_frameId, 0, ITEM_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
        } else {
            const FrameId count = FrameCreate(m_frameId, COUNT_STYLE, ITEM_CHILD_COUNT, CtlTextProc, 0, u"TxtQuantity");
            FrameSendMessage(count, CTLTEXT_MSG_SET_FLAGS, COUNT_TEXT_STYLE, 0);
        }
        CVnItem::OnCreate(createParam);
        FrameSetForm(m_frameId, IsDetail() ? u"VnSell-Item-Detail" : u"VnSell-Item");
    }
    void OnNotify(const NotifyParams& n) override {
        // The quantity box sends its new value as the data, so the total can follow without asking
        // for it. The box reports only the player's changes, which is why Refresh sets the gold
        // itself.
        if (n.childId == ITEM_CHILD_QUANTITY && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            SetGold((u32)n.data);
    }
    void Refresh(bool first) override {
        CVnItem::Refresh(first);
        // An empty or no longer valid item counts as 0, which also brings the shown total to 0.
        const u32 n = m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
        u32 quantity = n;
        if (IsDetail()) {
            const FrameId box = Child(ITEM_CHILD_QUANTITY);
            // The maximum goes first because the box clamps to it. In a new box, whose maximum is
            // 1, setting the value first would cut a stack of 20 down to 1.
            FrameSendMessage(box, VN_QUANTITY_MSG_SET_MAX, n, 0);
            // A newly shown item starts with the whole stack. On a later refresh the player's
            // figure stays, already cut by the new maximum: 15 chosen of 20 becomes 8 when only 8
            // are left. It is read back so the gold matches.
            if (first)
                FrameSendMessage(box, VN_QUANTITY_MSG_SET_VALUE, n, 0);
            else
                FrameSendMessage(box, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&quantity);
            // A single item leaves nothing to choose, so the box is hidden, yet it still holds the
            // quantity that Sell reads.
            FrameShow(box, n > 1);
        } else {
            const FrameId count = Child(ITEM_CHILD_COUNT);
            FrameShow(count, n > 1);
            if (n > 1)
                CtlTextSetText(count, TextEncode(TEXT_QUANTITY, TEXT_PARAM_NUM1, n, 0u));
        }
        SetGold(quantity);
    }
    // The total is unit value times quantity: 4 items at 25 show 100.
    void SetGold(u32 quantity) {
        FrameSendMessage(Child(ITEM_CHILD_GOLD), GOLD_MSG_SET_AMOUNT, UnitValue(m_itemId) * quantity, 0);
    }
};

CVnItem* MakeSellItem() {
    return new CVnSellItem();
}

// Adds one message to the common item handling. The cast holds because MakeSellItem is the factory
// handed to VnItemDispatch, so the items created through this procedure are of this class.
i32 VnSellItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == SELL_ITEM_MSG_GET_QUANTITY) {
        auto* item = static_cast<CVnSellItem*>(VnItemGet(hdr));
        // Only the detail view can answer; a row has no quantity box and would trip the assertion.
        const FrameId box = item->Child(ITEM_CHILD_QUANTITY);
        ASSERTMSG(box, "quantFrame");
        ASSERTMSG(lparam, "quantity");
        FrameSendMessage(box, VN_QUANTITY_MSG_GET, 0, lparam);
        return 0;
    }
    return VnItemDispatch(hdr, wparam, lparam, MakeSellItem);
}

class CVnSell final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnNotify(const NotifyParams& n) override;

    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // Does nothing when no box is open, so callers need not check.
    void CloseConfirm() {
        if (const FrameId box = Child(CHILD_CONFIRM))
            FrameDestroy(box);
    }
    void OnSelected(const u32* item);
    void AskOrSell();
    void Sell();
    // Has to be called after each change of the selection or of the pending state, as nothing else
    // updates the button.
    void FollowSelection() { FrameEnable(Child(CHILD_SELL), m_selectedItemId && UnitValue(m_selectedItemId) && !m_request.Pending()); }

    u32 m_selectedItemId = 0;
    CVnRequest m_request{VN_SERVICE_SELL, CHILD_ERROR, SOUND_SOLD};
    // Stays false when OnCreate gets no usable descriptor; notifications and broadcast answers are
    // then ignored, since the children they rely on were not created.
    bool m_built = false;
};

void CVnSell::OnCreate(uintptr_t createParam) {
    if (!VnPageDesc(createParam, VN_SERVICE_SELL, "sell"))
        return;
    m_built = true;
    const FrameId f = m_frameId;
    FrameRegisterBroadcast(f, UI_MSG_INTERACT_VALUE);
    FrameRegisterBroadcast(f, UI_MSG_SERVER_BYTE);
    const FrameId help = FrameCreate(f, HELP_STYLE, CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
    CtlTextSetText(help, TextEncodeId(TEXT_HELP));
    FrameCreate(f, DETAIL_STYLE, CHILD_DETAIL, VnSellItemProc, 0, u"ItemDetail");
    FrameCreate(f, SELL_BTN_STYLE, CHILD_SELL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_SELL), u"BtnSell");
    FrameCreate(f, EXIT_BTN_STYLE, CHILD_EXIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_EXIT), u"BtnExit");
    // Hands the pane this page's item procedure, so its rows show sale values. The descriptor is a
    // local and its pointer is good only until OnCreate returns.
    const VnPlayerInventoryDesc pane{0, nullptr, 0, VnSellItemProc};
    FrameCreate(f, 0, CHILD_PANE, VnPlayerInventoryProc, (uintptr_t)&pane, u"PlayerInventory");
    FrameSetForm(f, u"VnSell");
}

void CVnSell::OnSelected(const u32* item) {
    // The box must go before the selection changes: Sell takes the item from m_selectedItemId, so
    // a Yes to an old question would sell the newly selected item.
    CloseConfirm();
    const FrameId detail = Child(CHILD_DETAIL);
    if (item && *item) {
        m_selectedItemId = *item;
        FrameShow(detail, true);
        const VnItemDesc desc{*item};
        FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&desc, 0);
    } else {
        FrameSendMessage(detail, VN_ITEM_MSG_FORGET, 0, 0);
        FrameShow(detail, false);
        m_selectedItemId = 0;
    }
    FollowSelection();
}

void CVnSell::AskOrSell() {
    const u32 item = m_selectedItemId;
    if (!item || m_request.Pending() || !ItemCliValidate(item))
        return;
    const ItemData* data = ItemCliGetData(item);
    // One reason is enough to ask. Slot 9 means the item is not worn, and an item without data is
    // judged on its text and slot alone.
    const bool keep = ItemCliHasCustomText(item) || ItemCliGetEquipSlot(item) != EQUIP_SLOT_NONE ||
                      (data && (data->flags & (ITEM_FLAG_KEEP_A | ITEM_FLAG_KEEP_B)));
    if (!keep) {
        Sell();
        return;
    }
    // Removes an earlier question, so that only one frame holds the confirm child id.
    CloseConfirm();
    const char16_t* name = ItemCliGetNameText(item, NAME_FLAGS_ASK, 0);
    // A missing or empty name is replaced by the text with id 1, so the question still has its
    // parameter.
    const DlgMsgCreate create{TextEncode(TEXT_ASK, TEXT_PARAM_SEGMENT1, name && name[0] ? name : TextEncodeId(1), 0u)};
    const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLE, CHILD_CONFIRM, UiCtlDlgMsgProc, (uintptr_t)&create, nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(TEXT_YES), 0);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TEXT_NO), 0);
}

void CVnSell::Sell() {
    const u32 item = m_selectedItemId;
    // Checked again although AskOrSell did so, because the item may have gone or a request may
    // have started while the question stood open.
    if (!item || m_request.Pending() || !ItemCliValidate(item))
        return;
    u32 quantity = 1;
    FrameSendMessage(Child(CHILD_DETAIL), SELL_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
    // The value sent is worked out here from the quantity just read, not taken from the gold
    // display: 3 items at 40 send 120.
    const bool sent = CharCliTransact(VN_SERVICE_SELL, 0, 1, &item, &quantity, UnitValue(item) * quantity, 0, nullptr, nullptr);
    // The request has to learn the result first, because FollowSelection reads Pending to set the
    // button.
    m_request.Sent(m_frameId, sent);
    FollowSelection();
}

void CVnSell::OnNotify(const NotifyParams& n) {
    if (!m_built)
        return;
    switch (n.childId) {
        case CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_EXIT, 0, 0);
            return;
        case CHILD_SELL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                AskOrSell();
            return;
        case CHILD_PANE:
            if (n.notifyId == VN_PANE_NOTIFY_SELECTED)
                OnSelected((const u32*)n.data);
            else if (n.notifyId == VN_PANE_NOTIFY_DOUBLE_CLICK && (u32)n.data == m_selectedItemId &&
                     FrameIsEnabled(Child(CHILD_SELL)))
                FrameSendMessage(Child(CHILD_SELL), CTL_BTN_MSG_CLICK, 0, 0);
            return;
        case CHILD_CONFIRM:
            // Yes sits on button 6. No, on button 4, needs no action here.
            if (n.notifyId == DLGMSG_NOTIFY_BTN6)
                Sell();
            return;
        default: return;
    }
}

}  // namespace

i32 VnSellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_INTERACT_VALUE:
        case UI_MSG_SERVER_BYTE: {
            // Once the request accepts an answer as its own, the button is worked out anew, so the
            // next sale can start.
            CVnSell* page = UiCtlInstanceGet<CVnSell>(hdr);
            if (page->m_built && page->m_request.OnAnswer(hdr.frameId, hdr.msgId, wparam, lparam))
                page->FollowSelection();
            return 0;
        }
        default: return UiCtlInstanceProc<CVnSell>(hdr, wparam, lparam);
    }
}

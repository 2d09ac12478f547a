// The merchant's buy page: the merchant's fixed stock in a list, the chosen item's detail pane
// with a quantity box and the total, and a buy button enabled while the player can pay. One
// purchase is in flight at a time: the button is disabled, and a double click does nothing,
// until the server answers.
#include <bit>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Service words: the price factor (single-precision bits), the number of items offered, the
// address of their ids.
constexpr u32 WORD_FACTOR = 4, WORD_COUNT = 5, WORD_ITEMS = 6;

enum : u32 {
    CHILD_BUY = 0,
    CHILD_EXIT = 1,
    CHILD_LIST = 2,
    CHILD_GOLD = 3,
    CHILD_DETAIL = 4,
    CHILD_HELP = 5,
    CHILD_GOLD_LABEL = 6,
    CHILD_ERROR = 7,
};
// Numbered from VN_ITEM_CHILD_EX so that they cannot collide with the base item's children 0 to 3,
// which live in the same frame.
enum : u32 {
    ITEM_CHILD_GOLD = VN_ITEM_CHILD_EX,
    ITEM_CHILD_QUANTITY = VN_ITEM_CHILD_EX + 1,
};
// The buy item control's own message and notifications.
constexpr u32 BUY_ITEM_MSG_GET_QUANTITY = VN_ITEM_MSG_EX;        // lparam: u32*
constexpr u32 BUY_ITEM_MSG_GET_AFFORDABLE = VN_ITEM_MSG_EX + 1;  // lparam: u32*, the last told
// These share the number space of the base item's notifications, where 7 and 8 are the click and
// double click, so new values must avoid those too.
enum : u32 {
    BUY_ITEM_NOTIFY_AFFORDABLE = 9,  // data: 0 or 1 (detail pane)
    BUY_ITEM_NOTIFY_FACTOR = 10,     // data: float* the parent writes its price factor to
};
constexpr u32 TEXT_HELP = 965, TEXT_GOLD = 1043, TEXT_BUY = 964, TEXT_EXIT = 967;
constexpr u32 HELP_STYLE = 0x40000, GOLD_LABEL_STYLE = 0x28000, LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 LIST_VIEW_STYLE = 0x20000, LIST_STYLE = 0x18000;  // keeps the selection, selects the first
// The detail starts hidden and the buy button disabled; selecting a row shows the first, and the
// detail's affordability notification enables the second.
constexpr u32 DETAIL_STYLE = (u32)VN_ITEM_STYLE_DETAIL | (u32)FRAME_STYLE_HIDDEN;
constexpr u32 BUY_BTN_STYLE = (u32)UI_CTL_BTN_STYLE_FACE | (u32)FRAME_STYLE_DISABLED, EXIT_BTN_STYLE = UI_CTL_BTN_STYLE_FACE;
constexpr u32 ITEM_GOLD_STYLE = GOLD_STYLE_AFFORD, QUANTITY_STYLE = FRAME_STYLE_HIDDEN;
constexpr u32 SOUND_BOUGHT = 144759;
constexpr u32 ITEM_FLAG_STACKABLE = 0x80000;
constexpr u32 MAX_STACKABLE = 250, MAX_SINGLE = 10;
// Stands in for the quotient when the unit price is 0, which avoids a division by zero; the caps
// above then bring it down to 250 or 10.
constexpr u32 QUANTITY_UNLIMITED = 0xFFFFFFFF;

// One class serves both the list's rows and the detail pane, told apart by IsDetail. A row shows
// the price of one item; the detail also has the quantity box, limits it by the player's gold and
// tells the page whether the total can be paid. Neither stores the price factor: both ask the
// parent for it whenever a price is worked out.
class CVnBuyItem final : public CVnItem {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_GOLD);
        // The price and quantity children are made before the base's creation runs, so that a
        // Refresh started from there finds them.
        FrameCreate(m_frameId, ITEM_GOLD_STYLE, ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (IsDetail())
            FrameCreate(m_frameId, QUANTITY_STYLE, ITEM_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
        CVnItem::OnCreate(createParam);
        FrameSetForm(m_frameId, IsDetail() ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
    }
    void OnNotify(const NotifyParams& n) override {
        // The new quantity arrives in data, so the total is recomputed without asking the box
        // again. The maximum depends on gold and price, not on the quantity, and is left alone.
        if (n.childId == ITEM_CHILD_QUANTITY && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            UpdatePrice(false, (u32)n.data);
    }
    void Refresh(bool first) override {
        CVnItem::Refresh(first);
        // In the detail the maximum is settled first and returns the quantity to price, so the
        // total never uses a quantity above the new maximum.
        UpdatePrice(first, IsDetail() ? UpdateMaxQuantity(first) : 1);
    }

    // The parent writes the factor through the pointer before the call returns; unanswered, it
    // stays at the default. The detail asks the page directly, while a row's request reaches the
    // page wrapped in the list's item notification.
    float Factor() {
        float factor = VN_PRICE_FACTOR_DEFAULT;
        FrameNotifyParent(m_frameId, BUY_ITEM_NOTIFY_FACTOR, (uintptr_t)&factor, 0);
        return factor;
    }
    const ItemData* Data() const { return m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr; }
    u32 UnitPrice() {
        const ItemData* data = Data();
        // Without valid item data the price is the limit, not 0, so a missing item does not look
        // free.
        return data ? VnBuyUnitPrice(data->unitValue, Factor()) : VN_PRICE_MAX;
    }
    u32 UpdateMaxQuantity(bool first) {
        const u32 price = UnitPrice();
        // With 1000 gold and a price of 300 this gives 3.
        u32 max = price ? ItemCliGetGold() / price : QUANTITY_UNLIMITED;
        // An item the player cannot pay for still gets a quantity of 1, so its price is shown;
        // UpdatePrice is what reports it as too dear. With 50 gold and a price of 80 the quotient
        // 0 becomes 1 and the total is 80.
        if (max < 1)
            max = 1;
        const ItemData* data = Data();
        const u32 cap = data && (data->flags & ITEM_FLAG_STACKABLE) ? MAX_STACKABLE : MAX_SINGLE;
        if (max > cap)
            max = cap;
        const FrameId quantity = Child(ITEM_CHILD_QUANTITY);
        // The maximum goes before the value, since the box clamps a value to the maximum it holds.
        // Neither message notifies, so this does not come back through OnNotify.
        FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_MAX, max, 0);
        FrameShow(quantity, max > 1);
        if (first) {
            FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, 1, 0);
            return 1;
        }
        // Read back rather than assumed: the box may just have clamped the player's quantity to a
        // lower maximum.
        return Quantity();
    }
    u32 Quantity() {
        u32 value = 1;
        FrameSendMessage(Child(ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_GET, 0, (uintptr_t)&value);
        return value;
    }
    void UpdatePrice(bool first, u32 quantity) {
        // The product fits in 32 bits: the highest unit price, 0x003FFFFF, times the largest cap,
        // 250, is 1,048,575,750. Raising the cap past 1024 would break this.
        const u32 total = UnitPrice() * quantity;
        if (IsDetail()) {
            const u32 affordable = ItemCliGetGold() >= total;
            // Later updates notify only on a change; the first always does, so the page's button
            // is set even when the answer equals the stored one.
            if (first || affordable != m_affordable) {
                m_affordable = affordable;
                FrameNotifyParent(m_frameId, BUY_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
            }
        }
        FrameSendMessage(Child(ITEM_CHILD_GOLD), GOLD_MSG_SET_AMOUNT, total, 0);
    }

    // The answer last told to the page, kept so that the page can ask for it once a purchase is
    // answered.
    u32 m_affordable = 0;
};

CVnItem* MakeBuyItem() {
    return new CVnBuyItem();
}

i32 VnBuyItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // A list row has no quantity box and an empty detail has no item; both answer 1.
        case BUY_ITEM_MSG_GET_QUANTITY: {
            auto* item = static_cast<CVnBuyItem*>(VnItemGet(hdr));
            ASSERTMSG(lparam, "quantity");
            *(u32*)lparam = item->m_itemId && item->Child(ITEM_CHILD_QUANTITY) ? item->Quantity() : 1;
            return 0;
        }
        case BUY_ITEM_MSG_GET_AFFORDABLE:
            ASSERTMSG(lparam, "affordable");
            *(u32*)lparam = static_cast<CVnBuyItem*>(VnItemGet(hdr))->m_affordable;
            return 0;
        case UI_MSG_ITEM_GOLD: {
            auto* item = static_cast<CVnBuyItem*>(VnItemGet(hdr));
            // The maximum is updated first, as the argument. If gold drops from 1000 to 500 at a
            // price of 200, a quantity of 5 is clamped to 2 and the total becomes 400, not 1000.
            // Rows return without repricing, as their price of one does not depend on gold.
            if (item->IsDetail() && item->m_itemId)
                item->UpdatePrice(false, item->UpdateMaxQuantity(false));
            return 0;
        }
        default: return VnItemDispatch(hdr, wparam, lparam, MakeBuyItem);
    }
}

// The page joins the list, the detail and the buy button. A selected row's item is handed to the
// detail, whose affordability drives the button; Buy then reads item and quantity back from the
// detail. While m_request is pending the button stays off, and VnBuyProc turns it back on through
// FollowAffordable when the answer comes.
class CVnBuy final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnNotify(const NotifyParams& n) override;

    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The list is the page inside the view, not a direct child, so it has to be asked of the view.
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(Child(CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    void Buy();
    // The purchase is answered: the button follows the detail's affordability again.
    void FollowAffordable() {
        u32 item = 0, affordable = 0;
        // Asks for the current state because notifications that came during the request could not
        // enable the button. Gold spent by the purchase may have made the same item too dear.
        FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_QUERY_ITEM, 0, (uintptr_t)&item);
        FrameSendMessage(Child(CHILD_DETAIL), BUY_ITEM_MSG_GET_AFFORDABLE, 0, (uintptr_t)&affordable);
        FrameEnable(Child(CHILD_BUY), item && affordable);
    }
    void OnRowNotify(const NotifyParams& n);

    float m_priceFactor = VN_PRICE_FACTOR_DEFAULT;
    CVnRequest m_request{VN_SERVICE_BUY, CHILD_ERROR, SOUND_BOUGHT};
    // False when the create parameter was refused; the page then has no children, and OnNotify and
    // the answers are ignored.
    bool m_built = false;
};

FrameId Text(FrameId page, u32 style, u32 child, u32 text, const char16_t* name) {
    const FrameId f = FrameCreate(page, style, child, CtlTextProc, 0, name);
    CtlTextSetText(f, TextEncodeId(text));
    return f;
}

void CVnBuy::OnCreate(uintptr_t createParam) {
    const VnServiceDesc* desc = VnPageDesc(createParam, VN_SERVICE_BUY, "buy");
    if (!desc)
        return;
    // Set before any child is made: children already notify during creation, and OnNotify would
    // drop their requests for the price factor.
    m_built = true;
    const FrameId f = m_frameId;
    FrameRegisterBroadcast(f, UI_MSG_INTERACT_VALUE);
    FrameRegisterBroadcast(f, UI_MSG_SERVER_BYTE);
    // The word holds the bits of a float, so it is reinterpreted, not converted: 0x3F800000 means
    // 1.0. It must be read before the detail and the rows exist, since they ask for it to work out
    // their prices.
    m_priceFactor = std::bit_cast<float>((u32)VnServiceWord(*desc, WORD_FACTOR));
    Text(f, HELP_STYLE, CHILD_HELP, TEXT_HELP, u"TxtHelp");
    FrameCreate(f, GOLD_STYLE_NO_DRAG | GOLD_STYLE_CARRIED, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    CtlTextSetColor(Text(f, GOLD_LABEL_STYLE, CHILD_GOLD_LABEL, TEXT_GOLD, u"TxtGold"), LABEL_COLOR);
    const FrameId view = FrameCreate(f, LIST_VIEW_STYLE, CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    FrameAddClass(view, UiCtlPanelProc, 0);
    const CtlViewPage page{LIST_STYLE, CtlFrameListSelectProc, 0};
    FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
    FrameCreate(f, DETAIL_STYLE, CHILD_DETAIL, VnBuyItemProc, 0, u"Detail");
    FrameCreate(f, BUY_BTN_STYLE, CHILD_BUY, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_BUY), u"BtnBuy");
    FrameCreate(f, EXIT_BTN_STYLE, CHILD_EXIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_EXIT), u"BtnExit");
    const u32 count = (u32)VnServiceWord(*desc, WORD_COUNT);
    const auto* items = (const u32*)VnServiceWord(*desc, WORD_ITEMS);
    if (count && !items)
        LogMsg(2, "Vendor: a merchant's stock of %u items without the items; none shown", count);
    const FrameId list = List();
    // Rows are added last because the list selects its first one, and that selection needs the
    // detail and the buy button in place.
    for (u32 i = 0; items && i < count; ++i) {
        const u32 item = items[i];
        if (!ItemCliValidate(item)) {
            LogMsg(2, "Vendor: the merchant offers item %u, which the player does not know; left out", item);
            continue;
        }
        // The item id is the row's key in the list, so a second row with the same id could not be
        // told from the first.
        if (CtlFrameListGetItemFrameId(list, item)) {
            LogMsg(2, "Vendor: the merchant offers item %u twice; shown once", item);
            continue;
        }
        const VnItemDesc desc{item};
        CtlFrameListAddItem(list, 0, item, VnBuyItemProc, (uintptr_t)&desc);
    }
    FrameSetForm(f, u"VnBuy");
}

void CVnBuy::Buy() {
    u32 item = 0;
    FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_QUERY_ITEM, 0, (uintptr_t)&item);
    // Guards the request itself, apart from the button's state, so a second purchase cannot start
    // before the first is answered.
    if (!item || m_request.Pending())
        return;
    u32 quantity = 1;
    FrameSendMessage(Child(CHILD_DETAIL), BUY_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
    const ItemData* data = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    if (!data)
        return;
    // Uses the same function and factor as the detail, so the amount sent matches the total shown.
    // A value of 50 at factor 1 costs 100 each, and three cost 300.
    const u32 price = VnBuyUnitPrice(data->unitValue, m_priceFactor);
    const bool sent = CharCliTransact(VN_SERVICE_BUY, price * quantity, 0, nullptr, nullptr, 0, 1, &item, &quantity);
    m_request.Sent(m_frameId, sent);
    // Disabled only when the request went out. After a failed send no answer will come to enable
    // it again, so it is left as it was.
    if (sent)
        FrameEnable(Child(CHILD_BUY), false);
}

void CVnBuy::OnRowNotify(const NotifyParams& n) {
    // 8 is the item control's double click. It goes through the button's click message, and so
    // through the same path and checks as a press.
    if (n.notifyId == 8) {
        // A double click buys what the button would, while it would.
        if (FrameIsEnabled(Child(CHILD_BUY)))
            FrameSendMessage(Child(CHILD_BUY), CTL_BTN_MSG_CLICK, 0, 0);
    } else if (n.notifyId == BUY_ITEM_NOTIFY_FACTOR && n.data) {
        *(float*)n.data = m_priceFactor;
    }
}

void CVnBuy::OnNotify(const NotifyParams& n) {
    if (!m_built)
        return;
    switch (n.childId) {
        case CHILD_BUY:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Buy();
            return;
        case CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_EXIT, 0, 0);
            return;
        case CHILD_LIST:
            break;
        case CHILD_DETAIL:
            // While a purchase is pending even an affordable total keeps the button off; the
            // detail has stored its answer, and FollowAffordable applies it later.
            if (n.notifyId == BUY_ITEM_NOTIFY_AFFORDABLE)
                FrameEnable(Child(CHILD_BUY), n.data != 0 && !m_request.Pending());
            else if (n.notifyId == BUY_ITEM_NOTIFY_FACTOR && n.data)
                *(float*)n.data = m_priceFactor;
            return;
        default: return;
    }
    // The list inside the view: its selection and its rows' notifications.
    if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        // The notification carries the row's key. The item is then asked of the row's control and
        // passed to the detail, which is shown only after it has been given the item.
        const FrameId row = CtlFrameListGetItemFrameId(List(), (u32)n.data);
        ASSERTMSG(row, "itemFrame");
        u32 item = 0;
        FrameSendMessage(row, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&item);
        const VnItemDesc desc{item};
        FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_SET_ITEM, (uintptr_t)&desc, 0);
        FrameShow(Child(CHILD_DETAIL), true);
    } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
        FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_FORGET, 0, 0);
        FrameShow(Child(CHILD_DETAIL), false);
        // With no row selected there is nothing to buy, so the button is turned off here directly.
        FrameEnable(Child(CHILD_BUY), false);
    } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
        // Here data points to the row's own notification, with the row's notifyId and data inside
        // it.
        OnRowNotify(*(const NotifyParams*)n.data);
    }
}

}  // namespace

i32 VnBuyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_INTERACT_VALUE:
        case UI_MSG_SERVER_BYTE: {
            CVnBuy* page = UiCtlInstanceGet<CVnBuy>(hdr);
            // Both messages are broadcasts, so answers to other requests arrive here too. OnAnswer
            // returns true only for this page's own, and only then does the button change.
            if (page->m_built && page->m_request.OnAnswer(hdr.frameId, hdr.msgId, wparam, lparam))
                page->FollowAffordable();
            return 0;
        }
        default: return UiCtlInstanceProc<CVnBuy>(hdr, wparam, lparam);
    }
}

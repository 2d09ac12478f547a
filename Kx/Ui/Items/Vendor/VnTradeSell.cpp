// The trader's sell page: the player's goods of the kind this trader takes, in the inventory
// pane, their current prices asked for in batches, and one lot of the chosen item sold after a
// quote, as on the trader's buy page. A quote asked for or held is withdrawn when the item goes
// or falls below a lot, the selection or the tab changes, and when the page goes.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Indices of words in the service description: OnCreate hands the kind to the pane's filter and
// puts the lot through LotOf.
constexpr u32 WORD_KIND = 4, WORD_LOT = 5;

enum : u32 {
    CHILD_BACKGROUND = 0,
    CHILD_EXIT = 1,
    CHILD_QUOTE = 2,
    CHILD_SELL = 3,
    CHILD_ERROR = 4,
    CHILD_DETAIL = 5,
    CHILD_PANE = 6,
    CHILD_HELP = 7,
    CHILD_HELP_QUOTE = 8,
};
enum : u32 {
    ITEM_CHILD_GOLD = VN_ITEM_CHILD_EX,
    ITEM_CHILD_GOLD_LABEL = VN_ITEM_CHILD_EX + 1,
    ITEM_CHILD_GOLD_UNKNOWN = VN_ITEM_CHILD_EX + 2,
    ITEM_CHILD_LOTS = VN_ITEM_CHILD_EX + 3,
};
enum : u32 {
    TRADE_ITEM_MSG_SET_PRICE = VN_ITEM_MSG_EX,     // wparam: the price (0: unknown)
    TRADE_ITEM_MSG_SET_LOT = VN_ITEM_MSG_EX + 1,   // wparam: the lot size
};
constexpr u32 TEXT_EXIT = 967, TEXT_QUOTE = 1057, TEXT_SELL = 1045, TEXT_HELP = 1058, TEXT_HELP_QUOTE = 1059,
              TEXT_PRICE_LABEL = 1062, TEXT_PRICE_UNKNOWN = 1063, TEXT_LOTS = 1044;
constexpr u32 GREY = 0xFFA0A0A0, LOTS = 0xFFFFEAB8, TOO_FEW = 0xFFFC423B;
constexpr u32 BTN_STYLE = UI_CTL_BTN_STYLE_FACE, DETAIL_STYLE = (u32)VN_ITEM_STYLE_DETAIL | (u32)FRAME_STYLE_HIDDEN;
constexpr u32 ROW_TEXT_STYLE = 0x8000, LOTS_STYLE = 0x20000, LOTS_TEXT_FLAGS = 16;
constexpr u32 SOUND_SOLD = 144759;
constexpr u32 ITEM_FLAG_STACKABLE = 0x80000;
constexpr u32 TIP_NAME_FLAGS = 255;
constexpr i32 BACKGROUND_Z = -1;

// A lot of none would divide by nothing: the server's 0 sells one at a time.
u32 LotOf(uintptr_t word) {
    if (word)
        return (u32)word;
    LogMsg(2, "Vendor: a trader's lot of 0; one at a time");
    return 1;
}

// Gives 0 for no item and for an id that no longer validates, so a comparison with the lot size
// treats an item that is gone as too few.
u32 Quantity(u32 item) {
    return item && ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
}

// One class serves both the rows of the pane and the detail shown with a quote. IsDetail() tells
// them apart: the detail gets only the gold child, so code that touches the label, the unknown
// text or the lots text has to return early for it.
class CVnTradeSellItem final : public CVnItem {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId f = m_frameId;
        // A row's gold starts hidden and SetPrice reveals it. The detail's gold needs no such
        // step, as the whole detail frame stays hidden until a quote comes.
        FrameCreate(f, IsDetail() ? 0u : (u32)FRAME_STYLE_HIDDEN, ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (!IsDetail()) {
            const FrameId label = FrameCreate(f, ROW_TEXT_STYLE, ITEM_CHILD_GOLD_LABEL, CtlTextProc, 0, u"TxtGoldLabel");
            CtlTextSetText(label, TextEncodeId(TEXT_PRICE_LABEL));
            CtlTextSetColor(label, GREY);
            const FrameId unknown = FrameCreate(f, ROW_TEXT_STYLE, ITEM_CHILD_GOLD_UNKNOWN, CtlTextProc, 0, u"TxtGoldUnknown");
            CtlTextSetText(unknown, TextEncodeId(TEXT_PRICE_UNKNOWN));
            const FrameId lots = FrameCreate(f, LOTS_STYLE, ITEM_CHILD_LOTS, CtlTextProc, 0, u"TxtQuantity");
            FrameSendMessage(lots, CTLTEXT_MSG_SET_FLAGS, LOTS_TEXT_FLAGS, 0);
        }
        // The extra children are made before the base class runs, because Refresh looks up the
        // lots text and needs it to exist whenever a row is refreshed.
        CVnItem::OnCreate(createParam);
    }
    // Runs again whenever the lot size is set, so the lots text is worked out afresh from the
    // item's current quantity each time.
    void Refresh(bool first) override {
        CVnItem::Refresh(first);
        const ItemData* data = m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr;
        // The form is picked on the first refresh only. An item that does not validate has no data
        // and gets the non-stackable form.
        if (first)
            FrameSetForm(m_frameId, IsDetail()                                      ? u"VnTradeSell-Item-Detail"
                                    : data && (data->flags & ITEM_FLAG_STACKABLE) ? u"VnTradeSell-Item"
                                                                                  : u"VnTradeSell-Item-NonStackable");
        if (IsDetail())
            return;
        const u32 quantity = Quantity(m_itemId);
        // Whole lots only: 57 items in lots of 10 make 5, and 7 items make 0. The divisor is never
        // 0, since the field starts at 1 and the set-lot message passes its word through LotOf.
        const u32 lots = quantity / m_lotSize;
        const FrameId text = Child(ITEM_CHILD_LOTS);
        // The text is left out only when lots are single and fewer than two are held. One item in
        // lots of 1 shows nothing, three show 3, and 7 items in lots of 10 show 0 in the TOO_FEW
        // colour.
        const bool shown = m_lotSize >= 2 || lots >= 2;
        FrameShow(text, shown);
        if (shown) {
            CtlTextSetText(text, TextEncode(TEXT_LOTS, TEXT_PARAM_NUM1, lots, 0u));
            CtlTextSetColor(text, quantity < m_lotSize ? TOO_FEW : LOTS);
        }
    }
    // A lot of one keeps the base class's tooltip. A larger lot needs a tooltip that is given the
    // lot size as well, so this has to run again when the lot size changes.
    void SetTooltip() override {
        if (m_lotSize < 2) {
            CVnItem::SetTooltip();
            return;
        }
        const GmTipItemLotParam tip{m_itemId, m_lotSize, TIP_NAME_FLAGS};
        FrameSetTooltip(m_frameId, 0, GmTipItemLotProc, (uintptr_t)&tip, sizeof tip);
    }
    // A price of 0 means unknown: on a row it swaps the gold for the unknown text, and a later
    // nonzero price swaps them back. The detail has no unknown text, so it takes the amount and
    // stops there.
    void SetPrice(u32 price) {
        FrameSendMessage(Child(ITEM_CHILD_GOLD), GOLD_MSG_SET_AMOUNT, price, 0);
        if (IsDetail())
            return;
        FrameShow(Child(ITEM_CHILD_GOLD), price != 0);
        FrameShow(Child(ITEM_CHILD_GOLD_UNKNOWN), price == 0);
    }

    // Starts at 1 so that a refresh before the set-lot message arrives can already divide by it.
    u32 m_lotSize = 1;
};

CVnItem* MakeTradeSellItem() {
    return new CVnTradeSellItem();
}

// Handles the two messages this page adds and leaves the rest to the shared dispatcher, which gets
// MakeTradeSellItem as its factory. The casts below rely on that factory having made the object.
i32 VnTradeSellItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case TRADE_ITEM_MSG_SET_PRICE:
            static_cast<CVnTradeSellItem*>(VnItemGet(hdr))->SetPrice((u32)wparam);
            return 0;
        case TRADE_ITEM_MSG_SET_LOT: {
            auto* item = static_cast<CVnTradeSellItem*>(VnItemGet(hdr));
            item->m_lotSize = LotOf(wparam);
            // The tooltip depends on the lot size, so a row builds it again here. The refresh that
            // follows recounts the lots and leaves the form alone.
            if (!item->IsDetail())
                item->SetTooltip();
            item->Refresh(false);
            return 0;
        }
        default: return VnItemDispatch(hdr, wparam, lparam, MakeTradeSellItem);
    }
}

// START lasts until the first Reset in OnCreate. From IDLE, a click on the quote button leads to
// REQUESTING_QUOTE, the server's price to HAVE_QUOTE, and a click on the sell button to SELLING.
// Success or an error leads back to IDLE. Only REQUESTING_QUOTE and HAVE_QUOTE have a quote to
// withdraw.
enum : u32 {
    STATE_HAVE_QUOTE = 0,
    STATE_IDLE = 1,
    STATE_REQUESTING_QUOTE = 2,
    STATE_SELLING = 3,
    STATE_START = 4,
};

// The page behind the sell tab. Its state decides which clicks and server messages count; those
// that do not fit the current state are dropped, which is how late answers are kept out.
class CVnTradeSell final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    // A sale already sent is not withdrawn. A page that was never built is still in STATE_START,
    // so it sends nothing either.
    void OnDestroy() override {
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            CharCliSend4a(VN_SERVICE_TRADE_SELL);
    }
    void OnNotify(const NotifyParams& n) override;

    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The pane writes the row through the pointer, so the result stays 0 when there is no item, no
    // pane or no row for the item. Callers test for 0 before they use it.
    FrameId Row(u32 item) const {
        FrameId row = 0;
        if (item && Child(CHILD_PANE))
            FrameSendMessage(Child(CHILD_PANE), VN_PANE_MSG_GET_ROW, item, (uintptr_t)&row);
        return row;
    }
    // Decides whether the quote button is enabled. It is true only in STATE_IDLE, so Reset has to
    // set the state before asking.
    bool CanQuote() const { return m_state == STATE_IDLE && m_selectedItemId && Quantity(m_selectedItemId) >= m_lotSize; }
    void Reset();
    void SendPriceRequests();
    // A sale can be confirmed by the server's answer, by the item's removal or by its quantity
    // falling below a lot. Whichever comes first leaves STATE_SELLING through Reset, so the others
    // find nothing to do and the sound plays once.
    void Succeeded() {
        Reset();
        if (GmProcs().uiSoundPlay)
            GmProcs().uiSoundPlay(SOUND_SOLD);
    }
    void OnPrices(const uintptr_t* w, uintptr_t count);
    void OnQuote(const uintptr_t* w, uintptr_t count);
    void OnAnswer(u32 msg, uintptr_t wparam, uintptr_t lparam);
    void OnItemGone(u32 item);
    void OnItemChanged(u32 item);

    // The item under quote is kept apart from the selected one, because the selection may move
    // while a sale is under way.
    u32 m_quoteItemId = 0, m_quotePrice = 0;
    // Ids whose prices are still to be asked for. Their order does not matter, as the answers are
    // matched to rows by id.
    std::vector<u32> m_priceRequests;
    u32 m_selectedItemId = 0;
    u32 m_lotSize = 1;
    u32 m_state = STATE_START;
    // Stays false when OnCreate finds no usable description; notifications, broadcasts and tab
    // changes are then ignored, since the page has no children.
    bool m_built = false;
};

u32 HideItem(u32 item, u32 kind) {
    return VnTradeSellHideItem(item, kind);
}

void CVnTradeSell::OnCreate(uintptr_t createParam) {
    const VnServiceDesc* desc = VnPageDesc(createParam, VN_SERVICE_TRADE_SELL, "trader's sell");
    if (!desc)
        return;
    // Set before any child exists, because OnNotify ignores everything until then and rows added
    // while the pane is being created would be missed. The lot size is read before the pane is
    // made for the same reason: each added row is given it.
    m_built = true;
    m_priceRequests.reserve(32);
    m_lotSize = LotOf(VnServiceWord(*desc, WORD_LOT));
    const FrameId f = m_frameId;
    const FrameId background = FrameCreate(f, 0, CHILD_BACKGROUND, FrameDefProc, 0, u"QuoteBackground");
    FrameAddClass(background, UiCtlPanelProc, UI_CTL_PANEL_LOOK_2);
    FrameSetZOrder(background, BACKGROUND_Z);
    FrameCreate(f, BTN_STYLE, CHILD_EXIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_EXIT), u"BtnExit");
    FrameCreate(f, BTN_STYLE, CHILD_QUOTE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_QUOTE), u"BtnRequestQuote");
    FrameCreate(f, BTN_STYLE, CHILD_SELL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_SELL), u"BtnSell");
    FrameCreate(f, DETAIL_STYLE, CHILD_DETAIL, VnTradeSellItemProc, 0, u"ItemDetail");
    const FrameId help = FrameCreate(f, 0, CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
    CtlTextSetText(help, TextEncodeId(TEXT_HELP));
    const FrameId helpQuote = FrameCreate(f, 0, CHILD_HELP_QUOTE, CtlTextProc, 0, u"TxtHelpQuote");
    CtlTextSetText(helpQuote, TextEncodeId(TEXT_HELP_QUOTE));
    // The kind goes to the pane together with the filter, so the pane can pass both the item and
    // the kind to HideItem for each item it considers.
    const VnPlayerInventoryDesc pane{0, HideItem, (u32)VnServiceWord(*desc, WORD_KIND), VnTradeSellItemProc};
    FrameCreate(f, 0, CHILD_PANE, VnPlayerInventoryProc, (uintptr_t)&pane, u"PlayerInventory");
    FrameSetForm(f, u"VnTradeSell");
    // Rows added during creation were only queued, as the state was still STATE_START, so their
    // prices go out here in full batches. The Reset after it moves to STATE_IDLE, and from then on
    // an added row is asked for at once.
    SendPriceRequests();
    Reset();
    for (u32 msg : {UI_MSG_INTERACT_VALUE, UI_MSG_INT_LIST_PAIR, UI_MSG_SERVER_BYTE, UI_MSG_SERVER_PAIR, UI_MSG_ITEM_REMOVED,
                    UI_MSG_ITEM_CHANGED})
        FrameRegisterBroadcast(f, msg);
}

// Brings the page back to asking for a quote while keeping the selection. It also runs when the
// page is already idle, to fit the quote button to a newly selected item.
void CVnTradeSell::Reset() {
    // This test must come before the state is overwritten below, or the server would not be told
    // that the quote is dropped.
    if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
        CharCliSend4a(VN_SERVICE_TRADE_SELL);
    if (m_state != STATE_IDLE) {
        m_state = STATE_IDLE;
        m_quoteItemId = 0;
        m_quotePrice = 0;
    }
    FrameEnable(Child(CHILD_QUOTE), CanQuote());
    FrameShow(Child(CHILD_QUOTE), true);
    FrameEnable(Child(CHILD_SELL), false);
    FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_FORGET, 0, 0);
    FrameShow(Child(CHILD_DETAIL), false);
    FrameShow(Child(CHILD_HELP_QUOTE), true);
}

// The last ids first, at most a request's worth each.
void CVnTradeSell::SendPriceRequests() {
    // With a limit of M and M + 3 ids queued, the first request carries the last M and the second
    // the remaining 3. An empty queue sends nothing.
    while (!m_priceRequests.empty()) {
        const u32 n = std::min<u32>((u32)m_priceRequests.size(), VN_TRANSACT_ITEMS_MAX);
        // Points into the vector itself, so the queue is shortened only after the call has used
        // it.
        const u32* last = m_priceRequests.data() + m_priceRequests.size() - n;
        // The second argument is 1 when asking for list prices and 0 when asking for the quote of
        // one item.
        if (!CharCliTrade(VN_SERVICE_TRADE_SELL, 1, 0, n, last, 0, 0, nullptr)) {
            LogMsg(2, "Vendor: no character to ask the trader's prices of %u items for", (u32)m_priceRequests.size());
            // The queue is dropped instead of being tried again, so the loop ends and these ids
            // are not sent later.
            m_priceRequests.clear();
            return;
        }
        m_priceRequests.resize(m_priceRequests.size() - n);
    }
}

// The four words are the service, the number of items, a pointer to the ids and a pointer to the
// prices. Lists for another service are ignored.
void CVnTradeSell::OnPrices(const uintptr_t* w, uintptr_t count) {
    if (!w || count < 4 || w[0] != VN_SERVICE_TRADE_SELL)
        return;
    u32 n = (u32)w[1];
    const auto* ids = (const u32*)w[2];
    const auto* prices = (const u32*)w[3];
    if (n > VN_TRANSACT_ITEMS_MAX) {
        LogMsg(2, "Vendor: a trader's price list of %u items, more than %u asked for; the rest dropped", n,
               VN_TRANSACT_ITEMS_MAX);
        n = VN_TRANSACT_ITEMS_MAX;
    }
    // Each price finds its row by id, since items may have gone or lost their row between the
    // request and the answer; those are skipped.
    for (u32 i = 0; ids && prices && i < n; ++i)
        if (ItemCliValidate(ids[i]))
            if (const FrameId row = Row(ids[i]))
                FrameSendMessage(row, TRADE_ITEM_MSG_SET_PRICE, prices[i], 0);
}

// Takes the price only while one is awaited and only for the item asked about, so a quote that
// arrives after a withdrawal or for an earlier item changes nothing.
void CVnTradeSell::OnQuote(const uintptr_t* w, uintptr_t count) {
    if (!w || count < 2 || m_state != STATE_REQUESTING_QUOTE || (u32)w[0] != m_quoteItemId)
        return;
    const FrameId row = Row(m_quoteItemId);
    if (!row) {
        LogMsg(2, "Vendor: a quote for item %u, whose row is gone; ignored", m_quoteItemId);
        return;
    }
    m_state = STATE_HAVE_QUOTE;
    m_quotePrice = (u32)w[1];
    u32 item = 0;
    FrameSendMessage(row, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&item);
    const FrameId detail = Child(CHILD_DETAIL);
    const VnItemDesc desc{item};
    FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&desc, 0);
    FrameSendMessage(detail, VN_ITEM_MSG_SET_COUNT, m_lotSize, 0);
    FrameSendMessage(detail, TRADE_ITEM_MSG_SET_PRICE, m_quotePrice, 0);
    // The quote button and its help give way to the detail and the sell button. Reset undoes each
    // of these steps, so a change here needs its counterpart there.
    FrameShow(Child(CHILD_QUOTE), false);
    FrameShow(Child(CHILD_HELP_QUOTE), false);
    FrameShow(detail, true);
    FrameEnable(Child(CHILD_SELL), true);
}

void CVnTradeSell::OnAnswer(u32 msg, uintptr_t wparam, uintptr_t lparam) {
    u32 service = 0, error = 0;
    if (!VnAnswerRead(msg, wparam, lparam, &service, &error) || service != VN_SERVICE_TRADE_SELL)
        return;
    // A server byte is the success answer and counts only for a sale under way. The other message
    // that reaches this point carries an error, which may end either a quote request or a sale.
    if (msg == UI_MSG_SERVER_BYTE) {
        if (m_state != STATE_SELLING)
            return;
        // The row takes the price just paid. This must come before Succeeded, whose Reset clears
        // both the quoted item and its price.
        if (const FrameId row = Row(m_quoteItemId))
            FrameSendMessage(row, TRADE_ITEM_MSG_SET_PRICE, m_quotePrice, 0);
        Succeeded();
        return;
    }
    if (m_state != STATE_REQUESTING_QUOTE && m_state != STATE_SELLING)
        return;
    VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_SELL, error);
    Reset();
}

// The last lot sold takes the item out of its bag before the server's answer comes.
void CVnTradeSell::OnItemGone(u32 item) {
    // The test for a nonzero item matters because m_quoteItemId is 0 when nothing is under quote.
    if (item && item == m_quoteItemId) {
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            Reset();
        else if (m_state == STATE_SELLING)
            Succeeded();
    }
    // An item that is gone needs no price. The last id is moved into its place, which is cheap and
    // harmless as the queue has no order to keep.
    const auto at = std::find(m_priceRequests.begin(), m_priceRequests.end(), item);
    if (at != m_priceRequests.end()) {
        *at = m_priceRequests.back();
        m_priceRequests.pop_back();
    }
}

void CVnTradeSell::OnItemChanged(u32 item) {
    switch (m_state) {
        case STATE_IDLE:
            if (item == m_selectedItemId)
                FrameEnable(Child(CHILD_QUOTE), CanQuote());
            return;
        case STATE_SELLING:
            // With lots of 10 and 15 items, a sale leaves 5, which is below a lot and counts as
            // success at once. With 25 items, 15 remain, so the page waits for the server's
            // answer.
            if (item == m_quoteItemId && Quantity(item) < m_lotSize)
                Succeeded();
            return;
        case STATE_HAVE_QUOTE:
        case STATE_REQUESTING_QUOTE:
            // Another lot can no longer be made up from this item, so the quote is withdrawn. A
            // change that still leaves a full lot keeps it.
            if (item == m_quoteItemId && Quantity(item) < m_lotSize)
                Reset();
            return;
        default: return;
    }
}

void CVnTradeSell::OnNotify(const NotifyParams& n) {
    if (!m_built)
        return;
    switch (n.childId) {
        case CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_EXIT, 0, 0);
            return;
        case CHILD_QUOTE: {
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || m_state != STATE_IDLE || !m_selectedItemId)
                return;
            const u32 item = m_selectedItemId;
            // The state changes only once the request has gone out. On failure the page stays idle
            // with the button enabled, and the player can click again.
            if (!CharCliTrade(VN_SERVICE_TRADE_SELL, 0, 0, 1, &item, 0, 0, nullptr)) {
                VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_SELL, VN_ERROR_NOT_SENT);
                return;
            }
            FrameEnable(Child(CHILD_QUOTE), false);
            m_state = STATE_REQUESTING_QUOTE;
            m_quoteItemId = item;
            return;
        }
        case CHILD_SELL: {
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || m_state != STATE_HAVE_QUOTE || !m_quoteItemId)
                return;
            const u32 item = m_quoteItemId;
            // The quoted price is sent along with the item. If sending fails, the quote is still
            // held and the sell button stays enabled for another try.
            if (!CharCliTransact(VN_SERVICE_TRADE_SELL, 0, 1, &item, nullptr, m_quotePrice, 0, nullptr, nullptr)) {
                VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_SELL, VN_ERROR_NOT_SENT);
                return;
            }
            m_state = STATE_SELLING;
            FrameEnable(Child(CHILD_SELL), false);
            return;
        }
        case CHILD_PANE:
            if (n.notifyId == VN_PANE_NOTIFY_ADDED) {
                const u32 item = (u32)n.data;
                const FrameId row = Row(item);
                if (!row)
                    return;
                FrameSendMessage(row, VN_ITEM_MSG_SET_COUNT, m_lotSize, 0);
                FrameSendMessage(row, TRADE_ITEM_MSG_SET_LOT, m_lotSize, 0);
                u32 shown = 0;
                FrameSendMessage(Child(CHILD_PANE), VN_PANE_MSG_IS_ROW_SHOWN, item, (uintptr_t)&shown);
                // Prices are asked for only for rows the pane shows. During creation the id is
                // just queued, so that the first fill goes out in batches.
                if (shown) {
                    m_priceRequests.push_back(item);
                    if (m_state != STATE_START)
                        SendPriceRequests();
                }
            } else if (n.notifyId == VN_PANE_NOTIFY_SELECTED) {
                // Here the data is a pointer to the id, null when nothing is selected, whereas the
                // added notification carries the id itself.
                m_selectedItemId = n.data ? *(const u32*)n.data : 0;
                // During a sale the new selection is only recorded, and the Reset that ends the
                // sale applies it to the quote button. During creation OnCreate calls Reset
                // itself.
                if (m_state != STATE_SELLING && m_state != STATE_START)
                    Reset();
            }
            return;
        default: return;
    }
}

}  // namespace

// Returns 1 to hide the item and 0 to show it. An item that does not validate or has no data is
// hidden, and so is everything when the kind is not listed below.
u32 VnTradeSellHideItem(u32 item, u32 kind) {
    const ItemData* d = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    if (!d)
        return 1;
    const u32 f = d->flags;
    bool shown = false;
    // Kinds 10, 11, 14 and 31 equal the item type they take, while 257 takes type 8 and 258 type
    // 11. Kinds 11 and 258 split type 11 by flag 0x20: an item with it can show only under 11, one
    // without it only under 258, and one with 0x20000 but not 0x20 under neither.
    switch (kind) {
        case 10: shown = !(f & 0x100) && d->type == 10 && d->dyeColour != 0 && d->dyeColour != 1 && d->dyeColour != 14; break;
        case 11: shown = !(f & 0x100) && d->type == 11 && (f & 0x20); break;
        case 14: shown = d->type == 14; break;
        case 31: shown = d->type == 31; break;
        case 257: shown = d->type == 8 && ItemCliGetUpgradeTarget(item) == 0 && !(f & 0x800000); break;
        case 258: shown = !(f & 0x100) && d->type == 11 && !(f & 0x20) && !(f & 0x20000); break;
        default: break;
    }
    return shown ? 0 : 1;
}

// Routes the broadcasts registered in OnCreate to the page's handlers; creation, destruction and
// notifications go through the shared instance procedure.
i32 VnTradeSellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case VN_PAGE_MSG_TAB_CHANGED:
            if (CVnTradeSell* page = UiCtlInstanceGet<CVnTradeSell>(hdr); page->m_built)
                page->Reset();
            return 0;
        case UI_MSG_INTERACT_VALUE:
        case UI_MSG_SERVER_BYTE:
        case UI_MSG_INT_LIST_PAIR:
        case UI_MSG_SERVER_PAIR:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED: {
            CVnTradeSell* page = UiCtlInstanceGet<CVnTradeSell>(hdr);
            if (!page->m_built)
                return 0;
            const auto* w = (const uintptr_t*)wparam;
            switch (hdr.msgId) {
                case UI_MSG_INT_LIST_PAIR: page->OnPrices(w, lparam); break;
                case UI_MSG_SERVER_PAIR: page->OnQuote(w, lparam); break;
                case UI_MSG_ITEM_REMOVED:
                    // The removed item's id is the second word of this message, but the changed
                    // item's is the first word of the next, hence the different minimum counts.
                    if (w && lparam >= 2)
                        page->OnItemGone((u32)w[1]);
                    break;
                case UI_MSG_ITEM_CHANGED:
                    if (w && lparam >= 1)
                        page->OnItemChanged((u32)w[0]);
                    break;
                default: page->OnAnswer(hdr.msgId, wparam, lparam); break;
            }
            return 0;
        }
        default: return UiCtlInstanceProc<CVnTradeSell>(hdr, wparam, lparam);
    }
}

// The trader's buy page: the trader's goods with their last prices, and a quote asked for the
// chosen item which the player may accept while it is held; each purchase buys one lot. A
// quote asked for or held is withdrawn when the selection, the list or the tab changes and when
// the page goes. For the profession trader the list is filtered by a row of profession buttons.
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
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Runs a small state machine around one quote. Idle moves to requesting when the quote button is
// sent, to having a quote when OnQuote accepts the reply, and to buying when the buy button is
// sent; success, failure or a changed selection goes back to idle through Reset. OnList rebuilds
// the rows, whose list code is the item id, so a row can be found again from m_quoteItemId.
// Broadcasts arrive at VnTradeBuyProc, which passes them to the page's methods, while clicks and
// selections arrive at OnNotify.
constexpr u32 WORD_KIND = 4, WORD_LOT = 5;
constexpr u32 KIND_PROFESSIONS = 257, KIND_HELP_OTHER = 14;

enum : u32 {
    CHILD_BACKGROUND = 0,
    CHILD_BUY = 1,
    CHILD_EXIT = 2,
    CHILD_PROFESSION_FIRST = 3,  // "profBtn0" .. "profBtn10": 3 .. 13
    CHILD_QUOTE = 14,
    CHILD_ERROR = 15,
    CHILD_GOLD = 16,
    CHILD_DETAIL = 17,
    CHILD_LIST = 18,
    CHILD_GOLD_LABEL = 19,
    CHILD_HELP = 20,
    CHILD_HELP_QUOTE = 21,
};
// The table's order matters: buttons 0 to 7 carry professions 1 to 8, but button 8 carries 10,
// button 9 carries 9 and button 10 carries 0. A button's number therefore cannot stand in for its
// profession.
constexpr u32 PROFESSION_BUTTONS = 11;
// The profession of each button "profBtnN".
constexpr u32 BUTTON_PROFESSION[PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
constexpr u32 FIRST_BUTTON_STYLE = 0xC0100, BUTTON_STYLE = 0x40100;
enum : u32 {
    ITEM_CHILD_GOLD = VN_ITEM_CHILD_EX,
    ITEM_CHILD_GOLD_LABEL = VN_ITEM_CHILD_EX + 1,
    ITEM_CHILD_GOLD_UNKNOWN = VN_ITEM_CHILD_EX + 2,
};
constexpr u32 TRADE_ITEM_MSG_SET_PRICE = VN_ITEM_MSG_EX;  // wparam: the price (0: unknown)
constexpr u32 TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_QUOTE = 1050, TEXT_GOLD = 1043, TEXT_HELP = 1051,
              TEXT_HELP_OTHER = 99907, TEXT_HELP_QUOTE = 1052, TEXT_PRICE_LABEL = 1053, TEXT_PRICE_UNKNOWN = 1054;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8, GREY = 0xFFA0A0A0;
constexpr u32 BTN_STYLE = UI_CTL_BTN_STYLE_FACE, DETAIL_STYLE = (u32)VN_ITEM_STYLE_DETAIL | (u32)FRAME_STYLE_HIDDEN;
constexpr u32 LIST_VIEW_STYLE = 0x20000, LIST_STYLE = 0x18000, GOLD_LABEL_STYLE = 0x28000;
constexpr u32 ROW_TEXT_STYLE = 0x8000;
constexpr u32 SOUND_BOUGHT = 144759;
constexpr u32 PROFESSION_NONE_ITEMS = 11;
constexpr u32 ERROR_UNAVAILABLE = 10;
constexpr i32 BACKGROUND_Z = -1;

// Used for the rows and for the detail view. A row shows either a price or the text for an unknown
// price; the detail view has only the gold display, which it shows whatever the amount.
class CVnTradeBuyItem final : public CVnItem {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId f = m_frameId;
        if (IsDetail()) {
            FrameCreate(f, GOLD_STYLE_AFFORD, ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        } else {
            // Hidden at first, so a row reads as having an unknown price until SetPrice supplies
            // one.
            FrameCreate(f, FRAME_STYLE_HIDDEN, ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
            const FrameId label = FrameCreate(f, ROW_TEXT_STYLE, ITEM_CHILD_GOLD_LABEL, CtlTextProc, 0, u"TxtGoldLabel");
            CtlTextSetText(label, TextEncodeId(TEXT_PRICE_LABEL));
            CtlTextSetColor(label, GREY);
            const FrameId unknown = FrameCreate(f, ROW_TEXT_STYLE, ITEM_CHILD_GOLD_UNKNOWN, CtlTextProc, 0, u"TxtGoldUnknown");
            CtlTextSetText(unknown, TextEncodeId(TEXT_PRICE_UNKNOWN));
        }
        CVnItem::OnCreate(createParam);
        FrameSetForm(f, IsDetail() ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
    }
    void SetPrice(u32 price) {
        FrameSendMessage(Child(ITEM_CHILD_GOLD), GOLD_MSG_SET_AMOUNT, price, 0);
        // The detail view has no text for an unknown price, so there is nothing to switch.
        if (IsDetail())
            return;
        // Exactly one of the two is visible: a price of 0 shows the text, any other shows the
        // gold.
        FrameShow(Child(ITEM_CHILD_GOLD), price != 0);
        FrameShow(Child(ITEM_CHILD_GOLD_UNKNOWN), price == 0);
    }
};

CVnItem* MakeTradeBuyItem() {
    return new CVnTradeBuyItem();
}

i32 VnTradeBuyItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == TRADE_ITEM_MSG_SET_PRICE) {
        // The cast relies on MakeTradeBuyItem being the factory given to VnItemDispatch below.
        static_cast<CVnTradeBuyItem*>(VnItemGet(hdr))->SetPrice((u32)wparam);
        return 0;
    }
    return VnItemDispatch(hdr, wparam, lparam, MakeTradeBuyItem);
}

// A quote is outstanding in two of these states, requested or held, and those are the two in which
// leaving must withdraw it. The start state exists so that the first Reset initialises the page
// without sending a withdrawal.
enum : u32 {
    STATE_HAVE_QUOTE = 0,
    STATE_IDLE = 1,
    STATE_BUYING = 2,
    STATE_REQUESTING_QUOTE = 3,
    STATE_START = 4,
};

class CVnTradeBuy final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    // A purchase already sent is not withdrawn; only a quote requested or held is.
    void OnDestroy() override {
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            CharCliSend4a(VN_SERVICE_TRADE_BUY);
    }
    void OnNotify(const NotifyParams& n) override;

    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The list is the page inside the view, not the child itself, so it has to be asked for. List
    // messages must go to this frame.
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(Child(CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    bool HasSelection() const {
        CtlFrameListSelection s{};
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        return s.selected != 0;
    }
    // The code of a row is its item id, as OnList adds it; 0 means that nothing is selected.
    u32 SelectedItem() const {
        CtlFrameListSelection s{};
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        return s.selected ? s.code : 0;
    }
    void Reset();
    void Filter(u32 profession);
    void OnList(const uintptr_t* w, uintptr_t count);
    void OnQuote(const uintptr_t* w, uintptr_t count);
    void OnAnswer(u32 msg, uintptr_t wparam, uintptr_t lparam);
    // Having exactly the price is enough. Outside the quote state it leaves the button alone, so a
    // change in gold cannot enable buying without a quote or during a purchase.
    void FollowGold() {
        if (m_state == STATE_HAVE_QUOTE)
            FrameEnable(Child(CHILD_BUY), ItemCliGetGold() >= m_quotePrice);
    }

    // Valid together from a sent quote request until Reset; the price arrives only with OnQuote. A
    // purchase uses these, not the current selection.
    u32 m_quoteItemId = 0, m_quotePrice = 0;
    // Works only as a flag: nonzero means the page has profession buttons. The profession actually
    // shown is passed to Filter and not stored here.
    u32 m_professionFilter = 0;
    u32 m_lotSize = 1;
    u32 m_state = STATE_START;
    bool m_built = false;
};

FrameId Text(FrameId page, u32 style, u32 child, u32 text, const char16_t* name) {
    const FrameId f = FrameCreate(page, style, child, CtlTextProc, 0, name);
    CtlTextSetText(f, TextEncodeId(text));
    return f;
}

void CVnTradeBuy::OnCreate(uintptr_t createParam) {
    const VnServiceDesc* desc = VnPageDesc(createParam, VN_SERVICE_TRADE_BUY, "trader's buy");
    if (!desc)
        return;
    m_built = true;
    const FrameId f = m_frameId;
    const u32 kind = (u32)VnServiceWord(*desc, WORD_KIND);
    if (kind == KIND_PROFESSIONS) {
        m_professionFilter = 1;
        // Counts down from 10 to 0, so the button for profession 0 is created first and is the one
        // given the first-button style.
        for (u32 n = PROFESSION_BUTTONS; n-- > 0;) {
            char16_t name[12] = u"profBtn";
            // Builds the name by hand in a zero-filled array: 3 gives "profBtn3", 10 gives
            // "profBtn10". The prefix fills places 0 to 6, so digits start at 7.
            if (n >= 10) {
                name[7] = u'1';
                name[8] = (char16_t)(u'0' + n - 10);
            } else {
                name[7] = (char16_t)(u'0' + n);
            }
            const FrameId b = FrameCreate(f, n == PROFESSION_BUTTONS - 1 ? FIRST_BUTTON_STYLE : BUTTON_STYLE,
                                          CHILD_PROFESSION_FIRST + n, VnProfessionButtonProc, 0, name);
            FrameSendMessage(b, VN_PROFESSION_MSG_SET, BUTTON_PROFESSION[n], 0);
        }
    }
    m_lotSize = (u32)VnServiceWord(*desc, WORD_LOT);
    const FrameId background = FrameCreate(f, 0, CHILD_BACKGROUND, FrameDefProc, 0, u"QuoteBackground");
    FrameAddClass(background, UiCtlPanelProc, UI_CTL_PANEL_LOOK_2);
    FrameSetZOrder(background, BACKGROUND_Z);
    FrameCreate(f, BTN_STYLE, CHILD_BUY, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_BUY), u"BtnBuy");
    FrameCreate(f, BTN_STYLE, CHILD_EXIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_EXIT), u"BtnExit");
    FrameCreate(f, BTN_STYLE, CHILD_QUOTE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_QUOTE), u"BtnRequestQuote");
    FrameCreate(f, GOLD_STYLE_NO_DRAG | GOLD_STYLE_CARRIED, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    FrameCreate(f, DETAIL_STYLE, CHILD_DETAIL, VnTradeBuyItemProc, 0, u"ItemDetail");
    const FrameId view = FrameCreate(f, LIST_VIEW_STYLE, CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    FrameAddClass(view, UiCtlPanelProc, 0);
    // The frame list becomes the view's page, which is where List finds it.
    const CtlViewPage page{LIST_STYLE, CtlFrameListSelectProc, 0};
    FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
    CtlTextSetColor(Text(f, GOLD_LABEL_STYLE, CHILD_GOLD_LABEL, TEXT_GOLD, u"TxtGoldLabel"), LABEL_COLOR);
    Text(f, 0, CHILD_HELP, kind == KIND_HELP_OTHER ? TEXT_HELP_OTHER : TEXT_HELP, u"TxtHelp");
    Text(f, 0, CHILD_HELP_QUOTE, TEXT_HELP_QUOTE, u"TxtHelpQuote");
    FrameSetForm(f, u"VnTradeBuy");
    // The children must exist by now, because Reset enables, shows and messages several of them.
    Reset();
    // Registered last, when the children that the handlers use are in place.
    for (u32 msg : {UI_MSG_INTERACT_VALUE, UI_MSG_INT_LIST_PAIR, UI_MSG_SERVER_BYTE, UI_MSG_SERVER_PAIR, UI_MSG_ITEM_GOLD})
        FrameRegisterBroadcast(f, msg);
}

// The single way back to idle, safe to call in any state. It withdraws an outstanding quote,
// forgets it, and puts the controls back to asking for one.
void CVnTradeBuy::Reset() {
    // Must look at the state before it is overwritten below, or the withdrawal would never be
    // sent.
    if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
        CharCliSend4a(VN_SERVICE_TRADE_BUY);
    if (m_state != STATE_IDLE) {
        m_state = STATE_IDLE;
        m_quoteItemId = 0;
        m_quotePrice = 0;
    }
    FrameEnable(Child(CHILD_BUY), false);
    // A selection may outlive the quote, for instance after a refused request, and the player can
    // then ask again at once.
    FrameEnable(Child(CHILD_QUOTE), HasSelection());
    FrameShow(Child(CHILD_QUOTE), true);
    FrameSendMessage(Child(CHILD_DETAIL), VN_ITEM_MSG_FORGET, 0, 0);
    FrameShow(Child(CHILD_DETAIL), false);
    FrameShow(Child(CHILD_HELP_QUOTE), true);
}

// Only hides or shows rows. None is removed, so choosing another profession can bring them back.
void CVnTradeBuy::Filter(u32 profession) {
    const FrameId list = List();
    u32 code = 0;
    FrameId row = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &row, &code);
    while (row) {
        const u32 e = ItemCliValidate(code) ? ItemCliGetProfession(code) : PROFESSION_NONE_ITEMS;
        // Profession 0 gathers the items without one: those that report 0 or 11 and those that
        // fail validation. Any other choice needs an exact match, so 3 shows only items of
        // profession 3.
        const bool shown = profession ? e == profession : e == 0 || e == PROFESSION_NONE_ITEMS;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SHOW_ITEM, code, shown);
        // The code is both the key to continue from and the output, so the key is copied first.
        // Clearing the row lets the loop end when no further item is found.
        const u32 at = code;
        row = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &row, &code);
    }
}

void CVnTradeBuy::OnList(const uintptr_t* w, uintptr_t count) {
    // The words are the service, the number of items, the item ids and the prices; a list for
    // another service is not this page's concern.
    if (!w || count < 4 || w[0] != VN_SERVICE_TRADE_BUY)
        return;
    const u32 n = (u32)w[1];
    const auto* ids = (const u32*)w[2];
    const auto* prices = (const u32*)w[3];
    // An empty list needs no arrays and goes on to clear the rows; a nonzero count without both
    // arrays is dropped before anything changes.
    if (n && (!ids || !prices)) {
        LogMsg(2, "Vendor: a trader's list of %u items without them; ignored", n);
        return;
    }
    // Withdraws any quote before the rows it refers to are destroyed.
    Reset();
    const FrameId list = List();
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
    for (u32 i = 0; i < n; ++i) {
        const u32 item = ids[i];
        // The id is the row's key, so a second row with the same id could not be told apart.
        // Skipping keeps ids and prices in step, since both are read with the same index.
        if (!ItemCliValidate(item) || CtlFrameListGetItemFrameId(list, item)) {
            LogMsg(2, "Vendor: a trader's list names item %u, unknown or twice; left out", item);
            continue;
        }
        const VnItemDesc desc{item};
        const FrameId row = CtlFrameListAddItem(list, 0, item, VnTradeBuyItemProc, (uintptr_t)&desc);
        // Each purchase is one lot, so the row shows the lot size as its count.
        FrameSendMessage(row, VN_ITEM_MSG_SET_COUNT, m_lotSize, 0);
        FrameSendMessage(row, TRADE_ITEM_MSG_SET_PRICE, prices[i], 0);
    }
    if (!m_professionFilter)
        return;
    // A new list opens on the profession of the controlled character, or on the no-profession
    // value when there is no such character.
    const u32 agent = CharCliGetControlledAgent();
    const u32 p = agent ? CharCliGetProfessionPrimary(agent) : VN_PROFESSION_NONE;
    for (u32 n2 = PROFESSION_BUTTONS; n2-- > 0;)
        if (BUTTON_PROFESSION[n2] == p) {
            FrameSendMessage(Child(CHILD_PROFESSION_FIRST + n2), CTL_BTN_MSG_SET_CHECKED, 1, 0);
            break;
        }
    // Called directly and not left to the button's notification, because the new rows need
    // filtering even if that button was checked before.
    Filter(p);
}

void CVnTradeBuy::OnQuote(const uintptr_t* w, uintptr_t count) {
    // Lets in only the answer to the request now waiting. A quote that arrives after a withdrawal,
    // or for an item chosen earlier, changes nothing.
    if (!w || count < 2 || m_state != STATE_REQUESTING_QUOTE || (u32)w[0] != m_quoteItemId)
        return;
    const FrameId row = CtlFrameListGetItemFrameId(List(), m_quoteItemId);
    if (!row) {
        LogMsg(2, "Vendor: a quote for item %u, whose row is gone; ignored", m_quoteItemId);
        return;
    }
    // State and price must be set before FollowGold at the end, which reads both to decide on the
    // buy button.
    m_state = STATE_HAVE_QUOTE;
    m_quotePrice = (u32)w[1];
    u32 item = 0;
    // The detail view takes its item from the row, then gets the lot size and the quoted price,
    // which may differ from the last price in the row.
    FrameSendMessage(row, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&item);
    const FrameId detail = Child(CHILD_DETAIL);
    const VnItemDesc desc{item};
    FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&desc, 0);
    FrameSendMessage(detail, VN_ITEM_MSG_SET_COUNT, m_lotSize, 0);
    FrameSendMessage(detail, TRADE_ITEM_MSG_SET_PRICE, m_quotePrice, 0);
    FrameShow(Child(CHILD_QUOTE), false);
    FrameShow(Child(CHILD_HELP_QUOTE), false);
    FrameShow(detail, true);
    FollowGold();
}

void CVnTradeBuy::OnAnswer(u32 msg, uintptr_t wparam, uintptr_t lparam) {
    u32 service = 0, error = 0;
    if (!VnAnswerRead(msg, wparam, lparam, &service, &error) || service != VN_SERVICE_TRADE_BUY)
        return;
    // This message reports success and the other kinds that VnAnswerRead accepts for this service
    // report an error. Success counts only while a purchase is waiting.
    if (msg == UI_MSG_SERVER_BYTE) {
        if (m_state != STATE_BUYING)
            return;
        // The price just paid becomes the row's last price. This must come before Reset, which
        // clears both the item id and the price.
        if (const FrameId row = CtlFrameListGetItemFrameId(List(), m_quoteItemId))
            FrameSendMessage(row, TRADE_ITEM_MSG_SET_PRICE, m_quotePrice, 0);
        Reset();
        // The sound procedure is optional and is tested before the call.
        if (GmProcs().uiSoundPlay)
            GmProcs().uiSoundPlay(SOUND_BOUGHT);
        return;
    }
    if (m_state != STATE_BUYING && m_state != STATE_REQUESTING_QUOTE)
        return;
    // Error 10 to a quote: the item is no longer to be had, and its row goes.
    if (error == ERROR_UNAVAILABLE && m_state == STATE_REQUESTING_QUOTE)
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_DESTROY_ITEM, m_quoteItemId, 0);
    VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_BUY, error);
    Reset();
}

void CVnTradeBuy::OnNotify(const NotifyParams& n) {
    if (!m_built)
        return;
    // The profession buttons take ids 3 to 13 and are handled as a range ahead of the switch; only
    // becoming checked filters the list.
    if (n.childId >= CHILD_PROFESSION_FIRST && n.childId < CHILD_PROFESSION_FIRST + PROFESSION_BUTTONS) {
        if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) {
            u32 p = VN_PROFESSION_NONE;
            FrameSendMessage(n.childFrameId, VN_PROFESSION_MSG_GET, 0, (uintptr_t)&p);
            Filter(p);
        }
        return;
    }
    switch (n.childId) {
        case CHILD_QUOTE: {
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || m_state != STATE_IDLE)
                return;
            const u32 item = SelectedItem();
            if (!item)
                return;
            // The state moves on only after a successful send. If sending fails, the page stays
            // idle with its button enabled, and the player can try again.
            const bool sent = CharCliTrade(VN_SERVICE_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &item);
            if (!sent) {
                VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_BUY, VN_ERROR_NOT_SENT);
                return;
            }
            FrameEnable(Child(CHILD_QUOTE), false);
            m_state = STATE_REQUESTING_QUOTE;
            m_quoteItemId = item;
            return;
        }
        case CHILD_BUY: {
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || m_state != STATE_HAVE_QUOTE || !m_quoteItemId)
                return;
            const u32 item = m_quoteItemId;
            // Buys the quoted item at the quoted price. If this cannot be sent the quote is still
            // held and the button still works.
            if (!CharCliTransact(VN_SERVICE_TRADE_BUY, m_quotePrice, 0, nullptr, nullptr, 0, 1, &item, nullptr)) {
                VnShowError(m_frameId, CHILD_ERROR, VN_SERVICE_TRADE_BUY, VN_ERROR_NOT_SENT);
                return;
            }
            m_state = STATE_BUYING;
            FrameEnable(Child(CHILD_BUY), false);
            return;
        }
        case CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_EXIT, 0, 0);
            return;
        case CHILD_LIST:
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // While a purchase is under way the item id and price must survive for the answer,
                // so a deselection does not reset the page.
                if (m_state != STATE_BUYING)
                    Reset();
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // A row chosen during a purchase cannot be quoted yet; when the answer arrives,
                // Reset enables the button if a selection exists.
                FrameEnable(Child(CHILD_QUOTE), m_state == STATE_IDLE);
            }
            return;
        default: return;
    }
}

}  // namespace

i32 VnTradeBuyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // A changed tab gives up any quote, although the page itself stays.
        case VN_PAGE_MSG_TAB_CHANGED:
            if (CVnTradeBuy* page = UiCtlInstanceGet<CVnTradeBuy>(hdr); page->m_built)
                page->Reset();
            return 0;
        case UI_MSG_INTERACT_VALUE:
        case UI_MSG_SERVER_BYTE:
        case UI_MSG_INT_LIST_PAIR:
        case UI_MSG_SERVER_PAIR:
        case UI_MSG_ITEM_GOLD: {
            CVnTradeBuy* page = UiCtlInstanceGet<CVnTradeBuy>(hdr);
            // A page that was never built has no children for the handlers to work on, so the
            // message is taken and dropped.
            if (!page->m_built)
                return 0;
            // For the list and quote messages wparam points to an array of words and lparam is
            // their count. The other messages do not use this pointer.
            const auto* w = (const uintptr_t*)wparam;
            if (hdr.msgId == UI_MSG_INT_LIST_PAIR)
                page->OnList(w, lparam);
            else if (hdr.msgId == UI_MSG_SERVER_PAIR)
                page->OnQuote(w, lparam);
            else if (hdr.msgId == UI_MSG_ITEM_GOLD)
                page->FollowGold();
            else
                page->OnAnswer(hdr.msgId, wparam, lparam);
            return 0;
        }
        default: return UiCtlInstanceProc<CVnTradeBuy>(hdr, wparam, lparam);
    }
}

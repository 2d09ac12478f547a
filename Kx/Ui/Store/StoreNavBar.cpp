// The store's navigation bar (checkout, cart and leave buttons, and the cart list that drops down
// below it) and the cart list itself, which the checkout page embeds without its buttons: one
// entry per cart line with the product's name, its quantity, a remove button and the price.
// Checkout is offered while the cart has lines and none of them is at quantity 0.
#include <algorithm>

#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlLabeledEdit.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Kx/Ui/Store/StorePrice.h"

namespace {

// The cart is asked for by broadcast on each call, so the frames here keep no pointer to it. The
// answer is written into a local before FrameBroadcast returns; if nobody answers it stays null,
// and the callers in these classes test for that.
CStoreCart* Cart() {
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    return cart;
}

constexpr u32 TEXT_CHECKOUT = 38536, TEXT_CLOSE = 40, TEXT_REMOVE = 40824, TEXT_QUANTITY_LABEL = 34888;
// QUANTITY_REQUEST is the key that ties a decoded text back to the request made in SetQuantity.
// QUANTITY_UNITS goes to the edit box as its character limit, while QUANTITY_PARSED bounds the
// digits read back, so a parsed quantity is at most 9999.
constexpr u32 TEXT_QUANTITY = 4, QUANTITY_REQUEST = 1, QUANTITY_UNITS = 3, QUANTITY_PARSED = 4;
constexpr u32 COLOR_ZERO = 0xFFFF0000u, COLOR_NAME = 0xFFF0F0F0u;
constexpr u32 EDIT_DIGITS = 0x800000, ENTRY_STYLE_BUTTON = 0x20300, ENTRY_STYLE_PRICE = 0x8300;
constexpr u32 LINE_ART = 200559;
constexpr float ENTRY_FADE = 0.25f, LINE_SIDE = 16, MARGIN = 10;

// Every line at a quantity above 0, and at least one line.
bool CartReadyOf(const CStoreCart* cart) {
    // An empty cart needs its own test, because the loop below would let it pass. Quantities 2 and
    // 1 give true; 2 and 0 give false.
    if (!cart || !cart->GetLineCount())
        return false;
    for (u32 i = 0; i < cart->GetLineCount(); ++i)
        if (!cart->GetLine(i).quantity)
            return false;
    return true;
}

// ---- Cart entry ----------------------------------------------------------------------------------

constexpr u32 ENTRY_CHILD_REMOVE = 0, ENTRY_CHILD_QUANTITY = 1, ENTRY_CHILD_NAME = 2, ENTRY_CHILD_PRICE = 3,
              ENTRY_CHILD_LINE = 4;
// Product ids for which UpdatePrice takes the sale price from StoreGetHalfPrices. For a product on
// sale that is not listed, the price already fetched counts as the sale price and the regular one
// is worked out from it.
constexpr u32 ENTRY_HALF_PRICED[] = {7, 8, 9, 10, 11, 12, 14, 17, 31, 32, 33, 34, 35, 36, 63};

// One line of the cart list, bound to a product id and not to a line index, so it stays right when
// other lines go. User input is written to the cart, while the name, price and quantity shown are
// refreshed from outside through OnReplaced, UpdatePrice and SetQuantity. After a removal the
// entry lives on while it fades, so its handlers look the product up before they change the cart.
class StoreCartEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t product) override {
        m_product = (u32)product;
        FrameCreate(m_frameId, ENTRY_STYLE_BUTTON, ENTRY_CHILD_REMOVE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_REMOVE),
                    nullptr);
        FrameCreate(m_frameId, 0, ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        const UiCtlLabeledEditCreate edit{EDIT_DIGITS, TextEncodeId(TEXT_QUANTITY_LABEL)};
        const FrameId quantity =
            FrameCreate(m_frameId, 0, ENTRY_CHILD_QUANTITY, UiCtlLabeledEditProc, (uintptr_t)&edit, nullptr);
        if (const FrameId box = FrameGetChild(quantity, UI_CTL_LABELED_EDIT_CHILD_EDIT))
            FrameAddClass(box, StorePlainEditProc, 0);
        FrameSendMessage(quantity, CTL_EDIT_MSG_SET_MAX_CHARS, QUANTITY_UNITS, 0);
        FrameCreate(m_frameId, ENTRY_STYLE_PRICE, ENTRY_CHILD_PRICE, StorePriceLabelProc, 0, nullptr);
        const FrameId line = FrameCreate(m_frameId, 0, ENTRY_CHILD_LINE, CtlImgProc, 0, nullptr);
        StoreImageSetFromFile(line, LINE_ART, {0, 0}, {1, 1}, {LINE_SIDE, LINE_SIDE});
        // The name, price and quantity are sent to child frames and read m_product, so this comes
        // after the children are created and the product is stored.
        SetName();
        UpdatePrice();
        if (const CStoreCart* cart = Cart())
            SetQuantity(cart->GetQuantity(m_product));
        // Registering last means that no cart broadcast reaches an entry whose children are not
        // yet there. OnDestroy walks the same array, so a message added to MESSAGES is also
        // released.
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
        // A quantity text may still be waiting to be decoded; cancelling keeps the answer from
        // being delivered to a frame that is going away.
        FrameTextCancelRequests(m_frameId);
    }

    u32 Product() const { return m_product; }
    // The quantity shown (as the number text, once decoded); the name red at 0.
    void SetQuantity(u32 quantity) {
        // The number is encoded as a parameter of TEXT_QUANTITY and comes back through
        // OnTextDecoded, which puts it in the edit box. The colour does not wait for that and
        // changes at once.
        FrameDecodeText(m_frameId, TextEncode(TEXT_QUANTITY, TEXT_PARAM_NUM1, quantity, 0u), QUANTITY_REQUEST);
        CtlTextSetColor(Child(ENTRY_CHILD_NAME), quantity ? COLOR_NAME : COLOR_ZERO);
    }
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        if (decoded.key == QUANTITY_REQUEST && decoded.text)
            FrameSendMessage(Child(ENTRY_CHILD_QUANTITY), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)decoded.text, 0);
    }
    void OnReplaced(const StoreReplacement& r) {
        // The replacement is broadcast, so each entry gets it and those showing another product
        // ignore it.
        if (r.oldProduct != m_product)
            return;
        // The new id has to be stored first, since UpdatePrice and SetName both read m_product.
        // The quantity shown is left as it is.
        m_product = r.newProduct;
        UpdatePrice();
        SetName();
    }
    void UpdatePrice() {
        const CStoreCart* cart = Cart();
        StorePrice price{};
        StoreGetPrices(m_product, price.price);
        // The currency indexes price.price, so it is clamped to the last valid element; without a
        // cart it falls back to 0.
        const u32 currency = cart ? std::min(cart->GetCurrency(), STORE_CURRENCIES - 1) : 0;
        price.currency = currency;
        if (cart && cart->IsProductOnSale(m_product, true)) {
            if (std::find(std::begin(ENTRY_HALF_PRICED), std::end(ENTRY_HALF_PRICED), m_product) !=
                std::end(ENTRY_HALF_PRICED)) {
                // The regular price must be saved before StoreGetHalfPrices overwrites the array.
                // If the fetched price is 10 and the half price 5, the label gets 5 with 10 as the
                // regular price.
                price.regularPrice = price.price[currency];
                StoreGetHalfPrices(m_product, price.price);
            } else {
                // Here the fetched price stays as the amount to pay, and only the regular price
                // beside it is derived. A product that is not on sale skips both branches and
                // keeps regularPrice at 0, which the label shows as a plain amount.
                price.regularPrice = cart->StoreGetRegularPrice(price.price[currency]);
            }
        }
        FrameSendMessage(Child(ENTRY_CHILD_PRICE), STORE_PRICE_MSG_SET, (uintptr_t)&price, 0);
    }

    void OnNotify(const NotifyParams& n) override {
        CStoreCart* cart = Cart();
        if (n.childId == ENTRY_CHILD_REMOVE && n.notifyId == FRAME_NOTIFY_EX) {
            // Both controls are disabled before the cart changes, so the entry takes no second
            // press or edit while it fades out. The fade itself is started by the list when
            // STORE_MSG_CART_ITEM_REMOVED arrives.
            FrameEnable(Child(ENTRY_CHILD_REMOVE), false);
            FrameEnable(Child(ENTRY_CHILD_QUANTITY), false);
            if (cart && cart->FindProduct(m_product) >= 0)
                cart->RemoveProduct(m_product);
            StoreSoundClick();
        } else if (n.childId == ENTRY_CHILD_QUANTITY && n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            char16_t text[QUANTITY_PARSED + 1] = {};
            FrameSendMessage(Child(ENTRY_CHILD_QUANTITY), CTL_EDIT_MSG_GET_TEXT, QUANTITY_PARSED + 1, (uintptr_t)text);
            u32 q = 0;
            // Parsing stops at the first character that is not a digit, at the terminator or after
            // four digits: "12" gives 1, then 1 * 10 + 2 = 12. An empty box gives 0, which is
            // passed on as a quantity and turns the name red; the entry is not removed here.
            for (u32 i = 0; i < QUANTITY_PARSED && text[i] >= u'0' && text[i] <= u'9'; ++i)
                q = q * 10 + (u32)(text[i] - u'0');
            if (cart && cart->FindProduct(m_product) >= 0)
                cart->SetQuantity(m_product, q);
            CtlTextSetColor(Child(ENTRY_CHILD_NAME), q ? COLOR_NAME : COLOR_ZERO);
        }
    }

    // A thin line along the bottom; from the right: the price, the remove button, the quantity;
    // the name fills the rest.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float g = FrameGetFontHeight(m_frameId) / 2, w = layout.clientWidth;
        // The line takes a quarter of LINE_SIDE, 4 units, off the height: a client height of 36
        // leaves a row of 32 with the line at y 32.
        const float row = std::max(0.0f, layout.clientHeight - LINE_SIDE / 4);
        FrameSetRect(Child(ENTRY_CHILD_LINE), {0, row}, {w, LINE_SIDE / 4});
        float right = w;
        // The running right edge drops by each child's width and then by the gap g, and stops at 0
        // when space runs out. With w 350, g 10 and widths 60, 70 and 50, the price starts at 290,
        // the remove button at 210 and the quantity at 150; the name then spans 10 to 140.
        for (u32 child : {ENTRY_CHILD_PRICE, ENTRY_CHILD_REMOVE, ENTRY_CHILD_QUANTITY}) {
            const FrameVec2 s = FrameMeasure(Child(child), {w / 3, row});
            right = std::max(0.0f, right - s.x);
            FrameSetRect(Child(child), {right, (row - s.y) / 2}, s);
            right = std::max(0.0f, right - g);
        }
        FrameSetRect(Child(ENTRY_CHILD_NAME), {g, 0}, {std::max(0.0f, right - g), row});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        float h = 0;
        // Each child is measured at a third of the width, as in OnLayout, and the tallest sets the
        // height, plus 4 for the bottom line. The entry asks for the full width offered.
        for (u32 child : {ENTRY_CHILD_PRICE, ENTRY_CHILD_REMOVE, ENTRY_CHILD_QUANTITY, ENTRY_CHILD_NAME})
            h = std::max(h, FrameMeasure(Child(child), {measure.maxWidth / 3, 0}).y);
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = h + LINE_SIDE / 4;
    }

    static constexpr u32 MESSAGES[] = {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED,
                                       STORE_MSG_CART_ITEM_REPLACED};

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    void SetName() {
        const ConstStoreProduct* record = ConstStoreGet(m_product);
        CtlTextSetText(Child(ENTRY_CHILD_NAME), record ? TextEncodeId(record->data[CONST_STORE_WORD_NAME]) : u"");
    }

    u32 m_product = STORE_NO_PRODUCT;
};

// The entry's own messages are handled only while an instance is attached to the frame. Whatever
// the switch does not take, creation included, goes on to UiCtlInstanceProc.
i32 StoreCartEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.param && *hdr.param) {
        StoreCartEntry* entry = UiCtlInstanceGet<StoreCartEntry>(hdr);
        switch (hdr.msgId) {
            case STORE_CART_ENTRY_MSG_GET_PRODUCT:
                if (wparam)
                    *reinterpret_cast<u32*>(wparam) = entry->Product();
                return 0;
            case STORE_CART_ENTRY_MSG_QUANTITY: entry->SetQuantity((u32)wparam); return 0;
            case STORE_MSG_CART_ITEM_ADDED:
            // The product in wparam is ignored on purpose: the sale state is asked of the cart, so
            // a change to another line may alter this entry's price too.
            case STORE_MSG_CART_ITEM_REMOVED: entry->UpdatePrice(); return 0;
            case STORE_MSG_CART_ITEM_REPLACED:
                if (wparam)
                    entry->OnReplaced(*reinterpret_cast<const StoreReplacement*>(wparam));
                return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreCartEntry>(hdr, wparam, lparam);
}

// ---- Cart list -----------------------------------------------------------------------------------

constexpr u32 LIST_CHILD_VIEW = 0, LIST_CHILD_CHECKOUT = 1, LIST_CHILD_CLOSE = 2;
constexpr u32 LIST_STYLE_VIEW_DROP = 0xA0300, LIST_STYLE_VIEW_EMBEDDED = 0x20300, LIST_STYLE_PAGE = 0x300,
              LIST_STYLE_BUTTON = 0x20300;

// Keeps one entry frame per cart line, inside a scrolling view's page. The embedded form has no
// buttons, and adding an entry there sends the parent no lines notification; the drop-down form
// reports to the bar, which opens or closes it. Cart broadcasts arrive through StoreCartListProc,
// and the cart, not the number of entries, decides what is reported, because removed entries
// linger while they fade.
class StoreCartList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The style is read once, before the children are made, because it decides the view's
        // style, whether the buttons exist and whether AddEntry reports to the parent.
        m_embedded = FrameTestStyles(m_frameId, STORE_CART_LIST_STYLE_EMBEDDED) != 0;
        const CtlViewPage page{LIST_STYLE_PAGE, CtlFrameListProc, 0};
        FrameCreate(m_frameId, m_embedded ? LIST_STYLE_VIEW_EMBEDDED : LIST_STYLE_VIEW_DROP, LIST_CHILD_VIEW,
                    UiCtlViewProc, (uintptr_t)&page, nullptr);
        const CStoreCart* cart = Cart();
        if (!m_embedded) {
            const FrameId checkout = FrameCreate(m_frameId, LIST_STYLE_BUTTON, LIST_CHILD_CHECKOUT, UiCtlBtnProc,
                                                 (uintptr_t)TextEncodeId(TEXT_CHECKOUT), nullptr);
            FrameEnable(checkout, cart && cart->GetLineCount());
            FrameCreate(m_frameId, LIST_STYLE_BUTTON, LIST_CHILD_CLOSE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CLOSE),
                        nullptr);
        }
        // Lines already in the cart get their entries here, before the broadcasts are registered;
        // later ones come through STORE_MSG_CART_ITEM_ADDED. In the drop-down each of these calls
        // also runs ReportCart, which replaces the checkout state set above with the stricter
        // CartReady test.
        for (u32 i = 0; cart && i < cart->GetLineCount(); ++i)
            AddEntry(cart->GetLine(i).record->product);
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
    }

    void AddEntry(u32 product) {
        const FrameId list = List();
        if (!list)
            return;
        // m_lineCount only grows, so an entry's code is not used again after a removal and new
        // entries keep getting higher codes than those still fading out.
        const FrameId entry = CtlFrameListAddItem(list, m_embedded ? (u32)STORE_CART_LIST_STYLE_EMBEDDED : 0u, m_lineCount++,
                                                  StoreCartEntryProc, product);
        FrameFadeOpacity(entry, 0, 1, ENTRY_FADE, FRAME_FADE_FROM_SOURCE);
        if (!m_embedded)
            ReportCart();
    }
    // The first entry of the product fades out and goes.
    void OnRemoved(u32 product) {
        // The frame stays in the list until the fade ends and destroys it; EntryOf skips it from
        // then on, so a second removal of the same product finds the next entry.
        if (const FrameId entry = EntryOf(product))
            FrameFadeOpacity(entry, 1, 0, ENTRY_FADE, FRAME_FADE_DESTROY);
        const CStoreCart* cart = Cart();
        // Sent in both forms and even when no entry matched: 1 while the cart still has lines, 0
        // once it is empty. The cart must already be without the removed line, as the answer is
        // read from it.
        FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_LINES, cart && cart->GetLineCount() ? 1 : 0, 0);
        EnableCheckout();
    }
    void OnQuantity(const StoreQuantityChange& change) {
        if (const FrameId entry = EntryOf(change.product))
            FrameSendMessage(entry, STORE_CART_ENTRY_MSG_QUANTITY, change.quantity, 0);
        // One line going to 0, or coming back from it, can change the answer for the whole cart,
        // so the button is tested again after each quantity change.
        EnableCheckout();
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId != FRAME_NOTIFY_EX)
            return;
        if (n.childId == LIST_CHILD_CHECKOUT) {
            StoreSoundClick();
            FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_CHECKOUT, 0, 0);
        } else if (n.childId == LIST_CHILD_CLOSE) {
            StoreSoundClick();
            FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_CLOSE, 0, 0);
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        float bottom = h - MARGIN;
        if (!m_embedded) {
            const FrameId checkout = FrameGetChild(m_frameId, LIST_CHILD_CHECKOUT);
            const FrameId close = FrameGetChild(m_frameId, LIST_CHILD_CLOSE);
            const FrameVec2 c = FrameMeasure(checkout, {w / 2, 0}), x = FrameMeasure(close, {w / 2, 0});
            FrameSetRect(checkout, {MARGIN, h - MARGIN - c.y}, c);
            FrameSetRect(close, {std::max(0.0f, w - MARGIN - x.x), h - MARGIN - x.y}, x);
            // Room is kept for the taller button and a margin on each side of it. With a height of
            // 370 and buttons 30 high, bottom is 320 and the view gets 310.
            bottom = h - MARGIN - std::max(c.y, x.y) - MARGIN;
        }
        // The bar animates the drop-down's height up from 0, so bottom can be negative for a
        // while: at height 40 with buttons of 30 it is -10. The clamps keep the view's size from
        // going below 0.
        FrameSetRect(FrameGetChild(m_frameId, LIST_CHILD_VIEW), {MARGIN, MARGIN},
                     {std::max(0.0f, w - 2 * MARGIN), std::max(0.0f, bottom - MARGIN)});
    }

    static constexpr u32 MESSAGES[] = {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED,
                                       STORE_MSG_CART_QUANTITY_CHANGED};

private:
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(m_frameId, LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    // The first entry, in list order, that shows the product and is not fading out already.
    FrameId EntryOf(u32 product) const {
        const FrameId list = List();
        FrameId item = 0;
        u32 code = 0;
        // The walk asks for the first item and then for the one after the last code seen. Clearing
        // item before each further call ends the loop when nothing is found, and the code is
        // copied because the same variable also receives the next one.
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            u32 shown = STORE_NO_PRODUCT;
            FrameSendMessage(item, STORE_CART_ENTRY_MSG_GET_PRODUCT, (uintptr_t)&shown, 0);
            if (shown == product && !FrameIsDestroying(item))
                return item;
            const u32 sibling = code;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &item, &code);
        }
        return 0;
    }
    void EnableCheckout() {
        // The embedded list has no checkout child, so the lookup yields 0 and the call does
        // nothing; both forms can therefore call it.
        if (const FrameId checkout = FrameGetChild(m_frameId, LIST_CHILD_CHECKOUT))
            FrameEnable(checkout, CartReady());
    }
    // The drop-down tells the bar whether the cart has lines.
    void ReportCart() {
        const CStoreCart* cart = Cart();
        FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_LINES, cart && cart->GetLineCount() ? 1 : 0, 0);
        EnableCheckout();
    }
    static bool CartReady() { return CartReadyOf(Cart()); }

    u32 m_lineCount = 0;
    bool m_embedded = false;
};

// ---- Navigation bar ------------------------------------------------------------------------------

constexpr u32 BAR_CHILD_CART = 0, BAR_CHILD_CHECKOUT = 1, BAR_CHILD_LEAVE = 2, BAR_CHILD_LIST = 3;
constexpr u32 TEXT_CART = 32947, TEXT_LEAVE = 38551;
// DROP_SHOWN is a fraction of the opening: the list fades in or out as its height crosses 0.15 *
// 370 = 55.5.
constexpr float DROP_SMOOTH = 0.25f, DROP_WIDTH = 375, DROP_HEIGHT = 370, DROP_GAP = 61, DROP_FADE = 0.125f,
                DROP_SHOWN = 0.15f, BUTTON_HEIGHT = 32;

// Holds the three buttons and the drop-down list, and passes checkout and leave on to the parent.
// Handlers only set m_drop.target; OnRenderUi moves the list towards it and starts the fades. The
// target is thus the wanted state, and m_listShown records which fade was started last.
class StoreNavBar final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const StoreButtonCreate cart{TextEncodeId(TEXT_CART)};
        FrameCreate(m_frameId, STORE_BUTTON_STYLE_NEXT | 0x300, BAR_CHILD_CART, StoreButtonProc, (uintptr_t)&cart, nullptr);
        const StoreButtonCreate checkout{TextEncodeId(TEXT_CHECKOUT)};
        const FrameId checkoutButton = FrameCreate(m_frameId, STORE_BUTTON_STYLE_CART | 0x300, BAR_CHILD_CHECKOUT,
                                                   StoreButtonProc, (uintptr_t)&checkout, nullptr);
        // This has to come before the list is created: with lines already in the cart the list
        // reports them during its own creation, and that report enables this button and lights the
        // cart button.
        FrameEnable(checkoutButton, false);
        const StoreButtonCreate leave{TextEncodeId(TEXT_LEAVE)};
        FrameCreate(m_frameId, STORE_BUTTON_STYLE_BACK | 0x300, BAR_CHILD_LEAVE, StoreButtonProc, (uintptr_t)&leave, nullptr);
        const FrameId list = FrameCreate(m_frameId, 0x300, BAR_CHILD_LIST, StoreCartListProc, createParam, nullptr);
        // Starts invisible to match m_listShown being false; the first fade in comes from
        // OnRenderUi.
        FrameSetOpacity(list, 0);
        FrameSetZOrder(list, 2);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
    }

    void CartRect(FrameRect* out) const {
        FrameVec2 at{}, size{}, parent{};
        u32 anchors = 0;
        // Position and size are turned into corners: a button at 690, 14 that is 100 by 32 gives
        // 690, 14, 790, 46.
        FrameGetMetrics(Child(BAR_CHILD_CART), &at, &size, &parent, &anchors);
        *out = {at.x, at.y, at.x + size.x, at.y + size.y};
    }
    // The press goes to the button and not straight to the parent, which hears of it once the
    // button reports STORE_BUTTON_NOTIFY_PRESSED to OnNotify.
    void PressLeave() { FrameSendMessage(Child(BAR_CHILD_LEAVE), STORE_BUTTON_MSG_PRESS, 0, 0); }
    void Glow(bool on) { FrameSendMessage(Child(BAR_CHILD_CART), STORE_BUTTON_MSG_GLOW, on ? 1 : 0, 0); }
    void OnListReset() {
        if (Child(BAR_CHILD_LIST))
            m_drop.target = 0;
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case BAR_CHILD_CART:
                if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED && Child(BAR_CHILD_LIST))
                    m_drop.target = m_drop.target != 0 ? 0.0f : 1.0f;
                return;
            case BAR_CHILD_CHECKOUT:
                if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED)
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                return;
            case BAR_CHILD_LEAVE:
                if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED)
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_LEAVE, 0, 0);
                return;
            case BAR_CHILD_LIST:
                if (n.notifyId == STORE_CART_LIST_NOTIFY_CHECKOUT) {
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                } else if (n.notifyId == STORE_CART_LIST_NOTIFY_CLOSE) {
                    m_drop.target = 0;
                    FrameInvalidateContent(Child(BAR_CHILD_CART));
                } else if (n.notifyId == STORE_CART_LIST_NOTIFY_LINES) {
                    const bool lines = n.data != 0;
                    Glow(lines);
                    FrameEnable(Child(BAR_CHILD_CHECKOUT), lines);
                    FrameInvalidateContent(Child(BAR_CHILD_CHECKOUT));
                    // Adding a line therefore opens the drop-down, and removing the last one
                    // closes it. A removal that leaves other lines also asks for it to be open.
                    m_drop.target = lines ? 1.0f : 0.0f;
                }
                return;
            default: return;
        }
    }

    // The cart list drops down below the bar's right end, showing once it is open enough.
    void OnRenderUi(float seconds) override {
        MathSmoothDamp1(&m_drop, seconds);
        const FrameId list = Child(BAR_CHILD_LIST);
        if (!list)
            return;
        const FrameRect bar = FrameGetRect(m_frameId);
        const float w = bar.x1 - bar.x0, h = bar.y1 - bar.y0;
        // The list's right edge stays MARGIN inside the bar's: for a bar 1000 wide it runs from
        // 615 to 990. Its height follows the damped opening on each pass, while the bar's height
        // plus DROP_GAP fixes the top.
        FrameSetRect(list, {w - DROP_WIDTH - MARGIN, h + DROP_GAP}, {DROP_WIDTH, DROP_HEIGHT * m_drop.current});
        // Each fade needs both the wanted direction and the crossing of DROP_SHOWN, and
        // m_listShown lets it start once per crossing instead of on each pass.
        if (m_drop.target == 0 && m_drop.current < DROP_SHOWN && m_listShown) {
            m_listShown = false;
            FrameFadeOpacity(list, 1, 0, DROP_FADE, FRAME_FADE_FROM_SOURCE);
        } else if (m_drop.target == 1 && m_drop.current > DROP_SHOWN && !m_listShown) {
            m_listShown = true;
            FrameFadeOpacity(list, 0, 1, DROP_FADE, FRAME_FADE_FROM_SOURCE);
        }
    }

    // From the right edge leftwards, half a line apart: leave, cart, checkout.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        float right = layout.clientWidth;
        for (u32 child : {BAR_CHILD_LEAVE, BAR_CHILD_CART, BAR_CHILD_CHECKOUT}) {
            // With a width of 900, a gap of 10 and buttons that come out 100 wide, leave starts at
            // 800, cart at 690 and checkout at 580.
            const float w = StoreButtonWidth(Child(child), {layout.clientWidth / 3, BUTTON_HEIGHT}, BUTTON_HEIGHT);
            right = std::max(0.0f, right - w);
            FrameSetRect(Child(child), {right, (layout.clientHeight - BUTTON_HEIGHT) / 2}, {w, BUTTON_HEIGHT});
            right = std::max(0.0f, right - g);
        }
    }

    bool DropOpen() const { return m_drop.target != 0; }
    // FRAME_MSG_RENDER_SCENE has no case in StoreNavBarProc, so it goes on to UiCtlInstanceProc.
    static constexpr u32 MESSAGES[] = {FRAME_MSG_RENDER_SCENE, STORE_MSG_LIST_RESET};

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // All zeros after the smoothing time: closed and at rest.
    MathSmoothDamp1State m_drop{DROP_SMOOTH, 0, 0, 0};
    bool m_listShown = false;
};

}  // namespace

// Makes the test above available outside this file's unnamed namespace; a null cart gives false.
bool CartReady(const CStoreCart* cart) {
    return CartReadyOf(cart);
}

i32 StoreCartListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.param && *hdr.param) {
        StoreCartList* list = UiCtlInstanceGet<StoreCartList>(hdr);
        switch (hdr.msgId) {
            // Product payloads travel in wparam itself, whereas the quantity change is a pointer
            // and is tested for null before it is read.
            case STORE_MSG_CART_ITEM_ADDED: list->AddEntry((u32)wparam); return 0;
            case STORE_MSG_CART_ITEM_REMOVED: list->OnRemoved((u32)wparam); return 0;
            case STORE_MSG_CART_QUANTITY_CHANGED:
                if (wparam)
                    list->OnQuantity(*reinterpret_cast<const StoreQuantityChange*>(wparam));
                return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreCartList>(hdr, wparam, lparam);
}

i32 StoreNavBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.param && *hdr.param) {
        StoreNavBar* bar = UiCtlInstanceGet<StoreNavBar>(hdr);
        switch (hdr.msgId) {
            case STORE_NAV_MSG_CART_RECT:
                if (wparam)
                    bar->CartRect(reinterpret_cast<FrameRect*>(wparam));
                return 0;
            case STORE_NAV_MSG_LEAVE: bar->PressLeave(); return 0;
            case STORE_NAV_MSG_GLOW: bar->Glow(wparam != 0); return 0;
            case STORE_MSG_LIST_RESET: bar->OnListReset(); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreNavBar>(hdr, wparam, lparam);
}

// The product details pane of the category states: one product's description, its picture (skill
// packs), its price (with the regular price beside a sale price), why the account cannot buy it
// when that is so, and the add-to-cart and pay-by-phone buttons; skill packs also get a toggle
// that opens the skill list overlay. It follows the cart and the text language.
#include <algorithm>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Kx/Ui/Store/StorePrice.h"

namespace {

constexpr u32 CHILD_STYLE = 768, BUTTON_STYLE = 0x20302, TOGGLE_STYLE = 0x8301, REASON_STYLE = 769;
constexpr u32 TEXT_ADD = 32948, TEXT_PHONE = 71948, TEXT_TOGGLE = 54218, TEXT_UNAVAILABLE = 54242;
constexpr u32 REASON_TEXT_STYLE = 7, PRICE_TEXT_STYLE = 7, REASON_COLOR = 0xFFFC423Bu;
constexpr u32 TEXT_NEEDS_CAMPAIGN = 78980, TEXT_NEEDS_FIRST = 57695, TEXT_NEEDS_SPECIFIC = 78935;
// Values of a record's layout word. Value 3 selects the arrangement with toggle, picture and skill
// counts in ShowProduct, OnLayout and OnMeasure alike, so those three must agree on it.
constexpr u32 LAYOUT_SKILL_PACK = 3, LAYOUT_NONE = 2;
constexpr u32 PICTURE_FILES = 4;
// Both sizes enter OnLayout and OnMeasure. A change to the arithmetic of one needs the same change
// in the other, or the pane asks for a height that does not fit its text.
constexpr float PICTURE_SIDE = 128, DESCRIPTION_FREE = 30;
// A measure this tall or taller (the layout's stand-in for no bound) asks for the content's height.
constexpr float UNBOUNDED_HEIGHT = 100000;
constexpr u32 TEXTML_NOTIFY_LINK = 7;
// The one product whose sale can depend on the cart: ShowProduct takes its sale price from the
// half price table instead of deriving a regular price.
constexpr u32 PRODUCT_HALF_PRICED = 63;

// The campaign a product of answer 4 extends.
u32 MissingCampaignText(u32 product) {
    switch (product) {
        case 51: return 32950;
        case 52: return 51655;
        case 53: return 71951;
        // Products outside 51 to 53 share this text, so a further product that must name its own
        // campaign needs a case above.
        default: return 82763;
    }
}

// The broadcast carries the address of a local, which the cart's holder fills before
// FrameBroadcast returns. With no holder listening the answer stays null, so callers test it. The
// pointer is asked for again at each use and not kept in the pane.
CStoreCart* Cart() {
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    return cart;
}

// The web page a link of the description opens; 0: none.
u32 LinkUrl(u32 product, u32 link) {
    // Link 1 is answered before the product is looked at, so it opens a page for every product;
    // only the territory decides which.
    if (link == 1)
        return GcGetTerritory() == 2 ? 49 : 48;
    struct Pages {
        u32 product, link2, link3;
    };
    // Product, page of link 2, page of link 3. A product in this table is settled here and never
    // reaches the ranges below: 58 with link 3 gives 46, 61 with link 3 gives 0, and 58 with link
    // 4 gives 0 too.
    constexpr Pages PAGES[] = {{58, 41, 46}, {59, 42, 46}, {60, 43, 45}, {62, 44, 47}, {61, 40, 0}};
    for (const Pages& p : PAGES)
        if (p.product == product)
            return link == 2 ? p.link2 : link == 3 ? p.link3 : 0;
    // Outside the table only link 2 leads anywhere: product 70 gives 50, product 88 gives 51,
    // product 100 gives 0.
    if (link != 2)
        return 0;
    if ((product >= 68 && product <= 86) || (product >= 90 && product <= 99))
        return 50;
    if (product >= 87 && product <= 89)
        return 51;
    return 0;
}

class StoreDetails final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_BADGE_A, StoreBadgeProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_BADGE_B, StoreBadgeProc, 1, nullptr);
        // The overlay exists for every product and is merely shown or hidden. It lies across its
        // siblings, since OnLayout gives it the middle 80 percent of the pane, hence a z order of
        // its own.
        const FrameId overlay =
            FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_SKILLS, StoreSkillListProc, 0, nullptr);
        FrameAddClass(overlay, UiCtlDlgProc, UI_CTL_DLG_CLOSE);
        FrameSetZOrder(overlay, 1);
        FrameCreate(m_frameId, TOGGLE_STYLE, STORE_DETAILS_CHILD_TOGGLE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_TOGGLE), nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, STORE_DETAILS_CHILD_ADD, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_ADD),
                    nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, STORE_DETAILS_CHILD_PHONE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_PHONE), nullptr);
        const FrameId reason = FrameCreate(m_frameId, REASON_STYLE, STORE_DETAILS_CHILD_REASON, CtlTextProc,
                                           (uintptr_t)TextEncodeId(TEXT_UNAVAILABLE), nullptr);
        FrameSetTextStyle(reason, REASON_TEXT_STYLE);
        CtlTextSetColor(reason, REASON_COLOR);
        const CStoreCart* cart = Cart();
        // The price label is created from a StorePrice, so it starts with zero prices in the
        // cart's currency until ShowProduct sends the real ones.
        StorePrice none{};
        none.currency = cart ? cart->GetCurrency() : 0;
        const FrameId price =
            FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_CHILD_PRICE, StorePriceLabelProc, (uintptr_t)&none, nullptr);
        FrameSetTextStyle(price, PRICE_TEXT_STYLE);
        // OnDestroy walks the same list, so registrations and removals stay paired when a message
        // is added to it.
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
    }

    // Fills the whole pane from the product's record. It also serves as the refresh after cart
    // changes, so it must bear being called again with the same product; each full pass closes the
    // skill overlay and, for a skill pack, unchecks the toggle.
    void ShowProduct(i32 product) {
        m_product = product;
        // Runs before the record is tested, so that with product -1 the add button is still
        // disabled and the price hidden.
        UpdateButtons();
        const ConstStoreProduct* record = Record();
        if (!record)
            return;
        const CStoreCart* cart = Cart();
        // The currency indexes price.price below, so it is held to 0..3 here as well; without a
        // cart, currency 0 is used.
        const u32 currency = cart ? std::min(cart->GetCurrency(), STORE_CURRENCIES - 1) : 0;
        StorePrice price{};
        StoreGetPrices((u32)m_product, price.price);
        price.currency = currency;
        if (cart && cart->IsProductOnSale((u32)m_product, false)) {
            // The first test asks about the sale without the cart, this one with the cart counted.
            // Only when both hold for product 63 does the half price apply.
            if (m_product == (i32)PRODUCT_HALF_PRICED && cart->IsProductOnSale(PRODUCT_HALF_PRICED, true)) {
                // The list price must be saved before StoreGetHalfPrices overwrites the array.
                // With a list price of 30, regularPrice becomes 30 and the price shown 15.
                price.regularPrice = price.price[currency];
                StoreGetHalfPrices((u32)m_product, price.price);
            } else {
                // Here the list price is itself the sale price, and the cart supplies the regular
                // price to show beside it.
                price.regularPrice = cart->StoreGetRegularPrice(price.price[currency]);
            }
        }
        FrameSendMessage(Child(STORE_DETAILS_CHILD_PRICE), STORE_PRICE_MSG_SET, (uintptr_t)&price, 0);
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE_A), false);
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE_B), false);
        for (u32 i = 0; i < PICTURE_FILES; ++i) {
            const u32 file = record->data[CONST_STORE_WORD_VALUES + i];
            m_fileReady[i] = file ? StoreFileIsReady(file) : 0;
        }
        const u32 layout = record->data[CONST_STORE_WORD_LAYOUT];
        const u32* values = &record->data[CONST_STORE_WORD_VALUES];
        const FrameId description = Child(STORE_DETAILS_CHILD_DESCRIPTION);
        TextBuffer name;
        TextEncodeIdToBuffer(&name, record->data[CONST_STORE_WORD_NAME]);
        if (layout == LAYOUT_SKILL_PACK) {
            u32 counts[2] = {0, 0};
            // Must come before the description is composed: the overlay fills counts while the
            // message is being sent, and the text quotes them. Should it answer nothing, both
            // counts stay 0.
            FrameSendMessage(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILLS_MSG_SHOW, (uintptr_t)m_product,
                             (uintptr_t)counts);
            // The numbered parameters are positional for the record's text: the third is the total
            // and the next two its parts. Counts of 12 and 30 go in as 42, 12, 30. The closing 0
            // ends the parameter list.
            CtlTextMlSetText(description,
                             TextEncode(record->data[CONST_STORE_WORD_DESCRIPTION], TEXT_PARAM_NUM1, values[0],
                                        TEXT_PARAM_NUM1 + 1, values[1], TEXT_PARAM_NUM1 + 2, counts[0] + counts[1],
                                        TEXT_PARAM_NUM1 + 3, counts[0], TEXT_PARAM_NUM1 + 4, counts[1],
                                        TEXT_PARAM_NUM1 + 5, values[2], TEXT_PARAM_SEGMENT1, name.Ptr(), 0u));
            const FrameId toggle = Child(STORE_DETAILS_CHILD_TOGGLE);
            FrameShow(toggle, true);
            // The overlay is hidden further down, so the toggle must not stay checked from the
            // product shown before.
            FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, 0, 0);
            const FrameId picture = Child(STORE_DETAILS_CHILD_PICTURE);
            StoreImageSetFromFile(picture, record->data[CONST_STORE_WORD_PICTURE], {0, 0}, {1, 1},
                                  {PICTURE_SIDE, PICTURE_SIDE});
            FrameShow(picture, true);
        } else if (layout != LAYOUT_NONE) {
            CtlTextMlSetText(description, TextEncode(record->data[CONST_STORE_WORD_DESCRIPTION], TEXT_PARAM_NUM1,
                                                     values[0], TEXT_PARAM_NUM1 + 1, values[1], TEXT_PARAM_NUM1 + 2,
                                                     values[2], TEXT_PARAM_SEGMENT1, name.Ptr(), 0u));
            FrameShow(Child(STORE_DETAILS_CHILD_TOGGLE), false);
            FrameShow(Child(STORE_DETAILS_CHILD_PICTURE), false);
        }
        // Done for every layout, because the overlay may still be open from a skill pack shown
        // before.
        FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), false);
        // The new text can have another height, which changes what OnMeasure asks for as well as
        // where the children stand.
        FrameInvalidateContent(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    // The buttons and the price while the account may buy the product, else why not.
    void UpdateButtons() {
        const CStoreCart* cart = Cart();
        // Without a cart or a record the product counts as unavailable, so CanAdd is never asked
        // about product -1.
        const u32 r = cart && Record() ? cart->CanAdd((u32)m_product) : STORE_CAN_ADD_UNAVAILABLE;
        FrameEnable(Child(STORE_DETAILS_CHILD_ADD), r == STORE_CAN_ADD);
        FrameEnable(Child(STORE_DETAILS_CHILD_PHONE), r == STORE_CAN_ADD);
        FrameShow(Child(STORE_DETAILS_CHILD_PHONE), m_product >= 0 && CStoreCart::IsProductListed((u32)m_product));
        FrameShow(Child(STORE_DETAILS_CHILD_PRICE), r == STORE_CAN_ADD);
        const FrameId reason = Child(STORE_DETAILS_CHILD_REASON);
        // A product already in the cart may be refused only because the cart holds it, so no
        // reason is shown then, though the button stays disabled and the price hidden.
        if (r == STORE_CAN_ADD || (cart && m_product >= 0 && cart->FindProduct((u32)m_product) >= 0)) {
            FrameShow(reason, false);
            return;
        }
        switch (r) {
            case STORE_CAN_ADD_NEEDS_CAMPAIGN: CtlTextSetText(reason, TextEncodeId(TEXT_NEEDS_CAMPAIGN)); break;
            case STORE_CAN_ADD_NEEDS_FIRST: CtlTextSetText(reason, TextEncodeId(TEXT_NEEDS_FIRST)); break;
            case STORE_CAN_ADD_NEEDS_SPECIFIC: {
                TextBuffer campaign;
                TextEncodeIdToBuffer(&campaign, MissingCampaignText((u32)m_product));
                CtlTextSetText(reason, TextEncode(TEXT_NEEDS_SPECIFIC, TEXT_PARAM_SEGMENT1, campaign.Ptr(), 0u));
                break;
            }
            // Takes the unavailable answer and the full cart alike.
            default: CtlTextSetText(reason, TextEncodeId(TEXT_UNAVAILABLE)); break;
        }
        FrameShow(reason, true);
    }

    // Refreshes everything and not just the buttons, since the price can change too: ShowProduct
    // asks whether product 63 is on sale against the cart's present lines.
    void OnCartChanged() {
        if (m_product >= 0)
            ShowProduct(m_product);
    }
    // The cart can swap one product for another; the pane follows only when it is showing the one
    // that went.
    void OnReplaced(const StoreReplacement& r) {
        if (m_product >= 0 && (u32)m_product == r.oldProduct)
            ShowProduct((i32)r.newProduct);
    }
    // The product of the new region: the same catalogue code first, else the first record of the
    // shown record's own region (the shown record qualifies).
    void OnRelocalised() {
        const ConstStoreProduct* shown = Record();
        if (!shown)
            return;
        const u32 region = ConstStoreGetRegion(GcGetLoginTerritory(), TextGetLanguage());
        const u32 shownRegion = shown->data[CONST_STORE_WORD_REGION];
        if (shownRegion == region)
            return;
        const ConstStoreRun run = ConstStoreGetCategory(shown->category);
        const u32 code = StoreProductGetCode(shown->product);
        // The run's last entry is included, and a null first skips the loop.
        for (const ConstStoreProduct* const* r = run.first; r && r <= run.last; ++r) {
            const u32 at = (*r)->data[CONST_STORE_WORD_REGION];
            // Region 0 is accepted beside the wanted region, so a record with region 0 matches
            // whatever the new region is.
            if (StoreProductGetCode((*r)->product) == code && (at == region || at == 0)) {
                ShowProduct((i32)(*r)->product);
                return;
            }
        }
        for (const ConstStoreProduct* const* r = run.first; r && r <= run.last; ++r) {
            const u32 at = (*r)->data[CONST_STORE_WORD_REGION];
            if (at == shownRegion || at == 0) {
                ShowProduct((i32)(*r)->product);
                return;
            }
        }
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case STORE_DETAILS_CHILD_ADD:
                // The enabled state is the purchase check: UpdateButtons enables the button only
                // when CanAdd agrees, and a press on a disabled one is dropped here.
                if (n.notifyId != FRAME_NOTIFY_EX || m_product < 0 || !FrameIsEnabled(n.childFrameId))
                    return;
                AddToCart();
                return;
            case STORE_DETAILS_CHILD_PHONE:
                if (n.notifyId != FRAME_NOTIFY_EX || m_product < 0 || !FrameIsEnabled(n.childFrameId))
                    return;
                if (CStoreCart* cart = Cart())
                    cart->ChoosePhoneProduct((u32)m_product);
                StoreSoundClick();
                return;
            case STORE_DETAILS_CHILD_TOGGLE:
                if (n.notifyId != FRAME_NOTIFY_EX)
                    return;
                // The overlay's own visibility is the only state kept, so each press simply
                // reverses it. The layout must follow, because OnLayout places the overlay only
                // while it is shown.
                FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), !FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
                FrameInvalidateLayout(m_frameId);
                StoreSoundClick();
                return;
            case STORE_DETAILS_CHILD_SKILLS:
                if (n.notifyId != FRAME_NOTIFY_CLOSE)
                    return;
                // Closed from its own side, the overlay is hidden and not destroyed, so the toggle
                // can open it again. The toggle did not cause this and has to be unchecked
                // separately.
                FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), false);
                FrameSendMessage(Child(STORE_DETAILS_CHILD_TOGGLE), CTL_BTN_MSG_SET_CHECKED, 0, 0);
                if (n.result)
                    *reinterpret_cast<u32*>(n.result) = 1;
                return;
            case STORE_DETAILS_CHILD_DESCRIPTION:
                // The notification's data is the link's number within the description; a result of
                // 0 opens nothing.
                if (n.notifyId == TEXTML_NOTIFY_LINK && m_product >= 0)
                    if (const u32 url = LinkUrl((u32)m_product, (u32)n.data))
                        UiOpenUrl(url);
                return;
            default: return;
        }
    }

    // Frames stand on their bottom left corner, y up: the description hangs from the top, the
    // bottom row stands g over the bottom edge, and a skill pack's toggle and picture come under
    // the description with the row to their right.
    void OnLayout(const FrameMsgLayout& layout) override {
        const ConstStoreProduct* record = Record();
        const u32 kind = record ? record->data[CONST_STORE_WORD_LAYOUT] : 0;
        const float g = FrameGetFontHeight(m_frameId) / 2, w = layout.clientWidth, h = layout.clientHeight;
        const FrameId description = Child(STORE_DETAILS_CHILD_DESCRIPTION);
        const float bottomRow = BottomRow();
        float left = g;
        // With a font height of 20, g is 10 and the bottom row 40, so a pane 600 high leaves 600 -
        // 20 - 40 - 30 = 510 for the text, and 382 for a skill pack. The clamps keep a small pane
        // from giving a negative height.
        float descriptionHeight = std::max(0.0f, h - 2 * g - bottomRow - DESCRIPTION_FREE);
        if (kind == LAYOUT_SKILL_PACK)
            descriptionHeight = std::max(0.0f, descriptionHeight - PICTURE_SIDE);
        FrameSetRect(description, {g, h - g - descriptionHeight}, {std::max(0.0f, w - 2 * g), descriptionHeight});
        if (kind == LAYOUT_SKILL_PACK) {
            // Continuing those numbers, the skill pack's text stands at y 208 and under is 178. A
            // toggle 20 high then stands at 158 and the picture at 30, below it.
            const float under = h - g - descriptionHeight - DESCRIPTION_FREE;
            const FrameId toggle = Child(STORE_DETAILS_CHILD_TOGGLE);
            const FrameVec2 t = FrameMeasure(toggle, {w, 0});
            FrameSetRect(toggle, {g, under - t.y}, t);
            FrameSetRect(Child(STORE_DETAILS_CHILD_PICTURE), {g, under - t.y - PICTURE_SIDE}, {PICTURE_SIDE, PICTURE_SIDE});
            // The row starts right of the wider of picture and toggle: with a toggle up to 128
            // wide, at 10 + 128 + 10 = 148.
            left = g + std::max(PICTURE_SIDE, t.x) + g;
            if (FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)))
                FrameSetRect(Child(STORE_DETAILS_CHILD_SKILLS), {w * 0.1f, h * 0.1f}, {w * 0.8f, h * 0.8f});
        }
        // Add to cart, pay by phone, the reason, the price and the badges along the bottom, their
        // tops at the row's.
        for (u32 child : {STORE_DETAILS_CHILD_ADD, STORE_DETAILS_CHILD_PHONE, STORE_DETAILS_CHILD_REASON,
                          STORE_DETAILS_CHILD_PRICE, STORE_DETAILS_CHILD_BADGE_A, STORE_DETAILS_CHILD_BADGE_B}) {
            const FrameId f = Child(child);
            // A hidden child takes no room, so the next one moves into its place.
            if (!FrameIsShown(f))
                continue;
            const FrameVec2 s = FrameMeasure(f, {std::max(0.0f, w - left - g), bottomRow});
            // Positions count from the bottom, so a lower child is raised to bring its top level
            // with the row's: in a row of 40 with g 10, a child 24 high stands at 26 and ends at
            // 50. One taller than the row stands at g and reaches above it.
            FrameSetRect(f, {left, g + std::max(0.0f, bottomRow - s.y)}, s);
            left += s.x + g;
        }
    }
    // In the details view, which scrolls, the pane is as tall as what it holds: the description's
    // text at the pane's width, the free units under it, a skill pack's picture, the bottom row
    // and the margins; a bounded measure takes the room it is given.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        // A maximum height of 0 or less counts as unbounded, just as one of 100000 or more does.
        if (measure.maxHeight > 0 && measure.maxHeight < UNBOUNDED_HEIGHT) {
            measure.answer[1] = measure.maxHeight;
            return;
        }
        const ConstStoreProduct* record = Record();
        const u32 kind = record ? record->data[CONST_STORE_WORD_LAYOUT] : 0;
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const FrameVec2 text =
            FrameMeasure(Child(STORE_DETAILS_CHILD_DESCRIPTION), {std::max(0.0f, measure.maxWidth - 2 * g), 0});
        // The reverse of OnLayout's sum. With a font height of 20 and text 200 high, a skill pack
        // asks for 20 + 200 + 30 + 40 + 128 = 418, and OnLayout at 418 gives the text exactly 200
        // again.
        measure.answer[1] =
            2 * g + text.y + DESCRIPTION_FREE + BottomRow() + (kind == LAYOUT_SKILL_PACK ? PICTURE_SIDE : 0.0f);
    }

    i32 Product() const { return m_product; }

    // The cart broadcasts the pane listens to. Each needs its case in StoreDetailsProc as well;
    // registering alone does not make the pane react.
    static constexpr u32 MESSAGES[] = {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED,
                                       STORE_MSG_CART_ITEM_REPLACED, STORE_MSG_CART_RELOCALISED,
                                       STORE_MSG_CART_QUANTITY_CHANGED};

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // Twice the font height but at least 32: a font of 12 gives 32, one of 20 gives 40.
    float BottomRow() const { return std::max(32.0f, FrameGetFontHeight(m_frameId) * 2); }
    // The sign is tested before the cast, since -1 would otherwise turn into a huge product
    // number.
    const ConstStoreProduct* Record() const { return m_product >= 0 ? ConstStoreGet((u32)m_product) : nullptr; }

    // The page learns first (it launches the flying picture), then the cart's broadcast refreshes
    // the pane.
    void AddToCart() {
        const ConstStoreProduct* record = Record();
        const FrameRect at = FrameGetRect(Child(STORE_DETAILS_CHILD_DESCRIPTION));
        const FrameRect pane = FrameGetRect(m_frameId);
        StoreFlyImageCreate fly{};
        fly.fileId = record ? record->data[CONST_STORE_WORD_VALUES] : 0;
        // Both rects are in the same space, so subtracting the pane's corner makes the start
        // relative to the pane: a description at 110 in a pane at 100 starts at 10.
        fly.startX = at.x0 - pane.x0;
        fly.startY = at.y0 - pane.y0;
        fly.startWidth = at.x1 - at.x0;
        fly.startHeight = at.y1 - at.y0;
        // The record lives on this stack frame, so the page must take what it needs during the
        // call. The end position and side are still 0 for it to fill.
        FrameNotifyParent(m_frameId, STORE_DETAILS_NOTIFY_ADDED, (uintptr_t)&fly, 0);
        if (CStoreCart* cart = Cart())
            cart->AddProduct((u32)m_product);
        // Checks again whether the product may still be bought, whether or not the add led to a
        // broadcast.
        UpdateButtons();
        StoreSoundClick();
    }

    u32 m_fileReady[PICTURE_FILES] = {};
    // Signed so that -1 can stand for no product; code that casts it to u32 tests for that first.
    i32 m_product = -1;
};

}  // namespace

i32 StoreDetailsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The pane's own messages need a live instance. Until one exists, and for every other message,
    // control passes to UiCtlInstanceProc below.
    if (hdr.param && *hdr.param) {
        StoreDetails* pane = UiCtlInstanceGet<StoreDetails>(hdr);
        switch (hdr.msgId) {
            // The cast back to i32 keeps a sent -1 as -1, which clears the choice of product.
            case STORE_DETAILS_MSG_PRODUCT: pane->ShowProduct((i32)wparam); return 0;
            case STORE_MSG_CART_ITEM_ADDED:
            case STORE_MSG_CART_ITEM_REMOVED:
            case STORE_MSG_CART_QUANTITY_CHANGED: pane->OnCartChanged(); return 0;
            case STORE_MSG_CART_ITEM_REPLACED:
                if (wparam)
                    pane->OnReplaced(*reinterpret_cast<const StoreReplacement*>(wparam));
                return 0;
            case STORE_MSG_CART_RELOCALISED: pane->OnRelocalised(); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreDetails>(hdr, wparam, lparam);
}

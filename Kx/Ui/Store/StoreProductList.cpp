// The category states' product list: a scroll view of the shown category's product tiles under a
// header with the category's caption. When the category changes, the list slides up out of sight,
// is refilled there and slides back in from above; cart changes refill it in place.
#include <algorithm>

#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

// Keeps the product tiles in step with the shown category and the cart, and animates the view
// between hidden and shown. StoreProductListProc turns broadcasts into calls on the pane. A new
// category only stores its number and sets the slide's target to 0; OnRenderUi refills the list
// once it is out of sight and sets the target back to 1. Cart messages call Refill directly. Both
// ways share m_category, so a refill uses the latest one. The header is a control of its own and
// learns its category by message.
constexpr u32 LIST_CHILD_VIEW = 0, LIST_STYLE_VIEW = 0x20300, LIST_STYLE_HEADER = 768;
constexpr float LIST_SLIDE_SMOOTH = 0.125f, LIST_SLIDE_OUT = 0.01f, LIST_X = 10;
constexpr u32 ENTRY_CHILD_CAPTION = 0, ENTRY_CHILD_ICON = 1, ENTRY_TEXT_STYLE = 8, ENTRY_ICON_ART = 200559;
constexpr float ENTRY_ICON_SIDE = 16, ENTRY_FADE = 0.125f;
constexpr u32 CATEGORY_CAPTIONS[2] = {32943, 32944};

// ---- Header -------------------------------------------------------------------------------------

class StoreProductEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId icon = FrameCreate(m_frameId, 0, ENTRY_CHILD_ICON, CtlImgProc, 0, nullptr);
        StoreImageSetFromFile(icon, ENTRY_ICON_ART, {0, 0}, {1, 1}, {ENTRY_ICON_SIDE, ENTRY_ICON_SIDE});
        const FrameId caption = FrameCreate(m_frameId, 0, ENTRY_CHILD_CAPTION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(caption, ENTRY_TEXT_STYLE);
        // The caption starts invisible and without a text; ShowCategory gives it both.
        FrameSetOpacity(caption, 0);
    }
    // No category fades the caption out; a category names itself and fades in.
    void ShowCategory(u32 category) {
        const FrameId caption = FrameGetChild(m_frameId, ENTRY_CHILD_CAPTION);
        // CATEGORY_CAPTIONS is indexed below without a further check, so a category added below
        // STORE_CATEGORY_NONE needs its caption there.
        if (category >= STORE_CATEGORY_NONE) {
            FrameFadeOpacity(caption, 1, 0, ENTRY_FADE, FRAME_FADE_FROM_SOURCE);
            return;
        }
        CtlTextSetText(caption, TextEncodeId(CATEGORY_CAPTIONS[category]));
        FrameFadeOpacity(caption, 0, 1, ENTRY_FADE, FRAME_FADE_FROM_SOURCE);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_ICON), {g, (layout.clientHeight - ENTRY_ICON_SIDE) / 2},
                     {ENTRY_ICON_SIDE, ENTRY_ICON_SIDE});
        // With a font height of 20, g is 10 and the caption starts at x 36; a client 300 wide
        // leaves it 300 - 36 - 10 = 254. OnMeasure repeats these sums and must change with them,
        // or the caption is measured at another width than it is laid out at.
        const float x = g + ENTRY_ICON_SIDE + g;
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_CAPTION), {x, g},
                     {std::max(0.0f, layout.clientWidth - x - g), std::max(0.0f, layout.clientHeight - 2 * g)});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const float x = g + ENTRY_ICON_SIDE + g;
        const FrameVec2 caption =
            FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_CAPTION), {std::max(0.0f, measure.maxWidth - x - g), 0});
        measure.answer[0] = measure.maxWidth;
        // The icon sets the least height: a caption 12 high with g at 10 gives 16 + 20 = 36.
        measure.answer[1] = std::max(caption.y, ENTRY_ICON_SIDE) + 2 * g;
    }
};

// ---- The pane -----------------------------------------------------------------------------------

class StoreProductList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Stays STORE_CATEGORY_NONE if nothing answers the broadcast; Refill then returns without
        // adding tiles.
        u32 category = STORE_CATEGORY_NONE;
        FrameBroadcast(STORE_MSG_GET_CATEGORY, (uintptr_t)&category, 0);
        m_category = category;
        const CtlViewPage page{0, CtlFrameListProc, 0}, header{LIST_STYLE_HEADER, StoreProductEntryProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, LIST_STYLE_VIEW, LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameSendMessage(view, CTL_VIEW_MSG_SET_HEADER, (uintptr_t)&header, 0);
        // Set here because Refill sorts the list after adding the tiles.
        if (const FrameId list = List())
            CtlFrameListSetSortHandler(list, StoreProductListSort);
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
    }

    // Another category slides the list out; it is refilled once out of sight.
    void OnCategoryShown(u32 category) {
        if (category == m_category)
            return;
        m_category = category;
        // A target of 0 means the list is already on its way out. Then only m_category changes, so
        // two quick changes end in one refill with the later category. The header fades its
        // caption out now and gets the new one from Refill.
        if (m_slide.target != 0) {
            m_slide.target = 0;
            SendHeader(STORE_CATEGORY_NONE);
        }
    }
    void OnProductSelected(u32 product) { m_selected = (i32)product; }

    void OnRenderUi(float seconds) override {
        MathSmoothDamp1(&m_slide, seconds);
        // The slide nears 0 gradually, hence the small threshold. m_slide starts with current and
        // target at 0, so the first rendered frame comes through here too and makes the first
        // fill. Setting the target to 1 keeps the next frame from refilling again.
        if (m_slide.target == 0 && m_slide.current < LIST_SLIDE_OUT) {
            m_slide.target = 1;
            Refill(false);
            // The tiles are new and missed the selection broadcast, so the kept selection is sent
            // to them. Item codes are product numbers, which is why the loop can try them all. An
            // m_selected of -1 arrives as 0xFFFFFFFF and matches no tile.
            if (const FrameId list = List())
                for (u32 code = 0; code < STORE_PRODUCTS; ++code)
                    if (const FrameId tile = CtlFrameListGetItemFrameId(list, code))
                        FrameSendMessage(tile, STORE_TILE_MSG_HIGHLIGHT, (uintptr_t)(u32)m_selected, 0);
        }
        Place();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        m_size = {layout.clientWidth, layout.clientHeight};
        Place();
    }

    // The shown category's listed products, one tile each; the header names the category.
    void Refill(bool keepScroll) {
        const FrameId list = List();
        // An unknown category or a missing list leaves the present tiles, scroll position and
        // header as they are.
        if (m_category >= std::min(STORE_CATEGORY_NONE, ConstStoreGetCategoryCount()) || !list)
            return;
        CtlViewScroll scroll{};
        // Read before the tiles are destroyed, so that keepScroll can bring back the position from
        // before the refill.
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_SCROLL_Y, 0, (uintptr_t)&scroll);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        const ConstStoreRun run = ConstStoreGetCategory(m_category);
        // run.last points at the last entry, not one past it, hence <=. A null first is an empty
        // run.
        for (const ConstStoreProduct* const* r = run.first; r && r <= run.last; ++r) {
            // The tile gets the address of this local; its OnCreate copies the number and keeps no
            // pointer.
            u32 product = (*r)->product;
            if (CStoreCart::IsProductListed(product))
                CtlFrameListAddItem(list, 0, product, StoreProductTileProc, (uintptr_t)&product);
        }
        CtlFrameListSort(list);
        FrameSendMessage(View(), CTL_VIEW_MSG_SET_POS_Y, keepScroll ? (uintptr_t)scroll.pos : 0, 0);
        SendHeader(m_category);
    }

    // OnCreate and OnDestroy both walk this array, so a message added here is registered and
    // unregistered as a pair.
    static constexpr u32 MESSAGES[] = {
        FRAME_MSG_RENDER_SCENE,          STORE_MSG_CART_ITEM_ADDED,       STORE_MSG_CATEGORY_SHOWN,
        STORE_MSG_PRODUCT_SELECTED,      STORE_MSG_CART_ITEM_REMOVED,     STORE_MSG_CART_QUANTITY_CHANGED,
        STORE_MSG_CART_RELOCALISED,
    };

private:
    FrameId View() const { return FrameGetChild(m_frameId, LIST_CHILD_VIEW); }
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    // Shown, the list rests at the top; hidden, a root's height above it.
    void Place() {
        // Under a root 1000 high, a current of 0.25 gives y = -750 and a current of 1 gives 0. The
        // size is the one OnLayout stored, since rendered frames move the view between layouts.
        FrameSetRect(View(), {LIST_X, (m_slide.current - 1) * FrameGetRootSize().y}, m_size);
    }
    void SendHeader(u32 category) {
        FrameId header = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_HEADER, 0, (uintptr_t)&header);
        if (header)
            FrameSendMessage(header, STORE_LIST_MSG_CATEGORY, category, 0);
    }

    MathSmoothDamp1State m_slide{LIST_SLIDE_SMOOTH, 0, 0, 0};
    u32 m_category = STORE_CATEGORY_NONE;
    i32 m_selected = -1;
    FrameVec2 m_size{0, 0};
};

}  // namespace

i32 StoreProductEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_LIST_MSG_CATEGORY && hdr.param && *hdr.param) {
        UiCtlInstanceGet<StoreProductEntry>(hdr)->ShowCategory((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<StoreProductEntry>(hdr, wparam, lparam);
}

i32 StoreProductListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The pane's methods need an instance; until there is one, messages go on to
    // UiCtlInstanceProc.
    if (hdr.param && *hdr.param) {
        StoreProductList* pane = UiCtlInstanceGet<StoreProductList>(hdr);
        switch (hdr.msgId) {
            case STORE_MSG_CATEGORY_SHOWN: pane->OnCategoryShown((u32)wparam); return 0;
            case STORE_MSG_PRODUCT_SELECTED: pane->OnProductSelected((u32)wparam); return 0;
            // The category is unchanged, so the scroll position is kept; relocalising starts again
            // from the top.
            case STORE_MSG_CART_ITEM_ADDED:
            case STORE_MSG_CART_ITEM_REMOVED:
            case STORE_MSG_CART_QUANTITY_CHANGED: pane->Refill(true); return 0;
            case STORE_MSG_CART_RELOCALISED: pane->Refill(false); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreProductList>(hdr, wparam, lparam);
}

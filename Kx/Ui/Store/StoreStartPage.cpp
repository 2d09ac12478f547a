// The store's start page: a heading, a strip, one large promotion tile chosen by the store's
// options and two rows of featured products, one per category, each under a header whose title
// or link switches to the category.
#include <algorithm>

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

// OnCreate gives these ids to the page's children, and OnLayout and OnNotify find the children by
// them again, so they have to stay distinct within the page.
constexpr u32 START_CHILD_TILE = 0, START_CHILD_STRIP = 1, START_CHILD_VIEW = 2, START_CHILD_HEADING = 4;
constexpr u32 START_TEXT_HEADING = 73491, START_TEXT_STRIP = 73493, START_TEXT_LINK = 73492;
// Indexed by category: 0 takes the first text, and the header maps every other value to the
// second, so the index can't leave the array.
constexpr u32 START_TEXT_TITLES[2] = {73494, 73495};
constexpr u32 START_TEXT_FLAGS = 64, START_STYLE_HEADING = 9, START_STYLE_TITLE = 8, START_STYLE_LINK = 1;
constexpr u32 START_WHITE = 0xFFFFFFFFu;
constexpr u32 START_STYLE_TILE = 0x300, START_STYLE_VIEW = 0x20300, START_STYLE_ROW_LIST = 0x300,
              START_STYLE_LINK_TEXT = 0x20300;
// The strip's picture is 32 x 24, in the top rows of its 32 x 32 texture (the frame layer's art
// textures are powers of two on each side).
constexpr u32 START_STRIP_ART = 296979;
// The first pair is the whole texture, the second the part that is drawn. The strip's measured
// height comes from the second, so the picture is not stretched in height.
constexpr Coord2u START_STRIP_ART_DIMS{32, 32}, START_STRIP_ART_SIZE{32, 24};
constexpr u32 START_STRIP_OP = 7, START_STRIP_OP_ARG = 18;
// Bit 17 of the account mask. Its state decides whether the rows marked needsAccountBitClear in
// the two tables below can match.
constexpr u32 START_ACCOUNT_BIT = 0x20000;
constexpr u32 HEADER_CHILD_LINK = 0, HEADER_CHILD_TITLE = 1, ROW_CHILD_HEADER = 0, ROW_CHILD_LIST = 1;
constexpr u32 TEXTML_NOTIFY_LINK = 7;

// Makes a text frame whose creation parameter is the encoded text id, then sets its flags and
// style by calls that need the frame to exist. The id is returned so that callers can colour the
// text, hide it or change its mouse flags.
FrameId StartText(FrameId parent, u32 style, u32 id, u32 text, u32 textStyle) {
    const FrameId f = FrameCreate(parent, style, id, CtlTextMlProc, (uintptr_t)TextEncodeId(text), nullptr);
    FrameSendMessage(f, CTLTEXTML_MSG_SET_FLAGS, START_TEXT_FLAGS, 0);
    FrameSetTextStyle(f, textStyle);
    return f;
}

// Shared by the strip and the category headers, which therefore have the same background. The art
// is added only when bit 0 of the layer mask is set; a paint for other layers alone adds nothing.
void StartStrip(FrameId frameId, const FramePaintedMsg& painted) {
    if (!(painted.layerMask & 1u))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(START_STRIP_ART, path);
    FrameAddArt(frameId, painted.rect, path, START_STRIP_ART_DIMS, {0, 0}, START_STRIP_ART_SIZE, START_STRIP_OP,
                START_STRIP_OP_ARG, 0, nullptr);
}

// The cast keeps the low 32 bits of the mask, which is enough for the one bit tested.
bool AccountBit() {
    return ((u32)GcGetAccountMaskB() & START_ACCOUNT_BIT) != 0;
}

// The cart is found by broadcast: whoever owns it writes its address into the local. When nobody
// answers, the pointer stays null and the result is 0, which matches no table row, so the page
// shows the default tile and a press on it opens no product.
u32 StoreOptions() {
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    return cart ? cart->TestOptions(~0u) : 0;
}

// ---- Strip ------------------------------------------------------------------------------------

class StoreStartStrip final : public UiCtlInstanceBase {
public:
    // The text is hidden as soon as it is made, so what the strip shows is the art from OnPainted.
    void OnCreate(uintptr_t) override {
        const FrameId text = StartText(m_frameId, 0, 0, START_TEXT_STRIP, START_STYLE_HEADING);
        FrameShow(text, false);
    }
    void OnPainted(const FramePaintedMsg& painted) override { StartStrip(m_frameId, painted); }
    // Takes all the width offered and a fixed height of 24, the height of the drawn part of the
    // art.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[1] = (float)START_STRIP_ART_SIZE.y;
        measure.answer[0] = measure.maxWidth;
    }
};

// ---- Category header and row ------------------------------------------------------------------

class StoreCategoryHeader final : public UiCtlInstanceBase {
public:
    // The category comes as the creation parameter and must be stored first, because it picks the
    // title's text here and is what Show later broadcasts.
    void OnCreate(uintptr_t category) override {
        m_category = (u32)category;
        StartText(m_frameId, START_STYLE_LINK_TEXT, HEADER_CHILD_LINK, START_TEXT_LINK, START_STYLE_LINK);
        const FrameId title =
            StartText(m_frameId, 0, HEADER_CHILD_TITLE, START_TEXT_TITLES[m_category ? 1 : 0], START_STYLE_TITLE);
        // The colour is passed by address. START_WHITE has static storage, so the address stays
        // good after this method returns.
        FrameSendMessage(title, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&START_WHITE, 0);
        // Clears every mouse flag on the title, so that a press on the words is left to the
        // header's own OnMouseDown. The link keeps its flags and reports through OnNotify instead.
        FrameSetMouseFlags(title, 0, ~0u);
    }
    void OnPainted(const FramePaintedMsg& painted) override { StartStrip(m_frameId, painted); }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            Show();
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == HEADER_CHILD_LINK && n.notifyId == TEXTML_NOTIFY_LINK)
            Show();
    }
    // Frames stand on their bottom left corner, y up: the row's top is g under the header's.
    void OnLayout(const FrameMsgLayout& layout) override {
        // Half a font height stays free above the texts. With a client height of 40 and a font
        // height of 16, top is 32, and a title 20 high stands at y 12.
        const float top = layout.clientHeight - FrameGetFontHeight(m_frameId) / 2;
        const FrameId title = FrameGetChild(m_frameId, HEADER_CHILD_TITLE);
        const FrameVec2 t = FrameMeasure(title, {layout.clientWidth, 0});
        FrameSetRect(title, {0, top - t.y}, t);
        const FrameId link = FrameGetChild(m_frameId, HEADER_CHILD_LINK);
        const FrameVec2 l = FrameMeasure(link, {layout.clientWidth, 0});
        // The link is set against the right edge: in a header 300 wide, a link of 80 starts at x
        // 220. The clamp keeps the start of a link wider than the header in view.
        FrameSetRect(link, {std::max(0.0f, layout.clientWidth - l.x), top - l.y}, l);
    }
    // Has to agree with OnLayout: the same gap plus the taller of the two texts. With a font
    // height of 16, a title of 20 and a link of 14, the answer is 8 + 20 = 28.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const FrameVec2 t = FrameMeasure(FrameGetChild(m_frameId, HEADER_CHILD_TITLE), {measure.maxWidth, 0});
        const FrameVec2 l = FrameMeasure(FrameGetChild(m_frameId, HEADER_CHILD_LINK), {measure.maxWidth, 0});
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = g + std::max(t.y, l.y);
    }

private:
    // Common end of both ways to choose a category, the press on the header and the click on the
    // link, so that they send the same broadcast and make the same sound.
    void Show() {
        FrameBroadcast(STORE_MSG_SHOW_CATEGORY, m_category, 0);
        StoreSoundClick();
    }
    u32 m_category = 0;
};

// Binds the class to a plain procedure, the form in which FrameCreate takes a frame's behaviour.
i32 StoreCategoryHeaderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreCategoryHeader>(hdr, wparam, lparam);
}

// The featured tiles side by side, each at its measured size.
void RowLayout(const TArray<FrameId>& items, const FrameMsgLayout& layout) {
    // x is the running left edge: tiles 100 and 120 wide start at 0 and 100. All stand on the
    // list's bottom edge, so tiles of unequal height line up at the bottom.
    float x = 0;
    for (u32 i = 0; i < items.Count(); ++i) {
        const FrameVec2 size = FrameMeasure(items[i], {layout.clientWidth, layout.clientHeight});
        FrameSetRect(items[i], {x, 0}, size);
        x += size.x;
    }
}
// The counterpart of RowLayout: the widths add up and the tallest tile sets the height. An empty
// list measures 0 by 0, which leaves the row with its header alone.
void RowMeasure(const TArray<FrameId>& items, FrameMsgMeasure& measure) {
    float width = 0, height = 0;
    for (u32 i = 0; i < items.Count(); ++i) {
        const FrameVec2 size = FrameMeasure(items[i], {measure.maxWidth, measure.maxHeight});
        width += size.x;
        height = std::max(height, size.y);
    }
    measure.answer[0] = width;
    measure.answer[1] = height;
}

class StoreCategoryRow final : public UiCtlInstanceBase {
public:
    // The category is stored before the children are made, as both the header and the filling of
    // the list depend on it.
    void OnCreate(uintptr_t category) override {
        m_category = (u32)category;
        FrameCreate(m_frameId, 0, ROW_CHILD_HEADER, StoreCategoryHeaderProc, m_category, nullptr);
        const FrameId list = FrameCreate(m_frameId, START_STYLE_ROW_LIST, ROW_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        // The two handlers make the list lay its items out in a line from left to right. They are
        // set before the list is filled, so they are in place when the first tile arrives.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (uintptr_t)&RowLayout, 0);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, (uintptr_t)&RowMeasure, 0);
        StoreFeaturedListFill(list, m_category);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameId header = FrameGetChild(m_frameId, ROW_CHILD_HEADER);
        const FrameVec2 h = FrameMeasure(header, {layout.clientWidth, 0});
        const float top = layout.clientHeight - h.y;  // y up: the header at the top
        FrameSetRect(header, {0, top}, {layout.clientWidth, h.y});
        const FrameId list = FrameGetChild(m_frameId, ROW_CHILD_LIST);
        const FrameVec2 l = FrameMeasure(list, {layout.clientWidth, 0});
        // The list is centred under the header: 300 in a row of 500 starts at x 100. A list wider
        // than the row starts at 0 and runs past the right edge, so its first tile stays in view.
        FrameSetRect(list, {std::max(0.0f, (layout.clientWidth - l.x) / 2), top - l.y}, l);
    }
    // The sum matches OnLayout, which puts the list directly under the header with no gap between
    // them.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 h = FrameMeasure(FrameGetChild(m_frameId, ROW_CHILD_HEADER), {measure.maxWidth, 0});
        const FrameVec2 l = FrameMeasure(FrameGetChild(m_frameId, ROW_CHILD_LIST), {measure.maxWidth, 0});
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = h.y + l.y;
    }

private:
    u32 m_category = 0;
};

i32 StoreCategoryRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreCategoryRow>(hdr, wparam, lparam);
}

i32 StoreStartStripProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreStartStrip>(hdr, wparam, lparam);
}

// ---- The page ---------------------------------------------------------------------------------

class StoreStartPage final : public UiCtlInstanceBase {
public:
    // Builds the children in one pass. The kind of tile is settled here from the options of this
    // moment, whereas a press on the tile reads the options again in OnNotify.
    void OnCreate(uintptr_t) override {
        const FrameId heading = StartText(m_frameId, 0, START_CHILD_HEADING, START_TEXT_HEADING, START_STYLE_HEADING);
        FrameSendMessage(heading, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&START_WHITE, 0);
        FrameCreate(m_frameId, 0, START_CHILD_STRIP, StoreStartStripProc, 0, nullptr);
        const u32 kind = StoreStartTileKind(StoreOptions(), AccountBit());
        // kind is a local passed by address, as is page below, so both can be read only while
        // their frame is being created; neither address may be kept.
        FrameCreate(m_frameId, START_STYLE_TILE, START_CHILD_TILE, StorePromoTileProc, (uintptr_t)&kind, nullptr);
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, START_STYLE_VIEW, START_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        // Stays 0 when the view gives no page back; the category rows are then left out and the
        // rest of the page still works.
        FrameId list = 0;
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        if (list)
            for (u32 category = 0; category < 2; ++category)
                CtlFrameListAddItem(list, 0, category, StoreCategoryRowProc, category);
        // The registration is paired with the one undone in OnDestroy.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnDestroy() override { FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE); }

    // The promotion tile pressed: its product, when the options name one.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != START_CHILD_TILE || n.notifyId != STORE_PROMO_NOTIFY_CHOSEN)
            return;
        // The options are read at the press, not remembered from OnCreate. A result of
        // STORE_PRODUCTS means that no product belongs to them.
        const u32 product = StoreStartFeaturedProduct(StoreOptions(), AccountBit());
        // The range test keeps that "none" value away from the record lookup.
        const ConstStoreProduct* record = product < STORE_PRODUCTS ? ConstStoreGet(product) : nullptr;
        if (!record)
            return;
        // The category comes first, so that the product is selected after its own category has
        // been asked for.
        FrameBroadcast(STORE_MSG_SHOW_CATEGORY, record->category, 0);
        FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, product, 0);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // Frames stand on their bottom left corner, y up: each child comes under the last, from g
        // under the page's top, and the view takes what is left down to the bottom.
        const float w = layout.clientWidth;
        // top is the lower edge of what has been placed so far. With a page 600 high, a font
        // height of 16, a heading of 20, a strip of 24 and a tile of 300 it goes 592, 572, 548,
        // 248, and the view gets the lowest 248.
        float top = layout.clientHeight - FrameGetFontHeight(m_frameId) / 2;
        const FrameId heading = FrameGetChild(m_frameId, START_CHILD_HEADING);
        const FrameVec2 hs = FrameMeasure(heading, {w, 0});
        top -= hs.y;
        FrameSetRect(heading, {0, top}, hs);
        const FrameId strip = FrameGetChild(m_frameId, START_CHILD_STRIP);
        const FrameVec2 ss = FrameMeasure(strip, {w, 0});
        top -= ss.y;
        FrameSetRect(strip, {0, top}, {w, ss.y});
        const FrameId tile = FrameGetChild(m_frameId, START_CHILD_TILE);
        const FrameVec2 ts = FrameMeasure(tile, {w, 0});
        top -= ts.y;
        FrameSetRect(tile, {(w - ts.x) / 2, top}, ts);
        // On a page too short for the upper children top falls below 0, and the clamp gives the
        // view no height instead of a negative one.
        FrameSetRect(FrameGetChild(m_frameId, START_CHILD_VIEW), {0, 0}, {w, std::max(0.0f, top)});
    }
    // The page fills whatever it is offered; its view takes up the spare height.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = measure.maxHeight;
    }
};

// One row of a choice table: the option bit that selects it, whether the account bit must be clear
// for it to count, and the value it yields.
struct OptionKind {
    u32 option;
    bool needsAccountBitClear;
    u32 value;
};

// Order is priority, as the first matching row wins. 0x100 stands twice: with the account bit
// clear it beats 0x80, with the bit set it comes after it. Options 0x180 give 10 in the first case
// and 9 in the second.
const OptionKind START_TILE_KINDS[] = {
    {0x4, false, 1},      {0x8, false, 4},     {0x20, false, 7},    {0x40, false, 8},     {0x40000, false, 20},
    {0x100, true, 10},    {0x80, false, 9},    {0x80000, false, 21}, {0x100, false, 10},  {0x200, false, 11},
    {0x400, false, 12},   {0x4000, false, 16}, {0x8000, false, 17}, {0x10000, false, 18}, {0x20000, false, 19},
};
// Used when no row matches, for instance with options 0; it is the same kind that option 0x400
// selects.
constexpr u32 START_TILE_DEFAULT = 12;

// Not each tile has a product: 0x4, 0x4000, 0x8000 and 0x10000 have no row here. 0x100 counts only
// with the account bit clear, so with the bit set it names no product by itself.
const OptionKind START_FEATURED[] = {
    {0x20, false, 73},  {0x8, false, 61},    {0x40, false, 76},  {0x40000, false, 95}, {0x100, true, 17},
    {0x80, false, 79},  {0x80000, false, 98}, {0x200, false, 83}, {0x400, false, 87},   {0x20000, false, 92},
};

// Walks the rows from the top and returns the value of the first whose option is set and whose
// account condition holds. The caller chooses what "none" looks like, so it can pick a value that
// no row uses or a useful default.
u32 FirstMatch(const OptionKind* rows, u32 count, u32 options, bool accountBit, u32 none) {
    for (u32 i = 0; i < count; ++i)
        if ((options & rows[i].option) && !(rows[i].needsAccountBitClear && accountBit))
            return rows[i].value;
    return none;
}

}  // namespace

u32 StoreStartTileKind(u32 options, bool accountBit) {
    return FirstMatch(START_TILE_KINDS, (u32)std::size(START_TILE_KINDS), options, accountBit, START_TILE_DEFAULT);
}

// STORE_PRODUCTS serves as "none" because it is not below the product count; callers must test for
// that before they look the product up.
u32 StoreStartFeaturedProduct(u32 options, bool accountBit) {
    return FirstMatch(START_FEATURED, (u32)std::size(START_FEATURED), options, accountBit, STORE_PRODUCTS);
}

i32 StoreStartPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreStartPage>(hdr, wparam, lparam);
}

// The product tiles of the store's lists: a product's picture and name, which select the product
// (and show its category) when clicked; the rank that orders them in the category list; and the
// start page's featured lists, a fixed selection or six products chosen by the store's options.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

// Builds a clickable tile for one product and fills the start page's lists with such tiles.
// StoreProductTileProc hands the creation style to the tile through s_creatingStyle and routes its
// messages: a ready file sets the picture, and the selection broadcast, which a tile's own click
// also sends, arrives as Highlight. TilePictureTexels gives both the drawn part of the texture and
// the proportions used by layout and measure. StoreProductListSort asks two tiles for their
// products and compares their ranks. StoreFeaturedListFill picks a table of slots and adds tiles
// for the entries that pass its filters.
constexpr u32 TILE_STYLE_NAME = 0x4300, TILE_NAME_TEXT_STYLE = 1, TILE_STYLE_HIGHLIGHT = 0x1380;
constexpr u32 TILE_ICON_ART = 200559, TILE_PICTURE_MOUSE_FLAGS = 16, TILE_MOUSE_FLAGS = 1;
constexpr float TILE_ICON_SIDE = 16, TILE_PICTURE_WIDTH = 128, TILE_PICTURE_WIDE = 200;

// The style of the tile being created, for its OnCreate (event thread only).
u32 s_creatingStyle = 0;

// Indexed by product number. Different products may share a rank, but a rank must stay below 0xFF,
// which StoreProductRank returns for a number outside the table.
const u8 TILE_RANKS[STORE_PRODUCTS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10, 99, 99, 99, 99, 99,
    99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50, 50, 50, 50, 48, 49, 50, 51, 52, 53, 54,
    55, 56, 57, 58, 59, 60, 29, 50, 20, 21, 22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45,
    46, 0,  32, 33, 0,  40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

// The picture's texel rect by product.
FrameVec2 TilePictureTexels(u32 product) {
    // These products are decided by number before the record is read, so its layout word has no
    // effect on them. For the others, layouts 1 and 3 use 185 x 256; another layout or a missing
    // record uses the full 256 x 256.
    if (product >= 37 && product <= 42)
        return {185, 256};
    if (product == 54)
        return {230, 230};
    if (product == 56)
        return {256, 256};
    const ConstStoreProduct* record = ConstStoreGet(product);
    const u32 layout = record ? record->data[CONST_STORE_WORD_LAYOUT] : 0;
    return layout == 1 || layout == 3 ? FrameVec2{185, 256} : FrameVec2{256, 256};
}

class StoreProductTile final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // Copied first: Compact and PictureSize read m_style further down, and the static holds
        // only the style of the latest tile created.
        m_style = s_creatingStyle;
        // The number is copied, so the caller's variable need only live through the creation.
        if (createParam)
            m_product = *reinterpret_cast<const u32*>(createParam);
        const ConstStoreProduct* record = ConstStoreGet(m_product);
        const u32 nameText = record ? record->data[CONST_STORE_WORD_TILE_NAME] : 0;
        const FrameId name = FrameCreate(m_frameId, TILE_STYLE_NAME, STORE_TILE_CHILD_NAME, CtlTextProc,
                                         nameText ? (uintptr_t)TextEncodeId(nameText) : 0, nullptr);
        FrameSetTextStyle(name, TILE_NAME_TEXT_STYLE);
        if (!Compact()) {
            const FrameId icon = FrameCreate(m_frameId, 0, STORE_TILE_CHILD_ICON, CtlImgProc, 0, nullptr);
            StoreImageSetFromFile(icon, TILE_ICON_ART, {0, 0}, {1, 1}, {TILE_ICON_SIDE, TILE_ICON_SIDE});
        }
        const FrameId picture = FrameCreate(m_frameId, 0, STORE_TILE_CHILD_PICTURE, CtlImgProc, 0, u"ImgItem");
        FrameAddClass(picture, StoreHoverFrameProc, 0);
        FrameSetMouseFlags(picture, TILE_PICTURE_MOUSE_FLAGS, 0);
        // A file that is not ready yet is set later, when STORE_MSG_FILE_READY brings its id to
        // OnFileReady.
        if (FirstFile() && StoreFileIsReady(FirstFile()))
            SetPicture();
        FrameRegisterBroadcast(m_frameId, STORE_MSG_FILE_READY);
        FrameRegisterBroadcast(m_frameId, STORE_MSG_PRODUCT_SELECTED);
        FrameSetMouseFlags(m_frameId, TILE_MOUSE_FLAGS, 0);
    }
    void OnDestroy() override {
        FrameUnregisterBroadcast(m_frameId, STORE_MSG_FILE_READY);
        FrameUnregisterBroadcast(m_frameId, STORE_MSG_PRODUCT_SELECTED);
    }

    // A click shows the product's category and selects it.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0)
            return;
        // The category goes out before the selection. A product without a record is still
        // selected, but no category is asked for.
        if (const ConstStoreProduct* record = ConstStoreGet(m_product))
            FrameBroadcast(STORE_MSG_SHOW_CATEGORY, record->category, 0);
        FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, m_product, 0);
        StoreSoundClick();
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const float margin = FrameGetFontHeight(m_frameId) / 2;
        // x runs from left to right. With a margin of 10 the icon is at 10, the picture at 10 + 16
        // + 10 = 36 and, after a width of 128, the name at 36 + 128 + 10 = 174. A compact tile has
        // no icon, so its picture starts at 10.
        float x = margin;
        if (const FrameId icon = Child(STORE_TILE_CHILD_ICON)) {
            FrameSetRect(icon, {x, (layout.clientHeight - TILE_ICON_SIDE) / 2}, {TILE_ICON_SIDE, TILE_ICON_SIDE});
            x += TILE_ICON_SIDE + margin;
        }
        const FrameVec2 picture = PictureSize();
        FrameSetRect(Child(STORE_TILE_CHILD_PICTURE), {x, margin}, picture);
        x += picture.x + margin;
        FrameSetRect(Child(STORE_TILE_CHILD_NAME), {x, margin},
                     {std::max(0.0f, layout.clientWidth - x - margin), std::max(0.0f, layout.clientHeight - 2 * margin)});
        if (const FrameId highlight = Child(STORE_TILE_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float margin = FrameGetFontHeight(m_frameId) / 2;
        const FrameVec2 picture = PictureSize();
        float width = margin + picture.x + margin;
        if (Child(STORE_TILE_CHILD_ICON))
            width += TILE_ICON_SIDE + margin;
        const FrameVec2 name = FrameMeasure(Child(STORE_TILE_CHILD_NAME), {std::max(0.0f, measure.maxWidth - width), 0});
        // The last margin matches the one OnLayout takes off, so a tile given this width gives the
        // name exactly its measured width. With a margin of 10, an icon, a picture 128 wide and a
        // name 90 wide, that is 174 + 90 + 10 = 274.
        measure.answer[0] = width + name.x + margin;
        measure.answer[1] = std::max(picture.y, name.y) + 2 * margin;
    }

    u32 Product() const { return m_product; }
    void OnFileReady(u32 fileId) {
        // FirstFile returns 0 when there is no record, so an id of 0 is turned away before the
        // comparison could match it.
        if (fileId && fileId == FirstFile())
            SetPicture();
    }
    // The highlight shows on the selected product's own tile; compact tiles never show it.
    void Highlight(u32 product) {
        if (Compact())
            return;
        const FrameId highlight = Child(STORE_TILE_CHILD_HIGHLIGHT);
        // Selecting the same product again finds the highlight already there and changes nothing.
        if (product == m_product && !highlight) {
            const FrameId made =
                FrameCreate(m_frameId, TILE_STYLE_HIGHLIGHT, STORE_TILE_CHILD_HIGHLIGHT, FrameDefProc, 0, nullptr);
            FrameSetZOrder(made, 1);
            // The highlight covers the whole tile; with its mouse flags cleared, presses are left
            // to the tile.
            FrameSetMouseFlags(made, 0, ~0u);
        } else if (product != m_product && highlight) {
            FrameDestroy(highlight);
        }
    }

private:
    FrameId Child(u32 id) const {
        // A frame being destroyed can still be found by its id. Counting it as absent lets a tile
        // that is selected again at once get a new highlight, and keeps Highlight from destroying
        // the old one twice.
        const FrameId child = FrameGetChild(m_frameId, id);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    bool Compact() const { return (m_style & STORE_TILE_STYLE_COMPACT) != 0; }
    u32 FirstFile() const {
        const ConstStoreProduct* record = ConstStoreGet(m_product);
        return record ? record->data[CONST_STORE_WORD_VALUES] : 0;
    }
    FrameVec2 PictureSize() const {
        const FrameVec2 texels = TilePictureTexels(m_product);
        const float width = (m_style & STORE_TILE_STYLE_WIDE) ? TILE_PICTURE_WIDE : TILE_PICTURE_WIDTH;
        // The height follows the texel rect: 185 x 256 at a width of 128 gives 128 * 256 / 185,
        // about 177, and at the wide 200 about 277.
        return {width, width * texels.y / texels.x};
    }
    void SetPicture() {
        // The rect is passed on as fractions of a 256 x 256 texture: 185 x 256 becomes about 0.72
        // x 1, which leaves out the columns to the right of the picture.
        const FrameVec2 texels = TilePictureTexels(m_product);
        StoreImageSetFromFile(Child(STORE_TILE_CHILD_PICTURE), FirstFile(), {0, 0},
                              {texels.x / 256, texels.y / 256}, PictureSize());
    }

    // The first number past the products, standing for no product until OnCreate sets one.
    u32 m_product = STORE_PRODUCTS;
    u32 m_style = 0;
};

}  // namespace

u32 StoreProductRank(u32 product) {
    return product < STORE_PRODUCTS ? TILE_RANKS[product] : 0xFF;
}

u32 StoreProductListSort(FrameId a, FrameId b) {
    // Preset to no product: a frame that does not answer gets rank 0xFF, above every rank in the
    // table.
    u32 productA = STORE_PRODUCTS, productB = STORE_PRODUCTS;
    FrameSendMessage(a, STORE_TILE_MSG_GET_PRODUCT, (uintptr_t)&productA, 0);
    FrameSendMessage(b, STORE_TILE_MSG_GET_PRODUCT, (uintptr_t)&productB, 0);
    // Equal ranks give 0 whichever tile comes first, so this handler sets no order between them.
    return StoreProductRank(productA) > StoreProductRank(productB) ? 1 : 0;
}

i32 StoreProductTileProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const bool bound = hdr.param && *hdr.param;
    // Must come before the call to UiCtlInstanceProc, through which the new tile's OnCreate reads
    // the style.
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_creatingStyle = hdr.style;
    if (bound) {
        switch (hdr.msgId) {
            case STORE_TILE_MSG_GET_PRODUCT:
                if (wparam)
                    *reinterpret_cast<u32*>(wparam) = UiCtlInstanceGet<StoreProductTile>(hdr)->Product();
                return 0;
            // Two routes to one result: the product list sends the highlight message to tiles it
            // has just made, while the selection broadcast reaches tiles already registered for
            // it.
            case STORE_TILE_MSG_HIGHLIGHT:
            case STORE_MSG_PRODUCT_SELECTED: UiCtlInstanceGet<StoreProductTile>(hdr)->Highlight((u32)wparam); return 0;
            case STORE_MSG_FILE_READY: UiCtlInstanceGet<StoreProductTile>(hdr)->OnFileReady((u32)wparam); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreProductTile>(hdr, wparam, lparam);
}

// ---- Featured lists ----------------------------------------------------------------------------

namespace {

constexpr u32 FEATURED_STYLE_FULL = 0x6300, FEATURED_STYLE_SHORT = 0x2300, FEATURED_EMPTY = 100;
const u32 FEATURED_FULL[] = {67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35, 36, 65, 7, 8, 9, 10, 11, 12, 66, 14, 16, 17, 18};
struct FeaturedSlots {
    u32 option;
    u32 products[6];
};
// The order of the rows matters, as StoreFeaturedSlots takes the first whose option is set: with
// 0x1000 and 0x4000 both on, the 0x1000 row wins. That row has three products and fills its other
// slots with FEATURED_EMPTY.
const FeaturedSlots FEATURED_SHORT[] = {
    {0x800, {87, 49, 50, 51, 52, 53}},   {0x1000, {70, 79, 98, 100, 100, 100}}, {0x2000, {19, 61, 87, 89, 58, 49}},
    {0x4000, {59, 58, 87, 89, 61, 19}},  {0x10000, {19, 87, 88, 89, 61, 58}},
};
constexpr u32 FEATURED_SHORT_DEFAULT[6] = {61, 58, 49, 87, 89, 19};

}  // namespace

const u32* StoreFeaturedSlots(u32 options) {
    for (const FeaturedSlots& s : FEATURED_SHORT)
        if (options & s.option)
            return s.products;
    return FEATURED_SHORT_DEFAULT;
}

void StoreFeaturedListFill(FrameId list, u32 listKind) {
    // 0 is the full list and 1 the short one.
    ASSERTMSG(listKind <= 1, "itemCurrent && itemTerm");
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    const u32 region = ConstStoreGetRegion(GcGetLoginTerritory(), TextGetLanguage());
    const u32* first = FEATURED_FULL;
    u32 count = (u32)std::size(FEATURED_FULL), style = FEATURED_STYLE_FULL;
    if (listKind == 1) {
        u32 options = 0;
        // The options are asked one at a time and gathered in a mask. Without a cart the mask
        // stays 0, which selects the default six.
        for (const FeaturedSlots& s : FEATURED_SHORT)
            if (cart && cart->TestOptions(s.option))
                options |= s.option;
        first = StoreFeaturedSlots(options);
        count = 6;
        style = FEATURED_STYLE_SHORT;
    }
    for (u32 i = 0; i < count; ++i) {
        u32 product = first[i];
        if (product == FEATURED_EMPTY)
            continue;
        const ConstStoreProduct* record = ConstStoreGet(product);
        // A region word of 0 admits the product in every region; another value must equal the
        // region found from the login territory and the language.
        if (!record || (record->data[CONST_STORE_WORD_REGION] && record->data[CONST_STORE_WORD_REGION] != region))
            continue;
        // Tiles are added in slot order. Unlike StoreProductList::Refill, this neither empties the
        // list first nor sorts it afterwards.
        if (CStoreCart::IsProductListed(product))
            CtlFrameListAddItem(list, style, product, StoreProductTileProc, (uintptr_t)&product);
    }
}

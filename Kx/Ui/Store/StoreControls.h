// The store pages' small controls: the image button of the category and navigation bars, the
// edit field that refuses markup characters, the picture that flies into the cart, the hover
// frame of pictures, the details pane's badge and the account pages' field-status line, and the
// store's click sound.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"

// ---- Store button ----------------------------------------------------------------------------
// Create parameter: a pointer to a record whose first word is the label's coded text (a
// const char16_t*). The style picks the art and the picture's side: the list styles put the
// picture at the left and show the selected image; the others put it at the right.
enum : u32 {
    STORE_BUTTON_STYLE_LIST = 0x1000,    // art 0, picture left
    STORE_BUTTON_STYLE_BACK = 0x2000,    // art 1, picture right
    STORE_BUTTON_STYLE_NEXT = 0x4000,    // art 2, picture right
    STORE_BUTTON_STYLE_CART = 0x8000,    // art 3, picture right
    STORE_BUTTON_STYLE_LIST_B = 0x10000, // art 4, picture left
};

enum : u32 {
    STORE_BUTTON_MSG_PRESS = FRAME_MSG_EX,  // 70
    STORE_BUTTON_MSG_GLOW = 71,             // wparam: 1 pulses the glow, 0 stops it
    STORE_BUTTON_MSG_SELECT = 72,           // wparam: the selected flag
};

enum : u32 {
    STORE_BUTTON_NOTIFY_PRESSED = FRAME_NOTIFY_EX,  // 6
};

struct StoreButtonCreate {
    const char16_t* label;
};

i32 StoreButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The width a store button needs at the height its parent gives it: its label's width within the
// bound plus the picture's square, which is as tall as the button (its measure counts a square
// as tall as the label only).
float StoreButtonWidth(FrameId button, FrameVec2 bound, float height);

// ---- Other controls --------------------------------------------------------------------------

// Pushed on the store's edit fields: swallows '<' and '>' typed into them.
i32 StorePlainEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The picture that flies into the cart, looping once on its way and fading out on arrival.
struct StoreFlyImageCreate {
    u32 fileId;
    float startX, startY, startWidth, startHeight;
    float endX, endY;
    u32 unused;
    float endSide;
};
i32 StoreFlyImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Pushed on an image: a frame around it while it has the mouse.
i32 StoreHoverFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The details pane's badge; create parameter 1 or 0 picks its text.
i32 StoreBadgeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// An account page's field status: an icon and a text (create parameter: the text id); control
// message 70 with a value shows the good icon when it is non-zero and the bad one when it is 0.
enum : u32 {
    STORE_STATUS_MSG_SET = FRAME_MSG_EX,
};
enum : u32 {
    STORE_STATUS_CHILD_ICON = 0,
    STORE_STATUS_CHILD_TEXT = 1,
};
i32 StoreStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The store's click.
void StoreSoundClick();

// A material of one texture file (null when it gives none); dimmed, the texture's colours are
// muted.
HGrMaterial StoreMaterialFromFile(const char16_t* path, bool dimmed);
// An image control shows texSize (uv) from texPos of an art file's texture at the size given
// (StoreMaterialFromFile); nothing when the file gives no texture.
void StoreImageSetFromFile(FrameId image, u32 fileId, FrameVec2 texPos, FrameVec2 texSize, FrameVec2 size);

// ---- Promotion tile ---------------------------------------------------------------------------
// Create parameter: a pointer to the kind (u32). Kinds 0..21 have their picture and texts; a
// kind above gives an empty tile with the more button. A click anywhere on the tile raises
// STORE_PROMO_NOTIFY_CHOSEN with the kind as data.
constexpr u32 STORE_PROMO_KINDS = 22;
enum : u32 {
    STORE_PROMO_CHILD_PICTURE = 0,
    STORE_PROMO_CHILD_MORE = 1,
    STORE_PROMO_CHILD_CORNER_LEFT = 2,
    STORE_PROMO_CHILD_CORNER_RIGHT = 3,
    STORE_PROMO_CHILD_TITLE = 4,
    STORE_PROMO_CHILD_SUBTITLE = 5,
};
enum : u32 {
    STORE_PROMO_NOTIFY_CHOSEN = FRAME_NOTIFY_EX,  // 6
};
i32 StorePromoTileProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The tile's more button: a caption in a frame of art that lights while it has the mouse.
i32 StorePromoMoreProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Product tile -------------------------------------------------------------------------------
// Create parameter: a pointer to the product (u32). A click broadcasts STORE_MSG_SHOW_CATEGORY
// with the product's category and STORE_MSG_PRODUCT_SELECTED with the product.
enum : u32 {
    STORE_TILE_STYLE_COMPACT = 0x2000,  // no icon, never highlighted
    STORE_TILE_STYLE_WIDE = 0x4000,     // the picture 200 units wide, else 128
};
enum : u32 {
    STORE_TILE_CHILD_PICTURE = 0,
    STORE_TILE_CHILD_NAME = 1,
    STORE_TILE_CHILD_HIGHLIGHT = 2,
    STORE_TILE_CHILD_ICON = 3,
};
enum : u32 {
    STORE_TILE_MSG_GET_PRODUCT = FRAME_MSG_EX,  // 70, wparam: u32* out
    STORE_TILE_MSG_HIGHLIGHT = 71,              // wparam: the selected product
};
i32 StoreProductTileProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A product's place in the category list (smaller first); the frame list's sort handler: non-zero
// when tile a belongs after tile b.
u32 StoreProductRank(u32 product);
u32 StoreProductListSort(FrameId a, FrameId b);
// The category states' product list pane: the shown category's listed products as tiles under a
// header with the category's caption, sliding out and back in from above when the category
// changes. Its header takes STORE_LIST_MSG_CATEGORY with a category (STORE_CATEGORY_NONE fades its
// caption out).
constexpr u32 STORE_CATEGORY_NONE = 2;
enum : u32 {
    STORE_LIST_MSG_CATEGORY = FRAME_MSG_EX,  // 70
};
i32 StoreProductListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 StoreProductEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// ---- Product details and skill list ----------------------------------------------------------
// The details pane: STORE_DETAILS_MSG_PRODUCT with a product (or -1) shows it. Adding the product
// to the cart raises STORE_DETAILS_NOTIFY_ADDED with a StoreFlyImageCreate whose start is the
// description's rect in the pane (its end for the page to fill) before the cart changes.
enum : u32 {
    STORE_DETAILS_CHILD_ADD = 0,
    STORE_DETAILS_CHILD_PHONE = 1,
    STORE_DETAILS_CHILD_PICTURE = 2,
    STORE_DETAILS_CHILD_REASON = 3,
    STORE_DETAILS_CHILD_PRICE = 4,
    STORE_DETAILS_CHILD_BADGE_A = 5,
    STORE_DETAILS_CHILD_BADGE_B = 6,
    STORE_DETAILS_CHILD_DESCRIPTION = 7,
    STORE_DETAILS_CHILD_TOGGLE = 8,
    STORE_DETAILS_CHILD_SKILLS = 9,
};
enum : u32 {
    STORE_DETAILS_MSG_PRODUCT = FRAME_MSG_EX,  // 70
};
enum : u32 {
    STORE_DETAILS_NOTIFY_ADDED = FRAME_NOTIFY_EX,  // 6, data: StoreFlyImageCreate*
};
i32 StoreDetailsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The skill list overlay of a skill pack: STORE_SKILLS_MSG_SHOW with the product (wparam) lists
// its skills by profession and answers {core skills, the campaign's own skills} (lparam: u32[2]).
enum : u32 {
    STORE_SKILLS_MSG_SHOW = FRAME_MSG_EX,  // 70
};
i32 StoreSkillListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Cart list -----------------------------------------------------------------------------------
// The list of cart lines: the navigation bar's drop-down, with checkout and close buttons, or
// (style STORE_CART_LIST_STYLE_EMBEDDED) the checkout page's list without them. It raises
// STORE_CART_LIST_NOTIFY_LINES with 1 while the cart has lines (the drop-down on every change,
// the embedded list when a line goes).
class CStoreCart;
enum : u32 {
    STORE_CART_LIST_STYLE_EMBEDDED = 0x1000,
};
enum : u32 {
    STORE_CART_LIST_NOTIFY_LINES = 70,
    STORE_CART_LIST_NOTIFY_CHECKOUT = 71,
    STORE_CART_LIST_NOTIFY_CLOSE = 72,
};
enum : u32 {
    STORE_CART_ENTRY_MSG_GET_PRODUCT = FRAME_MSG_EX,  // 70, wparam: u32* out
    STORE_CART_ENTRY_MSG_QUANTITY = 71,               // wparam: the quantity
};
i32 StoreCartListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A cart list entry; create parameter: the product.
i32 StoreCartEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Checkout may go on: the cart has a line and no line is at quantity 0.
bool CartReady(const CStoreCart* cart);

// The six products of the start page's short list for the store options (100: an empty slot).
const u32* StoreFeaturedSlots(u32 options);
// Fills a frame list with the tiles of the start page's full list (listKind 0) or short list (1):
// the products of the current region that the store lists.
void StoreFeaturedListFill(FrameId list, u32 listKind);

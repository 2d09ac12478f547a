// The in-game store: the full-screen window that the game UI creates as child 4 of its root
// with the create record {session argument, store options, show the promotion page}. Its pages
// are frames of their own; those of modules built apart from the window come from a table that
// the program fills at start (Kx/Main/MainWireUi.cpp); a member left null is a frame with the
// default procedure.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct StoreCreateRecord {
    u32 sessionArg;
    u32 options;
    u32 showPromo;
};

i32 StoreFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

struct StorePageProcs {
    FrameProc categories, checkout, confirm, createLogin, createNew, linkExisting, phonePayment, promo, navBar,
        startPage, storeList;
};
void StoreSetPageProcs(const StorePageProcs& procs);

// The list page of the category states (the page table's "Store"): the product list pane and two
// details panes taking turns. Control message 70 (going on shopping after a purchase) resets it
// to no category.
i32 StoreListPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The navigation bar (the page table's "NavBar"): checkout, cart and leave buttons and the cart
// list dropping down below it. Control messages: STORE_NAV_MSG_CART_RECT (wparam: FrameRect*,
// the cart button in bar coordinates), STORE_NAV_MSG_LEAVE (presses leave), STORE_NAV_MSG_GLOW
// (wparam: the cart button's glow on or off). It raises STORE_NAV_NOTIFY_CHECKOUT and
// STORE_NAV_NOTIFY_LEAVE.
enum : u32 {
    STORE_NAV_MSG_CART_RECT = 71,
    STORE_NAV_MSG_LEAVE = 72,
    STORE_NAV_MSG_GLOW = 73,
};
enum : u32 {
    STORE_NAV_NOTIFY_CHECKOUT = 70,
    STORE_NAV_NOTIFY_LEAVE = 71,
};
i32 StoreNavBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The category tabs (the page table's "Categories"): a tab per product category asking the store
// to show it.
i32 StoreCategoryTabsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The promotion page (the page table's "Promo"): its link area raises STORE_NOTIFY_DONE (back to
// the start page). StorePromoGlowProc, pushed on a text, lays glow art behind it.
i32 StorePromoPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 StorePromoGlowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The start page (the page table's "StartPage").
i32 StoreStartPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Its promotion tile's kind, and the product the tile leads to (STORE_PRODUCTS: none), by the
// store options and the account bit 0x20000 of the second account mask.
u32 StoreStartTileKind(u32 options, bool accountBit);
u32 StoreStartFeaturedProduct(u32 options, bool accountBit);

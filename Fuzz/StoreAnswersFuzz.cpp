// The store window under what the authentication server can answer: application messages 55,
// 56, 59 and 201 of any size and values, the store's own messages, the pages' and boxes'
// notifications and the cart's changes, in any order, while the window exists, closes and opens
// again over accounts of any masks and items, with the shop's pages in place (their children
// raise their notifications too, and render passes move their springs). Nothing may assert; after each step the cart's
// currency and discount kind lie within their bounds, its lines name store products and no
// product has two lines.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 STORE_CHILD = 4;
constexpr u32 RESULTS[] = {0, 0, 176, 11, 5, 34};

struct App {
    u64 source;
    u32 kind;
    u32 bytes;
    const void* data;
};

void Answer(u32 kind, const void* data, u32 bytes) {
    const App msg{0, kind, bytes, data};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
}

// A size near the record's: mostly whole, sometimes short or long.
u32 Size(FuzzReader& r, u32 record) {
    const u8 pick = r.Get<u8>();
    if (pick < 160)
        return record;
    if (pick < 230)
        return pick % (record + 1);
    return record + pick % 8;
}

u32 Result(FuzzReader& r) {
    const u8 pick = r.Get<u8>();
    return pick < 200 ? RESULTS[pick % (sizeof RESULTS / sizeof RESULTS[0])] : r.Get<u32>();
}

void ListAnswer(FuzzReader& r) {
    const u32 bytes = Size(r, sizeof(GcStoreListRecord));
    std::vector<u8> raw(bytes + sizeof(GcStoreListRecord), 0);
    auto* list = reinterpret_cast<GcStoreListRecord*>(raw.data());
    list->result = r.Get<u8>() < 220 ? 0 : Result(r);
    list->x = r.Get<u8>() % 6;
    list->y = r.Get<u8>() % 6;
    list->count = r.Get<u8>() < 240 ? r.Get<u8>() % 80 : r.Get<u32>();
    for (u32 i = 0; i < 8 && i < GC_STORE_LIST_MAX; ++i) {
        list->values[i] = r.Get<u8>() % 80;
        for (u32 k = 0; k < 4; ++k)
            list->block1[k][i] = r.Get<u32>();
    }
    Answer(GC_APP_STORE_LIST, raw.data(), bytes);
}

void PurchaseAnswer(FuzzReader& r) {
    const u32 bytes = Size(r, sizeof(GcStoreTotalsRecord));
    u8 raw[sizeof(GcStoreTotalsRecord) + 8] = {};
    GcStoreTotalsRecord rec{};
    rec.result = r.Get<u8>() < 128 ? 0 : Result(r);
    rec.totals.c = r.Get<u8>() % 6;  // the currency
    rec.totals.negF = r.Float();
    std::memcpy(raw, &rec, sizeof rec);
    Answer(r.Get<u8>() & 1 ? GC_APP_STORE_PURCHASE : GC_APP_STORE_PHONE_ORDER, raw, bytes);
}

void StoreMessage(FuzzReader& r) {
    switch (r.Get<u8>() % 7) {
        case 0: FrameBroadcast(STORE_MSG_SHOW_CATEGORY, r.Get<u8>() % 3, 0); break;
        case 1: FrameBroadcast(STORE_MSG_SHOW_PROMO, 0, 0); break;
        case 2: FrameBroadcast(STORE_MSG_PHONE_PAYMENT, r.Get<u8>() % STORE_PRODUCTS, 0); break;
        case 3: FrameBroadcast(STORE_MSG_PURCHASE_STARTED, 0, 0); break;
        case 4: FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, r.Get<u8>() % STORE_PRODUCTS, 0); break;
        case 5: FrameBroadcast(UI_MSG_LEAVE_GAME, 0, 0); break;
        default: FrameBroadcast(STORE_MSG_LIST_RESET, 0, 0); break;
    }
}

// A page or box of the store raises one of the notifications the window answers.
void Notify(FrameId store, FuzzReader& r) {
    static constexpr u32 IDS[] = {6, 7, 10, 11, 70, 71};
    const FrameId child = FrameGetChild(store, r.Get<u8>() % 32);
    if (!child)
        return;
    const u32 id = IDS[r.Get<u8>() % (sizeof IDS / sizeof IDS[0])];
    // The pages that pass records pass real ones: the phone page its answer, the list page a
    // rect to fill.
    static GcStoreQueryRecord s_query;
    static FrameRect s_rect;
    const u32 childId = FrameGetChildId(child);
    uintptr_t data = r.Get<u8>() & 1, result = 0;
    if (childId == STORE_CHILD_PHONE_PAYMENT)
        data = data ? (uintptr_t)&s_query : 0;
    if (childId == STORE_CHILD_STORE)
        result = (uintptr_t)&s_rect;
    FrameNotifyParent(child, id, data, result);
}

// A control of a page (a details pane's buttons, the cart list's entries, a tab) raises one of
// the notifications its page answers.
void NotifyInPage(FrameId store, FuzzReader& r) {
    static constexpr u32 IDS[] = {6, 7, 70, 71, 72};
    FrameId at = FrameGetChild(store, r.Get<u8>() % STORE_PAGES);
    for (u32 depth = r.Get<u8>() % 4; at && depth; --depth)
        if (const FrameId child = FrameGetChild(at, r.Get<u8>() % 10))
            at = child;
    if (!at || at == store)
        return;
    u32 veto = 0;
    FrameNotifyParent(at, IDS[r.Get<u8>() % (sizeof IDS / sizeof IDS[0])], 0, (uintptr_t)&veto);
}

void Render(FuzzReader& r) {
    const float seconds = (float)(r.Get<u8>() % 40) / 100;
    FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
    FrameLayoutPass();
}

void CartOp(CStoreCart* cart, FuzzReader& r) {
    const u32 product = r.Get<u8>() % STORE_PRODUCTS;
    switch (r.Get<u8>() % 5) {
        case 0: cart->AddProduct(product); break;
        case 1:
            if (cart->FindProduct(product) >= 0)
                cart->RemoveProduct(product);
            break;
        case 2:
            if (cart->FindProduct(product) >= 0)
                cart->SetQuantity(product, r.Get<u8>());
            break;
        case 3: cart->Clear(); break;
        default: cart->Relocalise(); break;
    }
}

CStoreCart* Cart() {
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    return cart;
}

void Check(const CStoreCart* cart) {
    if (!cart)
        return;
    if (cart->GetCurrency() >= STORE_CURRENCIES || cart->GetDiscount() >= STORE_DISCOUNTS) {
        fprintf(stderr, "currency %u, discount %u out of bounds\n", cart->GetCurrency(), cart->GetDiscount());
        abort();
    }
    bool seen[STORE_PRODUCTS] = {};
    for (u32 i = 0; i < cart->GetLineCount(); ++i) {
        const u32 p = cart->GetLine(i).record->product;
        if (p >= STORE_PRODUCTS || seen[p]) {
            fprintf(stderr, "line %u names product %u\n", i, p);
            abort();
        }
        seen[p] = true;
    }
}

FrameId Open(FrameId root, FuzzReader& r) {
    const StoreCreateRecord record{r.Get<u8>(), r.Get<u32>(), r.Get<u8>() % 3u};
    return FrameCreate(root, 64, STORE_CHILD, StoreFrameProc, (uintptr_t)&record, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    static const bool s_pages = [] {
        StorePageProcs pages{};
        pages.startPage = StoreStartPageProc;
        pages.storeList = StoreListPageProc;
        pages.navBar = StoreNavBarProc;
        pages.categories = StoreCategoryTabsProc;
        pages.promo = StorePromoPageProc;
        StoreSetPageProcs(pages);
        return true;
    }();
    (void)s_pages;
    FuzzReader r{data, size};
    {
        FrameSetUiSize(1024, 768);
        GcSetAccountMasks(r.Get<u8>(), (u64)r.Get<u8>() << 32 | r.Get<u32>());
        u32 items[4];
        for (u32& item : items)
            item = (u32)(r.Get<u8>() % 140) | (u32)(r.Get<u8>() % 12) << 16;
        GcSetAccountItems(items, 4);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId store = Open(root, r);
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            switch (r.Get<u8>() % 11) {
                case 0: {
                    const GcStoreValueRecord rec{Result(r), r.Get<u32>()};
                    Answer(GC_APP_STORE_VALUE, &rec, Size(r, 8) % 9);
                    break;
                }
                case 1:
                case 2: ListAnswer(r); break;
                case 3: PurchaseAnswer(r); break;
                case 4: StoreMessage(r); break;
                case 5:
                case 6:
                    if (store)
                        Notify(store, r);
                    break;
                case 7:
                    if (CStoreCart* cart = Cart())
                        CartOp(cart, r);
                    break;
                case 8:
                    if (store)
                        NotifyInPage(store, r);
                    break;
                case 9: Render(r); break;
                default:
                    if (store)
                        FrameDestroy(store);
                    store = Open(root, r);
                    break;
            }
            Check(Cart());
            TextBufferRecycle();
        }
        FrameDestroy(root);
        GcTransDestroyAll();
        GcSetAccountMasks(0, 0);
        GcSetAccountItems(nullptr, 0);
    }
    FrameResetGlobals();
    return 0;
}

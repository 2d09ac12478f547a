// The book window under what the game server can send about books: book items of any book id
// and page mask, page items of any model, page records of any text, carried or not, opened in
// any order with the window's messages, its content's notifications, the bags' news, updates,
// pointer presses, drags and drops, and the server's close. Nothing may assert; while a book is
// open its page mask never counts more pages than the book has.
//
// Input: operations of a byte each with their values, until the input runs out. Item ids come
// from small pools so that operations meet the items earlier ones made.
#include <bit>
#include <string>

#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 INVENTORY = 1, BAG = 11, BAG_ITEM = 100, BAG_SIZE = 16;
constexpr u32 ITEMS = 12, FIRST_ITEM = 10;

struct Input : FuzzBytes {
    u32 Item() { return FIRST_ITEM + Byte() % ITEMS; }
    // Mostly a model of some book's page, sometimes any.
    u32 Model() {
        const u8 b = Byte();
        if (b < 0xF0) {
            const ConstItemPage* page = ConstItemGetPage(b % ITEM_PAGES);
            return page->model;
        }
        return Word();
    }
    // A few units of text, as the server's coded strings arrive.
    std::u16string Text() {
        std::u16string s;
        const u32 n = Byte() % 8;
        for (u32 i = 0; i < n; ++i)
            s.push_back((char16_t)(Byte() | (Byte() << 8)));
        return s;
    }
};

// An item in the player's bag at its slot, with a book code, a page mask and a model.
void PutItem(u32 id, u32 book, u32 mask, u32 model) {
    using namespace ItemClient;
    CItem* item = Find(id);
    if (item)
        Destroy(item);
    item = Create(id);
    item->internalFlags |= ITEM_INTERNAL_DETAIL;
    item->definition = model;
    item->code = {(647u << 20) | (book & 0x3FFFF), (648u << 20) | (mask & 0x3FFFF), ITEM_CODE_TERMINATOR};
    ItemPut(INVENTORY, id, BAG, (id - FIRST_ITEM) % BAG_SIZE);
}

void PageRecord(u32 book, u32 page, Input& in) {
    ItemClient::Context* c = ItemClient::Ctx();
    if (book >= ITEM_BOOKS || page >= 32)
        return;
    if (c->bookPages.size() <= book)
        c->bookPages.resize(book + 1);
    if (c->bookPages[book].size() <= page)
        c->bookPages[book].resize(page + 1);
    ItemClient::BookEntry& e = c->bookPages[book][page];
    for (std::u16string& t : e.texts) {
        const std::u16string raw = in.Text();
        const char16_t* coded = TextAcceptServerCoded(raw.c_str(), (u32)raw.size());
        t = coded ? coded : u"";
    }
    e.present = true;
}

void Check() {
    if (const BookContext* c = BkContextFind())
        if (c->book < ITEM_BOOKS && (u32)std::popcount(c->pageMask) > c->pageCount)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGameUiScope scope;
    Input in{{data, data + size}};
    GmUiProcs procs{};
    procs.charGetControlledAgent = [] { return 3u; };
    GmSetUiProcs(&procs);
    ItemClient::InventoryCreate(INVENTORY, 0);
    ItemClient::BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, 0, BAG, BAG_SIZE, BAG_ITEM);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameId window = FrameCreate(root, BK_WINDOW_STYLE, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    for (u32 op = 0; op < MAX_OPS && in.p < in.end; ++op) {
        if (!FrameIsValid(window))
            window = FrameCreate(root, BK_WINDOW_STYLE, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
        const FrameId content = FrameGetChild(window, BK_CHILD_CONTENT);
        switch (in.Byte() % 11) {
            case 0: {
                const u32 id = in.Item(), book = in.Byte() % 40, mask = in.Word();
                PutItem(id, book, mask, in.Model());
                break;
            }
            case 1:
                PutItem(in.Item(), ITEM_BOOKS, 0, in.Model());
                break;
            case 2: {
                const u32 book = in.Byte() % 36, page = in.Byte() % 20;
                PageRecord(book, page, in);
                break;
            }
            case 3: {
                const uintptr_t words[2] = {in.Item(), in.Byte() < 0x80 ? 0u : in.Word()};
                FrameSendMessage(window, BK_MSG_OPEN, (uintptr_t)words, 2);
                break;
            }
            case 4:
                if (content) {
                    const u32 notify = 6 + in.Byte() % 8;
                    FrameNotifyParent(content, notify, in.Byte() % 24, 0);
                }
                break;
            case 5: {
                const uintptr_t words[4] = {INVENTORY, in.Item(), 0, in.Byte() % BAG_SIZE};
                const u32 msgs[3] = {UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED};
                const u32 msg = msgs[in.Byte() % 3];
                FrameBroadcast(msg, (uintptr_t)(msg == UI_MSG_ITEM_CHANGED ? words + 1 : words),
                               msg == UI_MSG_ITEM_CHANGED ? 1 : 4);
                break;
            }
            case 6:
                if (content) {
                    const float step[2] = {(float)(in.Byte() % 40) / 100.0f, 0};
                    for (u32 i = in.Byte() % 16; i > 0; --i)
                        FrameMsgSend(FrameFromId(content), FRAME_MSG_UPDATE, (uintptr_t)step, 0);
                    FrameLayoutPass();
                }
                break;
            case 7:
                if (content) {
                    FrameMouseMsg m{};
                    m.button = in.Byte() % 2;
                    m.x = (float)(in.Byte() * 2) - 10;
                    m.y = (float)(in.Byte() * 2) - 10;
                    m.buttonState = in.Byte() % 2;
                    const u32 kinds[3] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_UP};
                    FrameMsgSend(FrameFromId(content), kinds[in.Byte() % 3], (uintptr_t)&m, 0);
                }
                break;
            case 8:
                if (content) {
                    const u32 item = in.Item();
                    u32 accepted = 0;
                    FrameDragMsg drag{};
                    drag.dragType = in.Byte() < 0xC0 ? (u32)DRAG_TYPE_ITEM : (u32)in.Byte();
                    drag.data = &item;
                    drag.accepted = (uintptr_t)&accepted;
                    FrameMsgSend(FrameFromId(content), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
                    drag.accepted = accepted;
                    FrameMsgSend(FrameFromId(content), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
                }
                break;
            case 9: {
                const uintptr_t voice = in.Byte();
                FrameBroadcast(UI_MSG_ITEM_NOTICE_135, (uintptr_t)&voice, 1);
                break;
            }
            default:
                FrameDestroy(window);
                break;
        }
        Check();
    }
    FrameDestroy(root);
    FrameResetGlobals();
    ItemCliReset();
    ItemClient::Ctx()->bookPages.clear();
    GmSetUiProcs(nullptr);
    return 0;
}

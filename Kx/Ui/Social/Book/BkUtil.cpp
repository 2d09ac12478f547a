// The open book's context and the readers of its definition and pages. Items, their book, page
// mask and page texts come from the game server through the item client, so a book past the
// table, an empty record or a page mask of more pages than the book has is refused here,
// logged, and the window shows nothing of it.
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

// Null except between BkContextCreate and BkContextDestroy. BkContextGet asserts on null, while
// BkContextFind hands the null on to callers that may run without a book window.
BookContext* s_context = nullptr;

// Book and type hold their table's size because 0 is a valid index in both. The page count of 0
// makes BkPageInBook refuse every page, the contents too.
constexpr BookContext EMPTY{0, ITEM_BOOKS, 0, 0, 0, ITEM_BOOK_TYPES, 0, 0};

const ConstItemBook* OpenBook() {
    const BookContext* c = BkContextGet();
    return c->book < ITEM_BOOKS ? ConstItemGetBook(c->book) : nullptr;
}

}  // namespace

void BkContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new (MemAlloc(sizeof(BookContext), 0, __FILE__, __LINE__)) BookContext(EMPTY);
}

void BkContextDestroy() {
    if (!s_context)
        return;
    // No destructor runs before the memory goes back; BookContext holds plain integers only, so
    // none is needed.
    MemFree(s_context);
    s_context = nullptr;
}

BookContext* BkContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

const BookContext* BkContextFind() {
    return s_context;
}

// Resets the context before reading anything, so a refused item leaves it empty rather than
// showing the previous book. It is filled only after every check has passed. A book with pageStart
// 10 and pageTerm 14 has 4 pages and gets pageCount 5, so its valid indices are 0 for the contents
// and 1 to 4.
bool BkContextFill(u32 itemId) {
    BookContext* c = BkContextGet();
    *c = EMPTY;
    const u32 book = ItemCliGetBook(itemId);
    const ConstItemBook* def = book < ITEM_BOOKS ? ConstItemGetBook(book) : nullptr;
    // The null test must come first, as the other tests read the record. Refusing a pageTerm below
    // pageStart keeps the unsigned subtraction below from wrapping to a huge page count; equal
    // values pass and give a book with a contents page alone.
    if (!def || def->book != book || def->type >= ITEM_BOOK_TYPES || def->pageTerm < def->pageStart ||
        def->pageTerm > ITEM_PAGES) {
        LogMsg(2, "Book: item %u has no book the tables hold (book %u); not opened", itemId, book);
        return false;
    }
    const u32 pages = def->pageTerm - def->pageStart;
    const u32 mask = ItemCliGetBookPageMask(itemId);
    // Bit n stands for the page of slot n: a bit past the book's pages names no page and counts
    // as absent (BkPageInBook), but a mask of more pages than the book has is no mask of it.
    if ((u32)std::popcount(mask) > pages) {
        LogMsg(2, "Book: item %u's page mask %#x has more pages than its book's %u; not opened", itemId, mask,
               pages);
        return false;
    }
    *c = {itemId, book, def->flags, def->picture, def->caption, def->type, pages + 1, mask};
    ASSERTMSG((u32)std::popcount(c->pageMask) <= c->pageCount,
              "MathBitCount(context->bookDef.pageMask) <= context->bookDef.pageCount");
    return true;
}

// Counts the page definitions without the contents, so it is one less than the context's pageCount
// while a book is open, and 0 when none is.
u32 BkGetPageDefCount() {
    const ConstItemBook* def = OpenBook();
    return def ? def->pageTerm - def->pageStart : 0;
}

bool BkPageInBook(u32 pageIndex) {
    const BookContext* c = BkContextGet();
    if (pageIndex == BK_PAGE_INDEX_TOC)
        return c->pageCount != 0;
    // Page n is bit n - 1. The limit of 32 keeps the shift below the width of the mask, and the
    // pageCount test drops bits past the book. With pageCount 5 and mask 0x13, pages 1 and 2 are
    // in the book, page 3 is not, and bit 4 is ignored because page 5 is out of range.
    return pageIndex <= 32 && pageIndex < c->pageCount && (c->pageMask >> (pageIndex - 1) & 1);
}

// On false, info is cleared except for its pageIndex. The contents succeeds with null texts and a
// null definition, so callers must test these before use.
bool BkGetPageInfo(u32 pageIndex, BookPageInfo* info) {
    *info = {};
    info->pageIndex = pageIndex;
    const BookContext* c = BkContextGet();
    if (pageIndex == BK_PAGE_INDEX_TOC) {
        info->inBook = c->pageCount != 0;
        return true;
    }
    const ConstItemBook* def = OpenBook();
    // The contents was answered above because its index of 0 would wrap in the subtraction. For
    // definitions 10 to 13 (pageTerm 14), page 4 maps to 13 and passes, and page 5 maps to 14 and
    // is refused.
    if (!def || pageIndex - 1 + def->pageStart >= def->pageTerm) {
        LogMsg(2, "Book: page %u is past the open book's pages", pageIndex);
        return false;
    }
    info->def = ConstItemGetPage(def->pageStart + pageIndex - 1);
    info->inBook = BkPageInBook(pageIndex);
    info->pageItem = BkGetPageItem(pageIndex);
    const char16_t* texts[4] = {};
    ItemCliGetBookPage(c->itemId, pageIndex - 1, texts);
    info->title = texts[0];
    info->missingTitle = texts[1];
    info->body = texts[2];
    info->extra = texts[3];
    return true;
}

u32 BkGetPageItem(u32 pageIndex) {
    if (pageIndex == BK_PAGE_INDEX_TOC)
        return 0;
    const ConstItemBook* def = OpenBook();
    if (!def || pageIndex - 1 + def->pageStart >= def->pageTerm)
        return 0;
    const u32 model = ConstItemGetPage(def->pageStart + pageIndex - 1)->model;
    // A page without a model can match no carried item, so the bags are not searched for the
    // marker value.
    return model == ITEM_PAGE_NO_MODEL ? 0 : ItemCliFindCarriedItem(model, 0);
}

const char16_t* BkGetBookName() {
    const char16_t* name = nullptr;
    const char16_t* extra = nullptr;
    ItemCliGetName(BkContextGet()->itemId, 0, 0, 0, &name, &extra);
    return name;
}

const char16_t* BkGetPageTitle(const BookPageInfo& info) {
    if (info.pageIndex == BK_PAGE_INDEX_TOC)
        return TextEncodeId(BK_TEXT_CONTENTS);
    // A page not yet in the book prefers its missing title but falls back to the normal one when
    // that is null or empty. The caller gets null when neither has text.
    if (!info.inBook && info.missingTitle && *info.missingTitle)
        return info.missingTitle;
    return info.title && *info.title ? info.title : nullptr;
}

// Returns -1 for no match, since 0 is the contents. The first page with the item's model wins, and
// its index comes from the record's slot, not from its position in the table.
i32 BkFindPageForItem(u32 itemId) {
    u32 model = 0;
    if (!ItemCliGetItemDef(itemId, &model))
        return -1;
    const ConstItemBook* def = OpenBook();
    if (!def)
        return -1;
    for (u32 i = def->pageStart; i < def->pageTerm; ++i) {
        const ConstItemPage* page = ConstItemGetPage(i);
        if (page->model != ITEM_PAGE_NO_MODEL && page->model == model)
            return (i32)(page->slot + 1);
    }
    return -1;
}

u32 BkDroppedItem(const FrameDragMsg& drag) {
    u32 item = 0;
    // The drag data is an untyped pointer; copying the bytes puts no alignment demand on it. Any
    // other drag gives item 0.
    if (drag.dragType == DRAG_TYPE_ITEM && drag.data)
        memcpy(&item, drag.data, sizeof(item));
    return item;
}

void BkSetCursorImage(FrameId frame, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    FrameSetCursorImage(frame, path, BK_CURSOR_HOT_X, BK_CURSOR_HOT_Y);
}

void BkPlace(FrameId child, u32 flags, FrameRect* margins, FrameMarginsParams* params) {
    // A hidden child is skipped and leaves the margins untouched, so children placed after it can
    // use its space.
    if (child && FrameIsShown(child))
        FramePlaceInMargins(child, flags, margins, params);
}

void BkPlaySound(u32 fileId) {
    GmProcs().uiSoundPlay(fileId);
}

// The book window: the game view's child 10 ("Book"), which shows the book of one book item at
// a time. Its content frame (child 0) depends on the book's type: a page-turning book, a device
// that holds one page, an album of page slots or a letter. Pages are other items the player
// carries and places into the book; their texts come from the game server through the item
// client. The window turns its content's notifications into the item client's book requests
// (100 the book's action, 101 place a page, 102 take one out) and closes itself when the book
// item leaves the bags. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 BK_WINDOW_CHILD_CODE = 10;  // the game view's child
constexpr u32 BK_WINDOW_STYLE = 0x20;
constexpr u32 BK_CHILD_CONTENT = 0;
constexpr u32 BK_CONTENT_STYLE = 0x200;
constexpr u32 BK_PAGE_INDEX_TOC = 0;

// The window's messages (also what it sends its content): 70 opens an item {itemId,
// voiceFileId} (wparam: const uintptr_t[2]); the content hears 70 when a book was opened
// (show its first view), 71 when the book's data changed (keep the view) and 72 to refresh
// (the bags changed).
enum : u32 {
    BK_MSG_OPEN = FRAME_MSG_EX,
    BK_MSG_CHANGED = 71,
    BK_MSG_REFRESH = 72,
};
// What a content frame tells the window: close; the book's action; take out the page of the
// index in data; place the carried page of the index in data.
enum : u32 {
    BK_NOTIFY_CLOSE = FRAME_NOTIFY_EX,
    BK_NOTIFY_ACTION = 7,
    BK_NOTIFY_REMOVE = 8,
    BK_NOTIFY_PLACE = 9,
};

// The open book: the item, its book (ITEM_BOOKS when none), the book's flags, cover picture,
// contents caption and type (ITEM_BOOK_TYPES when none), the page count (page definitions + 1:
// page 0 is the contents) and the item's page mask (bit n: the page of slot n is in the book).
struct BookContext {
    u32 itemId;
    u32 book;
    u32 flags;
    u32 picture;
    u32 caption;
    u32 type;
    u32 pageCount;
    u32 pageMask;
};

// One page as the window reads it: the carried item that is the page (0 when none or for the
// contents), whether it is in the book (the contents: whether the book has pages), the server's
// four texts (coded; null until the server sent the page) and its definition (null for the
// contents).
struct ConstItemPage;
struct BookPageInfo {
    u32 pageIndex;
    u32 pageItem;
    bool inBook;
    const char16_t* title;
    const char16_t* missingTitle;
    const char16_t* body;
    const char16_t* extra;
    const ConstItemPage* def;
};

i32 BkMainProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The content frames, by book type.
i32 BkTurningBookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkDeviceBookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkAlbumProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkLetterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The open book, or null while no book window exists.
const BookContext* BkContextFind();

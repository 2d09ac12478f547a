// What the book window's frames share: the open book's context and the readers of its pages,
// the art manager and the small procs every book frame draws with, and the frames of pages and
// contents that the book types are made of. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Ui/Social/Book/Book.h"

// ---- What the book frames share -------------------------------------------------------------
constexpr u32 BK_ALL_MOUSE_FLAGS = ~0u;
constexpr u32 BK_MOUSE_FLAG_DROPS = 8;
constexpr u32 BK_TYPE_TURNING = 0, BK_TYPE_DEVICE = 1, BK_TYPE_ALBUM = 2, BK_TYPE_LETTER = 3;
constexpr u32 BK_BUTTON_STYLE = 0x20100, BK_DIVIDER_STYLE = 0x1100, BK_VIEW_STYLE = 0x20100;
constexpr u32 BK_TEXT_REMOVE = 69950, BK_TEXT_NUMBER = 4;  // the page number: text 4 with the index
// A page definition's flags: the picture is a model file's icon, a 64 x 64 icon, the page can
// be taken out.
constexpr u32 BK_PAGE_FLAG_ICON_FILE = 0x1, BK_PAGE_FLAG_SMALL = 0x2, BK_PAGE_FLAG_REMOVABLE = 0x4;
// Drags: the answer that accepts a drop, the cursors of an accepted and a refused one, and the
// squared distance the pointer moves before a press becomes a drag.
constexpr u32 BK_DROP_ACCEPT = 3, BK_CURSOR_ACCEPT = 9075, BK_CURSOR_REFUSE = 8957;
constexpr float BK_DRAG_START_SQ = 9;
// The cursor image a drag shows over its target (an image file, its hot spot that of the book's
// hand).
constexpr u32 BK_CURSOR_HOT_X = 7, BK_CURSOR_HOT_Y = 14;
void BkSetCursorImage(FrameId frame, u32 fileId);
// Placement flags by their sums (FramePlaceInMargins).
constexpr u32 BK_PLACE_TOP_FULL = FrameMargin::TOP | FrameMargin::FILL_H | FrameMargin::CONSUME_V;    // 304
constexpr u32 BK_PLACE_TOP_CENTER = FrameMargin::TOP | FrameMargin::CENTER | FrameMargin::CONSUME_V;  // 274
constexpr u32 BK_PLACE_TOP_WIDE = FrameMargin::TOP | FrameMargin::FILL_H;                             // 48
// Places a shown child in the margins; a hidden or missing one takes no room.
void BkPlace(FrameId child, u32 flags, FrameRect* margins, FrameMarginsParams* params = nullptr);

// ---- The context and its readers (BkUtil.cpp) ------------------------------------------------
void BkContextCreate();
void BkContextDestroy();
BookContext* BkContextGet();  // asserts that the window exists
// Fills the context from an item's book: false (the context emptied, logged) when the item has
// no book, the book is past the table or empty, or its page mask names pages past the book.
bool BkContextFill(u32 itemId);
// The carried item that is the page (the first in the bags with the page's model); 0 for the
// contents and for pages no item is.
u32 BkGetPageItem(u32 pageIndex);
const char16_t* BkGetBookName();
// Text 71972 for the contents; the missing title while the page is not in the book and one
// exists; else the title (null when the server sent none).
const char16_t* BkGetPageTitle(const BookPageInfo& info);
u32 BkGetPageDefCount();
// False (info zeroed, logged) for a page past the book.
bool BkGetPageInfo(u32 pageIndex, BookPageInfo* info);
// The index of the book's page that the item is, or -1.
i32 BkFindPageForItem(u32 itemId);
bool BkPageInBook(u32 pageIndex);
// The item of an item drag (0 for another kind).
u32 BkDroppedItem(const FrameDragMsg& drag);
// Plays a page sound through the interface's sounds.
void BkPlaySound(u32 fileId);

constexpr u32 BK_TEXT_CONTENTS = 71972;
constexpr u32 BK_TEXT_NONE = 100298;

// ---- Art (BkArt.cpp) -------------------------------------------------------------------------
enum : u32 {
    BK_ART_DEVICE_PAGE = 0,
    BK_ART_DEVICE_STRIP = 1,
    BK_ART_CIPHER_SLOT = 2,
    BK_ART_LEFT_PICTURE = 3,
    BK_ART_LEFT_PLAIN = 4,
    BK_ART_MISSING = 5,
    BK_ART_RIGHT = 6,
    BK_ART_LETTER = 7,
    BK_ART_SHADOW_FRONT = 8,
    BK_ART_SHADOW_BACK = 9,
    BK_ART_CORNER = 10,
    BK_ART_FILES = 11,
};
struct BkArtFile {
    u32 width, height, typeMask, fileId;
};
// The row's texture size.
Coord2u BkArtGetSize(u32 file);
// Loads the materials of the files a book type uses (releasing an earlier set).
void BkArtInit(u32 bookType);
void BkArtDestroy();
// A new handle the caller closes; null (logged) when the row is not loaded.
HGrMaterial BkArtGetMaterial(u32 file);
bool BkArtIsLoaded(u32 file);
// Draws a loaded art row over a rectangle with the given texture scale; nothing when absent.
void BkArtDraw(FrameId frame, u32 file, const FrameRect& rect, FrameVec2 texScale, u32 layer,
               bool mirrored = false);
// The page corner: at the rect's x0 edge, mirrored, when outerLeft; else at its x1 edge.
void BkArtDrawCorner(FrameId frame, bool outerLeft, const FrameRect& rect);

// The buttons and small procs.
constexpr u32 BK_BUTTON_STYLE_CLOSE = 0x800000;  // else the contents button
constexpr u32 BK_ART_CLOSE = 329767, BK_ART_TOC = 332772, BK_ART_CHECK = 329741,
              BK_ART_SCROLL_ARROWS = 329770, BK_ART_SCROLL_THUMB = 329771, BK_ART_SCROLL_TRACK = 329772,
              BK_ART_CURSOR = 134684;
enum : u32 {
    BK_CHECK_MSG_STATE = 81,    // 0 normal, 1 hover, 2 pressed, 3 follow the button
    BK_CHECK_MSG_VARIANT = 82,  // 0..4; 5 and above draw nothing
};
constexpr u32 BK_CHECK_FOLLOW = 3, BK_CHECK_NONE = 5;
// The image a check button draws for its state and variant (above 14: none).
u32 BkCheckButtonImage(u32 state, u32 variant, bool disabledOrPushed, bool hot);
u32 BkButtonImage(bool disabledOrPushed, bool hot);
i32 BkButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkCheckButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkShadowFrontProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkShadowBackProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr u32 BK_SHADOW_MSG_MIRROR = FRAME_MSG_EX;
i32 BkScrollViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkTextTitleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkTextCaptionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkTextSmallProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkTextBodyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Sets the text of a title, caption or small text (coded), or of a body's page in its view.
void BkSetText(FrameId text, const char16_t* coded);
void BkSetBodyText(FrameId view, const char16_t* coded);

// ---- Pages (BkPage.cpp) ---------------------------------------------------------------------
enum : u32 {
    BK_SIDE_LEFT = 0,
    BK_SIDE_RIGHT = 1,
    BK_SIDE_NONE = 2,
};
enum : u32 {
    BK_BACK_MSG_NO_PICTURE = FRAME_MSG_EX,  // wparam: 0 or 1
    BK_BACK_MSG_SIDE = 71,                  // wparam: side
    BK_HALF_MSG_REFRESH = 70,               // the right half: wparam whether the page is missing
    BK_HALF_MSG_PAGE = 72,                  // wparam: page index (contents: const BkTocDef*)
    BK_HALF_MSG_ENABLE = 73,                // the device page: wparam 0 or 1
    BK_SLOT_MSG_HOST = 0x7FFFFFFF,          // wparam: const CtlViewPage* (style, proc, param)
};
// What a half tells its sheet: place the carried page (data: its index); the book's action;
// take the page out.
enum : u32 {
    BK_HALF_NOTIFY_PLACE = FRAME_NOTIFY_EX,
    BK_HALF_NOTIFY_ACTION = 7,
    BK_HALF_NOTIFY_REMOVE = 8,
};
constexpr float BK_HALF_WIDTH = 256, BK_HALF_HEIGHT = 450;
i32 BkPageBackProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkPageSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkPageLeftProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkPageRightProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkPageIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The picture control's request (its message 70).
struct BkPictureRequest {
    u32 fromFile;  // 1 a plain texture file, 0 a model file's interface icon
    u32 fileId;
    u32 layout;  // 0 a 64 x 64 icon, 1 a 240 x 330 picture
    u32 dimmed;
};
constexpr u32 BK_ICON_MSG_PICTURE = FRAME_MSG_EX;  // wparam: const BkPictureRequest*
// The request for a page definition's picture.
BkPictureRequest BkPicture(const ConstItemPage& def, u32 layout, bool dimmed);
// Sends a slot the proc it hosts.
void BkSlotHost(FrameId slot, FrameProc proc);

// ---- Contents (BkToc.cpp) --------------------------------------------------------------------
struct BkTocDef {
    u32 min, max, side;
};
i32 BkTocProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkTocEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 BkCipherTocProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr u32 BK_ENTRY_MSG_PAGE = FRAME_MSG_EX;  // wparam: page index
// What a contents line shows for a page: the check button's variant and whether it is
// clickable (a missing page the player carries).
struct BkTocEntryLook {
    u32 variant, state;
    bool clickable;
};
BkTocEntryLook BkTocEntryLookOf(bool inBook, bool carried, bool deviceBook);

// Children of the halves and the contents, for the tests.
enum : u32 {
    BK_LEFT_REMOVE = 0,
    BK_LEFT_ACTION = 1,
    BK_LEFT_DIVIDER = 2,
    BK_LEFT_PICTURE = 3,
    BK_LEFT_NAME = 4,
};
enum : u32 {
    BK_RIGHT_PLACE = 0,
    BK_RIGHT_DIVIDER = 1,
    BK_RIGHT_MISSING_PICTURE = 2,
    BK_RIGHT_BODY = 3,
    BK_RIGHT_PLACE_HINT = 4,
    BK_RIGHT_TITLE = 5,
    BK_RIGHT_MISSING = 6,
    BK_RIGHT_NUMBER = 7,
};
enum : u32 {
    BK_TOC_DIVIDER = 0,
    BK_TOC_PICTURE = 1,
    BK_TOC_LIST = 2,
    BK_TOC_CAPTION = 3,
    BK_TOC_HEADING = 4,
};
enum : u32 {
    BK_ENTRY_CHECK = 0,
    BK_ENTRY_TITLE = 1,
    BK_ENTRY_DOTS = 2,
    BK_ENTRY_NUMBER = 3,
};
// The turning book's children and its sheets'.
enum : u32 {
    BK_BOOK_SHEET_0 = 0,
    BK_BOOK_SHEET_1 = 1,
    BK_BOOK_CLOSE = 2,
    BK_BOOK_CONTENTS = 3,
};
enum : u32 {
    BK_SHEET_LEFT = 0,
    BK_SHEET_RIGHT = 1,
    BK_SHEET_SHADOW_FRONT = 2,
    BK_SHEET_SHADOW_BACK = 3,
    BK_SHEET_TOC_LEFT = 4,
    BK_SHEET_TOC_RIGHT = 5,
};
enum : u32 {
    BK_SHEET_MSG_PLACE = FRAME_MSG_EX,  // wparam: const BkSheetPlaceMsg*
    BK_SHEET_MSG_PAGE = 71,             // wparam: page (i32), -1 none
    BK_SHEET_MSG_GET_PAGE = 72,         // lparam: i32*, the page shown
};
struct BkSheetPlaceMsg {
    float position;
    u32 zFlag;  // 1 the flat sheet, 0 the turning one
    u32 direction;
};
i32 BkSheetProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

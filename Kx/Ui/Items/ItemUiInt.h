// What the item windows share inside their folder: texts, colours, cursors and art several of
// them use, and the small helpers that set them.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"

constexpr u32 ITEM_TEXT_CANCEL = 24;
constexpr u32 ITEM_TEXT_NUMBER = 4;  // "%num1%"
constexpr u32 ITEM_TEXT_GOLD = 765, ITEM_TEXT_PLATINUM = 766;
constexpr u32 ITEM_TEXT_EMPTY = 100298;
constexpr u32 ITEM_COLOR_LABEL = 0xFFFFEAB8;

// Cursors (content files): the hand over a filled slot or draggable coins, and while dragging
// the accepted and the refused look (the refused one with the cursor file blended over it).
constexpr u32 ITEM_CURSOR_GRAB = 134684, ITEM_CURSOR_ACCEPT = 9075, ITEM_CURSOR_REFUSE = 8957;
constexpr u32 ITEM_CURSOR_FILE_REFUSE = 89820;

// The coins: platinum and gold, 32 x 32 side by side.
constexpr u32 ITEM_ART_COINS = 122674;
constexpr u32 ITEM_COIN_PLATINUM = 0, ITEM_COIN_GOLD = 1;

// The frame's cursor takes the picture of the content file (hot spot 7, 14 from its top left),
// or blends the cursor file over what it shows.
void ItemUiSetCursorImage(FrameId frame, u32 fileId);
void ItemUiSetCursorFile(FrameId frame, u32 fileId);
// A static tooltip of one text, or of a coded text.
void ItemUiSetTip(FrameId frame, u32 textId);
void ItemUiSetCodedTip(FrameId frame, const char16_t* coded);
// The coin images: a new handle the caller closes.
HFrameImageList ItemUiCoinImages();

// What the item windows share inside their folder: texts, colours, cursors and art several of
// them use, and the small helpers that set them.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Items/ItemUiArt.h"

constexpr u32 ITEM_TEXT_CANCEL = 24;
constexpr u32 ITEM_TEXT_NUMBER = 4;  // "%num1%"
constexpr u32 ITEM_TEXT_GOLD = 765, ITEM_TEXT_PLATINUM = 766;
constexpr u32 ITEM_TEXT_EMPTY = 100298;
constexpr u32 ITEM_COLOR_LABEL = 0xFFFFEAB8;


// The frame's cursor takes the picture of the content file (hot spot 7, 14 from its top left),
// or blends the cursor file over what it shows.
void ItemUiSetCursorImage(FrameId frame, u32 fileId);
void ItemUiSetCursorFile(FrameId frame, u32 fileId);
// A static tooltip of one text, or of a coded text.
void ItemUiSetTip(FrameId frame, u32 textId);
void ItemUiSetCodedTip(FrameId frame, const char16_t* coded);
// The coin images: a new handle the caller closes.
HFrameImageList ItemUiCoinImages();

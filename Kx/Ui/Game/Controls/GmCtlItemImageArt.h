// The item image's cell sheets, which the content builder draws: the backgrounds and the
// overlays (cells of 52 x 64, two to a row, in 128 x 128; the image shows 47 of a cell's 52
// units) and the digits of a stack's count (cells of 20 x 20, six to a row, in 128 x 64; the
// digits 0 to 9 in cells 0 to 9, the marker in cell 11).
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

enum : u32 {
    GM_ITEM_IMAGE_ART_BACKGROUND = 108152,
    GM_ITEM_IMAGE_ART_OVERLAY = 108154,
    GM_ITEM_IMAGE_ART_DIGITS = 107278,
};

// Cells of the background sheet (plain, the second look, the third) and of the overlay sheet
// (none, lit, dimmed, the third look's rim).
enum : u32 {
    GM_ITEM_IMAGE_BACKGROUND_PLAIN = 0,
    GM_ITEM_IMAGE_BACKGROUND_2 = 2,
    GM_ITEM_IMAGE_BACKGROUND_3 = 3,
    GM_ITEM_IMAGE_OVERLAY_NONE = 0,
    GM_ITEM_IMAGE_OVERLAY_LIT = 1,
    GM_ITEM_IMAGE_OVERLAY_DIMMED = 2,
    GM_ITEM_IMAGE_OVERLAY_3 = 3,
    GM_ITEM_IMAGE_DIGIT_MARKER = 11,
};

struct GmItemImageSheet {
    u32 fileId;
    Coord2u dims, cell;
};
inline constexpr GmItemImageSheet GM_ITEM_IMAGE_SHEETS[] = {
    {GM_ITEM_IMAGE_ART_BACKGROUND, {128, 128}, {52, 64}},
    {GM_ITEM_IMAGE_ART_OVERLAY, {128, 128}, {52, 64}},
    {GM_ITEM_IMAGE_ART_DIGITS, {128, 64}, {20, 20}},
};
// The part of a background or overlay cell the image shows.
inline constexpr u32 GM_ITEM_IMAGE_CELL_SHOWN_W = 47;

// The skill image's art files: the frame cells and the empty skill's icon (GmCtlSkImage.h), and
// the overlays' image lists, each an art file cut into images side by side, as many a row as its
// width holds. The content builder draws them to these sizes.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

struct GmCtlSkArtFile {
    u32 fileId;
    Coord2u image, art;
    u32 count;
};

// The adrenaline glow and the pending pulse: 16 animation steps each.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_ADRENALINE{143772, {64, 64}, {256, 256}, 16};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_PENDING{143774, {64, 64}, {256, 256}, 16};
// The key labels: "1" to "9" and "0" (images 0..9), then the function keys F1 to F12.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_KEYS{143032, {24, 24}, {128, 128}, 22};
// The plain marks' files: the disabled (image 3) and active (image 1) marks share one.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_MARKS{157942, {32, 32}, {64, 64}, 4};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_EXTRA{265557, {56, 56}, {64, 64}, 1};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_HIGHLIGHT{144753, {64, 64}, {64, 64}, 1};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_READY{143776, {64, 64}, {64, 64}, 1};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_DROP_TARGET{265562, {56, 56}, {64, 64}, 1};
// The requirement marks: the combo link provided and required (six each), the weapon types
// (nine) and the failure rim.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_LINK_PROVIDED{164476, {32, 32}, {128, 64}, 6};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_LINK_REQUIRED{164477, {32, 32}, {128, 64}, 6};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_WEAPONS{158160, {21, 64}, {128, 128}, 9};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_FAILED{158162, {56, 56}, {64, 64}, 1};
// The waiting mark of an icon not yet in the archive.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_WAITING{257172, {56, 56}, {64, 64}, 1};
// The unavailable veil: a 64 x 64 texture whose top left 56 x 56 is the image.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_UNAVAILABLE{122685, {56, 56}, {64, 64}, 1};
// The skill figures' icons (GmCtlSkStat): eleven of 16 x 16 in 128 x 32.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_FIGURES{9131, {16, 16}, {128, 32}, 11};

// The skill list's option menus (GmCtlSkListMenuEntryClass): the button's three faces (0
// disabled, 1 up, 2 pressed), the menu icons (an unlit and a lit image of each item) and the
// hover highlight.
constexpr GmCtlSkArtFile GM_CTL_SK_ART_MENU_FACES{265571, {24, 24}, {64, 64}, 3};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_MENU_ICONS{265573, {24, 24}, {256, 128}, 36};
constexpr GmCtlSkArtFile GM_CTL_SK_ART_MENU_HIGHLIGHT{265575, {32, 32}, {32, 32}, 1};
// The first of each menu icon's two images (unlit, then lit), by icon value.
constexpr u32 GM_CTL_SK_MENU_ICON_VALUES = 17;
constexpr u32 GM_CTL_SK_MENU_ICON_IMAGES[GM_CTL_SK_MENU_ICON_VALUES] = {16, 14, 12, 9, 7, 18, 20, 22, 24,
                                                                       26, 28, 30, 4,  2, 0,  34, 32};

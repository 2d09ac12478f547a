// The art of the HUD's status elements: content files named by number, each a strip of equal
// images from the top left (drawn by the content builder from this table).
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"

struct GmHudArtFile {
    u32 fileId;
    u32 width, height;  // the picture
    u32 cell;           // the side of one square image
    u32 images;
    u32 format;         // the image list's format option
};

enum : u32 {
    GM_HUD_ART_PARTY_FLAG = 301080,   // the party flag of a status row: 3 of 32 x 32
    GM_HUD_ART_STATUS_DOTS = 143004,  // the status dots: 4 of 16 x 16
    GM_HUD_ART_COMBO = 164481,        // the combo states: 3 of 16 x 16
    GM_HUD_ART_CLEAR = 293019,        // the Target frame's clear button: normal, hovered, pushed
    // The weapon bar's background, a texture of two square halves side by side: the slot's
    // face on the left, its lit rim on the right.
    GM_HUD_ART_WEAPON_BAR = 144758,
};

inline constexpr GmHudArtFile GM_HUD_ART_FILES[] = {
    {GM_HUD_ART_PARTY_FLAG, 128, 32, 32, 3, 2},
    {GM_HUD_ART_STATUS_DOTS, 32, 32, 16, 4, 2},
    {GM_HUD_ART_COMBO, 32, 32, 16, 3, 15},
    {GM_HUD_ART_CLEAR, 64, 16, 16, 3, 0},
};

// The image list of a file of the table (a new handle the caller closes).
HFrameImageList GmHudArtImageList(u32 fileId);

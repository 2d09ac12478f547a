// The full-screen world map's location tags: one a map of the shown world that has a place on
// it. A tag (GmMapCtlLocationTagProc) holds the map's name below an image control
// (GmMapCtlLocationImageProc) that draws a stack of icons telling the map's kind and the
// player's progress there, pulses while the map is not completed, and reports clicks: one
// click GM_MAP_TAG_NOTIFY_CLICK (the travel panel), a double click GM_MAP_TAG_NOTIFY_TRAVEL.
// The icons come from 58 image lists shared by every tag. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 GM_MAP_TAG_NOTIFY_CLICK = 6, GM_MAP_TAG_NOTIFY_TRAVEL = 7;
// Both frames: the map (lparam: u32* out). The tag and its image control: labels hidden (wparam
// 0 shown, 1 hidden; other values are ignored).
constexpr u32 GM_MAP_TAG_MSG_GET_MAP = 70, GM_MAP_TAG_MSG_LABELS = 71;
constexpr u32 GM_MAP_TAG_CHILD_IMAGE = 0, GM_MAP_TAG_CHILD_NAME = 1;
constexpr u32 GM_MAP_LOCATION_IMAGE_LISTS = 58;
constexpr u32 GM_MAP_TAG_CURSOR_FILE = 36880;

// The art a location image list reads: its content file, the file's size in texels, and the size
// of one image (the images fill the file in rows from its top-left corner).
struct GmMapLocationImageArt {
    u32 file;
    Coord2u art, image;
};
GmMapLocationImageArt GmMapLocationImageListArt(u32 list);

// One icon of a tag's stack: a faction fill's background or emblem, a plain colour, or image
// `index` of image list `list`; pulsing icons fade in and out.
enum : u32 {
    GM_MAP_TOKEN_FACTION_FILL_BACKGROUND = 0,
    GM_MAP_TOKEN_FACTION_FILL_EMBLEM = 1,
    GM_MAP_TOKEN_COLOR = 2,
    GM_MAP_TOKEN_IMAGE_LIST = 3,
};
struct GmMapImageToken {
    u32 type, list, index, pulse;
    bool operator==(const GmMapImageToken&) const = default;
};

// The icon stack of a map from its kind, display region and world, the party's flag 4 and the
// character's completion of the map; hovered picks the highlighted variants.
std::vector<GmMapImageToken> GmMapCtlLocationImageTokens(u32 map, bool labelsHidden, bool hovered);
// Whether the map's icons pulse: not yet completed.
bool GmMapCtlLocationImageIsPulsing(u32 map);

i32 GmMapCtlLocationTagProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmMapCtlLocationImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

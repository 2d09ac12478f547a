// The map image control: a square picture of a map (the map record's image file, fetched on
// demand), with an optional border and caption, for the mission-select window, the unlock
// blurb, the map information panel and the observer's game cards. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Create parameter: a pointer to the u32 map index (UI_MAP_IMAGE_NONE: no picture).
constexpr u32 UI_MAP_IMAGE_NONE = 877;
// Message 70 (wparam: map index) changes the picture.
constexpr u32 UI_MAP_IMAGE_MSG_SET_MAP = 70;
// Styles: no border, no caption.
constexpr u32 UI_MAP_IMAGE_NO_BORDER = 0x1000, UI_MAP_IMAGE_NO_CAPTION = 0x2000;
enum : u32 {
    UI_MAP_IMAGE_CHILD_IMAGE = 0,
    UI_MAP_IMAGE_CHILD_CAPTION = 1,
};
// The colour of a map whose record names no picture.
constexpr u32 UI_MAP_IMAGE_MISSING_COLOR = 0xFFFF00FF;

i32 UiMapImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// What a map index shows: nothing (no map, or an index past the map tables), the picture file
// (*fileId), or the missing-picture colour.
enum class UiMapPicture : u32 { NONE, FILE, MISSING };
UiMapPicture UiMapImagePicture(u32 mapIndex, u32* fileId);

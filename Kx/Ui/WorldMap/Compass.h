// The compass: the round radar of the game view's HUD (child 13). Around the player (or the
// agent the camera follows) it shows a disc of the world map and the compass face, turned with
// the camera unless the player keeps north up. The frame owns its parts, lays them out on
// every paint and, once per rendered frame, moves the centre and direction and hands them on.
#pragma once

#include "Engine/Frame/Frame.h"

// The compass's own messages (FrameSendMessage).
enum : u32 {
    COMPASS_MSG_DROP_ON_VIEW = 70,   // wparam: the game view's drop (screen point); lparam: u32* handled
    COMPASS_MSG_PLACE_FLAG_AT = 71,  // wparam: const float[2], a world point
    COMPASS_MSG_IS_PLACING = 72,     // wparam: u32* out
    COMPASS_MSG_SHOW_ROUTE = 73,     // wparam: count; lparam: points of four words (x, y first)
    COMPASS_MSG_FLAG_KEY = 74,       // wparam: the command flag 0..7, 8 = cancel
    COMPASS_MSG_CANCEL_ALL_FLAGS = 75,
    COMPASS_MSG_GET_PLACING = 76,     // wparam: u32* out (8 = none)
    COMPASS_MSG_IS_FLAG_PLACED = 77,  // wparam: the flag; lparam: u32* out
};
constexpr u32 COMPASS_FLAG_NONE = 8;  // no command flag (also: cancel, in COMPASS_MSG_FLAG_KEY)

// The art the compass draws with (the face, the mini-map's pattern, the agents layer's, the
// quest highlight's and the pings' textures, the flag buttons' and the flags' art and cursors): content outside the manifests, asked of the
// download as the compass is created, so that it is there by the first paint or soon after.
extern const u32 COMPASS_ART_FILES[20];
// The cursors while a flag is placed (32 x 32, the hot spot at the top left): the party flag's
// and heroes 1 to 3's; and where a drop would not be taken.
constexpr u32 COMPASS_CURSOR_FILES[4] = {265536, 265538, 265540, 265542};
constexpr u32 COMPASS_CURSOR_REFUSED_FILE = 89820;
constexpr u32 COMPASS_ART_DOWNLOAD_FLAGS = 0x10;  // ahead of the background download

i32 CompassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

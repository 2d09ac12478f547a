// The skill bar: the eight slots of one agent's skill bar, each a skill image, where the player
// uses, arranges and replaces skills. The game view's HUD makes it for the controlled character
// (locked in a game map, where a click uses the skill; unlocked in an outpost, where a click
// opens the deck builder or drags the skill); the hero windows and the deck builder make their
// own. The owner gives the agent with GM_SK_BAR_MSG_SET_AGENT; from then on the slots follow the
// character client's UI messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_SK_SLOT_STYLE_ALWAYS_TIP = 0x1000,           // the tooltip even while preference 52 hides them
    GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000,  // a click opens the deck builder for the agent
    GM_SK_SLOT_STYLE_USE = 0x4000,                  // in a game map a click uses the skill; key labels
    GM_SK_BAR_STYLE_BACKGROUND = 0x8000,            // the art of the bar's mode behind the slots
    GM_SK_BAR_STYLE_SINGLE_ROW = 0x10000,           // one row of eight
};
enum : u32 {
    GM_SK_BAR_MSG_GET_ICON_DIMS = FRAME_MSG_EX,  // wparam FrameVec2* out: slot 0's size
    GM_SK_BAR_MSG_SET_AGENT = 71,                // wparam agent id
    GM_SK_SLOT_MSG_SET_AGENT = FRAME_MSG_EX,     // wparam agent id
    GM_SK_SLOT_MSG_SET_MODE = 71,                // wparam edge, lparam type
};
constexpr u32 GM_SK_BAR_SLOTS = 8;
// The background art of the modes, ART_SIZE texels drawn in thirds: a row (the bottom and top
// edges) and a column (the left and right edges), locked and unlocked.
constexpr u32 GM_SK_BAR_ART_LOCKED_ROW = 143021, GM_SK_BAR_ART_LOCKED_COLUMN = 143022,
              GM_SK_BAR_ART_UNLOCKED_ROW = 143023, GM_SK_BAR_ART_UNLOCKED_COLUMN = 143024;
constexpr u32 GM_SK_BAR_ART_SIZE = 64;
// Modes: the edge of the screen the bar stands at, and whether its slots may be rearranged.
enum : u32 { GM_SK_EDGE_BOTTOM = 0, GM_SK_EDGE_LEFT = 1, GM_SK_EDGE_RIGHT = 2, GM_SK_EDGE_TOP = 3, GM_SK_EDGES = 4 };
enum : u32 { GM_SK_MODE_LOCKED = 0, GM_SK_MODE_UNLOCKED = 1, GM_SK_MODE_TYPES = 2 };
// The slot's skill image child.
constexpr u32 GM_SK_SLOT_CHILD_IMAGE = 2;
// The deck builder's answer to a dragged slot: empty the slot.
constexpr u32 GM_SK_DRAG_ANSWER_REMOVE = 5, GM_SK_DRAG_ANSWER_PLACE = 3;

// The bar's grid for a size: columns x rows of square slots of side `size`.
struct GmSkBarGrid {
    u32 columns, rows;
    float size;
};
GmSkBarGrid GmSkBarComputeGrid(float width, float height, bool singleRow);
// The edge a bar placed at (x, y, w, h) in a parent of (pw, ph) stands at.
u32 GmSkBarEdgeOf(float x, float y, float w, float h, float parentWidth, float parentHeight);

// A row of the mode table (type x 4 + edge): the background art, its margins (left, y0 side,
// right, y1 side), the slots' tooltip placement and the art's mirroring (bit 0 x, bit 1 y).
struct GmSkBarMode {
    u32 artFile;
    float margins[4];
    u32 tipFlags, tipAnchor;
    FrameVec2 tipOffset;
    u32 mirror;
};
const GmSkBarMode& GmSkBarModeOf(u32 edge, u32 type);
// The recharge sweep a slot shows, {remaining, total} seconds, for the character client's
// remaining ms (0 none: {0, 0}; 0x7FFFFFFF without end: the full sweep) and the skill's
// recharge seconds (0x7FFFFFFF: none; the total is never below the remaining time).
void GmSkSlotRechargeShown(u32 remainingMs, u32 rechargeSeconds, float shown[2]);

i32 GmSkBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmSkSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

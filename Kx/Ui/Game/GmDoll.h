// The character doll (GmUiProcs::charDollProc): a character's 3-D model inside a frame, made
// from an appearance and equipment or from a composite handed to it, lit by two fixed lights and
// seen by a camera that the player turns by dragging and zooms with the wheel onto the views
// of GmDollCamera.h, optionally over an animated background. Classes built on the doll take
// their own messages from GM_DOLL_MSG_EX on. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_DOLL_MSG_PAUSE = 70,                 // wparam: const float* seconds the animation stands
    GM_DOLL_MSG_SET_APPEARANCE = 71,        // wparam: packed appearance
    GM_DOLL_MSG_SET_BACKGROUND = 72,        // wparam: const GmDollBackground* (GM_DOLL_STYLE_BACKGROUND)
    GM_DOLL_MSG_SET_PART_MASK = 73,         // wparam: parts hidden; 0xFFFFFFFF also stills the model
    GM_DOLL_MSG_USE_COMPOSITE = 74,         // wparam: HComposite or null (the doll's own); the doll holds its own handle
    GM_DOLL_MSG_USE_COMPOSITE_NARROW = 75,  // as 74, with the narrow 10-degree camera
    GM_DOLL_MSG_SET_ITEM = 76,              // wparam: const GmDollItem*
    GM_DOLL_MSG_SET_VIEW = 77,              // wparam: const GmDollView*
    GM_DOLL_MSG_SET_OPACITY = 78,           // wparam: const float* 0 to 1
    GM_DOLL_MSG_SET_CAPE = 79,              // wparam: const CompositeTabard* or null
    GM_DOLL_MSG_SET_TEAM_COLOR = 80,        // wparam: team colour id
    GM_DOLL_MSG_SET_FLAGS = 81,             // wparam: const GmDollFlags*
    GM_DOLL_MSG_CAMERA = 82,                // wparam: const GmDollCameraRequest*
    GM_DOLL_MSG_SET_ITEM_MODEL = 83,        // wparam: const GmDollItemModel*
    GM_DOLL_MSG_EX = 84,
};
enum : u32 {
    GM_DOLL_NOTIFY_MOUSE_DOWN = 6,  // data: const FrameMouseMsg*
    GM_DOLL_NOTIFY_HOVER = 7,       // data: 1 hovered, 0 no longer
};
enum : u32 {
    GM_DOLL_STYLE_BACKGROUND = 0x1000,
    GM_DOLL_STYLE_HALF_RESOLUTION = 0x2000,  // the own composite at half texture resolution
    GM_DOLL_STYLE_FIT_HEIGHT = 0x4000,       // the figure scaled to 72 high
    GM_DOLL_STYLE_CLEAR = 0x8000,            // opaque black under the figure
    GM_DOLL_STYLE_ALT_SKELETON = 0x10000,    // the own composite on the alternate skeleton
    GM_DOLL_STYLE_NO_EQUIPMENT = 0x20000,    // item messages are ignored
};
// Display flags (GM_DOLL_MSG_SET_FLAGS): bit 0 no cape or team colour; bits 1, 2 and 3 leave
// the head piece (slot 4), the costume (slot 7) and the costume's head piece (slot 8) off.
enum : u32 {
    GM_DOLL_FLAG_NO_DECORATION = 0x1,
    GM_DOLL_FLAG_NO_HEAD = 0x2,
    GM_DOLL_FLAG_NO_COSTUME = 0x4,
    GM_DOLL_FLAG_NO_COSTUME_HEAD = 0x8,
};
constexpr u32 GM_DOLL_ITEM_MODEL_FILE_LIMIT = 3803;

struct GmDollBackground {
    u8 color[4];  // byte order: the goal's components as they lie
    u32 immediate;
};
struct GmDollItem {
    u32 itemId, slot, dye;
};
struct GmDollView {
    u32 rotate, cursor, cameraMode;
};
struct GmDollFlags {
    u32 mask, value;
};
struct GmDollCameraRequest {
    u32 mode, immediate;
};
struct GmDollItemModel {
    u32 fileId, flags, data;
};

i32 GmDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// What a doll shows and how its camera stands (tests and the screenshot tools).
struct GmDollState {
    bool hasModel, ownComposite, animationStarted;
    u32 partMask, cameraMode, shotMode, displayFlags;
    u32 items[9];
    float zoom, zoomGoal, fov, yaw, pause;
    float target[3];
    u32 mouseFlags;
};
bool GmDollGetState(FrameId doll, GmDollState* out);

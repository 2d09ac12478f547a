// The effect floater and the upkeep tooltip. The floater draws one image model and moves its
// opacity, position and scale along three key-frame tracks, then tells its parent that it is
// done (notification 6) and stays, showing its last state, until the parent destroys it: the
// effect icons pop in with it and the damage monitor's entries show their icon with it. The
// upkeep tooltip is the tip of an upkeep icon: the skill's name, the target's name and a fixed
// line. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"

// Interpolation of a key (it governs the segment that ends at the key); any other value holds
// the previous key's value until this key's time.
enum : u32 {
    GM_EFFECT_FLOATER_LINEAR = 1,
    GM_EFFECT_FLOATER_CUBIC = 2,      // ease-in: the fraction cubed
    GM_EFFECT_FLOATER_CUBE_ROOT = 3,  // ease-out: the fraction's cube root
};

// Keys of a track, in time order; each key's time is the time since the previous key.
struct GmEffectFloaterKey {
    f32 time;
    u32 interpolation;
    f32 value;
};
struct GmEffectFloaterPointKey {
    f32 time;
    u32 interpolation;
    f32 x, y;
};

// The create parameter. The floater takes a handle of its own to the model; every track needs
// at least one key. With the frame style GM_EFFECT_FLOATER_STYLE_RELATIVE, position and size
// (scale x extents) are fractions of the floater frame's size, else UI units.
struct GmEffectFloaterCreate {
    HGrModel model;
    f32 x0, y0, x1, y1;  // the image's place in the model's texture space
    f32 extentX, extentY;
    const GmEffectFloaterKey* opacity;
    u32 opacityCount;
    const GmEffectFloaterPointKey* position;
    u32 positionCount;
    const GmEffectFloaterKey* scale;
    u32 scaleCount;
};
constexpr u32 GM_EFFECT_FLOATER_STYLE_RELATIVE = 0x1000;
constexpr u32 GM_EFFECT_FLOATER_NOTIFY_DONE = 6;
constexpr u32 GM_EFFECT_FLOATER_LAYER = 5;

// The floater's state now: what it draws and whether its tracks have run out.
struct GmEffectFloaterState {
    f32 time, duration, opacity, x, y, scale;
    u32 done;
};
enum : u32 {
    GM_EFFECT_FLOATER_MSG_GET_STATE = FRAME_MSG_EX,  // wparam out GmEffectFloaterState*
};

// A track's value at t seconds after its first key, its keys' times relative as in the create
// parameter.
f32 GmEffectFloaterEval(const GmEffectFloaterKey* keys, u32 count, f32 t);

i32 GmEffectFloaterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The upkeep tooltip's create parameter.
struct GmUpkeepInfoCreate {
    u32 buffId, skillId, targetAgent;
};
// Its lines' child codes, colours and texts.
enum : u32 { GM_UPKEEP_INFO_SKILL = 0, GM_UPKEEP_INFO_TARGET = 1, GM_UPKEEP_INFO_NOTE = 2 };
constexpr u32 GM_UPKEEP_INFO_SKILL_COLOR = 0xFFFFFF80, GM_UPKEEP_INFO_COLOR = 0xFFFFFFFF;
constexpr u32 GM_UPKEEP_INFO_TEXT_NO_TARGET = 704, GM_UPKEEP_INFO_TEXT_NOTE = 1114;

i32 GmUpkeepInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

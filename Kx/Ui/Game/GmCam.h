// The game camera: where the game view looks from, where it looks at and with which field of
// view, every frame. Parts of the game raise numbered mode requests (a cinematic, the walk by
// keys or mouse, observing, the developer fly camera ...); the highest raised request picks the
// controller that runs, which turns the followed agent and the player's drags and zoom steps
// into goals for the rig (GmCamRig.h). On top the camera shakes, looks behind, fades the agent
// the eye comes too close to and keeps camera effects of the controlled character. One camera
// per process; event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmCamRig.h"

// Mode requests, each raised (non-zero) or not.
enum : u32 {
    GM_CAM_MODE_CINEMATIC = 0,
    GM_CAM_MODE_ORBIT = 1,
    GM_CAM_MODE_FLY = 2,
    GM_CAM_MODE_STEER = 3,
    GM_CAM_MODE_WALK = 4,
    GM_CAM_MODE_MOUSE_HELD = 5,  // selects no controller
    GM_CAM_MODE_TRAIL = 6,
    GM_CAM_MODE_OBSERVE = 7,
    GM_CAM_MODE_OVERVIEW = 8,
    GM_CAM_MODE_OUTPOST = 9,  // selects no controller
    GM_CAM_MODE_TWO_SHOT = 10,
    GM_CAM_MODES = 11,
};

// The controller kinds.
enum : u32 {
    GM_CAM_KIND_FOLLOW = 0,
    GM_CAM_KIND_CINEMATIC = 1,
    GM_CAM_KIND_ORBIT = 2,
    GM_CAM_KIND_FLY = 3,
    GM_CAM_KIND_STEER = 4,
    GM_CAM_KIND_WALK = 5,
    GM_CAM_KIND_TRAIL = 6,
    GM_CAM_KIND_OBSERVE = 7,
    GM_CAM_KIND_OVERVIEW = 8,
    GM_CAM_KIND_TWO_SHOT = 9,
};

// Camera effects that come with effects on the controlled character.
constexpr u32 GM_CAM_EFFECT_LARGE = 2504, GM_CAM_EFFECT_LOW = 3401;
struct GmCamEffect {
    u32 effectId, value, key;
};

// The field of view the camera starts with (75 degrees).
constexpr f32 GM_CAM_DEFAULT_FOV = 1.3089970f;

void GmCamSetMode(u32 mode, u32 value);
u32 GmCamGetMode(u32 mode);
// The running kind, and whether a controller runs.
u32 GmCamGetKind();
bool GmCamHasController();

// The per-frame step: true with the view; false (the outputs untouched) when none was made.
bool GmCamUpdate(f32 dt, f32 eye[3], f32 target[3], f32* fov);
// The current view, the reverse eye allowed; target minus eye of it.
void GmCamGetView(f32 eye[3], f32 target[3], f32* fov);
void GmCamGetViewDir(f32 out[3], bool useReverse);

void GmCamReset();
void GmCamSetAgent(u32 agentId);
u32 GmCamGetAgent();
void GmCamSetMarker(u32 markerId);
void GmCamForgetAgent(u32 agentId);
void GmCamSetLookAtAgent(u32 agentId);
u32 GmCamGetLookAtAgent();
void GmCamSetLookBehind(bool on);
void GmCamSetFreeLook(bool on);
bool GmCamIsFreeLook();
void GmCamSetInvertPitch(bool on);
// Keyboard or stick rotation per second (x, y).
void GmCamSetRotateRate(f32 x, f32 y);
// A drag (GM_CAM_INPUT_*), and zoom steps (positive come closer).
void GmCamInput(u32 flags, const f32 delta[2]);
void GmCamZoom(i32 steps);
void GmCamResetTurnTimer();
void GmCamResetClickTimer();
void GmCamResetSelectTimer();

// Settings that outlive resets: the field of view in degrees, the rotation factor (at least
// 0.001).
void GmCamSetFov(f32 degrees);
void GmCamSetRotationSpeed(f32 factor);
f32 GmCamGetDefaultFov();
f32 GmCamGetRotationFactor();

void GmCamShake(f32 amplitude, f32 duration);
void GmCamShakeSmooth(f32 amplitude, f32 period, f32 duration);
void GmCamEffectAdd(const GmCamEffect& effect);
void GmCamEffectRemove(u32 key);

// A still view of a ground point without the rig: the target 80 above the ground, the eye 400
// from it at a pitch of 0.224 radians, opposite the yaw.
void GmCamComputeFixedView(const f32 point[2], f32 yaw, f32 eye[3], f32 target[3]);

// The developer fly camera's keys (internal key codes): handled is set for its keys but Alt.
void GmCamFlyKeyDown(u32 key, u32* handled);
void GmCamFlyKeyUp(u32 key, u32* handled);
void GmCamFlyRegisterKeys(FrameId frame);
u32 GmCamGetFlyKeys();
f32 GmCamGetFlySpeedScale();

// What the camera holds, for the game view's queries and tests: the rig, the faded agent and
// its opacity.
const GmCamState& GmCamGetRig();
u32 GmCamGetFadeAgent();
// The amplitude of the running shake (0 when none runs).
f32 GmCamGetShakeAmplitude();
u32 GmCamGetFadeAlpha();

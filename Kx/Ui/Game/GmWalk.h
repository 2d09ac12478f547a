// The movement input: the player's movement keys, mouse buttons on the ground and analog
// steering become movement requests of the controlled character, and the camera's movement
// requests follow (walk, trail, steer). Once a frame GmWalkUpdate decides whether the movement
// has to be sent again: a move along a direction, a move to a point, a stop or a turn rate.
// The character client moves the character and talks to the server; this module only decides
// what to ask and when. The game view owns the input and passes it here. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The movement control actions.
enum : u32 {
    GM_WALK_STRAFE_LEFT = 145,
    GM_WALK_STRAFE_RIGHT = 146,
    GM_WALK_TURN_LEFT = 162,
    GM_WALK_TURN_RIGHT = 163,
    GM_WALK_BACKWARD = 172,
    GM_WALK_FORWARD = 173,
    GM_WALK_ABOUT_FACE = 177,
    GM_WALK_AUTORUN = 183,
};

// A point on the map: x, y and the plane.
struct GmWalkPoint {
    f32 x, y;
    u32 plane;
};

void GmWalkEnable(u32 playerId);
void GmWalkDisable();
void GmWalkReset();
void GmWalkEnableDoubleTap(bool on);
void GmWalkRegisterKeys(FrameId frame);
// Key actions: handled is set for the movement actions.
void GmWalkOnActionDown(u32 action, u32* handled);
void GmWalkOnActionUp(u32 action, u32* handled);
void GmWalkAboutFace();
bool GmWalkIsActionHeld(u32 action);
void GmWalkUpdate(f32 seconds);
// Analog steering: x to the right, y forward; (0, 0) none.
void GmWalkSetSteer(f32 x, f32 y);
// Mouse input; screen points are the view's, -1..1 each way.
void GmWalkClickGround(const f32 point[2]);
void GmWalkOnLeftPress();
void GmWalkOnMouseMove(const f32 point[2]);
// The buttons (0x1 left, 0x2 middle, 0x4 right) as the view reports them.
void GmWalkSetButtons(u32 buttons, bool fromPress);
void GmWalkOnLeftUp();
// An action overrides the movement input until the player moves again.
void GmWalkSuspend();
// The character client stopped the character (its control of the agent released, its path
// dropped): the goal of the last move is no longer walked, so the next move is sent even when it
// leads to the same goal; the input is suspended as by GmWalkSuspend.
void GmWalkOnCharStopped();
void GmWalkStopAutorun();
void GmWalkMoveToPoint(const GmWalkPoint& point);
// Developer commands: the ground under a view point, sent with the position request.
void GmWalkRequestScreenPoint(const f32 point[2]);

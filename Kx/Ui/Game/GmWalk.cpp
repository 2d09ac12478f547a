/*
 * Turns keys, mouse buttons and a steering vector into requests to the world object, with
 * everything kept in one shared state, s_walk. The input calls change flags, key states and
 * timestamps there, and GmWalkUpdate reads them, taking the first source that applies: a held left
 * button, an about-face, steering, then the keys. A request is compared with the goal or turn rate
 * last stored, so a repeat is dropped. FLAG_SUSPENDED lets the key path record its state without
 * sending anything, and fresh movement input clears it. Updates do nothing until GmWalkEnable has
 * set a non-zero player.
 */
#include "Kx/Ui/Game/GmWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

// The key states, and the double presses kept for forward and backward.
enum : u32 { KEY_AUTORUN, KEY_FORWARD, KEY_BACKWARD, KEY_STRAFE_LEFT, KEY_STRAFE_RIGHT, KEY_TURN_LEFT, KEY_TURN_RIGHT, KEYSTATES };

constexpr u32 FLAG_DOUBLE_PRESS = 0x1, FLAG_SUSPENDED = 0x2;
constexpr u32 BUTTON_LEFT = 0x1, BUTTON_MIDDLE = 0x2, BUTTON_RIGHT = 0x4;
constexpr u32 HOTKEY_FLAGS = 4;
constexpr u32 DOUBLE_PRESS_MS = 200;
// Both limits are compared with >, so on a millisecond clock the first hold move comes at 750 ms
// and later ones at 100 ms intervals at the earliest.
constexpr u32 HOLD_FIRST_MS = 749, HOLD_REPEAT_MS = 99;
constexpr u32 ABOUT_FACE_CAMERA_MS = 500;
constexpr u32 STEER_REPEAT_MS = 16;
constexpr f32 MOVE_LENGTH = 768, ABOUT_FACE_LENGTH = 2;
constexpr f32 TURN_RATE = 2.0943952f;  // 120 degrees a second
// 256 squared: a key move aims 768 units ahead, so on a straight walk its goal is renewed after
// about 512 units, before the character can arrive and halt.
constexpr f32 NEAR_GOAL_SQ = 65536;
constexpr u32 RESEND_SOON_MS = 500, RESEND_EARLIEST_MS = 250, DRIFT_MS = 49;
// Both are squared distances between two unit vectors, which is 2 - 2 cos(angle): 0.268 is about
// 30 degrees and 0.0003 about 1 degree.
constexpr f32 RESEND_SOON_DIFF = 0.268f, RESEND_DIFF = 0.0003f;
constexpr f32 MOUSE_MOVED_SQ = 0.001f;
// Infinity equals no finite coordinate, so an unset goal can't be mistaken for a repeat of a new
// one.
constexpr f32 UNSET = std::numeric_limits<f32>::infinity();
constexpr i32 PLANE_DIRECTION = -1;  // a goal stored from a move along a direction

struct Vec2 {
    f32 x, y;
};

// The mouse, key and steering fields are input; the goal and the last* fields record what was sent
// or seen, and are what the next update compares against.
struct GmWalkState {
    Vec2 steer{};
    f32 goalX = UNSET, goalY = UNSET;
    i32 goalPlane = 0;
    Vec2 mouse{};
    u32 flags = 0;
    bool aboutFace = false;
    u32 aboutFaceMs = 0;
    bool keys[KEYSTATES] = {};
    u32 pendingUntil[KEYSTATES] = {};  // a double press waits until then (0 none)
    // Seconds spent turning while moving, which picks the turn rate; infinity after a turn on the
    // spot, so full rate carries on if the character then starts to walk.
    f32 turnHold = 0;
    // The three camera flags mirror the modes already requested, so that Camera passes on changes
    // alone.
    bool walkCamera = false;
    bool steerCamera = false;
    u32 steerMs = 0;
    f32 lastTurnSent = 0;
    u32 lastSend = 0;
    u32 buttons = 0;
    bool trailCamera = false;
    // Start of the current hold interval, moved forward after each hold move; 0 means no hold is
    // being timed.
    u32 leftHoldStart = 0;
    u32 player = 0;
    // The key directions of the previous key update, recorded even while suspended; a difference
    // from the new ones forces a send.
    i32 lastForward = 0, lastStrafe = 0;
    f32 lastTurn = 0;
};

GmWalkState s_walk;

GmWorld& World() {
    return GmWorldGet();
}

// The clock; 0 means "none", so a clock at 0 reads 1.
u32 Now() {
    const u32 now = World().NowMs();
    return now ? now : 1;
}

// True while a second press still counts as a double press; at the deadline itself it is already
// too late.
bool Pending(u32 key) {
    return s_walk.pendingUntil[key] && Now() < s_walk.pendingUntil[key];
}

// A zero vector stays zero instead of being divided by its length.
Vec2 Normalized(Vec2 v) {
    const f32 len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0 ? Vec2{v.x / len, v.y / len} : Vec2{0, 0};
}

// The view direction flattened to the ground, so the camera's pitch doesn't shorten it.
Vec2 ViewDirection() {
    f32 dir[3];
    GmCamGetViewDir(dir, false);
    return Normalized({dir[0], dir[1]});
}

struct Location {
    f32 x, y;
    u32 plane;
};

// Aims at a point length units along dir and returns false when that is the stored goal of an
// earlier direction move. With store false the request goes out but the stored goal stays, so the
// caller goes on measuring drift from the last full send.
bool SendMove(const Location& at, Vec2 dir, f32 length, f32 forward, f32 strafe, bool store) {
    dir = Normalized(dir);
    const f32 gx = at.x + dir.x * length, gy = at.y + dir.y * length;
    if (gx == s_walk.goalX && gy == s_walk.goalY && s_walk.goalPlane == PLANE_DIRECTION)
        return false;
    if (store) {
        s_walk.goalX = gx;
        s_walk.goalY = gy;
        s_walk.goalPlane = PLANE_DIRECTION;
    }
    const f32 d[2] = {dir.x, dir.y};
    World().MoveKeys(d, length, forward, strafe, store);
    return true;
}

void SendMoveToPoint(const GmWalkPoint& p) {
    // The plane takes part in the comparison: the same x and y on another plane is a new goal, and
    // PLANE_DIRECTION marks a goal that came from a direction move.
    if (p.x == s_walk.goalX && p.y == s_walk.goalY && (i32)p.plane == s_walk.goalPlane)
        return;
    s_walk.goalX = p.x;
    s_walk.goalY = p.y;
    s_walk.goalPlane = (i32)p.plane;
    World().MoveToPoint(p.x, p.y, p.plane);
}

bool SendTurn(f32 t) {
    if (t == s_walk.lastTurnSent)
        return false;
    s_walk.lastTurnSent = t;
    World().Turn(t);
    return true;
}

// Forgetting the goal lets the same destination be sent again after a stop.
void Stop() {
    s_walk.goalX = s_walk.goalY = UNSET;
    s_walk.goalPlane = 0;
    World().Stop();
}

void SetHeading(Vec2 h) {
    World().SetHeading(h.x, h.y);
}

// The ground under a view point.
bool GroundUnder(Vec2 screen, f32 hit[3], u32* plane) {
    const f32 point[2] = {screen.x, screen.y};
    f32 origin[3], dir[3];
    return World().ScreenRay(point, origin, dir) && World().Pick(origin, dir, hit, plane);
}

// Calls the camera on a change only, so it can be run every update.
void Camera(bool* flag, u32 mode, bool on) {
    if (*flag == on)
        return;
    *flag = on;
    GmCamSetMode(mode, on);
}

// Callers check trailCamera first. The character is left facing along the view, and the move begun
// by the hold is stopped.
void EndTrail() {
    s_walk.trailCamera = false;
    SetHeading(ViewDirection());
    GmCamSetMode(GM_CAM_MODE_TRAIL, 0);
    Stop();
}

// The keys' part of the update; false when nothing changed and nothing is to be sent (the walk
// camera then keeps its state).
bool UpdateKeys(f32 dt, u32 agent, const Location& at, Vec2 h, bool suspended, bool* moving) {
    GmWalkState& w = s_walk;
    // With the right button held the turn keys strafe instead. A held left turn makes turn 1 and
    // takes s from 0 to -1, a left strafe; the clamp keeps strafe and turn on one side from adding
    // up to 2.
    const bool mouseLook = (w.buttons & BUTTON_RIGHT) && !GmCamIsFreeLook();
    const bool both = (w.buttons & (BUTTON_LEFT | BUTTON_RIGHT)) == (BUTTON_LEFT | BUTTON_RIGHT);
    const i32 f = (w.keys[KEY_AUTORUN] || w.keys[KEY_FORWARD] || both ? 1 : 0) - (w.keys[KEY_BACKWARD] ? 1 : 0);
    i32 s = (i32)w.keys[KEY_STRAFE_RIGHT] - (i32)w.keys[KEY_STRAFE_LEFT];
    f32 t = 0;
    const i32 turn = (i32)w.keys[KEY_TURN_LEFT] - (i32)w.keys[KEY_TURN_RIGHT];
    if (mouseLook)
        s = std::max(-1, std::min(1, s - turn));
    else if (f || s || (World().AgentStill(agent) && !World().MoveBlocked()))
        t = (f32)turn;
    // Nothing is held now and nothing was held last time. On the first idle update after a release
    // the last* fields are still set, so that one goes on and sends the stop.
    if (!f && !s && t == 0 && !w.lastForward && !w.lastStrafe && w.lastTurn == 0)
        return false;
    if (t != 0 && w.lastTurn == 0)
        GmCamResetTurnTimer();
    *moving = f || s || t != 0;
    // Keys steer relative to the view, so the heading is taken from it once, as the walk begins;
    // after that the walk camera is on and the turn keys change the heading.
    if (!suspended && (f || s) && !w.walkCamera && !GmCamIsFreeLook()) {
        h = ViewDirection();
        SetHeading(h);
    }
    if (t == 0) {
        w.turnHold = 0;
    } else if (f || s) {
        // Turning while walking starts gently: at 120 degrees a second, the first half second runs
        // at 0.425, or 51 degrees a second, and the full rate is reached after one second.
        if (w.turnHold < 0.5f)
            t *= 0.425f;
        else if (w.turnHold < 0.75f)
            t *= 0.565f;
        else if (w.turnHold < 1)
            t *= 0.752f;
        w.turnHold += dt;
    } else {
        w.turnHold = UNSET;
    }
    if (!suspended && t != 0) {
        // Rotates the heading counterclockwise for a positive t, a left turn. An update with dt 0
        // leaves it as it was.
        const f32 a = dt * t * TURN_RATE, c = std::cos(a), sn = std::sin(a);
        h = {h.x * c - h.y * sn, h.x * sn + h.y * c};
        SetHeading(h);
    }
    // (h.y, -h.x) is the heading turned a quarter clockwise, the character's right: heading (0, 1)
    // gives (1, 0).
    const Vec2 fv{h.x * (f32)f, h.y * (f32)f}, sv{h.y * (f32)s, -h.x * (f32)s};
    Vec2 dir;
    // Forward outweighs strafe two to one, so heading (0, 1) with a right strafe gives (1, 2)
    // normalized, about 27 degrees off straight ahead. Backward with strafe is an even 45 degrees.
    if (f && s)
        dir = f == 1 ? Normalized({2 * fv.x + sv.x, 2 * fv.y + sv.y}) : Normalized({fv.x + sv.x, fv.y + sv.y});
    else if (f)
        dir = fv;
    else
        dir = sv;
    if (!suspended) {
        const u32 now = Now();
        const bool turnChanged = t != w.lastTurnSent;
        bool turnSent = false, resend = false;
        // The same keys as last time need a send only if the turn rate changed, the goal is near
        // or the direction has swung. A turn that has just ended counts as a change, so the final
        // direction is sent, or a stop when standing.
        if (f == w.lastForward && s == w.lastStrafe && !(w.lastTurn != 0 && t == 0)) {
            if (!f && !s) {
                if (turnChanged)
                    turnSent = SendTurn(t);
            } else if (turnChanged) {
                turnSent = SendTurn(t);
                resend = true;
            } else {
                const Vec2 g{w.goalX - at.x, w.goalY - at.y};
                if (g.x * g.x + g.y * g.y < NEAR_GOAL_SQ) {
                    resend = true;
                } else {
                    const Vec2 n = Normalized(g);
                    const f32 diff = (n.x - dir.x) * (n.x - dir.x) + (n.y - dir.y) * (n.y - dir.y);
                    // Limits how often a curve is sent in full: nothing within 250 ms, swings of
                    // about 30 degrees up to 500 ms, and after that about 1 degree is enough.
                    if (now - w.lastSend < RESEND_SOON_MS)
                        resend = now - w.lastSend >= RESEND_EARLIEST_MS && diff >= RESEND_SOON_DIFF;
                    else
                        resend = diff >= RESEND_DIFF;
                }
            }
        } else {
            if (turnChanged)
                turnSent = SendTurn(t);
            resend = true;
        }
        if (resend) {
            if (f || s)
                SendMove(at, dir, MOVE_LENGTH, (f32)f, (f32)s, true);
            else
                Stop();
        } else if ((f || s) && now - w.lastSend > DRIFT_MS) {
            const Vec2 n = Normalized({w.goalX - at.x, w.goalY - at.y});
            const f32 diff = (n.x - dir.x) * (n.x - dir.x) + (n.y - dir.y) * (n.y - dir.y);
            if (diff >= RESEND_DIFF)
                SendMove(at, dir, MOVE_LENGTH, (f32)f, (f32)s, false);
        }
        if (turnSent || resend)
            w.lastSend = now;
    }
    // Recorded even while suspended, so that keys released during a suspension don't look like a
    // fresh change, and send a stop, once it ends.
    w.lastTurn = t;
    w.lastForward = f;
    w.lastStrafe = s;
    return true;
}

}  // namespace

// Clears the input but leaves the stored goal, the last* fields, the flags and the player. The
// next update can therefore still see that the keys went up and stop the character.
void GmWalkReset() {
    GmWalkState& w = s_walk;
    for (u32 i = 0; i < KEYSTATES; ++i) {
        w.keys[i] = false;
        w.pendingUntil[i] = 0;
    }
    w.aboutFace = false;
    w.aboutFaceMs = 0;
    Camera(&w.walkCamera, GM_CAM_MODE_WALK, false);
    Camera(&w.trailCamera, GM_CAM_MODE_TRAIL, false);
    Camera(&w.steerCamera, GM_CAM_MODE_STEER, false);
    w.mouse = {0, 0};
    w.buttons = 0;
    w.leftHoldStart = 0;
    w.steer = {0, 0};
    w.steerMs = 0;
}

// Flags survive enabling but not GmWalkDisable, so the double press has to be switched on again
// after a disable.
void GmWalkEnable(u32 playerId) {
    GmWalkReset();
    s_walk.player = playerId;
}

void GmWalkDisable() {
    GmWalkReset();
    s_walk.flags = 0;
    s_walk.player = 0;
}

void GmWalkEnableDoubleTap(bool on) {
    if (on) {
        s_walk.flags |= FLAG_DOUBLE_PRESS;
    } else {
        s_walk.flags &= ~FLAG_DOUBLE_PRESS;
        for (u32& p : s_walk.pendingUntil)
            p = 0;
    }
}

void GmWalkRegisterKeys(FrameId frame) {
    for (u32 action : {GM_WALK_STRAFE_LEFT, GM_WALK_STRAFE_RIGHT, GM_WALK_TURN_LEFT, GM_WALK_TURN_RIGHT, GM_WALK_BACKWARD,
                       GM_WALK_ABOUT_FACE, GM_WALK_FORWARD, GM_WALK_AUTORUN})
        FrameAddHotkey(frame, action, HOTKEY_FLAGS);
}

// Opposite keys exclude each other and the latest press wins. Each handled action also ends a
// suspension.
void GmWalkOnActionDown(u32 action, u32* handled) {
    GmWalkState& w = s_walk;
    bool* k = w.keys;
    const bool doublePress = w.flags & FLAG_DOUBLE_PRESS;
    *handled = 1;
    switch (action) {
        case GM_WALK_STRAFE_LEFT: k[KEY_STRAFE_LEFT] = true, k[KEY_STRAFE_RIGHT] = false; break;
        case GM_WALK_STRAFE_RIGHT: k[KEY_STRAFE_RIGHT] = true, k[KEY_STRAFE_LEFT] = false; break;
        case GM_WALK_TURN_LEFT: k[KEY_TURN_LEFT] = true, k[KEY_TURN_RIGHT] = false; break;
        case GM_WALK_TURN_RIGHT: k[KEY_TURN_RIGHT] = true, k[KEY_TURN_LEFT] = false; break;
        case GM_WALK_BACKWARD:
            if (doublePress) {
                // The second press turns the character instead of walking it backward, so
                // KEY_BACKWARD isn't set again.
                if (Pending(KEY_BACKWARD)) {
                    GmWalkAboutFace();
                    break;
                }
                w.pendingUntil[KEY_BACKWARD] = Now() + DOUBLE_PRESS_MS;
            }
            k[KEY_BACKWARD] = true, k[KEY_AUTORUN] = false, k[KEY_FORWARD] = false;
            break;
        case GM_WALK_FORWARD:
            if (doublePress) {
                // The second press swaps forward for autorun, which lasts after the key is
                // released because the key-up handler leaves KEY_AUTORUN alone.
                if (Pending(KEY_FORWARD)) {
                    w.pendingUntil[KEY_FORWARD] = 0;
                    k[KEY_AUTORUN] = true, k[KEY_FORWARD] = false;
                } else {
                    w.pendingUntil[KEY_FORWARD] = Now() + DOUBLE_PRESS_MS;
                    k[KEY_FORWARD] = true, k[KEY_AUTORUN] = false;
                }
            } else {
                k[KEY_FORWARD] = true, k[KEY_AUTORUN] = false;
            }
            k[KEY_BACKWARD] = false;
            break;
        case GM_WALK_ABOUT_FACE: GmWalkAboutFace(); break;
        case GM_WALK_AUTORUN: k[KEY_BACKWARD] = false, k[KEY_FORWARD] = false, k[KEY_AUTORUN] = !k[KEY_AUTORUN]; break;
        default: *handled = 0; return;
    }
    w.flags &= ~FLAG_SUSPENDED;
}

// Releasing a key gives the direction back to its opposite if that one is still held: with left
// and then right pressed, letting go of right strafes left again. An autorun release is reported
// as not handled.
void GmWalkOnActionUp(u32 action, u32* handled) {
    bool* k = s_walk.keys;
    *handled = 1;
    switch (action) {
        case GM_WALK_STRAFE_LEFT: k[KEY_STRAFE_LEFT] = false, k[KEY_STRAFE_RIGHT] = GmWalkIsActionHeld(GM_WALK_STRAFE_RIGHT); break;
        case GM_WALK_STRAFE_RIGHT: k[KEY_STRAFE_RIGHT] = false, k[KEY_STRAFE_LEFT] = GmWalkIsActionHeld(GM_WALK_STRAFE_LEFT); break;
        case GM_WALK_TURN_LEFT: k[KEY_TURN_LEFT] = false, k[KEY_TURN_RIGHT] = GmWalkIsActionHeld(GM_WALK_TURN_RIGHT); break;
        case GM_WALK_TURN_RIGHT: k[KEY_TURN_RIGHT] = false, k[KEY_TURN_LEFT] = GmWalkIsActionHeld(GM_WALK_TURN_LEFT); break;
        case GM_WALK_BACKWARD: k[KEY_BACKWARD] = false, k[KEY_FORWARD] = GmWalkIsActionHeld(GM_WALK_FORWARD); break;
        case GM_WALK_FORWARD: k[KEY_FORWARD] = false, k[KEY_BACKWARD] = GmWalkIsActionHeld(GM_WALK_BACKWARD); break;
        default: *handled = 0; break;
    }
}

// Just records the request for the next update to carry out. It is ignored while a mouse button is
// down.
void GmWalkAboutFace() {
    s_walk.pendingUntil[KEY_BACKWARD] = 0;
    if (s_walk.buttons)
        return;
    s_walk.aboutFace = true;
    s_walk.aboutFaceMs = Now();
}

bool GmWalkIsActionHeld(u32 action) {
    return World().ActionHeld(action);
}

void GmWalkUpdate(f32 seconds) {
    GmWalkState& w = s_walk;
    if (!w.player)
        return;
    const u32 agent = World().PlayerAgent(w.player);
    if (!agent || !World().AgentValid(agent))
        return;
    const bool suspended = w.flags & FLAG_SUSPENDED;
    Location at;
    f32 xy[2];
    World().AgentLocation(agent, xy, &at.plane);
    at.x = xy[0], at.y = xy[1];
    f32 move[2];
    World().MoveDirection(move);
    const Vec2 h{move[0], move[1]};
    const u32 now = Now();
    bool moving = false;
    // Only the left button alone counts as a hold; together with the right one it means forward
    // and is left to UpdateKeys.
    if (w.buttons == BUTTON_LEFT && w.leftHoldStart) {
        if (now - w.leftHoldStart > HOLD_FIRST_MS || (w.trailCamera && now - w.leftHoldStart > HOLD_REPEAT_MS)) {
            f32 hit[3];
            u32 plane;
            if (!suspended && GroundUnder(w.mouse, hit, &plane))
                SendMove(at, {hit[0] - at.x, hit[1] - at.y}, MOVE_LENGTH, 1, 0, true);
            Camera(&w.trailCamera, GM_CAM_MODE_TRAIL, true);
            w.leftHoldStart = now;
        }
    } else if (w.aboutFace) {
        w.aboutFace = false;
        // Sends a move of 2 units against the view, enough to turn the character round without
        // really walking. The turn rate is zeroed first so a held turn key doesn't carry on.
        const Vec2 v = ViewDirection(), d{-v.x, -v.y};
        SendTurn(0);
        SendMove(at, d, ABOUT_FACE_LENGTH, 1, 0, true);
        SetHeading(d);
    } else if (w.steerCamera || w.steer.x != 0 || w.steer.y != 0) {
        const bool steering = w.steer.x != 0 || w.steer.y != 0;
        if (!suspended && steering && now - w.steerMs >= STEER_REPEAT_MS) {
            f32 dir[3];
            GmCamGetViewDir(dir, false);
            // Adds the steering angle to the view's, with a quarter turn taken off so that (0, 1)
            // means straight along the view and (1, 0) means to its right.
            const f32 a = std::atan2(w.steer.y, w.steer.x) - std::numbers::pi_v<f32> / 2 + std::atan2(dir[1], dir[0]);
            SendMove(at, {std::cos(a), std::sin(a)}, MOVE_LENGTH, 1, 0, true);
            w.steerMs = now;
        }
        if (!w.steerCamera) {
            Camera(&w.steerCamera, GM_CAM_MODE_STEER, true);
        } else if (!steering) {
            SetHeading(ViewDirection());
            Camera(&w.steerCamera, GM_CAM_MODE_STEER, false);
            Stop();
            w.steerMs = 0;
        }
    } else if (!UpdateKeys(seconds, agent, at, h, suspended, &moving)) {
        return;
    }
    bool wanted = moving;
    // An about-face wants the walk camera for its first 500 ms even though no key is moving the
    // character.
    if (w.aboutFaceMs) {
        if (now - w.aboutFaceMs < ABOUT_FACE_CAMERA_MS)
            wanted = true;
        else
            w.aboutFaceMs = 0;
    }
    Camera(&w.walkCamera, GM_CAM_MODE_WALK, wanted);
}

void GmWalkSetSteer(f32 x, f32 y) {
    s_walk.flags &= ~FLAG_SUSPENDED;
    s_walk.steer = {x, y};
}

void GmWalkClickGround(const f32 point[2]) {
    GmWalkState& w = s_walk;
    if (!w.player)
        return;
    w.flags |= FLAG_SUSPENDED;
    w.keys[KEY_AUTORUN] = false;
    // Run while suspended, so the key path notes that autorun has ended without sending a stop.
    // Otherwise a later update would see the change and cancel the walk to the clicked point.
    GmWalkUpdate(0);
    w.flags &= ~FLAG_SUSPENDED;
    w.buttons |= BUTTON_LEFT;
    w.mouse = {point[0], point[1]};
    w.leftHoldStart = Now();
    w.keys[KEY_AUTORUN] = false;
    w.aboutFace = false;
    w.aboutFaceMs = 0;
    f32 hit[3];
    u32 plane;
    if (GroundUnder(w.mouse, hit, &plane)) {
        World().ShowTargetCursor(hit[0], hit[1], plane);
        SendMoveToPoint({hit[0], hit[1], plane});
    }
}

// Unlike a ground click this starts no hold timer; the first real mouse movement does.
void GmWalkOnLeftPress() {
    GmWalkState& w = s_walk;
    if (!w.player)
        return;
    w.flags &= ~FLAG_SUSPENDED;
    w.buttons |= BUTTON_LEFT;
    w.mouse = {0, 0};
    w.leftHoldStart = 0;
    w.aboutFace = false;
    w.aboutFaceMs = 0;
    w.keys[KEY_AUTORUN] = false;
}

void GmWalkOnMouseMove(const f32 point[2]) {
    GmWalkState& w = s_walk;
    const f32 dx = point[0] - w.mouse.x, dy = point[1] - w.mouse.y;
    // The stored point is kept on a small move, so slow movement adds up until it is about 0.03
    // away.
    if (dx * dx + dy * dy < MOUSE_MOVED_SQ)
        return;
    w.mouse = {point[0], point[1]};
    if (w.buttons & BUTTON_LEFT) {
        if (!w.leftHoldStart)
            w.leftHoldStart = Now();
        w.flags &= ~FLAG_SUSPENDED;
        w.keys[KEY_AUTORUN] = false;
    }
}

void GmWalkSetButtons(u32 buttons, bool fromPress) {
    GmWalkState& w = s_walk;
    // The left bit belongs to the press and release calls; only middle and right are taken from
    // the argument.
    w.buttons = (w.buttons & BUTTON_LEFT) | (buttons & (BUTTON_MIDDLE | BUTTON_RIGHT));
    if (fromPress)
        w.flags &= ~FLAG_SUSPENDED;
    else if (w.flags & FLAG_SUSPENDED)
        return;
    if ((buttons & (BUTTON_MIDDLE | BUTTON_RIGHT)) && w.trailCamera)
        EndTrail();
}

void GmWalkOnLeftUp() {
    GmWalkState& w = s_walk;
    w.buttons &= ~BUTTON_LEFT;
    w.mouse = {0, 0};
    w.leftHoldStart = 0;
    if (!(w.flags & FLAG_SUSPENDED) && w.trailCamera)
        EndTrail();
}

// The flag goes up before the update, so the changed keys are recorded but not sent.
void GmWalkSuspend() {
    s_walk.flags |= FLAG_SUSPENDED;
    s_walk.keys[KEY_AUTORUN] = false;
    GmWalkUpdate(0);
}

void GmWalkOnCharStopped() {
    s_walk.goalX = s_walk.goalY = UNSET;
    s_walk.goalPlane = 0;
    GmWalkSuspend();
}

void GmWalkStopAutorun() {
    s_walk.keys[KEY_AUTORUN] = false;
}

void GmWalkMoveToPoint(const GmWalkPoint& point) {
    if (!s_walk.player)
        return;
    // Suspending comes first because its update can end steering with a stop, which would drop a
    // goal sent before it.
    GmWalkSuspend();
    SendMoveToPoint(point);
}

void GmWalkRequestScreenPoint(const f32 point[2]) {
    if (!s_walk.player)
        return;
    f32 hit[3];
    u32 plane;
    if (GroundUnder({point[0], point[1]}, hit, &plane))
        World().RequestPosition(hit[0], hit[1], plane);
}

// Forgets everything, goal and player included, without telling the camera or the world;
// GmWalkReset is the call that switches the camera modes off.
void GmWalkRestart() {
    s_walk = {};
}

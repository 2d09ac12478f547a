/*
 * Runs the game camera: one shared state holds the rig, the requested modes, the shake and the
 * effects, and a controller object moves the rig. Raising or clearing a mode picks the controller
 * kind by priority, and a change of kind, agent, marker or look-at agent builds a new controller.
 * Each frame GmCamUpdate advances the shake, feeds in key rotation, lets the controller move the
 * rig, and then hands out the eye, target and field of view. It writes these only when it returns
 * true, so the caller keeps its last view otherwise. Along the way the agent close to the eye is
 * faded.
 */
#include "Kx/Ui/Game/GmCam.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Game/GmInt.h"

namespace {

constexpr f32 DEG_TO_RAD = 3.14159265f / 180;
constexpr f32 MIN_ROTATION_FACTOR = 0.001f;
constexpr f32 KEY_ROTATION = 1600;
// The fade of the agent the eye comes close to: none from 65 units, gone within 55.
constexpr f32 FADE_FAR_SQ = 4225, FADE_NEAR_SQ = 3025, FADE_NEAR = 55, FADE_SPAN = 10;
constexpr u32 OPAQUE = 255;
constexpr f32 FIXED_PITCH = 0.224f, FIXED_DISTANCE = 400, FIXED_RAISE = 80;
constexpr f32 FLY_SCALE_STEP = 0.75f;
constexpr u32 FLY_KEY_FLAGS = 4;

// The two-shot effects, on three maps only.
bool IsTwoShot(u32 effect, u32 mapId) {
    // The ranges are inclusive with a gap at the end: 2408 and 2410 count, 2409 does not.
    const bool effectOk = (effect >= 2310 && effect <= 2327) || (effect >= 2401 && effect <= 2408) || effect == 2410;
    return effectOk && (mapId == 686 || mapId == 687 || mapId == 688);
}

// Request priority, first raised wins, and the kind each selects.
struct Priority {
    u32 mode, kind;
};
// GmCamSetMode walks this table from the top, so with both ORBIT and WALK raised, ORBIT is chosen.
// If no mode is raised the kind is FOLLOW.
constexpr Priority PRIORITY[] = {
    {GM_CAM_MODE_FLY, GM_CAM_KIND_FLY},         {GM_CAM_MODE_OVERVIEW, GM_CAM_KIND_OVERVIEW},
    {GM_CAM_MODE_OBSERVE, GM_CAM_KIND_OBSERVE}, {GM_CAM_MODE_CINEMATIC, GM_CAM_KIND_CINEMATIC},
    {GM_CAM_MODE_ORBIT, GM_CAM_KIND_ORBIT},     {GM_CAM_MODE_TWO_SHOT, GM_CAM_KIND_TWO_SHOT},
    {GM_CAM_MODE_TRAIL, GM_CAM_KIND_TRAIL},     {GM_CAM_MODE_STEER, GM_CAM_KIND_STEER},
    {GM_CAM_MODE_WALK, GM_CAM_KIND_WALK},
};

// The fly keys: internal key code, bit set on down, bit cleared with it.
struct FlyKey {
    u32 key, on, off;
};
constexpr u32 KEY_ALT = 0, KEY_MINUS = 7, KEY_EQUALS = 8;
constexpr FlyKey FLY_KEYS[] = {
    {87, 0x1, 0x2},   {83, 0x2, 0x1},     {65, 0x4, 0x8},     {68, 0x8, 0x4},     {27, 0x10, 0x20},
    {26, 0x20, 0x10}, {KEY_ALT, 0x40, 0}, {81, 0x80, 0x100},  {69, 0x100, 0x80},  {50, 0x200, 0x400},
    {90, 0x400, 0x200},
};

struct CGmCam {
    // At most one of agent and marker is nonzero: setting either clears the other.
    u32 agent = 0;
    GmCamState rig{};
    CGmCamController* controller = nullptr;
    f32 rotateRate[2] = {};
    // The agent last faded and its opacity, kept so that Fade acts only on a change and can
    // restore the agent it leaves.
    u32 fadeAgent = 0, fadeAlpha = OPAQUE;
    u32 lookAt = 0;
    // The last usable view. The starting points differ, so even the first fallback has a
    // direction.
    MathVec3 lastEye{1, 1, 1}, lastTarget{0, 0, 0};
    u32 marker = 0;
    bool lookBehind = false;
    f32 shakeTime = 0, shakeAmplitude = 0, shakePeriod = 0;
    // The kind the modes ask for. The controller in place may be another one, see Rebuild.
    u32 kind = GM_CAM_KIND_FOLLOW;
    f32 smoothAmplitude = 0, smoothPeriod = 0, smoothPhase = 0;
    MathVec3 offsets[3] = {};  // previous, current, next
    std::vector<GmCamEffect> effects;

    // Settings that outlive resets.
    f32 defaultFov = GM_CAM_DEFAULT_FOV;
    f32 rotationFactor = 1;
    f32 flySpeedScale = 1;
    u32 flyKeys = 0;
    u32 mode[GM_CAM_MODES] = {};
    GmCamFirstPerson firstPerson{};
    bool endCinematic = false;
    bool loggedBadView = false;
    CParkMiller random{};

    CGmCam() {
        RandomParkMillerSeed(&random, RANDOM_PARK_MILLER_DEFAULT);
        GmCamRigBuild(&rig, defaultFov);
    }
    ~CGmCam() { delete controller; }
};

// The state is built on first use and shared by every function here.
CGmCam& Cam() {
    static CGmCam s_cam;
    return s_cam;
}

f32 Random01() {
    return RandomParkMillerFloat(&Cam().random);
}

MathVec3 RandomOffset(f32 amplitude) {
    // For draws between 0 and 1, an amplitude of 10 gives offsets from -5 to 5 on each axis.
    return {(Random01() - 0.5f) * amplitude, (Random01() - 0.5f) * amplitude, (Random01() - 0.5f) * amplitude};
}

void ShiftAndDraw(CGmCam& c) {
    c.offsets[0] = c.offsets[1];
    c.offsets[1] = c.offsets[2];
    c.offsets[2] = RandomOffset(c.smoothAmplitude);
}

bool Finite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Replaces the controller by one for the current kind. The fly kind needs nothing to follow.
// Observe and overview need an agent or a marker, and without one there is no controller, so
// GmCamUpdate returns false. The other kinds need a usable agent.
void Rebuild() {
    CGmCam& c = Cam();
    if (c.controller) {
        // The old controller gets the rig once more before it is deleted, and before the new one
        // takes the rig over.
        c.controller->Detach(&c.rig);
        delete c.controller;
        c.controller = nullptr;
    }
    const GmCamBuild build{c.agent, c.marker, c.lookAt};
    if (c.kind == GM_CAM_KIND_FLY) {
        c.controller = GmCamCreateController(c.kind, &c.rig, build);
    } else if (c.kind == GM_CAM_KIND_OBSERVE || c.kind == GM_CAM_KIND_OVERVIEW) {
        if (c.agent || c.marker)
            c.controller = GmCamCreateController(c.kind, &c.rig, build);
    } else if (!c.agent || !GmCamAgentUsable(c.agent)) {
        // Without a followed view the follow controller waits in its place until the next
        // rebuild.
        c.controller = GmCamCreateController(GM_CAM_KIND_FOLLOW, &c.rig, build);
    } else {
        c.controller = GmCamCreateController(c.kind, &c.rig, build);
        // These kinds are told of the effects already running, which would otherwise be lost with
        // the old controller.
        if (c.kind == GM_CAM_KIND_FOLLOW || c.kind == GM_CAM_KIND_STEER || c.kind == GM_CAM_KIND_WALK ||
            c.kind == GM_CAM_KIND_TRAIL)
            for (const GmCamEffect& e : c.effects)
                c.controller->OnEffectAdded(e.effectId);
    }
}

// The view with its shake; a view straight down or up gives the last one.
void View(bool useReverse, MathVec3* eye, MathVec3* target, f32* fov) {
    CGmCam& c = Cam();
    *eye = useReverse && c.lookBehind ? c.rig.reverseEye.current : c.rig.eye.current;
    *target = c.rig.target.current;
    *fov = c.rig.fov;
    // The field of view must have been set in the rig by now; zero is not a valid one.
    ASSERTMSG(*fov != 0.0f, "*fov != 0.0f");
    // Eye and target get the same offset, so the shake moves the view without turning it.
    if (c.shakeTime != 0) {
        MathVec3 o;
        if (c.shakePeriod == 0) {
            // Draws anew on each call, so two reads of the view within one frame differ and both
            // advance the random sequence.
            o = RandomOffset(c.shakeAmplitude);
        } else {
            MathSplineBlend3(c.smoothPhase, c.offsets[0], c.offsets[1], c.offsets[2], &o);
        }
        *eye = {eye->x + o.x, eye->y + o.y, eye->z + o.z};
        *target = {target->x + o.x, target->y + o.y, target->z + o.z};
    }
    // With no horizontal distance between the two points the view has no heading. The test comes
    // after the shake, which shifts both alike.
    if (eye->x == target->x && eye->y == target->y) {
        *eye = c.lastEye;
        *target = c.lastTarget;
    } else if (Finite(*eye) && Finite(*target)) {
        // Only finite views are remembered, so the fallback cannot itself be one that is not a
        // number.
        c.lastEye = *eye;
        c.lastTarget = *target;
    }
}

void Fade(const MathVec3& eye, const MathVec3& target) {
    CGmCam& c = Cam();
    GmWorld& w = GmWorldGet();
    const f32 dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    const f32 d2 = dx * dx + dy * dy + dz * dz;
    u32 agent = 0, alpha = OPAQUE;
    if (std::isfinite(d2) && d2 < FADE_FAR_SQ) {
        agent = w.FocusAgent();
        // At a distance of 60 the alpha is (60 - 55) / 10 * 255 = 127.5, rounded to 128. The
        // squares are compared first, so the root is taken only between 55 and 65.
        alpha = d2 <= FADE_NEAR_SQ ? 0 : std::min(OPAQUE, (u32)std::lround((std::sqrt(d2) - FADE_NEAR) / FADE_SPAN * 255));
    }
    if (agent == c.fadeAgent && alpha == c.fadeAlpha)
        return;
    // When the eye moves away or the focus changes, the agent faded before is made opaque again
    // before the new one is touched.
    if (c.fadeAgent && c.fadeAgent != agent && w.AgentValid(c.fadeAgent)) {
        w.SetOpacity(c.fadeAgent, OPAQUE);
        w.SetCameraInside(false);
    }
    if (agent && w.AgentValid(agent)) {
        w.SetOpacity(agent, alpha);
        // The camera counts as inside the agent only when the agent is wholly transparent.
        w.SetCameraInside(alpha == 0);
    }
    c.fadeAgent = agent;
    c.fadeAlpha = alpha;
}

}  // namespace

bool GmCamAgentUsable(u32 agent) {
    GmWorld& w = GmWorldGet();
    // Validity is checked first, since position, facing and radius are then asked of that agent.
    if (!agent || !w.AgentValid(agent))
        return false;
    f32 p[3], f[2];
    w.AgentPosition(agent, p);
    w.AgentFacing(agent, f);
    const f32 r = w.AgentRadius(agent);
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(f[0]) &&
        std::isfinite(f[1]) && std::isfinite(r))
        return true;
    CGmCam& c = Cam();
    // Logged once until the camera is reset. GmCamUpdate shares the flag, so either message
    // silences the other.
    if (!c.loggedBadView) {
        c.loggedBadView = true;
        LOG_AT(2, "Camera: agent %u stands at a point that is not a number; the view is kept", agent);
    }
    return false;
}

// Only leaves a request. GmCamUpdate carries it out after the controller has returned, because
// leaving the mode can delete that controller.
void GmCamEndCinematic() {
    Cam().endCinematic = true;
}

GmCamFirstPerson& GmCamFirstPersonGet() {
    return Cam().firstPerson;
}

void GmCamRestart() {
    CGmCam& c = Cam();
    GmCamReset();
    c.defaultFov = GM_CAM_DEFAULT_FOV;
    c.rotationFactor = 1;
    c.flySpeedScale = 1;
    c.flyKeys = 0;
    // GmCamReset still used the old field of view, so the rig is built again from the default one.
    GmCamRigBuild(&c.rig, c.defaultFov);
}

void GmCamSetMode(u32 mode, u32 value) {
    CGmCam& c = Cam();
    ASSERTMSG(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    // Any nonzero value raises the mode, and 0 withdraws it. The kind is then worked out afresh
    // from all modes, so a lower one still raised takes over by itself.
    c.mode[mode] = value;
    u32 kind = GM_CAM_KIND_FOLLOW;
    for (const Priority& p : PRIORITY) {
        if (c.mode[p.mode]) {
            kind = p.kind;
            break;
        }
    }
    // The controller keeps running when the choice is the same, so repeating a request does not
    // restart the view.
    if (kind == c.kind)
        return;
    c.kind = kind;
    Rebuild();
}

u32 GmCamGetMode(u32 mode) {
    ASSERTMSG(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    return Cam().mode[mode];
}

u32 GmCamGetKind() {
    return Cam().kind;
}

bool GmCamHasController() {
    return Cam().controller != nullptr;
}

bool GmCamUpdate(f32 dt, f32 eye[3], f32 target[3], f32* fov) {
    CGmCam& c = Cam();
    // The smooth shake has run out: its values are cleared here, one update after its time reached
    // zero.
    if (c.shakeTime == 0 && c.smoothPeriod != 0) {
        c.smoothPeriod = c.smoothAmplitude = c.smoothPhase = 0;
        c.offsets[0] = c.offsets[1] = c.offsets[2] = {0, 0, 0};
    } else {
        c.shakeTime = std::max(0.0f, c.shakeTime - dt);
        if (c.smoothPeriod != 0) {
            // The phase counts periods: with a period of 0.1 s, an update of 0.05 s adds 0.5. Each
            // time it passes 1, the offsets move on by one.
            c.smoothPhase += dt / c.smoothPeriod;
            // Whole periods past: at most three offsets are ever seen, so three draws suffice.
            const f32 whole = std::floor(c.smoothPhase);
            if (whole >= 1 && std::isfinite(whole)) {
                for (u32 i = 0; i < 3 && (f32)i < whole; ++i)
                    ShiftAndDraw(c);
                // The fraction is kept: a phase of 1.25 draws one new offset and goes on at 0.25.
                c.smoothPhase -= whole;
            } else if (!std::isfinite(c.smoothPhase)) {
                c.smoothPhase = 0;
            }
        }
    }
    // The shake above has been advanced even without a controller, so it still ends on time.
    if (!c.controller)
        return false;
    if (c.rotateRate[0] != 0 || c.rotateRate[1] != 0) {
        // Scaling by the time step makes the turn independent of the frame rate: a rate of 1 over
        // 0.02 s gives 32.
        const f32 delta[2] = {c.rotateRate[0] * dt * KEY_ROTATION, c.rotateRate[1] * dt * KEY_ROTATION};
        c.controller->OnInput(&c.rig, GM_CAM_INPUT_ROTATE, delta);
        c.rig.inputTimer = 0;
    }
    // A view made of values that are not numbers (positions and keys come from the server)
    // leaves the rig as it was and the caller's view in place.
    const GmCamState before = c.rig;
    const bool made = c.controller->Update(&c.rig, dt, c.agent);
    // Handled before the result is looked at, so the cinematic ends even when its last update made
    // no view.
    if (c.endCinematic) {
        c.endCinematic = false;
        GmCamSetMode(GM_CAM_MODE_CINEMATIC, 0);
    }
    if (!made)
        return false;
    MathVec3 e, t;
    f32 f;
    View(true, &e, &t, &f);
    if (!Finite(e) || !Finite(t) || !std::isfinite(f)) {
        c.rig = before;
        if (!c.loggedBadView) {
            c.loggedBadView = true;
            LOG_AT(2, "Camera: the view is not a number; the last view is kept");
        }
        return false;
    }
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
    *fov = f;
    // While this effect runs, the agent near the eye is not faded and the previous fade state
    // stays. The view has already been written, so the result is true.
    for (const GmCamEffect& effect : c.effects)
        if (effect.effectId == GM_CAM_EFFECT_LARGE)
            return true;
    Fade(e, t);
    return true;
}

// Reads the view from the rig, shake included, without advancing anything in time and without
// needing a controller.
void GmCamGetView(f32 eye[3], f32 target[3], f32* fov) {
    ASSERTMSG(eye, "position");
    ASSERTMSG(target, "target");
    ASSERTMSG(fov, "fov");
    MathVec3 e, t;
    View(true, &e, &t, fov);
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
}

void GmCamGetViewDir(f32 out[3], bool useReverse) {
    MathVec3 e, t;
    f32 fov;
    View(useReverse, &e, &t, &fov);
    // Not normalized: the length is the distance from eye to target.
    out[0] = t.x - e.x, out[1] = t.y - e.y, out[2] = t.z - e.z;
}

// Clears the view, the modes and the effects but keeps the default field of view, the rotation
// factor, the fly speed and the held fly keys, which GmCamRestart resets as well.
void GmCamReset() {
    CGmCam& c = Cam();
    for (u32& m : c.mode)
        m = 0;
    if (c.controller) {
        // Has to come before the rig is reset, since detaching works on the rig.
        c.controller->Detach(&c.rig);
        delete c.controller;
        c.controller = nullptr;
    }
    c.agent = 0;
    c.effects.clear();
    GmCamRigReset(&c.rig, c.defaultFov);
    c.rotateRate[0] = c.rotateRate[1] = 0;
    c.fadeAgent = 0;
    c.fadeAlpha = OPAQUE;
    c.lookAt = 0;
    c.lastEye = {1, 1, 1};
    c.lastTarget = {0, 0, 0};
    // With the time at 0, the smooth shake's own values are cleared by the next GmCamUpdate.
    c.shakeTime = c.shakeAmplitude = c.shakePeriod = 0;
    c.marker = 0;
    c.lookBehind = false;
    c.kind = GM_CAM_KIND_FOLLOW;
    c.firstPerson = {};
    c.endCinematic = false;
    c.loggedBadView = false;
    // Each view shakes the same way from its start.
    RandomParkMillerSeed(&c.random, RANDOM_PARK_MILLER_DEFAULT);
}

void GmCamSetAgent(u32 agentId) {
    CGmCam& c = Cam();
    c.agent = agentId;
    c.marker = 0;
    // Rebuilds even for the same agent, which restarts the controller.
    Rebuild();
}

u32 GmCamGetAgent() {
    return Cam().agent;
}

void GmCamSetMarker(u32 markerId) {
    CGmCam& c = Cam();
    c.agent = 0;
    c.marker = markerId;
    Rebuild();
}

void GmCamForgetAgent(u32 agentId) {
    CGmCam& c = Cam();
    if (agentId != c.agent)
        return;
    c.agent = 0;
    // A cinematic goes on without its agent; for the other kinds a rebuild is needed, since the
    // controller was made for the lost one.
    if (c.kind != GM_CAM_KIND_CINEMATIC)
        Rebuild();
}

void GmCamSetLookAtAgent(u32 agentId) {
    CGmCam& c = Cam();
    // Works as a toggle: a new agent becomes the look-at agent, while the same id again, 0 or the
    // followed agent ends it. Passing 7 twice sets 7 and then clears it.
    if (agentId && agentId != c.agent && agentId != c.lookAt) {
        c.lookAt = agentId;
        Rebuild();
    } else if (c.lookAt) {
        c.lookAt = 0;
        Rebuild();
    }
}

u32 GmCamGetLookAtAgent() {
    return Cam().lookAt;
}

void GmCamSetLookBehind(bool on) {
    CGmCam& c = Cam();
    // Switching off is accepted in any mode; switching on is ignored while the fly mode is raised.
    if (!on)
        c.lookBehind = false;
    else if (!c.mode[GM_CAM_MODE_FLY])
        c.lookBehind = true;
}

void GmCamSetFreeLook(bool on) {
    GmCamState& rig = Cam().rig;
    rig.flags = on ? rig.flags | GM_CAM_FLAG_FREE_LOOK : rig.flags & ~GM_CAM_FLAG_FREE_LOOK;
}

bool GmCamIsFreeLook() {
    return Cam().rig.flags & GM_CAM_FLAG_FREE_LOOK;
}

void GmCamSetInvertPitch(bool on) {
    GmCamState& rig = Cam().rig;
    rig.flags = on ? rig.flags | GM_CAM_FLAG_INVERT : rig.flags & ~GM_CAM_FLAG_INVERT;
}

void GmCamSetRotateRate(f32 x, f32 y) {
    CGmCam& c = Cam();
    c.rotateRate[0] = x;
    // The inversion is applied when the rate is set, so a change of the setting affects held keys
    // only from the next call.
    c.rotateRate[1] = c.rig.flags & GM_CAM_FLAG_INVERT ? -y : y;
}

void GmCamInput(u32 flags, const f32 delta[2]) {
    CGmCam& c = Cam();
    if (c.controller) {
        const f32 d[2] = {delta[0], c.rig.flags & GM_CAM_FLAG_INVERT ? -delta[1] : delta[1]};
        c.controller->OnInput(&c.rig, flags, d);
    }
    // The timer restarts even when there is no controller to take the input.
    c.rig.inputTimer = 0;
}

void GmCamZoom(i32 steps) {
    CGmCam& c = Cam();
    if (c.controller)
        c.controller->OnZoomSteps(&c.rig, steps);
    c.rig.inputTimer = 0;
}

void GmCamResetTurnTimer() {
    Cam().rig.turnTimer = 0;
}

void GmCamResetClickTimer() {
    Cam().rig.clickTimer = 0;
}

void GmCamResetSelectTimer() {
    Cam().rig.selectTimer = 0;
}

void GmCamSetFov(f32 degrees) {
    // Stored in radians, so 90 degrees becomes about 1.571. Only the default changes here; the rig
    // is given it when it is reset or built.
    Cam().defaultFov = degrees * DEG_TO_RAD;
}

void GmCamSetRotationSpeed(f32 factor) {
    Cam().rotationFactor = factor < MIN_ROTATION_FACTOR ? MIN_ROTATION_FACTOR : factor;
}

f32 GmCamGetDefaultFov() {
    return Cam().defaultFov;
}

f32 GmCamGetRotationFactor() {
    return Cam().rotationFactor;
}

void GmCamShake(f32 amplitude, f32 duration) {
    CGmCam& c = Cam();
    c.shakeAmplitude = amplitude;
    c.shakeTime = duration;
}

void GmCamShakeSmooth(f32 amplitude, f32 period, f32 duration) {
    CGmCam& c = Cam();
    c.smoothPhase = 0;
    c.smoothAmplitude = amplitude;
    c.smoothPeriod = period;
    c.offsets[0] = c.offsets[1] = c.offsets[2] = {0, 0, 0};
    // Three draws push out the zeros, so previous, current and next are all random before the
    // first blend.
    for (u32 i = 0; i < 3; ++i)
        ShiftAndDraw(c);
    // The strength of a smooth shake is already in its offsets, so GmCamGetShakeAmplitude reports
    // 0 for it.
    c.shakeAmplitude = 0;
    c.shakeTime = duration;
    c.shakePeriod = period;
}

void GmCamEffectAdd(const GmCamEffect& effect) {
    CGmCam& c = Cam();
    if (IsTwoShot(effect.effectId, GmWorldGet().MapId()))
        GmCamSetMode(GM_CAM_MODE_TWO_SHOT, 1);
    // A key names one effect: the server's repeat replaces it.
    auto same = std::find_if(c.effects.begin(), c.effects.end(), [&](const GmCamEffect& e) { return e.key == effect.key; });
    if (same != c.effects.end())
        *same = effect;
    else
        c.effects.push_back(effect);
    // The controller is told of a repeat too, not only of an effect under a new key.
    if (c.controller)
        c.controller->OnEffectAdded(effect.effectId);
}

void GmCamEffectRemove(u32 key) {
    CGmCam& c = Cam();
    auto found = std::find_if(c.effects.begin(), c.effects.end(), [&](const GmCamEffect& e) { return e.key == key; });
    if (found == c.effects.end())
        return;
    // Copied because erasing the entry makes the iterator invalid.
    const u32 effectId = found->effectId;
    if (c.controller)
        c.controller->OnEffectRemoved(effectId);
    // Erased before the mode is cleared: that can rebuild the controller, which would otherwise be
    // told of the removed effect again.
    c.effects.erase(found);
    if (IsTwoShot(effectId, GmWorldGet().MapId()))
        GmCamSetMode(GM_CAM_MODE_TWO_SHOT, 0);
}

void GmCamComputeFixedView(const f32 point[2], f32 yaw, f32 eye[3], f32 target[3]) {
    target[0] = point[0];
    target[1] = point[1];
    // Height grows towards smaller z, so subtracting raises the target above the ground.
    target[2] = GmWorldGet().GroundAltitude(point[0], point[1]) - FIXED_RAISE;
    // The 400 units split into about 390 along the ground and 89 upward. At yaw 0 the eye is 390
    // behind the target on x and 89 above it. The running camera's state is not used.
    const f32 cp = std::cos(FIXED_PITCH);
    eye[0] = target[0] - FIXED_DISTANCE * std::cos(yaw) * cp;
    eye[1] = target[1] - FIXED_DISTANCE * std::sin(yaw) * cp;
    eye[2] = target[2] - FIXED_DISTANCE * std::sin(FIXED_PITCH);
}

void GmCamFlyKeyDown(u32 key, u32* handled) {
    CGmCam& c = Cam();
    *handled = 0;
    if (key == KEY_MINUS || key == KEY_EQUALS) {
        // The keys undo each other: from 1, minus gives 0.75 and equals brings it back to 1.
        c.flySpeedScale = key == KEY_MINUS ? c.flySpeedScale * FLY_SCALE_STEP : c.flySpeedScale / FLY_SCALE_STEP;
        *handled = 1;
        return;
    }
    for (const FlyKey& k : FLY_KEYS) {
        if (k.key == key) {
            // Of two opposite keys the last one pressed wins: 87 sets 0x1, and 83 then sets 0x2
            // and clears 0x1. KEY_ALT sets its bit as well but is reported as not handled.
            c.flyKeys = (c.flyKeys | k.on) & ~k.off;
            *handled = key != KEY_ALT;
            return;
        }
    }
}

void GmCamFlyKeyUp(u32 key, u32* handled) {
    CGmCam& c = Cam();
    *handled = 0;
    // The speed changed on the way down; the release is only marked as handled.
    if (key == KEY_MINUS || key == KEY_EQUALS) {
        *handled = 1;
        return;
    }
    for (const FlyKey& k : FLY_KEYS) {
        if (k.key == key) {
            // Releasing a key does not bring back its opposite, even if that one is still held.
            c.flyKeys &= ~k.on;
            *handled = key != KEY_ALT;
            return;
        }
    }
}

void GmCamFlyRegisterKeys(FrameId frame) {
    for (const FlyKey& k : FLY_KEYS)
        FrameAddHotkey(frame, k.key, FLY_KEY_FLAGS);
    FrameAddHotkey(frame, KEY_MINUS, FLY_KEY_FLAGS);
    FrameAddHotkey(frame, KEY_EQUALS, FLY_KEY_FLAGS);
}

u32 GmCamGetFlyKeys() {
    return Cam().flyKeys;
}

f32 GmCamGetFlySpeedScale() {
    return Cam().flySpeedScale;
}

const GmCamState& GmCamGetRig() {
    return Cam().rig;
}

f32 GmCamGetShakeAmplitude() {
    // The amplitude stays stored after the shake ends, so the remaining time decides whether it
    // counts.
    return Cam().shakeTime != 0 ? Cam().shakeAmplitude : 0;
}

u32 GmCamGetFadeAgent() {
    return Cam().fadeAgent;
}

u32 GmCamGetFadeAlpha() {
    return Cam().fadeAlpha;
}

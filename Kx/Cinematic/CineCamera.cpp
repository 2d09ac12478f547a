// The script's camera: the base camera taken from the game view, the three keyframe channels
// (angle, field of view, look-at point) stepped every frame, and the camera they give.
#include <cmath>
#include <cstring>
#include <numbers>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Cinematic/CineInt.h"
#include "Kx/Cinematic/CineScript.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

using namespace CinematicClient;

constexpr f32 PI = std::numbers::pi_v<f32>;
constexpr f32 FOV_MIN = 0.5235988f;  // 30 degrees
// 135 degrees. StepFov keeps values up to 180 degrees, but GetCamera gives the default for those
// above this limit: 150 degrees is stored and not shown.
constexpr f32 FOV_SHOWN_MAX = 0.75f * PI;

// Keyframe values are stored as raw 32-bit words; V and B copy the bits between word and float
// without converting the number.
f32 V(u32 bits) {
    f32 f;
    memcpy(&f, &bits, 4);
    return f;
}

u32 B(f32 f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

// Brings an angle into (-PI, PI]: 4.0 becomes 4.0 - 6.283 = -2.283. Infinite and NaN angles give
// 0.
f32 Normalised(f32 a) {
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a, 2 * PI);
    if (a > PI)
        a -= 2 * PI;
    else if (a <= -PI)
        a += 2 * PI;
    return a;
}

// The base camera when the game view has not answered yet: behind and above the look-at point.
struct Base {
    CineAngle angle{800.0f, 0.0f, 0.4f, 0};
    f32 lookAt[3] = {};
};

// One base camera shared by all scripts, so a script that gets no answer starts from the last
// camera that was found.
Base& LastBase() {
    static Base s_base;
    return s_base;
}

// How far from e1 to e2 at time t, eased as e2 says.
f32 Progress(const CCineScript::Event& e1, const CCineScript::Event& e2, f32 t) {
    // Equal times count as arrived, which also avoids dividing by zero.
    f32 u = e2.time == e1.time ? 1.0f : (t - e1.time) / (e2.time - e1.time);
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    // Ease-in cubes the progress (0.5 becomes 0.125) and ease-out takes about its cube root (0.5
    // becomes 0.79). With both flags set, ease-in wins.
    if (e2.flags & CINE_EVENT_EASE_IN)
        u = u * u * u;
    else if (e2.flags & CINE_EVENT_EASE_OUT)
        u = std::pow(u, 0.333f);
    return u;
}

f32 Lerp(f32 a, f32 b, f32 u) {
    return a + u * (b - a);
}

// Kept in the same flags word as the CINE_EVENT flags, so it must not share a bit with any of
// them.
constexpr u32 EVENT_LOGGED = 0x100;  // an unresolvable token of this keyframe was logged

}  // namespace

// Asks the game view by broadcast and turns its eye and target into distance, yaw and pitch. The
// outputs are written only on success. With eye minus target (300, 0, -400) the distance is 500,
// the yaw 0 and the pitch asin(0.8) = 0.927; GetCamera turns these back into the same offset.
bool CinematicCliGetGameCamera(CineAngle* angle, f32* fov, f32 lookAt[3]) {
    f32 eye[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    f32 target[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    f32 view = HUGE_VALF;
    FrameBroadcastWords(UI_MSG_CINEMATIC_CAMERA_QUERY, {(uintptr_t)eye, (uintptr_t)target, (uintptr_t)&view});
    const f32 v[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    const bool finite = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    // An eye still at HUGE_VALF means that nobody answered. A view straight up or down is refused
    // too, as it has no yaw; past this test the distance cannot be 0.
    if (eye[0] == HUGE_VALF || !finite || (v[0] == 0 && v[1] == 0))
        return false;
    const f32 distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Smaller z is higher, hence the sign: an eye above its target has a positive pitch. The clamp
    // below keeps rounding from pushing asin out of its range.
    const f32 s = -v[2] / distance;
    *angle = {distance, Normalised(std::atan2(v[1], v[0])),
              Normalised(std::asin(s < -1  ? -1
                                   : s > 1 ? 1
                                           : s)),
              0};
    *fov = view;
    // The size must come from target, because lookAt is a pointer here.
    memcpy(lookAt, target, sizeof(target));
    return true;
}

void CCineScript::TakeGameCamera() {
    Base& last = LastBase();
    f32 fov;  // the script starts from its own field of view
    // Writes straight into the shared base, which works because a failed query leaves it
    // untouched.
    if (!CinematicCliGetGameCamera(&last.angle, &fov, last.lookAt)) {
        if (!m_loggedCamera)
            LogMsg(2, "Cinematic: no game camera to start from; the last base camera is kept");
        m_loggedCamera = true;
    }
    m_baseAngle = last.angle;
    memcpy(m_baseLookAt, last.lookAt, sizeof(m_baseLookAt));
    m_baseFov = CINE_DEFAULT_FOV;
    m_angle = m_baseAngle;
    m_fov = m_baseFov;
    memcpy(m_lookAt, m_baseLookAt, sizeof(m_lookAt));
}

// Turns a "back to the base camera" keyframe (24) into an ordinary angle keyframe (23) with the
// base values, so the later steps need only one form.
void CCineScript::ToBaseAngle(Event* e) const {
    if (e->kind == 24) {
        e->kind = 23;
        e->v[0] = B(m_baseAngle.distance);
        e->v[1] = B(m_baseAngle.yaw);
        e->v[2] = B(m_baseAngle.pitch);
        e->extra = m_baseAngle.extra;
        e->flags |= CINE_EVENT_RESOLVED;
    }
}

// Drops the keyframes that are over, then holds the current one or blends towards the next. The
// channel must not be empty; the loop always leaves at least one keyframe.
void CCineScript::StepAngle() {
    std::deque<Event>& ev = m_angleChannel.events;
    auto take = [&](const Event& e) { m_angle = {V(e.v[0]), V(e.v[1]), V(e.v[2]), e.extra}; };
    while (ev.size() > 1 && ev[1].time <= m_time) {
        ev.pop_front();
        ToBaseAngle(&ev.front());
        take(ev.front());
    }
    Event& cur = ev.front();
    ToBaseAngle(&cur);
    if (ev.size() < 2 || !(ev[1].flags & CINE_EVENT_INTERPOLATE)) {
        take(cur);
        return;
    }
    Event& next = ev[1];
    // Done once for each pair, as the yaws are rewritten in place. When next becomes current, its
    // yaw is normalised again for the following pair.
    if (!(cur.flags & next.flags & CINE_EVENT_RESOLVED)) {
        ToBaseAngle(&next);
        f32 y1 = Normalised(V(cur.v[1])), y2 = Normalised(V(next.v[1]));
        // Without a given direction the shorter way round is chosen. From 3.0 to -3.0 the
        // difference is 6.0, more than PI, so the yaw goes up.
        if (!(next.flags & (CINE_EVENT_YAW_DOWN | CINE_EVENT_YAW_UP))) {
            const f32 diff = std::fabs(y1 - y2);
            if (y1 > y2)
                next.flags |= diff > PI ? CINE_EVENT_YAW_UP : CINE_EVENT_YAW_DOWN;
            else
                next.flags |= diff > PI ? CINE_EVENT_YAW_DOWN : CINE_EVENT_YAW_UP;
        }
        // Moves the target yaw by a full turn so that a plain Lerp runs the chosen way: -3.0
        // becomes 3.283, and the camera turns 0.283 instead of 6.0.
        if ((next.flags & CINE_EVENT_YAW_UP) && y2 < y1)
            y2 += 2 * PI;
        else if ((next.flags & CINE_EVENT_YAW_DOWN) && y2 > y1)
            y2 -= 2 * PI;
        cur.v[1] = B(y1);
        next.v[1] = B(y2);
        cur.flags |= CINE_EVENT_RESOLVED;
        next.flags |= CINE_EVENT_RESOLVED;
    }
    const f32 u = Progress(cur, next, m_time);
    m_angle = {Lerp(V(cur.v[0]), V(next.v[0]), u), Lerp(V(cur.v[1]), V(next.v[1]), u),
               Lerp(V(cur.v[2]), V(next.v[2]), u), next.extra};
}

void CCineScript::StepFov() {
    std::deque<Event>& ev = m_fovChannel.events;
    auto value = [&](Event& e) {
        if (e.kind == 26) {
            e.v[0] = B(m_baseFov);
            e.flags |= CINE_EVENT_RESOLVED;
        }
        return V(e.v[0]);
    };
    while (ev.size() > 1 && ev[1].time <= m_time)
        ev.pop_front();
    Event& cur = ev.front();
    f32 fov = value(cur);
    if (ev.size() > 1 && (ev[1].flags & CINE_EVENT_INTERPOLATE))
        fov = Lerp(fov, value(ev[1]), Progress(cur, ev[1], m_time));
    // Written as a negated range test so that NaN also ends at the default.
    m_fov = !(fov >= FOV_MIN && fov <= PI) ? CINE_DEFAULT_FOV : fov;
}

// Finds the point a look-at keyframe stands for. The point is stored only on success, so a failed
// attempt keeps the earlier one, and a keyframe not yet resolved is tried again in later frames.
void CCineScript::ResolveLookAt(Event* e) {
    f32 p[3];
    bool resolved = false;
    // Resolving may fail in every frame, so each keyframe logs at most once.
    auto once = [&](auto log) {
        if (!(e->flags & EVENT_LOGGED))
            log();
        e->flags |= EVENT_LOGGED;
    };
    switch (e->kind) {
        case 29:
        case 33:
            if (const u32 agent = Agent(e->v[0]); agent && Procs().avGetPosition) {
                Procs().avGetPosition(p, agent);
                // Raises the point above the agent's position by three quarters of its radius, as
                // smaller z is higher.
                p[2] -= 0.75f * (Procs().avGetRadius ? Procs().avGetRadius(agent) : 0);
                resolved = true;
            } else {
                once([&] { LogMsg(2, "Character token %d unavailable for resolution", (i32)e->v[0]); });
            }
            break;
        case 30:
        case 31:
            if (!PositionToken(e->v[0], p)) {
                once([&] { LogMsg(2, "Position token %d unavailable for resolution", (i32)e->v[0]); });
            } else if (e->kind == 30) {
                resolved = true;
            } else if (const u32 agent = Agent(e->v[2])) {
                p[2] -= Procs().avGetRadius ? Procs().avGetRadius(agent) : 0;
                resolved = true;
            } else {
                once([&] { LogMsgW(2, u"Relative token %d unavailable for resolution", (i32)e->v[2]); });
            }
            break;
        case 32:
            memcpy(p, m_baseLookAt, sizeof(p));
            resolved = true;
            break;
        default:
            break;
    }
    if (resolved) {
        memcpy(e->point, p, sizeof(p));
        e->flags |= CINE_EVENT_RESOLVED;
    }
}

void CCineScript::StepLookAt() {
    std::deque<Event>& ev = m_lookAtChannel.events;
    while (ev.size() > 1 && ev[1].time <= m_time) {
        ev.pop_front();
        if (!(ev.front().flags & CINE_EVENT_RESOLVED))
            ResolveLookAt(&ev.front());
        memcpy(m_lookAt, ev.front().point, sizeof(m_lookAt));
    }
    Event& cur = ev.front();
    constexpr u32 FOLLOWING = CINE_EVENT_FOLLOW | CINE_EVENT_RERESOLVE;
    // Resolves again in each frame only if the keyframe both follows and re-resolves; otherwise
    // the first point found stays.
    if (!(cur.flags & CINE_EVENT_RESOLVED) || (cur.flags & FOLLOWING) == FOLLOWING)
        ResolveLookAt(&cur);
    Event* next = ev.size() > 1 ? &ev[1] : nullptr;
    if (next && (next->flags & CINE_EVENT_INTERPOLATE))
        m_flags |= CINE_FLAG_MOVING;
    else
        m_flags &= ~CINE_FLAG_MOVING;
    // A following keyframe is held until the next one's time, even if that one asks for
    // interpolation.
    if (!next || (cur.flags & CINE_EVENT_FOLLOW) || !(next->flags & CINE_EVENT_INTERPOLATE)) {
        memcpy(m_lookAt, cur.point, sizeof(m_lookAt));
        return;
    }
    // A re-resolving target is looked up in each frame, so the blend runs towards where it is now.
    if (!(next->flags & CINE_EVENT_RESOLVED) || (next->flags & CINE_EVENT_RERESOLVE))
        ResolveLookAt(next);
    const f32 u = Progress(cur, *next, m_time);
    for (u32 i = 0; i < 3; ++i)
        m_lookAt[i] = Lerp(cur.point[i], next->point[i], u);
}

void CCineScript::GetCamera(f32 eye[3], f32 target[3], f32* fov, u32* flags) {
    CineAngle a = m_angle;
    if (a.distance == 0 || !std::isfinite(a.distance)) {
        if (!m_loggedDistance) {
            LogMsg(2,
                   "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                   "lookAtStart=(%g,%g,%g), "
                   "flags=%x",
                   (i32)CurrentMapId(), (double)m_time, (double)m_lookAt[0], (double)m_lookAt[1],
                   (double)m_lookAt[2], (double)a.yaw, (double)a.pitch, (i32)a.extra, (double)m_baseLookAt[0],
                   (double)m_baseLookAt[1], (double)m_baseLookAt[2], m_flags);
        }
        m_loggedDistance = true;
        // Replaces only the local copy; m_angle keeps its value and is tested again at the next
        // call.
        a = m_baseAngle;
    }
    memcpy(target, m_lookAt, sizeof(m_lookAt));
    // The horizontal part of the distance: 500 at pitch 0.927 gives 300, spread over x and y by
    // the yaw.
    const f32 g = std::cos(a.pitch) * a.distance;
    eye[0] = m_lookAt[0] + std::cos(a.yaw) * g;
    eye[1] = m_lookAt[1] + std::sin(a.yaw) * g;
    // The height offset lifts the eye alone; the target stays, so a positive offset makes the view
    // steeper.
    eye[2] = m_lookAt[2] - a.distance * std::sin(a.pitch) - m_heightOffset;
    *fov = !(m_fov >= FOV_MIN && m_fov <= FOV_SHOWN_MAX) ? CINE_DEFAULT_FOV : m_fov;
    // Only adds the flag, so the caller must clear the word beforehand.
    if (m_flags & CINE_FLAG_MOVING)
        *flags |= CINEMATIC_UPDATE_MOVING;
}

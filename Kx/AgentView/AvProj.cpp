/*
 * Flies projectile models along parabolic arcs that are fitted to the ground between two points.
 * AvProjCreate checks the request, takes a record, solves its arc once and puts it among the
 * flying ones; AvProjUpdateAll then moves each record every frame and sends landed ones back to a
 * free list for reuse. A streak class has to be set between creation and the first update to trail
 * the flight from its start.
 */
#include "Kx/AgentView/AvProj.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/Const/ConstEffect.h"

// The height at time tau is start z + tau * (vz0 + g * tau), with z growing downward. The g here
// multiplies tau squared directly, so it is half the acceleration.
struct AvProj {
    HModel model;
    f32 start[3];
    f32 end[3];
    f32 flightTime;
    f32 vx, vy;
    f32 vz0;
    u32 flags;
    f32 elapsed;
    f32 g;
    u32 streakClass;
};

namespace {

constexpr u32 SEQ_FLY = 0xF60D3909;
constexpr u32 SEQ_FLY_FLAGS = 6;
constexpr u32 CREATE_FLAGS = MODEL_CREATE_NO_IMPOSTOR;
constexpr u32 SOUND_IMPACT = 0;
// A landing later than this (a long frame) is silent.
constexpr f32 LATE_LANDING = 1.0f;
constexpr f32 FALLBACK_FORWARD = 0.57735f;

// A record is in one of the two lists: flying with its model open, or free with its model closed.
TArray<AvProj*> s_flying;
TArray<AvProj*> s_free;
// The ground's profile under the projectile being solved, kept between projectiles.
TArray<MathVec3> s_samples;

bool Finite3(const f32 p[3]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The arc over the ground between start and end: the horizontal speed it needs in its flight
// time, then the acceleration that makes it pass above every sample of the ground's profile.
bool AvProjSolve(AvProj* p) {
    ASSERTMSG(p->end[0] != p->start[0] || p->end[1] != p->start[1] || p->end[2] != p->start[2],
              "proj->end != proj->start");
    if (!AvProcs().mapQueryTerrainLine(p->start, p->end, &s_samples) || !s_samples.Count())
        return false;
    // Rewrites the samples in place as horizontal distance and height, both relative to the start,
    // which turns the problem into a flat one.
    for (MathVec3& sample : s_samples) {
        const f32 dx = sample.x - p->start[0], dy = sample.y - p->start[1];
        sample = {std::sqrt(dx * dx + dy * dy), 0, sample.z - p->start[2]};
    }
    MathVec3& last = s_samples[s_samples.Count() - 1];
    // The smaller z is the higher point, so an end given below the ground is raised to the
    // surface.
    const f32 zEnd = std::fmin(last.z, p->end[2] - p->start[2]);
    last.z = zEnd;
    const f32 t = p->flightTime;
    const f32 s = last.x / t;
    // Refuses a profile with no horizontal length, whose speed would be 0 and would then divide x
    // below.
    if (!(s > 0) || !std::isfinite(s))
        return false;
    f32 g = AV_PROJ_GRAVITY;
    // Chosen so that the arc reaches zEnd exactly at time t, whatever g is.
    f32 vz0 = zEnd / t - g * t;
    if (t > AV_PROJ_SHORT_FLIGHT)
        for (u32 i = 1; i + 1 < s_samples.Count(); ++i) {
            const f32 x = s_samples[i].x, z = s_samples[i].z;
            const f32 tau = x / s;
            const f32 a = (x - s * t) * x * t;
            // True where the arc passes below the sample. The new g puts the arc through that
            // sample: for t = 2, s = 100, x = 100, z = -50 and zEnd = 0 it is 50, with vz0 = -100,
            // and at tau = 1 the height is 50 - 100 = -50. A larger g lifts the whole arc between
            // its ends, so samples already cleared stay cleared and one pass is enough.
            if (tau * (g * tau + vz0) > z && a != 0) {
                g = std::fmin(s * (t * s * z - x * zEnd) / a, AV_PROJ_MAX_GRAVITY);
                vz0 = zEnd / t - t * g;
            }
        }
    const f32 angle = std::atan2(p->end[1] - p->start[1], p->end[0] - p->start[0]);
    p->vx = std::cos(angle) * s;
    p->vy = std::sin(angle) * s;
    p->g = g;
    p->vz0 = vz0;
    return (p->vx != 0 || p->vy != 0) && std::fabs(g) <= AV_PROJ_MAX_GRAVITY && std::fabs(vz0) <= AV_PROJ_MAX_RISE;
}

void PositionAt(const AvProj* p, f32 tau, f32 out[3]) {
    out[0] = p->start[0] + p->vx * tau;
    out[1] = p->start[1] + p->vy * tau;
    out[2] = p->start[2] + tau * (p->vz0 + p->g * tau);
}

// A zero vector must not come in; nothing here tests for it.
MathVec3 Normalised(const MathVec3& v) {
    const f32 len2 = v.x * v.x + v.y * v.y + v.z * v.z;
    const f32 r = MathFastRsqrt(len2);
    return {v.x * r, v.y * r, v.z * r};
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The model at its place on the path, pointing along it with its up across the path's turn.
void AvProjPlace(AvProj* p) {
    const f32 tau = p->elapsed;
    f32 position[3];
    PositionAt(p, tau, position);
    // The derivative of PositionAt, hence the factor 2 on g.
    MathVec3 forward{p->vx, p->vy, p->vz0 + 2 * p->g * tau};
    if (forward.x == 0 && forward.y == 0 && forward.z == 0) {
        LogMsg(2, "Projectile forward: (%g,%g,%g)", (double)forward.x, (double)forward.y, (double)forward.z);
        forward = {FALLBACK_FORWARD, FALLBACK_FORWARD, FALLBACK_FORWARD};
    } else {
        forward = Normalised(forward);
    }
    // Turned round before the up vector is derived, so a reversed model flies backward but stays
    // upright.
    if (p->flags & AV_PROJ_REVERSE)
        forward = {-forward.x, -forward.y, -forward.z};
    ASSERTMSG((f32)std::fabs(forward.x) < HUGE_VALF, "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERTMSG((f32)std::fabs(forward.y) < HUGE_VALF, "(float)fabs(forward.y) < (float)HUGE_VAL");
    ASSERTMSG((f32)std::fabs(forward.z) < HUGE_VALF, "(float)fabs(forward.z) < (float)HUGE_VAL");
    // For forward (1, 0, 0) this gives side (0, -1, 0) and up (0, 0, -1), which is upward here.
    // AvProjSolve refuses arcs without horizontal speed, so forward is not vertical and side is
    // not zero.
    const MathVec3 side = Cross(forward, MathVec3{0, 0, 1});
    const MathVec3 up = Normalised(Cross(forward, side));
    ASSERTMSG((f32)std::fabs(up.x) < HUGE_VALF && (f32)std::fabs(up.y) < HUGE_VALF &&
                  (f32)std::fabs(up.z) < HUGE_VALF,
              "(float)fabs(up.x) < (float)HUGE_VAL");
    const f32 f[3] = {forward.x, forward.y, forward.z}, u[3] = {up.x, up.y, up.z};
    ModelSetPosition(p->model, position, f, u);
}

// Does not touch s_flying: AvProjUpdateAll drops the entry itself, and AvProjCreate calls this
// before adding one.
void Recycle(AvProj* p) {
    HandleCloseSafe(p->model);
    p->model = nullptr;
    s_free.Add(p);
}

// True when the projectile landed (its record went back to the free list).
bool AvProjUpdate(AvProj* p, f32 elapsed, TArray<HGrModel>* list) {
    const bool first = p->elapsed == 0;
    p->elapsed += elapsed;
    if (p->flightTime < p->elapsed) {
        // With a flight of 2 s, a step ending at 2.4 s sounds at the landing point and one ending
        // at 3.5 s is silent. The sound uses the model, so it must come before Recycle closes it.
        if (p->elapsed - p->flightTime < LATE_LANDING) {
            f32 at[3];
            PositionAt(p, p->flightTime, at);
            AvSoundPlayModelEvent(p->model, SOUND_IMPACT, at, false);
        }
        Recycle(p);
        return true;
    }
    AvProjPlace(p);
    ModelUpdate(p->model, elapsed, list, 0);
    // Left to the update because AvProjSetStreak can be called only once AvProjCreate has returned
    // the record.
    if (first && p->streakClass)
        AvStreakCreate(p->streakClass, p->model, std::fmax(0.0f, p->flightTime - p->elapsed), AV_STREAK_NO_HANDLE);
    return false;
}

}  // namespace

// Returns null when refused. The record stays owned here, and the pointer must not be used after
// landing, when the record may serve another flight.
AvProj* AvProjCreate(const char16_t* modelFile, const f32 start[3], const f32 end[3], f32 flightTime, u32 flags) {
    if (!std::isfinite(flightTime) || !(flightTime > 0) || !Finite3(start) || !Finite3(end)) {
        LogMsg(2, "AgentView: projectile refused: (%g, %g, %g) to (%g, %g, %g) in %g s", (double)start[0],
               (double)start[1], (double)start[2], (double)end[0], (double)end[1], (double)end[2],
               (double)flightTime);
        return nullptr;
    }
    if (!ModelPreload(modelFile))
        return nullptr;
    const f32 dx = end[0] - start[0], dy = end[1] - start[1];
    const f32 reach2 = dx * dx + dy * dy;
    // Horizontal distance alone counts, compared in squares to spare the root.
    if (reach2 < AV_PROJ_MIN_DISTANCE * AV_PROJ_MIN_DISTANCE || reach2 > AV_PROJ_MAX_DISTANCE * AV_PROJ_MAX_DISTANCE)
        return nullptr;
    AvProj* p = s_free.Count() ? s_free.Pop() : new AvProj{};
    *p = AvProj{};
    p->model = ModelCreate(modelFile, start, CREATE_FLAGS);
    for (u32 i = 0; i < 3; ++i) {
        p->start[i] = start[i];
        p->end[i] = end[i];
    }
    p->flightTime = flightTime;
    p->flags = flags;
    // Needs start, end and flight time filled in; on failure the record and its model are given
    // back.
    if (!AvProjSolve(p)) {
        Recycle(p);
        return nullptr;
    }
    ModelSeqPlay(p->model, SEQ_FLY, SEQ_FLY_FLAGS);
    s_flying.Add(p);
    return p;
}

void AvProjSetStreak(AvProj* proj, u32 streakClass) {
    if (streakClass >= STREAK_CLASSES) {
        LogMsg(2, "AgentView: no streak class %u", streakClass);
        return;
    }
    proj->streakClass = streakClass;
}

void AvProjUpdateAll(f32 elapsed, TArray<HGrModel>* list) {
    // Catches negative and not-a-number steps, so flight time never runs backward.
    if (!(elapsed >= 0))
        elapsed = 0;
    u32 kept = 0;
    // Closes the gaps in place: with the second of three landed, the third moves to index 1 and
    // the order is kept.
    for (u32 i = 0; i < s_flying.Count(); ++i)
        if (!AvProjUpdate(s_flying[i], elapsed, list))
            s_flying[kept++] = s_flying[i];
    s_flying.Truncate(kept);
}

void AvProjShutdown() {
    for (AvProj* p : s_flying) {
        HandleCloseSafe(p->model);
        delete p;
    }
    // Free records had their models closed by Recycle, so deleting them is enough.
    for (AvProj* p : s_free)
        delete p;
    s_flying.Clear();
    s_free.Clear();
    s_samples.Clear();
}

AvProjPath AvProjGetPath(const AvProj* proj) {
    return {proj->g, proj->vz0, proj->vx, proj->vy};
}

// The handle is borrowed: the projectile closes it on landing or at shutdown.
HModel AvProjGetModel(const AvProj* proj) {
    return proj->model;
}

u32 AvProjFlyingCount() {
    return s_flying.Count();
}

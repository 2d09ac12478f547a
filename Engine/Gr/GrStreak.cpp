/*
 * Turns moving edge points into fading ribbons drawn as indexed triangles. Each update ages and
 * drifts the drops in one emitter's ring, adds a drop for every period that fell due and closes
 * with a head drop at the current edge. The drawing methods then read the rings without changing
 * them, giving two vertices for a drop and six indices for the gap between two neighbours. The
 * streak's running drop total joins both halves: GrStreakUpdateEmitter corrects it around the
 * update, and the vertex count comes straight from it. Bounds come from boxes the updates leave
 * behind, so they are gathered after the updates.
 */
#include "Engine/Gr/GrStreak.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrStreakInt.h"

using namespace IGrStreak;
using IGrCloud::EffectVertex;

namespace {

constexpr u32 REQUEST_HALF_COLOR = 0x2000;

void Grow(GrVec3* lo, GrVec3* hi, const GrVec3& p) {
    *lo = {std::min(lo->x, p.x), std::min(lo->y, p.y), std::min(lo->z, p.z)};
    *hi = {std::max(hi->x, p.x), std::max(hi->y, p.y), std::max(hi->z, p.z)};
}

// The curve through the current point (s = 0) and the new one (s = 1) whose tangent at 0 is half
// the step from the previous point to the new one.
GrVec3 Blend(float s, const GrVec3& previous, const GrVec3& current, const GrVec3& next) {
    // The three weights sum to 1 for any s. At s = 0 they are 0, 1, 0 and at s = 1 they are 0, 0,
    // 1; halfway, c is 0.15625 and they are -0.09375, 0.6875 and 0.40625.
    const float c = -0.25f * s * s * s + 0.75f * s * s;
    const float wp = c - 0.5f * s, wc = 1 - 2 * c, wn = c + 0.5f * s;
    return {wp * previous.x + wc * current.x + wn * next.x, wp * previous.y + wc * current.y + wn * next.y,
            wp * previous.z + wc * current.z + wn * next.z};
}

Emitter* EmitterAt(CIGrStreak* s, u32 emitter, const char* what) {
    if (emitter < s->m_emitters.size())
        return s->m_emitters[emitter].get();
    LogMsg(2, "%s: no emitter %u; refused.\n", what, emitter);
    return nullptr;
}

}  // namespace

namespace IGrStreak {

CIGrStreak* StreakFromHandle(HGrStreak streak) {
    // The lookup yields a dynamic set of whatever kind, so the cast is what tells a streak from
    // the others.
    CIGrStreak* s = dynamic_cast<CIGrStreak*>(GrDynamicSetFromHandle(streak));
    ASSERTMSG(s, "handle is a streak");
    return s;
}

// The returned slot may still hold an old drop's values, so the caller has to set every field.
Drop& Emitter::Append() {
    if (count == capacity) {
        head = (head + 1) % capacity;
        --count;
    }
    Drop& d = ring[(head + count) % capacity];
    ++count;
    return d;
}

void Emitter::Update(float dt, const GrVec3& a, const GrVec3& va, const GrVec3& b, const GrVec3& vb) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out so that the first point grown into it sets both corners.
    boxMax = {-inf, -inf, -inf};
    boxMin = {inf, inf, inf};
    // With no history yet, the start point stands in for the two earlier ones; otherwise the first
    // curve would be pulled towards the origin.
    if (first) {
        previousA = currentA = a;
        previousB = currentB = b;
        first = 0;
    }
    // A lone drop is kept, since it is the point where the trail begins.
    if (count > 1)
        --count;  // the head drop of the last update gives way to this one's
    float h = dt;
    if (flags & GR_STREAK_BY_DISTANCE) {
        // In this mode h is the length edge a moved, so lifetime, period and drift are all
        // measured per unit of distance and dt plays no part.
        const GrVec3 d = GrVecSub(a, currentA);
        h = std::sqrt(GrVecDot(d, d));
    }
    // The negated test also catches NaN. With h at 0 the drop loop does not run, because the timer
    // was left below a period, and so nothing divides by h.
    if (!(h >= 0) || !std::isfinite(h))
        h = 0;
    const float fade = h / lifeTime;

    // The oldest drop goes once the one after it has run out as well. Until then it stays at life
    // 0, so the last quad fades out along its length instead of vanishing.
    while (count >= 2 && At(1).life <= fade) {
        head = (head + 1) % capacity;
        --count;
    }
    for (u32 i = 0; i < count; ++i) {
        Drop& d = At(i);
        d.life = std::max(d.life - fade, 0.0f);
        d.a = GrVecAdd(d.a, GrVecScale(d.va, h));
        d.b = GrVecAdd(d.b, GrVecScale(d.vb, h));
        Grow(&boxMin, &boxMax, d.a);
        Grow(&boxMin, &boxMax, d.b);
    }

    timer += h;
    // After a long step, periods whose drops would already be dead are taken out whole. With
    // lifetime 1, period 0.25 and timer 5, skip is 16 and the timer becomes 1.
    if (timer > lifeTime) {
        const double skip = std::nearbyint(((double)timer - lifeTime) / dropPeriod);
        timer -= (float)skip * dropPeriod;
    }
    // The cap ends the loop even if rounding keeps the timer from falling below a period.
    for (u32 drops = 0; timer >= dropPeriod && drops <= capacity; ++drops) {
        distance += dropPeriod;
        timer -= dropPeriod;
        // The timer left after taking a period is the time since this drop was due. With h 0.1,
        // period 0.04 and 0.01 carried over, the ages are 0.07 and 0.03, which puts the drops at s
        // = 0.3 and 0.7.
        const float age = timer;
        const float s = (h - age) / h;
        Drop& d = Append();
        d.a = Blend(s, previousA, currentA, a);
        d.b = Blend(s, previousB, currentB, b);
        d.va = va;
        d.vb = vb;
        d.life = 1 - age / lifeTime;
        d.texture = distance;
        // A drop made part way through the step has drifted since then, so it is moved on by its
        // age.
        d.a = GrVecAdd(d.a, GrVecScale(va, age));
        d.b = GrVecAdd(d.b, GrVecScale(vb, age));
    }
    // Only float rounding can leave whole periods here.
    if (timer >= dropPeriod)
        timer = std::fmod(timer, dropPeriod);
    previousA = currentA;
    currentA = a;
    previousB = currentB;
    currentB = b;
    Drop& headDrop = Append();
    // The texture position includes the unfinished period, so it equals the end value
    // OutputVertices computes.
    headDrop = {a, b, va, vb, 1, distance + timer};
    Grow(&boxMin, &boxMax, a);
    Grow(&boxMin, &boxMax, b);
}

u32 CIGrStreak::GetVertexFvf() {
    return IGrCloud::EFFECT_VERTEX_FVF;
}

u32 CIGrStreak::GetIndexCount() {
    u32 n = 0;
    // Empty emitters are skipped because count is unsigned and 0 - 1 would wrap. Four drops give
    // 18 indices.
    for (const auto& e : m_emitters)
        if (e->count)
            n += 6 * (e->count - 1);
    return n;
}

u32 CIGrStreak::GetVertexCount() {
    return 2 * m_totalSegments;
}

void CIGrStreak::OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                                const CGrMatrix*, u32, const CGrMatrix*, u32* transformed, u32 requestFlags) {
    ASSERTMSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERTMSG(vertexFvf == IGrCloud::EFFECT_VERTEX_FVF, "vertexFvf == Vertex::Fvf");
    *transformed = 0;
    EffectVertex* pv = static_cast<EffectVertex*>(vertices);
    for (const auto& e : m_emitters) {
        const u32 alpha = e->color >> 24;
        const float end = e->distance + e->timer;
        for (u32 i = 0; i < e->count; ++i) {
            const Drop& d = e->At(i);
            u32 a = 255;
            // The emitter's alpha scales with life: 200 at life 0.5 gives 100. With
            // GR_STREAK_KEEP_ALPHA the vertex alpha is 255, whatever the emitter's own alpha.
            if (!(e->flags & GR_STREAK_KEEP_ALPHA))
                a = IGrCloud::RoundClamped(std::floor((double)(d.life * (float)alpha)), 255);
            u32 color = (e->color & 0x00FFFFFFu) | (a << 24);
            if (requestFlags & REQUEST_HALF_COLOR)
                color = (color >> 1) & 0x7F7F7F7Fu;
            // Fixed texture stays with the drop. Otherwise u is 1 at the head and falls by
            // textureScale over one lifetime of trail, so the texture slides along with the edge.
            const float u = (e->flags & GR_STREAK_FIXED_TEXTURE)
                                ? d.texture / e->lifeTime * e->textureScale
                                : (d.texture - end) / e->lifeTime * e->textureScale + 1;
            *pv++ = {d.a.x, d.a.y, d.a.z, color, u, 0};
            *pv++ = {d.b.x, d.b.y, d.b.z, color, u, 1};
        }
    }
    ASSERTMSG(pv == static_cast<EffectVertex*>(vertices) + vertexCount, "pv == pvTerm");
    u16* pi = indices;
    u32 v = 0;
    for (const auto& e : m_emitters) {
        if (!e->count)
            continue;
        for (u32 j = 0; j + 1 < e->count; ++j, v += 2) {
            // Even vertices lie on edge a and odd ones on edge b; the first quad is 0, 2, 3 and 0,
            // 3, 1.
            const u16 quad[6] = {(u16)v, (u16)(v + 2), (u16)(v + 3), (u16)v, (u16)(v + 3), (u16)(v + 1)};
            pi = std::copy(quad, quad + 6, pi);
        }
        // Steps past the ribbon's last pair, so that no quad joins two emitters.
        v += 2;
    }
    ASSERTMSG(pi == indices + indexCount, "pi == piTerm");
}

}  // namespace IGrStreak

HGrStreak GrStreakCreate(u32 transformIndex) {
    CIGrStreak* s = new CIGrStreak(transformIndex);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrStreak>(s, "HGrStreak", GR_GEOSET_KEY);
}

u32 GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float textureScale, u32 flags) {
    CIGrStreak* s = StreakFromHandle(streak);
    // Written as negations so that NaN is refused too; an infinite lifetime passes and is clamped
    // below.
    if (!(dropPeriod > 0) || !(lifeTime > 0) || !std::isfinite(textureScale)) {
        LogMsg(2, "GrStreakAddEmitter: lifetime %g, period %g, texture scale %g; refused.\n", (double)lifeTime,
               (double)dropPeriod, (double)textureScale);
        return GR_STREAK_NO_EMITTER;
    }
    lifeTime = std::min(lifeTime, GR_EFFECT_MAX_LIFETIME);
    dropPeriod = std::max(dropPeriod, GR_EFFECT_MIN_PERIOD);
    // The ring's size, counted in double: no float of a record is too large for it.
    const double capacity = std::ceil((double)lifeTime / dropPeriod) + 3;
    // Lifetime 2 with period 0.5 needs 4 + 3 = 7 slots. The limit also keeps the highest vertex
    // index at 65,535, which a u16 can still hold.
    if (capacity > GR_STREAK_MAX_DROPS - s->m_totalCapacity) {
        LogMsg(2, "GrStreakAddEmitter: a ring of %g drops passes the streak's %u; refused.\n", capacity,
               GR_STREAK_MAX_DROPS);
        return GR_STREAK_NO_EMITTER;
    }
    auto e = std::make_unique<Emitter>();
    e->dropPeriod = dropPeriod;
    e->flags = flags & (GR_STREAK_KEEP_ALPHA | GR_STREAK_FIXED_TEXTURE | GR_STREAK_BY_DISTANCE);
    e->lifeTime = lifeTime;
    e->capacity = (u32)capacity;
    e->ring.resize(e->capacity);
    e->textureScale = textureScale;
    s->m_totalCapacity += e->capacity;
    s->m_emitters.push_back(std::move(e));
    // Emitters are appended and not removed, so the index stays good as the emitter's number.
    return (u32)s->m_emitters.size() - 1;
}

bool GrStreakUpdateEmitter(HGrStreak streak, u32 emitter, float dt, const GrVec3& a, const GrVec3& va,
                           const GrVec3& b, const GrVec3& vb) {
    CIGrStreak* s = StreakFromHandle(streak);
    Emitter* e = EmitterAt(s, emitter, "GrStreakUpdateEmitter");
    if (!e)
        return false;
    // Update changes the count, so the old one leaves the total first and the new one joins it
    // after.
    s->m_totalSegments -= e->count;
    e->Update(dt, a, va, b, vb);
    s->m_totalSegments += e->count;
    return true;
}

bool GrStreakSetEmitterColor(HGrStreak streak, u32 emitter, u32 color) {
    Emitter* e = EmitterAt(StreakFromHandle(streak), emitter, "GrStreakSetEmitterColor");
    if (!e)
        return false;
    e->color = color;
    return true;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak* s = StreakFromHandle(streak);
    if (s->m_emitters.empty()) {
        s->ResetBounds();
        return;
    }
    GrVec3 lo = s->m_emitters[0]->boxMin, hi = s->m_emitters[0]->boxMax;
    for (const auto& e : s->m_emitters) {
        lo = {std::min(lo.x, e->boxMin.x), std::min(lo.y, e->boxMin.y), std::min(lo.z, e->boxMin.z)};
        hi = {std::max(hi.x, e->boxMax.x), std::max(hi.y, e->boxMax.y), std::max(hi.z, e->boxMax.z)};
    }
    s->UpdateBounds(lo, hi);
}

u32 GrStreakGetDropCount(HGrStreak streak) {
    return StreakFromHandle(streak)->m_totalSegments;
}

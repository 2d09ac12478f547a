/*
 * Keeps a set of live bolts between sources and targets and turns them into textured ribbons when
 * the effect is drawn. Setup calls fill the source and target lists and the colour ramp.
 * GrLightningUpdate then ages the bolts, drops dead ones, reshapes the rest on the flicker timer
 * and fires the enabled sources through Birth, which uses Shape for the jagged offsets.
 * OutputVertices lays those offsets along each bolt; it asserts that the vertex and index counts
 * match the live bolts, so no update may come between reading the counts and calling it. Bolts
 * name their source and target by index, so entries must keep their places.
 */
#include "Engine/Gr/GrLightning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrLightningInt.h"

using namespace IGrLightning;
using IGrCloud::EffectVertex;

namespace {

constexpr float PI = 3.14159265358979323846f;
// Maps a random draw from 0 to 32767 onto 0 to 2; the users subtract 1, so 0 gives -1 and 32767
// gives 1.
constexpr float UNIT_STEP = 2.0f / 32767.0f;
constexpr u32 RAMP_MAX_SAMPLES = 16;
constexpr u32 REQUEST_HALF_COLOR = 0x2000;

bool CheckRange(const char* what, const GrRange& r) {
    // Infinities and NaN are refused before the range test, so no end position or lifetime is
    // sampled from them.
    if (std::isfinite(r.min) && std::isfinite(r.max) && GrRangeIsValid(r))
        return true;
    LogMsg(2, "%s: the spread {%g, %g} is not a range; refused.\n", what, (double)r.min, (double)r.max);
    return false;
}

bool CheckShape(const char* what, u32 shape) {
    if (shape < GR_LIGHTNING_SHAPES)
        return true;
    LogMsg(2, "%s: unknown end shape %u; refused.\n", what, shape);
    return false;
}

// The period of a source: short ones would fire many times a frame, and none fire for ever.
float SourcePeriod(float period) {
    // A NaN period fails the comparison and so becomes the minimum too.
    return period > GR_LIGHTNING_MIN_PERIOD ? period : GR_LIGHTNING_MIN_PERIOD;
}

// A bolt's end at a source or target, given the direction toward its other end.
GrVec3 PlaceEnd(const EndPoint& ep, const GrVec3& direction) {
    switch (ep.shape) {
        case GR_LIGHTNING_SHAPE_RING: {
            // The ring lies flat in the effect's xy plane whatever the bolt's direction; only the
            // hemisphere below uses the direction.
            const float angle = (float)GrRand() / 32767.0f * PI * 2;
            const float r = GrRangeSample(ep.spread);
            return GrVecAdd(ep.position, {r * std::cos(angle), r * std::sin(angle), 0});
        }
        case GR_LIGHTNING_SHAPE_HEMISPHERE:
            return GrVecAdd(ep.position, GrRandomHemisphereVector(ep.spread, direction));
        case GR_LIGHTNING_SHAPE_SPHERE:
            return GrVecAdd(ep.position, GrRandomVector(ep.spread));
        default:
            ASSERT_SWITCH(ep.shape);
            return ep.position;
    }
}

// Midpoint displacement on [b, e] of the offsets.
void Displace(float* p, u32 b, u32 e, u32 n, float jitter) {
    // The offsets at b and e must be set before the call. Each pass sets the middle pair, recurses
    // into the left half and loops on the right, so the depth grows only with the logarithm of the
    // width. For [0, 4] it sets 2, then 1, then 3, and stops at intervals of width 1.
    while (e - b >= 2) {
        const u32 w = e - b, m = b + w / 2;
        const float r1 = (float)GrRand(), r2 = (float)GrRand();
        // The displacement shrinks with the interval: with n = 3 the first middle of [0, 4] moves
        // by up to 4/3 of the jitter, those of the two halves by up to 2/3.
        const float a = ((float)w / (float)n) * jitter;
        p[2 * m] = (r2 * UNIT_STEP - 1) * a + (p[2 * e] + p[2 * b]) * 0.5f;
        p[2 * m + 1] = (r1 * UNIT_STEP - 1) * a + (p[2 * e + 1] + p[2 * b + 1]) * 0.5f;
        Displace(p, b, m, n, jitter);
        b = m;
    }
}

}  // namespace

namespace IGrLightning {

// A flicker rate of 0 makes the timer infinite. GrLightningUpdate tests the rate as well, so a
// negative one does not flicker either.
CIGrLightning::CIGrLightning(u32 transformIndex, const Params& params)
    : CIGrDynamicSet(transformIndex), m_flickerTimer(1.0f / params.flickerRate), m_params(params) {}

CIGrLightning* LightningFromHandle(HGrLightning lightning) {
    CIGrLightning* l = dynamic_cast<CIGrLightning*>(GrDynamicSetFromHandle(lightning));
    ASSERTMSG(l, "handle is a lightning effect");
    return l;
}

void CIGrLightning::Shape(Bolt& bolt) {
    const u32 n = m_params.numSegments;
    float* p = bolt.points.data();
    // Pairs 0 and n + 1 stand for the bolt's two ends and stay at zero, so the jagged line still
    // meets them; the n pairs between are all rewritten, which lets a used buffer be shaped again
    // without clearing.
    p[0] = p[1] = p[2 * (n + 1)] = p[2 * (n + 1) + 1] = 0;
    Displace(p, 0, n + 1, n, m_params.jitter);
    bolt.phase = (float)GrRand() / 32767.0f;
}

void CIGrLightning::Birth(u32 source, u32 enabledTargets) {
    if (!enabledTargets)
        return;
    const Source& s = m_sources[source];
    u32 candidates = s.targetMask & enabledTargets;
    // No target is both allowed and enabled: nothing to strike.
    if (!candidates || m_bolts.size() >= MaxBolts())
        return;
    // Picks uniformly by rank among the set bits, then clears the lowest bit k times. With
    // candidates 10110 in binary there are three; k = 2 clears bits 1 and 2 and leaves target 4.
    u32 k = GrRand() % (u32)std::popcount(candidates);
    while (k--)
        candidates &= candidates - 1;
    const u32 target = (u32)std::countr_zero(candidates);
    // A source's mask may name targets that were not added yet; this holds because
    // GrLightningUpdate first cuts the enabled mask to the existing targets.
    ASSERTMSG(target < m_targets.size(), "(1 << index) & origBits");

    Bolt bolt;
    bolt.age = 0;
    bolt.source = source;
    bolt.target = target;
    const GrVec3 d = GrVecSub(m_targets[target].position, s.position);
    // The target gets the reversed direction, so that a hemisphere at either end is oriented by
    // the way to the other end.
    bolt.end = PlaceEnd(m_targets[target], {-d.x, -d.y, -d.z});
    // A stored range is a minimum and an extent, not a minimum and a maximum.
    const GrStoredRange lifetime = {m_params.lifetimeMin, m_params.lifetimeMax - m_params.lifetimeMin};
    bolt.lifetime = GrRangeSample(lifetime);
    bolt.start = PlaceEnd(s, d);
    // Buffers of dead bolts are reused to spare an allocation. They fit because each was sized for
    // the same numSegments, which is set at creation.
    if (!m_freePoints.empty()) {
        bolt.points.swap(m_freePoints.back());
        m_freePoints.pop_back();
    } else {
        bolt.points.resize(2 * ((size_t)m_params.numSegments + 2));
    }
    Shape(bolt);
    m_bolts.push_back(std::move(bolt));
}

u32 CIGrLightning::GetVertexFvf() {
    return IGrCloud::EFFECT_VERTEX_FVF;
}

u32 CIGrLightning::GetIndexCount() {
    // A bolt has one triangle at each end and two between each neighbouring pair of points, 2 n in
    // all: with n = 3 that is 6 triangles, 18 indices and 8 vertices.
    return (u32)m_bolts.size() * m_params.numSegments * 6;
}

u32 CIGrLightning::GetVertexCount() {
    return (u32)m_bolts.size() * (m_params.numSegments + 1) * 2;
}

void CIGrLightning::OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                                   const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view,
                                   u32* transformed, u32 requestFlags) {
    const u32 n = m_params.numSegments;
    ASSERTMSG(vertexFvf == IGrCloud::EFFECT_VERTEX_FVF, "vertexFvf == Vertex::Fvf");
    ASSERTMSG(vertexCount == m_bolts.size() * (n * 2 + 2),
              "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERTMSG(indexCount == m_bolts.size() * ((n - 1) * 6 + 6),
              "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    if (m_bolts.empty())
        return;
    const CGrMatrix& m = transformCount ? transforms[0] : GR_MATRIX_IDENTITY;
    const CGrMatrix& v = view ? *view : GR_MATRIX_IDENTITY;
    // The camera in lightning space. A model placed with a non-uniform scale or a shear has no
    // cheap inverse: the general one stands in.
    const GrVec3 eye = v.InverseTransformPoint({0, 0, 0});
    GrVec3 camera;
    if (m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)) {
        CGrMatrix inverse = m;
        inverse.Invert();
        camera = inverse.TransformPoint(eye);
    } else {
        camera = m.InverseTransformPoint(eye);
    }

    const bool half = (requestFlags & REQUEST_HALF_COLOR) != 0;
    EffectVertex* out = static_cast<EffectVertex*>(vertices);
    auto put = [&out](const GrVec3& p, u32 color, float u, float tv) {
        *out++ = {p.x, p.y, p.z, color, u, tv};
    };
    const float segments = (float)(n + 1);
    for (const Bolt& bolt : m_bolts) {
        const GrVec3 s = bolt.start, e = bolt.end;
        const GrVec3 d = GrVecSub(e, s);
        const float len = std::sqrt(GrVecDot(d, d));
        const GrVec3 u = GrVecScale(d, 1.0f / len);
        // At right angles to both the bolt and the line to the camera, so the ribbon's width is
        // turned to face the viewer.
        GrVec3 side = GrVecCross(GrVecSub(camera, s), u);
        side = GrVecScale(side, MathFastRsqrt(GrVecDot(side, side)));
        // n1 and n2 are both perpendicular to the bolt, so the offsets move a point sideways and
        // not along it.
        const GrVec3 n1 = {u.y, -u.x, 0};
        const GrVec3 n2 = GrVecCross(u, n1);
        // The remainder keeps the scroll within one texture repeat, so the coordinate does not
        // grow with age: rate 2 at age 0.7 gives fmod(-0.7, 0.5) = -0.2, hence -0.4. The test for
        // zero avoids dividing by the rate.
        float u0 = m_params.scrollRate != 0
                       ? m_params.scrollRate * std::fmod(-bolt.age, 1.0f / m_params.scrollRate)
                       : 0.0f;
        // The flicker offset is shared by all bolts, while the phase below differs from bolt to
        // bolt.
        u0 += m_flickerOffset;
        if (m_params.flags & GR_LIGHTNING_RANDOM_PHASE)
            u0 += bolt.phase;
        // The n inner points cut the bolt into n + 1 steps. A length of 10 with n = 4 and a
        // texture length of 4 gives 0.5 a step, 2.5 repeats from end to end.
        const float du = (len / segments) / m_params.textureLength;
        // The index is clamped to the last sample, so an age beyond the ramp keeps its final
        // colour.
        u32 color = m_colorRamp[IGrCloud::RoundClamped((double)(bolt.age * m_rampRate),
                                                        (u32)m_colorRamp.size() - 1)];
        // Halves all four bytes at once; the mask drops the bit each byte takes from its upper
        // neighbour. 0xFF804020 shifts to 0x7FC02010 and becomes 0x7F402010.
        if (half)
            color = (color >> 1) & 0x7F7F7F7Fu;
        const GrVec3 wide = GrVecScale(side, m_params.halfWidth);
        // Each end is a single vertex on the texture's centre line, so the ribbon tapers to a
        // point there; inner points get one vertex on each edge.
        put(s, color, u0, 0.5f);
        for (u32 i = 1; i <= n; ++i) {
            const float* p = &bolt.points[2 * i];
            GrVec3 q = GrVecAdd(s, GrVecScale(u, len * (float)i / segments));
            // Offsets are fractions of the bolt's length, so long and short bolts look equally
            // jagged.
            q = GrVecAdd(q, GrVecScale(GrVecAdd(GrVecScale(n2, p[0]), GrVecScale(n1, p[1])), len));
            const float tu = u0 + (float)i * du;
            put(GrVecAdd(q, wide), color, tu, 0);
            put(GrVecSub(q, wide), color, tu, 1);
        }
        put(e, color, u0 + segments * du, 0.5f);
    }
    ASSERTMSG(out == static_cast<EffectVertex*>(vertices) + vertexCount, "pv == (Vertex *)vertices + vertexCount");

    u16* pi = indices;
    for (u32 bolt = 0; bolt < m_bolts.size(); ++bolt) {
        // Vertex 0 of a bolt is its start, 1 + 2 j and 2 + 2 j are the edges of inner point j + 1,
        // and 2 n + 1 is its end. This must follow the order in which the loop above writes them.
        const u32 b = bolt * (2 * n + 2);
        auto tri = [&pi](u32 a, u32 c, u32 d) {
            *pi++ = (u16)a;
            *pi++ = (u16)c;
            *pi++ = (u16)d;
        };
        tri(b, b + 2, b + 1);
        // Written as j + 2 <= n so that nothing is subtracted from the unsigned n; with n = 1 the
        // two end triangles are the whole bolt.
        for (u32 j = 0; j + 2 <= n; ++j) {
            const u32 w = b + 1 + 2 * j;
            tri(w, w + 1, w + 2);
            tri(w + 1, w + 3, w + 2);
        }
        tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
    }
    ASSERTMSG(pi == indices + indexCount, "pi == indices + indexCount");
}

}  // namespace IGrLightning

HGrLightning GrLightningCreate(u32 transformIndex, const float boltLifetime[2], float flickerRate, u32 numSegments,
                               float scrollRate, float textureLength, float halfWidth, float jitter, u32 flags) {
    const char* what = "GrLightningCreate";
    if (!numSegments || numSegments > GR_LIGHTNING_MAX_SEGMENTS) {
        LogMsg(2, "%s: %u segments; refused.\n", what, numSegments);
        return nullptr;
    }
    if (!CheckRange(what, {boltLifetime[0], boltLifetime[1]}))
        return nullptr;
    const float values[] = {flickerRate, scrollRate, textureLength, halfWidth, jitter};
    for (float f : values)
        if (!std::isfinite(f)) {
            LogMsg(2, "%s: a parameter is not finite; refused.\n", what);
            return nullptr;
        }
    Params p;
    // Both limits are cut by the same maximum, so the minimum cannot end up above the maximum.
    p.lifetimeMin = std::min(boltLifetime[0], GR_EFFECT_MAX_LIFETIME);
    p.lifetimeMax = std::min(boltLifetime[1], GR_EFFECT_MAX_LIFETIME);
    // Unknown flag bits are dropped here.
    p.flags = flags & GR_LIGHTNING_RANDOM_PHASE;
    p.flickerRate = flickerRate;
    p.numSegments = numSegments;
    p.scrollRate = scrollRate;
    p.textureLength = textureLength;
    p.halfWidth = halfWidth;
    p.jitter = jitter;
    CIGrLightning* l = new CIGrLightning(transformIndex, p);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrLightning>(l, "HGrLightning", GR_GEOSET_KEY);
}

u32 GrLightningAddSource(HGrLightning lightning, u32 shape, float period, GrRange spread, const GrVec3& position,
                         u32 targetMask) {
    CIGrLightning* l = LightningFromHandle(lightning);
    if (!CheckShape("GrLightningAddSource", shape) || !CheckRange("GrLightningAddSource", spread))
        return GR_LIGHTNING_NO_INDEX;
    Source s;
    s.position = position;
    s.shape = shape;
    s.spread = GrRangeStore(spread);
    s.period = SourcePeriod(period);
    // Sources added together do not fire in step.
    s.timer = s.period * (float)GrRand() / 32767.0f;
    s.targetMask = targetMask;
    l->m_sources.push_back(s);
    // The index doubles as the source's bit number in the sourceMask of GrLightningUpdate.
    return (u32)l->m_sources.size() - 1;
}

u32 GrLightningAddTarget(HGrLightning lightning, u32 shape, GrRange spread, const GrVec3& position) {
    CIGrLightning* l = LightningFromHandle(lightning);
    // A target is chosen by its bit in a 32-bit mask, so a further one could not be named.
    if (l->m_targets.size() >= GR_LIGHTNING_MAX_TARGETS) {
        LogMsg(2, "GrLightningAddTarget: a target beyond the %u of a mask; refused.\n", GR_LIGHTNING_MAX_TARGETS);
        return GR_LIGHTNING_NO_INDEX;
    }
    if (!CheckShape("GrLightningAddTarget", shape) || !CheckRange("GrLightningAddTarget", spread))
        return GR_LIGHTNING_NO_INDEX;
    l->m_targets.push_back({position, shape, GrRangeStore(spread)});
    return (u32)l->m_targets.size() - 1;
}

bool GrLightningSetSource(HGrLightning lightning, u32 index, u32 shape, float period, GrRange spread,
                          const GrVec3& position, u32 targetMask) {
    CIGrLightning* l = LightningFromHandle(lightning);
    if (index >= l->m_sources.size()) {
        LogMsg(2, "GrLightningSetSource: no source %u; refused.\n", index);
        return false;
    }
    // All checks come before the first write, so a refused call leaves the source as it was. The
    // timer is not touched, so a change of period does not restart the wait.
    if (!CheckShape("GrLightningSetSource", shape) || !CheckRange("GrLightningSetSource", spread))
        return false;
    Source& s = l->m_sources[index];
    s.shape = shape;
    s.period = SourcePeriod(period);
    s.spread = GrRangeStore(spread);
    s.targetMask = targetMask;
    // Live bolts are shifted by the difference rather than placed anew, which keeps their scatter
    // within the spread. It must be taken before the position is overwritten; a new shape or
    // spread shows only in later bolts.
    const GrVec3 move = GrVecSub(position, s.position);
    for (Bolt& b : l->m_bolts)
        if (b.source == index)
            b.start = GrVecAdd(b.start, move);
    s.position = position;
    return true;
}

bool GrLightningSetTarget(HGrLightning lightning, u32 index, u32 shape, GrRange spread, const GrVec3& position) {
    CIGrLightning* l = LightningFromHandle(lightning);
    if (index >= l->m_targets.size()) {
        LogMsg(2, "GrLightningSetTarget: no target %u; refused.\n", index);
        return false;
    }
    if (!CheckShape("GrLightningSetTarget", shape) || !CheckRange("GrLightningSetTarget", spread))
        return false;
    EndPoint& t = l->m_targets[index];
    t.shape = shape;
    t.spread = GrRangeStore(spread);
    // As for sources: the shift needs the old position, so that is replaced last.
    const GrVec3 move = GrVecSub(position, t.position);
    for (Bolt& b : l->m_bolts)
        if (b.target == index)
            b.end = GrVecAdd(b.end, move);
    t.position = position;
    return true;
}

bool GrLightningSetColorRamp(HGrLightning lightning, u32 keyCount, const float* times, const u32* colors) {
    CIGrLightning* l = LightningFromHandle(lightning);
    if (!IGrCloud::CheckRampKeys("GrLightningSetColorRamp", keyCount, times, colors))
        return false;
    const float longest = l->m_params.lifetimeMax;
    // One sample for each sixtieth of a second of the longest life, plus one for the start, capped
    // below. A life of 0.1 s gives 7 samples at a rate of 60; one of 1 s would need 61 and gets 16
    // at a rate of 15.
    const double n = longest > 0 ? std::floor((double)longest * 60) + 1 : 1;
    if (keyCount < 2 || n < 2) {
        l->m_colorRamp.assign(1, colors[0]);
        // A rate of 0 maps every age to the only sample.
        l->m_rampRate = 0;
        return true;
    }
    const u32 samples = n > RAMP_MAX_SAMPLES ? RAMP_MAX_SAMPLES : (u32)n;
    l->m_rampRate = (float)(samples - 1) / longest;
    IGrCloud::FillRamp(&l->m_colorRamp, samples, l->m_rampRate, keyCount, times, colors, IGrCloud::LerpColor);
    return true;
}

bool GrLightningUpdate(HGrLightning lightning, float dt, u32 sourceMask, u32 targetMask) {
    CIGrLightning* l = LightningFromHandle(lightning);
    // Negative and undefined times stand still.
    const float t = dt > 0 ? std::min(dt, 1.0f) : 0.0f;
    // Drops bits without a source: three sources leave the mask 7. With 32 the mask is already
    // exact, and shifting by 32 would be undefined.
    if (l->m_sources.size() < 32)
        sourceMask &= (1u << l->m_sources.size()) - 1;
    if (l->m_targets.size() < 32)
        targetMask &= (1u << l->m_targets.size()) - 1;

    constexpr float inf = std::numeric_limits<float>::infinity();
    GrVec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    auto extend = [&](const GrVec3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    };
    // Survivors are moved down in place and keep their order; a dead bolt first hands its points
    // to the free list for Birth.
    size_t kept = 0;
    for (size_t i = 0; i < l->m_bolts.size(); ++i) {
        Bolt& b = l->m_bolts[i];
        b.age += t;
        if (b.age > b.lifetime) {
            l->m_freePoints.push_back(std::move(b.points));
            continue;
        }
        extend(b.start);
        extend(b.end);
        // Skips moving a bolt onto itself, which could lose its points.
        if (kept != i)
            l->m_bolts[kept] = std::move(b);
        ++kept;
    }
    l->m_bolts.resize(kept);
    // With no survivors lo and hi are still infinite, so the old bounds stay.
    if (kept)
        l->UpdateBounds(lo, hi);

    l->m_flickerTimer -= t;
    // The timer restarts at a full interval, so a long step causes one reshape and not several.
    // Bolts born below were just shaped and miss it.
    if (l->m_flickerTimer <= 0 && l->m_params.flickerRate > 0) {
        l->m_flickerOffset = (float)GrRand() * UNIT_STEP - 1;
        l->m_flickerTimer = 1.0f / l->m_params.flickerRate;
        for (Bolt& b : l->m_bolts)
            l->Shape(b);
    }

    // Runs from the highest source to the lowest, so when room for bolts is short the higher
    // indices take it first. The timers of disabled sources stand still.
    for (u32 mask = sourceMask; mask;) {
        const u32 i = 31 - (u32)std::countl_zero(mask);
        mask &= ~(1u << i);
        Source& s = l->m_sources[i];
        s.timer += t;
        if (!(s.timer > s.period))
            continue;
        // A birth each time the timer passes a period. A long step makes more births than the
        // effect holds bolts (the rest strike nothing), and one large against the period leaves
        // a timer from which subtracting the period changes nothing: the births are counted,
        // at most the bolts' limit of them made, and the timer keeps what is left of a period.
        const float periods = std::ceil(s.timer / s.period) - 1;
        s.timer -= periods * s.period;
        // Rounding can leave the remainder outside the period; the wait then starts afresh.
        if (!(s.timer >= 0 && s.timer <= s.period))
            s.timer = 0;
        // Compared as floats first, since a huge count would not fit the conversion to u32.
        const u32 births = periods < (float)l->MaxBolts() ? (u32)periods : l->MaxBolts();
        for (u32 b = 0; b < births; ++b)
            l->Birth(i, targetMask);
    }
    // False only says that no bolt lives now; a source may still fire in a later update.
    return !l->m_bolts.empty();
}

u32 GrLightningGetBoltCount(HGrLightning lightning) {
    return (u32)LightningFromHandle(lightning)->m_bolts.size();
}

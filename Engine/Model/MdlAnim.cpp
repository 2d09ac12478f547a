// The model clock and the update of an instance: the detail level by distance, the placement,
// the sequences' advance, the opacity fade-in, the pose of the bones (single, blended and
// overlaid), lights and action points carried by bones, the texture-transform tracks, linked
// children and the queueing of graphics models; with the key arithmetic the tracks share.
#include "Engine/Model/MdlAnim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>
#include <emmintrin.h>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEvents.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"

namespace {

i32 s_modelClock = 0;
i32 s_cacheTimer = 0;
// The bone transforms of the pose under way, handed to the graphics models in one call.
std::vector<CGrMatrix> s_poseTransforms;

constexpr i32 MODEL_CACHE_PURGE_TICKS = 1000000;

// Model ticks in a span of seconds, held to what a tick count can hold: a caller's clock may hand
// any span (a stalled frame, a clock that jumped), and one beyond about six hours, or not a number,
// must not become an undefined conversion.
i32 TicksOf(float seconds) {
    const float ticks = seconds * (float)MODEL_TICKS_PER_SECOND;
    if (!(ticks == ticks))
        return 0;
    if (ticks >= 2147483520.0f)
        return INT32_MAX;
    if (ticks <= -2147483648.0f)
        return INT32_MIN;
    return (i32)ticks;
}
constexpr i32 MODEL_FADE_IN_TICKS = 40000;
constexpr u32 MODEL_INST_ALWAYS_ANIMATE = 0x40000;
constexpr u32 MODEL_INST_CHANGING = 0x3FFFFFF;  // results above this are still changing
constexpr u32 MODEL_INST_FINISHING = 0x100000;
constexpr u32 MODEL_INST_UPDATE_ALONE = 0x8000;
constexpr u32 MODEL_INST_SHOW_HIDDEN = 0x200000;
constexpr u32 MODEL_INST_POSE_EFFECT_MODEL = 0x400;

// Bone flags.
constexpr u32 BONE_UNWIND = 0xFF;
constexpr u32 BONE_LIGHT = 0x4000000;
constexpr u32 BONE_NO_TRANSFORM = 0x10000000;
constexpr u32 BONE_BILLBOARD = 0x40000000;
constexpr u32 BONE_UPRIGHT = 0x80000000;

// The levels of the world-transform stack a skeleton may use at once.
constexpr u32 MODEL_MAX_BONE_DEPTH = GR_TRANSFORM_PUSH_COUNT - 6;

// Texture-transform animation flags.
constexpr u32 TEX_ANIM_CLOCK = 0x8000000;
constexpr u32 TEX_ANIM_PROJECTED = 0x20000000;

float F32(const u8* p) {
    return std::bit_cast<float>(LoadLe32(p));
}

typedef float PoseColumn __attribute__((vector_size(16)));

// Key values: three floats (lane 3 zero) or a quaternion, as the file stores them.
static_assert(std::endian::native == std::endian::little, "key values are read in place");
inline PoseColumn KeyValue3(const u8* p) {
    u32 z;
    memcpy(&z, p + 8, 4);
    const __m128i xy = _mm_loadl_epi64((const __m128i*)p);
    return (PoseColumn)_mm_movelh_ps(_mm_castsi128_ps(xy), _mm_castsi128_ps(_mm_cvtsi32_si128((int)z)));
}
inline PoseColumn KeyValue4(const u8* p) {
    return (PoseColumn)_mm_loadu_ps((const float*)p);
}

// A bone: its head (pivot, flags) and its three tracks.
struct Bone {
    PoseColumn pivot;  // lane 3 zero
    u32 flags;
    ModelKeys pos, rot, scale;
};

Bone BoneOf(const CModelSkeleton* s, u32 i) {
    Bone b;
    const u8* head = s->m_bones.bytes.data() + 16 * (size_t)i;
    b.pivot = KeyValue3(head);
    b.flags = LoadLe32(head + 12);
    const u8* p = s->m_bones.Rec(i);
    const u32 np = LoadLe16(p), nr = LoadLe16(p + 2), ns = LoadLe16(p + 4);
    p += 6;
    b.pos = {p, p + 4 * (size_t)np, np, 12};
    p += 16 * (size_t)np;
    b.rot = {p, p + 4 * (size_t)nr, nr, 16};
    p += 20 * (size_t)nr;
    b.scale = {p, p + 4 * (size_t)ns, ns, 12};
    return b;
}

// The texture-transform animation k: base offset, flags, and the offset and scale tracks.
struct TexAnim {
    float base[3];
    u32 flags;
    ModelKeys offset, scale;
};
TexAnim TexAnimOf(const CModelSkeleton* s, u32 k) {
    TexAnim t;
    const u8* head = s->m_texAnims.bytes.data() + 20 * (size_t)k;
    for (u32 c = 0; c < 3; ++c)
        t.base[c] = F32(head + 4 * c);
    t.flags = LoadLe32(head + 12);
    const u8* p = s->m_texAnims.Rec(k);
    const u32 a = LoadLe16(p), b = LoadLe16(p + 2);
    p += 4;
    t.offset = {p, p + 4 * (size_t)a, a, 12};
    p += 16 * (size_t)a;
    t.scale = {p, p + 4 * (size_t)b, b, 12};
    return t;
}

bool Ascending(const ModelKeys& k) {
    for (u32 i = 1; i < k.count; ++i)
        if (k.Time(i) < k.Time(i - 1))
            return false;
    return true;
}

void LogSkeleton(const CModelSkeleton* s, const char* what) {
    char16_t name[300];
    MdlPrintableName(s->m_name.c_str(), name, 300);
    LogMsg(2, "Model %S: %s; drawn as the placeholder", name, what);
}

const CModelSkeleton* SequenceSkeleton(const CModel* m, const ModelSequence* seq) {
    const CModelSkeleton* own = m->m_skel;
    if (!seq || !seq->lineageIndex || seq->lineageIndex > own->m_lineage.size())
        return own;
    const CModelSkeleton* s = own->m_lineage[seq->lineageIndex - 1];
    // A lineage skeleton poses the model's bones only when it has as many.
    return s && s->m_boneCount >= own->m_boneCount ? s : own;
}

// ---- Poses --------------------------------------------------------------------------------------
//
// The bones are composed on a stack of the pose's own rather than on the world transform: each
// step below is the world transform's operation (GrTransformRestore, GrTransformMultiply,
// GrTransformTranslate, GrTransformScale, GrTransformRemove) with the same products and sums in
// the same order, so the results are the transform stack's, without its bookkeeping, inverse
// rows and checks per call. The matrices are held by columns in vector registers, so that every
// step works on whole columns and nothing goes through memory in pieces of another width. Lights
// and action points, which work on the world transform, find the bone's matrix loaded there.

struct PoseMatrix {
    PoseColumn c[4];  // the x, y and z columns and the translation; lane 3 unused
    u32 flags;
};

PoseMatrix PoseFrom(const CGrMatrix& m) {
    PoseMatrix p;
    for (int j = 0; j < 4; ++j)
        p.c[j] = PoseColumn{m.m[0][j], m.m[1][j], m.m[2][j], 0.0f};
    p.flags = m.flags;
    return p;
}

inline void PoseTo(const PoseMatrix& p, CGrMatrix* m) {
    __m128 r0 = (__m128)p.c[0], r1 = (__m128)p.c[1], r2 = (__m128)p.c[2], r3 = (__m128)p.c[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(m->m[0], r0);
    _mm_storeu_ps(m->m[1], r1);
    _mm_storeu_ps(m->m[2], r2);
    m->flags = p.flags;
}

// p = p x rows (three rows of x, y, z, translation), as CGrMatrix::MultiplyRows.
inline void PoseMultiply(PoseMatrix* p, const float rows[3][4], u32 flags) {
    const PoseColumn c0 = p->c[0], c1 = p->c[1], c2 = p->c[2];
    for (int j = 0; j < 3; ++j)
        p->c[j] = c0 * rows[0][j] + c1 * rows[1][j] + c2 * rows[2][j];
    p->c[3] = c0 * rows[0][3] + c1 * rows[1][3] + c2 * rows[2][3] + p->c[3];
    p->flags |= flags;
}

// p = p x T(t), as CGrMatrix::Translate.
inline void PoseTranslate(PoseMatrix* p, PoseColumn t) {
    p->c[3] = p->c[3] + (p->c[0] * t[0] + p->c[1] * t[1] + p->c[2] * t[2]);
}

// p = p x S(s): a product with the diagonal rows, whose zero terms add nothing.
inline void PoseScale(PoseMatrix* p, PoseColumn s) {
    for (int j = 0; j < 3; ++j)
        p->c[j] *= s[j];
    const float dxy = s[0] - s[1], dyz = s[1] - s[2];
    p->flags |= GR_MATRIX_SCALE;
    if (!(dxy * dxy + dyz * dyz < 0.0001f))
        p->flags |= GR_MATRIX_NON_UNIFORM_SCALE;
}

// The sum of the four lanes, in the order of a written-out x + y + z + w.
inline float PoseSum(PoseColumn v) {
    return ((v[0] + v[1]) + v[2]) + v[3];
}

// ModelNLerp on whole quaternions: the lanes' products and sums are the written-out ones.
inline PoseColumn PoseNLerp(PoseColumn a, PoseColumn b, float f) {
    const float fb = PoseSum(a * b) < 0.0f ? -f : f;
    const PoseColumn q = a * (1.0f - f) + b * fb;
    const float l = PoseSum(q * q);
    float s;
    if (l >= 0.9f && l <= 1.1f) {
        const float k = 3.0f - l;
        s = k * (12.0f - l * k * k) * 0.0625f;
    } else {
        s = l > 0.0f ? 1.0f / std::sqrt(l) : 0.0f;
    }
    return q * s;
}

// One bone's local steps: translation (pivot included) with or without a rotation, billboard,
// scale.
inline void PlaceBone(PoseMatrix* m, PoseColumn position, const PoseColumn* rotation, const PoseColumn* scale,
                      u32 flags) {
    if (rotation) {
        const float q[4] = {(*rotation)[0], (*rotation)[1], (*rotation)[2], (*rotation)[3]};
        const float t[3] = {position[0], position[1], position[2]};
        float rows[3][4];
        ModelQuaternionRows(q, t, rows);
        PoseMultiply(m, rows, GR_MATRIX_ROTATION);
    } else {
        PoseTranslate(m, position);
    }
    if (flags & (BONE_BILLBOARD | BONE_UPRIGHT)) [[unlikely]] {
        CGrMatrix rows;
        PoseTo(*m, &rows);
        rows.Remove(GR_MATRIX_REMOVE_ROTATION);
        *m = PoseFrom(rows);
        const ModelView* view = ModelViewCurrent();
        PoseMultiply(m, (flags & BONE_UPRIGHT) ? view->upright : view->facing, GR_MATRIX_ROTATION);
    }
    // A scale is applied as it stands: a file's zero or negative key mirrors or flattens the
    // bone rather than stopping the program.
    if (scale)
        PoseScale(m, *scale);
}

// The key interval of one tick, kept while one bone record's tracks are sampled at that tick.
// A bone's tracks often share their key times, and the interval that holds a tick in ascending
// times is unique: a track of the same count whose times around the tick are the same (and
// whose first key lies before it) has that interval and fraction, without a search or a
// division of its own.
struct KeySpan {
    u32 count = 0;  // 0: none kept
    u32 lo = 0;
    i32 t0 = 0, t1 = 0;
    float f = 0;
};

// Tracks up to this many keys find a tick's interval by counting rather than halving.
constexpr u32 KEY_COUNTED_SEARCH = 16;

// ModelKeyFraction. Between the first and the last key the interval is the last key at or before
// the tick and its successor; the times ascend, so on a short track that key is found by
// counting the inner keys at or before the tick, without the halving's branches, which follow
// the tick and the times and are seldom predicted.
inline float KeyFraction(const ModelKeys& k, i32 t, u32* lo) {
    const u32 n = k.count;
    if (n > KEY_COUNTED_SEARCH || t <= k.Time(0) || t >= k.Time(n - 1))
        return ModelKeyFraction(k, t, lo);
    u32 l = 0;
    for (u32 i = 1; i < n - 1; ++i)
        l += k.Time(i) <= t;
    *lo = l;
    return (float)((i64)t - k.Time(l)) / (float)((i64)k.Time(l + 1) - k.Time(l));
}

inline float SpanFraction(const ModelKeys& k, i32 t, KeySpan* span, u32* lo) {
    if (span->count == k.count && k.Time(span->lo) == span->t0 && k.Time(span->lo + 1) == span->t1 &&
        t > k.Time(0)) {
        *lo = span->lo;
        return span->f;
    }
    const float f = KeyFraction(k, t, lo);
    if (t > k.Time(0) && t < k.Time(k.count - 1))
        *span = {k.count, *lo, k.Time(*lo), k.Time(*lo + 1), f};
    return f;
}

// ModelKeyVector and ModelKeyRotation over a kept interval, on whole columns.
inline bool SpanVector(const ModelKeys& k, i32 t, KeySpan* span, PoseColumn* out) {
    if (!k.count)
        return false;
    if (k.count == 1) {
        *out = KeyValue3(k.values);
        return true;
    }
    u32 lo;
    const float f = SpanFraction(k, t, span, &lo);
    const PoseColumn a = KeyValue3(k.values + 12 * (size_t)lo), b = KeyValue3(k.values + 12 * (size_t)lo + 12);
    *out = a + f * (b - a);
    return true;
}

inline bool SpanRotation(const ModelKeys& k, i32 t, KeySpan* span, PoseColumn* out) {
    if (!k.count)
        return false;
    if (k.count == 1) {
        *out = KeyValue4(k.values);
        return true;
    }
    u32 lo;
    const float f = SpanFraction(k, t, span, &lo);
    *out = PoseNLerp(KeyValue4(k.values + 16 * (size_t)lo), KeyValue4(k.values + 16 * (size_t)lo + 16), f);
    return true;
}


// A bone's local pose as its keys give it: position (pivot included), rotation and scale, each
// present or not, with the bone's pivot and flags.
struct BoneSample {
    PoseColumn pos, q, s, pivot;
    u32 flags;
    bool rot, scale;
};

// The bones' samples of the pose under way.
std::vector<BoneSample> s_poseSamples;

// The two samplings are flattened: the key lookups, samples and NLerp they call are inlined
// into them.
[[gnu::flatten]] inline void SampleSingle(const Bone& a, i32 t, BoneSample* out) {
    KeySpan span;
    PoseColumn pos = {0, 0, 0, 0};
    out->q = PoseColumn{0, 0, 0, 1};
    out->s = PoseColumn{1, 1, 1, 1};
    SpanVector(a.pos, t, &span, &pos);
    out->pos = pos + a.pivot;
    out->rot = SpanRotation(a.rot, t, &span, &out->q);
    out->scale = SpanVector(a.scale, t, &span, &out->s);
}

// The mix of bone record a at ta and b at tb, weight w on b; the pivot is a's.
[[gnu::flatten]] inline void SampleBlended(const Bone& a, i32 ta, const Bone& b, i32 tb, float w, BoneSample* out) {
    KeySpan spanA, spanB;
    PoseColumn pa = {0, 0, 0, 0}, pb = {0, 0, 0, 0};
    SpanVector(a.pos, ta, &spanA, &pa);
    SpanVector(b.pos, tb, &spanB, &pb);
    out->pos = a.pivot + (1.0f - w) * pa + w * pb;
    PoseColumn qa = {0, 0, 0, 1}, qb = {0, 0, 0, 1};
    const bool ra = SpanRotation(a.rot, ta, &spanA, &qa);
    const bool rb = SpanRotation(b.rot, tb, &spanB, &qb);
    out->rot = ra || rb;
    out->q = out->rot ? PoseNLerp(qa, qb, w) : PoseColumn{0, 0, 0, 1};
    PoseColumn sa = {1, 1, 1, 1}, sb = {1, 1, 1, 1};
    const bool xa = SpanVector(a.scale, ta, &spanA, &sa);
    const bool xb = SpanVector(b.scale, tb, &spanB, &sb);
    out->s = w * sb + (1.0f - w) * sa;
    out->scale = xa || xb;
}

inline void PlaceSample(PoseMatrix* m, const BoneSample& x) {
    PlaceBone(m, x.pos, x.rot ? &x.q : nullptr, x.scale ? &x.s : nullptr, x.flags);
}

// One overlay entry's pose of bone i, out of the bones' loop.
[[gnu::noinline]] PoseMatrix OverlayPose(const CModel* m, PoseMatrix top, const Bone& a, i32 ta,
                                         const ModelSeqOverlay& o, u32 i) {
    BoneSample x;
    SampleBlended(a, ta, BoneOf(SequenceSkeleton(m, o.state.seq), i), o.state.tick, o.weight, &x);
    x.flags = a.flags;
    PlaceSample(&top, x);
    return top;
}

GrVec3 ThroughWorld(const float p[3], bool vector) {
    GrVec3 v{p[0], p[1], p[2]};
    if (vector)
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, &v);
    else
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &v);
    return v;
}

// The emitters the pose has handed their transforms so far: the running counters of the cloud
// emitters and streak emitters, which hang on the action points in order.
struct EmitterPass {
    u32 cloud = 0, streak = 0;
};

// The action point's emitters. A cloud emitter's transform is the point's, relative to the
// transform it lives under: the main graphics model's transform 0 as stored at this moment
// (transform0 when this pose has already stored it, the placement otherwise), or for a cloud
// without a bone the identity slot. A streak emitter's edge velocities turn with the bone.
void PlaceEmitters(CModel* m, u32 index, const float offset[3], EmitterPass* pass, const CGrMatrix* transform0) {
    const CModelGeometry* g = m->m_geom;
    for (; pass->cloud < g->m_emitterCount; ++pass->cloud) {
        const u32 e = pass->cloud;
        if (LoadLe32(g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * e + MDL_EMITTER_POINT_AT) != index)
            break;
        const u32 cloud = g->m_emitterCloud[e];
        const bool boneless = (i32)LoadLe32(g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * cloud + 4) < 0;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{offset[0], offset[1], offset[2]});
        GrTransformPush(GR_TRANSFORM_WORLD);
        if (!boneless && transform0)
            GrTransformLoadMatrix(GR_TRANSFORM_WORLD, *transform0);
        else
            GrModelLoadTransform(m->m_grModel, boneless ? g->m_transformSlotCount : 0);
        GrTransformPopInvert(GR_TRANSFORM_WORLD);
        if (m->m_iClouds[cloud].cloud)
            GrCloudSetEmitterTransform(m->m_iClouds[cloud].cloud, g->m_emitterIndexInCloud[e]);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    for (; pass->streak < g->m_streakCount; ++pass->streak) {
        const u8* r = g->m_streakEmitters.data() + (size_t)MDL_STREAK_EMITTER_BYTES * pass->streak;
        if (LoadLe32(r + MDL_STREAK_EMITTER_POINT_A_AT) != index)
            break;
        GrVec3 v[2];
        for (u32 k = 0; k < 2; ++k)
            v[k] = {F32(r + MDL_STREAK_EMITTER_VECTORS_AT + 12 * k), F32(r + MDL_STREAK_EMITTER_VECTORS_AT + 12 * k + 4),
                    F32(r + MDL_STREAK_EMITTER_VECTORS_AT + 12 * k + 8)};
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, v);
        ModelStreakState& state = m->m_streakStates[pass->streak];
        for (u32 k = 0; k < 2; ++k) {
            state.vectors[k][0] = v[k].x;
            state.vectors[k][1] = v[k].y;
            state.vectors[k][2] = v[k].z;
        }
    }
}

void PlaceActionPoint(CModel* m, u32 index, EmitterPass* emitters, const CGrMatrix* transform0) {
    const u8* rec = m->m_skel->m_actionPoints.data() + 24 * (size_t)index;
    const float offset[3] = {F32(rec + 4), F32(rec + 8), F32(rec + 12)};
    ModelActionPoint& point = m->m_actionPoints[index];
    if (point.children) {
        for (CModel* child : *point.children) {
            if (child->m_flags & MODEL_INST_UPDATE_ALONE) {
                const GrVec3 p = ThroughWorld(offset, false);
                const float f[3] = {0, 1, 0}, u[3] = {0, 0, -1};
                const GrVec3 fw = ThroughWorld(f, true), up = ThroughWorld(u, true);
                child->m_place.position = {p.x, p.y, p.z};
                child->m_place.forward = {fw.x, fw.y, fw.z};
                child->m_place.up = {up.x, up.y, up.z};
                child->m_flags |= 0x4020000;
                const float cp[3] = {p.x, p.y, p.z}, cf[3] = {fw.x, fw.y, fw.z}, cu[3] = {up.x, up.y, up.z};
                ImpostorSetPlacement(child->m_impostorId, cp, cf, cu);
            } else {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{offset[0], offset[1], offset[2]});
                if (child->m_grModel)
                    GrModelSetTransform(child->m_grModel, 0);
                GrTransformPop(GR_TRANSFORM_WORLD);
                child->m_place.position = {offset[0], offset[1], offset[2]};
            }
        }
    }
    const GrVec3 p = ThroughWorld(offset, false);
    point.position[0] = p.x;
    point.position[1] = p.y;
    point.position[2] = p.z;
    PlaceEmitters(m, index, offset, emitters, transform0);
    const float y[3] = {0, 1, 0};
    const GrVec3 d = ThroughWorld(y, true);
    point.direction[0] = d.x;
    point.direction[1] = d.y;
    point.direction[2] = d.z;
}

void PlaceLight(CModel* m, u32 index) {
    const u8* rec = m->m_geom->m_lights.Rec(index);
    const float v[3] = {F32(rec + 16), F32(rec + 20), F32(rec + 24)};
    HGrLight light = m->m_iLights[index];
    if (!light)
        return;
    // The build made type 1 directional and every other type positioned.
    if (rec[0] == MDL_LIGHT_TYPE_DIRECTIONAL)
        GrLightSetDirection(light, ThroughWorld(v, true), false);
    else
        GrLightSetPosition(light, ThroughWorld(v, false), false);
}

void TextureTracks(CModel* m, float w) {
    const CModelSkeleton* s = m->m_skel;
    for (u32 k = 0; k < s->m_texAnims.count; ++k) {
        const TexAnim t = TexAnimOf(s, k);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        i32 a = m->m_seq.tick;
        const bool clock = (t.flags & TEX_ANIM_CLOCK) != 0;
        if (clock) {
            const i32 lastA = t.offset.count ? t.offset.Time(t.offset.count - 1) : 0;
            const i32 lastB = t.scale.count ? t.scale.Time(t.scale.count - 1) : 0;
            const i32 period = lastA > lastB ? lastA : lastB;
            a = period > 0 ? (i32)(((i64)s_modelClock % period + period) % period) : 0;
        }
        float offset[3] = {t.base[0], t.base[1], t.base[2]}, scale[3] = {1, 1, 1};
        bool scaled = false;
        if (w != 0.0f && !clock) {
            float ka[3] = {0, 0, 0}, kb[3] = {0, 0, 0};
            if (ModelKeyVector(t.offset, a, 3, ka) && ModelKeyVector(t.offset, m->m_seqBlend.tick, 3, kb))
                for (u32 c = 0; c < 3; ++c)
                    offset[c] = t.base[c] + w * kb[c] + (1.0f - w) * ka[c];
            float sa[3], sb[3];
            if (ModelKeyVector(t.scale, a, 3, sa) && ModelKeyVector(t.scale, m->m_seqBlend.tick, 3, sb)) {
                for (u32 c = 0; c < 3; ++c)
                    scale[c] = w * sb[c] + (1.0f - w) * sa[c];
                scaled = true;
            }
        } else {
            float key[3];
            if (ModelKeyVector(t.offset, a, 3, key))
                for (u32 c = 0; c < 3; ++c)
                    offset[c] += key[c];
            scaled = ModelKeyVector(t.scale, a, 3, scale);
        }
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{offset[0], offset[1], offset[2]});
        if (scaled)
            GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{scale[0], scale[1], scale[2]});
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-0.5f, -0.5f, 0.0f});
        if (t.flags & TEX_ANIM_PROJECTED) {
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 0.0f});
            GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, -0.5f, 1.0f});
        }
        GrModelSetTextureTransform(m->m_grModel, k);
    }
}

void Pose(CModel* m, float w) {
    const CModelSkeleton* own = m->m_skel;
    const CModelSkeleton* sa = SequenceSkeleton(m, m->m_seq.seq);
    const CModelSkeleton* sb = w != 0.0f ? SequenceSkeleton(m, m->m_seqBlend.seq) : nullptr;
    const i32 a = m->m_seq.tick, b = m->m_seqBlend.tick;
    const u32 slots = m->m_geom->m_transformSlotCount;
    const CGrMatrix start = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // levels[k] holds the matrix the k-th open push saved (level 0: the placement the update
    // loaded) and levels[depth + 1] the current bone's: a bone is composed from its parent's
    // level straight into the level above it, so pushing and unwinding copy nothing.
    PoseMatrix levels[MODEL_MAX_BONE_DEPTH + 2];
    levels[0] = PoseFrom(start);
    levels[1] = levels[0];
    u32 depth = 0;
    bool worldLoaded = false;
    if (s_poseTransforms.size() < slots)
        s_poseTransforms.resize(slots);
    CGrMatrix* stored = s_poseTransforms.data();
    // The bones' keys are sampled first, apart from the composition: no bone's samples wait on
    // another bone's matrix, so the searches, divisions and square roots of neighbouring bones
    // overlap. A bone with overlay entries is sampled in turn as the loop below composes it.
    const u32 bones = own->m_boneCount;
    if (s_poseSamples.size() < bones)
        s_poseSamples.resize(bones);
    BoneSample* samples = s_poseSamples.data();
    for (u32 i = 0, overlay = 0; i < bones; ++i) {
        const Bone boneA = BoneOf(sa, i);
        samples[i].pivot = boneA.pivot;
        samples[i].flags = boneA.flags;
        if (overlay < m->m_overlays.size() && m->m_overlays[overlay].bone == i) {
            while (overlay < m->m_overlays.size() && m->m_overlays[overlay].bone == i)
                ++overlay;
        } else if (sb) {
            // The sequences of one skeleton share its bone records.
            SampleBlended(boneA, a, sb == sa ? boneA : BoneOf(sb, i), b, w, &samples[i]);
        } else {
            SampleSingle(boneA, a, &samples[i]);
        }
    }
    size_t overlay = 0;
    u32 point = 0, light = 0, slot = 0;
    EmitterPass emitters;
    for (u32 i = 0; i < bones; ++i) {
        const BoneSample& bone = samples[i];
        // Push, then unwind: the build's skeleton checks keep both within the levels.
        const u32 unwind = bone.flags & BONE_UNWIND;
        ASSERT(unwind <= depth + 1 && depth + 1 - unwind <= MODEL_MAX_BONE_DEPTH);
        depth = depth + 1 - unwind;
        PoseMatrix top = levels[depth];
        if (overlay < m->m_overlays.size() && m->m_overlays[overlay].bone == i) {
            const Bone boneA = BoneOf(sa, i);
            for (; overlay < m->m_overlays.size() && m->m_overlays[overlay].bone == i; ++overlay)
                top = OverlayPose(m, top, boneA, a, m->m_overlays[overlay], i);
        } else {
            PlaceSample(&top, bone);
        }
        const bool carriesLight = (bone.flags & BONE_LIGHT) && light < m->m_iLights.size();
        const u32 points = (bone.flags >> 8) & 0x1F;
        if (carriesLight || (points && point < m->m_actionPoints.size())) [[unlikely]] {
            CGrMatrix world;
            PoseTo(top, &world);
            GrTransformLoadMatrix(GR_TRANSFORM_WORLD, world);
            worldLoaded = true;
            if (carriesLight)
                PlaceLight(m, light++);
            for (u32 n = points; n > 0 && point < m->m_actionPoints.size(); --n)
                PlaceActionPoint(m, point++, &emitters, slot && slots ? &stored[0] : nullptr);
        }
        PoseTranslate(&top, -bone.pivot);
        levels[depth + 1] = top;
        if (!(bone.flags & BONE_NO_TRANSFORM)) {
            if (slot < slots)
                PoseTo(top, &stored[slot]);
            ++slot;
        }
    }
    // The build refuses files whose bones leave emitters without their action points.
    ASSERTMSG(emitters.cloud == m->m_geom->m_emitterCount, "emitterIndex == m_geom->m_emitterCount");
    ASSERTMSG(emitters.streak == m->m_geom->m_streakCount, "streakEmitterIndex == m_geom->m_streakCount");
    // The bones' own unwinding and whatever a file left open end where the pose began.
    if (worldLoaded)
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, start);
    const u32 posed = slot < slots ? slot : slots;
    if (posed) {
        GrModelSetTransforms(m->m_grModel, 0, posed, stored);
        if ((m->m_flags & MODEL_INST_POSE_EFFECT_MODEL) && m->m_grEffectModel)
            GrModelSetTransforms(m->m_grEffectModel, 0, posed, stored);
    }
    TextureTracks(m, w);
}

// ---- The instance update ------------------------------------------------------------------------

void Queue(CModel* m, TArray<HGrModel>* list) {
    if (m->m_grModel && m->m_currentOpacity)
        list->Add(m->m_grModel);
    if (m->m_grEffectModel)
        list->Add(m->m_grEffectModel);
}

void QueueTree(CModel* m, TArray<HGrModel>* list) {
    Queue(m, list);
    if (!(m->m_flags & MODEL_INST_LOADED) || !m->m_linkCount)
        return;
    for (ModelActionPoint& p : m->m_actionPoints)
        if (p.visible && p.children)
            for (CModel* c : *p.children)
                QueueTree(c, list);
}

void Detail(CModel* m, u32* pass) {
    const CModelGeometry* g = m->m_geom;
    if (!(*pass & MODEL_PASS_KEEP_DETAIL) && (m->m_flags & MODEL_INST_LOADED)) {
        const ModelView* view = ModelViewCurrent();
        const float dx = m->m_place.position.x - view->position[0];
        const float dy = m->m_place.position.y - view->position[1];
        const float dz = m->m_place.position.z - view->position[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float* cyl = m->m_skel->m_cylinders[0];
        const float size = std::fmax(2.0f * cyl[0], cyl[1] - cyl[2]);
        const float v = size > 0.0f ? 72.0f / size * d2 : INFINITY;
        u32 level = v < 250000.0f ? 1 : v < 1562500.0f ? 2 : 4;
        if (ModelFullDetailCount() > 0 || (m->m_flags & 0x10))
            level = 1;
        if (level != (m->m_flags2 & 0x7) && m->m_grModel) {
            for (u32 i = 0; i < g->m_geoCount; ++i)
                if (g->m_geos.Rec(i)[2] & 0x1)
                    GrModelSetSubmodelVisible(m->m_grModel, i, level != 4);
            const u32 set = level == 1 ? 0 : level == 2 ? 1 : 2;
            std::vector<const void*> geosets(g->m_geoCount);
            for (u32 i = 0; i < g->m_geoCount; ++i)
                geosets[i] = g->m_geosets[(size_t)set * g->m_geoCount + i];
            if (g->m_geoCount)
                GrModelSetGeometries(m->m_grModel, g->m_geoCount, geosets.data());
            m->m_flags |= MODEL_INST_DIRTY;
            m->m_flags2 = (m->m_flags2 & ~0x7u) | level;
        }
    }
    if (!(m->m_flags & MODEL_INST_LOADED) || !m->m_grModel)
        return;
    if (m->m_flags & MODEL_INST_FINISHING)
        *pass |= MODEL_PASS_HIDE_MESHES;
    const bool hideClouds = (*pass & MODEL_PASS_HIDE_CLOUDS) != 0;
    if (hideClouds != ((m->m_flags2 & 0x40) != 0)) {
        for (u32 i = 0; i < g->m_cloudCount; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, g->m_geoCount + i, !hideClouds);
        m->m_flags2 ^= 0x40;
    }
    const bool hideMeshes = (*pass & MODEL_PASS_HIDE_MESHES) != 0;
    if (hideMeshes != ((m->m_flags2 & 0x80) != 0)) {
        for (u32 i = 0; i < g->m_geoCount; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, i, !hideMeshes);
        m->m_flags2 ^= 0x80;
    }
}

// The largest time the model's clouds and its children's still need; finish ends the emitters.
float EmitterTimeLeft(CModel* m, bool finish) {
    float left = 0.0f;
    if (finish)
        m->m_flags |= MODEL_INST_FINISHING;
    for (ModelCloudSlot& c : m->m_iClouds)
        if (c.cloud)
            left = std::fmax(left, GrCloudStop(c.cloud));
    for (ModelActionPoint& p : m->m_actionPoints)
        if (p.children)
            for (CModel* child : *p.children)
                left = std::fmax(left, EmitterTimeLeft(child, finish));
    return left;
}

void Opacity(CModel* m) {
    if (!(m->m_flags2 & 0x20)) {
        m->m_flags |= 0x20;
        if (ModelMaterialsReady(m)) {
            m->m_fadeStart = s_modelClock;
            m->m_flags2 |= 0x20;
        } else {
            m->m_flags2 |= 0x10;
        }
    }
    if (m->m_fadeStart && (m->m_flags2 & 0x10)) {
        const i64 e = (i64)s_modelClock - m->m_fadeStart;
        if ((i64)m->m_fadeStart + MODEL_FADE_IN_TICKS > s_modelClock) {
            const float x = 255.0f * ((float)m->m_targetOpacity / 255.0f) * ((float)e / (float)MODEL_FADE_IN_TICKS);
            ModelSetInstanceOpacity(m, x > 0.0f ? (u32)x : 0);
        } else {
            ModelSetInstanceOpacity(m, m->m_targetOpacity);
            m->m_flags2 &= ~0x10u;
        }
    } else if (m->m_targetOpacity != m->m_currentOpacity &&
               (!m->m_impostorId || ImpostorGetFade(m->m_impostorId) == -1)) {
        // A judged impostor sets the opacity of its cross-fade itself.
        ModelSetInstanceOpacity(m, m->m_targetOpacity);
    }
}

u32 UpdateInstance(CModel* m, i32 dt, TArray<HGrModel>* list, u32 pass);

u32 Evaluate(CModel* m, i32 dt, TArray<HGrModel>* list, u32 pass) {
    if (m->m_flags & MODEL_INST_SOUNDS)
        ModelUpdateSoundPositions(m);
    const bool built = (m->m_flags & MODEL_INST_LOADED) != 0;
    if (!built || !(m->m_flags & (MODEL_INST_DIRTY | MODEL_INST_ALWAYS_ANIMATE))) {
        if (list) {
            if (m->m_grModel)
                GrModelSetTransform(m->m_grModel, 0);
            Queue(m, list);
        }
        return m->m_flags;
    }
    if (list)
        m->m_flags &= ~MODEL_INST_DIRTY;
    const float w = ModelAdvanceSequences(m, dt);
    if ((m->m_flags & MODEL_INST_TRANSIENT) && !(m->m_flags & MODEL_INST_DIRTY)) {
        if (EmitterTimeLeft(m, true) == 0.0f)
            return m->m_flags;
        m->m_flags |= MODEL_INST_DIRTY;
    }
    if (!list)
        return m->m_flags;
    Opacity(m);
    if (!(pass & MODEL_PASS_NO_QUEUE) && (m->m_flags2 & 0x20))
        Queue(m, list);
    Pose(m, w);
    m->m_flags |= MODEL_INST_POSED;
    ModelUpdateEffects(m, dt, pass);

    u32 results = 0;
    if (m->m_linkCount) {
        for (ModelActionPoint& p : m->m_actionPoints) {
            if (!p.children)
                continue;
            for (size_t k = 0; k < p.children->size();) {
                CModel* c = (*p.children)[k];
                if ((!p.visible && !(c->m_flags & MODEL_INST_SHOW_HIDDEN) && !(c->m_skel->m_classFlags & 0x4)) ||
                    (c->m_flags & MODEL_INST_UPDATE_ALONE)) {
                    ++k;
                    continue;
                }
                u32 childPass = pass;
                if ((pass & MODEL_PASS_HIDE_CLOUDS) && (c->m_skel->m_classFlags & 0xF2))
                    childPass |= MODEL_PASS_NO_QUEUE;
                if (c->m_grModel)
                    GrModelLoadTransform(c->m_grModel, 0);
                if (c->m_place.scale != 1.0f)
                    GrTransformScaleUniform(GR_TRANSFORM_WORLD, c->m_place.scale);
                c->m_place.position = m->m_place.position;
                if (c->m_grModel && (c->m_skel->m_classFlags & 0x40)) {
                    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m->m_place.position.x, m->m_place.position.y,
                                                                    m->m_place.position.z});
                    GrModelSetTransform(c->m_grModel, 0);
                } else if (c->m_grModel && (c->m_skel->m_classFlags & 0x80)) {
                    ModelPlacementApplyWorld(m->m_place, m->m_flags | MODEL_INST_ORIENTED);
                    GrModelSetTransform(c->m_grModel, 0);
                }
                Detail(c, &childPass);
                const u32 before = list->Count();
                const u32 r = Evaluate(c, dt, list, childPass);
                if ((c->m_flags & MODEL_INST_TRANSIENT) && !(r & MODEL_INST_DIRTY)) {
                    ASSERTMSG(before == list->Count(), "oldQueueCount==grModels->Count()");
                    const size_t count = p.children->size();
                    ModelUnlinkInstance(m, p.key, c);
                    if (p.children->size() < count)
                        continue;  // the next child moved into this place
                } else {
                    results |= r;
                }
                ++k;
            }
        }
    }
    if (results > MODEL_INST_CHANGING)
        m->m_flags |= MODEL_INST_DIRTY;
    return m->m_flags;
}

u32 UpdateInstance(CModel* m, i32 dt, TArray<HGrModel>* list, u32 pass) {
    if ((m->m_flags & MODEL_INST_IMPOSTOR) && ImpostorsEnabled() && ModelImpostorSuppressCount() == 0) {
        if (const u32 r = ModelTryImpostor(m, list, pass))
            return r;
    }
    if ((m->m_flags & MODEL_INST_IMPOSTOR) && ModelImpostorSuppressCount() > 0 &&
        m->m_currentOpacity != m->m_targetOpacity)
        ModelSetInstanceOpacity(m, m->m_targetOpacity);
    Detail(m, &pass);
    if (m->m_flags <= MODEL_INST_CHANGING) {
        if (!list)
            return 0;
        QueueTree(m, list);
        return m->m_flags;
    }
    if (list) {
        ModelPlacementApplyWorld(m->m_place, m->m_flags);
        if (m->m_grModel)
            GrModelSetTransform(m->m_grModel, 0);
        if (m->m_grEffectModel)
            GrModelSetTransform(m->m_grEffectModel, 0);
    }
    return Evaluate(m, dt, list, pass);
}

}  // namespace

i32 ModelKeys::Time(u32 i) const {
    return (i32)LoadLe32(times + 4 * (size_t)i);
}

float ModelKeys::Value(u32 i, u32 c) const {
    return F32(values + (size_t)valueBytes * i + 4 * c);
}

float ModelKeyFraction(const ModelKeys& k, i32 t, u32* lo) {
    const u32 n = k.count;
    ASSERTMSG(n >= 2, "keyCount >= 2");
    if (t <= k.Time(0)) {
        *lo = 0;
        return 0.0f;
    }
    if (t >= k.Time(n - 1)) {
        *lo = n - 2;
        return 1.0f;
    }
    u32 l = 0, h = n - 1;
    while (h - l >= 2) {
        const u32 mid = l + (h - l) / 2;
        if (k.Time(mid) > t)
            h = mid;
        else
            l = mid;
    }
    ASSERTMSG(k.Time(l + 1) > k.Time(l), "keyTimes[lo+1]>keyTimes[lo]");
    *lo = l;
    return (float)((i64)t - k.Time(l)) / (float)((i64)k.Time(l + 1) - k.Time(l));
}

u32 ModelKeyIndex(const ModelKeys& k, i32 t) {
    const u32 n = k.count;
    ASSERTMSG(n >= 2, "keyCount >= 2");
    if (t >= k.Time(n - 1))
        return n - 1;
    if (t <= k.Time(0))
        return 0;
    u32 l = 0, h = n - 1;
    while (h - l >= 2) {
        const u32 mid = l + (h - l) / 2;
        if (k.Time(mid) > t)
            h = mid;
        else
            l = mid;
    }
    return l;
}

bool ModelKeyVector(const ModelKeys& k, i32 t, u32 components, float* out) {
    if (!k.count)
        return false;
    if (k.count == 1) {
        for (u32 c = 0; c < components; ++c)
            out[c] = k.Value(0, c);
        return true;
    }
    u32 lo;
    const float f = ModelKeyFraction(k, t, &lo);
    for (u32 c = 0; c < components; ++c) {
        const float a = k.Value(lo, c), b = k.Value(lo + 1, c);
        out[c] = a + f * (b - a);
    }
    return true;
}

bool ModelKeyRotation(const ModelKeys& k, i32 t, float out[4]) {
    if (!k.count)
        return false;
    if (k.count == 1) {
        for (u32 c = 0; c < 4; ++c)
            out[c] = k.Value(0, c);
        return true;
    }
    u32 lo;
    const float f = ModelKeyFraction(k, t, &lo);
    float a[4], b[4];
    for (u32 c = 0; c < 4; ++c) {
        a[c] = k.Value(lo, c);
        b[c] = k.Value(lo + 1, c);
    }
    ModelNLerp(a, b, f, out);
    return true;
}

void ModelNLerp(const float a[4], const float b[4], float f, float out[4]) {
    const PoseColumn q = PoseNLerp(PoseColumn{a[0], a[1], a[2], a[3]}, PoseColumn{b[0], b[1], b[2], b[3]}, f);
    for (u32 c = 0; c < 4; ++c)
        out[c] = q[c];
}

void ModelQuaternionRows(const float q[4], const float t[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float xx = 2 * x * x, yy = 2 * y * y, zz = 2 * z * z;
    const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
    const float xw = 2 * x * w, yw = 2 * y * w, zw = 2 * z * w;
    const float out[3][4] = {
        {1 - yy - zz, xy + zw, xz - yw, t[0]},
        {xy - zw, 1 - xx - zz, yz + xw, t[1]},
        {xz + yw, yz - xw, 1 - xx - yy, t[2]},
    };
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            rows[r][c] = out[r][c];
}

bool ModelSkeletonCheck(const CModelSkeleton* s) {
    u32 depth = 0;
    for (u32 i = 0; i < s->m_boneCount; ++i) {
        const Bone b = BoneOf(s, i);
        if (!Ascending(b.pos) || !Ascending(b.rot) || !Ascending(b.scale))
            return LogSkeleton(s, "a bone's key times go down"), false;
        const u32 unwind = b.flags & BONE_UNWIND;
        if (unwind > depth)
            return LogSkeleton(s, "a bone unwinds more transforms than its parents pushed"), false;
        depth = depth + 1 - unwind;
        if (depth > MODEL_MAX_BONE_DEPTH)
            return LogSkeleton(s, "the bones nest too deep"), false;
    }
    for (u32 k = 0; k < s->m_texAnims.count; ++k) {
        const TexAnim t = TexAnimOf(s, k);
        if (!Ascending(t.offset) || !Ascending(t.scale))
            return LogSkeleton(s, "a texture animation's key times go down"), false;
    }
    for (const MdlSection* tracks : {&s->m_colorTracks, &s->m_cloudScaleTracks, &s->m_floatTracks,
                                     &s->m_byteTracks, &s->m_vectorTracks}) {
        for (u32 k = 0; k < tracks->count; ++k) {
            const u8* r = tracks->Rec(k);
            const ModelKeys keys{r + 8, nullptr, LoadLe32(r + 4), 0};
            if (!Ascending(keys))
                return LogSkeleton(s, "a track's key times go down"), false;
        }
    }
    return true;
}

void ModelAdvanceClock(float seconds) {
    ImpostorTick(s_modelClock);
    const i32 ticks = TicksOf(seconds);
    s_modelClock = (i32)((u32)s_modelClock + (u32)ticks);
    ModelPreloadStep();
    s_cacheTimer = (i32)std::clamp<i64>((i64)s_cacheTimer + ticks, INT32_MIN, MODEL_CACHE_PURGE_TICKS);
    if (s_cacheTimer >= MODEL_CACHE_PURGE_TICKS) {
        s_cacheTimer = 0;
        ModelCachePurge();
    }
    ModelMaterialsUpdate(ticks);
}

i32 ModelClock() {
    return s_modelClock;
}

float ModelGetEmitterTimeLeft(HModel model, u32 finish) {
    return EmitterTimeLeft(ModelFromHandle(model), finish != 0);
}

u32 ModelUpdate(HModel model, float seconds, TArray<HGrModel>* list, u32 pass) {
    return UpdateInstance(ModelFromHandle(model), TicksOf(seconds), list, pass);
}

void ModelPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                          float row0[4], float row1[4], float row2[4]) {
    ModelPlacement p;
    p.position = {position[0], position[1], position[2]};
    p.forward = {forward[0], forward[1], forward[2]};
    p.up = {up[0], up[1], up[2]};
    float rows[3][4];
    ModelPlacementRows(p, scale, rows);
    for (u32 c = 0; c < 4; ++c) {
        row0[c] = rows[0][c];
        row1[c] = rows[1][c];
        row2[c] = rows[2][c];
    }
}

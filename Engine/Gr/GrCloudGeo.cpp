// What the back end draws of a particle cloud: one textured, coloured quad (camera-facing or
// flat) or one triangle per particle, in world space, sized and coloured by the particle's age
// and sorted back to front on request.
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrCloudInt.h"

using namespace IGrCloud;

namespace {

// Request flags of a draw.
constexpr u32 REQUEST_HALF_COLOR = 0x2000;
// OutputVertices tests this mask for non-zero, so any one of the three bits asks for the sort.
constexpr u32 REQUEST_SORTED = 0x20000 | 0x40000 | 0x80000;

// The flat quads' corners: T[k] = (0.5 cos(k pi / 8), -0.5 sin(k pi / 8)).
struct FlatTable {
    // Sixteen steps of 22.5 degrees, so four entries make a quarter turn. At radius 0.5 a quad
    // built from these corners has a diagonal of 1 before scaling.
    float x[16], y[16];
    FlatTable() {
        for (int k = 0; k < 16; ++k) {
            const double a = k * 3.14159265358979323846 / 8;
            x[k] = (float)(0.5 * std::cos(a));
            y[k] = (float)(-0.5 * std::sin(a));
        }
        // The axes exactly.
        for (int k = 0; k < 16; k += 4) {
            // Rounded pi leaves a tiny non-zero cosine at k = 4, so the four axis entries are
            // written over the computed ones.
            x[k] = k == 0 ? 0.5f : k == 8 ? -0.5f : 0.0f;
            y[k] = k == 4 ? -0.5f : k == 12 ? 0.5f : 0.0f;
        }
    }
};
const FlatTable s_flat;

u32 Halve(u32 color) {
    // Shifts all four bytes at once, alpha included; the mask drops the bit each byte receives
    // from its upper neighbour. 0xFF804001 gives 0x7F402000.
    return (color >> 1) & 0x7F7F7F7Fu;
}

void Put(EffectVertex* v, const GrVec3& p, u32 color, float u, float tv) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
    v->color = color;
    v->u = u;
    v->v = tv;
}

void InsertionSort(SortKey* keys, u32 count) {
    for (u32 i = 1; i < count; ++i) {
        const SortKey k = keys[i];
        u32 j = i;
        // The strict comparison stops at an equal key, so within this pass equal keys keep their
        // order.
        for (; j > 0 && keys[j - 1].key < k.key; --j)
            keys[j] = keys[j - 1];
        keys[j] = k;
    }
}

}  // namespace

namespace IGrCloud {

// A quicksort on the middle element whose larger part waits on a stack while the smaller one is
// sorted first, so that the stack never passes log2 of the count; short ranges go by insertion.
void SortKeysDecreasing(SortKey* keys, u32 count) {
    struct Range {
        u32 first, count;
    };
    // A u32 count can be halved at most 32 times, so 64 entries are enough.
    Range stack[64];
    u32 depth = 0;
    stack[depth++] = {0, count};
    while (depth) {
        Range r = stack[--depth];
        while (r.count > 16) {
            SortKey* a = keys + r.first;
            // The lower middle is never the last element, which keeps j below the end. A pivot on
            // the last element could leave the right part empty and the loop without progress.
            const float pivot = a[(r.count - 1) / 2].key;
            // Both cursors start one step outside the range because the scans move before they
            // compare; i needs a signed type for its -1.
            i64 i = -1, j = r.count;
            for (;;) {
                do
                    ++i;
                while (a[i].key > pivot);
                do
                    --j;
                while (a[j].key < pivot);
                if (i >= j)
                    break;
                const SortKey t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
            // [0, j] and [j + 1, count) are both non-empty.
            const Range left = {r.first, (u32)j + 1}, right = {r.first + (u32)j + 1, r.count - (u32)j - 1};
            if (left.count < right.count) {
                stack[depth++] = right;
                r = left;
            } else {
                stack[depth++] = left;
                r = right;
            }
        }
        InsertionSort(keys + r.first, r.count);
    }
}

u32 CIGrCloud::GetVertexFvf() {
    return EFFECT_VERTEX_FVF;
}

u32 CIGrCloud::GetIndexCount() {
    // Triangles are drawn without indices, three vertices in a row each.
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * (u32)m_particles.size() : 0;
}

u32 CIGrCloud::GetVertexCount() {
    // Relies on the quad flag having the value 1: 3 + 1 vertices for a quad, 3 + 0 for a triangle.
    return (3 + (m_flags & GR_CLOUD_QUAD_GEOMETRY)) * (u32)m_particles.size();
}

// Only small key and index pairs move during the sort; the particles are then gathered in one
// pass. This reorders m_particles itself, so particle indices taken before a sorted draw no longer
// hold.
void CIGrCloud::SortBackToFront(const GrVec3& dir) {
    const u32 count = (u32)m_particles.size();
    m_sortKeys.resize(count);
    for (u32 i = 0; i < count; ++i) {
        const float key = GrVecDot(dir, m_particles[i].position);
        // A NaN would break the sort's comparisons; as minus infinity it goes to the end and is
        // drawn last.
        m_sortKeys[i] = {std::isnan(key) ? -std::numeric_limits<float>::infinity() : key, i};
    }
    SortKeysDecreasing(m_sortKeys.data(), count);
    m_sortScratch.resize(count);
    for (u32 i = 0; i < count; ++i)
        m_sortScratch[i] = m_particles[m_sortKeys[i].index];
    // The old storage becomes the next sort's scratch.
    m_particles.swap(m_sortScratch);
}

// The caller sizes both buffers from GetVertexCount and GetIndexCount, with no change to the
// particles in between. The transformed flag is set even for an empty cloud.
void CIGrCloud::OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                               const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view,
                               u32* transformed, u32 requestFlags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    const u32 count = (u32)m_particles.size();
    ASSERTMSG(vertexFvf == EFFECT_VERTEX_FVF, "vertexFvf == CloudVertex::Fvf");
    ASSERTMSG(vertexCount == (quads ? 4 * count : 3 * count),
              "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
              "m_particleArray.Count())");
    ASSERTMSG(indexCount == (quads ? 6 * count : 0),
              "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *transformed = 1;
    if (!count)
        return;
    const CGrMatrix& m = transformCount ? transforms[0] : GR_MATRIX_IDENTITY;
    const CGrMatrix& v = view ? *view : GR_MATRIX_IDENTITY;

    if ((requestFlags & REQUEST_SORTED) && count >= 2) {
        // The view's depth row carried back through the model matrix, so a dot product with the
        // untransformed position ranks depth. The translations are left out because they shift
        // every key equally.
        const GrVec3 dir = {m.m[0][0] * v.m[2][0] + m.m[1][0] * v.m[2][1] + m.m[2][0] * v.m[2][2],
                            m.m[0][1] * v.m[2][0] + m.m[1][1] * v.m[2][1] + m.m[2][1] * v.m[2][2],
                            m.m[0][2] * v.m[2][0] + m.m[1][2] * v.m[2][1] + m.m[2][2] * v.m[2][2]};
        SortBackToFront(dir);
    }

    const bool half = (requestFlags & REQUEST_HALF_COLOR) != 0;
    // The length of the first row stands for the whole matrix's scale, which is exact only when
    // the scaling is uniform.
    const float scale = MathFastSqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
    const bool ramped = !m_scaleRamp.empty();
    EffectVertex* out = static_cast<EffectVertex*>(vertices);

    if (quads) {
        GrVec3 k[4] = {};
        const bool flat = (m_flags & GR_CLOUD_FLAT_QUADS) != 0;
        if (!flat) {
            // Camera-facing corners are the same for every particle, so view-space offsets are
            // turned into world space once, before the loop.
            const float h = 0.5f * scale;
            k[0] = v.InverseTransformVector({-h, +h, 0});
            k[1] = v.InverseTransformVector({+h, +h, 0});
            k[2] = v.InverseTransformVector({+h, -h, 0});
            k[3] = v.InverseTransformVector({-h, -h, 0});
        }
        static const float plainUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        for (u32 n = 0; n < count; ++n) {
            const Particle& p = m_particles[n];
            const u32 i = RampIndex(p.age);
            // The index is not clamped here, so RampIndex must stay below the colour ramp's size;
            // only the scale ramp lookup below allows for a shorter ramp.
            u32 color = m_colorRamp[i];
            if (half)
                color = Halve(color);
            const GrVec3 c = m.TransformPoint(p.position);
            if (flat) {
                const u32 r = p.rotation & 15;
                // Corners a quarter turn apart, in the world XY plane whatever the view or the
                // model's rotation. The unsigned wrap is harmless under the mask: r = 1 gives 1,
                // 5, 9, 13.
                const u32 turns[4] = {r, (r + 4) & 15, (r - 8) & 15, (r - 4) & 15};
                for (int j = 0; j < 4; ++j)
                    k[j] = {scale * s_flat.x[turns[j]], scale * s_flat.y[turns[j]], 0};
            }
            const float s = ramped ? m_scaleRamp[i < m_scaleRamp.size() ? i : m_scaleRamp.size() - 1] : m_scale;
            const float* uv = plainUv;
            if (m_flipbook) {
                const Flipbook& f = *m_flipbook;
                // Rounds to the nearest frame, then wraps. With fps 10, age 0.26, start 6 and
                // count 8, 2.6 rounds to 3 and (6 + 3) % 8 picks frame 1, at float 8 of uv. The
                // count must not be zero.
                const double steps = std::nearbyint((double)(f.fps * p.age));
                const u64 advance = steps > 0 ? (u64)std::fmod(steps, (double)f.count) : 0;
                uv = f.uv.data() + (size_t)(((u64)f.start + advance) % f.count) * 8;
            }
            for (int j = 0; j < 4; ++j)
                Put(out++, GrVecAdd(c, GrVecScale(k[j], s)), color, uv[2 * j], uv[2 * j + 1]);
            // At the limit of 16,384 particles the last quad starts at 65,532 and ends at 65,535,
            // still within 16 bits.
            const u32 b = 4 * n;
            // Two triangles share the diagonal from corner 1 to corner 3 and wind the same way.
            const u16 quad[6] = {(u16)b, (u16)(b + 1), (u16)(b + 3), (u16)(b + 3), (u16)(b + 1), (u16)(b + 2)};
            for (int j = 0; j < 6; ++j)
                *indices++ = quad[j];
        }
        return;
    }

    // Without a ramp the cloud's own scale is folded in once here, and the loop adds the corners
    // unscaled.
    const float side = ramped ? scale : m_scale * scale;
    // The triangle just encloses the unit square: at height 0.5 it is exactly 1 wide.
    const GrVec3 k[3] = {v.InverseTransformVector({0, 1.5f * side, 0}),
                         v.InverseTransformVector({side, -0.5f * side, 0}),
                         v.InverseTransformVector({-side, -0.5f * side, 0})};
    // Follows u = 0.5 + x and v = 0.5 - y, so the enclosed square takes the texture's 0 to 1 range
    // and the rest of the triangle falls outside it.
    static const float triUv[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
    for (u32 n = 0; n < count; ++n) {
        const Particle& p = m_particles[n];
        const u32 i = RampIndex(p.age);
        u32 color = m_colorRamp[i];
        if (half)
            color = Halve(color);
        const GrVec3 c = m.TransformPoint(p.position);
        const float s = ramped ? m_scaleRamp[i < m_scaleRamp.size() ? i : m_scaleRamp.size() - 1] : 1.0f;
        for (int j = 0; j < 3; ++j)
            Put(out++, ramped ? GrVecAdd(c, GrVecScale(k[j], s)) : GrVecAdd(c, k[j]), color, triUv[2 * j],
                triUv[2 * j + 1]);
    }
}

}  // namespace IGrCloud

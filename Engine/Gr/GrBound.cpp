/*
 * Builds a box with a sphere about its centre from corners, points or spheres, and tests it
 * against planes, boxes, rays and cones. The building methods set centre, half extents and radius
 * together, since the tests combine them. Plane distances are positive outside, which the culling
 * in IsVisible relies on. The ray and cone tests share AlongRay, and the picking functions at the
 * end run the sphere test with a slightly larger radius.
 */
#include "Engine/Gr/GrBound.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrView.h"

namespace {

// The radii come from the table square root.
constexpr float TOLERANCE = 1.0f;
constexpr float NEAR_DEPTH = 0.0009765625f;  // 1/1024
constexpr float DEPTH_SPAN = 0.9990234375f;  // 1 - 1/1024

bool InvariantHolds(const CGrBound& b) {
    return (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.x) || (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.y) ||
           (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.z);
}

#define GR_BOUND_INVARIANT_TEXT                                                                         \
    "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= m_boxExtent.y) || " \
    "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)"

// Signed distance, positive outside the plane. Keep the order of the sum, because dist4 in
// IsVisible repeats it to get the same bits.
inline float Dist(const GrPlane& p, const GrVec3& c) {
    return p.nx * c.x + p.ny * c.y + p.nz * c.z + p.d;
}

}  // namespace

void CGrBound::Clear() {
    *this = {};
}

void CGrBound::FromBox(const GrVec3& mn, const GrVec3& mx) {
    m_center = GrVecScale(GrVecAdd(mn, mx), 0.5f);
    m_boxExtent = GrVecScale(GrVecSub(mx, mn), 0.5f);
    m_sphereRadius = MathFastSqrt(GrVecDot(m_boxExtent, m_boxExtent));
    ASSERTMSG(InvariantHolds(*this), GR_BOUND_INVARIANT_TEXT);
}

void CGrBound::FromPoints(u32 count, const GrVec3* first, u32 stride) {
    if (!count) {
        Clear();
        return;
    }
    // Points may sit inside larger vertices at any byte stride, so each is copied out rather than
    // read through a pointer that may be misaligned.
    auto at = [&](u32 i) {
        GrVec3 p;
        std::memcpy(&p, reinterpret_cast<const u8*>(first) + (size_t)i * stride, sizeof p);
        return p;
    };
    GrVec3 mn = at(0), mx = mn;
    bool finite = true;
    for (u32 i = 0; i < count; ++i) {
        const GrVec3 p = at(i);
        // fmin and fmax pass over a NaN operand, so a NaN coordinate could vanish from the box; it
        // has to be caught separately.
        finite &= std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        mn = {std::fmin(mn.x, p.x), std::fmin(mn.y, p.y), std::fmin(mn.z, p.z)};
        mx = {std::fmax(mx.x, p.x), std::fmax(mx.y, p.y), std::fmax(mx.z, p.z)};
    }
    // Vertices come from model files: a non-finite one gives an empty bound, not a failure.
    if (!finite) {
        Clear();
        return;
    }
    m_center = GrVecScale(GrVecAdd(mn, mx), 0.5f);
    m_boxExtent = GrVecSub(mx, m_center);
    float maxSq = 0;
    // A second pass takes the farthest point instead of the box corner, for a tighter sphere: (1,
    // 0, 0), (-1, 0, 0), (0, 1, 0) and (0, -1, 0) have radius 1, while the box's half diagonal is
    // about 1.41.
    for (u32 i = 0; i < count; ++i) {
        const GrVec3 d = GrVecSub(at(i), m_center);
        maxSq = std::fmax(maxSq, GrVecDot(d, d));
    }
    // Coincident points have no radius (the fast root is for positive numbers only).
    m_sphereRadius = maxSq > 0 ? MathFastSqrt(maxSq) : 0;
    if (!InvariantHolds(*this)) {
        LogMsg(2, "Bound of %u points is not finite; cleared.\n", count);
        Clear();
    }
}

void CGrBound::FromSpheres(u32 count, const GrSphere* spheres) {
    // An empty list is a caller's error here, unlike in FromPoints, because spheres[0] seeds the
    // box.
    ASSERT(count);
    for (u32 i = 0; i < count; ++i) {
        const GrSphere& s = spheres[i];
        if (!(std::isfinite(s.center.x) && std::isfinite(s.center.y) && std::isfinite(s.center.z) &&
              std::isfinite(s.radius))) {
            Clear();
            return;
        }
    }
    GrVec3 mn = GrVecSub(spheres[0].center, {spheres[0].radius, spheres[0].radius, spheres[0].radius});
    GrVec3 mx = GrVecAdd(spheres[0].center, {spheres[0].radius, spheres[0].radius, spheres[0].radius});
    for (u32 i = 1; i < count; ++i) {
        const GrVec3 r = {spheres[i].radius, spheres[i].radius, spheres[i].radius};
        const GrVec3 a = GrVecSub(spheres[i].center, r), b = GrVecAdd(spheres[i].center, r);
        mn = {std::fmin(mn.x, a.x), std::fmin(mn.y, a.y), std::fmin(mn.z, a.z)};
        mx = {std::fmax(mx.x, b.x), std::fmax(mx.y, b.y), std::fmax(mx.z, b.z)};
    }
    m_center = GrVecScale(GrVecAdd(mn, mx), 0.5f);
    m_boxExtent = GrVecSub(mx, m_center);
    m_sphereRadius = MathFastSqrt(GrVecDot(m_boxExtent, m_boxExtent));
    if (!InvariantHolds(*this))
        Clear();
}

float CGrBound::PlaneDistance(const GrPlane& p) const {
    return Dist(p, m_center);
}

bool CGrBound::OverlapsBox(const GrVec3& a, const GrVec3& b) const {
    const float lo[3] = {std::fmax(a.x, m_center.x - m_boxExtent.x), std::fmax(a.y, m_center.y - m_boxExtent.y),
                         std::fmax(a.z, m_center.z - m_boxExtent.z)};
    const float hi[3] = {std::fmin(b.x, m_center.x + m_boxExtent.x), std::fmin(b.y, m_center.y + m_boxExtent.y),
                         std::fmin(b.z, m_center.z + m_boxExtent.z)};
    return lo[0] < hi[0] && lo[1] < hi[1] && lo[2] < hi[2];
}

// P[4] is the far plane and D the distance from it back to the near plane. Cheap sphere tests run
// first, then box tests, then the occluders. A plane left out can only keep a hidden bound, not
// cull a visible one.
bool CGrBound::IsVisible(const GrPlane P[5], float D, u32 occluderPlaneCount, const GrPlane* occ, float* z) const {
    *z = 0;
    const GrVec3& c = m_center;
    const float r = m_sphereRadius;
    const float exy = m_boxExtent.x < m_boxExtent.y ? m_boxExtent.x : m_boxExtent.y;
    // With a unit normal, a box reaches at least its smallest half extent towards any plane. A
    // centre no more than e outside therefore cannot have its whole box outside, and that plane's
    // box test is skipped.
    const float e = exy < m_boxExtent.z ? exy : m_boxExtent.z;
    ASSERTMSG(e <= r, "minBoxDist <= m_sphereRadius");

    // The four side planes side by side, one lane each: every lane sums in Dist's order, so
    // the distances are Dist's bit for bit.
    __m128 nx = _mm_loadu_ps(&P[0].nx), ny = _mm_loadu_ps(&P[1].nx), nz = _mm_loadu_ps(&P[2].nx),
           nd = _mm_loadu_ps(&P[3].nx);
    _MM_TRANSPOSE4_PS(nx, ny, nz, nd);
    auto dist4 = [&](__m128 x, __m128 y, __m128 zz) {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, x), _mm_mul_ps(ny, y)), _mm_mul_ps(nz, zz)), nd);
    };
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
    const __m128 s = dist4(cx, cy, cz);
    const float s4 = Dist(P[4], c);
    // Lane bits: 0 left, 1 bottom, 2 right, 3 top.
    const u32 outside = (u32)_mm_movemask_ps(_mm_cmpgt_ps(s, _mm_set1_ps(r)));
    const u32 deep = (u32)_mm_movemask_ps(_mm_cmplt_ps(s, _mm_set1_ps(-r)));
    const u32 beyondE = (u32)_mm_movemask_ps(_mm_cmpgt_ps(s, _mm_set1_ps(e)));
    // The sphere against the five planes: the right plane counts only when the sphere lies
    // deep inside the left one, the top plane only when deep inside the bottom.
    const u32 counted = 3 | ((deep & 3) << 2);
    if ((outside & counted) | (s4 > r) | (s4 < -r - D))
        return false;
    // Planes the sphere straddles get the box test: the box's corner nearest the inside of
    // the plane must not lie outside it.
    const u32 marked = beyondE & (((~deep & 3)) | ((deep & 3) << 2));
    if (marked) {
        const __m128 zero = _mm_setzero_ps();
        auto corner = [&](__m128 center, __m128 n, float extent) {
            const __m128 ext = _mm_set1_ps(extent);
            // Against a positive normal component the corner goes to the low side, otherwise to
            // the high side; the XOR with -0.0 flips the sign bit to negate the extent.
            const __m128 positive = _mm_cmpgt_ps(n, zero);
            const __m128 negative = _mm_xor_ps(ext, _mm_set1_ps(-0.0f));
            return _mm_add_ps(center, _mm_or_ps(_mm_and_ps(positive, negative), _mm_andnot_ps(positive, ext)));
        };
        const __m128 out = _mm_cmpgt_ps(dist4(corner(cx, nx, m_boxExtent.x), corner(cy, ny, m_boxExtent.y),
                                              corner(cz, nz, m_boxExtent.z)),
                                        zero);
        if ((u32)_mm_movemask_ps(out) & marked)
            return false;
    }
    if (s4 > e) {
        const GrPlane& p = P[4];
        const GrVec3 corner = {c.x + (p.nx > 0 ? -m_boxExtent.x : m_boxExtent.x),
                               c.y + (p.ny > 0 ? -m_boxExtent.y : m_boxExtent.y),
                               c.z + (p.nz > 0 ? -m_boxExtent.z : m_boxExtent.z)};
        if (Dist(p, corner) > 0)
            return false;
    }
    // Hidden means that the whole sphere lies on the inner side of all five planes of one group.
    // Planes left over after the last full group are not looked at.
    for (u32 g = 0; g + 5 <= occluderPlaneCount; g += 5) {
        u32 k = 0;
        while (k < 5 && Dist(occ[g + k], c) <= -r)
            ++k;
        if (k == 5)
            return false;
    }
    // s4 + D is the centre's distance from the near plane, and r less is the sphere's nearest
    // point. With D 100, s4 -50 and r 10 that is 40, giving a depth of about 0.4006.
    float depth = (s4 + D - r) * DEPTH_SPAN / D + NEAR_DEPTH;
    // A D of 0 can divide 0 by 0.
    if (std::isnan(depth))
        depth = NEAR_DEPTH;
    *z = depth;
    return true;
}

// The distance t along the ray (0 behind the origin) and the centre's offset w from the ray.
static float AlongRay(const GrVec3& center, const GrVec3& o, const GrVec3& u, GrVec3* w) {
    const GrVec3 v = GrVecSub(center, o);
    // u must have unit length, or t is not a distance.
    const float t = GrVecDot(v, u);
    if (t > 0) {
        *w = GrVecSub(v, GrVecScale(u, t));
        return t;
    }
    *w = v;
    return 0;
}

float GrSphere::RayDistance(const GrVec3& o, const GrVec3& u) const {
    GrVec3 w;
    const float t = AlongRay(center, o, u, &w);
    const float wSq = GrVecDot(w, w), rSq = radius * radius;
    if (rSq < wSq)
        return std::numeric_limits<float>::infinity();
    // Half the chord is taken off t: centre 10 ahead, offset 3 and radius 5 give 10 - 4 = 6. From
    // inside the difference is negative and becomes 0.
    return std::fmax(0.0f, t - MathFastSqrt(rSq - wSq));
}

bool GrSphere::IntersectsCone(const GrVec3& o, const GrVec3& u, float k) const {
    GrVec3 w;
    const float t = AlongRay(center, o, u, &w);
    // The cone's radius at t plus the sphere's must reach the offset: t 10, k 0.5 and radius 1
    // reach 6. Behind the apex t is 0, so only a sphere that reaches the apex passes.
    return t * k + radius >= MathFastSqrt(GrVecDot(w, w));
}

float GrBoundRayDistance(const CGrBound& bound, const GrVec3& origin, const GrVec3& direction) {
    // The table square root is good to about 8 bits: a sphere grown by 1% and a little more
    // keeps the answer at or before the true distance.
    const GrSphere s = {bound.m_center, bound.m_sphereRadius * 1.01f + 1e-6f};
    return s.RayDistance(origin, direction);
}

bool GrBoundIntersectsSegment(const CGrBound& bound, const GrVec3& origin, const GrVec3& direction, float length) {
    return GrBoundRayDistance(bound, origin, direction) <= length;
}

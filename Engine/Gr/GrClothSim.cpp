// The cloth simulation: position-based (Verlet) steps at a fixed 30 a second, at most one per
// update, each followed by relaxation iterations over the distance constraints, the colliders
// and the locked vertices; then the bound and the normals. No square roots in the relaxation:
// the table reciprocal and a bit-trick reciprocal square root stand in.
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrClothInt.h"
#include "Engine/Gr/GrModules.h"

using namespace IGrCloth;

namespace {

constexpr float BIG = 3.402823466e38f;
constexpr float COLLIDER_EPSILON = 1e-8f;

// Minimum and maximum that keep a NaN once met, so that a NaN position clears the bound.
inline float MinKeepNaN(float lo, float v) {
    // A NaN v fails the first test but passes v != v and is taken; once lo is NaN, an ordinary v
    // fails both tests, so the NaN stays.
    return v < lo || v != v ? v : lo;
}
inline float MaxKeepNaN(float hi, float v) {
    return v > hi || v != v ? v : hi;
}
inline void Widen(GrVec3& lo, GrVec3& hi, const GrVec3& p) {
    lo = {MinKeepNaN(lo.x, p.x), MinKeepNaN(lo.y, p.y), MinKeepNaN(lo.z, p.z)};
    hi = {MaxKeepNaN(hi.x, p.x), MaxKeepNaN(hi.y, p.y), MaxKeepNaN(hi.z, p.z)};
}

enum : u32 {
    LOGGED_GROUP = 0x1,
    LOGGED_COLLIDER = 0x2,
};

// Undoes a reference transform of any kind: the cheap inverse where the matrix allows it.
struct Undo {
    // A true inverse only when general is set. Otherwise it is a plain copy, and Point works from
    // the m passed to it, which must therefore be the matrix the constructor was given.
    CGrMatrix inverse;
    bool general;
    explicit Undo(const CGrMatrix& m) : inverse(m), general(m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)) {
        if (general)
            inverse.Invert();
    }
    GrVec3 Point(const CGrMatrix& m, const GrVec3& p) const {
        return general ? inverse.TransformPoint(p) : m.InverseTransformPoint(p);
    }
};

// Both levels are scaled, not just the one in use, because they share m_referenceScale: a level
// selected later must already hold lengths at that scale.
void ScaleRestLengths(CIGrCloth* cloth, float k) {
    for (ControlPointSet& cps : cloth->m_cps)
        for (ClothConstraint& c : cps.constraints)
            c.restLength *= k;
}

// Moves points first to end - 1 out of one collider. n must have unit length, as its dot products
// are used as distances. With radius 0, s < r2 cannot hold, so the divisions by radius are not
// reached.
void ApplyCollider(u32 type, const GrVec3& centre, const GrVec3& n, float radius, GrVec3* p, u32 first, u32 end) {
    const float r2 = radius * radius;
    switch (type) {
        case GR_CLOTH_COLLIDER_CYLINDER:
            for (u32 i = first; i < end; ++i) {
                const GrVec3 v = GrVecSub(p[i], centre);
                const float h = GrVecDot(n, v);
                if (!(h >= 0))
                    continue;
                const GrVec3 along = GrVecScale(n, h);
                const GrVec3 w = GrVecSub(v, along);
                const float s = GrVecDot(w, w);
                if (s < r2) {
                    // (r2 + s) / (2 * radius) is one Newton step from radius toward the square
                    // root of s and does not fall below it, so the point moves outward but not
                    // past the surface. With radius 2 and a point 1 from the axis, the estimate is
                    // 1.25, f is 1.6 and the point lands at 1.6; further iterations bring it
                    // nearer to 2.
                    const float f = radius / ((r2 + s) / (2 * radius) + COLLIDER_EPSILON);
                    p[i] = GrVecAdd(GrVecAdd(centre, along), GrVecScale(w, f));
                }
            }
            break;
        case GR_CLOTH_COLLIDER_PLANE: {
            const float d0 = GrVecDot(n, centre);
            for (u32 i = first; i < end; ++i) {
                const float d = GrVecDot(n, p[i]);
                if (d < d0)
                    p[i] = GrVecAdd(p[i], GrVecScale(n, d0 - d));
            }
            break;
        }
        case GR_CLOTH_COLLIDER_SPHERE:
            for (u32 i = first; i < end; ++i) {
                const GrVec3 v = GrVecSub(p[i], centre);
                const float s = GrVecDot(v, v);
                if (s < r2) {
                    const float f = radius / ((s + r2) / (2 * radius) + COLLIDER_EPSILON);
                    p[i] = GrVecAdd(centre, GrVecScale(v, f));
                }
            }
            break;
        default:
            ASSERT_SWITCH(curr->type);
    }
}

}  // namespace

namespace IGrCloth {

// Both ends move equally, locked or not. Simulate puts the locked ones back after each pass, so a
// free vertex tied to a locked one closes its error over several iterations.
void ControlPointSet::SatisfyConstraints() {
    GrVec3* p = Cur();
    for (const ClothConstraint& c : constraints) {
        GrVec3& a = p[c.index[0]];
        GrVec3& b = p[c.index[1]];
        const GrVec3 d = GrVecSub(b, a);
        const float r = c.restLength;
        const float twoR = 2 * r;
        const float s = GrVecDot(d, d) + r * r;
        // A Newton step from r toward the length of d, exact when the two are equal, which makes k
        // about 0. With r = 2 and a length of 3, s is 13, along about 3.25, damp about 0.31 and k
        // about 0.19: each end moves about 0.58 and the length becomes about 1.85.
        const float along = s * MathFastRecip(twoR);
        float damp = twoR * MathFastRecip(s);
        if (damp > 1)
            damp = 1;
        const float k = (along - r) * damp * 0.5f;
        a = GrVecAdd(a, GrVecScale(d, k));
        b = GrVecSub(b, GrVecScale(d, k));
    }
}

void CIGrCloth::ComputeNormals() {
    ASSERTMSG(m_normals.Count() == m_normalsPrev.Count(), "a.Count() == b.Count()");
    std::swap(m_normals, m_normalsPrev);
    const ControlPointSet& cps = m_cps[m_lodLevel];
    const u32 n = cps.count;
    m_normals.SetCount(n);
    for (GrVec3& v : m_normals)
        v = {0, 0, 0};
    const GrVec3* p = cps.Cur();
    const TArray<u16>& ib = m_ib[m_lodLevel];
    const u32 front = m_twoSided ? ib.Count() / 2 : ib.Count();
    GrVec3* normals = m_normals.Ptr();
    for (u32 t = 0; t + 2 < front; t += 3) {
        const u16 i0 = ib[t], i1 = ib[t + 1], i2 = ib[t + 2];
        // The product keeps its length, twice the triangle's area, so larger triangles weigh more
        // in a vertex's sum.
        const GrVec3 nrm = GrVecCross(GrVecSub(p[i1], p[i0]), GrVecSub(p[i2], p[i0]));
        normals[i0] = GrVecAdd(normals[i0], nrm);
        normals[i1] = GrVecAdd(normals[i1], nrm);
        normals[i2] = GrVecAdd(normals[i2], nrm);
    }
    if (m_flags & GR_CLOTH_NORMALIZE_NORMALS) {
        for (GrVec3& v : m_normals) {
            const float s = GrVecDot(v, v);
            // Halving the exponent through the bits gives a first guess at 1 / sqrt(s), which the
            // next line refines. For s = 4 (0x40800000) the guess is 0x3f000000, or 0.5, and stays
            // 0.5. For s = 0 it is large but finite, so a zero normal stays zero.
            const float y0 = std::bit_cast<float>((0xbe800000u - std::bit_cast<u32>(s)) >> 1);
            const float y = y0 * (1.47f - 0.47f * s * y0 * y0);
            v = GrVecScale(v, y);
        }
    }
}

void CIGrCloth::Simulate(float dt, u32 iterations, const CGrMatrix* transforms, u32 transformCount,
                         CIGrIdObject* model, const GrVec3& forceIn, float mass) {
    if (!GrClothIsEnabled())
        return;
    // A cloth that still has to be placed goes on even when dt is 0.
    if (dt < MIN_TIME && !m_reset)
        return;
    // The accumulator holds the time left until the next step. From 0 with dt = 0.02, the first
    // update steps and leaves 0.0133, the second steps and leaves 0.0267, the third waits at
    // 0.0067. After a long dt the remainder is negative and set to 0, so lost steps are not made
    // up.
    m_accumulator -= dt;
    if (m_accumulator > 0)
        return;
    m_accumulator += STEP;
    if (m_accumulator < 0)
        m_accumulator = 0;
    if (mass == 0)
        mass = MIN_MASS;

    // Every group a vertex follows must name a transform of the submodel.
    const u32 reference = ReferenceGroup();
    // Tested before the reset, so a refused cloth keeps m_reset and is placed by the first update
    // that does have the transforms.
    bool groupsOk = reference < transformCount;
    for (u32 g : m_vertGroups)
        groupsOk &= g < transformCount;
    if (!groupsOk) {
        if (!(m_logged & LOGGED_GROUP))
            LogMsg(2, "GrClothUpdate: a group lies beyond the submodel's %u transforms; the cloth is not updated",
                   transformCount);
        m_logged |= LOGGED_GROUP;
        return;
    }
    const CGrMatrix& m = transforms[reference];
    ControlPointSet& cps = m_cps[m_lodLevel];
    const u32 n = cps.count;

    bool moved = false;
    if (m_reset) {
        m_reference = m;
        m_prevReference = m;
        m_referenceScale = m.GetMaxScale();
        if (m_referenceScale != 1.0f)
            ScaleRestLengths(this, m_referenceScale);
        // The created positions are in the model's space.
        GrVec3* prev = cps.Prev();
        GrVec3* cur = cps.Cur();
        for (u32 i = 0; i < n; ++i) {
            // The created positions are read from the previous buffer; equal buffers then mean
            // that the cloth starts without velocity.
            prev[i] = m.TransformPoint(prev[i]);
            cur[i] = prev[i];
        }
        m_reset = 0;
        moved = true;
    }
    const GrVec3 jump = {m.m[0][3] - m_reference.m[0][3], m.m[1][3] - m_reference.m[1][3],
                         m.m[2][3] - m_reference.m[2][3]};
    // Only translation counts. Right after a reset jump is zero, as m_reference has just become m.
    // A carried cloth loses its velocity, since both buffers get the same positions.
    if (GrVecDot(jump, jump) > TELEPORT_SQUARED) {
        GrVec3* prev = cps.Prev();
        GrVec3* cur = cps.Cur();
        for (u32 i = 0; i < n; ++i) {
            prev[i] = GrVecAdd(prev[i], jump);
            cur[i] = prev[i];
        }
        moved = true;
    }
    m_prevReference = moved ? m : m_reference;
    m_reference = m;
    const float scale = m.GetMaxScale();
    if (std::fabs(scale - m_referenceScale) > MIN_TIME) {
        // The lengths already contain the old scale, so only the change is applied: from 2 to 3
        // multiplies them by 1.5.
        ScaleRestLengths(this, scale / m_referenceScale);
        m_referenceScale = scale;
    }

    // Inertia: the particles lag behind the reference's motion.
    GrVec3 force = forceIn;
    const GrVec3 v = {m_reference.m[0][3] - m_prevReference.m[0][3], m_reference.m[1][3] - m_prevReference.m[1][3],
                      m_reference.m[2][3] - m_prevReference.m[2][3]};
    const float len = MathFastSqrt(GrVecDot(v, v));
    if (len > MIN_TIME && !moved) {
        const float k = -len / STEP;
        // In sum this adds -v / STEP / mass. A reference that moved 1 unit since the last step,
        // with mass 1, adds about -30 along its way, which STEP_SQUARED turns into a push of about
        // -0.033 units.
        force = {force.x + v.x / len * k / mass, force.y + v.y / len * k / mass, force.z + v.z / len * k / mass};
    }

    ASSERTMSG(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    {
        const GrVec3 push = GrVecScale(force, STEP_SQUARED);
        GrVec3* cur = cps.Cur();
        GrVec3* prev = cps.Prev();
        for (u32 i = 0; i < n; ++i) {
            const GrVec3 c = cur[i];
            // Verlet: twice the current position, less the previous one, plus push. The result
            // overwrites the previous buffer, which Swap then makes current, so the old current
            // positions become the previous ones without a copy.
            prev[i] = GrVecAdd(GrVecSub(GrVecAdd(c, c), prev[i]), push);
        }
        cps.Swap();
    }
    for (u32 i = 0; i < m_numLockedVerts; ++i)
        cps.lockedWorld[i] = transforms[m_vertGroups[i]].TransformPoint(cps.lockedRest[i]);

    // The colliders in world space, once per step.
    struct Placed {
        u32 type;
        GrVec3 centre, normal;
        float radius;
    };
    TArray<Placed> placed;
    for (const ClothCollider& col : m_colliders) {
        CGrMatrix w;
        if (!GrModules().modelGetWorldTransform(model, col.transformIndex, &w)) {
            if (!(m_logged & LOGGED_COLLIDER))
                LogMsg(2, "GrClothUpdate: collider transform %u not in the model; the collider is left out",
                       col.transformIndex);
            m_logged |= LOGGED_COLLIDER;
            continue;
        }
        const GrVec3 axis = w.TransformVector(col.axis);
        // ApplyCollider needs a unit normal, and the transform may have scaled the axis. The
        // radius takes the largest scale of the transform.
        placed.Add({col.type, w.TransformPoint(col.centre), GrVecScale(axis, MathFastRsqrt(GrVecDot(axis, axis))),
                    w.GetMaxScale() * col.radius});
    }
    for (u32 it = 0; it < iterations; ++it) {
        // The locked vertices are restored last because the constraints move them too; each
        // iteration thus ends with them exactly on their transforms, and the next one pulls the
        // free vertices toward those places.
        cps.SatisfyConstraints();
        for (const Placed& c : placed)
            ApplyCollider(c.type, c.centre, c.normal, c.radius, cps.Cur(), m_numLockedVerts, n);
        if (m_numLockedVerts)
            std::memcpy(cps.Cur(), cps.lockedWorld.Ptr(), m_numLockedVerts * sizeof(GrVec3));
    }
    // Without this copy, the corrections made while relaxing a cloth just placed or carried would
    // act as velocity in the next step.
    if (moved && n)
        std::memcpy(cps.Prev(), cps.Cur(), n * sizeof(GrVec3));

    // The bound, in the reference's space: the box of the box's corners carried back.
    GrVec3 lo = {BIG, BIG, BIG}, hi = {-BIG, -BIG, -BIG};
    const GrVec3* cur = cps.Cur();
    for (u32 i = 0; i < n; ++i)
        Widen(lo, hi, cur[i]);
    if (n) {
        const Undo undo(m_reference);
        GrVec3 blo = {BIG, BIG, BIG}, bhi = {-BIG, -BIG, -BIG};
        // The bits of corner choose the ends: corner 5 (binary 101) is hi.x, lo.y, hi.z. Under
        // rotation the result can be larger than a box fitted to the points themselves, but it
        // still encloses them.
        for (int corner = 0; corner < 8; ++corner)
            Widen(blo, bhi, undo.Point(m_reference, {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                                     corner & 4 ? hi.z : lo.z}));
        UpdateBounds(blo, bhi);
    } else {
        ResetBounds();
    }
    ComputeNormals();
}

}  // namespace IGrCloth

void GrClothUpdate(HGrCloth cloth, float dt, u32 iterations, HGrModel model, u32 submodel, const float force[3],
                   float mass) {
    CIGrCloth* c = ClothFromHandle(cloth);
    if (!GrClothIsEnabled())
        return;
    CIGrIdObject* m = GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
    u32 transformCount = 0;
    const CGrMatrix* transforms = nullptr;
    // If no transforms are filled in, the count of 0 set above fails the group check in Simulate,
    // which then returns before reading the null pointer.
    GrModules().modelGetSubmodelTransforms(m, submodel, &transformCount, &transforms);
    c->Simulate(dt, iterations, transforms, transformCount, m, {force[0], force[1], force[2]}, mass);
}

/*
 * Keeps six stacks of matrices in fixed arrays: one for each of the five transforms and one for
 * the inverse of the projection. Products take a new slot, while translation and removal edit the
 * top in place unless a push has saved it. A push records the index of the top, and a pop goes
 * back to that index without copying a matrix. The inverse is pushed, popped and multiplied
 * alongside the projection, with its factors in reverse order. Operations that pass through Begin
 * also retire the view snapshot when they touch the projection or the view.
 */
#include "Engine/Gr/GrTrans.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrView.h"

namespace {

constexpr i32 MATRIX_COUNT = (i32)GR_TRANSFORM_MATRIX_COUNT;
constexpr i32 PUSH_COUNT = (i32)GR_TRANSFORM_PUSH_COUNT;
constexpr u32 INVERSE = GR_TRANSFORMS;  // the record of the projection's inverse
// About 16:9. On wider screens a diagonal angle fixes the height as if at this aspect, and the
// width grows.
constexpr float DIAGONAL_MAX_ASPECT = 1.777778f;

// Slot 0 and push entry 0 are not written after start-up, so the bottom of a stack stays the
// identity. The index saved by the current push is never above m_matrixIndex, and slots above
// m_matrixIndex are free.
struct GrTransformStack {
    i32 m_push[PUSH_COUNT];
    i32 m_pushIndex;
    CGrMatrix m_matrix[MATRIX_COUNT];
    i32 m_matrixIndex;
};

// Constant-initialised: every top is the identity at index 0 before any code runs.
constinit GrTransformStack s_stacks[GR_TRANSFORMS + 1] = {
    {{0}, 0, {GR_MATRIX_IDENTITY}, 0}, {{0}, 0, {GR_MATRIX_IDENTITY}, 0}, {{0}, 0, {GR_MATRIX_IDENTITY}, 0},
    {{0}, 0, {GR_MATRIX_IDENTITY}, 0}, {{0}, 0, {GR_MATRIX_IDENTITY}, 0}, {{0}, 0, {GR_MATRIX_IDENTITY}, 0},
};

inline GrTransformStack& Stack(u32 transform) {
    return s_stacks[transform];
}

inline CGrMatrix& Top(u32 transform) {
    GrTransformStack& s = s_stacks[transform];
    return s.m_matrix[s.m_matrixIndex];
}

// Checks the index and drops the view snapshot for the projection and the view.
inline void Begin(u32 transform) {
    ASSERT(transform < GR_TRANSFORMS);
    if (transform <= GR_TRANSFORM_VIEW)
        GrViewDropCurrent();
}

// The slots lie in a fixed array, so a reference to the previous top stays valid and can be the
// source of the new one.
CGrMatrix* AllocTop(GrTransformStack& s) {
    ++s.m_matrixIndex;
    ASSERTMSG(s.m_matrixIndex != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return &s.m_matrix[s.m_matrixIndex];
}

// New top = old top x rows; on the projection the inverse gets inverseRows x old inverse.
void MultiplyIn(u32 transform, const float rows[3][4], u32 f, const float inverseRows[3][4]) {
    GrTransformStack& s = Stack(transform);
    const CGrMatrix& old = s.m_matrix[s.m_matrixIndex];
    AllocTop(s)->MultiplyRows(old, rows, f);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformStack& inv = Stack(INVERSE);
        const CGrMatrix& oldInv = inv.m_matrix[inv.m_matrixIndex];
        // The inverse of P x M is M^-1 x P^-1, hence the product from the left. For other stacks
        // inverseRows is not read.
        AllocTop(inv)->PreMultiplyRows(inverseRows, f, oldInv);
    }
}

// Needs an orthonormal 3x3 part: its inverse is then its transpose, and the translation becomes
// minus the transpose times the old one. A pure shift by (5, 0, 0) gives one by (-5, 0, 0).
void RigidInverseRows(float inv[3][4], const float rows[3][4]) {
    for (int r = 0; r < 3; ++r) {
        inv[r][0] = rows[0][r];
        inv[r][1] = rows[1][r];
        inv[r][2] = rows[2][r];
        inv[r][3] = -(rows[0][r] * rows[0][3] + rows[1][r] * rows[1][3] + rows[2][r] * rows[2][3]);
    }
}

u32 ScaleFlags(const GrVec3& s) {
    const float dxy = s.x - s.y, dyz = s.y - s.z;
    u32 f = GR_MATRIX_SCALE;
    // The tolerance is on squared differences: (1, 1, 1.005) gives 0.000025 and counts as uniform,
    // (1, 1, 1.02) gives 0.0004 and does not. The negated test flags a NaN as well.
    if (!(dxy * dxy + dyz * dyz < 0.0001f))
        f |= GR_MATRIX_NON_UNIFORM_SCALE;
    return f;
}

void LoadTop(GrTransformStack& s, const CGrMatrix& m) {
    // Starting just above the saved index gives up the slots used since the last push and leaves
    // the saved matrix untouched.
    s.m_matrixIndex = s.m_push[s.m_pushIndex] + 1;
    ASSERTMSG(s.m_matrixIndex != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    s.m_matrix[s.m_matrixIndex] = m;
}

void PushStack(GrTransformStack& s) {
    ++s.m_pushIndex;
    ASSERTMSG(s.m_pushIndex != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    s.m_push[s.m_pushIndex] = s.m_matrixIndex;
}

void PopStack(GrTransformStack& s, u32 popCount) {
    ASSERTMSG(popCount, "popCount");
    ASSERTMSG(s.m_pushIndex >= (i32)popCount, "m_pushIndex >= popCount");
    s.m_pushIndex -= (i32)popCount;
    // The entry above the new level belongs to the oldest push being undone. With pushes made at
    // slots 2 and 5, popping 2 returns to slot 2.
    s.m_matrixIndex = s.m_push[s.m_pushIndex + 1];
}

// Returns to a saved matrix but keeps its push in force, because the extra push offsets the count.
// With pushes at slots 2 and 5, a count of 1 gives slot 5 at the same level, and 2 gives slot 2
// one level down. It needs a free push entry for a moment.
void RestoreStack(GrTransformStack& s, u32 popCount) {
    PushStack(s);
    ASSERTMSG(s.m_pushIndex >= (i32)popCount, "m_pushIndex >= popCount");
    s.m_pushIndex -= (i32)popCount;
    s.m_matrixIndex = s.m_push[s.m_pushIndex];
}

// The top, copied to a new slot first when the current push level saved it.
CGrMatrix* WritableTop(GrTransformStack& s) {
    // Equal indices mean that a pop would return to this very matrix, so it must not be edited.
    if (s.m_matrixIndex == s.m_push[s.m_pushIndex]) {
        const CGrMatrix& old = s.m_matrix[s.m_matrixIndex];
        CGrMatrix* top = AllocTop(s);
        *top = old;
        return top;
    }
    return &s.m_matrix[s.m_matrixIndex];
}

// Inverse of a top by its flags: transposition when they allow, else the general inverse.
CGrMatrix InverseOf(const CGrMatrix& m) {
    CGrMatrix inv = m;
    if (m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        inv.Invert();
    else
        inv.InvertRigid();
    return inv;
}

}  // namespace

void GrTransformLoadIdentity(u32 transform) {
    Begin(transform);
    LoadTop(Stack(transform), GR_MATRIX_IDENTITY);
    if (transform == GR_TRANSFORM_PROJECTION)
        LoadTop(Stack(INVERSE), GR_MATRIX_IDENTITY);
}

void GrTransformLoadMatrix(u32 transform, const CGrMatrix& matrix) {
    ASSERT(transform < GR_TRANSFORMS);
    LoadTop(Stack(transform), matrix);
}

const CGrMatrix* GrTransformGetMatrix(u32 transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return &Top(transform);
}

void GrTransformPush(u32 transform) {
    Begin(transform);
    PushStack(Stack(transform));
    if (transform == GR_TRANSFORM_PROJECTION)
        PushStack(Stack(INVERSE));
}

void GrTransformPop(u32 transform, u32 popCount) {
    Begin(transform);
    PopStack(Stack(transform), popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        PopStack(Stack(INVERSE), popCount);
}

void GrTransformRestore(u32 transform, u32 popCount) {
    Begin(transform);
    RestoreStack(Stack(transform), popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        RestoreStack(Stack(INVERSE), popCount);
}

// The rows must be rigid: the transposed inverse relies on it, and so does the flag, which lets
// InverseOf skip the general inverse.
void GrTransformMultiply(u32 transform, const float rows[3][4]) {
    Begin(transform);
    float inv[3][4];
    RigidInverseRows(inv, rows);
    MultiplyIn(transform, rows, GR_MATRIX_ROTATION, inv);
}

void GrTransformTranslate(u32 transform, const GrVec3& p) {
    Begin(transform);
    CGrMatrix* top = WritableTop(Stack(transform));
    top->Translate(*top, p);
    if (transform == GR_TRANSFORM_PROJECTION) {
        CGrMatrix* inv = WritableTop(Stack(INVERSE));
        // The inverse of P x T(p) is T(-p) x P^-1, so the opposite shift goes in from the left.
        inv->PreTranslate(*inv, {-p.x, -p.y, -p.z});
    }
}

void GrTransformScale(u32 transform, const GrVec3& s) {
    Begin(transform);
    // The view must stay rigid, since GrTransformMultiplyInverseView inverts it with InvertRigid.
    ASSERTMSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    if (transform <= GR_TRANSFORM_WORLD) {
        ASSERTMSG(s.x > 0, "scale.x > 0");
        ASSERTMSG(s.y > 0, "scale.y > 0");
        ASSERTMSG(s.z > 0, "scale.z > 0");
    }
    const float rows[3][4] = {{s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}};
    // Filled for the projection alone; a texture factor may be 0 and must not be divided by.
    float inv[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERTMSG(s.x != 0, "scale.x");
        ASSERTMSG(s.y != 0, "scale.y");
        ASSERTMSG(s.z != 0, "scale.z");
        inv[0][0] = 1 / s.x, inv[1][1] = 1 / s.y, inv[2][2] = 1 / s.z;
    }
    MultiplyIn(transform, rows, ScaleFlags(s), inv);
}

void GrTransformScaleUniform(u32 transform, float s) {
    Begin(transform);
    ASSERTMSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    if (transform != GR_TRANSFORM_TEXTURE0) {
        ASSERTMSG(s > 0, "scale > 0");
        ASSERTMSG(s < 10000.0f, "scale < 10000.0f");
    }
    const float rows[3][4] = {{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}};
    float inv[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERTMSG(s != 0, "scale");
        inv[0][0] = inv[1][1] = inv[2][2] = 1 / s;
    }
    MultiplyIn(transform, rows, GR_MATRIX_SCALE, inv);
}

void GrTransformScaleTranslate(u32 transform, const GrVec3& s, const GrVec3& t) {
    Begin(transform);
    ASSERTMSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    if (transform != GR_TRANSFORM_TEXTURE0) {
        ASSERTMSG(s.x > 0, "scale.x > 0");
        ASSERTMSG(s.y > 0, "scale.y > 0");
        ASSERTMSG(s.z > 0, "scale.z > 0");
    }
    // The scale acts first, then the shift. With s = 2 and t = 6, x = 5 becomes 16, and the
    // inverse gives 16 / 2 - 6 / 2 = 5.
    const float rows[3][4] = {{s.x, 0, 0, t.x}, {0, s.y, 0, t.y}, {0, 0, s.z, t.z}};
    float inv[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERTMSG(s.x != 0, "scale.x");
        ASSERTMSG(s.y != 0, "scale.y");
        ASSERTMSG(s.z != 0, "scale.z");
        inv[0][0] = 1 / s.x, inv[0][3] = -t.x / s.x;
        inv[1][1] = 1 / s.y, inv[1][3] = -t.y / s.y;
        inv[2][2] = 1 / s.z, inv[2][3] = -t.z / s.z;
    }
    MultiplyIn(transform, rows, ScaleFlags(s), inv);
}

// The angle is in radians, and the axis must have unit length to about 1 %. The sign is such that
// a quarter turn about z takes (1, 0, 0) to (0, -1, 0).
void GrTransformRotate(u32 transform, float angle, const GrVec3& a) {
    Begin(transform);
    const float magSq = GrVecDot(a, a);
    ASSERTMSG(std::fabs(magSq - 1.0f) < 0.02f, "fabs(magSq - 1.0f) < 0.02f");
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float rows[3][4] = {
        {c + t * a.x * a.x, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0},
        {t * a.x * a.y - s * a.z, c + t * a.y * a.y, t * a.y * a.z + s * a.x, 0},
        {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, c + t * a.z * a.z, 0},
    };
    float inv[3][4];
    RigidInverseRows(inv, rows);
    MultiplyIn(transform, rows, GR_MATRIX_ROTATION, inv);
}

// Builds a left-handed frame with x right, y up, z towards the target and the eye at the origin.
// An eye at (0, 0, -5) looking at the origin with up (0, 1, 0) gives the unit axes and a z shift
// of 5. The eye must differ from the target, and up must not be parallel to the line of sight, or
// there is no direction to normalise.
void GrTransformLookAt(u32 transform, const GrVec3& e, const GrVec3& g, const GrVec3& u) {
    Begin(transform);
    const float upMag = std::sqrt(GrVecDot(u, u));
    ASSERTMSG(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    const GrVec3 f = GrVecNormalize(GrVecSub(g, e));
    const GrVec3 r = GrVecNormalize(GrVecCross(u, f));
    const GrVec3 v = GrVecNormalize(GrVecCross(f, r));
    const float rows[3][4] = {{r.x, r.y, r.z, -GrVecDot(e, r)},
                              {v.x, v.y, v.z, -GrVecDot(e, v)},
                              {f.x, f.y, f.z, -GrVecDot(e, f)}};
    float inv[3][4];
    RigidInverseRows(inv, rows);
    MultiplyIn(transform, rows, GR_MATRIX_ROTATION, inv);
}

void GrTransformPerspective(u32 transform, const GrRectF& rc, float d) {
    Begin(transform);
    ASSERTMSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const float w = rc.x1 - rc.x0, h = rc.y1 - rc.y0;
    // The third row yields z / d, which is both the depth and the divisor. With the rectangle (-2,
    // -1, 2, 1) and d = 10, (2, 1, 10) becomes (1, 1, 1) and (1, 0.5, 5) becomes (0.5, 0.5, 0.5),
    // the same screen corner after division.
    const float A = 2 / w, B = 2 / h, C = -(rc.x0 + rc.x1) / (w * d), D = -(rc.y0 + rc.y1) / (h * d), E = 1 / d;
    const float rows[3][4] = {{A, 0, C, 0}, {0, B, D, 0}, {0, 0, E, 0}};
    const float inv[3][4] = {{1 / A, 0, -C / (A * E), 0}, {0, 1 / B, -D / (B * E), 0}, {0, 0, 1 / E, 0}};
    u32 f = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (C != 0 || D != 0)
        f |= GR_MATRIX_SHEAR;
    MultiplyIn(transform, rows, f, inv);
}

void GrTransformPerspectiveFov(u32 transform, float angle, float d, float aspect, u32 type) {
    const float t = std::tan(angle / 2);
    float hx, hy;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            const float k = aspect < DIAGONAL_MAX_ASPECT ? aspect : DIAGONAL_MAX_ASPECT;
            // At 4:3 the root is 5/3, so d * t = 5 gives half extents of 4 by 3, whose diagonal is
            // 5 again.
            hy = d * t / std::sqrt(k * k + 1);
            hx = hy * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            hx = d * t;
            hy = hx / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            hy = d * t;
            hx = hy * aspect;
            break;
        default:
            ASSERT_SWITCH(EGrPerspectiveType);
    }
    GrTransformPerspective(transform, {-hx, -hy, hx, hy}, d);
}

void GrTransformPerspectiveFovScreen(u32 transform, float angle, float d, u32 type) {
    const u32 w = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const u32 h = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    const float aspect = (w && h) ? (float)w / (float)h : 1.0f;
    GrTransformPerspectiveFov(transform, angle, d, aspect, type);
}

// Takes the screen as 1 high, k wide and D across; the tangents of the half angles stand in the
// ratio of these lengths. With k = 2, 90 degrees horizontal to vertical is index 5 and gives 2
// atan(1 / 2), about 53 degrees. The aspect is not capped here, unlike in
// GrTransformPerspectiveFov.
float GrTransformConvertFov(float angle, float k, u32 from, u32 to) {
    if (from == to)
        return angle;
    const u32 index = from * 3 + to;
    if (from > 2 || to > 2 || index > 8)
        ASSERT_SWITCH(EGrPerspectiveType);
    const float D = std::sqrt(k * k + 1);
    float p, q;
    switch (index) {
        case 1: p = D, q = k; break;  // diagonal to horizontal
        case 2: p = D, q = 1; break;  // diagonal to vertical
        case 3: p = k, q = D; break;  // horizontal to diagonal
        case 5: p = k, q = 1; break;  // horizontal to vertical
        case 6: p = 1, q = D; break;  // vertical to diagonal
        case 7: p = 1, q = k; break;  // vertical to horizontal
        default: ASSERT_SWITCH(EGrPerspectiveType);
    }
    return 2 * std::atan2(q * std::tan(angle / 2), p);
}

void GrTransformOrtho(u32 transform, const GrRectF& rc, float d) {
    Begin(transform);
    const float w = rc.x1 - rc.x0, h = rc.y1 - rc.y0;
    // With x0 = 0 and x1 = 800, x = 0 goes to -1 and x = 800 to 1, at any depth.
    const float rows[3][4] = {{2 / w, 0, 0, -(rc.x0 + rc.x1) / w}, {0, 2 / h, 0, -(rc.y0 + rc.y1) / h}, {0, 0, 1 / d, 0}};
    const float inv[3][4] = {{w / 2, 0, 0, (rc.x0 + rc.x1) / 2}, {0, h / 2, 0, (rc.y0 + rc.y1) / 2}, {0, 0, d, 0}};
    // The orthographic flag makes the view code build parallel side planes and a device matrix
    // without a divisor.
    MultiplyIn(transform, rows, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC, inv);
}

void GrTransformMapRect(u32 transform, const GrRectF& S, const GrRectF& D, const float offset[2],
                        const float scale[2], bool offsetInDepth) {
    Begin(transform);
    ASSERTMSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const float sx = (D.x1 - D.x0) / (S.x1 - S.x0) * scale[0];
    const float sy = (D.y1 - D.y0) / (S.y1 - S.y0) * scale[1];
    // The shift is the distance between the centres plus the offset, while scaling is about the
    // origin. Mapping (-1, -1, 1, 1) to (0, 0, 1, 1) with scale 1 and offset 0 gives 0.5 x + 0.5,
    // so -1 goes to 0 and 1 to 1.
    const float ox = ((D.x0 + D.x1) - (S.x0 + S.x1)) / 2 + offset[0];
    const float oy = ((D.y0 + D.y1) - (S.y0 + S.y1)) / 2 + offset[1];
    u32 f = 0;
    if (!(sx == 1 && sy == 1)) {
        f = GR_MATRIX_SCALE;
        if (sx != sy)
            f |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    // In column 2 the shift is multiplied by z, so it survives a later division by z as a constant
    // shift; in column 3 it is a plain translation.
    const int col = offsetInDepth ? 2 : 3;
    float rows[3][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    float inv[3][4] = {{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}};
    rows[0][col] = ox, rows[1][col] = oy;
    inv[0][col] = -ox / sx, inv[1][col] = -oy / sy;
    if (offsetInDepth && (ox != 0 || oy != 0))
        f |= GR_MATRIX_SHEAR;
    MultiplyIn(transform, rows, f, inv);
}

void GrTransformRemove(u32 transform, u32 mask) {
    Begin(transform);
    WritableTop(Stack(transform))->Remove(mask);
    if (transform == GR_TRANSFORM_PROJECTION)
        WritableTop(Stack(INVERSE))->Remove(mask);
}

void GrTransformMultiplyInverseView(u32 transform) {
    Begin(transform);
    const CGrMatrix view = Top(GR_TRANSFORM_VIEW);
    CGrMatrix inv = view;
    inv.InvertRigid();
    // The view itself serves as the inverse of its inverse. On an identity world top, points given
    // in view space then come out in world space.
    MultiplyIn(transform, inv.m, inv.flags, view.m);
}

// Ends a push level: with T the current top and B the matrix the push saved, the new top is T^-1 x
// B.
void GrTransformPopInvert(u32 transform) {
    Begin(transform);
    GrTransformStack& s = Stack(transform);
    // Copied by value, because once the index has gone back AllocTop may hand out the slot that
    // holds T.
    const CGrMatrix top = Top(transform);
    const CGrMatrix topInv = transform == GR_TRANSFORM_PROJECTION ? Top(INVERSE) : InverseOf(top);
    ASSERTMSG(s.m_pushIndex >= 1, "m_pushIndex >= popCount");
    const i32 saved = s.m_push[s.m_pushIndex];
    --s.m_pushIndex;
    s.m_matrixIndex = saved;
    const CGrMatrix base = s.m_matrix[saved];
    AllocTop(s)->Multiply(topInv, base);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The inverse's new top is the inverse of the new top: B^-1 x T.
        GrTransformStack& inv = Stack(INVERSE);
        ASSERTMSG(inv.m_pushIndex >= 1, "m_pushIndex >= popCount");
        const i32 invSaved = inv.m_push[inv.m_pushIndex];
        --inv.m_pushIndex;
        inv.m_matrixIndex = invSaved;
        const CGrMatrix baseInv = inv.m_matrix[invSaved];
        AllocTop(inv)->Multiply(baseInv, top);
    }
}

void GrTransformPoints(u32 transform, bool inverse, u32 count, GrVec3* points) {
    ASSERT(transform < GR_TRANSFORMS);
    if (!inverse || transform == GR_TRANSFORM_PROJECTION) {
        const CGrMatrix& m = inverse ? Top(INVERSE) : Top(transform);
        for (u32 i = 0; i < count; ++i)
            points[i] = m.TransformPoint(points[i]);
        return;
    }
    const CGrMatrix& m = Top(transform);
    for (u32 i = 0; i < count; ++i)
        points[i] = m.InverseTransformPoint(points[i]);
}

void GrTransformVectors(u32 transform, bool inverse, u32 count, GrVec3* vectors) {
    ASSERT(transform < GR_TRANSFORMS);
    if (!inverse || transform == GR_TRANSFORM_PROJECTION) {
        const CGrMatrix& m = inverse ? Top(INVERSE) : Top(transform);
        for (u32 i = 0; i < count; ++i)
            vectors[i] = m.TransformVector(vectors[i]);
        return;
    }
    const CGrMatrix& m = Top(transform);
    for (u32 i = 0; i < count; ++i)
        vectors[i] = m.InverseTransformVector(vectors[i]);
}

GrVec3* GrTransformUnprojectRayPoint(GrVec3* out, float x, float y, bool atFar) {
    // Projection space is undivided, so the screen position is first multiplied by its divisor q.
    // On the near plane x = 0.5 enters as 0.5 / 1024 with depth 1 / 1024.
    const float q = atFar ? 1.0f : GR_NEAR_FRACTION;
    const GrVec3 p = Top(INVERSE).TransformPoint({x * q, y * q, q});
    *out = Top(GR_TRANSFORM_VIEW).InverseTransformPoint(p);
    return out;
}

GrVec3* GrTransformUnprojectRayDirection(GrVec3* out, float x, float y) {
    // Under a perspective projection (x, y, 1) leads from the eye to the far rectangle, so its
    // direction is that of the ray.
    const GrVec3 v = Top(INVERSE).TransformVector({x, y, 1});
    *out = GrVecNormalizeFast(Top(GR_TRANSFORM_VIEW).InverseTransformVector(v));
    return out;
}

void GrTransformGetFovTangents(float out[2]) {
    const CGrMatrix& p = Top(GR_TRANSFORM_PROJECTION);
    // For a perspective top this is (1 / d) / (2 / w) = w / (2 d): a width of 4 at depth 10 gives
    // 0.2.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformProjectPoints(u32 count, float (*points)[4]) {
    float d[16];
    GrMatrixToDeviceProjection(Top(GR_TRANSFORM_PROJECTION), d);
    for (u32 i = 0; i < count; ++i) {
        // Copied first, since the results overwrite the point that the sums still read. They are
        // not divided by w.
        const float p[4] = {points[i][0], points[i][1], points[i][2], points[i][3]};
        for (int j = 0; j < 4; ++j)
            points[i][j] = p[0] * d[j] + p[1] * d[4 + j] + p[2] * d[8 + j] + p[3] * d[12 + j];
    }
}

GrTransformState GrTransformGetState(u32 record) {
    ASSERT(record <= GR_TRANSFORMS);
    return {s_stacks[record].m_matrixIndex, s_stacks[record].m_pushIndex};
}

const CGrMatrix* GrTransformGetInverseProjection() {
    return &Top(INVERSE);
}

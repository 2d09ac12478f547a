/*
 * Scalar and vector maths on single floats: fast rounding, table-based reciprocals and roots,
 * segment, line and circle queries, normalisation and damped motion. The rounding functions share
 * one trick, adding a large constant so that the integer lands in the sum's mantissa, and ceil and
 * floor then correct that result by one. The fast reciprocal and root functions look up mantissas
 * in tables built on first use, the only state kept here, and derive the exponent with integer
 * arithmetic. Intersection queries describe hits as parameters along a direction vector, so a
 * point is start + t * dir. The smoothing functions advance a caller-owned state by one time step.
 */
#include "Base/Rtl/Math.h"

#include <bit>
#include <cmath>

#include "Base/Rtl/Assert.h"

namespace {

// The sum's low bits hold the rounded value: 1.75 * 2^23 for signed, 1.5 * 2^23 for unsigned.
constexpr float MAGIC_SIGNED = 14680064.0f;
constexpr float MAGIC_UNSIGNED = 12582912.0f;

// Between 2^23 and 2^24 neighbouring floats are 1 apart, so the addition itself rounds. For -3 the
// mantissa is 0x600000 - 3 = 0x5FFFFD; the mask leaves 0x1FFFFD, and taking off 0x200000 gives -3.
// Values outside the range the callers assert would wrap. In the default rounding mode ties go to
// even: 2.5 gives 2 and 3.5 gives 4.
inline i32 RoundSigned(float val) {
    volatile float sum = val + MAGIC_SIGNED;  // rounded to float here, in the current mode
    return (i32)(std::bit_cast<u32>((float)sum) & 0x3FFFFF) - 0x200000;
}

// The bias here is 0x400000, which the mask removes entirely, so the full 22 bits serve
// non-negative results up to 0x3FFFFF.
inline u32 RoundUnsigned(float val) {
    volatile float sum = val + MAGIC_UNSIGNED;
    return std::bit_cast<u32>((float)sum) & 0x3FFFFF;
}

// Table entries: the 23 mantissa bits (with the exponent's low bit where the function
// crosses a power of two) of the function at the end of each input bucket.
struct Tables {
    u32 recip[256];
    u32 rsqrt[256];
    u32 sqrt[256];
    Tables() {
        for (int i = 0; i < 256; ++i) {
            // Sampled at the middle of the bucket, which keeps the error within about 0.2% either
            // way. Each value lies between 0.5 and 1, so the exponent is the same for all entries
            // and can be masked off.
            recip[i] = std::bit_cast<u32>((float)(1.0 / (1.0 + (i + 0.5) / 256.0))) & 0x7FFFFF;
            // Index bit 7 is the exponent's low bit; bits 0 to 6 the top mantissa bits.
            const bool odd = i >= 128;
            // This is the bucket's upper edge and reaches exactly 1 at index 127 or 255. At 127
            // the square root comes to exactly 2.0; the 1 subtracted from the sqrt entries keeps
            // that one at 0x7FFFFF, inside the mantissa bits.
            const double m = ((i & 127) + 1) / 128.0;
            if (!odd) {
                // 2^(63.5 - k) (1+m)^-1/2 = 2^(63 - k) * sqrt(2 / (1+m)), in [1, 1.42)
                rsqrt[i] = 0x800000u + (u32)std::ceil((std::sqrt(2.0 / (1.0 + m)) - 1.0) * 8388608.0);
                // 2^(k - 63.5) (1+m)^1/2 = 2^(k - 64) * sqrt(2 (1+m)), in [1.41, 2]
                sqrt[i] = (u32)std::ceil((std::sqrt(2.0 * (1.0 + m)) - 1.0) * 8388608.0) - 1u;
            } else {
                // 2^(63 - k) (1+m)^-1/2 = 2^(62 - k) * 2 / sqrt(1+m), in [1.41, 2)
                rsqrt[i] = (u32)std::ceil((2.0 / std::sqrt(1.0 + m) - 1.0) * 8388608.0);
                // 2^(k - 63) (1+m)^1/2, in [1, 1.42)
                sqrt[i] = 0x800000u + (u32)std::ceil((std::sqrt(1.0 + m) - 1.0) * 8388608.0) - 1u;
            }
        }
    }
};

// A function-local static is built on the first call, so static initialisers in other files can
// use the fast functions too.
const Tables& GetTables() {
    static const Tables s_tables;
    return s_tables;
}

float Dot2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.x + a.y * b.y;
}

MathVec2 Sub2(const MathVec2& a, const MathVec2& b) {
    return {a.x - b.x, a.y - b.y};
}

float Cross2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.y - a.y * b.x;
}

}  // namespace

i32 MathRound(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    return RoundSigned(val);
}

i32 MathCeil(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    // The rounded value is less than 1 away from val, so one correction is enough: 2.3 rounds to
    // 2, which is below it, and becomes 3, while 2.7 is already 3. This holds in any rounding
    // mode.
    i32 r = RoundSigned(val);
    return (float)r < val ? r + 1 : r;
}

i32 MathFloor(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    i32 r = RoundSigned(val);
    return (float)r > val ? r - 1 : r;
}

float MathRoundF(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    return (float)RoundSigned(val);
}

float MathCeilF(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    i32 r = RoundSigned(val);
    return (float)((float)r < val ? r + 1 : r);
}

float MathFloorF(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    i32 r = RoundSigned(val);
    return (float)((float)r > val ? r - 1 : r);
}

u32 MathRoundU(float val) {
    // -0.5 is a tie that goes to the even value 0 in the default mode; anything lower would wrap
    // to 0x3FFFFF.
    ASSERTMSG(val >= -0.5f, "val >= -0.5f");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    return RoundUnsigned(val);
}

u32 MathCeilU(float val) {
    ASSERTMSG(val >= -0.5f, "val >= -0.5f");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    u32 r = RoundUnsigned(val);
    return (float)r < val ? r + 1 : r;
}

u32 MathFloorU(float val) {
    // Stricter than the other unsigned versions: -0.3 would round to 0, and the correction would
    // then wrap to 0xFFFFFFFF.
    ASSERTMSG(val >= 0, "val >= 0");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    u32 r = RoundUnsigned(val);
    return (float)r > val ? r - 1 : r;
}

u32 MathHighBitPos(u32 value) {
    // Zero is handled apart because __builtin_clz is undefined for it. It gives 0, the same answer
    // as for 1, so callers that must tell them apart have to test first.
    return value ? 31u - (u32)__builtin_clz(value) : 0u;
}

// Zero gives 32, one past the last bit; 40 (binary 101000) gives 3.
u32 MathLowBitPos(u32 value) {
    return value ? (u32)__builtin_ctz(value) : 32u;
}

float MathFastRecip(float x) {
    const u32 b = std::bit_cast<u32>(x);
    // The constants turn exponent field E into 253 - E and keep the sign. For 1.0, E is 127, so
    // the result has field 126 and the first table entry, about 0.998. Zero gives a large finite
    // number, not infinity.
    const u32 r = GetTables().recip[(b & 0x7FFFFF) >> 15] - (b & 0xFF800000u) - 0x817FFFFFu;
    return std::bit_cast<float>(r);
}

float MathFastRsqrt(float x) {
    const u32 b = std::bit_cast<u32>(x);
    // The index takes the exponent's low bit and the top 7 mantissa bits; the rest of the exponent
    // is halved and negated. For 4.0 that is index 128 and 0x40, giving 0.25 * 1.992 = 0.498. The
    // input must not be negative. Zero gives a finite value near 1.3e19.
    const u32 r = GetTables().rsqrt[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000u;
    return std::bit_cast<float>(r);
}

float MathFastSqrt(float x) {
    const u32 b = std::bit_cast<u32>(x);
    // Adding 63 restores the bias after the exponent is halved: 4.0 gives about 2.008. Zero gives
    // a tiny positive number, not 0.
    const u32 r = GetTables().sqrt[(b >> 16) & 0xFF] + (((b >> 24) + 63u) << 23);
    return std::bit_cast<float>(r);
}

MathVec3 MathClosestPointOnSegment3(const MathVec3& p, const MathVec3& a, const MathVec3& b) {
    const MathVec3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float t = (p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z;
    // t is still scaled by the squared length, so both ends are settled before dividing. With a
    // equal to b, t is 0 and a is returned here, which avoids 0 / 0.
    if (t <= 0)
        return a;
    const float len = d.x * d.x + d.y * d.y + d.z * d.z;
    if (t >= len)
        return b;
    const float s = t / len;
    return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s};
}

// Returns the squared distance, and the clamped parameter through t unless that is null. For a =
// (0,0), b = (4,0), p = (6,3), s is 24 / 16 = 1.5, clamped to 1, and the result is 4 + 9 = 13. A
// segment of no length counts as the point a.
float MathClosestPointOnSegment2(const MathVec2& p, const MathVec2& a, const MathVec2& b, float* t) {
    const MathVec2 d = Sub2(b, a);
    const float len = Dot2(d, d);
    float s = len > 0 ? Dot2(Sub2(p, a), d) / len : 0.0f;
    s = s < 0 ? 0.0f : s > 1 ? 1.0f : s;
    if (t)
        *t = s;
    const MathVec2 q = {a.x + d.x * s - p.x, a.y + d.y * s - p.y};
    return Dot2(q, q);
}

float MathDistSqToSegment2(const MathVec2& p, const MathVec2& a, const MathVec2& b) {
    return MathClosestPointOnSegment2(p, a, b, nullptr);
}

bool MathIntersectLines2(const MathVec2& a, const MathVec2& dirA, const MathVec2& b, const MathVec2& dirB,
                         float* ta, float* tb) {
    // Crossing a + ta * dirA = b + tb * dirB with one direction removes that direction's unknown.
    // A zero determinant means parallel or coincident lines, or a zero direction; the outputs are
    // then left unwritten.
    const float det = Cross2(dirA, dirB);
    if (det == 0)
        return false;
    const MathVec2 ab = Sub2(b, a);
    *ta = Cross2(ab, dirB) / det;
    *tb = Cross2(ab, dirA) / det;
    return true;
}

bool MathSegmentsIntersect2(const MathVec2& a, const MathVec2& dirA, const MathVec2& b,
                            const MathVec2& dirB) {
    const float det = Cross2(dirA, dirB);
    if (det == 0)
        return false;
    const MathVec2 ab = Sub2(b, a);
    const float na = Cross2(ab, dirB);
    const float nb = Cross2(ab, dirA);
    // Tests that both parameters lie in 0 to 1 without dividing, so the comparisons flip with the
    // sign of det. Touching ends count as a hit, but collinear segments have already returned
    // false, even when they overlap.
    if (det > 0)
        return na >= 0 && na <= det && nb >= 0 && nb <= det;
    return na <= 0 && na >= det && nb <= 0 && nb >= det;
}

bool MathLineCircle2(const MathCircle& circle, const MathVec2& point, const MathVec2& dir, float* t1,
                     float* t2) {
    const MathVec2 e = {point.x - circle.x, point.y - circle.y};
    const float a = Dot2(dir, dir);
    if (a == 0)
        return false;
    // This is the negated linear coefficient of the quadratic in t, so mid needs no sign change.
    // As a is positive, t1 never exceeds t2; a tangent makes them equal.
    const float b = -2.0f * Dot2(dir, e);
    const float c = Dot2(e, e) - circle.radius * circle.radius;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc) / (2.0f * a);
    const float mid = b / (2.0f * a);
    *t1 = mid - root;
    *t2 = mid + root;
    return true;
}

bool MathSegmentCircle2(const MathCircle& circle, const MathVec2& point, const MathVec2& dir, float* t1,
                        float* t2) {
    if (!MathLineCircle2(circle, point, dir, t1, t2))
        return false;
    const bool in1 = *t1 >= 0 && *t1 <= 1;
    const bool in2 = *t2 >= 0 && *t2 <= 1;
    // The last case is a segment wholly inside the circle, with one crossing before its start and
    // one after its end. t1 and t2 are the line's unclamped values and are written even when the
    // segment misses.
    return in1 || in2 || (*t1 < 0 && *t2 > 1);
}

MathPlane MathPlaneFromPoints(const MathVec3& p0, const MathVec3& p1, const MathVec3& p2) {
    const MathVec3 u = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const MathVec3 v = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    // The points run counter-clockwise when seen from the side the normal points to. If the cross
    // product is exactly zero, the normal stays zero and so does the plane's last term.
    MathVec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathVec3NormalizeSelf(&n);
    return {n, -(n.x * p0.x + n.y * p0.y + n.z * p0.z)};
}

// The new value is complete before dest is written, so dest may be v itself, as
// MathVec2NormalizeSelf relies on.
void MathVec2NormalizeTo(MathVec2* dest, const MathVec2& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    *dest = len > 0 ? MathVec2{v.x / len, v.y / len} : MathVec2{0, 0};
}

void MathVec3NormalizeTo(MathVec3* dest, const MathVec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *dest = len > 0 ? MathVec3{v.x / len, v.y / len, v.z / len} : MathVec3{0, 0, 0};
}

void MathVec2NormalizeSelf(MathVec2* v) {
    if (v->x != 0 || v->y != 0)
        MathVec2NormalizeTo(v, *v);
}

void MathVec3NormalizeSelf(MathVec3* v) {
    if (v->x != 0 || v->y != 0 || v->z != 0)
        MathVec3NormalizeTo(v, *v);
}

// Uses the table root, so the length can fall about 0.4% short of 1. A zero vector stays zero
// because the factor is finite.
void MathVec3Normalize(MathVec3* out, const MathVec3& v) {
    const float k = MathFastRsqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *out = {v.x * k, v.y * k, v.z * k};
}

void MathVec3NormalizeInPlace(MathVec3* v) {
    MathVec3Normalize(v, *v);
}

float MathMaxFloat(float a, float b) {
    // If either argument is NaN the comparison fails and b is returned, so the argument order
    // matters.
    return b < a ? a : b;
}

float MathMinFloat(float a, float b) {
    return b > a ? a : b;
}

void MathVec2Add(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x + b.x, a.y + b.y};
}

void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x - b.x, a.y - b.y};
}

void MathVec2Scale(MathVec2* out, const MathVec2& v, float s) {
    *out = {v.x * s, v.y * s};
}

void MathVec2Normalize(MathVec2* out, const MathVec2& v) {
    const float lengthSq = v.x * v.x + v.y * v.y;
    // A NaN length also fails this test and gives the zero vector.
    if (lengthSq > 0) {
        const float scale = MathFastRsqrt(lengthSq);
        *out = {v.x * scale, v.y * scale};
    } else {
        *out = {0, 0};
    }
}

void MathVec3Add(MathVec3* out, const MathVec3& a, const MathVec3& b) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

void MathVec3Sub(MathVec3* out, const MathVec3& a, const MathVec3& b) {
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

void MathSplineBlend3(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                      MathVec3* out) {
    // The weights sum to 1 for every t. At t = 0 the result is current, at t = 1 it is next, and
    // at 0.5 the weights are 0.6875 for current, -0.09375 for previous and 0.40625 for next.
    const float a = 0.75f * t * t - 0.25f * t * t * t;
    const float wc = 1 - 2 * a, wp = a - t / 2, wn = a + t / 2;
    *out = {current.x * wc + previous.x * wp + next.x * wn, current.y * wc + previous.y * wp + next.y * wn,
            current.z * wc + previous.z * wp + next.z * wn};
}

namespace {

// The spring's decay over the step: 1 / (1 + x + x^2/2 + x^3/6) with x = (2 / T) dt, the
// cubic approximation of e^-x.
struct SmoothDampStep {
    float omega;
    float decay;
    float dt;

    // smoothTime must be above zero because omega divides by it. A step of 0 gives a decay of 1
    // and changes nothing.
    SmoothDampStep(float smoothTime, float stepDt) : omega(2.0f / smoothTime), dt(stepDt) {
        const float x = omega * dt;
        decay = 1.0f / (1.0f + x * (1.0f + x * (0.5f + x * 0.16666667f)));
    }

    // One step of a critically damped spring. With smoothTime 1, dt 0.5, current 10, target 0 and
    // no velocity, omega is 2 and decay 0.375; temp is 10, so current becomes 0.375 * 20 = 7.5 and
    // velocity -7.5.
    void Apply(float* current, float target, float* velocity) const {
        const float change = *current - target;
        const float temp = dt * (*velocity + omega * change);
        *current = target + decay * (change + temp);
        *velocity = decay * (*velocity - omega * temp);
    }
};

}  // namespace

void MathSmoothDamp1(MathSmoothDamp1State* state, float dt) {
    const SmoothDampStep step(state->smoothTime, dt);
    step.Apply(&state->current, state->target, &state->velocity);
}

void MathSmoothDamp2(MathSmoothDamp2State* state, float dt) {
    // Omega and decay depend only on the times, so one step object serves each axis, and the axes
    // move independently.
    const SmoothDampStep step(state->smoothTime, dt);
    step.Apply(&state->current.x, state->target.x, &state->velocity.x);
    step.Apply(&state->current.y, state->target.y, &state->velocity.y);
}

void MathSmoothDamp3(MathSmoothDamp3State* state, float dt) {
    const SmoothDampStep step(state->smoothTime, dt);
    step.Apply(&state->current.x, state->target.x, &state->velocity.x);
    step.Apply(&state->current.y, state->target.y, &state->velocity.y);
    step.Apply(&state->current.z, state->target.z, &state->velocity.z);
}

// Float-to-integer conversions, bit positions, table-based reciprocal and square roots, and
// a few 2-D and 3-D geometry primitives.
#pragma once

#include "Base/Rtl/Types.h"

struct MathVec2 {
    float x, y;
};

struct MathVec3 {
    float x, y, z;
};

struct MathPlane {
    MathVec3 normal;  // unit length
    float d;          // -(normal . point) for a point of the plane
};

struct MathCircle {
    float x, y, radius;
};

// A value that follows its target on a critically damped spring. Each step moves `current`
// toward `target` over `smoothTime` seconds without overshoot, carrying `velocity` across
// steps; the two- and three-component forms hold their vectors in the same order.
struct MathSmoothDamp1State {
    float smoothTime;
    float current;
    float target;
    float velocity;
};

struct MathSmoothDamp2State {
    float smoothTime;
    MathVec2 current;
    MathVec2 target;
    MathVec2 velocity;
};

struct MathSmoothDamp3State {
    float smoothTime;
    MathVec3 current;
    MathVec3 target;
    MathVec3 velocity;
};

// Conversions with the current rounding mode (nearest-even by default), through the
// addition of a magic constant. Signed forms take |val| <= 0x1FFFFF; unsigned forms take
// -0.5 (0 for MathFloorU) to 0x3FFFFF. Values outside are fatal.
i32 MathRound(float val);
i32 MathCeil(float val);
i32 MathFloor(float val);
float MathRoundF(float val);
float MathCeilF(float val);
float MathFloorF(float val);
u32 MathRoundU(float val);
u32 MathCeilU(float val);
u32 MathFloorU(float val);

// Index of the highest set bit; 0 for both 0 and 1.
u32 MathHighBitPos(u32 value);
// Index of the lowest set bit; 32 for 0.
u32 MathLowBitPos(u32 value);

// Approximations to about 8 significant bits, with no division and no square root.
float MathFastRecip(float x);  // 1/x
float MathFastRsqrt(float x);  // 1/sqrt(x), x > 0
float MathFastSqrt(float x);   // sqrt(x), x > 0

MathVec3 MathClosestPointOnSegment3(const MathVec3& point, const MathVec3& start, const MathVec3& end);
// Squared distance from the point to the segment; the segment parameter (0 to 1) goes out.
float MathClosestPointOnSegment2(const MathVec2& point, const MathVec2& start, const MathVec2& end, float* t);
float MathDistSqToSegment2(const MathVec2& point, const MathVec2& start, const MathVec2& end);
// False for parallel directions; else the parameters of the intersection along both lines.
bool MathIntersectLines2(const MathVec2& a, const MathVec2& dirA, const MathVec2& b, const MathVec2& dirB,
                         float* ta, float* tb);
// True when both intersection parameters lie in 0 to 1.
bool MathSegmentsIntersect2(const MathVec2& a, const MathVec2& dirA, const MathVec2& b, const MathVec2& dirB);
// False when the direction is zero or the line misses the circle; else t1 <= t2.
bool MathLineCircle2(const MathCircle& circle, const MathVec2& point, const MathVec2& dir, float* t1,
                     float* t2);
// As MathLineCircle2, true only when the segment (t in 0 to 1) meets or lies inside the circle.
bool MathSegmentCircle2(const MathCircle& circle, const MathVec2& point, const MathVec2& dir, float* t1,
                        float* t2);
MathPlane MathPlaneFromPoints(const MathVec3& p0, const MathVec3& p1, const MathVec3& p2);
void MathVec2NormalizeTo(MathVec2* dest, const MathVec2& v);  // zero gives zero
void MathVec3NormalizeTo(MathVec3* dest, const MathVec3& v);
void MathVec2NormalizeSelf(MathVec2* v);  // zero stays
void MathVec3NormalizeSelf(MathVec3* v);
// The vector scaled by the fast reciprocal square root of its squared length: about 8
// significant bits, and no test for zero (the caller's vector is not zero).
void MathVec3Normalize(MathVec3* out, const MathVec3& v);
void MathVec3NormalizeInPlace(MathVec3* v);

// a when it is the larger (smaller); b when the two are equal or either is not a number.
float MathMaxFloat(float a, float b);
float MathMinFloat(float a, float b);
void MathVec2Add(MathVec2* out, const MathVec2& a, const MathVec2& b);
void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b);
void MathVec2Scale(MathVec2* out, const MathVec2& v, float s);
// v scaled by MathFastRsqrt of its squared length (to within its error); zero stays zero.
void MathVec2Normalize(MathVec2* out, const MathVec2& v);
void MathVec3Add(MathVec3* out, const MathVec3& a, const MathVec3& b);
void MathVec3Sub(MathVec3* out, const MathVec3& a, const MathVec3& b);
// A smooth path through `current` at t = 0 and `next` at t = 1 whose slope comes from
// `previous` and `next`: with a = 0.75 t^2 - 0.25 t^3, out = current (1 - 2a) +
// previous (a - t/2) + next (a + t/2), component by component.
void MathSplineBlend3(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                      MathVec3* out);

// One spring step over `dt` seconds (single precision). A zero step leaves the state as it is.
void MathSmoothDamp1(MathSmoothDamp1State* state, float dt);
void MathSmoothDamp2(MathSmoothDamp2State* state, float dt);
void MathSmoothDamp3(MathSmoothDamp3State* state, float dt);

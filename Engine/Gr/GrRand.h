// The effects' random numbers: a generator of 15-bit values (0 to 32767) with its state on the
// render thread, ranges kept as {min, span} and sampled from it, and random vectors in a ball or
// on a sphere. Clouds, lightning and streaks draw every random value here, in a fixed order per
// operation, so that a seeded run repeats exactly.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

constexpr u32 GR_RAND_MAX = 32767;

// next = next * 1103515245 + 12345; the value is (next / 65536) mod 32768. The state starts at 1.
u32 GrRand();
void GrRandSeed(u32 seed);

// A range as callers pass it.
struct GrRange {
    float min, max;
};
// A range as the effects keep it.
struct GrStoredRange {
    float min, span;
};

// Whether min <= max (false for NaN); the effects refuse a range that is not.
inline bool GrRangeIsValid(const GrRange& r) {
    return r.min <= r.max;
}
inline GrStoredRange GrRangeStore(const GrRange& r) {
    return {r.min, r.max - r.min};
}
inline bool GrRangeIsZero(const GrStoredRange& r) {
    return r.min == 0 && r.span == 0;
}
// min when the span is 0 (no draw), else min + rand * span / 32767 in float.
float GrRangeSample(const GrStoredRange& r);

// With min 0: the zero vector for span 0, else a point uniform in the ball of radius span. With
// min not 0: a random direction (table square root) scaled by the range's sample.
GrVec3 GrRandomVector(const GrStoredRange& r);
// GrRandomVector, turned to the side of normal.
GrVec3 GrRandomHemisphereVector(const GrStoredRange& r, const GrVec3& normal);

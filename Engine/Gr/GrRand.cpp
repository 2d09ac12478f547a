/*
 * Turns one process-wide generator state into scalars and vectors. GrRangeSample spends at most
 * one draw, while the vector functions spend three per attempt and repeat until a point is
 * accepted. Rejected attempts advance the state too, so changing an acceptance test shifts every
 * later value of a seeded run.
 */
#include "Engine/Gr/GrRand.h"

#include "Base/Rtl/Math.h"

namespace {

u32 s_next = 1;

// 2 / 32767 as a float, the step of the values in [-1, 1].
constexpr float UNIT_STEP = 2.0f / 32767.0f;

}  // namespace

u32 GrRand() {
    // The product is meant to wrap at 32 bits. From state 1 the next state is 1103527590, which
    // gives the value 16838.
    s_next = s_next * 1103515245u + 12345u;
    return (s_next / 65536u) % 32768u;
}

void GrRandSeed(u32 seed) {
    s_next = seed;
}

float GrRangeSample(const GrStoredRange& r) {
    if (r.span == 0)
        return r.min;
    return r.min + (float)GrRand() * r.span / 32767.0f;
}

GrVec3 GrRandomVector(const GrStoredRange& r) {
    if (r.min == 0) {
        if (r.span == 0)
            return {0, 0, 0};
        const float f = 2.0f * r.span / 32767.0f;
        const float limit = r.span * r.span;
        // A span that is not finite never lands inside; the cube's corner stands in after a while.
        for (u32 tries = 0; tries < 1000; ++tries) {
            const float x = (float)GrRand() * f - r.span;
            const float y = (float)GrRand() * f - r.span;
            const float z = (float)GrRand() * f - r.span;
            if (x * x + y * y + z * z <= limit)
                return {x, y, z};
        }
        return {0, 0, 0};
    }
    for (;;) {
        const float x = (float)GrRand() * UNIT_STEP - 1.0f;
        const float y = (float)GrRand() * UNIT_STEP - 1.0f;
        const float z = (float)GrRand() * UNIT_STEP - 1.0f;
        const float lenSq = x * x + y * y + z * z;
        // Dropping points outside the unit ball keeps directions from bunching towards the cube's
        // corners; the zero test guards the division below.
        if (lenSq == 0 || lenSq > 1)
            continue;
        const float len = MathFastSqrt(lenSq);
        const GrVec3 unit = {x / len, y / len, z / len};
        return GrVecScale(unit, GrRangeSample(r));
    }
}

GrVec3 GrRandomHemisphereVector(const GrStoredRange& r, const GrVec3& normal) {
    const GrVec3 v = GrRandomVector(r);
    // Negating keeps the length, and a vector at right angles to the normal stays as it is.
    if (GrVecDot(v, normal) < 0)
        return {-v.x, -v.y, -v.z};
    return v;
}

// A regenerating value of a character (health, energy and the like): a value that moves at a
// rate per second up to its maximum, read at a time of the agent clock (ms). A positive pool
// never falls below 0, and one at or below 0 never falls further.
#pragma once

#include "Base/Rtl/Types.h"

struct CharPool {
    f32 value = 1.0f;
    f32 max = 1.0f;
    f32 rate = 0.0f;
    u32 time = 0;

    void Init() { *this = CharPool{}; }
    f32 ValueAt(u32 now) const;
    void Update(u32 now);
    void Set(u32 now, f32 base, f32 delta, bool clamp);
    void SetFraction(u32 now, f32 fraction);
    void SetValue(u32 now, f32 x);
    // 1 when the maximum changed; with shift the value moves with it.
    u32 SetMax(u32 now, f32 range, bool shift);
    // 1 when the rate changed.
    u32 SetRate(u32 now, f32 newRate);
};

// The lowest a pool whose value was v may fall to.
inline f32 CharPoolFloor(f32 v) {
    return v > 0.0f ? 0.0f : v;
}

/*
 * Keeps a pool as an amount and the time it held, extrapolates on reading, and settles the elapsed
 * span before the maximum or rate changes.
 */
#include "Kx/Char/CharPool.h"

#include "Base/Rtl/Assert.h"

f32 CharPool::ValueAt(u32 now) const {
    // The signed difference survives clock wrap; 50 at rate 2 after 1500 ms reads 53.
    const f32 v = value + rate * ((f32)(i32)(now - time) * 0.001f);
    if (v > max)
        return max;
    const f32 floor = CharPoolFloor(value);
    return v < floor ? floor : v;
}

void CharPool::Update(u32 now) {
    value = ValueAt(now);
    time = now;
}

void CharPool::Set(u32 now, f32 base, f32 delta, bool clamp) {
    time = now;
    f32 v = base + delta;
    if (v > max)
        v = max;
    // The floor comes from base: 10 - 15 gives 0, while -5 - 3 stays at -5.
    if (clamp && v < CharPoolFloor(base))
        v = CharPoolFloor(base);
    value = v;
}

void CharPool::SetFraction(u32 now, f32 fraction) {
    ASSERTMSG(fraction <= 1.0f, "fraction <= 1.0f");
    time = now;
    value = fraction * max;
}

void CharPool::SetValue(u32 now, f32 x) {
    time = now;
    value = x > max ? max : x;
}

u32 CharPool::SetMax(u32 now, f32 range, bool shift) {
    ASSERTMSG(range > 0, "range > 0");
    if (max == range)
        return 0;
    Update(now);
    const f32 d = range - max;
    max = range;
    // Without shift, a value above the new maximum stays stored until ValueAt caps it.
    if (shift) {
        if (d > 0) {
            const f32 room = range - value;
            value += d < room ? d : room;
        } else {
            value += d;
        }
    }
    return 1;
}

u32 CharPool::SetRate(u32 now, f32 newRate) {
    if (rate == newRate)
        return 0;
    // Settled first, or the new rate would also apply to time already elapsed.
    Update(now);
    rate = newRate;
    return 1;
}

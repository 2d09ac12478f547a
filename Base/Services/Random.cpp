#include "Base/Services/Random.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

// The default context's state: static, never freed.
RandomState s_defaultState = {RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z, RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z};

struct Registration {
    Registration() {
        PropRegisterCreate(PROP_SLOT_RANDOM, RandomContextCreate);
        PropRegisterDestroy(PROP_SLOT_RANDOM, RandomContextDestroy);
        // Static initialisation runs on the main thread, on the default context.
        if (PropIsDefault())
            PropSet(PROP_SLOT_RANDOM, &s_defaultState);
    }
} s_registration;

RandomState* Current() {
    RandomState* state = (RandomState*)PropGet(PROP_SLOT_RANDOM);
    ASSERTMSG(state, "context");
    return state;
}

}  // namespace

void* RandomContextCreate() {
    RandomState* state = (RandomState*)MEMALLOC(sizeof(RandomState), 0);
    *state = {RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z, RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z};
    return state;
}

void RandomContextDestroy(void* state) {
    if (state != &s_defaultState)
        MemFree(state);
}

u32 RandomNext(RandomState* s) {
    s->z = 36969u * (s->z & 0xFFFF) + (s->z >> 16);
    if (!s->z)
        s->z = RANDOM_DEFAULT_Z;
    s->w = 18000u * (s->w & 0xFFFF) + (s->w >> 16);
    if (!s->w)
        s->w = RANDOM_DEFAULT_W;
    return (s->z << 16) + s->w;
}

void RandomSeed(u32 w, u32 z) {
    RandomState* s = Current();
    s->seedW = s->w = w ? w : RANDOM_DEFAULT_W;
    s->seedZ = s->z = z ? z : RANDOM_DEFAULT_Z;
}

u32 RandomU32() {
    return RandomNext(Current());
}

i32 RandomInt(i32 min, i32 max) {
    // An empty range (which callers may compute from data) gives min rather than a division
    // by zero.
    if (max <= min)
        return min;
    return (i32)((u32)min + RandomU32() % ((u32)max - (u32)min));
}

float RandomFloat() {
    // The product is rounded to float; values that would round to 1.0 are kept below it.
    float f = (float)RandomU32() * 2.3283063e-10f;
    return f < 1.0f ? f : 0.99999994f;
}

float RandomFloatRange(float min, float max) {
    return (float)((double)min + (double)RandomFloat() * ((double)max - (double)min));
}

void RandomParkMillerSeed(CParkMiller* gen, u32 seed) {
    gen->seed = gen->state = seed ? seed : RANDOM_PARK_MILLER_DEFAULT;
}

u32 RandomParkMillerNext(CParkMiller* gen) {
    const u32 q = gen->state / 44488u;
    u32 s = gen->state * 48271u - q * 0x7FFFFFFFu;
    if (s > 0x7FFFFFFFu)
        s += 0x80000000u;
    if (!s)
        s = RANDOM_PARK_MILLER_DEFAULT;
    gen->state = s;
    return s;
}

u32 RandomParkMillerRange(CParkMiller* gen, u32 min, u32 max) {
    if (max < min)
        return min;
    const u32 span = max - min + 1;  // 0 for the whole 32-bit range
    const u32 next = RandomParkMillerNext(gen);
    return span ? min + next % span : next;
}

float RandomParkMillerFloat(CParkMiller* gen) {
    return (float)RandomParkMillerNext(gen) * 4.656612873077393e-10f;
}

// Two small pseudo-random generators with fixed, reproducible sequences.
//
// The context generator (multiply-with-carry pair) lives in slot PROP_SLOT_RANDOM of every
// property context, so each thread or playback context has its own repeatable sequence.
// CParkMiller is a minimal-standard generator that callers embed for a private sequence.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 RANDOM_DEFAULT_W = 0x1F123BB5;
constexpr u32 RANDOM_DEFAULT_Z = 0x159A55E5;
constexpr u32 RANDOM_PARK_MILLER_DEFAULT = 123459876;  // 0x075BD924

struct RandomState {
    u32 seedW, seedZ;
    u32 w, z;
};

// Seeds of 0 take the defaults; the states take the seeds.
void RandomSeed(u32 w, u32 z);
u32 RandomU32();
// min + next mod (max - min): min up to max - 1. An empty range (max <= min) gives min.
i32 RandomInt(i32 min, i32 max);
// [0, 1): next * 2.3283063e-10f (just below 2^-32).
float RandomFloat();
float RandomFloatRange(float min, float max);

// The slot's procedures (registered at static initialisation).
void* RandomContextCreate();
void RandomContextDestroy(void* state);

// The step of a generator state, for callers that keep their own.
u32 RandomNext(RandomState* state);

struct CParkMiller {
    u32 seed;
    u32 state;
};

void RandomParkMillerSeed(CParkMiller* gen, u32 seed);
u32 RandomParkMillerNext(CParkMiller* gen);
// min + next mod (max - min + 1): min to max inclusive; max < min gives min.
u32 RandomParkMillerRange(CParkMiller* gen, u32 min, u32 max);
// next * 2^-31
float RandomParkMillerFloat(CParkMiller* gen);

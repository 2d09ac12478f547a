// The model clock, the per-frame update of an instance (detail level, placement, sequences,
// pose, action points, linked children, queueing) and the key arithmetic of animation tracks.
// Times are model ticks (1e-5 s). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"

constexpr i32 MODEL_TICKS_PER_SECOND = 100000;

// Update passes.
constexpr u32 MODEL_PASS_NEAR_NO_IMPOSTOR = 0x1;
constexpr u32 MODEL_PASS_KEEP_DETAIL = 0x2;
constexpr u32 MODEL_PASS_HIDE_CLOUDS = 0x4;
constexpr u32 MODEL_PASS_NO_QUEUE = 0x8;
constexpr u32 MODEL_PASS_HIDE_MESHES = 0x10;

// Advances the model clock by one frame (and the file cache's and material sets' clocks).
void ModelAdvanceClock(float seconds);
i32 ModelClock();
// Brings the instance up to date by seconds and appends its graphics models (and its
// children's) to list; a null list advances without queueing or posing.
u32 ModelUpdate(HModel model, float seconds, TArray<HGrModel>* list, u32 pass);
// Stops the emitters of the model's clouds and of its linked children, and gives the longest
// time their particles still live (0 when none). With finish the model and each child hide
// their meshes from then on.
float ModelGetEmitterTimeLeft(HModel model, u32 finish);
// The three placement rows, each 3x3 coefficient times scale.
void ModelPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                          float row0[4], float row1[4], float row2[4]);

// ---- Key arithmetic -----------------------------------------------------------------------------

// A track's keys as they lie in a file: n little-endian i32 times, then n values of valueBytes.
struct ModelKeys {
    const u8* times = nullptr;
    const u8* values = nullptr;
    u32 count = 0;
    u32 valueBytes = 0;
    i32 Time(u32 i) const;
    float Value(u32 i, u32 c) const;
};
// The fraction of t between keys lo and lo + 1 (count >= 2; times that go down are refused
// when the file is read).
float ModelKeyFraction(const ModelKeys& keys, i32 t, u32* lo);
// The last key at or before t (count >= 2).
u32 ModelKeyIndex(const ModelKeys& keys, i32 t);
// Components of a vector track at t: one key is constant; none leaves out untouched.
bool ModelKeyVector(const ModelKeys& keys, i32 t, u32 components, float* out);
// A rotation (x, y, z, w) at t by NLerp between keys.
bool ModelKeyRotation(const ModelKeys& keys, i32 t, float out[4]);
void ModelNLerp(const float a[4], const float b[4], float f, float out[4]);
// The rotation rows with translation t; doubled products rounded to float first.
void ModelQuaternionRows(const float q[4], const float t[3], float rows[3][4]);
// Whether every track of the skeleton has ascending key times and its bones keep the world
// transform stack within its depth; logs the first fault.
bool ModelSkeletonCheck(const class CModelSkeleton* skel);

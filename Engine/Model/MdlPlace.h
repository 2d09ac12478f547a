// Placement of a model in the world: a position, a forward and an up vector and a uniform scale,
// validated and turned into the world transform. The instance record holds one ModelPlacement
// and its flags; these operations are what the instance's placement calls do on them. World z
// points down: the default up is -z.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    MODEL_INST_ORIENTED = 0x20000,   // forward and up are used
    MODEL_INST_DIRTY = 0x4000000,
};

struct ModelPlacement {
    MathVec3 position{0.0f, 0.0f, 0.0f};
    MathVec3 forward{0.0f, 1.0f, 0.0f};
    MathVec3 up{0.0f, 0.0f, -1.0f};
    float scale = 1.0f;
};

constexpr MathVec3 MODEL_DEFAULT_FORWARD{0.0f, 1.0f, 0.0f};
constexpr MathVec3 MODEL_DEFAULT_UP{0.0f, 0.0f, -1.0f};

// A placement vector is taken when its squared length lies within 0.01 of 1.
bool ModelPlacementVectorValid(const MathVec3& v);

// Positioned and oriented. When either vector is not unit length the call logs both and places
// the model with the default forward and up instead.
void ModelPlaceSetPosition(ModelPlacement* place, u32* flags, const MathVec3& position, const MathVec3& forward,
                           const MathVec3& up);
// Positioned and turned toward forward with the default up; a non-unit forward is logged and
// used all the same.
void ModelPlaceSetPositionDir(ModelPlacement* place, u32* flags, const MathVec3& position, const MathVec3& forward);
// Translated only: the default vectors, not oriented.
void ModelPlaceSetPositionOnly(ModelPlacement* place, u32* flags, const MathVec3& position);
// The scale lies in (0, 10000); others are fatal (game code picks it).
void ModelPlaceSetScale(ModelPlacement* place, u32* flags, float scale);

// The placement rows (x, y, z, translation) with every rotation coefficient times scale.
void ModelPlacementRows(const ModelPlacement& place, float scale, float rows[3][4]);

// Loads the world transform with the placement: the identity, then the placement rows when
// oriented or the translation, then the scale when it is not exactly 1.
void ModelPlacementApplyWorld(const ModelPlacement& place, u32 flags);

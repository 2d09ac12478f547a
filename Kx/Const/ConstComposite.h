// Composite character models: the components of each profession, sex, texture blit id and
// component slot, the component count of each component type, and the texture shape of each
// blit id.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CHAR_APPEARANCE_SEXES = 2;
constexpr u32 MODEL_NUM_TEX_BLITIDS = 6;
constexpr u32 COMPOSITE_COMPONENTS = 8;
constexpr u32 COMPOSITE_COMPONENT_TYPES = 20;

struct ConstCompositeComponent {
    u32 file;  // content file id
    u32 value;
};

struct ConstCompositeDims {
    u32 width, height;
};

const ConstCompositeComponent* ConstCompositeGetComponents(u32 profession, u32 sex, u32 blitId, u32 component,
                                                           u32* count);
u32 ConstCompositeGetComponentType(u32 type);
const ConstCompositeDims* ConstCompositeGetDims(u32 blitId);
u32 ConstCompositeGetFormat(u32 blitId);

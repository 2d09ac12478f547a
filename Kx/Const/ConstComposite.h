// Composite character models: where each component's textures go in the blit textures of each
// profession and sex, the component of each composite type, and the texture shape of each blit
// id (the model instance's blit slots, MODEL_NUM_TEX_BLITIDS).
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

constexpr u32 CHAR_APPEARANCE_SEXES = 2;
constexpr u32 COMPOSITE_COMPONENTS = 8;
constexpr u32 COMPOSITE_COMPONENT_TYPES = 20;

// A rectangle of a blit texture at full resolution, on multiples of 8 (so that it stays on whole
// DXT blocks at half resolution).
struct ConstCompositeRect {
    u32 x0, y0, x1, y1;
};

struct ConstCompositeDims {
    u32 width, height;
};

// The component's rectangles in the blit texture (*count of them, none: null).
const ConstCompositeRect* ConstCompositeGetComponents(u32 profession, u32 sex, u32 blitId, u32 component, u32* count);
u32 ConstCompositeGetComponentType(u32 type);
const ConstCompositeDims* ConstCompositeGetDims(u32 blitId);
u32 ConstCompositeGetFormat(u32 blitId);

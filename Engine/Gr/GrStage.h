// Texture stages and shader flags: the vocabulary in which a material reaches the back end.
// Each pass of a material is a list of stage records closed by a blend stage; a word of shader
// flags travels with it. This file fixes the record, the texture, blend and shader flag bits,
// and the rules by which each material form derives its shader flags, ranges and sort order.
#pragma once

#include "Base/Rtl/Types.h"

// One texture stage as the back end receives it (nine words).
struct GrStageRecord {
    u32 argMask;        // which inputs the colour and alpha arguments take
    u32 colorOp;        // texture operation; in a blend stage the frame blend
    u32 alphaOp;        // texture operation; GR_TEXOP_NONE no alpha; GR_TEXOP_BLEND the blend stage
    u32 texFlags;       // GR_TEXFLAG_*
    i32 texLayer;       // index in the material's texture list; -1 none
    i32 texArray;       // coordinate set; -1 none, -2 and -3 generated; GR_STAGE_UNUSED without texture
    i32 texTransform;   // texture-transform slot; -1 none; GR_STAGE_UNUSED in a blend stage
    u32 pixelProgram;   // 0xFFFFFFFF, or the pass's pixel program in a program pass's blend stage
    u32 vertexProgram;  // 0xFFFFFFFF, or the pass's vertex program there
};
static_assert(sizeof(GrStageRecord) == 36);

constexpr i32 GR_STAGE_UNUSED = 0x7FFFFFFF;
constexpr u32 GR_STAGE_NONE = 0xFFFFFFFF;

// Texture operations.
constexpr u32 GR_TEXOPS = 24;
constexpr u32 GR_TEXOP_LOAD = 0;
constexpr u32 GR_TEXOP_FIRST_EFFECT = 16;
constexpr u32 GR_TEXOP_NONE = 16;   // alpha word: no alpha operation; colour word: pass the input on
constexpr u32 GR_TEXOP_BUMP = 23;   // uses the second set of texture transforms
constexpr u32 GR_TEXOP_BLEND = 24;  // alpha word of the blend stage that closes a pass

// Texture flags of a stage or layer.
enum : u32 {
    GR_TEXFLAG_OP_ARG_MASK = 0x7,
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,
    GR_TEXFLAG_COLOR_CONSTANT = 0x8,
    GR_TEXFLAG_ALPHA_CONSTANT = 0x10,
    GR_TEXFLAG_COLOR_DIFFUSE = 0x20,
    GR_TEXFLAG_ALPHA_DIFFUSE = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_ARG_MASK = 0x78,
    GR_TEXFLAG_TRANSFORM = 0x800,
    GR_TEXFLAG_COORDS_UNUSED = 0x1000,  // cleared on every stage with a coordinate set
    GR_TEXFLAG_ALPHA_KEEP = 0x40000,    // the layer's alpha keeps a blending material opaque
    GR_TEXFLAG_CARRY = 0x80000,         // carried into the pass's blend stage
    GR_TEXFLAG_DXTL = 0x100000,
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000,
    GR_TEXFLAG_WIREFRAME = 0x400000,    // carried into the blend stage; shader flag 0x40000000
    GR_TEXFLAG_BUMP = 0x800000,         // a stage whose colour or alpha operation is 23
    DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000,
};

// Shader flags.
enum : u32 {
    GR_SHADER_CULL_CCW = 0x4,
    GR_SHADER_CULL_CW = 0x8,
    GR_SHADER_CULL_NONE = 0x10,
    GR_SHADER_BASE_MASK = 0x1C,
    GR_SHADER_HALF_LIT = 0x1000,
    GR_SHADER_SORT_FIRST = 0x2000,
    GR_SHADER_EFFECT_TRANSFORMS = 0x4000,
    GR_SHADER_CONSTANT_ARG = 0x20000,
    GR_SHADER_DXTL = 0x40000,
    GR_SHADER_DIFFUSE_ARG = 0x80000,
    GR_SHADER_GENERATED_COORDS = 0x100000,
    GR_SHADER_MIXED_BLEND = 0x400000,
    GR_SHADER_STENCIL_INCR = 0x800000,
    GR_SHADER_STENCIL_DECR = 0x1000000,
    GR_SHADER_STENCIL_LESS = 0x2000000,
    GR_SHADER_TRANSLUCENT = 0x4000000,
    GR_SHADER_NO_REPLACE = 0x8000000,
    GR_SHADER_PROGRAM = 0x10000000,
    GR_SHADER_VERTEX_PROGRAM = 0x20000000,
    GR_SHADER_WIREFRAME = 0x40000000,
    // Bits that tell shaders apart in the shared tables; the rest derive from the stages.
    GR_SHADER_SHARE_MASK = 0x3381B9FE,
};

// Material flags (the creators' flags argument).
enum : u32 {
    GR_MATFLAG_WAIT_TEXTURES = 0x2,
    GR_MATFLAG_NO_CULL = 0x80,
    GR_MATFLAG_HALF_LIT = 0x4000,
    GR_MATFLAG_TRANSLUCENT_ONLY = 0xE0000,  // kept only on shaders with GR_SHADER_MIXED_BLEND
    GR_MATFLAG_STENCIL_INCR = 0x100000,
    GR_MATFLAG_STENCIL_DECR = 0x200000,
    GR_MATFLAG_STENCIL_LESS = 0x400000,
    // Flags that a material made from file bytes may not carry.
    GR_MATFLAG_BINARY_INVALID = 0x718418,
};

// Shader flags of the material flags for the layer, stage and program forms.
u32 GrShaderFlagsFromMaterial(u32 materialFlags);
// The same for materials made from file bytes.
u32 GrShaderFlagsFromBinaryMaterial(u32 materialFlags);
// Material flags as the material record keeps them under its shader's flags.
u32 GrMaterialKeptFlags(u32 materialFlags, u32 shaderFlags);

// The sort order that sort order 0 stands for.
u32 GrSortDefault(u32 materialFlags, u32 shaderFlags);
// An explicit sort order (below GR_SORTS, not 0) checked against the shader; a wrong one is
// logged and replaced.
u32 GrSortCheck(u32 sortOrder, u32 shaderFlags);

// What a material form derives from its stages.
struct GrStageDerived {
    u32 flags;  // shader flags derived (OR them into the material's)
    u32 texArrayRange;
    u32 transformCount;
};

// Layer form: per layer operation, flags, coordinate set and transform slot (-1 without
// GR_TEXFLAG_TRANSFORM).
GrStageDerived GrStageDeriveLayers(u32 layerCount, const u32* ops, const u32* flags, const i32* sets,
                                   const i32* slots);
// Explicit stages: every pass closed by its blend stage (alpha operation GR_TEXOP_BLEND).
GrStageDerived GrStageDeriveStages(u32 stageCount, const GrStageRecord* stages);
// Program form: stages of all passes and the frame blend of each pass.
GrStageDerived GrStageDerivePrograms(u32 stageCount, const GrStageRecord* stages, u32 passCount,
                                     const u32* blends);

// Argument masks of a fixed-function pass: every stage gets mask 0 and GR_STAGE_NONE in its
// two trailing words, then each stage but the last (the blend stage) its argument mask from
// its flags, its operations adjusted where the inputs are missing.
void GrStageSetArgumentMasks(u32 stageCount, GrStageRecord* stages);
// The flags every produced stage carries by its operations and coordinate set.
void GrStageFinishFlags(GrStageRecord* stage);

// The stage compiler: the stages of pass `pass` of a layer list (ops below
// GR_TEXOP_FIRST_EFFECT, layer flags), within stageCounts[p] stages for each pass p up to it;
// stageCounts[pass] gets the stages used. Each stage gets its operations, flags and texture
// layer (-1 none); the argument mask is 0 and the two words after the layer are not written.
// *done is 1 when no further pass is needed. A list that breaks the compiler's rules is refused:
// false, logged, nothing written.
bool GrStageCompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                        GrStageRecord* stages, u32* done);
// The same without the log: null on success, else what the list broke.
const char* GrStageCompileChecked(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                                  GrStageRecord* stages, u32* done);

// The two stages of a pass that a shader cannot supply.
constexpr u32 GR_STAGE_FALLBACK_COUNT = 2;
extern const GrStageRecord GR_STAGE_FALLBACK[GR_STAGE_FALLBACK_COUNT];

/*
 * Translates material flags, texture layers and stage records into the shader flags, coordinate
 * ranges and sort orders used for drawing. Three derivations produce the same result type from
 * different inputs: layers, fixed stages with blend records among them, and program stages with a
 * separate blend list. GrStageSetArgumentMasks must run before GrStageDeriveStages, which reads
 * the masks, and GrStageFinishFlags supplies the bump flag that GrStageDerivePrograms looks for.
 */
#include "Engine/Gr/GrStage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"

const GrStageRecord GR_STAGE_FALLBACK[GR_STAGE_FALLBACK_COUNT] = {
    {0x10, GR_TEXOP_LOAD, GR_TEXOP_NONE, 0, -1, -1, -1, GR_STAGE_NONE, GR_STAGE_NONE},
    {0, 0, GR_TEXOP_BLEND, 0, -1, -1, -1, GR_STAGE_NONE, GR_STAGE_NONE},
};

namespace {

// Material flag -> shader flag pairs shared by every form but the binary one.
struct FlagPair {
    u32 material;
    u32 shader;
};
// One material bit may set several shader bits: 0x400 sets both 0x20000000 and 0x800, and 0x8000
// shares the first of them.
constexpr FlagPair MATERIAL_TO_SHADER[] = {
    {0x1, 0x2},          {0x8, 0x20},         {0x10, 0x40},      {0x20, 0x80},       {0x40, 0x100},
    {0x400, 0x20000800}, {0x8000, 0x20008000}, {0x800000, 0x20000}, {0x1000000, 0x80000},
};
constexpr FlagPair BINARY_TO_SHADER[] = {
    {0x1, 0x2}, {0x20, 0x80}, {0x40, 0x100}, {GR_MATFLAG_NO_CULL, GR_SHADER_CULL_NONE}, {GR_MATFLAG_HALF_LIT, 0x1000},
};

constexpr u32 STENCIL_MASK = GR_MATFLAG_STENCIL_INCR | GR_MATFLAG_STENCIL_DECR | GR_MATFLAG_STENCIL_LESS;

bool IsGenerated(i32 set) {
    return set == -2 || set == -3;
}

// Blends that leave a material opaque.
bool IsOpaqueBlend(u32 blend) {
    // Blend 0 is absent because GrStageDeriveStages handles it before asking.
    return blend == 1 || blend == 2 || blend == 16 || blend == 17 || blend == 18;
}

}  // namespace

u32 GrShaderFlagsFromMaterial(u32 materialFlags) {
    u32 flags = 0;
    for (const FlagPair& p : MATERIAL_TO_SHADER)
        if (materialFlags & p.material)
            flags |= p.shader;
    // Exactly one cull flag is set, and switching culling off wins over the reversed side for the
    // decrementing stencil pass.
    if (materialFlags & GR_MATFLAG_NO_CULL)
        flags |= GR_SHADER_CULL_NONE;
    else if (materialFlags & GR_MATFLAG_STENCIL_DECR)
        flags |= GR_SHADER_CULL_CW;
    else
        flags |= GR_SHADER_CULL_CCW;
    // This bit passes through only for materials without a stencil operation.
    if ((materialFlags & 0x10000) && !(materialFlags & STENCIL_MASK))
        flags |= 0x10000;
    // At most one stencil flag results, with the same precedence as in GrSortDefault, so flag and
    // sort order agree when several material bits are set.
    if (materialFlags & GR_MATFLAG_STENCIL_INCR)
        flags |= GR_SHADER_STENCIL_INCR;
    else if (materialFlags & GR_MATFLAG_STENCIL_DECR)
        flags |= GR_SHADER_STENCIL_DECR;
    else if (materialFlags & GR_MATFLAG_STENCIL_LESS)
        flags |= GR_SHADER_STENCIL_LESS;
    return flags;
}

// Unlike the general form, this sets no cull direction when culling is left on, and it ignores the
// stencil bits.
u32 GrShaderFlagsFromBinaryMaterial(u32 materialFlags) {
    u32 flags = 0;
    for (const FlagPair& p : BINARY_TO_SHADER)
        if (materialFlags & p.material)
            flags |= p.shader;
    return flags;
}

// The translucent-only material flags survive only if the derived shader flags report mixed
// blends.
u32 GrMaterialKeptFlags(u32 materialFlags, u32 shaderFlags) {
    return shaderFlags & GR_SHADER_MIXED_BLEND ? materialFlags : materialFlags & ~GR_MATFLAG_TRANSLUCENT_ONLY;
}

// Stencil orders 12 to 14 come before the translucency test, so a translucent stencil material
// gets them as well.
u32 GrSortDefault(u32 materialFlags, u32 shaderFlags) {
    if (materialFlags & GR_MATFLAG_STENCIL_INCR)
        return 12;
    if (materialFlags & GR_MATFLAG_STENCIL_DECR)
        return 13;
    if (materialFlags & GR_MATFLAG_STENCIL_LESS)
        return 14;
    return shaderFlags & GR_SHADER_TRANSLUCENT ? 11 : 2;
}

// Replaces an unsuitable order with the non-stencil default of GrSortDefault and logs it: order 2
// on a translucent shader becomes 11, and order 5 on an opaque one becomes 2.
u32 GrSortCheck(u32 sortOrder, u32 shaderFlags) {
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    if (shaderFlags & GR_SHADER_TRANSLUCENT) {
        if (sortOrder >= 1 && sortOrder <= 3) {
            LogMsg(2, "Sort order %u not valid for translucent material", sortOrder);
            return 11;
        }
        return sortOrder;
    }
    switch (sortOrder) {
        case 1:
        case 2:
        case 3:
        case 12:
        case 13:
        case 14:
            return sortOrder;
        default:
            LogMsg(2, "Sort order %u not valid for opaque material", sortOrder);
            return 2;
    }
}

GrStageDerived GrStageDeriveLayers(u32 layerCount, const u32* ops, const u32* flags, const i32* sets,
                                   const i32* slots) {
    ASSERT(layerCount);
    GrStageDerived d{0, 0, 0};
    bool someLacksAlphaKeep = false;
    for (u32 i = 0; i < layerCount; ++i) {
        // The range is the highest set plus one, not a count: sets 0, 2 and -2 give 3, and the -2
        // raises the generated-coordinates flag below.
        if (sets[i] >= 0 && (u32)sets[i] + 1 > d.texArrayRange)
            d.texArrayRange = (u32)sets[i] + 1;
        if ((flags[i] & GR_TEXFLAG_TRANSFORM) && slots[i] >= 0 && (u32)slots[i] + 1 > d.transformCount)
            d.transformCount = (u32)slots[i] + 1;
        if (IsGenerated(sets[i]))
            d.flags |= GR_SHADER_GENERATED_COORDS;
        // The constant-argument flag is not raised by a layer that has the DXTL flag, even if its
        // constant bits are set.
        if (flags[i] & GR_TEXFLAG_DXTL)
            d.flags |= GR_SHADER_DXTL;
        else if (flags[i] & (GR_TEXFLAG_COLOR_CONSTANT | GR_TEXFLAG_ALPHA_CONSTANT))
            d.flags |= GR_SHADER_CONSTANT_ARG;
        if (flags[i] & (GR_TEXFLAG_COLOR_DIFFUSE | GR_TEXFLAG_ALPHA_DIFFUSE))
            d.flags |= GR_SHADER_DIFFUSE_ARG;
        if (flags[i] & GR_TEXFLAG_WIREFRAME)
            d.flags |= GR_SHADER_WIREFRAME;
        if (!(flags[i] & GR_TEXFLAG_ALPHA_KEEP))
            someLacksAlphaKeep = true;
    }
    const u32 first = ops[0];
    const u32 last = ops[layerCount - 1];
    if (first != GR_TEXOP_LOAD)
        d.flags |= GR_SHADER_NO_REPLACE;
    // The first and last operations decide, and one layer without the alpha-keep flag is enough.
    // If all layers keep alpha, the result is not translucent.
    const bool translucent = first > 2 && last != 1 && last != 2 && someLacksAlphaKeep;
    if (translucent) {
        d.flags |= GR_SHADER_TRANSLUCENT;
        // Mixed means anything but a uniform run of 3 or of 13: operations 3, 3 are not mixed,
        // while 3, 4 and 4, 4 are.
        bool mixed = first != 3 && first != 13;
        for (u32 i = 1; i < layerCount && !mixed; ++i)
            mixed = ops[i] != first;
        if (mixed)
            d.flags |= GR_SHADER_MIXED_BLEND;
    }
    return d;
}

// Walks the records in order. Ordinary stages feed the ranges and argument flags, and a record
// whose alphaOp is GR_TEXOP_BLEND carries a blend in colorOp that applies to the stages before it.
GrStageDerived GrStageDeriveStages(u32 stageCount, const GrStageRecord* stages) {
    GrStageDerived d{0, 0, 0};
    bool replaces = false;
    bool translucent = false;
    bool walking = true;
    // Tells whether the latest stage with an alpha operation keeps alpha; it stops the next blend
    // from making the result translucent and is cleared by that blend.
    bool mark = false;
    bool all3 = true;
    bool all13 = true;
    for (u32 i = 0; i < stageCount; ++i) {
        const GrStageRecord& s = stages[i];
        if (s.texFlags & GR_TEXFLAG_WIREFRAME)
            d.flags |= GR_SHADER_WIREFRAME;
        if (s.alphaOp == GR_TEXOP_BLEND) {
            const u32 blend = s.colorOp;
            replaces |= blend == 0;
            all3 &= blend == 3;
            all13 &= blend == 13;
            if (!walking)
                continue;
            // A replacing blend settles the answer as not translucent, whatever came before, and
            // later blends cannot change it.
            if (blend == 0) {
                translucent = false;
                walking = false;
            } else if (IsOpaqueBlend(blend)) {
                mark = false;
            } else {
                if (!mark)
                    translucent = true;
                mark = false;
            }
            continue;
        }
        // GR_STAGE_UNUSED is excluded by name, so that the marker cannot inflate the range.
        if (s.texArray >= 0 && s.texArray != GR_STAGE_UNUSED && (u32)s.texArray + 1 > d.texArrayRange)
            d.texArrayRange = (u32)s.texArray + 1;
        if ((s.texFlags & GR_TEXFLAG_TRANSFORM) && s.texTransform >= 0 && s.texTransform != GR_STAGE_UNUSED &&
            (u32)s.texTransform + 1 > d.transformCount)
            d.transformCount = (u32)s.texTransform + 1;
        if (s.colorOp == GR_TEXOP_BUMP || s.alphaOp == GR_TEXOP_BUMP)
            d.flags |= GR_SHADER_EFFECT_TRANSFORMS;
        if (IsGenerated(s.texArray))
            d.flags |= GR_SHADER_GENERATED_COORDS;
        // 0x30C gathers the constant bits 0x4, 0x8, 0x100 and 0x200 that GrStageSetArgumentMasks
        // writes; 0xC30 below gathers the diffuse bits 0x10, 0x20, 0x400 and 0x800.
        if (s.argMask & 0x30C)
            d.flags |= GR_SHADER_CONSTANT_ARG;
        if (s.argMask & 0xC30)
            d.flags |= GR_SHADER_DIFFUSE_ARG;
        if (walking && s.alphaOp != GR_TEXOP_NONE)
            mark = (s.texFlags & GR_TEXFLAG_ALPHA_KEEP) != 0;
    }
    if (!replaces)
        d.flags |= GR_SHADER_NO_REPLACE;
    if (translucent) {
        d.flags |= GR_SHADER_TRANSLUCENT;
        // All blends must be 3, or all 13, to count as unmixed; 3 followed by 13 is mixed.
        if (!all3 && !all13)
            d.flags |= GR_SHADER_MIXED_BLEND;
    }
    return d;
}

GrStageDerived GrStageDerivePrograms(u32 stageCount, const GrStageRecord* stages, u32 passCount,
                                     const u32* blends) {
    ASSERT(passCount);
    GrStageDerived d{0, 0, 0};
    for (u32 i = 0; i < stageCount; ++i) {
        const GrStageRecord& s = stages[i];
        if (s.texFlags & GR_TEXFLAG_WIREFRAME)
            d.flags |= GR_SHADER_WIREFRAME;
        // Blend records add no ranges here, and the blends come from the separate array, one for
        // each pass.
        if (s.alphaOp == GR_TEXOP_BLEND)
            continue;
        if (s.texArray >= 0 && s.texArray != GR_STAGE_UNUSED && (u32)s.texArray + 1 > d.texArrayRange)
            d.texArrayRange = (u32)s.texArray + 1;
        if ((s.texFlags & GR_TEXFLAG_TRANSFORM) && s.texTransform >= 0 && (u32)s.texTransform + 1 > d.transformCount)
            d.transformCount = (u32)s.texTransform + 1;
        // The flag must already be in place; this form does not look at the operations themselves.
        if (s.texFlags & GR_TEXFLAG_BUMP)
            d.flags |= GR_SHADER_EFFECT_TRANSFORMS;
        if (IsGenerated(s.texArray))
            d.flags |= GR_SHADER_GENERATED_COORDS;
    }
    // The first pass alone decides translucency. After that, one pass with a blend other than 3 or
    // 13 is enough for mixed.
    if (blends[0] > 2) {
        d.flags |= GR_SHADER_TRANSLUCENT;
        for (u32 p = 0; p < passCount; ++p)
            if (blends[p] != 3 && blends[p] != 13)
                d.flags |= GR_SHADER_MIXED_BLEND;
    }
    return d;
}

void GrStageSetArgumentMasks(u32 stageCount, GrStageRecord* stages) {
    for (u32 i = 0; i < stageCount; ++i) {
        stages[i].argMask = 0;
        stages[i].pixelProgram = GR_STAGE_NONE;
        stages[i].vertexProgram = GR_STAGE_NONE;
    }
    // The last record keeps its operations and a zero mask. Writing the bound as i + 1 also keeps
    // a count of 0 from wrapping around.
    for (u32 i = 0; i + 1 < stageCount; ++i) {
        GrStageRecord& s = stages[i];
        const bool first = i == 0;
        const u32 f = s.texFlags;
        const bool layer = s.texLayer != -1;
        u32 mask = 0;
        // The first stage has no earlier result to combine with, so it needs a diffuse or constant
        // partner or becomes a plain load. With diffuse colour, constant alpha and an alpha
        // operation its mask is 0x401 | 0x2 | 0x200 = 0x603.
        if (layer) {
            mask = 0x1;
            if (first) {
                if (f & GR_TEXFLAG_COLOR_DIFFUSE)
                    mask = 0x401;
                else if (f & (GR_TEXFLAG_COLOR_CONSTANT | GR_TEXFLAG_DXTL))
                    mask = 0x101;
                else
                    s.colorOp = GR_TEXOP_LOAD;
            }
        } else if (f & GR_TEXFLAG_COLOR_DIFFUSE) {
            // Without a layer the stage works on diffuse or constant alone, and with neither its
            // operation is switched off.
            mask = 0x10;
        } else if (f & GR_TEXFLAG_COLOR_CONSTANT) {
            mask = 0x4;
        } else {
            s.colorOp = GR_TEXOP_NONE;
        }
        // Each alpha bit is twice its colour counterpart: 0x2 for 0x1, 0x20 for 0x10, 0x800 for
        // 0x400. A stage without an alpha operation adds none.
        if (s.alphaOp != GR_TEXOP_NONE) {
            if (layer) {
                mask |= 0x2;
                if (first) {
                    if (f & GR_TEXFLAG_ALPHA_DIFFUSE)
                        mask |= 0x800;
                    else if (f & GR_TEXFLAG_ALPHA_CONSTANT)
                        mask |= 0x200;
                    else
                        s.alphaOp = GR_TEXOP_LOAD;
                }
            } else if (f & GR_TEXFLAG_ALPHA_DIFFUSE) {
                mask |= 0x20;
            } else if (f & GR_TEXFLAG_ALPHA_CONSTANT) {
                mask |= 0x8;
            } else {
                s.alphaOp = GR_TEXOP_NONE;
            }
        }
        s.argMask = mask;
    }
}

void GrStageFinishFlags(GrStageRecord* stage) {
    if (stage->alphaOp == GR_TEXOP_BLEND)
        return;
    if (stage->texArray >= 0)
        stage->texFlags &= ~GR_TEXFLAG_COORDS_UNUSED;
    else
        stage->texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
    // Records a bump operation as a flag, so that code reading only texFlags can see it.
    if (stage->colorOp == GR_TEXOP_BUMP || stage->alphaOp == GR_TEXOP_BUMP)
        stage->texFlags |= GR_TEXFLAG_BUMP;
}

// Material construction: the materials of a set for one key. Layered materials come from the
// geometry's layers (with an effect's layers appended, or as the translucent, effect-2 and
// mip-view variants); binary materials from their material files or the effects file's
// replacements. Two-layer and three-layer materials with a pixel program take the device's
// program path or a fixed-function fallback of explicit stages.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlBuiltin.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlTex.h"

namespace {

// Bounds the Layers and Stages arrays as well as the stage list that AmetAppendLayers fills, so
// one material never carries more layers than this.
constexpr u32 MAX_LAYERS = AMET_MAX_LAYERS;
constexpr u32 CAPS_PROGRAMS = 0x8000;
constexpr u32 CAPS_GLOW = 0x200;
constexpr u32 PROGRAM_FLAGS = 0x1800000;

// Without a device the caps are 0, so CreateProgram finds no CAPS_PROGRAMS bit and goes to the
// explicit-stage fallback.
u32 DefaultCaps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// Without a device every material counts as refused. Validated then closes it and returns null,
// and the caller moves on to its next form.
bool DefaultValidate(HGrMaterial material) {
    return GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material) != 0;
}

// Positional initialisation: the order must follow the members of ModelMaterialProcs.
const ModelMaterialProcs DEFAULT_PROCS = {GrMaterialCreate,         GrMaterialCreateStages,   GrMaterialCreateProgram,
                                          GrMaterialCreateFromFile, GrMaterialCreateFromData, DefaultCaps,
                                          DefaultValidate};
ModelMaterialProcs s_procs = DEFAULT_PROCS;

// The layer arrays of one layered material.
struct Layers {
    // Entries 0 to n-1 are in use; the rest stay zero. The textures are borrowed from the
    // geometry, the instance or the effect table and are not closed here.
    u32 n = 0;
    HGrTexture tex[MAX_LAYERS] = {};
    u32 op[MAX_LAYERS] = {};
    u32 argA[MAX_LAYERS] = {};
    i32 argB[MAX_LAYERS] = {};
    i32 argC[MAX_LAYERS] = {};
};

// The stage arrays are shared by all layered materials of the geometry, one after another. The
// caller passes the sum of the shader counts before this material: after materials of 2 and 3
// layers, the third starts at index 5.
Layers FillLayers(const CModelGeometry* g, const MdlLayeredMtl& m, u32 first, const HGrTexture* blitTexs) {
    Layers L;
    L.n = m.shaderCount;
    for (u32 k = 0; k < L.n; ++k) {
        const u32 i = first + k;
        L.tex[k] = ModelLayerTexture(g, g->m_stages[MDL_STAGE_TEXTURE][i], g->m_stages[MDL_STAGE_SLOT][i], blitTexs);
        L.op[k] = g->m_stages[MDL_STAGE_OP][i];
        L.argA[k] = g->m_stages[MDL_STAGE_ARG_A][i];
        // Argument B and the transform are stored as unsigned words but used as signed numbers, so
        // 0xFFFFFFFF arrives as -1.
        L.argB[k] = (i32)g->m_stages[MDL_STAGE_ARG_B][i];
        L.argC[k] = (i32)g->m_stages[MDL_STAGE_TRANSFORM][i];
    }
    return L;
}

// A set owns its material handles, so a shared built-in is handed out as a duplicate. Closing the
// set's handle leaves the module's own one open.
HGrMaterial NewHandle(HGrMaterial material) {
    return material ? (HGrMaterial)HandleDuplicate(material) : nullptr;
}

HGrMaterial ErrorMaterial() {
    return NewHandle(ModelBuiltinMaterial(MODEL_MTL_ERROR));
}

const ModelEffectTable& TableOf(const CModelGeometry* g) {
    return ModelEffectTableGet((g->m_geometryFlags & MODEL_GEOMETRY_FLAG_DISK) ? MODEL_EFFECT_TABLE_DISK
                                                                               : MODEL_EFFECT_TABLE_ARCHIVE);
}

// A material the device refuses is closed.
HGrMaterial Validated(HGrMaterial material) {
    // Null stands for "this form is not available" to all callers, whether creation failed or the
    // device refused. A refused material is closed here because nobody else has its handle yet.
    if (material && !s_procs.deviceValidateMaterial(material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// ---- Explicit stages ------------------------------------------------------------------------

struct Stages {
    // Builds the flat arrays of materialCreateStages: the stages of all passes lie in one run, and
    // counts[] tells how many belong to each pass. Here first holds the colour operations and
    // second the alpha operations.
    u32 passes = 0;
    u32 blends[3] = {};
    u32 counts[3] = {};
    u32 total = 0;
    u32 masks[MAX_LAYERS] = {};
    HGrTexture tex[MAX_LAYERS] = {};
    u32 first[MAX_LAYERS] = {};
    u32 second[MAX_LAYERS] = {};
    u32 argA[MAX_LAYERS] = {};
    i32 argB[MAX_LAYERS] = {};
    i32 argC[MAX_LAYERS] = {};

    // Must be called before the first Stage of a pass, because Stage counts into the pass opened
    // last. There is room for three passes.
    void Pass(u32 blend) {
        blends[passes] = blend;
        counts[passes++] = 0;
    }
    // One layer may be used by several stages. Argument A is passed separately since callers add
    // or clear bits in it, while texture, argument B and argument C come from the layer unchanged.
    void Stage(const Layers& L, u32 k, u32 mask, u32 firstOp, u32 secondOp, u32 a) {
        masks[total] = mask;
        tex[total] = L.tex[k];
        first[total] = firstOp;
        second[total] = secondOp;
        argA[total] = a;
        argB[total] = L.argB[k];
        argC[total] = L.argC[k];
        ++total;
        ++counts[passes - 1];
    }
    HGrMaterial Create(u32 flags, u32 sortOrder) const {
        return Validated(s_procs.materialCreateStages(passes, blends, counts, total, masks, tex, first, second, argA,
                                                      argB, argC, flags, sortOrder));
    }
};

// The fixed-function form of a program material, from layers 1 and up.
HGrMaterial Fallback(const Layers& L, u32 flags, u32 sortOrder, bool paramColor, bool translucent) {
    // Layer 0 takes no part in this form, so a single layer leaves nothing to draw; the null sends
    // the caller on to its ordinary material.
    if (L.n < 2)
        return nullptr;
    // Blend 0 is only for sort order 2 outside the fade set. CreateTranslucent passes sort order
    // 15 and translucent, so it gets 7.
    const u32 b = sortOrder == 2 && !translucent ? 0 : 7;
    const u32 T = ModelGetTextureSet() ? 14 : 13;
    // A layer's operation doubles as the blend of its pass, except that 3 becomes 4.
    auto blend = [&](u32 k) { return L.op[k] == 3 ? 4u : L.op[k]; };
    auto second = [&](u32 k) { return L.op[k] == 7 ? 21u : 16u; };
    Stages s;
    s.Pass(b);
    if (L.n == 2) {
        s.Stage(L, 1, 0x603, 14, 14, L.argA[1]);
    } else if (L.n == 3) {
        // Two passes: layer 1 alone, then layer 2 blended over it with layer 1 as a second stage.
        // That gives counts 1 and 2, total 3, and textures in the order 1, 2, 1.
        s.Stage(L, 1, 0xC03, T, 14, L.argA[1]);
        s.Pass(blend(2));
        s.Stage(L, 2, paramColor ? 0x303 : 3, paramColor ? 13 : 0, second(2), L.argA[2] | 0x80000);
        s.Stage(L, 1, 2, 16, 14, L.argA[1] | 0x80000);
    } else {
        // Four layers or more: layers 2 and 3 each get a pass that ends with layer 1 again, giving
        // counts 1, 2, 2 and a total of 5. Layers above 3 are not drawn. The parameter colour
        // enters only in the last pass.
        s.Stage(L, 1, 0xC03, T, 14, L.argA[1]);
        s.Pass(blend(2));
        s.Stage(L, 2, 3, 0, second(2), L.argA[2] | 0x80000);
        s.Stage(L, 1, 2, 16, 14, L.argA[1] | 0x80000);
        s.Pass(blend(3));
        s.Stage(L, 3, paramColor ? 0x303 : 3, paramColor ? 13 : 0, second(3), L.argA[3] | 0x80000);
        s.Stage(L, 1, 2, 16, 14, L.argA[1] | 0x80000);
    }
    return s.Create(flags, sortOrder);
}

// The program path of a layered material with a pixel program; null when none applies.
HGrMaterial CreateProgram(const Layers& L, u32 flags, u32 sortOrder, bool paramColor, bool translucent) {
    // The caps are asked for on each call, so replaced procs take effect at once. No program bit
    // means explicit stages; the glow bit means the shared glow program; otherwise one of the
    // built-in material files is chosen by layer count, texture set and opacity.
    const u32 caps = s_procs.deviceCaps();
    if (!(caps & CAPS_PROGRAMS))
        return Fallback(L, flags, sortOrder, paramColor, translucent);
    const bool opaqueTwo = sortOrder == 2 && !translucent;
    if (caps & CAPS_GLOW) {
        // The glow program is used for exactly two layers; any other count takes the explicit
        // stages even though the device has programs.
        if (L.n != 2)
            return Fallback(L, flags, sortOrder, paramColor, translucent);
        const HGrMaterialProgram glow = ModelGlowProgram();
        const u32 count = L.n, blend = opaqueTwo ? 0 : 7;
        return Validated(s_procs.materialCreateProgram(1, &glow, nullptr, &count, L.tex, L.argA, L.argB, L.argC,
                                                       &blend, flags | PROGRAM_FLAGS, sortOrder));
    }
    const bool set = ModelGetTextureSet();
    // MODEL_BUILTIN_AMATS, the count of files, stands for "no file fits". It remains for four
    // layers, and for three unless layer 2 has operation 14 and the texture set is on.
    u32 file = MODEL_BUILTIN_AMATS;
    if (L.n == 2)
        file = opaqueTwo ? (set ? MODEL_AMAT_TWO_SET1 : MODEL_AMAT_TWO_SET0)
                         : (set ? MODEL_AMAT_COLORED_SET1 : MODEL_AMAT_COLORED_SET0);
    else if (L.n == 3 && L.op[2] == 14 && set)
        file = MODEL_AMAT_THREE_COLORED;
    if (file == MODEL_BUILTIN_AMATS)
        return Fallback(L, flags, sortOrder, paramColor, translucent);
    const ModelBuiltinFile& f = ModelBuiltinAmat(file);
    // Creation from data takes no sort order, so here sortOrder has done its work once it has
    // helped to choose the file.
    return Validated(s_procs.materialCreateFromData(f.bytes, f.data, L.n, L.tex, 0, nullptr, flags));
}

bool IsProgram(const MdlLayeredMtl& m) {
    return m.pixelShaderId == 1 || m.pixelShaderId == 2;
}

// ---- Layered materials ----------------------------------------------------------------------

HGrMaterial CreatePlain(const Layers& L, const MdlLayeredMtl& m, u32 flags, bool paramColor) {
    // The program form comes first. If it gives null, because there are too few layers or the
    // device refuses it, the same layers are made into an ordinary layered material.
    if (IsProgram(m))
        if (HGrMaterial p = CreateProgram(L, flags, m.sortOrder, paramColor, false))
            return p;
    const HGrMaterial material = ModelMaterialCreate(L.n, L.tex, L.op, L.argA, L.argB, L.argC, flags, m.sortOrder);
    ASSERTMSG(material, "material");
    return material;
}

// Key 0 gives the material's own layers. Any other key appends the effect's layers behind them, so
// own layers keep their indexes: two own and two effect layers make n = 4, with the effect at 2
// and 3.
HGrMaterial CreateLayered(const CModelGeometry* g, const MdlLayeredMtl& m, u32 first, u32 key,
                          const HGrTexture* blitTexs, u32 projectionIndex, u32 creationFlags, u32* setFlags) {
    Layers L = FillLayers(g, m, first, blitTexs);
    const u32 flags = m.flags | creationFlags;
    bool paramColor = false;
    // Materials of sort order 11, and those whose first layer has operation 3, are left without
    // the effect. A material with no layers still takes it; the n == 0 test comes first because
    // there is no first layer to look at.
    if (key && m.sortOrder != 11 && (L.n == 0 || L.op[0] != 3)) {
        const ModelEffectTable& t = TableOf(g);
        AmetStage stages[MAX_LAYERS];
        u32 count = 0;
        const u32 effect =
            t.file.IsLoaded() ? AmetAppendLayers(t.file, key, projectionIndex, stages, &count, setFlags) : ~0u;
        // A table that is not loaded counts as an effect not found. The error material is returned
        // instead of null, as a set needs a material in every place.
        if (effect == ~0u) {
            LogMsg(1, "no effect found for 0x%x", key);
            return ErrorMaterial();
        }
        paramColor = (t.file.EffectFlags(effect) & AMET_EFFECT_PARAM_COLOR) != 0;
        // Effect layers that no longer fit below MAX_LAYERS are dropped; own layers are never
        // displaced.
        for (u32 i = 0; i < count && L.n < MAX_LAYERS; ++i, ++L.n) {
            const AmetLayer& a = stages[i].layer;
            // The texture index counts within the table's colours or its textures depending on the
            // type; any other type makes a layer without a texture.
            L.tex[L.n] = a.texType == AMET_TEX_COLOR     ? t.colors[a.texIndex]
                         : a.texType == AMET_TEX_TEXTURE ? t.textures[a.texIndex]
                                                         : nullptr;
            L.op[L.n] = a.op;
            L.argA[L.n] = a.argA;
            L.argB[L.n] = a.argB;
            L.argC[L.n] = (i32)stages[i].transform;
        }
    }
    return CreatePlain(L, m, flags, paramColor);
}

// All the bits must be in the same layer: with bits 0x22, an argument of 0x26 counts, but 0x20 in
// one layer and 0x02 in another do not.
bool AnyBoth(const Layers& L, u32 bits) {
    for (u32 k = 0; k < L.n; ++k)
        if ((L.argA[k] & bits) == bits)
            return true;
    return false;
}

// Tries one form after another and returns the first that can be made: program, one pass of
// explicit stages, the swapped two-layer pass, blended layers, and last the material's ordinary
// form. The order matters, since a material can fit more than one of them.
HGrMaterial CreateTranslucent(const CModelGeometry* g, const MdlLayeredMtl& m, u32 first,
                              const HGrTexture* blitTexs, u32 creationFlags) {
    const Layers L = FillLayers(g, m, first, blitTexs);
    const u32 flags = m.flags | creationFlags;
    const bool set = ModelGetTextureSet();
    if (IsProgram(m))
        if (HGrMaterial p = CreateProgram(L, flags, 15, false, true))
            return p;
    auto inList = [](u32 op, std::initializer_list<u32> ops) {
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    };
    if (L.n >= 1 && L.n <= 4 && inList(L.op[0], {0, 1, 2, 7, 8})) {
        bool further = true;
        // Every layer after the first must have operation 13 or 14. A single layer passes without
        // a test.
        for (u32 k = 1; k < L.n; ++k)
            further = further && (L.op[k] == 13 || L.op[k] == 14);
        if (further) {
            const bool both = AnyBoth(L, 0x22);
            Stages s;
            s.Pass(7);
            // With operation 7, a layer holding both bits of 0x22 and the texture set on, the mask
            // is 0x601 | 0x2 = 0x603 and the colour operation 14. With operation 0 and no such
            // layer it is 0x201 | 0x20 = 0x221 and operation 0. Clearing 0x4007B leaves bit 0x4 of
            // argument A as it was.
            s.Stage(L, 0, (both ? 0x601 : 0x201) | (L.op[0] ? 0x2 : 0x20), both ? (set ? 14 : 13) : 0, 13,
                    L.argA[0] & ~0x4007Bu);
            // A later layer with all bits of 0x200022 is left out, so the pass can have fewer
            // stages than the material has layers.
            for (u32 k = 1; k < L.n; ++k)
                if ((L.argA[k] & 0x200022) != 0x200022)
                    s.Stage(L, k, 1, L.op[k], 16, L.argA[k] & ~0x4007Bu);
            const u32 sort = m.sortOrder == 11 || inList(L.op[0], {1, 2, 7, 8}) ? 15 : 11;
            if (HGrMaterial s1 = s.Create(flags, sort))
                return s1;
        }
    }
    const u32 sort = m.sortOrder == 11 ? 15 : 11;
    // The layers change places: layer 1 becomes the first stage and layer 0 the second. Unlike the
    // form above, this one keeps bit 0x40000 of argument A.
    if (L.n == 2 && L.op[0] == 0 && L.op[1] == 5 && (L.argA[1] & 0x22) == 0x22) {
        Stages s;
        s.Pass(7);
        s.Stage(L, 1, 0xC03, set ? 14 : 13, 0, L.argA[1] & ~0x7Bu);
        s.Stage(L, 0, 9, 19, 0, L.argA[0] & ~0x7Bu);
        if (HGrMaterial s2 = s.Create(flags, sort))
            return s2;
    }
    // Needs operation 3 and the low three bits of argument A clear in every layer. Starting from n
    // > 0 keeps a material without layers out.
    bool allBlend = L.n > 0;
    for (u32 k = 0; k < L.n; ++k)
        allBlend = allBlend && L.op[k] == 3 && !(L.argA[k] & 0x7);
    if (allBlend) {
        Layers b = L;
        for (u32 k = 0; k < b.n; ++k) {
            b.op[k] = 4;
            b.argA[k] |= 0x12;
        }
        // Calls the graphics core directly, without the texture-set rule of ModelMaterialCreate. A
        // layer with 0x20 has become 0x32 here, and that rule would turn it into 0x34.
        if (HGrMaterial m4 = s_procs.materialCreate(b.n, b.tex, b.op, b.argA, b.argB, b.argC, flags, sort))
            return m4;
    }
    // With key 0 no effect is looked up and the set flags are not written, so a throwaway variable
    // will do. A program material tries its program again here, this time with its own sort order
    // and as not translucent.
    u32 ignored = 0;
    return CreateLayered(g, m, first, 0, blitTexs, 0, creationFlags, &ignored);
}

HGrMaterial CreateEffect2(const CModelGeometry* g, const MdlLayeredMtl& m, u32 first, const HGrTexture* blitTexs,
                          u32 creationFlags) {
    // The clear texture is appended as one more layer, and the program path counts it: a two-layer
    // program material arrives with n = 3 and operation 1 in layer 2, which leads to the explicit
    // stages. The material's own flags are not used.
    Layers L = FillLayers(g, m, first, blitTexs);
    const u32 flags = creationFlags | 0x10;
    const u32 k = L.n++;
    L.tex[k] = ModelBuiltinTexture(MODEL_TEX_CLEAR);
    L.op[k] = 1;
    L.argA[k] = 0;
    L.argB[k] = -1;
    L.argC[k] = 0;
    if (IsProgram(m))
        if (HGrMaterial p = CreateProgram(L, flags, m.sortOrder, false, false))
            return p;
    HGrMaterial material;
    // The appended layer guarantees that layer 0 exists. If its operation is 0, a single white
    // layer with layer 0's arguments replaces the whole stack.
    if (L.op[0] != 0) {
        material = ModelMaterialCreate(L.n, L.tex, L.op, L.argA, L.argB, L.argC, flags, 0);
    } else {
        const HGrTexture white = ModelBuiltinTexture(MODEL_TEX_WHITE);
        material = ModelMaterialCreate(1, &white, L.op, L.argA, L.argB, L.argC, flags, 0);
    }
    ASSERTMSG(material, "material");
    return material;
}

HGrTexture MipViewTexture(const CModelGeometry* g, u32 textureWord) {
    // The low seven bits are the texture index: 0x83 gives 3. An index past the loaded views draws
    // as missing.
    const u32 t = textureWord & 0x7F;
    return t < g->m_mipViewTexs.size() ? g->m_mipViewTexs[t] : ModelBuiltinTexture(MODEL_TEX_MISSING);
}

void EnsureMipViewTextures(CModelGeometry* g) {
    // The list is filled once per geometry and then reused; a geometry without textures leaves it
    // empty.
    if (!g->m_mipViewTexs.empty() || !g->m_textureNames.Count())
        return;
    for (u32 i = 0; i < g->m_textureNames.Count(); ++i) {
        HGrTexture t = ModelMipViewTextureLoad(g->m_name.c_str(), g->m_textureNames.At(i));
        // Each texture name must add exactly one entry, because MipViewTexture looks up by the
        // same index. A texture that fails to load is therefore replaced, by a duplicate so that
        // the list holds a handle of its own.
        g->m_mipViewTexs.push_back(t ? t : (HGrTexture)HandleDuplicate(ModelBuiltinTexture(MODEL_TEX_WHITE)));
    }
}

HGrMaterial CreateMipView(const CModelGeometry* g, const MdlLayeredMtl& m, u32 first) {
    Layers L = FillLayers(g, m, first, nullptr);
    // Keeps the operations and arguments of the own layers but replaces every texture, so blit
    // textures play no part. The creation flags are not applied either.
    for (u32 k = 0; k < L.n; ++k) {
        L.tex[k] = MipViewTexture(g, g->m_stages[MDL_STAGE_TEXTURE][first + k]);
        L.argA[k] |= 0x10000;
    }
    const HGrMaterial material = ModelMaterialCreate(L.n, L.tex, L.op, L.argA, L.argB, L.argC, m.flags, m.sortOrder);
    ASSERTMSG(material, "mtl");
    return material;
}

// ---- Binary materials -----------------------------------------------------------------------

// A material file named inside the model file, opened as its textures are.
HGrMaterial FromFile(const CModelGeometry* g, const char16_t* name, u32 textureCount, const HGrTexture* textures,
                     u32 transformCount, const u32* transforms, u32 flags) {
    char16_t path[PATH_MAX_CHARS];
    // The name comes from the model file, so it is resolved against the model's name first, and
    // only a name that resolves with MDL_NAME_OK is opened. The caller gets a handle to own in
    // every case, if need be the error material's duplicate.
    if (MdlResolveContentName(g->m_name.c_str(), name, path, PATH_MAX_CHARS) != MDL_NAME_OK) {
        char16_t printable[300];
        MdlPrintableName(g->m_name.c_str(), printable, 300);
        LogMsg(2, "Model: material file of '%S' is not opened", printable);
        return ErrorMaterial();
    }
    if (!ModelGetTextureSet())
        flags |= MODEL_MTL_NO_TEXTURE_SET;
    const HGrMaterial material =
        s_procs.materialCreateFromFile(path, textureCount, textures, transformCount, transforms, flags);
    return material ? material : ErrorMaterial();
}

const char16_t* BinaryName(const CModelGeometry* g, const MdlBinaryMtl& b) {
    // A name index past the table gives an empty name instead of a read outside it.
    return b.nameIndex < g->m_secondNames.Count() ? g->m_secondNames.At(b.nameIndex) : u"";
}

struct BinaryRefs {
    std::vector<HGrTexture> textures;
    std::vector<u32> transforms;
};

// Slots and transforms of all binary materials lie in shared arrays, so the caller passes the
// running sums of the counts before this one. The textures are borrowed handles.
BinaryRefs OwnRefs(const CModelGeometry* g, const MdlBinaryMtl& b, u32 firstSlot, u32 firstTransform,
                   const HGrTexture* blitTexs, bool mipView) {
    BinaryRefs r;
    for (u32 i = 0; i < b.slotCount; ++i) {
        const MdlBinarySlot& s = g->m_binarySlots[firstSlot + i];
        r.textures.push_back(mipView ? MipViewTexture(g, s.texture) : ModelLayerTexture(g, s.texture, s.slot, blitTexs));
    }
    for (u32 i = 0; i < b.transformCount; ++i)
        r.transforms.push_back(g->m_binaryTransforms[firstTransform + i].index);
    return r;
}

// The key of a disk-path binary material in the effects file: its full path relative to the
// art root, lower-cased. False when the material lies outside the art root.
bool MaterialPathKey(const CModelGeometry* g, const char16_t* name, std::u16string* key) {
    char16_t dir[PATH_MAX_CHARS], full[PATH_MAX_CHARS];
    PathGetDirectory(dir, g->m_name.c_str(), PATH_MAX_CHARS);
    PathCombine(full, dir, name, PATH_MAX_CHARS);
    const char16_t* root = ModelEffectsArtRoot();
    u32 i = 0;
    // The comparison folds both sides and also stops if the full path is shorter than the root, as
    // its terminator then differs. What follows the root becomes the key, with slashes turned to
    // backslashes and only A to Z lower-cased: Fx/Glow becomes fx\glow.
    for (; root[i]; ++i)
        if (PathFoldChar(root[i]) != PathFoldChar(full[i]))
            return false;
    key->clear();
    for (const char16_t* p = full + i; *p; ++p)
        key->push_back(*p == u'/' ? u'\\' : (char16_t)(*p >= u'A' && *p <= u'Z' ? *p + 32 : *p));
    return !key->empty();
}

// Without a key, or without a loaded effects file, the material's own file is opened; otherwise
// the effects file must name a replacement. *out becomes present only once that name is known, and
// stays so even if the replacement fails to open, so its constants are still listed.
HGrMaterial CreateBinary(const CModelGeometry* g, const MdlBinaryMtl& b, u32 firstSlot, u32 firstTransform,
                         const HGrTexture* blitTexs, u32 creationFlags, u32 key, ModelMtlEffect* out,
                         u32* setFlags) {
    const u32 flags = b.flags | creationFlags;
    const ModelEffectTable& t = TableOf(g);
    // Needed on both paths: the own file uses these directly, and a replacement takes its
    // transforms and possibly some textures from them.
    BinaryRefs own = OwnRefs(g, b, firstSlot, firstTransform, blitTexs, false);
    *out = ModelMtlEffect{};
    if (!key || !t.file.IsLoaded())
        return FromFile(g, BinaryName(g, b), (u32)own.textures.size(), own.textures.data(),
                        (u32)own.transforms.size(), own.transforms.data(), flags);
    const CAmetFile& f = t.file;
    const u32 effect = f.FindEffect(key);
    if (effect == ~0u) {
        LogMsg(2, "no effect found for 0x%x", key);
        return ErrorMaterial();
    }
    u32 m;
    char16_t replacement[PATH_MAX_CHARS];
    if (f.Flags() & AMET_FLAG_FILE_NUMBERS) {
        // With file numbers, 0 means none, both for the material's name and for the replacement.
        // The test of m must come before MaterialEffectNumber, which would otherwise be asked
        // about entry ~0.
        const u32 number = ExtractArchiveFileId(BinaryName(g, b));
        m = number ? f.FindMaterialNumber(number) : ~0u;
        if (m == ~0u || !f.MaterialEffectNumber(effect, m)) {
            LogMsg(1, "binary material 0x%x lacks effect entry for for 0x%x", number, key);
            return ErrorMaterial();
        }
        FilePathFromId(f.MaterialEffectNumber(effect, m), replacement);
    } else {
        std::u16string pathKey;
        if (!MaterialPathKey(g, BinaryName(g, b), &pathKey)) {
            char16_t printable[300];
            MdlPrintableName(g->m_name.c_str(), printable, 300);
            LogMsg(1, "unable to create effect key for model %S", printable);
            return ErrorMaterial();
        }
        m = f.FindMaterialPath(pathKey.c_str());
        // A material that is unknown, has no replacement path, or has one that ModelEffectsArtPath
        // rejects ends as the error material.
        const char16_t* path = m == ~0u ? nullptr : f.MaterialEffectPath(effect, m);
        if (!path || !path[0] || !ModelEffectsArtPath(path, replacement, PATH_MAX_CHARS)) {
            LogMsg(1, "binary material '%S' lacks effect entry for 0x%x", pathKey.c_str(), key);
            return ErrorMaterial();
        }
    }
    *out = ModelMtlEffect{effect, m};
    std::vector<HGrTexture> textures;
    for (u32 i = 0; i < f.MaterialEffectTexCount(effect, m); ++i) {
        u32 source, arg;
        f.MaterialEffectTexture(effect, m, i, &source, &arg);
        if (source == AMET_SOURCE_TABLE)
            textures.push_back(t.textures[arg]);
        else  // a slot of this material; one past its slots draws as missing
            textures.push_back(arg < own.textures.size() ? own.textures[arg] : ModelBuiltinTexture(MODEL_TEX_MISSING));
    }
    // ModelMaterialsBuild sets this flag itself for ordinary keys, but skips the translucent and
    // effect-2 keys; for their binary materials it is set here.
    if (f.EffectFlags(effect) & AMET_EFFECT_PARAM_COLOR)
        *setFlags |= MODEL_SET_PARAM_COLOR;
    // The replacement is named by the effects file, not by the model: it opens as named.
    const HGrMaterial material =
        s_procs.materialCreateFromFile(replacement, (u32)textures.size(), textures.data(), (u32)own.transforms.size(),
                                       own.transforms.data(), flags | (ModelGetTextureSet() ? 0 : MODEL_MTL_NO_TEXTURE_SET));
    return material ? material : ErrorMaterial();
}

// The animated constants of a binary material's effect entry: kind 4, offset from its first
// constant.
void EffectConstants(const CModelGeometry* g, const ModelEffectTable* t, const MdlBinaryMtl& b,
                     const ModelMtlEffect& e, bool keepOutOfRange, std::vector<u32>* out) {
    const u32 count = (u32)g->m_binaryConsts.size();
    for (u32 j = 0; j < t->file.MaterialEffectConstCount(e.effect, e.material); ++j) {
        if (t->file.MaterialEffectConstKind(e.effect, e.material, j) != AMET_CONST_ANIMATED)
            continue;
        // Added in 64 bits so that a huge argument cannot wrap into range: 0xFFFFFFFF plus a first
        // constant of 10 would be 9 in 32 bits. Normally argument 2 with first constant 10 gives
        // index 12.
        const u64 index = (u64)t->file.MaterialEffectConstArg(e.effect, e.material, j) + b.firstConst;
        if (index < count)
            out->push_back((u32)index);
        else if (keepOutOfRange)
            out->push_back(0);
    }
}

}  // namespace

void ModelSetMaterialProcs(const ModelMaterialProcs* procs) {
    // The table is copied, so the caller's struct need not outlive the call. Materials already
    // made are not affected.
    s_procs = procs ? *procs : DEFAULT_PROCS;
}

const ModelMaterialProcs& ModelMaterialProcsGet() {
    return s_procs;
}

HGrMaterial ModelMaterialCreate(u32 n, const HGrTexture* textures, const u32* ops, const u32* argA,
                                const i32* argB, const i32* argC, u32 flags, u32 sortOrder) {
    // The caller's array is left untouched; the altered arguments live here, so n must not exceed
    // MAX_LAYERS.
    u32 changed[MAX_LAYERS];
    if (ModelGetTextureSet() && argA) {
        for (u32 i = 0; i < n; ++i) {
            changed[i] = argA[i];
            // With the texture set on, a layer holding both bits of 0x22 swaps 0x2 for 0x4, so
            // 0x22 becomes 0x24. One changed layer is enough to mark the whole material.
            if ((changed[i] & 0x22) == 0x22) {
                changed[i] = (changed[i] & ~0x2u) | 0x4;
                flags |= MODEL_MTL_TEXTURE_SET_CHANGED;
            }
        }
        argA = changed;
    }
    return s_procs.materialCreate(n, textures, ops, argA, argB, argC, flags, sortOrder);
}

ModelMaterialSet* ModelMaterialsBuild(CModelGeometry* g, u32 key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                                      u32 projectionIndex, u32 creationFlags) {
    // Comes first because the creators below take built-in textures and materials.
    ModelBuiltinsEnsure();
    // With a reserved identity transform the projection lies one number higher; the layers
    // use the number it is stored at.
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
        ++projectionIndex;
    auto* set = new ModelMaterialSet;
    set->key = key;
    // Copied for every key, so blitTexs must not be null even for the mip and flat views.
    std::copy(blitTexs, blitTexs + MODEL_NUM_TEX_BLITIDS, set->blitTexs);
    set->creationFlags = creationFlags;
    const u32 layered = (u32)g->m_layeredMtls.size(), count = g->MaterialCount();
    // Sized in full before the loops, which write through references into these vectors. Layered
    // materials keep the constant range 0 to 0, which is empty.
    set->mtls.assign(count, nullptr);
    set->constFirst.assign(count, 0);
    set->constEnd.assign(count, 0);
    set->effects.assign(count, ModelMtlEffect{});
    const bool view = key == MODEL_KEY_MIP_VIEW || key == MODEL_KEY_FLAT;
    const ModelEffectTable* table = view ? nullptr : &TableOf(g);
    set->table = table;
    if (key == MODEL_KEY_MIP_VIEW)
        EnsureMipViewTextures(g);
    if (key == MODEL_KEY_TRANSLUCENT)
        set->setFlags |= MODEL_SET_TRANSLUCENT;

    // The index of the current material's first layer in the stage arrays. It has to advance for
    // every key, also where the layers are not read.
    u32 first = 0;
    for (u32 i = 0; i < layered; ++i) {
        const MdlLayeredMtl& m = g->m_layeredMtls[i];
        ASSERTMSG(m.shaderCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        HGrMaterial& out = set->mtls[i];
        switch (key) {
            case MODEL_KEY_MIP_VIEW: out = CreateMipView(g, m, first); break;
            case MODEL_KEY_FLAT: out = NewHandle(ModelBuiltinMaterial(MODEL_MTL_FLAT)); break;
            case MODEL_KEY_TRANSLUCENT: out = CreateTranslucent(g, m, first, blitTexs, creationFlags); break;
            case MODEL_KEY_EFFECT2: out = CreateEffect2(g, m, first, blitTexs, creationFlags); break;
            // Key 0 lands here too and yields the materials without an effect.
            default:
                out = CreateLayered(g, m, first, key, blitTexs, projectionIndex, creationFlags, &set->setFlags);
                break;
        }
        ASSERTMSG(out, "newMtls->mtls[i]");
        first += m.shaderCount;
    }
    u32 firstSlot = 0, firstTransform = 0;
    for (u32 i = 0; i < (u32)g->m_binaryMtls.size(); ++i) {
        const MdlBinaryMtl& b = g->m_binaryMtls[i];
        const u32 at = layered + i;
        HGrMaterial& out = set->mtls[at];
        ModelMtlEffect& effect = set->effects[at];
        // Each range is half-open, from constFirst up to but not including constEnd. If the first
        // binary material adds 3 constants and the second none, the ranges are 0 to 3 and 3 to 3.
        set->constFirst[at] = (u32)set->animatedConsts.size();
        auto ownRange = [&] {
            for (u32 c = b.firstConst; c < b.endConst; ++c)
                set->animatedConsts.push_back(c);
        };
        // The mip view opens the material's own file, never a replacement, and so lists the own
        // constants.
        if (key == MODEL_KEY_MIP_VIEW) {
            const BinaryRefs r = OwnRefs(g, b, firstSlot, firstTransform, nullptr, true);
            out = FromFile(g, BinaryName(g, b), (u32)r.textures.size(), r.textures.data(), (u32)r.transforms.size(),
                           r.transforms.data(), b.flags);
            ownRange();
        } else if (key == MODEL_KEY_FLAT) {
            out = NewHandle(ModelBuiltinMaterial(MODEL_MTL_FLAT));
        } else {
            out = CreateBinary(g, b, firstSlot, firstTransform, blitTexs, creationFlags, key, &effect, &set->setFlags);
            // The constants must match the file in use. The translucent key takes only in-range
            // constants of an effect entry, effect 2 takes none, and other keys take the entry's
            // with places held, or the material's own range when there is no entry.
            if (key == MODEL_KEY_TRANSLUCENT) {
                if (effect.Present())
                    EffectConstants(g, table, b, effect, false, &set->animatedConsts);
            } else if (key != MODEL_KEY_EFFECT2) {
                if (effect.Present())
                    EffectConstants(g, table, b, effect, true, &set->animatedConsts);
                else
                    ownRange();
            }
        }
        ASSERTMSG(out, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
        set->constEnd[at] = (u32)set->animatedConsts.size();
        firstSlot += b.slotCount;
        firstTransform += b.transformCount;
    }
    // Covers geometries whose binary materials did not set the flag, such as those with layered
    // materials only. The view test must stay ahead of table->file, since the views have no table.
    if (!view && key != MODEL_KEY_TRANSLUCENT && key != MODEL_KEY_EFFECT2 && key && table->file.IsLoaded()) {
        const u32 effect = table->file.FindEffect(key);
        if (effect != ~0u && (table->file.EffectFlags(effect) & AMET_EFFECT_PARAM_COLOR))
            set->setFlags |= MODEL_SET_PARAM_COLOR;
    }
    return set;
}

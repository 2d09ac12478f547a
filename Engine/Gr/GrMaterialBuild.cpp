// Fixed-function passes of the layer and file forms, and the build of a file material: its
// header applied and checked against what its creator gave, its stage layers checked and each
// of their passes compiled once. File data that cannot be drawn makes the material invalid or
// the stage harmless, with a message; nothing here asserts on file data.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterialInt.h"

namespace {

// The most stages a compiled pass may use, and passes a layer list may need.
constexpr u32 STAGES_MAX = 32;
constexpr u32 PASSES_MAX = 32;
// The stages of a pass while a file material is built (the device's texture stages).
constexpr u32 BUILD_STAGES = 8;
// The compiler keeps its layers in 32-bit sets.
constexpr u32 LAYERS_MAX = 32;

// One pass of a layer list: compiled, argument masks set, and each stage's coordinate set and
// transform slot filled from its layer by fill(layer, stage). False when the compiler refuses
// or answers outside what it was given.
template <class Fill>
bool FixedFunctionPass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                       GrStageRecord* stages, u32* lastPass, Fill&& fill) {
    if (pass >= PASSES_MAX)
        return false;
    u32 counts[PASSES_MAX];
    for (u32 p = 0; p <= pass; ++p)
        counts[p] = std::min(stageCounts[p], STAGES_MAX);
    const u32 capacity = counts[pass];
    GrStageRecord local[STAGES_MAX];
    u32 done = 0;
    if (!GrMaterialCompilePass(layerCount, ops, flags, pass, counts, local, &done))
        return false;
    const u32 count = counts[pass];
    if (!count || count > capacity)
        return false;
    GrStageSetArgumentMasks(count, local);
    for (u32 i = 0; i < count; ++i) {
        GrStageRecord& s = local[i];
        if (s.texLayer == -1) {
            s.texArray = GR_STAGE_UNUSED;
            s.texTransform = -1;
        } else {
            if (s.texLayer < 0 || (u32)s.texLayer >= layerCount)
                return false;
            fill((u32)s.texLayer, s);
        }
        GrStageFinishFlags(&s);
    }
    std::memcpy(stages, local, count * sizeof(GrStageRecord));
    stageCounts[pass] = count;
    *lastPass = done != 0;
    return true;
}

// The file's layer lists in the renderer's numbering.
struct FileLayers {
    AmatLayers view;
    std::vector<u32> ops;
    std::vector<u32> flags;
};

bool ReadFileLayers(const std::vector<u8>& bytes, FileLayers* layers) {
    if (!AmatReadLayers(bytes, &layers->view))
        return false;
    const u32 n = layers->view.layerCount;
    if (!n || n > LAYERS_MAX)
        return true;
    layers->ops.resize(n);
    layers->flags.resize(n);
    for (u32 i = 0; i < n; ++i) {
        layers->ops[i] = AmatLayerOp(layers->view, i);
        layers->flags[i] = AmatLayerFlags(layers->view, i);
    }
    return true;
}

u32 HeaderTextureCount(const std::vector<u8>& bytes) {
    AmatHeader header;
    return AmatReadHeader(bytes, &header) ? header.textureCount : 0;
}

// The stage of a file layer: its coordinate set, texture and transform; a texture or slot
// outside the material's lists draws nothing from it.
void FillFileStage(const AmatLayers& layers, u32 layer, u32 textureCount, const std::vector<u32>& transforms,
                   GrStageRecord* s) {
    s->texArray = AmatLayerSet(layers, layer);
    const i32 texture = AmatLayerTexture(layers, layer);
    s->texLayer = texture >= -1 && texture < (i32)textureCount ? texture : -1;
    const i32 slot = AmatLayerSlot(layers, layer);
    s->texTransform = slot >= 0 && (u32)slot < transforms.size() ? (i32)transforms[slot] : -1;
}

// Checks a file material's stage layers once: textures and transform slots outside its lists
// are logged; a list the compiler refuses makes the material invalid.
bool CheckFileLayers(const CGrBinaryShader* shader, const std::vector<u8>& bytes, u32 textureCount) {
    const std::u16string& name = shader->m_data->PrintName();
    FileLayers layers;
    if (!ReadFileLayers(bytes, &layers))
        return true;
    const u32 n = layers.view.layerCount;
    if (!n || n > LAYERS_MAX) {
        LogMsg(2, "Material '%S' has %u stage layers; it is not drawn.", name.c_str(), n);
        return false;
    }
    bool loggedTexture = false;
    bool loggedSlot = false;
    for (u32 i = 0; i < n; ++i) {
        const i32 texture = AmatLayerTexture(layers.view, i);
        if ((texture < -1 || texture >= (i32)textureCount) && !loggedTexture) {
            LogMsg(2, "Material '%S' layer %u draws texture %d of %u; the stage draws none.", name.c_str(), i, texture,
                   textureCount);
            loggedTexture = true;
        }
        const i32 slot = AmatLayerSlot(layers.view, i);
        if (slot != -1 && (slot < 0 || (u32)slot >= shader->m_transforms.size()) && !loggedSlot) {
            LogMsg(2, "Material '%S' layer %u uses texture transform slot %d of %u; the stage uses none.", name.c_str(),
                   i, slot, (u32)shader->m_transforms.size());
            loggedSlot = true;
        }
    }
    u32 counts[PASSES_MAX];
    std::fill(counts, counts + PASSES_MAX, BUILD_STAGES);
    for (u32 pass = 0; pass < PASSES_MAX; ++pass) {
        GrStageRecord stages[STAGES_MAX];
        u32 last = 0;
        const bool ok = FixedFunctionPass(n, layers.ops.data(), layers.flags.data(), pass, counts, stages, &last,
                                          [](u32, GrStageRecord&) {});
        if (!ok)
            break;
        if (last)
            return true;
        // counts[pass] now holds the stages the pass used, as the later passes expect.
    }
    LogMsg(2, "Material '%S' stage layers cannot be compiled; it is not drawn.", name.c_str());
    return false;
}

}  // namespace

bool CGrLayerShader::GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) {
    return FixedFunctionPass((u32)m_ops.size(), m_ops.data(), m_layerFlags.data(), pass, stageCounts, stages, lastPass,
                             [this](u32 layer, GrStageRecord& s) {
                                 s.texArray = m_sets[layer];
                                 s.texTransform = m_slots[layer];
                             });
}

CGrBinaryShader::~CGrBinaryShader() {
    m_data->DecRef();
}

bool CGrBinaryShader::GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) {
    const std::vector<u8>& bytes = m_data->Bytes();
    FileLayers layers;
    if (!ReadFileLayers(bytes, &layers) || layers.ops.empty())
        return false;
    const u32 textureCount = HeaderTextureCount(bytes);
    return FixedFunctionPass(layers.view.layerCount, layers.ops.data(), layers.flags.data(), pass, stageCounts, stages,
                             lastPass, [&](u32 layer, GrStageRecord& s) {
                                 FillFileStage(layers.view, layer, textureCount, m_transforms, &s);
                             });
}

u32 CGrBinaryShader::LevelMask(u32 level) const {
    return m_data->m_levelMasks[std::min(level, 3u)];
}

void GrMaterialBuild(CGrMaterial* material) {
    ASSERT(material->m_binary && !material->m_built);
    material->m_built = true;
    auto* shader = static_cast<CGrBinaryShader*>(material->m_shader);
    CGrMaterialData* data = shader->m_data;
    const std::vector<u8>& bytes = data->Bytes();
    AmatHeader header;
    if (bytes.size() < 16 || !AmatReadHeader(bytes, &header)) {
        material->m_valid = false;
        return;
    }
    bool valid = true;
    if (header.texArrayRange > 8) {
        LOG_AT(0, "Material texArrayRange %u invalid.", header.texArrayRange);
        valid = false;
    }
    if (header.texTransformRange > 8) {
        LOG_AT(0, "Material texTransformRange %u invalid.", header.texTransformRange);
        valid = false;
    }
    if (!valid) {
        material->m_valid = false;
        return;
    }
    std::memcpy(data->m_levelMasks, header.levelMasks, sizeof header.levelMasks);

    const u32 textures = (u32)material->m_collage->m_textures.size();
    if (header.textureCount != textures) {
        LOG_AT(0, "Material expected %u textures but got %u.", header.textureCount, textures);
        valid &= textures > header.textureCount;
    }
    const u32 cubeMask = material->m_collage->m_cubeMask;
    if (header.textureTypes != cubeMask) {
        if (data->IsEmbedded())
            LOG_AT(2, "Embedded material texture types 0x%x don't match collage 0x%x!", header.textureTypes, cubeMask);
        else
            LOG_AT(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", data->PrintName().c_str(),
                   header.textureTypes, cubeMask);
    }
    const u32 transforms = (u32)shader->m_transforms.size();
    if (header.texTransformRange != transforms) {
        LOG_AT(0, "Material %S expected %u texture transform indices but got %u.", data->PrintName().c_str(),
               header.texTransformRange, transforms);
        valid &= transforms > header.texTransformRange;
    }
    material->m_sortOrder = AmatSortOrder(header.sortCode);

    // The shader carries the file's bits: a shader without them is exchanged for the shared one
    // that has them. Shaders never change once made, since a back end may hold a copy.
    const u32 flags = GrShaderFlagsFromBinaryMaterial(material->m_flags) | AmatShaderFlags(header.bits);
    if (shader->m_flags != flags) {
        CGrBinaryShader* other = GrMaterialGetBinaryShader(data, flags, transforms, shader->m_transforms.data(), true);
        material->m_shader = other;
        shader->DecRef();
        shader = other;
        GrMaterialRehash(material);
    }
    shader->m_texArrayRange = header.texArrayRange;
    shader->m_transformCount = header.texTransformRange;

    valid &= CheckFileLayers(shader, bytes, header.textureCount);
    material->m_valid = valid;
}

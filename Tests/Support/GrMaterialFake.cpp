/*
 * Answers the material module's questions about textures and turns layers into stages with no
 * device behind it. Install puts the functions into the module's slots; from then on the texture
 * answers come straight from the fields a test sets through TextureObject, and CompilePass works
 * from its arguments. Both counters are file-wide and neither Install nor Uninstall resets them,
 * so compare them with an earlier reading.
 */
#include "Tests/Support/GrMaterialFake.h"

#include <algorithm>

namespace GrMaterialFake {
namespace {

u32 s_generation = 1;
u32 s_compileCalls = 0;

// The cast is unchecked: it holds as long as the textures given to the slots come from
// TextureCreate.
Texture* Object(CHandleObject* texture) {
    return static_cast<Texture*>(texture);
}

bool IsIdle(CHandleObject* texture) {
    return Object(texture)->loaded;
}
u32 Generation() {
    return s_generation;
}
u32 Kind(CHandleObject* texture) {
    return Object(texture)->kind;
}
u32 DataId(CHandleObject* texture) {
    return Object(texture)->dataId;
}

// A layer whose colour argument is used without its texture must name the argument.
bool Refused(u32 flags) {
    return (flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(flags & (GR_TEXFLAG_OP_ARG_MASK | GR_TEXFLAG_DXTL));
}

}  // namespace

HGrTexture TextureCreate(u32 dataId, u32 kind, bool loaded) {
    auto* t = new Texture;
    t->dataId = dataId;
    t->kind = kind;
    t->loaded = loaded;
    return reinterpret_cast<HGrTexture>(HandleCreate(t, "HGrTexture", GR_TEXTURE_KEY));
}

Texture* TextureObject(HGrTexture texture) {
    return static_cast<Texture*>(HandleLookup(texture, GR_TEXTURE_KEY));
}

void BumpGeneration() {
    ++s_generation;
}

u32 CompileCalls() {
    return s_compileCalls;
}

bool CompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                 GrStageRecord* stages, u32* done) {
    // Counted before the checks, so refused calls are included.
    ++s_compileCalls;
    for (u32 i = 0; i < layerCount; ++i)
        if (Refused(flags[i]))
            return false;
    // Earlier passes are replayed to find this pass's first layer, each taking its stage count
    // less one for the blend stage. With 5 layers and counts {4, 4}, pass 1 skips 3 layers, takes
    // the last 2 and sets done.
    u32 first = 0;
    for (u32 p = 0;; ++p) {
        if (stageCounts[p] < 2)
            return false;
        const u32 take = std::min(layerCount - first, stageCounts[p] - 1);
        if (p < pass) {
            first += take;
            if (first >= layerCount)
                return false;
            continue;
        }
        u32 carried = 0;
        for (u32 i = 0; i < take; ++i) {
            const u32 layer = first + i;
            const u32 alpha = flags[layer] & GR_TEXFLAG_ARG_ALPHA_MASK ? ops[layer] : GR_TEXOP_NONE;
            stages[i] = {0, ops[layer], alpha, flags[layer], (i32)layer, 0, 0, GR_STAGE_NONE, 0};
            carried |= flags[layer] & (GR_TEXFLAG_CARRY | GR_TEXFLAG_WIREFRAME);
        }
        const u32 blend = ops[first] <= 2 ? 0 : ops[first];
        stages[take] = {0, blend, GR_TEXOP_BLEND, carried, -1, 0, 0, GR_STAGE_NONE, 0};
        // Stays consistent with the replay above: a later call reads take + 1 and skips exactly
        // take layers.
        stageCounts[pass] = take + 1;
        *done = first + take >= layerCount;
        return true;
    }
}

void Install() {
    const GrMaterialSlots slots = {IsIdle, Generation, Kind, DataId, CompilePass};
    GrMaterialSetSlots(&slots);
}

void Uninstall() {
    GrMaterialSetSlots(nullptr);
}

}  // namespace GrMaterialFake

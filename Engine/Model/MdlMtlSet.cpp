// Material sets: the cache shared by the instances of a geometry, its ageing on the material
// clock, the geometry's textures and blit slots, the built-ins and the material switches.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlBuiltin.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlMtl.h"

namespace {

constexpr i32 IDLE_LIFETIME = 1000000;  // ten seconds of model time

// One state serves all geometries. A set enters the idle list when its last reference goes and
// leaves it when it is acquired again or destroyed.
struct MtlState {
    i32 clock = 0;
    std::vector<std::pair<CModelGeometry*, ModelMaterialSet*>> idle;  // oldest release first
    // This is a count, not a switch, so that suspensions can nest.
    i32 waitSuspend = 0;
    bool textureSet = false;
    bool builtins = false;
    HGrTexture textures[MODEL_BUILTIN_TEXTURES] = {};
    HGrMaterial materials[MODEL_BUILTIN_MATERIALS] = {};
    HGrMaterialProgram glow = nullptr;
};

MtlState& State() {
    static MtlState s;
    return s;
}

void DestroySet(CModelGeometry* geom, ModelMaterialSet* set) {
    ASSERTMSG(!set->refCount, "!refCount");
    for (HGrMaterial m : set->mtls)
        HandleCloseSafe(m);
    // The set must leave both lists before it is deleted. The loops that destroy sets also rely on
    // this, since they take the front entry until the list is empty or young enough.
    auto& list = geom->m_lMtls;
    list.erase(std::remove(list.begin(), list.end(), set), list.end());
    auto& idle = State().idle;
    idle.erase(std::remove_if(idle.begin(), idle.end(), [set](const auto& e) { return e.second == set; }),
               idle.end());
    delete set;
}

bool SameRequest(const ModelMaterialSet* set, u32 key, const HGrTexture* blitTexs, u32 creationFlags) {
    if (set->key != key || set->creationFlags != creationFlags)
        return false;
    // Blit textures are compared by handle, so instances share a set only while their slots hold
    // the same handles.
    for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (set->blitTexs[i] != blitTexs[i])
            return false;
    return true;
}

u32 CreationFlags(u32 instanceFlags) {
    u32 flags = 0;
    // Waiting is part of the creation flags that SameRequest compares, so a set built while
    // waiting is suspended is not handed to a request that wants to wait.
    if (!(instanceFlags & 0x20) && !State().waitSuspend)
        flags |= MODEL_MTL_WAIT_TEXTURES;
    if (instanceFlags & 0x40)
        flags |= 0x1000;
    if (instanceFlags & 0x80)
        flags |= 0x100;
    if (instanceFlags & 0x100)
        flags |= 0x800;
    return flags;
}

// A texture named inside the model file, opened as the model's names open.
HGrTexture LoadTexture(const CModelGeometry* geom, u32 index, bool cube, u32 flags) {
    char16_t path[PATH_MAX_CHARS];
    // The name is resolved against the model's own name. A refused name is logged and gives null,
    // which ModelLayerTexture later turns into the built-in missing texture.
    const u32 why = MdlResolveContentName(geom->m_name.c_str(), geom->m_textureNames.At(index), path, PATH_MAX_CHARS);
    if (why != MDL_NAME_OK) {
        char16_t printable[300];
        MdlPrintableName(geom->m_name.c_str(), printable, 300);
        LogMsg(2, "Model: texture %u of '%S' is not opened (%u)", index, printable, why);
        return nullptr;
    }
    return cube ? (HGrTexture)GrTextureCubeCreateFromFile(path, flags) : GrTextureCreateFromFile(path, flags);
}

void LoadSlotTexture(CModelGeometry* geom, u32 textureWord, u32 slotWord, u32 fileFlags, bool highDetail,
                     HGrTexture* blitTexs, u32 instanceFlags) {
    // The low 7 bits of the texture word are the path index and 0x80 marks a cube map; the low 5
    // bits of the slot word are the slot and 0x20 asks for a second texture. So 0x83 with 0x22
    // means cube texture 3 in slot 2, with a second.
    const u32 t = textureWord & 0x7F, s = slotWord & 0x1F;
    const bool cube = (textureWord & 0x80) != 0;
    const u32 paths = geom->m_textureNames.Count();
    if (t >= paths)
        return;
    // A slot number past the blit slots marks an ordinary texture, which is opened once and kept
    // on the geometry for all its instances.
    if (s >= MODEL_NUM_TEX_BLITIDS) {
        if (!geom->m_baseTexs[t])
            geom->m_baseTexs[t] = LoadTexture(geom, t, cube, fileFlags);
        return;
    }
    // A texture already in the slot wins, whether it was set by ModelSetBlitTexture or filled by
    // an earlier layer.
    if (blitTexs[s])
        return;
    // Instance flag 0x1 stops the file from being opened here, but a shared texture that another
    // instance loaded is still duplicated below.
    if (!(instanceFlags & 0x1) && !geom->m_sharedBlitTexs[s]) {
        const u32 flags = fileFlags | (cube ? 0 : 0x40) | (highDetail ? 0x80 : 0);
        geom->m_sharedBlitTexs[s] = LoadTexture(geom, t, cube, flags);
        // A second texture names the next path; none past the last one.
        if ((slotWord & 0x20) && !geom->m_secondTexs[s] && t + 1 < paths)
            geom->m_secondTexs[s] = LoadTexture(geom, t + 1, false, 0);
    }
    if (geom->m_sharedBlitTexs[s])
        blitTexs[s] = GrTextureDuplicate(geom->m_sharedBlitTexs[s]);
}

HGrMaterial BuiltinLayer(HGrTexture texture, u32 op, u32 argA, u32 flags) {
    const HGrMaterial m = ModelMaterialCreate(1, &texture, &op, &argA, nullptr, nullptr, flags, 0);
    ASSERTMSG(m, "material");
    return m;
}

}  // namespace

// ---- Built-ins ------------------------------------------------------------------------------

void ModelBuiltinsEnsure() {
    MtlState& st = State();
    if (st.builtins)
        return;
    // The mark is set before anything is created, so a nested call returns at once.
    // ModelMaterialsShutdown clears it, and the next use makes the built-ins anew.
    st.builtins = true;
    const u32 colors[MODEL_BUILTIN_TEXTURES] = {0x00000000, 0xFF300000, 0xFFFF0000, 0xFF00FF00,
                                                0xFFFFFFFF, 0x60FF0000, 0x6000FF00, 0x600000FF};
    for (u32 i = 0; i < MODEL_BUILTIN_TEXTURES; ++i)
        st.textures[i] = GrTextureCreateSolidColor(colors[i]);
    HGrTexture* t = st.textures;
    HGrMaterial* m = st.materials;
    m[MODEL_MTL_RED] = BuiltinLayer(t[MODEL_TEX_RED], 0, 0, 0x80);
    m[MODEL_MTL_GREEN] = BuiltinLayer(t[MODEL_TEX_GREEN], 0, 0, 0x80);
    m[MODEL_MTL_WHITE] = BuiltinLayer(t[MODEL_TEX_WHITE], 0, 0, 0x80);
    m[MODEL_MTL_MARKER] = BuiltinLayer(t[MODEL_TEX_WHITE], 0, 0x400000, 0x80);
    m[MODEL_MTL_ERROR] = BuiltinLayer(t[MODEL_TEX_WHITE], 0, 0x400062, 0x80);
    m[MODEL_MTL_RED_ALPHA] = BuiltinLayer(t[MODEL_TEX_RED_ALPHA], 7, 0, 0x80);
    m[MODEL_MTL_GREEN_ALPHA] = BuiltinLayer(t[MODEL_TEX_GREEN_ALPHA], 7, 0, 0x80);
    m[MODEL_MTL_BLUE_ALPHA] = BuiltinLayer(t[MODEL_TEX_BLUE_ALPHA], 7, 0, 0x80);
    m[MODEL_MTL_FLAT] = BuiltinLayer(t[MODEL_TEX_WHITE], 7, 26, 0);
    const ModelBuiltinProgram& glow = ModelBuiltinGlowProgram();
    st.glow = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, glow.bytes, glow.data, glow.constantCount, glow.constants);
}

HGrTexture ModelBuiltinTexture(u32 which) {
    ASSERT(which < MODEL_BUILTIN_TEXTURES);
    ModelBuiltinsEnsure();
    // The state keeps ownership of the handle and closes it at shutdown; callers must not close
    // it.
    return State().textures[which];
}

HGrMaterial ModelBuiltinMaterial(u32 which) {
    ASSERT(which < MODEL_BUILTIN_MATERIALS);
    ModelBuiltinsEnsure();
    return State().materials[which];
}

HGrMaterialProgram ModelGlowProgram() {
    ModelBuiltinsEnsure();
    return State().glow;
}

// ---- Textures -------------------------------------------------------------------------------

void ModelLoadTextures(CModelGeometry* geom, bool highDetail, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                       u32 instanceFlags) {
    // Resizing keeps the textures that earlier instances opened and fills new entries with null.
    geom->m_baseTexs.resize(geom->m_textureNames.Count(), nullptr);
    // The layer number runs on across materials because the stage arrays are flat: materials with
    // 2 and 3 shaders use entries 0 to 1 and 2 to 4.
    u32 layer = 0;
    for (const MdlLayeredMtl& m : geom->m_layeredMtls) {
        ASSERTMSG(m.shaderCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        const u32 fileFlags = (m.flags & 0x8) ? 0x20 : 0;
        for (u32 k = 0; k < m.shaderCount; ++k, ++layer)
            LoadSlotTexture(geom, geom->m_stages[MDL_STAGE_TEXTURE][layer], geom->m_stages[MDL_STAGE_SLOT][layer],
                            fileFlags, highDetail, blitTexs, instanceFlags);
    }
    for (const MdlBinarySlot& s : geom->m_binarySlots)
        LoadSlotTexture(geom, s.texture, s.slot, 0, highDetail, blitTexs, instanceFlags);
}

HGrTexture ModelLayerTexture(const CModelGeometry* geom, u32 textureWord, u32 slotWord,
                             const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    const u32 t = textureWord & 0x7F, s = slotWord & 0x1F;
    // The second test covers a geometry whose base textures have not been sized yet by
    // ModelLoadTextures.
    if (t >= geom->m_textureNames.Count() || t >= geom->m_baseTexs.size())
        return ModelBuiltinTexture(MODEL_TEX_MISSING);
    if (s < MODEL_NUM_TEX_BLITIDS && blitTexs[s])
        return blitTexs[s];
    // A base texture that did not open draws as missing.
    return geom->m_baseTexs[t] ? geom->m_baseTexs[t] : ModelBuiltinTexture(MODEL_TEX_MISSING);
}

// ---- The cache ------------------------------------------------------------------------------

void ModelMaterialsAcquire(CModelGeometry* geom, u32 key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                           u32 projectionIndex, ModelMaterialSet** slot, u32* instanceFlags) {
    ASSERTMSG(blitTexs, "blitTexs");
    ModelBuiltinsEnsure();
    const u32 creationFlags = CreationFlags(*instanceFlags);
    ModelMaterialSet* found = nullptr;
    for (ModelMaterialSet* set : geom->m_lMtls)
        if (SameRequest(set, key, blitTexs, creationFlags)) {
            found = set;
            break;
        }
    if (found) {
        // A set found idle must leave the idle list before it is counted again, or the ageing
        // would destroy it while in use.
        if (!found->refCount) {
            auto& idle = State().idle;
            idle.erase(std::remove_if(idle.begin(), idle.end(), [found](const auto& e) { return e.second == found; }),
                       idle.end());
        }
        ++found->refCount;
    } else {
        // No count is added on this path, so the build has to return a set that already holds the
        // caller's reference.
        found = ModelMaterialsBuild(geom, key, blitTexs, projectionIndex, creationFlags);
        geom->m_lMtls.push_back(found);
    }
    // The old set is released after the new one is counted. If both are the same set, its count
    // goes from 1 to 2 and back, and it does not become idle. The old flags are removed before the
    // new ones are added, so flags common to both survive.
    if (ModelMaterialSet* old = *slot) {
        *instanceFlags &= ~old->setFlags;
        ModelMaterialsRelease(geom, old);
    }
    *slot = found;
    *instanceFlags |= found->setFlags;
}

void ModelMaterialsRelease(CModelGeometry* geom, ModelMaterialSet* set) {
    ASSERTMSG(set->refCount, "mtl->refCount");
    auto& list = geom->m_lMtls;
    auto at = std::find(list.begin(), list.end(), set);
    ASSERTMSG(at != list.end(), "m_lMtls.IsLinked(mtl)");
    // Moving the set to the front lets a recently released set be found early in the next search.
    list.erase(at);
    list.insert(list.begin(), set);
    if (--set->refCount == 0) {
        // The set stays on the geometry's list at zero references, ready for reuse; only the
        // release time starts its ageing.
        set->releaseTime = State().clock;
        State().idle.emplace_back(geom, set);
    }
}

void ModelMaterialSetsDestroy(CModelGeometry* geom) {
    // All instances must have let go of their sets before this, as DestroySet asserts a zero
    // count.
    while (!geom->m_lMtls.empty())
        DestroySet(geom, geom->m_lMtls.front());
}

void ModelMaterialsUpdate(i32 ticks) {
    MtlState& st = State();
    // The sum is taken in 64 bits so that passing INT32_MAX is noticed. The clock then restarts at
    // 0, and the idle sets are purged because their release times would lie ahead of it:
    // 2147483000 + 1000 does this.
    const i64 next = (i64)st.clock + ticks;
    if (next < 0 || next > INT32_MAX) {
        st.clock = 0;
        ModelMaterialsPurge();
        return;
    }
    st.clock = (i32)next;
    // The clock does not go back while sets are idle, so the front entry is the oldest and the
    // loop can stop at the first young one. A set released at 250000 goes once the clock reaches
    // 1250000.
    while (!st.idle.empty() && st.clock - st.idle.front().second->releaseTime >= IDLE_LIFETIME) {
        // The pair is copied out, since DestroySet erases the entry it came from.
        auto [geom, set] = st.idle.front();
        DestroySet(geom, set);
    }
}

void ModelMaterialsPurge() {
    MtlState& st = State();
    while (!st.idle.empty()) {
        auto [geom, set] = st.idle.front();
        DestroySet(geom, set);
    }
}

void ModelMaterialsShutdown() {
    MtlState& st = State();
    if (st.builtins) {
        for (HGrTexture& t : st.textures) {
            HandleCloseSafe(t);
            t = nullptr;
        }
        for (HGrMaterial& m : st.materials) {
            HandleCloseSafe(m);
            m = nullptr;
        }
        HandleCloseSafe(st.glow);
        st.glow = nullptr;
        st.builtins = false;
    }
    // Only idle sets go here; sets with references stay with their geometries until
    // ModelMaterialSetsDestroy.
    ModelMaterialsPurge();
}

u32 ModelMaterialsIdleCount() {
    return (u32)State().idle.size();
}

i32 ModelMaterialsClock() {
    return State().clock;
}

bool ModelMaterialsReady(const CModel* model) {
    // While waiting is suspended the model counts as ready, even without a set. Otherwise a
    // missing set means not ready, and each geo's material has to be ready.
    if (State().waitSuspend)
        return true;
    const ModelMaterialSet* set = model->m_iOpaqueMtls;
    if (!set)
        return false;
    const CModelGeometry* geom = model->m_geom;
    for (u32 i = 0; i < geom->m_geoCount; ++i) {
        const u32 index = geom->GeoMaterialIndex(i);
        ASSERTMSG(index < set->mtls.size() && set->mtls[index], "mtls[mtlIndex]");
        if (!GrMaterialIsReady(set->mtls[index]))
            return false;
    }
    return true;
}

// ---- Switches -------------------------------------------------------------------------------

void ModelWaitSuspend(bool on) {
    // Calls must be paired: each true needs one false before waiting resumes.
    State().waitSuspend += on ? 1 : -1;
}

i32 ModelWaitSuspendCount() {
    return State().waitSuspend;
}

void ModelSetTextureSet(bool on) {
    if (State().textureSet == on)
        return;
    // Idle sets are dropped because SameRequest does not compare this switch and would hand out
    // sets built under the old setting.
    ModelMaterialsPurge();
    State().textureSet = on;
}

bool ModelGetTextureSet() {
    return State().textureSet;
}

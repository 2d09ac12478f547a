// Material sets: the graphics-core materials of one geometry built for one effect key, blit
// textures and creation flags, shared by the instances that ask for the same, and kept ten
// seconds of model time after the last one lets go. Also the geometry's texture loading, the
// built-in textures and materials, and the module's material switches. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlInt.h"

DECLARE_HANDLE(HGrMaterial);
DECLARE_HANDLE(HGrMaterialProgram);
struct ModelEffectTable;

// Special keys of the material modes and the built-in variants.
constexpr u32 MODEL_KEY_NONE = 0;
constexpr u32 MODEL_KEY_TRANSLUCENT = 1;  // the set used while an instance fades
constexpr u32 MODEL_KEY_EFFECT2 = 2;
constexpr u32 MODEL_KEY_MIP_VIEW = 0xFFFFFFFF;
constexpr u32 MODEL_KEY_FLAT = 0xFFFFFFFE;

// Set flags (added to the instance's flags while it holds the set).
constexpr u32 MODEL_SET_PROJECTION = 0x800;
constexpr u32 MODEL_SET_PARAM_COLOR = 0x1000;
constexpr u32 MODEL_SET_TRANSLUCENT = 0x20000000;

// Material flags the sets add.
constexpr u32 MODEL_MTL_WAIT_TEXTURES = 0x2;
constexpr u32 MODEL_MTL_TEXTURE_SET_CHANGED = 0x2000;
constexpr u32 MODEL_MTL_NO_TEXTURE_SET = 0x4000;

// A binary material's entry in the effects file: effect e, material key m.
struct ModelMtlEffect {
    u32 effect = ~0u;
    u32 material = ~0u;
    bool Present() const { return effect != ~0u; }
};

struct ModelMaterialSet {
    u32 key = 0;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};  // compared by value, not held
    u32 creationFlags = 0;
    u32 setFlags = 0;
    std::vector<HGrMaterial> mtls;  // layered first, then binary; owned
    std::vector<u32> constFirst, constEnd;  // each material's range in animatedConsts
    std::vector<ModelMtlEffect> effects;    // binary materials' entries
    const ModelEffectTable* table = nullptr;  // none for the mip and flat views
    std::vector<u32> animatedConsts;          // geometry constant indexes
    u32 refCount = 1;
    i32 releaseTime = 0;
};

// ---- The set cache ----------------------------------------------------------------------------

// Loads the geometry's textures that the instance needs and fills its blit textures.
void ModelLoadTextures(CModelGeometry* geom, bool highDetail, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                       u32 instanceFlags);
// Makes *slot hold a set for the key: a cached one or a new one; the set held before is
// released; the set flags move into *instanceFlags.
void ModelMaterialsAcquire(CModelGeometry* geom, u32 key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                           u32 projectionIndex, ModelMaterialSet** slot, u32* instanceFlags);
void ModelMaterialsRelease(CModelGeometry* geom, ModelMaterialSet* set);
// The geometry's end: every set it still lists (none may be held).
void ModelMaterialSetsDestroy(CModelGeometry* geom);
// Advances the material clock; idle sets ten seconds old go.
void ModelMaterialsUpdate(i32 ticks);
void ModelMaterialsPurge();
// Releases the built-ins and every idle set.
void ModelMaterialsShutdown();
bool ModelMaterialsReady(const CModel* model);
u32 ModelMaterialsIdleCount();
i32 ModelMaterialsClock();

// While the count is above 0 a model's textures are used at once, not awaited: passes that
// set a model view and draw the map from it at once raise it around the drawing.
void ModelWaitSuspend(bool on);
i32 ModelWaitSuspendCount();
void ModelSetTextureSet(bool on);
bool ModelGetTextureSet();

// The texture a layer or binary slot draws with: the missing texture past the base textures,
// the instance's blit texture of its slot, else the base texture.
HGrTexture ModelLayerTexture(const CModelGeometry* geom, u32 textureWord, u32 slotWord,
                             const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]);

// ---- Built-ins --------------------------------------------------------------------------------

enum ModelBuiltinTexture : u32 {
    MODEL_TEX_CLEAR,
    MODEL_TEX_MISSING,
    MODEL_TEX_RED,
    MODEL_TEX_GREEN,
    MODEL_TEX_WHITE,
    MODEL_TEX_RED_ALPHA,
    MODEL_TEX_GREEN_ALPHA,
    MODEL_TEX_BLUE_ALPHA,
    MODEL_BUILTIN_TEXTURES
};
enum ModelBuiltinMaterial : u32 {
    MODEL_MTL_RED,
    MODEL_MTL_GREEN,
    MODEL_MTL_WHITE,
    MODEL_MTL_MARKER,
    MODEL_MTL_ERROR,
    MODEL_MTL_RED_ALPHA,
    MODEL_MTL_GREEN_ALPHA,
    MODEL_MTL_BLUE_ALPHA,
    MODEL_MTL_FLAT,
    MODEL_BUILTIN_MATERIALS
};
// Made on first use (by the first set build), released by ModelMaterialsShutdown.
void ModelBuiltinsEnsure();
HGrTexture ModelBuiltinTexture(u32 which);
HGrMaterial ModelBuiltinMaterial(u32 which);
HGrMaterialProgram ModelGlowProgram();

// ---- Construction -----------------------------------------------------------------------------

// A new set (refCount 1) with every material made for the key.
ModelMaterialSet* ModelMaterialsBuild(CModelGeometry* geom, u32 key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                                      u32 projectionIndex, u32 creationFlags);
// The material wrapper: the texture-set rule on argument A, then the graphics core.
HGrMaterial ModelMaterialCreate(u32 n, const HGrTexture* textures, const u32* ops, const u32* argA,
                                const i32* argB, const i32* argC, u32 flags, u32 sortOrder);

// The graphics-core calls of material construction, replaceable by tests (the real ones by
// default; null restores them).
struct ModelMaterialProcs {
    HGrMaterial (*materialCreate)(u32 layerCount, const HGrTexture* textures, const u32* ops, const u32* flags,
                                  const i32* sets, const i32* slots, u32 materialFlags, u32 sortOrder);
    HGrMaterial (*materialCreateStages)(u32 passCount, const u32* blends, const u32* stageCounts, u32 stageTotal,
                                        const u32* argMasks, const HGrTexture* textures, const u32* colorOps,
                                        const u32* alphaOps, const u32* flags, const i32* sets, const i32* slots,
                                        u32 materialFlags, u32 sortOrder);
    HGrMaterial (*materialCreateProgram)(u32 passCount, const HGrMaterialProgram* pixel,
                                         const HGrMaterialProgram* vertex, const u32* textureCounts,
                                         const HGrTexture* textures, const u32* flags, const i32* sets,
                                         const i32* slots, const u32* blends, u32 materialFlags, u32 sortOrder);
    HGrMaterial (*materialCreateFromFile)(const char16_t* name, u32 textureCount, const HGrTexture* textures,
                                          u32 transformCount, const u32* transforms, u32 materialFlags);
    HGrMaterial (*materialCreateFromData)(u32 bytes, const void* data, u32 textureCount, const HGrTexture* textures,
                                          u32 transformCount, const u32* transforms, u32 materialFlags);
    u32 (*deviceCaps)();                                // metric 19 of the default device
    bool (*deviceValidateMaterial)(HGrMaterial material);  // false: the device refuses it
};
void ModelSetMaterialProcs(const ModelMaterialProcs* procs);
const ModelMaterialProcs& ModelMaterialProcsGet();

// ---- An instance's materials ------------------------------------------------------------------

// Gives the graphics model's geos the set in force: the fade set while fading (opacity below
// 255 without MODEL_INST_OPAQUE_ONLY), else the opaque set.
void ModelApplyMaterials(CModel* model);
// Loads the instance's textures and acquires its opaque set (its effect key) and fade set.
void ModelAcquireMaterials(CModel* model);
void ModelReleaseMaterials(CModel* model);
// The fixed constants of every geo's binary-material effect entry.
void ModelApplyEffectConstants(CModel* model, const ModelMaterialSet* set);
// Colours the geos and cloths with material parameter 0.
void ModelApplyParamColor(CModel* model);
// The complexity view's colour of a model of n components.
u32 ModelComplexityColor(u32 n);

// An instance's materials: the set in force on its graphics model, the material modes, blit
// textures, the effect list with its rebuilds, effect constants and the material parameters.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlMtl.h"

namespace {

// The count of the skeleton's texture animations doubles as the index just past them, so 3
// animations give index 3; without a skeleton it is 0.
u32 ProjectionIndex(const CModel* m) {
    return m->m_skel ? m->m_skel->m_texAnims.count : 0;
}

bool Loaded(const CModel* m) {
    return (m->m_flags & MODEL_INST_LOADED) != 0;
}

// The cloth submodels follow the geos and the clouds.
void ColorGeosAndCloths(CModel* m, u32 color) {
    if (!m->m_grModel)
        return;
    const CModelGeometry* g = m->m_geom;
    for (u32 i = 0; i < g->m_geoCount; ++i)
        GrModelSetSubmodelColor(m->m_grModel, i, color);
    // Clouds sit between geos and cloths in the submodel numbering: with 4 geos and 2 clouds the
    // first cloth is submodel 6, and the clouds keep their colour.
    for (u32 i = 0; i < g->m_clothCount; ++i)
        GrModelSetSubmodelColor(m->m_grModel, g->m_geoCount + g->m_cloudCount + i, color);
}

u32 ChannelByte(float v) {
    // The conversion truncates, so 0.5 gives 127 and 1.0 gives 255. Zero, negative values and NaN
    // fail both tests and give 0, and 256 or more gives 255, which keeps the cast to u32 in range.
    const float x = v * 255.0f;
    return x > 0.0f && x < 256.0f ? (u32)x & 0xFF : (x >= 256.0f ? 0xFF : 0);
}

u32 ComplexityColor(u32 n) {
    // The ramp runs from white at 0 through green at 5 and yellow at 10 to red at 15, where larger
    // counts stay. For example 3 gives 0xFF66FF66 (255 - 153 = 102) and 11 gives 0xFFFFCC00 (255 -
    // 51 = 204).
    n = n < 15 ? n : 15;
    if (n <= 5) {
        const u32 v = (u32)(255 - 51 * (i32)n);
        return 0xFF000000u | v << 16 | 0xFF00 | v;
    }
    if (n <= 10)
        return 0xFF000000u | (u32)(51 * (n - 5)) << 16 | 0xFF00;
    return 0xFFFF0000u | (u32)(255 - 51 * (n - 10)) << 8;
}

// Rebuilds the opaque set for the instance's effect key.
void RebuildOpaque(CModel* m) {
    ModelMaterialsAcquire(m->m_geom, ModelEffectKey(m->m_effectIds), m->m_blitTexs, ProjectionIndex(m),
                          &m->m_iOpaqueMtls, &m->m_flags);
}

}  // namespace

void ModelApplyMaterials(CModel* m) {
    if (!m->m_grModel)
        return;
    const bool fading = !(m->m_flags & MODEL_INST_OPAQUE_ONLY) && m->m_currentOpacity < 255;
    // The fade set is used below full opacity only if one exists; otherwise the opaque set stands
    // in, so a submodel is not left without a material.
    const ModelMaterialSet* set = fading && m->m_iFadeMtls ? m->m_iFadeMtls : m->m_iOpaqueMtls;
    if (!set)
        return;
    const CModelGeometry* g = m->m_geom;
    for (u32 i = 0; i < g->m_geoCount; ++i) {
        const u32 index = g->GeoMaterialIndex(i);
        ASSERTMSG(index < set->mtls.size() && set->mtls[index], "mtls[mtlIndex]");
        GrModelSetMaterial(m->m_grModel, i, set->mtls[index]);
    }
}

void ModelReleaseMaterials(CModel* m) {
    if (m->m_iOpaqueMtls)
        ModelMaterialsRelease(m->m_geom, m->m_iOpaqueMtls);
    if (m->m_iFadeMtls)
        ModelMaterialsRelease(m->m_geom, m->m_iFadeMtls);
    // Clearing both pointers makes a second call harmless, since each release takes one count off
    // its set.
    m->m_iOpaqueMtls = m->m_iFadeMtls = nullptr;
}

void ModelAcquireMaterials(CModel* m) {
    // Textures come first, because both sets are looked up and built by the handles in m_blitTexs.
    ModelLoadTextures(m->m_geom, (m->m_flags & 0x80) != 0, m->m_blitTexs, m->m_flags);
    RebuildOpaque(m);
    // The fade set reads and writes its flags through this scratch word, so they neither reach the
    // instance's m_flags nor disturb those the opaque set raised there.
    u32 scratch = 0;
    ModelMaterialsAcquire(m->m_geom, MODEL_KEY_TRANSLUCENT, m->m_blitTexs, ProjectionIndex(m), &m->m_iFadeMtls,
                          &scratch);
}

void ModelGetBlitTexture(HModel model, u32 slot, HGrTexture* texture, HGrTexture* second) {
    ASSERTMSG(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    const CModel* m = ModelFromHandle(model);
    // The caller gets duplicates and has to close them; an empty slot gives null.
    if (texture)
        *texture = m->m_blitTexs[slot] ? (HGrTexture)HandleDuplicate(m->m_blitTexs[slot]) : nullptr;
    if (second) {
        const HGrTexture s = m->m_geom->m_secondTexs[slot];
        *second = s ? (HGrTexture)HandleDuplicate(s) : nullptr;
    }
}

void ModelResetBlitTexture(HModel model, u32 slot) {
    ASSERTMSG(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    const CModel* m = ModelFromHandle(model);
    // The shared texture is copied into the instance's existing one. The handle stays the same, so
    // the sets matched by it remain valid and none has to be acquired again.
    const HGrTexture source = m->m_geom->m_sharedBlitTexs[slot];
    if (m->m_blitTexs[slot] && source)
        GrTextureBlt(m->m_blitTexs[slot], Coord2u{0, 0}, source, 0);
}

void ModelSetBlitTexture(HModel model, u32 slot, HGrTexture texture) {
    ASSERTMSG(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    CModel* m = ModelFromHandle(model);
    // The instance holds no set for a moment; their set flags stay.
    if (m->m_iOpaqueMtls)
        ModelMaterialsRelease(m->m_geom, m->m_iOpaqueMtls);
    if (m->m_iFadeMtls)
        ModelMaterialsRelease(m->m_geom, m->m_iFadeMtls);
    m->m_iOpaqueMtls = m->m_iFadeMtls = nullptr;
    HandleCloseSafe(m->m_blitTexs[slot]);
    // A null texture empties the slot, and ModelAcquireMaterials then refills it from the
    // geometry's shared texture if a layer names this slot.
    m->m_blitTexs[slot] = texture ? GrTextureDuplicate(texture) : nullptr;
    ModelAcquireMaterials(m);
    ModelApplyMaterials(m);
}

void ModelSetMaterialMode(HModel model, u32 mode) {
    CModel* m = ModelFromHandle(model);
    if (mode > 2)
        return;
    if (mode == 2)
        m->m_flags &= ~MODEL_INST_OPAQUE_ONLY;
    // Mode 0 draws with the instance's effects, 1 with the mip view and 2 with flat materials
    // coloured by component count; larger values were turned away above.
    const u32 key = mode == 0 ? ModelEffectKey(m->m_effectIds) : mode == 1 ? MODEL_KEY_MIP_VIEW : MODEL_KEY_FLAT;
    ModelMaterialsAcquire(m->m_geom, key, m->m_blitTexs, ProjectionIndex(m), &m->m_iOpaqueMtls, &m->m_flags);
    if (mode == 2) {
        const CModelGeometry* g = m->m_geom;
        ColorGeosAndCloths(m, ComplexityColor(g->m_geoCount + g->m_cloudCount + g->m_clothCount +
                                              g->m_lightningSystemCount + g->m_streakCount));
        // The flag must be up before ModelApplyMaterials runs, or an instance below full opacity
        // would get its fade set instead of the flat one.
        m->m_flags |= MODEL_INST_OPAQUE_ONLY;
    }
    m->m_materialMode = mode;
    ModelApplyMaterials(m);
    if (m->m_materialMode == 2)
        m->m_flags |= MODEL_INST_OPAQUE_ONLY;
}

void ModelApplyEffectConstants(CModel* m, const ModelMaterialSet* set) {
    // The set supplies both the effect chosen for each material index and the table its constants
    // are read from; a set without a table has nothing to apply.
    ASSERTMSG(set && m->m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    if (!m->m_grModel || !set->table)
        return;
    const CModelGeometry* g = m->m_geom;
    const CAmetFile& f = set->table->file;
    auto apply = [&](u32 submodel, u32 index) {
        if (index >= set->effects.size() || !set->effects[index].Present())
            return;
        const ModelMtlEffect& e = set->effects[index];
        for (u32 j = 0; j < f.MaterialEffectConstCount(e.effect, e.material); ++j) {
            // Constants of other kinds are skipped here, as their values are not fixed in the
            // table.
            if (f.MaterialEffectConstKind(e.effect, e.material, j) != AMET_CONST_FIXED)
                continue;
            float value[4];
            f.ConstValue(f.MaterialEffectConstArg(e.effect, e.material, j), value);
            u32 words[4];
            // The bits of the four floats are passed on unchanged as words; a numeric conversion
            // would destroy them.
            std::memcpy(words, value, sizeof words);
            GrModelSetConstant(m->m_grModel, submodel, GrMatConstGet(f.MaterialEffectConstName(e.effect, e.material, j)),
                               words);
        }
    };
    for (u32 i = 0; i < g->m_geoCount; ++i)
        apply(i, g->GeoMaterialIndex(i));
}

void ModelApplyParamColor(CModel* m) {
    // Only the first three components count and alpha is forced to full: (1, 0.5, 0) gives
    // 0xFFFF7F00.
    const float* p = m->m_params[0];
    ColorGeosAndCloths(m, 0xFF000000u | ChannelByte(p[0]) << 16 | ChannelByte(p[1]) << 8 | ChannelByte(p[2]));
}

namespace {

void AfterEffectChange(CModel* m, bool added) {
    // The rebuild comes first: it merges the new set's flags into m_flags, which the tests below
    // read, and it supplies the set whose constants are applied next.
    RebuildOpaque(m);
    ModelApplyEffectConstants(m, m->m_iOpaqueMtls);
    if (added) {
        if (m->m_flags & MODEL_SET_PARAM_COLOR)
            ModelApplyParamColor(m);
        const CModelGeometry* g = m->m_geom;
        if ((m->m_flags & MODEL_SET_PROJECTION) && m->m_grModel &&
            !(g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
            GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 0.0f});
            GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, -0.5f, 1.0f});
            // The projection transform follows the texture animations, one place later if an
            // identity transform is reserved: 3 animations give 3, or 4 with the identity.
            const u32 t = ProjectionIndex(m) +
                          ((g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
            GrModelSetTextureTransform(m->m_grModel, t);
        }
    }
    ModelApplyMaterials(m);
}

}  // namespace

void ModelAddEffect(HModel model, u32 id) {
    CModel* m = ModelFromHandle(model);
    // If the list call returns false, the materials in force are left as they are.
    if (!Loaded(m) || !ModelEffectListAdd(m->m_effectIds, id))
        return;
    AfterEffectChange(m, true);
}

void ModelRemoveEffect(HModel model, u32 id) {
    CModel* m = ModelFromHandle(model);
    if (!Loaded(m) || !ModelEffectListRemove(m->m_effectIds, id))
        return;
    AfterEffectChange(m, false);
}

void ModelSetParam(HModel model, u32 index, const float value[4]) {
    ASSERTMSG(index < 4, "No valid case for switch variable 'param'");
    CModel* m = ModelFromHandle(model);
    // The value is stored even before the instance is loaded; only the immediate reaction below
    // waits for loading.
    std::memcpy(m->m_params[index], value, sizeof m->m_params[index]);
    if (!Loaded(m))
        return;
    if (index == 0 && (m->m_flags & MODEL_INST_OPAQUE_ONLY))
        ModelApplyParamColor(m);
    else if (index == 3)
        m->m_flags |= MODEL_INST_COLORS_DIRTY;
}

u32 ModelComplexityColor(u32 n) {
    return ComplexityColor(n);
}

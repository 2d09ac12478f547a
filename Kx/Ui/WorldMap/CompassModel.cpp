/*
 * Builds one unit quad with three textures and steers it through transforms alone. Place fits the
 * quad to the compass rectangle and Update turns one texture layer; the geometry never changes. If
 * a texture or the material fails there is no model, and the other methods do nothing.
 */
#include "Kx/Ui/WorldMap/CompassModel.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 LAYER = 5, SORT_GROUP = 6, SORT_ORDER = 15, MATERIAL_FLAGS = 0x3e0, TEXTURE_FLAGS = 16;
constexpr u32 OPS[3] = {7, 7, 14}, ARGS[3] = {0x980, 0x980, 0x100980};
// The texture transform each layer reads: the middle layer takes slot TURNING, the outer two share
// slot FIXED.
constexpr i32 SLOTS[3] = {1, 0, 1};
constexpr u32 FIXED = 1, TURNING = 0;

// Texture coordinates -1..1 of the quad to 0..1, turned: rows (a, b, 0, 0.5), (c, e, 0, 0.5).
void SetTextureTransform(HGrModel model, u32 slot, float a, float b, float c, float e) {
    const float rows[3][4] = {{a, b, 0, 0.5f}, {c, e, 0, 0.5f}, {0, 0, 1, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
    // The scale reaches the coordinates first: 1 becomes 0.5, is turned, and the 0.5 offset brings
    // it to 1.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, 0.5f);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

}  // namespace

CompassModel::CompassModel(const CompassRect& rect) : m_rect(rect) {
    HGrTexture textures[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(COMPASS_FACE_FILES[i], path);
        textures[i] = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    }
    HGrMaterial material = nullptr;
    if (textures[0] && textures[1] && textures[2])
        material = GrMaterialCreate(3, textures, OPS, ARGS, nullptr, SLOTS, MATERIAL_FLAGS, SORT_ORDER);
    if (material) {
        const float unit[4] = {0, 0, 1, 1};
        m_model = GrBuildQuad(unit, 0, 0, material);
        HandleClose(material);
    }
    for (HGrTexture t : textures)
        if (t)
            HandleClose(t);
    if (!m_model)
        return;
    GrModelSetSortGroup(m_model, SORT_GROUP);
    // Set once; it equals what Update produces for dir (0, 1), so the layers start aligned.
    SetTextureTransform(m_model, FIXED, 1, 0, 0, -1);
    const float north[2] = {0, 1};
    Update(north);
    Place();
}

CompassModel::~CompassModel() {
    if (m_model)
        HandleClose(m_model);
}

void CompassModel::Resize(const CompassRect& rect) {
    m_rect = rect;
    Place();
}

void CompassModel::Place() {
    if (!m_model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m_rect.x0, m_rect.y0, 0});
    // Scaled by the width in both directions, the face stays square.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, m_rect.Width());
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void CompassModel::Update(const float dir[2]) {
    // With dir (0, 1), quad coordinate (0, 1) reads texture point (0.5, 0); with (1, 0) it reads
    // (1, 0.5).
    if (m_model)
        SetTextureTransform(m_model, TURNING, dir[1], dir[0], dir[0], -dir[1]);
}

void CompassModel::Paint(FrameId frame) {
    if (m_model)
        FrameAddModels(frame, 1, &m_model, LAYER);
}

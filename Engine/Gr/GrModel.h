// Graphics models: the unit the renderer draws. A model is an ordered list of submodels, each a
// piece of geometry (a geoset or a dynamic set) drawn with one material, placed by the model's
// world transforms, tinted by a colour and lit by the model's light zones. Models are id objects
// of type 5 behind handles with the key 'grmd'. A model queued for drawing must not change until
// its device releases the queue.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

DECLARE_HANDLE(HGrModel);
DECLARE_HANDLE(HGrMaterial);
DECLARE_HANDLE(HGrGeoset);
DECLARE_HANDLE(HGrLightZone);
constexpr u32 GR_MODEL_KEY = HandleKey("grmd");
constexpr u32 GR_LIGHT_ZONE_KEY = HandleKey("grlz");

class CIGrIdObject;
class CGrModel;
class CGrMaterial;
struct GrSphere;

// Ray-intersection flag: translucent submodels are not hit.
constexpr u32 GR_MODEL_RAY_OPAQUE_ONLY = 0x1;

// Creation. geometry: handles of the key 'grgm' (geosets and dynamic sets); visible and colours
// may be null (visible, 0xFFFFFFFF).
HGrModel GrModelCreate(u32 count, const void* const* geometry, const HGrMaterial* materials, const u32* visible,
                       const u32* colors);
// One submodel: the geosets (one group each) merged under their world rows (three rows of four
// floats) and texture rows (u and v: x factor, y factor, offset); the coordinate-mode word holds
// 4 bits per texture-coordinate set (1 generated from the texture offsets, 2 zero).
HGrModel GrModelCreateTransformed(u32 count, const HGrGeoset* geosets, HGrMaterial material, const float* xRows,
                                  const float* yRows, const float* zRows, const float* uRows, const float* vRows,
                                  u32 coordModes);
HGrModel GrModelDuplicate(HGrModel model);
// The object alone with one reference and no handle, for the graphics core's own users.
CGrModel* GrModelCreateRef(u32 count, CIGrIdObject* const* geometry, CGrMaterial* const* materials,
                           const u32* visible, const u32* colors);
// The creator of the module table: GrModelCreate, then world transform i := worldTransforms[i]
// and texture transform i := textureTransforms[i] for every slot the model has, when given.
HGrModel GrModelCreateWith(u32 count, const void* const* geometry, const HGrMaterial* materials,
                           const CGrMatrix* worldTransforms, const CGrMatrix* textureTransforms, const u32* visible,
                           const u32* colors);
CGrModel* GrModelFromHandle(HGrModel model);
void GrModelRelease(CGrModel* model);

// Setters.
void GrModelSetTransform(HGrModel model, u32 index);
// World transforms first .. first + count - 1 := matrices, each checked as GrModelSetTransform
// checks the world transform.
void GrModelSetTransforms(HGrModel model, u32 first, u32 count, const CGrMatrix* matrices);
void GrModelSetTextureTransform(HGrModel model, u32 index);
void GrModelSetEffectTransform(HGrModel model, u32 index);
void GrModelLoadTransform(HGrModel model, u32 index);
void GrModelResetTransform(CGrModel* model, u32 index);
void GrModelSetViews(u32 count, const HGrModel* models);
void GrModelSetView(HGrModel model);
void GrModelSetLightZone(u32 count, const HGrModel* models, HGrLightZone zone);
void GrModelResetLightZone(u32 count, const HGrModel* models);
void GrModelSetMaterial(HGrModel model, u32 submodel, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
void GrModelSetGeometry(HGrModel model, u32 submodel, const void* geometry);
void GrModelSetGeometries(HGrModel model, u32 count, const void* const* geometry);
// The bounds of the model's geosets read again after their vertices moved (GrGeosetSetVertices).
void GrModelRefreshBounds(HGrModel model);
void GrModelSetConstant(HGrModel model, u32 submodel, u32 key, const u32 values[4]);
void GrModelSetColor(HGrModel model, u32 color);
void GrModelSetSubmodelColor(HGrModel model, u32 submodel, u32 color);
void GrModelSetOpacity(HGrModel model, u8 opacity);
void GrModelSetVisible(HGrModel model, u32 visible);
void GrModelSetSubmodelVisible(HGrModel model, u32 submodel, u32 visible);
void GrModelSetSortGroup(HGrModel model, u32 group);
void GrModelSetSortGroupRef(CGrModel* model, u32 group);
void GrModelSetTag(HGrModel model, u32 tag);

// Queries on the object (the combined transforms brought up to date first where they are read).
u32 GrModelGetTag(const CGrModel* model);
// Back-end callback (slot 19).
u32 GrModelGetTagById(u32 modelId);
u32 GrModelGetSubmodelCount(const CGrModel* model);
CIGrIdObject* GrModelGetSubmodelGeometry(CGrModel* model, u32 submodel);
void GrModelGetSubmodelTransforms(CGrModel* model, u32 submodel, u32* count, const CGrMatrix** transforms);
bool GrModelGetWorldTransform(CGrModel* model, u32 index, CGrMatrix* out);
void GrModelGetTextureTransforms(CGrModel* model, u32* count, const CGrMatrix** transforms);
void GrModelGetEffectTransforms(CGrModel* model, u32* count, const CGrMatrix** transforms);
void GrModelGetTransformedBounds(CGrModel* model, u32* count, const GrSphere** spheres);
// Whether the ray (unit direction; length 0 unbounded) hits a submodel; lowers *distance.
bool GrModelIntersectRay(HGrModel model, const GrVec3& origin, const GrVec3& direction, float length,
                         float* distance, u32 flags);

void GrModelAddCacheRefs(u32 count, const HGrModel* models);
void GrModelReleaseCacheRefs(u32 count, const HGrModel* models);

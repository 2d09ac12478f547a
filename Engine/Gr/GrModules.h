// What the graphics core calls in the graphics modules beside it (lights, textures, fonts,
// models), one procedure each. The program fills the table at start (Kx/Main/MainWireEngine.cpp); a
// member left null answers as the module's empty state would: no lights, no
// texture (data id DDI_INVALID_ID), models with no transforms, texture matrices or spheres, no
// world transforms, geosets and models that cannot be created (null, logged). Tests give their
// fakes through the same table.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRender.h"

struct CGrBound;
struct GrSphere;
struct CGrMatrix;
class CIGrIdObject;

DECLARE_HANDLE(HGrGeoset);
DECLARE_HANDLE(HGrMaterial);

// Geoset creation flags: 0 copies both arrays, 3 takes them over.
constexpr u32 GR_GEOSET_COPY = 0;

struct GrModuleProcs {
    // Lights: chooses and sends a model's lights; false when the light slots run out.
    bool (*lightSelect)(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound, bool omni,
                        u32* lightMask, u32* usedMask);
    void (*lightResetSlots)();
    void (*lightEndFrame)();
    // Light zones (objects of 'grlz' handles): the default zone, on which the caller takes its
    // own reference; a new zone with the same lights and partition, holding one reference.
    CHandleObject* (*lightDefaultZone)();
    CHandleObject* (*lightZoneDuplicate)(CHandleObject* zone);
    // Textures: the data id of a texture handle ('grtx'), and the per-frame housekeeping.
    u32 (*textureGetDataId)(const void* texture);
    void (*textureFlushUpdates)();
    void (*textureResetFrameBudget)();
    void (*textureEndFrame)();
    void (*textureCubeEndFrame)();
    // Fonts.
    void (*fontEndFrame)();
    void (*fontColorCacheAge)(u32 flags);
    // Models: the render queue, and what the core reads of a model (transforms brought up to
    // date first, the first and second texture-matrix arrays, the bounding spheres).
    void (*modelQueueRelease)(u32 deviceId);
    void (*modelQueueForRender)(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags,
                                GrSortLists& lists);
    void (*modelGetSubmodelTransforms)(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms);
    void (*modelGetPerturbTransforms)(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
    void (*modelGetTextureTransformArray)(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
    void (*modelGetSpheres)(CIGrIdObject* model, u32* count, const GrSphere** spheres);
    // World transform `index` of a model; false when the model has no such transform.
    bool (*modelGetWorldTransform)(CIGrIdObject* model, u32 index, CGrMatrix* out);
    // The geometry of a model's submodel (a geoset or a dynamic set); null when the model has no
    // such submodel or the submodel no geometry. Model-shaped particle emitters read it.
    CIGrIdObject* (*modelGetSubmodelGeometry)(CIGrIdObject* model, u32 submodel);
    // A geoset's vertices: their count, their bytes and their format.
    void (*geosetGetVertices)(CIGrIdObject* geoset, u32* count, const void** vertices, u32* fvf);
    // Geosets and models for the shapes: a geoset of the arrays (copied with GR_GEOSET_COPY),
    // and a model of count submodels of geometry handles (geosets, dynasets, cloth) and
    // materials, holding its own references; the world and texture transforms, visible flags
    // and colours may be null.
    HGrGeoset (*geosetCreate)(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                              u32 flags);
    HGrModel (*modelCreate)(u32 count, const void* const* geometry, const HGrMaterial* materials,
                            const CGrMatrix* worldTransforms, const CGrMatrix* textureTransforms, const u32* visible,
                            const u32* colors);
    // The last device is going and can still take commands: the modules above the core that
    // hold device resources of their own (post-processing's targets and pass models) release
    // them now, not at exit.
    void (*deviceLastRelease)();
};

// Null members take the empty module's answer; a null table restores every one. Call before the
// threads that draw start (the program) or between tests.
void GrSetModuleProcs(const GrModuleProcs* procs);
// The table in force: every member is set.
const GrModuleProcs& GrModules();

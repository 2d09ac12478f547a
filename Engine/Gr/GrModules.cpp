/*
 * Keeps the one procedure table through which the graphics core reaches its neighbouring modules,
 * together with a full set of do-nothing procedures. Every slot starts on its do-nothing form, and
 * GrSetModuleProcs overlays what the program supplies, so callers invoke a member of GrModules()
 * without testing it for null.
 */
#include "Engine/Gr/GrModules.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/ProcTable.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

namespace {

// The empty modules' answers.
bool NoLightSelect(u32, const void*, const void*, const CGrBound&, bool, u32* lightMask, u32* usedMask) {
    *lightMask = 0;
    (void)usedMask;
    // True because false would mean that the light slots ran out; the mask of 0 selects no light.
    // The used mask keeps whatever the caller put in it.
    return true;
}
void Nothing() {}
CHandleObject* NoZone() {
    return nullptr;
}
CHandleObject* NoZoneCopy(CHandleObject*) {
    return nullptr;
}
void NothingWith(u32) {}
u32 NoTextureDataId(const void*) {
    return DDI_INVALID_ID;
}
void NoModelQueue(u32, CIGrIdObject*, u32, u32, GrSortLists&) {}
// The outputs are written even here, so a caller may loop over the count without setting it first.
void NoSubmodelTransforms(CIGrIdObject*, u32, u32* count, const CGrMatrix** transforms) {
    *count = 0;
    *transforms = nullptr;
}
void NoTransforms(CIGrIdObject*, u32* count, const CGrMatrix** transforms) {
    *count = 0;
    *transforms = nullptr;
}
void NoSpheres(CIGrIdObject*, u32* count, const GrSphere** spheres) {
    *count = 0;
    *spheres = nullptr;
}
bool NoWorldTransform(CIGrIdObject*, u32, CGrMatrix*) {
    return false;
}
CIGrIdObject* NoSubmodelGeometry(CIGrIdObject*, u32) {
    return nullptr;
}
void NoGeosetVertices(CIGrIdObject*, u32* count, const void** vertices, u32* fvf) {
    *count = 0;
    *vertices = nullptr;
    *fvf = 0;
}
// Logged, unlike the silent answers above, since the caller asked for an object and gets null.
HGrGeoset NoGeoset(u32, u32, const void*, u32, const u16*, u32) {
    LogMsg(2, "GrGeosetCreate: no geoset module");
    return nullptr;
}
HGrModel NoModel(u32, const void* const*, const HGrMaterial*, const CGrMatrix*, const CGrMatrix*, const u32*,
                 const u32*) {
    LogMsg(2, "GrModelCreate: no model module");
    return nullptr;
}

constexpr GrModuleProcs s_empty = {
    .lightSelect = NoLightSelect,
    .lightResetSlots = Nothing,
    .lightEndFrame = Nothing,
    .lightDefaultZone = NoZone,
    .lightZoneDuplicate = NoZoneCopy,
    .textureGetDataId = NoTextureDataId,
    .textureFlushUpdates = Nothing,
    .textureResetFrameBudget = Nothing,
    .textureEndFrame = Nothing,
    .textureCubeEndFrame = Nothing,
    .fontEndFrame = Nothing,
    .fontColorCacheAge = NothingWith,
    .modelQueueRelease = NothingWith,
    .modelQueueForRender = NoModelQueue,
    .modelGetSubmodelTransforms = NoSubmodelTransforms,
    .modelGetPerturbTransforms = NoTransforms,
    .modelGetTextureTransformArray = NoTransforms,
    .modelGetSpheres = NoSpheres,
    .modelGetWorldTransform = NoWorldTransform,
    .modelGetSubmodelGeometry = NoSubmodelGeometry,
    .geosetGetVertices = NoGeosetVertices,
    .geosetCreate = NoGeoset,
    .modelCreate = NoModel,
    .deviceLastRelease = Nothing,
};


// Constant-initialised, so a static constructor in another source file can already call through
// the table.
constinit GrModuleProcs s_procs = s_empty;

}  // namespace

void GrSetModuleProcs(const GrModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

// The reference is to the live table, so one kept across GrSetModuleProcs sees the new procedures.
const GrModuleProcs& GrModules() {
    return s_procs;
}

// The model object shared by the model, its transform combiner and its render queue.
#pragma once

#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRender.h"

class CGrView;

// A constant the device passes to the submodel's shaders, sorted by key.
struct GrModelConstant {
    u32 key;
    u32 value[4];
};

struct GrModelSubmodel {
    GrSubmodelRecord rec = {};  // what the batching reads, pointed at while queued
    TArray<GrModelConstant> constants{12};
    CIGrDynamicSet* dynaset = nullptr;  // one reference each
    CGrGeoset* geoset = nullptr;
    CGrGeoset* pick = nullptr;
    CGrMaterial* material = nullptr;
    u32 visible = 1;
};

// Entry of the dynaset-to-bound list: the combined bound that mirrors the set's bound.
struct GrModelDynBound {
    CIGrDynamicSet* set;
    u32 first;
};

class CGrModel : public CIGrIdObject {
public:
    CGrModel() : CIGrIdObject(GR_ID_MODEL) {}
    ~CGrModel() override;

    u32 m_cachedCount = 0;
    // Transform combiner.
    TArray<GrModelDynBound> m_dynasetToBound;
    TArray<CGrBound> m_combinedBound;
    bool m_combinedDirty = true;
    TArray<u32> m_combinedOffset;       // submodel count + 1
    TArray<CGrMatrix> m_combined;       // combined range, then world transforms placed past it
    TArray<GrSphere> m_combinedTransformedBound;
    TArray<u32> m_instructions;
    TArray<u32> m_worldToCombined;
    u32 m_tag = 0;
    CGrView* m_frustum = nullptr;         // one reference
    CHandleObject* m_lightZone = nullptr;   // one reference
    CHandleObject* m_lightZone2 = nullptr;  // one reference
    u32 m_sortGroup = 0;
    TArray<CGrMatrix> m_effect{4};
    u32 m_renderRefCount = 0;
    std::vector<GrModelSubmodel> m_submodel;
    TArray<CGrMatrix> m_texture{4};
};

// Transform combiner.
// Builds the instruction list and the bounds from the submodels' geometry; the model is dirty.
void GrCombinerBuild(CGrModel* model);
// Brings the combined transforms and the bounds up to date when the model is dirty or draws
// dynamic sets.
void GrCombinerUpdate(CGrModel* model);
// Runs one combine over the matrices (tests and benchmarks); false at an invalid index.
bool GrCombinerRun(const u32* instructions, u32 count, CGrMatrix* matrices, u32 matrixCount, u32* failedAt);
// Forgets the bad transforms logged so far in the run (tests).
void GrModelResetBadTransformLog();
void GrModelStoreTransform(CGrModel* model, u32 index, const CGrMatrix& matrix);

// Render queue.
void GrModelQueueForRender(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags, GrSortLists& lists);
void GrModelQueueRelease(u32 deviceId);

// Module-table forms of the queries.
void GrModelProcSubmodelTransforms(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms);
void GrModelProcEffectTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
void GrModelProcTextureTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
void GrModelProcSpheres(CIGrIdObject* model, u32* count, const GrSphere** spheres);
bool GrModelProcWorldTransform(CIGrIdObject* model, u32 index, CGrMatrix* out);
// Null past the model's submodels.
CIGrIdObject* GrModelProcSubmodelGeometry(CIGrIdObject* model, u32 submodel);

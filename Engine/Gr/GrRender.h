// Draw batching: the submodels queued for one GrDeviceRenderModels call, sorted per sort order
// and written as draw batches of nested records.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"

class CIGrIdObject;

// What the batching reads of a queued submodel.
struct GrSubmodelRecord {
    u32 modelId;
    u32 submodel;
    u32 dynasetId;  // 0xFFFFFFFF for a geoset
    u32 geosetId;
    u32 sortOrder;  // 1..16
    float depth;
    u32 shaderId;
    u32 shaderFlags;
    u32 collageId;
    u32 materialFlags;
    u32 viewId;
    u32 color;  // ARGB
    const void* lightZone;
    const void* lightZone2;
    CGrBound bound;
    u32 lightSet;
    const void* constants;
    u32 constantCount;
};

using GrSortLists = TArray<GrSubmodelRecord*>[GR_SORTS];

// Sort types of the 17 sort orders.
u32 GrSortGetType(u32 sortOrder);

enum : u32 {
    GR_RENDER_KEEP_DEPTHS = 0x1,  // keep the nearest depths of the previous call
    GR_RENDER_LATE = 0x2,         // only sort order 16 (passed to the model queue)
};

// Shader flag: the submodel is lit.
constexpr u32 GR_SHADER_LIT = 0x80000;
// Material flag: colour halved per channel.
constexpr u32 GR_MATERIAL_HALF_COLOR = 0x2000;

HGrDevice GrDeviceFromHandle(HGrDevice device);
// Queues the models as draw batches (handles with the key 'grmd').
void GrDeviceRenderModels(HGrDevice device, u32 count, const void* const* models, u32 renderFlags);
// The batching steps on lists already filled (sort orders 1..16; 0 must be empty).
void GrDeviceRenderLists(HGrDevice device, GrSortLists& lists, u32 renderFlags);
// The process-wide sort lists (emptied by every GrDeviceRenderModels call).
GrSortLists& GrRenderGetLists();
// The nearest depth of a collage or shader id from the last call.
float GrRenderGetCollageDepth(u32 collageId);
float GrRenderGetShaderDepth(u32 shaderId);

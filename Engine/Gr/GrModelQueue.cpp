// The model render queue: per device, the models queued since the device last released its
// queue (each holding a render reference that locks it against change), and the culling, depth
// and sort-order placement of their submodels for one GrDeviceRenderModels call.
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrView.h"

namespace {

constexpr u32 METRIC_SHADER_LEVEL = 9;
constexpr u32 DEFAULT_SHADER_LEVEL = 3;
constexpr u32 LATE_SORT_ORDER = 16;

// A device's row, and the device its id named when last looked up, kept while no device has been
// made or destroyed since (the id lookup takes the id table's lock, once per model otherwise).
struct Row {
    TArray<CGrModel*> models;
    const CGrDevice* device = nullptr;
    u32 serial = 0;
};

std::vector<Row>& Rows() {
    static std::vector<Row> s_rows;
    return s_rows;
}

u32 ShaderLevel(Row& row, u32 deviceId) {
    if (!row.device || row.serial != GrDeviceSerial()) {
        row.device = GrDeviceLookupId(deviceId);
        row.serial = GrDeviceSerial();
    }
    const CGrDevice* dev = row.device;
    const u32 mode = dev->m_mode;
    if (mode < GR_MODES && ((dev->m_modeMask[mode] >> METRIC_SHADER_LEVEL) & 1))
        return dev->m_metrics[mode][METRIC_SHADER_LEVEL];
    return DEFAULT_SHADER_LEVEL;
}

// Triangles and vertices the submodel draws.
void Counts(const GrModelSubmodel& s, u32* triangles, u32* vertices) {
    if (s.geoset) {
        const GrGeosetData& d = s.geoset->Data();
        *triangles = d.indices.Count() / 3;
        *vertices = d.vertexCount;
        return;
    }
    const u32 indices = s.dynaset->GetIndexCount();
    *vertices = s.dynaset->GetVertexCount();
    *triangles = indices ? indices / 3 : *vertices / 3;
}

}  // namespace

void GrModelQueueForRender(u32 deviceId, CIGrIdObject* object, u32 groupMask, u32 renderFlags, GrSortLists& lists) {
    CGrModel* m = static_cast<CGrModel*>(object);
    std::vector<Row>& rows = Rows();
    if (rows.size() <= deviceId)
        rows.resize(deviceId + 1);
    Row& row = rows[deviceId];
    row.models.Add(m);
    ++m->m_renderRefCount;
    if (!((groupMask >> m->m_sortGroup) & 1))
        return;
    GrCombinerUpdate(m);
    ASSERTMSG(m->m_frustum, "m_frustum");
    u32 viewId = 0, occluderPlaneCount = 0;
    const GrPlane* planes = nullptr;
    const GrPlane* occluderPlanes = nullptr;
    float depthLimit = 0;
    GrViewGetCullData(m->m_frustum, &viewId, &planes, &depthLimit, &occluderPlaneCount, &occluderPlanes);
    const u32 shaderLevel = ShaderLevel(row, deviceId);
    const bool late = renderFlags & GR_RENDER_LATE;
    u32 examined = 0, queued = 0, triangleSum = 0, vertexSum = 0;
    for (GrModelSubmodel& s : m->m_submodel) {
        if (!s.visible || !GrMaterialIsDrawable(s.material))
            continue;
        ++examined;
        float depth = 0;
        if (!s.rec.bound.IsVisible(planes, depthLimit, occluderPlaneCount, occluderPlanes, &depth))
            continue;
        if (!(depth >= 0))
            depth = 0;
        if (late != (s.rec.sortOrder == LATE_SORT_ORDER))
            continue;
        u32 triangles = 0, vertices = 0;
        Counts(s, &triangles, &vertices);
        if (!triangles)
            continue;
        s.rec.viewId = viewId;
        s.rec.lightZone = m->m_lightZone;
        s.rec.lightZone2 = m->m_lightZone2;
        s.rec.depth = depth;
        s.rec.constants = s.constants.Ptr();
        s.rec.constantCount = s.constants.Count();
        ASSERTMSG(s.rec.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        lists[s.rec.sortOrder].Add(&s.rec);
        ++queued;
        GrMaterialNoteTextureUse(s.material, deviceId, shaderLevel, (int)depth);
        triangleSum += triangles;
        vertexSum += vertices;
    }
    GrPerfCount(GR_COUNTER_TRIANGLES, triangleSum);
    GrPerfCount(GR_COUNTER_VERTICES, vertexSum);
    GrPerfCount(GR_COUNTER_SUBMODELS, examined);
    GrPerfCount(GR_COUNTER_SUBMODELS_QUEUED, queued);
    GrPerfCount(GR_COUNTER_MODEL_TRANSFORMS, m->m_texture.Count() + m->m_worldToCombined.Count());
}

void GrModelQueueRelease(u32 deviceId) {
    std::vector<Row>& rows = Rows();
    if (deviceId >= rows.size())
        return;
    Row& row = rows[deviceId];
    for (CGrModel* m : row.models) {
        ASSERTMSG(m->m_renderRefCount, "m_renderRefCount");
        --m->m_renderRefCount;
    }
    row.models.Truncate(0);
    row.device = nullptr;
}

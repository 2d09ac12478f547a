#include "Tests/Support/GrFake.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvf.h"
#include "Tests/Support/GrRecorder.h"

namespace {

class CFakeModel : public CIGrIdObject {
public:
    explicit CFakeModel(const GrFake::ModelData& d) : CIGrIdObject(GR_ID_MODEL), data(d) {}
    ~CFakeModel() override {
        for (CIGrIdObject* g : made.geometry)
            g->DecRef();
    }
    GrFake::ModelData data;
    GrFake::ModelCreated made;
    bool viaProcs = false;
};

class CFakeGeoset : public CIGrIdObject {
public:
    CFakeGeoset() : CIGrIdObject(GR_ID_GEOSET) {}
    GrFake::GeosetData data;
};

std::vector<u32>& Log() {
    static std::vector<u32> s_log;
    return s_log;
}

void Observe(u32 deviceId, u32, u32) {
    Log().push_back(deviceId);
}

CFakeModel* Model(CIGrIdObject* model) {
    ASSERT(model && model->m_type == GR_ID_MODEL);
    return static_cast<CFakeModel*>(model);
}

// What the core reads of a model.
void GetSubmodelTransforms(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    ASSERTMSG(submodel < m->data.submodels.size(), "submodel < m_submodel.Count()");
    *count = (u32)m->data.submodels[submodel].size();
    *transforms = m->data.submodels[submodel].data();
}

void GetPerturbTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.perturb.size();
    *transforms = m->data.perturb.data();
}

void GetTextureTransformArray(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.texture.size();
    *transforms = m->data.texture.data();
}

void GetSpheres(CIGrIdObject* model, u32* count, const GrSphere** spheres) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.spheres.size();
    *spheres = m->data.spheres.data();
}

bool GetWorldTransform(CIGrIdObject* model, u32 index, CGrMatrix* out) {
    CFakeModel* m = Model(model);
    if (index >= m->data.world.size())
        return false;
    *out = m->data.world[index];
    return true;
}

// A model made through the module table answers the geometry it was given.
CIGrIdObject* GetSubmodelGeometry(CIGrIdObject* model, u32 submodel) {
    CFakeModel* m = Model(model);
    return submodel < m->made.geometry.size() ? m->made.geometry[submodel] : nullptr;
}

void GetGeosetVertices(CIGrIdObject* geoset, u32* count, const void** vertices, u32* fvf);

void SetModelReaders() {
    GrFake::SetModuleProc(&GrModuleProcs::modelGetSubmodelGeometry, GetSubmodelGeometry);
    GrFake::SetModuleProc(&GrModuleProcs::geosetGetVertices, GetGeosetVertices);
    GrFake::SetModuleProc(&GrModuleProcs::modelGetSubmodelTransforms, GetSubmodelTransforms);
    GrFake::SetModuleProc(&GrModuleProcs::modelGetPerturbTransforms, GetPerturbTransforms);
    GrFake::SetModuleProc(&GrModuleProcs::modelGetTextureTransformArray, GetTextureTransformArray);
    GrFake::SetModuleProc(&GrModuleProcs::modelGetSpheres, GetSpheres);
    GrFake::SetModuleProc(&GrModuleProcs::modelGetWorldTransform, GetWorldTransform);
}

void GetGeosetVertices(CIGrIdObject* geoset, u32* count, const void** vertices, u32* fvf) {
    const CFakeGeoset* g = dynamic_cast<const CFakeGeoset*>(geoset);
    ASSERT(g);
    *count = g->data.vertexCount;
    *vertices = g->data.vertices.data();
    *fvf = g->data.fvf;
}

HGrGeoset CreateGeoset(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                       u32 flags) {
    CFakeGeoset* g = new CFakeGeoset;
    g->data.vertexCount = vertexCount;
    g->data.fvf = fvf;
    const u8* v = static_cast<const u8*>(vertices);
    g->data.vertices.assign(v, v + (size_t)vertexCount * GrFvfGetSize(fvf));
    g->data.indices.assign(indices, indices + indexCount);
    g->data.flags = flags;
    return HandleCreateAs<HGrGeoset>(g, "HGrGeoset", HandleKey("grgm"));
}

HGrModel CreateModel(u32 count, const void* const* geometry, const HGrMaterial* materials,
                     const CGrMatrix* worldTransforms, const CGrMatrix* textureTransforms, const u32* visible,
                     const u32* colors) {
    CFakeModel* m = new CFakeModel({});
    m->viaProcs = true;
    for (u32 i = 0; i < count; ++i) {
        CIGrIdObject* g = static_cast<CIGrIdObject*>(HandleLookup(geometry[i], HandleKey("grgm")));
        g->IncRef();
        m->made.geometry.push_back(g);
        m->made.materials.push_back(materials[i]);
    }
    m->made.hadWorld = worldTransforms != nullptr;
    m->made.hadTexture = textureTransforms != nullptr;
    m->made.hadVisible = visible != nullptr;
    m->made.hadColors = colors != nullptr;
    return HandleCreateAs<HGrModel>(m, "HGrModel", GR_MODEL_KEY);
}

}  // namespace

namespace GrFake {

HGrDevice DeviceCreate() {
    GrRecorder::Install();
    GrDeviceSetAllocObserver(Observe);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT(device);
    return device;
}

void DeviceDestroy(HGrDevice device) {
    GrDeviceDestroy(device);
}

u32 DeviceId(HGrDevice device) {
    return GrDeviceGetId(device);
}

void DeviceSetMetric(HGrDevice device, u32 metric, u32 value) {
    if (GrDeviceGetMode(device) == GR_MODE_NONE)
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetMetric(device, GrDeviceGetMode(device), metric, value);
}

std::vector<u32> DeviceQueueWords(HGrDevice device, u32 queue) {
    u32 bytes = 0;
    const u8* p = GrDeviceGetQueueBytes(device, queue, &bytes);
    std::vector<u32> words(bytes / 4);
    if (!words.empty())
        std::memcpy(words.data(), p, words.size() * 4);
    return words;
}

void DeviceClearQueues(HGrDevice device) {
    GrDeviceFlushQueues(device);
}

std::vector<u32> TakeAllocLog() {
    std::vector<u32> log;
    log.swap(Log());
    return log;
}

HGrModel ModelCreate(const ModelData& data) {
    SetModelReaders();
    return HandleCreateAs<HGrModel>(new CFakeModel(data), "HGrModel", GR_MODEL_KEY);
}

CIGrIdObject* ModelObject(HGrModel model) {
    return GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
}

void ModelClose(HGrModel model) {
    HandleClose(model);
}

void ModelSetSubmodel(HGrModel model, u32 submodel, const std::vector<CGrMatrix>& transforms) {
    CFakeModel* m = Model(ModelObject(model));
    if (m->data.submodels.size() <= submodel)
        m->data.submodels.resize(submodel + 1);
    m->data.submodels[submodel] = transforms;
}

void ModelSetWorld(HGrModel model, const std::vector<CGrMatrix>& world) {
    Model(ModelObject(model))->data.world = world;
}

void InstallModelProcs() {
    SetModelReaders();
    SetModuleProc(&GrModuleProcs::geosetCreate, CreateGeoset);
    SetModuleProc(&GrModuleProcs::modelCreate, CreateModel);
}

void UninstallModelProcs() {
    SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
    SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
}

const GeosetData* Geoset(const void* geosetHandle) {
    return Geoset(static_cast<const CIGrIdObject*>(HandleLookup(geosetHandle, HandleKey("grgm"))));
}

const GeosetData* Geoset(const CIGrIdObject* geoset) {
    const CFakeGeoset* g = dynamic_cast<const CFakeGeoset*>(geoset);
    return g ? &g->data : nullptr;
}

const ModelCreated* ModelMade(HGrModel model) {
    const CFakeModel* m = Model(ModelObject(model));
    return m->viaProcs ? &m->made : nullptr;
}

}  // namespace GrFake


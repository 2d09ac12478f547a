#include "Tests/Support/GrFake.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Tests/Support/GrRecorder.h"

namespace {

class CFakeModel : public CIGrIdObject {
public:
    explicit CFakeModel(const GrFake::ModelData& d) : CIGrIdObject(GR_ID_MODEL), data(d) {}
    GrFake::ModelData data;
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
    SetModuleProc(&GrModuleProcs::modelGetSubmodelTransforms, GetSubmodelTransforms);
    SetModuleProc(&GrModuleProcs::modelGetPerturbTransforms, GetPerturbTransforms);
    SetModuleProc(&GrModuleProcs::modelGetTextureTransformArray, GetTextureTransformArray);
    SetModuleProc(&GrModuleProcs::modelGetSpheres, GetSpheres);
    return HandleCreateAs<HGrModel>(new CFakeModel(data), "HGrModel", GR_MODEL_KEY);
}

CIGrIdObject* ModelObject(HGrModel model) {
    return GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
}

void ModelClose(HGrModel model) {
    HandleClose(model);
}

}  // namespace GrFake


#include "Tests/Support/GrFake.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrView.h"

namespace {

class CFakeDevice : public CIGrIdObject {
public:
    CFakeDevice() : CIGrIdObject(GR_ID_DEVICE) {}
    std::vector<u8> queues[GR_QUEUES];
    u32 metrics[26] = {};
    u32 flushing = GR_QUEUES;
};

class CFakeModel : public CIGrIdObject {
public:
    explicit CFakeModel(const GrFake::ModelData& d) : CIGrIdObject(GR_ID_MODEL), data(d) {}
    GrFake::ModelData data;
};

std::vector<CFakeDevice*>& Live() {
    static std::vector<CFakeDevice*> s_live;
    return s_live;
}

std::vector<u32>& Log() {
    static std::vector<u32> s_log;
    return s_log;
}

CFakeDevice* Lookup(HGrDevice device) {
    return static_cast<CFakeDevice*>(GrIdDerefHandle(device, GR_DEVICE_KEY, GR_ID_DEVICE));
}

CFakeModel* Model(CIGrIdObject* model) {
    ASSERT(model && model->m_type == GR_ID_MODEL);
    return static_cast<CFakeModel*>(model);
}

}  // namespace

bool GrDeviceValidate(HGrDevice device) {
    for (CFakeDevice* d : Live())
        if (HandleLookup(device, GR_DEVICE_KEY) == d)
            return true;
    return false;
}

u32 IGrDeviceGetCount() {
    return (u32)Live().size();
}

u32 GrDeviceGetMetric(HGrDevice device, u32 metric) {
    ASSERT(metric < 26);
    CFakeDevice* d = device ? Lookup(device) : (Live().empty() ? nullptr : Live().back());
    ASSERT(d);
    return d->metrics[metric];
}

CGrCommand* GrDeviceIdAllocCommand(u32 deviceId, u32 queue, u32 bytes) {
    CFakeDevice* d = static_cast<CFakeDevice*>(GrIdDeref(GR_ID_DEVICE, deviceId));
    ASSERTMSG(queue < GR_QUEUES, "type < GR_QUEUES");
    if (queue == d->flushing)
        queue = (queue + 1) % GR_QUEUES;
    Log().push_back(deviceId);
    std::vector<u8>& q = d->queues[queue];
    const size_t at = q.size();
    q.resize(at + bytes);
    CGrCommand* cmd = reinterpret_cast<CGrCommand*>(q.data() + at);
    GrCommandPut(cmd, 0, bytes);
    return cmd;
}

// Model services.
void GrModelGetSubmodelTransforms(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    ASSERTMSG(submodel < m->data.submodels.size(), "submodel < m_submodel.Count()");
    *count = (u32)m->data.submodels[submodel].size();
    *transforms = m->data.submodels[submodel].data();
}

void GrModelGetPerturbTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.perturb.size();
    *transforms = m->data.perturb.data();
}

void GrModelGetTextureTransformArray(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.texture.size();
    *transforms = m->data.texture.data();
}

void GrModelGetSpheres(CIGrIdObject* model, u32* count, const GrSphere** spheres) {
    CFakeModel* m = Model(model);
    *count = (u32)m->data.spheres.size();
    *spheres = m->data.spheres.data();
}

namespace GrFake {

HGrDevice DeviceCreate() {
    CFakeDevice* d = new CFakeDevice;
    Live().push_back(d);
    return HandleCreateAs<HGrDevice>(d, "HGrDevice", GR_DEVICE_KEY);
}

void DeviceDestroy(HGrDevice device) {
    CFakeDevice* d = Lookup(device);
    const u32 id = d->m_id;
    std::erase(Live(), d);
    GrIdFreeDevice(id);
    GrTransformDestroyViews();
    HandleClose(device);
}

u32 DeviceId(HGrDevice device) {
    return Lookup(device)->m_id;
}

void DeviceSetMetric(HGrDevice device, u32 metric, u32 value) {
    ASSERT(metric < 26);
    Lookup(device)->metrics[metric] = value;
}

void DeviceSetFlushing(HGrDevice device, u32 queue) {
    Lookup(device)->flushing = queue;
}

std::vector<u32> DeviceQueueWords(HGrDevice device, u32 queue) {
    const std::vector<u8>& q = Lookup(device)->queues[queue];
    std::vector<u32> words(q.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), q.data(), words.size() * 4);
    return words;
}

void DeviceClearQueues(HGrDevice device) {
    for (auto& q : Lookup(device)->queues)
        q.clear();
}

const std::vector<u32>& AllocLog() {
    return Log();
}

u32 AllocCount() {
    return (u32)Log().size();
}

HGrModel ModelCreate(const ModelData& data) {
    return HandleCreateAs<HGrModel>(new CFakeModel(data), "HGrModel", GR_MODEL_KEY);
}

CIGrIdObject* ModelObject(HGrModel model) {
    return GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
}

void ModelClose(HGrModel model) {
    HandleClose(model);
}

}  // namespace GrFake

// Test helpers of the graphics core: a device on the recording back end, fake models that hold
// the transforms, texture matrices and spheres they are given (the model procedures of the
// module table read them), and one member of the module table set at a time.
#pragma once

#include <type_traits>
#include <vector>

#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"

namespace GrFake {

// A device on the recording back end (interface 1).
HGrDevice DeviceCreate();
void DeviceDestroy(HGrDevice device);
u32 DeviceId(HGrDevice device);
// Sets a metric of the current mode (windowed when none was chosen).
void DeviceSetMetric(HGrDevice device, u32 metric, u32 value);
// A queue's contents as u32 words; flushing them all away.
std::vector<u32> DeviceQueueWords(HGrDevice device, u32 queue);
void DeviceClearQueues(HGrDevice device);
// The device id of every record allocated since the last call, in order.
std::vector<u32> TakeAllocLog();

struct ModelData {
    std::vector<std::vector<CGrMatrix>> submodels;  // transforms per submodel
    std::vector<CGrMatrix> perturb;
    std::vector<CGrMatrix> texture;
    std::vector<GrSphere> spheres;
    std::vector<CGrMatrix> world;  // world transforms by index
};
// A fake model; its first creation puts the fake model procedures in the module table.
HGrModel ModelCreate(const ModelData& data);
CIGrIdObject* ModelObject(HGrModel model);
void ModelClose(HGrModel model);
void ModelSetSubmodel(HGrModel model, u32 submodel, const std::vector<CGrMatrix>& transforms);
void ModelSetWorld(HGrModel model, const std::vector<CGrMatrix>& world);

// Geosets as created (id type 4, key 'grgm'), copies of what they were given.
struct GeosetData {
    u32 vertexCount = 0;
    u32 fvf = 0;
    std::vector<u8> vertices;
    std::vector<u16> indices;
    u32 flags = 0;
};
// What a created model was given: its geometry objects (it holds a reference on each), its
// materials and which optional arrays were passed.
struct ModelCreated {
    std::vector<CIGrIdObject*> geometry;
    std::vector<HGrMaterial> materials;
    bool hadWorld = false, hadTexture = false, hadVisible = false, hadColors = false;
};
// Puts fake geoset and model creation in the module table (and the fake model readers); the
// uninstall gives the empty module's creation back.
void InstallModelProcs();
void UninstallModelProcs();
const GeosetData* Geoset(const void* geosetHandle);
const GeosetData* Geoset(const CIGrIdObject* geoset);
// Null for a model not made through the module table.
const ModelCreated* ModelMade(HGrModel model);

// Sets one member of the graphics module table, keeping the others; null gives the empty
// module's answer back.
template <typename F>
void SetModuleProc(F GrModuleProcs::*member, std::type_identity_t<F> proc) {
    GrModuleProcs procs = GrModules();
    procs.*member = proc;
    GrSetModuleProcs(&procs);
}

// Opens a device for the scope of a test and destroys it afterwards.
class ScopedDevice {
public:
    ScopedDevice() : m_device(DeviceCreate()) {}
    ~ScopedDevice() { DeviceDestroy(m_device); }
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;
    HGrDevice Get() const { return m_device; }
    u32 Id() const { return DeviceId(m_device); }

private:
    HGrDevice m_device;
};

}  // namespace GrFake

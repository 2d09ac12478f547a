// A stand-in graphics device and models for the graphics core's tests: the device records
// every command record byte for byte per queue and answers metrics that the test sets; the
// models hold the transforms, texture matrices and spheres they are given.
#pragma once

#include <vector>

#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModel.h"

namespace GrFake {

// A new device; it becomes the current one.
HGrDevice DeviceCreate();
// Destroys the device: its id bookkeeping and the view snapshots go with it.
void DeviceDestroy(HGrDevice device);
u32 DeviceId(HGrDevice device);
void DeviceSetMetric(HGrDevice device, u32 metric, u32 value);
// The queue whose flush is running (GR_QUEUES: none): records for it go to the next queue.
void DeviceSetFlushing(HGrDevice device, u32 queue);
// The queue's contents as u32 words, and emptying all three.
std::vector<u32> DeviceQueueWords(HGrDevice device, u32 queue);
void DeviceClearQueues(HGrDevice device);
// The device id of every record allocated so far, in order.
const std::vector<u32>& AllocLog();
u32 AllocCount();

struct ModelData {
    std::vector<std::vector<CGrMatrix>> submodels;  // transforms per submodel
    std::vector<CGrMatrix> perturb;
    std::vector<CGrMatrix> texture;
    std::vector<GrSphere> spheres;
};
HGrModel ModelCreate(const ModelData& data);
CIGrIdObject* ModelObject(HGrModel model);
void ModelClose(HGrModel model);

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

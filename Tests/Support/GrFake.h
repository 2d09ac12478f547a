// Test helpers of the graphics core: a device on the recording back end and one member of the
// module table set at a time. Tests take real models (Engine/Gr's own, Tests/Engine/Gr/GrModelUtil.h).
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

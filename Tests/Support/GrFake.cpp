/*
 * Wraps graphics device calls for tests and logs which device each allocation belongs to. Observe
 * appends to a static list that outlives the devices, and TakeAllocLog empties it by swapping.
 */
#include "Tests/Support/GrFake.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Tests/Support/GrRecorder.h"

namespace {

std::vector<u32>& Log() {
    static std::vector<u32> s_log;
    return s_log;
}

void Observe(u32 deviceId, u32, u32) {
    Log().push_back(deviceId);
}

}  // namespace

namespace GrFake {

HGrDevice DeviceCreate() {
    GrRecorder::Install();
    // Set before the device is made, so that records allocated during its creation are logged too.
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
    // Whole words only: 10 bytes would give 2 words and leave out the last 2 bytes.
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

}  // namespace GrFake


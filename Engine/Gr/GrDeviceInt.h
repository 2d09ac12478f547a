// The device record, shared by the device, queue and batching sources.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"

class CGrPerfGraph;
class GrDebug;

struct GrHaze {
    u32 color;
    float start, end;
    float rangeHigh, rangeLow;
};

class CGrDevice : public CIGrIdObject {
public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame; }
    bool InSubFrame() const { return m_inSubFrame; }

    GrDebug* m_debug = nullptr;  // the debug overlay of m_debugMode, or none
    u32 m_debugMode = 0;
    u32 m_resetSincePresent = 0;
    TArray<GrHaze> m_haze{12};
    bool m_inFrame = false;
    bool m_inSubFrame = false;
    u32 m_interfaceId = 0;
    TArray<float> m_constants{16 * 4};  // four floats per constant id
    u32 m_metrics[GR_MODES][GR_METRICS] = {};
    u32 m_modeMask[GR_MODES] = {};
    u32 m_mode = GR_MODE_NONE;
    void* m_parentWindow = nullptr;
    TArray<u8> m_queue[GR_QUEUES] = {TArray<u8>(65536), TArray<u8>(65536), TArray<u8>(65536)};
    u32 m_queueFlushing = GR_QUEUES;
    const void* m_cursorTexture = nullptr;
    const void* m_renderTarget = nullptr;
    u32 m_resetCount = 0;
    char* m_title = nullptr;
    u32 m_pending = GR_PENDING_ALL;
    u64 m_lastFrameTime = 0;
    CGrPerfGraph* m_frameGraph = nullptr;
    u32 m_status = 0;  // the last entry result
};

// The device of a handle, or the default device for null; asserted.
CGrDevice* GrDeviceLookup(HGrDevice device);
CGrDevice* GrDeviceLookupId(u32 deviceId);
// Changes whenever a device is made or destroyed: a device found by its id stays the one that id
// names while this holds.
u32 GrDeviceSerial();
// Appends a record to a queue (the next one while that queue is being flushed).
CGrCommand* GrDeviceAlloc(CGrDevice* dev, u32 queue, u32 bytes);
u32 GrDeviceFlushQueuesInt(CGrDevice* dev);
// Hands one record straight to an interface's entry.
u32 GrDeviceDirect(u32 interfaceId, u32 deviceId, const void* record, u32 bytes);
// Stores a metric of a mode; with mark, a change in the current mode adds its pending bits.
void GrDeviceStoreMetric(CGrDevice* dev, u32 mode, u32 metric, u32 value, bool mark);
void GrDeviceOpenSubFrame(CGrDevice* dev);
u32 GrDeviceCloseSubFrame(CGrDevice* dev);

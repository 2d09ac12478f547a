// The graphics device as the rest of the graphics core sees it: the handle, the live count,
// the metrics of the current mode and the command queues.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

DECLARE_HANDLE(HGrDevice);

constexpr u32 GR_DEVICE_KEY = HandleKey("grdv");
constexpr u32 GR_QUEUES = 3;

enum : u32 {
    GR_METRIC_WIDTH = 10,   // back-buffer width of the current mode
    GR_METRIC_HEIGHT = 11,  // back-buffer height of the current mode
};

// A command record: u32 size in bytes, u32 type, then the payload as u32 words. Records are
// written field by field (GrCommandPut) since they live in growable byte arrays.
struct CGrCommand {
    u32 size;
    u32 type;
};

// True when the handle names a live device.
bool GrDeviceValidate(HGrDevice device);
// Number of live devices.
u32 IGrDeviceGetCount();
// Metric 0..25 of the device's current mode (null: the current device).
u32 GrDeviceGetMetric(HGrDevice device, u32 metric);
// Appends a record of `bytes` bytes (size word set) to queue `queue` of the device with that
// id. While a queue is being flushed a record for it goes to the next queue ((queue + 1) mod 3).
CGrCommand* GrDeviceIdAllocCommand(u32 deviceId, u32 queue, u32 bytes);

// Writes a u32 at a byte offset of a record.
void GrCommandPut(CGrCommand* cmd, u32 offset, u32 value);
void GrCommandPutF(CGrCommand* cmd, u32 offset, float value);

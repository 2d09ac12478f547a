// The graphics device: the renderer's view of one output window. It never draws: every
// operation becomes a command record in one of its three queues, handed to a back-end interface
// when the device flushes. A clear opens a frame and a sub-frame, models are drawn inside the
// sub-frame, a flush closes it and the end of the frame presents. Every operation takes a
// device handle or null for the default device. Event thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

DECLARE_HANDLE(HGrDevice);

constexpr u32 GR_DEVICE_KEY = HandleKey("grdv");
constexpr u32 GR_QUEUES = 3;
constexpr u32 GR_MODES = 3;
constexpr u32 GR_METRICS = 26;
constexpr u32 GR_DEBUGS = 6;
constexpr u32 GR_SORTS = 17;
constexpr u32 GR_SORT_DEFAULT = 0;
// Every pending update but 0x80000, which only metric 16 adds.
constexpr u32 GR_PENDING_ALL = 0xFFF7FFFF;

enum : u32 {
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN = 1,
    GR_MODE_WINDOWED = 2,
    GR_MODE_NONE = 3,
};

enum : u32 {
    GR_METRIC_COLOR_BITS = 0,
    GR_METRIC_RESERVED = 1,
    GR_METRIC_LOCKABLE_BACKBUFFER = 2,
    GR_METRIC_FRAME_RATE_LIMIT = 3,
    GR_METRIC_GAMMA = 4,
    GR_METRIC_MULTISAMPLE = 5,
    GR_METRIC_WINDOW_X = 6,
    GR_METRIC_WINDOW_Y = 7,
    GR_METRIC_REFRESH_RATE = 8,
    GR_METRIC_SHADER_LEVEL = 9,
    GR_METRIC_WIDTH = 10,
    GR_METRIC_HEIGHT = 11,
    GR_METRIC_ANISOTROPIC_FILTER = 12,
    GR_METRIC_TEXTURE_REDUCTION = 13,
    GR_METRIC_TRILINEAR_FILTER = 14,
    GR_METRIC_VSYNC = 15,
    GR_METRIC_BORDERLESS = 16,
    GR_METRIC_DEVICE_ID = 17,
    GR_METRIC_VENDOR_ID = 18,
    GR_METRIC_CAPS = 19,
    GR_METRIC_CAPS_LEVEL_A = 20,
    GR_METRIC_CAPS_LEVEL_B = 21,
    GR_METRIC_DESKTOP_REFRESH = 22,
    GR_METRIC_TEXTURE_MAX_CX = 23,
    GR_METRIC_TEXTURE_MAX_CY = 24,
    GR_METRIC_VIDEO_MEMORY = 25,
};

// Pending-update bits not tied to a metric.
enum : u32 {
    GR_PENDING_CLIP_PLANES = 0x2,
    GR_PENDING_HAZE = 0x40,
    GR_PENDING_TITLE = 0x10000,
    GR_PENDING_VIEWPORT = 0x40000,
};

enum : u32 {
    GR_CLEAR_COLOR = 1,
    GR_CLEAR_DEPTH = 2,
    GR_CLEAR_STENCIL = 4,
};

// Command types.
enum : u32 {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_TO_TEXTURE = 3,
    DDI_CMD_CURSOR = 4,
    DDI_CMD_DESTROY_CONTEXT = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_DEVICE_INFO = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_HAZE = 9,
    DDI_CMD_HAZE_RANGE = 10,
    DDI_CMD_IME = 11,
    DDI_CMD_CREATE_CONTEXT = 12,
    DDI_CMD_RESET = 13,
    DDI_CMD_PERF_HUD = 14,
    DDI_CMD_PRESENT = 15,
    DDI_CMD_READ_FRAME = 16,
    DDI_CMD_UPDATE = 17,
    DDI_CMD_RENDER_TARGET = 18,
    DDI_CMD_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_BATCH_COLLAGE = 22,
    DDI_CMD_DRAW_DYNASET = 23,
    DDI_CMD_DRAW_GEOSET = 24,
    DDI_CMD_BATCH_SHADER = 25,
    DDI_CMD_ADAPTER_INFO = 26,
    DDI_CMD_ADAPTER_MODE = 27,
    DDI_CMD_DESTROY_ID = 28,
    DDI_CMD_LIGHT = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_VALIDATE_SHADER = 32,
    DDI_CMD_TEXTURE_USE = 33,
    DDI_CMD_TEXTURE_UPDATE = 34,
};

// Record sizes on this platform: pointer fields take 8 bytes.
enum : u32 {
    DDI_SIZE_DEVICE_INFO = 28,
    DDI_SIZE_GET_WINDOW = 16,
    DDI_SIZE_CREATE_CONTEXT = 20,
    DDI_SIZE_READ_FRAME = 36,
    DDI_SIZE_ADAPTER_INFO = 40,
    DDI_SIZE_ADAPTER_MODE = 48,
    DDI_SIZE_PERF_GRAPH = 20,
    DDI_SIZE_BATCH_HEADER = 16,
    DDI_SIZE_BATCH_SHADER = 16,
    DDI_SIZE_BATCH_COLLAGE = 16,
    DDI_SIZE_DRAW = 52,
};

// Back-end results.
enum : u32 {
    DDI_OK = 0,
    DDI_UPDATE_FAILED = 1,
    DDI_DEVICE_LOST = 2,
    DDI_DRIVER_ERROR = 3,
    DDI_NO_DEVICE = 4,
    DDI_NO_DIRECT3D = 5,
    DDI_BAD_INDEX = 6,
    DDI_UNSUPPORTED = 7,
    DDI_OUT_OF_VIDEO_MEMORY = 8,
    DDI_ERROR = 9,
};

// A command record: u32 size in bytes, u32 type, then the payload. Records live in growable
// byte arrays: fill one before the next allocation, field by field (GrCommandPut).
struct CGrCommand {
    u32 size;
    u32 type;
};

inline void GrCommandPut(CGrCommand* cmd, u32 offset, u32 value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}
inline void GrCommandPutF(CGrCommand* cmd, u32 offset, float value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}
// Pointers take 8 bytes.
inline void GrCommandPutPtr(CGrCommand* cmd, u32 offset, const void* pointer) {
    const u64 value = (u64)(uintptr_t)pointer;
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}

// An interface's entry: (device id, byte count, first record) -> result of the last record.
using GrDdiEntryProc = u32 (*)(u32 deviceId, u32 bytes, const void* records);
constexpr u32 GR_INTERFACE_D3D9 = 1;
constexpr u32 GR_INTERFACE_STUB = 2;
constexpr u32 GR_INTERFACES = 3;
// Sets the entry of an interface id (start-up; tests). An id without an entry answers 5.
void GrDeviceSetInterfaceEntry(u32 interfaceId, GrDdiEntryProc entry);
GrDdiEntryProc GrDeviceGetInterfaceEntry(u32 interfaceId);
// The interface to use, chosen once per process.
u32 GrDeviceSelectInterface();
// Forgets the chosen interface (tests).
void GrDeviceResetInterfaceChoice();

// The callback table handed to the back end with the create command: 44 operations. Each slot
// is stored as a generic procedure; GrDdiCallbackAs gives it its real type.
using GrDdiProc = void (*)();
constexpr u32 GR_DDI_CALLBACKS = 44;
struct GrDdiCallbacks {
    GrDdiProc slot[GR_DDI_CALLBACKS];
};
const GrDdiCallbacks* GrDeviceGetCallbacks();
template <class Proc>
Proc GrDdiCallbackAs(const GrDdiCallbacks* table, u32 slot) {
    return reinterpret_cast<Proc>(table->slot[slot]);
}

// Creation and identity.
HGrDevice GrDeviceCreate(u32 interfaceId, u32 adapter, HGrDevice source);
void GrDeviceDestroy(HGrDevice device);
bool GrDeviceValidate(HGrDevice device);
void GrDeviceSetDefault(HGrDevice device);
bool GrDeviceExists();
i32 GrDeviceGetDefaultId();
u32 GrDeviceGetId(HGrDevice device);
u32 IGrDeviceGetCount();
u32 GrDeviceGetInterface(HGrDevice device);
u32 GrDeviceGetResetCount(HGrDevice device);
u32 GrDeviceGetDebugMode(HGrDevice device);
// The device's last entry result; 0 before any.
u32 GrDeviceGetStatus(HGrDevice device);
bool GrDeviceGetAdapterInfo(u32 interfaceId, u32 adapter, u32 nameChars, char16_t* name, u32* flags,
                            u32* videoMemory);
// Capability bits and video memory (bytes) of the first adapter of the chosen interface,
// without a device; both 0 when the interface cannot tell. The first three arguments and the
// fourth are not read.
void GrDeviceQueryAdapter(u32 a, u32 b, u32 c, void* d, u32* caps, u64* videoMemory);
bool GrDeviceGetAdapterMode(u32 interfaceId, u32 adapter, u32 modeIndex, u32* width, u32* height, u32* colorBits,
                            u32* refreshRate);

// Frames.
void GrDeviceClear(HGrDevice device, u32 flags, const u32* color);
u32 GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);
bool GrDeviceInFrame(HGrDevice device);
bool GrDeviceInSubFrame(HGrDevice device);
void GrDeviceReadFrame(HGrDevice device, u32 format, const u32 size[2], void* bits);
// The read-back converter the back end calls for command 16.
void GrDeviceReadFrameConvert(void* destBits, u32 destFormat, const u32* destSize, const void* sourceBits,
                              u32 sourceFormat, const u32* sourceSize, u32 sourcePitch);
void GrDeviceSetRenderTarget(HGrDevice device, const void* texture, bool useDepthBuffer);
u32 GrDeviceCopyToTexture(HGrDevice device, const void* texture);
void GrDeviceSetViewport(HGrDevice device, const float rect[4]);
void GrDeviceSetClipPlanes(HGrDevice device, u32 count, const float (*planes)[4]);

// Haze and constants.
void GrDeviceSetHaze(HGrDevice device, const u32* color, float start, float end);
void GrDeviceSetHazeRange(HGrDevice device, float low, float high);
void GrDevicePushHaze(HGrDevice device);
void GrDevicePopHaze(HGrDevice device);
void GrDeviceSetConstant(HGrDevice device, u32 constantId, const float value[4]);

// Modes and metrics.
void GrDeviceSetMetric(HGrDevice device, u32 mode, u32 metric, u32 value);
u32 GrDeviceGetMetric(HGrDevice device, u32 metric);
u32 GrDeviceGetModeMetric(HGrDevice device, u32 mode, u32 metric);
u32 GrDeviceGetMode(HGrDevice device);
void GrDeviceSetMode(HGrDevice device, u32 mode);
u32 GrDeviceGetShaderLevel(u32 deviceId);
u32 GrDeviceGetPending(HGrDevice device);

// Window, cursor, input method, debug.
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void* GrDeviceGetWindow(HGrDevice device);
i32 GrDeviceSetCursor(HGrDevice device, const void* texture, const i32 hotspot[2]);
u32 GrDeviceImeCommand(HGrDevice device, u32 command, u32 value, u32 extra);
void GrDeviceDisableCaps(HGrDevice device, u32 mask);
void GrDeviceReset(HGrDevice device);
void GrDeviceTouchTextures(HGrDevice device, u32 count, const void* const* textures);
void GrDeviceSetDebugMode(HGrDevice device, u32 mode);
// Builds a material (an HGrMaterial handle) and its shader on the back end now; 0 when the
// material is not valid.
u32 GrDeviceValidateMaterial(HGrDevice device, const void* material);

// Queues.
CGrCommand* GrDeviceAllocCommand(HGrDevice device, u32 queue, u32 bytes);
// The same by device id, for the other modules of the graphics core.
CGrCommand* GrDeviceIdAllocCommand(u32 deviceId, u32 queue, u32 bytes);
u32 GrDeviceFlushQueues(HGrDevice device);
// Diagnostics and tests: the queue being flushed on the device with that id (GR_QUEUES when
// none), a queue's bytes, and an observer of every record allocation.
u32 GrDeviceIdGetFlushingQueue(u32 deviceId);
const u8* GrDeviceGetQueueBytes(HGrDevice device, u32 queue, u32* bytes);
using GrAllocObserver = void (*)(u32 deviceId, u32 queue, u32 bytes);
void GrDeviceSetAllocObserver(GrAllocObserver observer);

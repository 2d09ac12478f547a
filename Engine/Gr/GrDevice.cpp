// The graphics device: creation, frames, haze, constants, modes and metrics.
#include "Engine/Gr/GrDevice.h"

#include <cstring>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrView.h"

namespace {

// What a change of each metric in the current mode adds to the pending word.
constexpr u32 METRIC_PENDING[GR_METRICS] = {
    0x1,    0x4,    0x8,    0x10,   0x20,    0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,      0,     0,     0,     0,     0,      0,      0,      0,
};

constexpr u32 FRAME_GRAPH_COLORS[2] = {0xff4040ff, 0xffffff00};

// State shared by all devices. defaultDevice is a plain pointer without a reference; the
// destructor clears it when its device goes.
struct GrDevices {
    CGrDevice* defaultDevice = nullptr;
    u32 liveCount = 0;
    u32 serial = 0;  // raised by every device made or destroyed
    // Frame-time smoothing, shared by all devices.
    float average = 0.03f;
    // The running difference in seconds between real and shown frame time, of which an eighth is
    // paid back in each short frame.
    float carry = 0;
};

constinit GrDevices s_devices;

CGrDevice* FromHandle(HGrDevice device) {
    return static_cast<CGrDevice*>(GrIdDerefHandle(device, GR_DEVICE_KEY, GR_ID_DEVICE));
}

// Starts a record in queue 2 with its type at offset 4. Callers put their fields from offset 8 on,
// so bytes must cover 8 plus the fields.
CGrCommand* Queue2(CGrDevice* dev, u32 type, u32 bytes) {
    CGrCommand* cmd = GrDeviceAlloc(dev, 2, bytes);
    GrCommandPut(cmd, 4, type);
    return cmd;
}

// Queues the pending word and flushes. Only what was sent is cleared, and only when the back
// end took it: bits the back end marks while it runs (metrics it reports) stay pending.
u32 ApplyUpdates(CGrDevice* dev) {
    // A snapshot, as the flush can raise further bits through the callbacks: with 0x5 sent and 0x8
    // marked meanwhile, 0x8 is left afterwards. With nothing pending, success is reported without
    // a flush.
    const u32 sent = dev->m_pending;
    if (!sent)
        return 1;
    CGrCommand* cmd = Queue2(dev, DDI_CMD_UPDATE, 12);
    GrCommandPut(cmd, 8, sent);
    const u32 result = GrDeviceFlushQueuesInt(dev);
    if (result)
        dev->m_pending &= ~sent;
    return result;
}

}  // namespace

// The mask bit records that the metric has a value in that mode. Values for another mode are not
// marked, because GrDeviceSetMode makes everything pending when that mode is entered.
void GrDeviceStoreMetric(CGrDevice* dev, u32 mode, u32 metric, u32 value, bool mark) {
    dev->m_metrics[mode][metric] = value;
    dev->m_modeMask[mode] |= 1u << metric;
    if (mark && mode == dev->m_mode)
        dev->m_pending |= METRIC_PENDING[metric];
}

namespace {

u32 InFrameFlag(const CGrDevice* dev) {
    return dev->m_inFrame ? 1 : 0;
}

void QueueHaze(CGrDevice* dev, const GrHaze& h, u32 flag) {
    CGrCommand* cmd = Queue2(dev, DDI_CMD_HAZE, 24);
    GrCommandPut(cmd, 8, h.color);
    GrCommandPutF(cmd, 12, h.start);
    GrCommandPutF(cmd, 16, h.end);
    GrCommandPut(cmd, 20, flag);
}

void QueueHazeRange(CGrDevice* dev, const GrHaze& h, u32 flag) {
    CGrCommand* cmd = Queue2(dev, DDI_CMD_HAZE_RANGE, 20);
    GrCommandPutF(cmd, 8, h.rangeLow);
    GrCommandPutF(cmd, 12, h.rangeHigh);
    GrCommandPut(cmd, 16, flag);
}

void FeedFrameGraph(CGrDevice* dev) {
    const u64 now = TimeGetFileTime();
    // File time counts units of 100 ns, so 166667 units become 16.67 ms.
    const float elapsed = (float)(i64)(now - dev->m_lastFrameTime);
    const float ms = elapsed / 10000.0f, s = ms / 1000.0f;
    float shown;
    // Short frames move the average an eighth of the way: from 0.03 with carry 0, a frame of 0.046
    // s gives 0.032, shows 0.032 and carries 0.014. A pause of 0.25 s or more is shown at once
    // with the whole carry and leaves the average alone.
    if (s < 0.25f) {
        s_devices.average = s_devices.average + (s - s_devices.average) * 0.125f;
        shown = s_devices.average + s_devices.carry * 0.125f;
        s_devices.carry = s_devices.carry + (s - shown);
    } else {
        shown = s + s_devices.carry;
        s_devices.carry = 0;
    }
    dev->m_lastFrameTime = now;
    const float values[2] = {ms, shown * 1000.0f};
    GrPerfGraphSetValuesInternal(dev->m_frameGraph, values);
}

}  // namespace

CGrDevice::CGrDevice() : CIGrIdObject(GR_ID_DEVICE) {
    // The haze stack starts with one entry and GrDevicePopHaze keeps it, so the haze functions
    // find a top entry to work on.
    m_haze.Add(GrHaze{});
    for (u32 mode = 0; mode < GR_MODES; ++mode) {
        // Every mode begins with shader level 3 as its only set metric, the same value
        // GrDeviceGetShaderLevel falls back to.
        m_metrics[mode][GR_METRIC_SHADER_LEVEL] = 3;
        m_modeMask[mode] = 1u << GR_METRIC_SHADER_LEVEL;
    }
    ++s_devices.liveCount;
    ++s_devices.serial;
    static const char16_t* const names[2] = {u"Time", u"Smooth time"};
    const float range[2] = {0.0f, 100.0f};
    m_frameGraph = GrPerfGraphCreateInternal(u"Frame Time (ms)", 2, names, FRAME_GRAPH_COLORS, range, 0, nullptr);
}

CGrDevice::~CGrDevice() {
    ++s_devices.serial;
    // The count still includes this device, so 1 means the last one. The hook runs before the
    // context is destroyed.
    if (s_devices.liveCount == 1)
        GrModules().deviceLastRelease();
    GrDebugRelease(m_debug);
    m_debug = nullptr;
    GrModules().modelQueueRelease(m_id);
    GrModules().fontEndFrame();
    // The command has to be flushed before the id is freed, because the back end finds the device
    // by its id through the callback table.
    Queue2(this, DDI_CMD_DESTROY_CONTEXT, 8);
    GrDeviceFlushQueuesInt(this);
    GrIdFreeDevice(m_id);
    delete[] m_title;
    GrPerfGraphRelease(m_frameGraph);
    // No other live device takes over; the next one created becomes the default, or
    // GrDeviceSetDefault picks one.
    if (s_devices.defaultDevice == this)
        s_devices.defaultDevice = nullptr;
    if (!--s_devices.liveCount) {
        GrTransformDestroyViews();
        GrModules().fontColorCacheAge(1);
    }
}

// A null handle stands for the default device, which must then exist.
CGrDevice* GrDeviceLookup(HGrDevice device) {
    if (!device) {
        ASSERTMSG(s_devices.defaultDevice, "ptr");
        return s_devices.defaultDevice;
    }
    return FromHandle(device);
}

u32 GrDeviceSerial() {
    return s_devices.serial;
}

CGrDevice* GrDeviceLookupId(u32 deviceId) {
    return static_cast<CGrDevice*>(GrIdDeref(GR_ID_DEVICE, deviceId));
}

// Brings the back end's state up to date once, when the sub-frame opens; further calls in the same
// sub-frame send nothing. If the update fails, its bits stay pending for a later attempt.
void GrDeviceOpenSubFrame(CGrDevice* dev) {
    dev->m_inFrame = true;
    if (!dev->m_inSubFrame) {
        ApplyUpdates(dev);
        dev->m_inSubFrame = true;
    }
}

// Queued commands are flushed before the model queue and light slots are let go. m_inFrame is left
// set, so a frame can hold several sub-frames until GrDeviceEndFrame.
u32 GrDeviceCloseSubFrame(CGrDevice* dev) {
    const u32 result = GrDeviceFlushQueuesInt(dev);
    GrModules().modelQueueRelease(dev->m_id);
    GrModules().lightResetSlots();
    dev->m_inSubFrame = false;
    return result;
}

// Returns null when the flush of the create command fails. Interface 0 asks for
// GrDeviceSelectInterface's choice. A source lends its metrics, mode and title, but not its haze
// or constants.
HGrDevice GrDeviceCreate(u32 interfaceId, u32 adapter, HGrDevice source) {
    ASSERT(PropIsInteractive());
    CGrDevice* dev = new CGrDevice;
    dev->IncRef();
    dev->m_interfaceId = interfaceId ? interfaceId : GrDeviceSelectInterface();
    if (source) {
        const CGrDevice* src = FromHandle(source);
        ASSERT(!dev->m_title);
        std::memcpy(dev->m_metrics, src->m_metrics, sizeof dev->m_metrics);
        std::memcpy(dev->m_modeMask, src->m_modeMask, sizeof dev->m_modeMask);
        dev->m_mode = src->m_mode;
        if (src->m_title) {
            const size_t n = std::strlen(src->m_title) + 1;
            dev->m_title = new char[n];
            std::memcpy(dev->m_title, src->m_title, n);
        }
    }
    // Set before the context is created; if that fails, the destructor run through DecRef takes it
    // back.
    if (!s_devices.defaultDevice)
        s_devices.defaultDevice = dev;
    CGrCommand* cmd = Queue2(dev, DDI_CMD_CREATE_CONTEXT, DDI_SIZE_CREATE_CONTEXT);
    GrCommandPut(cmd, 8, adapter);
    GrCommandPutPtr(cmd, 12, GrDeviceGetCallbacks());
    if (!GrDeviceFlushQueuesInt(dev)) {
        dev->DecRef();
        return nullptr;
    }
    HGrDevice handle = HandleCreateAs<HGrDevice>(dev, "HGrDevice", GR_DEVICE_KEY);
    dev->DecRef();  // the handle holds it now
    return handle;
}

void GrDeviceDestroy(HGrDevice device) {
    HandleClose(device);
}

// For use outside a sub-frame. True also when nothing was pending, in which case the back end is
// not asked.
bool GrDeviceValidate(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    if (!dev->m_pending)
        return true;
    return ApplyUpdates(dev) != 0;
}

// Takes no reference, and the handle goes through FromHandle, so null does not stand for the
// current default here.
void GrDeviceSetDefault(HGrDevice device) {
    s_devices.defaultDevice = FromHandle(device);
}

bool GrDeviceExists() {
    return s_devices.defaultDevice != nullptr;
}

i32 GrDeviceGetDefaultId() {
    return s_devices.defaultDevice ? (i32)s_devices.defaultDevice->m_id : -1;
}

u32 GrDeviceGetId(HGrDevice device) {
    return GrDeviceLookup(device)->m_id;
}

u32 IGrDeviceGetCount() {
    return s_devices.liveCount;
}

u32 GrDeviceGetInterface(HGrDevice device) {
    return GrDeviceLookup(device)->m_interfaceId;
}

u32 GrDeviceGetResetCount(HGrDevice device) {
    return GrDeviceLookup(device)->m_resetCount;
}

u32 GrDeviceGetDebugMode(HGrDevice device) {
    return GrDeviceLookup(device)->m_debugMode;
}

u32 GrDeviceGetStatus(HGrDevice device) {
    return GrDeviceLookup(device)->m_status;
}

bool GrDeviceGetAdapterInfo(u32 interfaceId, u32 adapter, u32 nameChars, char16_t* name, u32* flags,
                            u32* videoMemory) {
    const bool withName = name && nameChars;
    if (withName)
        std::memset(name, 0, nameChars * sizeof(char16_t));
    if (flags)
        *flags = 0;
    if (videoMemory)
        *videoMemory = 0;
    // The record lives on the stack and goes straight to the back end, past the queues, so no
    // device is needed. The results are zeroed above in case the call writes nothing, and name,
    // flags and videoMemory may each be null.
    u8 rec[DDI_SIZE_ADAPTER_INFO];
    CGrCommand* cmd = reinterpret_cast<CGrCommand*>(rec);
    GrCommandPut(cmd, 0, DDI_SIZE_ADAPTER_INFO);
    GrCommandPut(cmd, 4, DDI_CMD_ADAPTER_INFO);
    GrCommandPut(cmd, 8, adapter);
    GrCommandPut(cmd, 12, withName ? nameChars : 0);
    GrCommandPutPtr(cmd, 16, withName ? name : nullptr);
    GrCommandPutPtr(cmd, 24, flags);
    GrCommandPutPtr(cmd, 32, videoMemory);
    return GrDeviceDirect(interfaceId, 0, rec, sizeof rec) == DDI_OK;
}

void GrDeviceQueryAdapter(u32, u32, u32, void*, u32* caps, u64* videoMemory) {
    u32 flags = 0, memory = 0;
    GrDeviceGetAdapterInfo(GrDeviceSelectInterface(), 0, 0, nullptr, &flags, &memory);
    *caps = flags;
    *videoMemory = memory;
}

bool GrDeviceGetAdapterMode(u32 interfaceId, u32 adapter, u32 modeIndex, u32* width, u32* height, u32* colorBits,
                            u32* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    u8 rec[DDI_SIZE_ADAPTER_MODE];
    CGrCommand* cmd = reinterpret_cast<CGrCommand*>(rec);
    GrCommandPut(cmd, 0, DDI_SIZE_ADAPTER_MODE);
    GrCommandPut(cmd, 4, DDI_CMD_ADAPTER_MODE);
    GrCommandPut(cmd, 8, adapter);
    GrCommandPut(cmd, 12, modeIndex);
    GrCommandPutPtr(cmd, 16, width);
    GrCommandPutPtr(cmd, 24, height);
    GrCommandPutPtr(cmd, 32, colorBits);
    GrCommandPutPtr(cmd, 40, refreshRate);
    return GrDeviceDirect(interfaceId, 0, rec, sizeof rec) == DDI_OK;
}

void GrDeviceClear(HGrDevice device, u32 flags, const u32* color) {
    CGrDevice* dev = GrDeviceLookup(device);
    GrDeviceOpenSubFrame(dev);
    u32 overlay = 0;
    // A debug overlay can add a clear flag here, so this must come before the flags are written to
    // the record. A null color clears with 0.
    GrDebugMarkClear(dev->m_debug, &flags, &overlay);
    CGrCommand* cmd = Queue2(dev, DDI_CMD_CLEAR, 16);
    GrCommandPut(cmd, 8, flags);
    GrCommandPut(cmd, 12, color ? *color : 0);
}

u32 GrDeviceFlush(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    GrDeviceOpenSubFrame(dev);
    return GrDeviceCloseSubFrame(dev);
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    // Pending updates go out before the present command even in a frame without drawing, and
    // opening also sets m_inFrame for the assertion.
    GrDeviceOpenSubFrame(dev);
    ASSERTMSG(dev->InFrame(), "InFrame()");
    if (dev->m_frameGraph)
        FeedFrameGraph(dev);
    CGrCommand* cmd = Queue2(dev, DDI_CMD_PRESENT, 12);
    // The flag is copied and cleared before the flush, so a reset reported by GrDdiNotifyReset
    // during it counts for the next present.
    GrCommandPut(cmd, 8, dev->m_resetSincePresent);
    dev->m_resetSincePresent = 0;
    GrDeviceCloseSubFrame(dev);
    dev->m_inFrame = false;
    GrModules().fontEndFrame();
    GrModules().lightEndFrame();
    GrPerfEndFrame();
    GrModules().textureResetFrameBudget();
    GrMaterialPollFiles();
    GrModules().textureEndFrame();
    GrModules().textureCubeEndFrame();
    GrModules().fontColorCacheAge(0);
}

bool GrDeviceInFrame(HGrDevice device) {
    return GrDeviceLookup(device)->InFrame();
}

bool GrDeviceInSubFrame(HGrDevice device) {
    return GrDeviceLookup(device)->InSubFrame();
}

// The texture's data id (DDI_INVALID_ID for none) for an operation that needs the back end's
// state up to date: a texture may not be given inside a sub-frame; updates are applied and
// the queues flushed.
static u32 PrepareTextureSwitch(CGrDevice* dev, const void* texture) {
    u32 dataId = DDI_INVALID_ID;
    if (texture) {
        dataId = GrModules().textureGetDataId(texture);
        ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    }
    ApplyUpdates(dev);
    // ApplyUpdates flushes only when something is pending, so the queues are flushed here in any
    // case.
    GrDeviceFlushQueuesInt(dev);
    return dataId;
}

void GrDeviceSetRenderTarget(HGrDevice device, const void* texture, bool useDepthBuffer) {
    ASSERT(texture || useDepthBuffer);
    CGrDevice* dev = GrDeviceLookup(device);
    const u32 dataId = PrepareTextureSwitch(dev, texture);
    dev->m_renderTarget = texture;
    GrModules().lightResetSlots();
    CGrCommand* cmd = Queue2(dev, DDI_CMD_RENDER_TARGET, 16);
    GrCommandPut(cmd, 8, dataId);
    GrCommandPut(cmd, 12, useDepthBuffer ? 1 : 0);
    // With a texture the sub-frame stays open for drawing into it and has to be closed, for
    // instance by GrDeviceFlush, before another texture is set. Returning to no texture closes it
    // at once.
    GrDeviceOpenSubFrame(dev);
    if (!texture)
        GrDeviceCloseSubFrame(dev);
}

u32 GrDeviceCopyToTexture(HGrDevice device, const void* texture) {
    ASSERT(texture);
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    CGrCommand* cmd = Queue2(dev, DDI_CMD_COPY_TO_TEXTURE, 12);
    GrCommandPut(cmd, 8, GrModules().textureGetDataId(texture));
    return GrDeviceFlushQueuesInt(dev);
}

void GrDeviceSetViewport(HGrDevice device, const float v[4]) {
    ASSERTMSG(v[0] >= 0, "viewport.x0 >= 0");
    ASSERTMSG(v[1] >= 0, "viewport.y0 >= 0");
    ASSERTMSG(v[2] >= v[0], "viewport.x1 >= viewport.x0");
    ASSERTMSG(v[3] >= v[1], "viewport.y1 >= viewport.y0");
    ASSERTMSG(v[2] <= 1, "viewport.x1 <= 1");
    ASSERTMSG(v[3] <= 1, "viewport.y1 <= 1");
    CGrDevice* dev = GrDeviceLookup(device);
    CGrCommand* cmd = Queue2(dev, DDI_CMD_VIEWPORT, 28);
    for (u32 i = 0; i < 4; ++i)
        GrCommandPutF(cmd, 8 + 4 * i, v[i]);
    GrCommandPut(cmd, 24, InFrameFlag(dev));
    // Outside a frame the viewport also joins the pending word, which goes out when the next
    // sub-frame opens.
    if (!dev->InFrame())
        dev->m_pending |= GR_PENDING_VIEWPORT;
}

void GrDeviceSetClipPlanes(HGrDevice device, u32 count, const float (*planes)[4]) {
    CGrDevice* dev = GrDeviceLookup(device);
    // 16 header bytes and 16 per plane: two planes take 48, and component 2 of plane 1 sits at 16
    // + 16 + 8 = 40. A count of 0 sends the header alone.
    CGrCommand* cmd = Queue2(dev, DDI_CMD_CLIP_PLANES, 16 + 16 * count);
    GrCommandPut(cmd, 8, InFrameFlag(dev));
    GrCommandPut(cmd, 12, count);
    for (u32 i = 0; i < count; ++i)
        for (u32 k = 0; k < 4; ++k)
            GrCommandPutF(cmd, 16 + 16 * i + 4 * k, planes[i][k]);
    if (!dev->InFrame())
        dev->m_pending |= GR_PENDING_CLIP_PLANES;
}

void GrDeviceSetHaze(HGrDevice device, const u32* color, float start, float end) {
    CGrDevice* dev = GrDeviceLookup(device);
    // Changes the top entry in place, leaving its range values and the entries below it alone.
    GrHaze* top = dev->m_haze.Top();
    top->color = *color;
    top->start = start;
    top->end = end;
    QueueHaze(dev, *top, InFrameFlag(dev));
    if (!dev->InFrame())
        dev->m_pending |= GR_PENDING_HAZE;
}

void GrDeviceSetHazeRange(HGrDevice device, float low, float high) {
    CGrDevice* dev = GrDeviceLookup(device);
    GrHaze* top = dev->m_haze.Top();
    top->rangeLow = low;
    top->rangeHigh = high;
    QueueHazeRange(dev, *top, InFrameFlag(dev));
    if (!dev->InFrame())
        dev->m_pending |= GR_PENDING_HAZE;
}

void GrDevicePushHaze(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    // Copied out first, since Add may move the storage that Top points into. Nothing is queued, as
    // the current haze stays the same.
    const GrHaze top = *dev->m_haze.Top();
    dev->m_haze.Add(top);
}

void GrDevicePopHaze(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(dev->m_haze.Count() > 1, "m_haze.Count() > 1");
    dev->m_haze.Truncate(dev->m_haze.Count() - 1);
    const GrHaze top = *dev->m_haze.Top();
    const u32 flag = InFrameFlag(dev);
    // The haze and its range travel in separate commands, so both are sent to restore the entry
    // below.
    QueueHaze(dev, top, flag);
    QueueHazeRange(dev, top, flag);
    if (!dev->InFrame())
        dev->m_pending |= GR_PENDING_HAZE;
}

void GrDeviceSetConstant(HGrDevice device, u32 constantId, const float value[4]) {
    CGrDevice* dev = GrDeviceLookup(device);
    TArray<float>& c = dev->m_constants;
    // Grows the array to reach the id and zeroes the gap: with 4 floats held, id 2 makes it 12 and
    // clears 4 to 11 before 8 to 11 are written. No command is queued; the back end reads
    // constants through callback slot 2.
    if (c.Count() < (constantId + 1) * 4) {
        const u32 old = c.Count();
        c.SetCount((constantId + 1) * 4);
        std::memset(c.Ptr() + old, 0, (c.Count() - old) * sizeof(float));
    }
    std::memcpy(c.Ptr() + constantId * 4, value, 4 * sizeof(float));
}

void GrDeviceSetMetric(HGrDevice device, u32 mode, u32 metric, u32 value) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // These two cannot be set from here; GrDdiSetModeMetric does accept them.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    GrDeviceStoreMetric(GrDeviceLookup(device), mode, metric, value, true);
}

u32 GrDeviceGetModeMetric(HGrDevice device, u32 mode, u32 metric) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    CGrDevice* dev = GrDeviceLookup(device);
    // Outside a frame pending updates are applied first, so that metrics the back end reports are
    // included; within one the stored value is returned as it is. An unset metric reads as 0.
    if (!dev->InFrame())
        ApplyUpdates(dev);
    return (dev->m_modeMask[mode] >> metric) & 1 ? dev->m_metrics[mode][metric] : 0;
}

u32 GrDeviceGetMetric(HGrDevice device, u32 metric) {
    ASSERT(metric < GR_METRICS);
    CGrDevice* dev = GrDeviceLookup(device);
    if (!dev->InFrame())
        ApplyUpdates(dev);
    // Read after the update, because the back end can change the mode through GrDdiSetMode.
    const u32 mode = dev->m_mode;
    if (mode >= GR_MODES)
        return 0;
    return (dev->m_modeMask[mode] >> metric) & 1 ? dev->m_metrics[mode][metric] : 0;
}

u32 GrDeviceGetMode(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    if (!dev->InFrame())
        ApplyUpdates(dev);
    return dev->m_mode;
}

void GrDeviceSetMode(HGrDevice device, u32 mode) {
    ASSERT(mode < GR_MODES);
    CGrDevice* dev = GrDeviceLookup(device);
    // Only recorded here; the new mode reaches the back end with a later update. All bits are
    // raised because each mode has its own metrics.
    if (mode != dev->m_mode) {
        dev->m_mode = mode;
        dev->m_pending = GR_PENDING_ALL;
    }
}

// Reads the stored level by device id and applies no updates, unlike GrDeviceGetMetric; without a
// usable mode or value it answers 3.
u32 GrDeviceGetShaderLevel(u32 deviceId) {
    const CGrDevice* dev = GrDeviceLookupId(deviceId);
    const u32 mode = dev->m_mode;
    if (mode < GR_MODES && (dev->m_modeMask[mode] >> GR_METRIC_SHADER_LEVEL) & 1)
        return dev->m_metrics[mode][GR_METRIC_SHADER_LEVEL];
    return 3;
}

u32 GrDeviceGetPending(HGrDevice device) {
    return GrDeviceLookup(device)->m_pending;
}

void GrDeviceSetTitle(HGrDevice device, const char16_t* title) {
    ASSERT(title);
    CGrDevice* dev = GrDeviceLookup(device);
    // The extra byte is for the terminator. The text is kept narrow because GrDdiGetTitle hands it
    // out as it is.
    const u32 bytes = OsStrNarrowLength(title) + 1;
    char* text = new char[bytes];
    OsStrToNarrow(text, title, bytes);
    delete[] dev->m_title;
    dev->m_title = text;
    dev->m_pending |= GR_PENDING_TITLE;
}

void* GrDeviceGetWindow(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    ApplyUpdates(dev);
    void* window = nullptr;
    CGrCommand* cmd = Queue2(dev, DDI_CMD_GET_WINDOW, DDI_SIZE_GET_WINDOW);
    // The record holds the address of a local, so the flush must finish before the function
    // returns; null is returned if nothing was written.
    GrCommandPutPtr(cmd, 8, &window);
    GrDeviceFlushQueuesInt(dev);
    return window;
}

i32 GrDeviceSetCursor(HGrDevice device, const void* texture, const i32 hotspot[2]) {
    CGrDevice* dev = GrDeviceLookup(device);
    const u32 dataId = PrepareTextureSwitch(dev, texture);
    dev->m_cursorTexture = texture;
    // Unlike the render target, no sub-frame is opened and the command waits for a later flush.
    // Negative hotspots keep their bits in the cast, and DDI_INVALID_ID is returned for no
    // texture.
    CGrCommand* cmd = Queue2(dev, DDI_CMD_CURSOR, 20);
    GrCommandPut(cmd, 8, dataId);
    GrCommandPut(cmd, 12, (u32)hotspot[0]);
    GrCommandPut(cmd, 16, (u32)hotspot[1]);
    return (i32)dataId;
}

u32 GrDeviceImeCommand(HGrDevice device, u32 command, u32 value, u32 extra) {
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    CGrCommand* cmd = Queue2(dev, DDI_CMD_IME, 20);
    GrCommandPut(cmd, 8, command);
    GrCommandPut(cmd, 12, value);
    GrCommandPut(cmd, 16, extra);
    return GrDeviceFlushQueuesInt(dev);
}

void GrDeviceDisableCaps(HGrDevice device, u32 mask) {
    CGrDevice* dev = GrDeviceLookup(device);
    CGrCommand* cmd = Queue2(dev, DDI_CMD_DISABLE_CAPS, 12);
    GrCommandPut(cmd, 8, mask);
    GrDeviceFlushQueuesInt(dev);
}

void GrDeviceReset(HGrDevice device) {
    CGrDevice* dev = GrDeviceLookup(device);
    // The reset bypasses the queues, so queued commands are flushed first to keep the order. The
    // record is just its size, 8, and the type; the result is kept as the device status.
    GrDeviceFlushQueuesInt(dev);
    u32 rec[2] = {8, DDI_CMD_RESET};
    dev->m_status = GrDeviceDirect(dev->m_interfaceId, dev->m_id, rec, sizeof rec);
    ++dev->m_resetCount;
}

void GrDeviceTouchTextures(HGrDevice device, u32 count, const void* const* textures) {
    if (!count)
        return;
    CGrDevice* dev = GrDeviceLookup(device);
    TArray<u32> ids;
    ids.SetCount(count);
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(textures[i], "texturePtr");
        ids[i] = GrModules().textureGetDataId(textures[i]);
    }
    GrIdTouch(dev->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0);
    GrDeviceFlushQueuesInt(dev);
}

void GrDeviceSetDebugMode(HGrDevice device, u32 mode) {
    ASSERTMSG(mode < GR_DEBUGS, "debugMode < GR_DEBUGS");
    CGrDevice* dev = GrDeviceLookup(device);
    // The old overlay is released before the new one is made; having none is accepted.
    GrDebugRelease(dev->m_debug);
    dev->m_debug = GrDebugCreate(mode, device);
    dev->m_debugMode = mode;
}

u32 GrDeviceValidateMaterial(HGrDevice device, const void* material) {
    CGrDevice* dev = GrDeviceLookup(device);
    ASSERTMSG(material, "materialPtr");
    ASSERTMSG(!dev->InSubFrame(), "!devicePtr->InSubFrame()");
    CGrMaterial* record = GrMaterialFromHandle(material);
    // The material must be built first, as the command needs its shader id; a failed build returns
    // 0 without queuing anything.
    if (!GrMaterialBuildAndCheck(record))
        return 0;
    GrMaterialInfo info;
    GrMaterialGetInfo(record, &info);
    CGrCommand* cmd = Queue2(dev, DDI_CMD_VALIDATE_SHADER, 12);
    GrCommandPut(cmd, 8, info.shaderId);
    return GrDeviceFlushQueuesInt(dev);
}

// Command queues and the back-end interfaces.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrModules.h"

namespace {

constexpr u32 ADAPTER_REFERENCE_RASTERISER = 0x40000;
// The stub is tried first, so GR_INTERFACE_D3D9 is probed only after the stub has refused or
// reported a reference rasteriser.
constexpr u32 INTERFACE_PREFERENCE[2] = {GR_INTERFACE_STUB, GR_INTERFACE_D3D9};

struct GrInterfaces {
    // Indexed by interface id. A slot without an entry is legal: RunEntry answers DDI_NO_DIRECT3D
    // for it until GrDeviceSetInterfaceEntry fills it.
    GrDdiEntryProc entry[GR_INTERFACES] = {nullptr, nullptr, GrStubDdiEntry};
    // 0 means that no choice has been made yet; it cannot clash with a real interface, because
    // GrDeviceSetInterfaceEntry refuses id 0.
    u32 chosen = 0;
    GrAllocObserver observer = nullptr;
};

constinit GrInterfaces s_interfaces;

GrDdiEntryProc Entry(u32 interfaceId) {
    if (interfaceId != GR_INTERFACE_D3D9 && interfaceId != GR_INTERFACE_STUB)
        ASSERT_SWITCH(interfaceId);
    return s_interfaces.entry[interfaceId];
}

// Runs records on an interface; an interface without an entry has no Direct3D.
u32 RunEntry(u32 interfaceId, u32 deviceId, u32 bytes, const void* records) {
    GrDdiEntryProc entry = Entry(interfaceId);
    return entry ? entry(deviceId, bytes, records) : DDI_NO_DIRECT3D;
}

}  // namespace

void GrDeviceSetInterfaceEntry(u32 interfaceId, GrDdiEntryProc entry) {
    ASSERT(interfaceId && interfaceId < GR_INTERFACES);
    s_interfaces.entry[interfaceId] = entry;
}

GrDdiEntryProc GrDeviceGetInterfaceEntry(u32 interfaceId) {
    return Entry(interfaceId);
}

// Only the cached choice is dropped. Entries and observer stay, and queue flushes keep going to
// the interface stored in each device.
void GrDeviceResetInterfaceChoice() {
    s_interfaces.chosen = 0;
}

u32 GrDeviceDirect(u32 interfaceId, u32 deviceId, const void* record, u32 bytes) {
    return RunEntry(interfaceId, deviceId, bytes, record);
}

// Probes each preferred interface with an adapter-info record and caches the first that answers
// DDI_OK without the reference-rasteriser flag. When none qualifies, GR_INTERFACE_D3D9 is returned
// and cached as well, so a result here does not prove that the interface works.
u32 GrDeviceSelectInterface() {
    if (s_interfaces.chosen)
        return s_interfaces.chosen;
    u32 chosen = GR_INTERFACE_D3D9;
    for (u32 id : INTERFACE_PREFERENCE) {
        u32 flags = 0;
        u8 rec[DDI_SIZE_ADAPTER_INFO] = {};
        CGrCommand* cmd = reinterpret_cast<CGrCommand*>(rec);
        GrCommandPut(cmd, 0, DDI_SIZE_ADAPTER_INFO);
        GrCommandPut(cmd, 4, DDI_CMD_ADAPTER_INFO);
        GrCommandPut(cmd, 8, 0);
        GrCommandPut(cmd, 12, 0);
        GrCommandPutPtr(cmd, 16, nullptr);
        GrCommandPutPtr(cmd, 24, &flags);
        GrCommandPutPtr(cmd, 32, nullptr);
        if (RunEntry(id, 0, sizeof rec, rec) == DDI_OK && !(flags & ADAPTER_REFERENCE_RASTERISER)) {
            chosen = id;
            break;
        }
    }
    s_interfaces.chosen = chosen;
    return chosen;
}

CGrCommand* GrDeviceAlloc(CGrDevice* dev, u32 queue, u32 bytes) {
    ASSERTMSG(queue < GR_QUEUES, "type < GR_QUEUES");
    // The smallest record is its size word at offset 0 and its command word at offset 4.
    ASSERT(bytes >= 8 && !(bytes & 3));
    // The back end is reading the queue being flushed, so growing it now could move the bytes
    // under it. Between flushes m_queueFlushing is GR_QUEUES, which no valid queue equals.
    if (queue == dev->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    // The observer is told the queue that really takes the record, after the redirect above.
    if (s_interfaces.observer)
        s_interfaces.observer(dev->m_id, queue, bytes);
    TArray<u8>& q = dev->m_queue[queue];
    const u32 at = q.Count();
    q.SetCount(at + bytes);
    CGrCommand* cmd = reinterpret_cast<CGrCommand*>(q.Ptr() + at);
    GrCommandPut(cmd, 0, bytes);
    return cmd;
}

CGrCommand* GrDeviceAllocCommand(HGrDevice device, u32 queue, u32 bytes) {
    return GrDeviceAlloc(GrDeviceLookup(device), queue, bytes);
}

CGrCommand* GrDeviceIdAllocCommand(u32 deviceId, u32 queue, u32 bytes) {
    ASSERTMSG(queue < GR_QUEUES, "type < GR_QUEUES");
    return GrDeviceAlloc(GrDeviceLookupId(deviceId), queue, bytes);
}

// Runs the queues in ascending order, each as one block of records. Records that callbacks write
// while the last queue runs wrap to queue 0, which has already been passed, and wait for the next
// flush.
u32 GrDeviceFlushQueuesInt(CGrDevice* dev) {
    // A flush must not start from inside another one on the same device.
    ASSERTMSG(dev->m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
    GrIdFlushTouches(dev->m_id);
    GrModules().textureFlushUpdates();
    u32 result = 1;
    for (u32 q = 0; q < GR_QUEUES; ++q) {
        dev->m_queueFlushing = q;
        TArray<u8>& queue = dev->m_queue[q];
        if (!queue.Count())
            continue;
        // Records that callbacks write meanwhile go to the next queue, never into this one.
        const u32 status = RunEntry(dev->m_interfaceId, dev->m_id, queue.Count(), queue.Ptr());
        dev->m_status = status;
        // Emptied only after the run, since the entry reads straight from the queue's memory, and
        // emptied after a failure too, so that no record is run twice.
        queue.Truncate(0);
        result = status == DDI_OK ? 1 : 0;
    }
    dev->m_queueFlushing = GR_QUEUES;
    GrIdClearTouches(dev->m_id);
    return result;
}

u32 GrDeviceFlushQueues(HGrDevice device) {
    return GrDeviceFlushQueuesInt(GrDeviceLookup(device));
}

u32 GrDeviceIdGetFlushingQueue(u32 deviceId) {
    return GrDeviceLookupId(deviceId)->m_queueFlushing;
}

// The pointer leads into the live queue, so use it before more records are allocated or the queue
// is flushed.
const u8* GrDeviceGetQueueBytes(HGrDevice device, u32 queue, u32* bytes) {
    ASSERT(queue < GR_QUEUES);
    const TArray<u8>& q = GrDeviceLookup(device)->m_queue[queue];
    *bytes = q.Count();
    return q.Ptr();
}

void GrDeviceSetAllocObserver(GrAllocObserver observer) {
    s_interfaces.observer = observer;
}

/*
 * Answers the device's calls into the graphics modules from one shared block of settings. The
 * setters fill that block, and the query and queue functions read it at each call, so a change
 * takes effect from the next call on. Where a callback is set the call is forwarded unchanged;
 * otherwise a fixed neutral result is given. The frame and reset hooks do nothing.
 */
#include "Engine/Gr/GrStandIn.h"

#include "Engine/Gr/GrId.h"

namespace {

struct GrStandIns {
    GrLightSelectProc lightSelect = nullptr;
    u32 ambient = 0;
    GrTextureDataIdProc textureDataId = nullptr;
    GrModelQueueProc modelQueue = nullptr;
    u32 adapterCaps = 0;
    u64 adapterMemory = 0;
};

// Initialised at compile time, so it is ready even for calls made during static initialisation.
constinit GrStandIns s_standIns;

}  // namespace

bool GrLightSelect(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound, bool omni,
                   u32* lightMask, u32* usedMask) {
    // Without a callback only lightMask is written; usedMask keeps the caller's value.
    if (s_standIns.lightSelect)
        return s_standIns.lightSelect(deviceId, zone, extraZone, bound, omni, lightMask, usedMask);
    *lightMask = 0;
    return true;
}

u32 GrLightGetAmbient() {
    return s_standIns.ambient;
}

void GrLightResetSlots() {}
void GrLightResetUsed() {}
void GrLightEndFrame() {}

u32 GrTextureGetDataId(const void* texture) {
    return s_standIns.textureDataId ? s_standIns.textureDataId(texture) : DDI_INVALID_ID;
}

void GrTextureFlushUpdates() {}
void GrTextureResetFrameBudget() {}
void GrTextureEndFrame() {}
void GrTextureCubeEndFrame() {}
void GrFontEndFrame() {}
void FntColorCacheAge(u32) {}
void GrMaterialPollFiles() {}

// The id is set to 0 even though the call reports failure.
bool GrMaterialBuildAndCheck(const void*, u32* shaderId) {
    *shaderId = 0;
    return false;
}

void GrModelQueueRelease(u32) {}

void GrModelQueueForRender(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags, GrSortLists& lists) {
    if (s_standIns.modelQueue)
        s_standIns.modelQueue(deviceId, model, groupMask, renderFlags, lists);
}

// Passing null brings back the neutral answer.
void GrStandInSetLightSelect(GrLightSelectProc proc) {
    s_standIns.lightSelect = proc;
}
void GrStandInSetAmbient(u32 ambient) {
    s_standIns.ambient = ambient;
}
void GrStandInSetTextureDataId(GrTextureDataIdProc proc) {
    s_standIns.textureDataId = proc;
}
void GrStandInSetModelQueue(GrModelQueueProc proc) {
    s_standIns.modelQueue = proc;
}
void GrStandInSetAdapter(u32 caps, u64 videoMemory) {
    s_standIns.adapterCaps = caps;
    s_standIns.adapterMemory = videoMemory;
}

void GrDeviceQueryAdapter(u32, u32, u32, void*, u32* caps, u64* videoMemory) {
    *caps = s_standIns.adapterCaps;
    *videoMemory = s_standIns.adapterMemory;
}

// The callback table through which the back end reads the renderer's objects by id, and the
// device's own callbacks (slots 2 to 9).
#include <cstring>
#include <utility>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrView.h"

namespace {


void DdiNull() {}

// The slot of a module not built yet: a back end that calls it would pass arguments the empty
// procedure does not take, so it stops the program naming the slot.
template <u32 Slot>
void DdiUnbuilt() {
    char text[64];
    StrPrintfA(text, sizeof text, "graphics callback slot %u has no module yet", Slot);
    ErrAssert(text, __FILE__, __LINE__);
}

// One DdiUnbuilt instance per index gives each slot a procedure of its own that knows its number.
template <u32... Slots>
void FillUnbuilt(GrDdiCallbacks* t, std::integer_sequence<u32, Slots...>) {
    ((t->slot[Slots] = DdiUnbuilt<Slots>), ...);
}

// Four floats make one constant, so 12 stored floats report a count of 3. The pointer leads into
// the device's own array, which GrDeviceSetConstant can grow.
void GrDdiGetConstants(u32 deviceId, u32* count, const float** values) {
    const CGrDevice* dev = GrDeviceLookupId(deviceId);
    *count = dev->m_constants.Count() / 4;
    *values = dev->m_constants.Ptr();
}

// Works on the current mode. Returns 0 and leaves value alone when the metric has not been set
// there, so a stored 0 and an unset metric can be told apart.
u32 GrDdiGetMetric(u32 deviceId, u32 metric, u32* value) {
    const CGrDevice* dev = GrDeviceLookupId(deviceId);
    ASSERT(metric < GR_METRICS);
    const u32 mode = dev->m_mode;
    ASSERT(mode < GR_MODES);
    if (!((dev->m_modeMask[mode] >> metric) & 1))
        return 0;
    *value = dev->m_metrics[mode][metric];
    return 1;
}

// Returns 0, with mode untouched, while the device's mode is out of range.
u32 GrDdiGetMode(u32 deviceId, u32* mode) {
    const CGrDevice* dev = GrDeviceLookupId(deviceId);
    if (dev->m_mode >= GR_MODES)
        return 0;
    *mode = dev->m_mode;
    return 1;
}

void* GrDdiGetParentWindow(u32 deviceId) {
    return GrDeviceLookupId(deviceId)->m_parentWindow;
}

const char* GrDdiGetTitle(u32 deviceId) {
    const CGrDevice* dev = GrDeviceLookupId(deviceId);
    return dev->m_title ? dev->m_title : "Untitled";
}

// A mark of 0 stores the value without making it pending, so that a metric can be reported without
// being sent back; a non-zero mark adds the metric's pending bits if the mode is the current one.
void GrDdiSetModeMetric(u32 deviceId, u32 mode, u32 metric, u32 value, u32 mark) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    GrDeviceStoreMetric(GrDeviceLookupId(deviceId), mode, metric, value, mark != 0);
}

// Setting the mode already in use changes nothing, even with mark set. A new mode with mark makes
// the full state pending, since each mode has its own metrics.
void GrDdiSetMode(u32 deviceId, u32 mode, u32 mark) {
    CGrDevice* dev = GrDeviceLookupId(deviceId);
    ASSERT(mode < GR_MODES);
    if (mode == dev->m_mode)
        return;
    dev->m_mode = mode;
    if (mark)
        dev->m_pending = GR_PENDING_ALL;
}

// The flag travels with the next present command and is cleared by GrDeviceEndFrame, while the
// count keeps rising.
void GrDdiNotifyReset(u32 deviceId) {
    CGrDevice* dev = GrDeviceLookupId(deviceId);
    ++dev->m_resetCount;
    dev->m_resetSincePresent = 1;
}

// Erases the signature so that procedures of different types share one table. The caller must cast
// a slot back to the exact type before calling it; a changed signature here is not noticed by the
// compiler.
template <class F>
GrDdiProc P(F* f) {
    return reinterpret_cast<GrDdiProc>(f);
}

// Slot 1 is empty by design; the slots of modules not built yet stop the program until their
// modules fill them.
GrDdiCallbacks MakeTable() {
    GrDdiCallbacks t;
    // The filling must come first: run after the assignments, it would overwrite the real
    // procedures.
    FillUnbuilt(&t, std::make_integer_sequence<u32, GR_DDI_CALLBACKS>{});
    t.slot[1] = DdiNull;
    t.slot[GR_DDI_SLOT_MATERIAL_COLLAGE] = P(GrMaterialGetCollage);
    t.slot[2] = P(GrDdiGetConstants);
    t.slot[3] = P(GrDdiGetMetric);
    t.slot[4] = P(GrDdiGetMode);
    t.slot[5] = P(GrDdiGetParentWindow);
    t.slot[6] = P(GrDdiGetTitle);
    t.slot[7] = P(GrDdiSetModeMetric);
    t.slot[8] = P(GrDdiSetMode);
    t.slot[9] = P(GrDdiNotifyReset);
    t.slot[10] = P(GrDynGetFormat);
    t.slot[11] = P(DdiDynamicGetIndexCount);
    t.slot[12] = P(DdiDynamicGetVertexCount);
    t.slot[13] = P(DdiDynamicOutputVertices);
    t.slot[14] = P(DdiFvfComputeDepths);
    t.slot[15] = P(DdiFvfConvert);
    t.slot[16] = P(GrGeosetGetIndices);
    t.slot[17] = P(GrGeosetGetVertices);
    t.slot[18] = P(DdiIdTrack);
    t.slot[19] = P(GrModelGetTagById);
    t.slot[20] = P(GrPerfAddCounter);
    t.slot[21] = P(GrPerfGraphDescribe);
    t.slot[22] = P(GrPerfGraphSetToggles);
    t.slot[GR_DDI_SLOT_MATERIAL_PASS_STAGES] = P(GrMaterialGetPassStages);
    t.slot[24] = P(GrMatConstGetEx);
    t.slot[25] = P(GrMatConstGetName);
    t.slot[GR_DDI_SLOT_MATERIAL_SHADER_DATA] = P(GrMaterialGetShaderData);
    t.slot[GR_DDI_SLOT_MATERIAL_PIXEL_PROGRAM] = P(GrMaterialProgramGetData);
    t.slot[GR_DDI_SLOT_MATERIAL_VERTEX_PROGRAM] = P(GrMaterialVertexProgramGetData);
    t.slot[GR_DDI_SLOT_MATERIAL_IS_BINARY] = P(GrMaterialShaderIsBinary);
    t.slot[30] = P(DdiTextureReleaseBits);
    t.slot[31] = P(DdiTextureBlt);
    t.slot[32] = P(DdiTextureBltRect);
    t.slot[33] = P(DdiTextureCubeBlt);
    t.slot[34] = P(DdiTextureGetInfo);
    t.slot[35] = P(DdiTextureGetFormat);
    t.slot[36] = P(DdiTextureGetType);
    t.slot[37] = P(DdiTextureIsValid);
    t.slot[38] = P(GrViewGetDeviceMatrices);
    t.slot[39] = P(GrModelGetDepthRows);
    t.slot[40] = P(GrModelGetTransforms);
    t.slot[41] = P(GrModelGetDeviceTransforms);
    t.slot[42] = P(GrModelGetTextureTransforms2x2);
    t.slot[43] = P(GrModelGetDeviceTextureTransforms);
    return t;
}

}  // namespace

const GrDdiCallbacks* GrDeviceGetCallbacks() {
    // Built on the first call and kept for the rest of the program, so the address sent in the
    // create-context command stays valid.
    static const GrDdiCallbacks s_table = MakeTable();
    return &s_table;
}

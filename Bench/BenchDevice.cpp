/*
 * Runs the engine's drawing path with its output thrown away: a stub takes the place of the
 * Direct3D 9 entry, a device is made on it, and the frame system is pointed at that device.
 * BenchFrames holds its BenchNullDevice as a member, so the device goes only after the body of the
 * BenchFrames destructor has taken the frames down. The entry and the default device are global
 * settings.
 */
#include "Bench/BenchDevice.h"

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Main/MainWire.h"

namespace {

u32 DiscardEntry(u32, u32, const void*) {
    return 0;
}

}  // namespace

BenchNullDevice::BenchNullDevice(u32 flags) : m_flags(flags) {
    if (flags & OWN_CONTEXT) {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
    }
    m_entry = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
    // Swapped before GrDeviceCreate, so that the device comes up with the discarding entry in
    // place; m_entry keeps the old one for the destructor.
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, DiscardEntry);
    if (flags & WIRE_CORE)
        MainWireGraphicsCore();
    m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    GrDeviceSetDefault(m_device);
}

BenchNullDevice::~BenchNullDevice() {
    GrDeviceFlushQueues(m_device);
    GrDeviceDestroy(m_device);
    // The tables are emptied only by a device that had them filled, after the device is gone.
    if (m_flags & WIRE_CORE) {
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, m_entry);
    // Null unless OWN_CONTEXT was asked for, so a context set by someone else stays current.
    if (m_context) {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
}

BenchFrames::BenchFrames() {
    FramePassSetDevice(m_device.Get());
    FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, u"body");
    m_root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameSetUiSize(1024, 768);
}

BenchFrames::~BenchFrames() {
    FrameDestroy(m_root);
    // The pass after the root lets the render cache give back what the frames held (their
    // clipped views among it) before the device, whose end frees those, goes.
    Pass(0);
    FrameResetGlobals();
    FrameFontReset();
    // Detached only after the last pass; m_device itself lives until this body ends.
    FramePassSetDevice(nullptr);
}

void BenchFrames::Pass(float seconds) {
    FrameLayoutPass();
    FrameContentUpdate(seconds);
    FrameCacheDraw(seconds);
    GrDeviceEndFrame(m_device.Get());
}

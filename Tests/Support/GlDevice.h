// A graphics device on the Direct3D 9 back end over GL, for the tests that draw real pixels:
// SDL's window layer (an offscreen window on Mesa), an interactive property context on the real
// clock, the back end made the device interface's entry, optionally the graphics core's
// neighbours wired as the program wires them, and a windowed device of the given size made the
// default. Stop (or the destructor) takes down all it brought up, takes the messages its window
// left and puts back the entry that was there before, so that the next test of the program
// starts from the empty modules.
#pragma once

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Main/MainWire.h"
#include "Platform/Sdl/Sdl.h"

namespace TestSupport {

enum : u32 {
    // The graphics core's procedure tables (modules, material slots, image reader, frame fonts)
    // filled as the program fills them, and emptied again by Stop.
    GL_DEVICE_WIRE_CORE = 0x1,
    // An interactive property context of the device's own, current until Stop; without it the
    // test's own context is current.
    GL_DEVICE_OWN_CONTEXT = 0x2,
    GL_DEVICE_DEFAULT = GL_DEVICE_WIRE_CORE | GL_DEVICE_OWN_CONTEXT,
};

// Hands out the window messages left waiting. The last shown device window to go posts the
// program's quit, as closing the game's window does; left waiting, it would end the next event
// loop this thread runs (a later test's or benchmark's) at its first tick.
inline void TakeWindowMessages() {
    while (OsInputDispatchOne(nullptr)) {
    }
}

class GlDevice {
public:
    GlDevice() = default;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
    ~GlDevice() { Stop(); }

    // The device of width x height pixels, or null when the window layer or the device could
    // not be had (what was brought up is then taken down by Stop).
    HGrDevice Start(u32 width, u32 height, u32 flags = GL_DEVICE_DEFAULT) {
        Stop();
        if (!SdlInstalled() && !SdlInstall())
            return nullptr;
        m_flags = flags;
        m_started = true;
        Dx9BindSetCreate(nullptr);
        if (flags & GL_DEVICE_OWN_CONTEXT) {
            m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
            PropContextSet(m_prop);
        }
        // An interactive context reads the time its event loop's tick sets; no loop runs here.
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        m_previous = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
        GrDeviceResetInterfaceChoice();
        if (flags & GL_DEVICE_WIRE_CORE)
            MainWireGraphicsCore();
        m_device = GrDeviceCreate(0, 0, nullptr);
        if (!m_device)
            return nullptr;
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetDefault(m_device);
        return m_device;
    }

    // Destroys the device and undoes the rest of Start; nothing when it was not started.
    void Stop() {
        if (!m_started)
            return;
        m_started = false;
        if (m_device)
            GrDeviceDestroy(m_device);
        m_device = nullptr;
        TakeWindowMessages();
        if (m_flags & GL_DEVICE_WIRE_CORE) {
            GrMaterialSetSlots(nullptr);
            GrSetModuleProcs(nullptr);
            GrTextureSetImageProcs(nullptr);
            FrameSetFontProcs(nullptr);
        }
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, m_previous);
        GrDeviceResetInterfaceChoice();
        if (m_prop) {
            PropContextSet(nullptr);
            PropContextDestroy(m_prop);
            m_prop = nullptr;
        }
    }

    HGrDevice Get() const { return m_device; }

private:
    HGrDevice m_device = nullptr;
    PropContext* m_prop = nullptr;
    GrDdiEntryProc m_previous = nullptr;
    u32 m_flags = 0;
    bool m_started = false;
};

}  // namespace TestSupport

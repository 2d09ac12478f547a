// A drawn game window under a fuzzer, on the fake device: the preferences loaded once, a property
// context of its own, a fixed clock, the fake device as the default and the frame passes', the
// graphics core wired and the map markers' fake emptied; all of it undone in reverse at the end.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Support/CharMarkersFake.h"
#include "Tests/Support/GrFake.h"

class FuzzDrawnUi {
public:
    FuzzDrawnUi() {
        static const bool s_prefs = (PrefLoad(), true);
        (void)s_prefs;
        PropContextSet(m_prop);
        TimeSetReal(133000000000000000ull, 1000);
        m_device = GrFake::DeviceCreate();
        GrDeviceSetDefault(m_device);
        FramePassSetDevice(m_device);
        MainWireGraphicsCore();
        TestSupport::CharMarkersFake::Reset();
    }
    FuzzDrawnUi(const FuzzDrawnUi&) = delete;
    FuzzDrawnUi& operator=(const FuzzDrawnUi&) = delete;
    ~FuzzDrawnUi() {
        GmSetUiProcs(nullptr);
        FrameSetFontProcs(nullptr);
        GrSetModuleProcs(nullptr);
        GrMaterialSetSlots(nullptr);
        GrTextureSetImageProcs(nullptr);
        GrFake::DeviceDestroy(m_device);
        TextBufferRecycle();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    // One frame: layout, content, the frame's drawing, and the device's frame ended.
    void Frame() const {
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
        if (GrDeviceInFrame(m_device))
            GrDeviceEndFrame(m_device);
    }

    // The frames and their art gone, before the windows' own state goes.
    static void EndFrames(FrameId root) {
        FrameDestroy(root);
        FrameShutdown();
        FrameFlushArtCache();
        FrameResetGlobals();
    }

private:
    PropContext* m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    HGrDevice m_device = nullptr;
};

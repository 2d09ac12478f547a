// The interactive context keeps the graphics device alive for as long as it lives.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrDevice.h"

namespace {

HGrDevice s_grDevice;

}  // namespace

void EvtSetGrDevice(HGrDevice device) {
    ASSERTMSG(device, "device");
    ASSERTMSG(!s_grDevice, "!s_grDevice");
    s_grDevice = reinterpret_cast<HGrDevice>(HandleDuplicate(device));
    EvtSetClosingProc(EvtReleaseGrDevice);
    ASSERTMSG(GrDeviceValidate(s_grDevice), "Failed to validate Gr device");
}

void EvtReleaseGrDevice() {
    ASSERTMSG(s_grDevice, "s_grDevice");
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}

void EvtDropGrDevice() {
    if (!s_grDevice)
        return;
    EvtSetClosingProc(nullptr);
    EvtReleaseGrDevice();
}

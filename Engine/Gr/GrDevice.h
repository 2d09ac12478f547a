// The graphics device handle.
#pragma once

#include "Base/Rtl/Handle.h"

DECLARE_HANDLE(HGrDevice);

constexpr u32 GR_DEVICE_HANDLE_KEY = HandleKey("grdv");

// Whether the handle names a live graphics device.
bool GrDeviceValidate(HGrDevice device);

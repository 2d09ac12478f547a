// The alerts the UI shows before its own windows can (no 3-D output, a driver failure, an
// unsupported video card): their texts and the URL ids of their links.
#pragma once

#include "Base/Rtl/Types.h"

inline constexpr char UI_ALERT_NO_3D_OUTPUT[] =
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.";
inline constexpr u32 UI_ALERT_NO_3D_OUTPUT_URL = 1;
inline constexpr char UI_ALERT_DRIVER_ERROR[] =
    "Thornvale has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the URL "
    "below will open a web page with more information.";
inline constexpr u32 UI_ALERT_DRIVER_ERROR_URL = 6;
inline constexpr char UI_ALERT_UNSUPPORTED_ADAPTER[] =
    "Thornvale has detected that your System\u2019s Video Card is an unsupported hardware device. Please be "
    "certain that your Video Card meets the minimum system requirements to play Thornvale as intended.";
inline constexpr char UI_ALERT_CONTINUE_QUESTION[] = "Do you want to continue?";
inline constexpr u32 UI_ALERT_UNSUPPORTED_ADAPTER_URL = 2;

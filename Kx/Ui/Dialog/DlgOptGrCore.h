// What the graphics page and its advanced panel share, apart from their frames: the display
// mode list built from the adapter's modes, the multisample and interface-size choices, the
// quality presets and the gamma slider's mapping. Event thread only.
#pragma once

#include <array>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 DLG_OPT_GR_WINDOWED_KINDS = 3;  // the windowed entries' border kinds 0, 1 and 2
constexpr u32 DLG_OPT_GR_QUALITY_LEVELS = 4;
constexpr u32 DLG_OPT_GR_MULTISAMPLE_VALUES = 5;
// Each multisample value's list text and the capability bit it needs (0: always offered).
inline constexpr u32 DLG_OPT_GR_MULTISAMPLE_TEXTS[DLG_OPT_GR_MULTISAMPLE_VALUES] = {1360, 1361, 1362, 1363, 100268};
inline constexpr u32 DLG_OPT_GR_MULTISAMPLE_CAPS[DLG_OPT_GR_MULTISAMPLE_VALUES] = {0, 0x400, 0x800, 0x1000, 0x2000};

struct DlgOptGrScaleChoice {
    u32 text;
    i32 value;  // the frame system's interface size step
};
constexpr u32 DLG_OPT_GR_SCALE_CHOICES = 4;
inline constexpr DlgOptGrScaleChoice DLG_OPT_GR_SCALES[DLG_OPT_GR_SCALE_CHOICES] = {
    {1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// One adapter mode as the device reports it.
struct DlgOptGrAdapterMode {
    u32 width = 0, height = 0, colorBits = 0, refresh = 0;
};
// The adapter's mode at an index; false past the last.
using DlgOptGrEnumProc = bool (*)(u32 index, DlgOptGrAdapterMode* mode);

// One entry of the resolution list.
struct DlgOptGrModeEntry {
    u32 mode;    // GR_MODE_WINDOWED or GR_MODE_FULLSCREEN
    u32 border;  // windowed: the border kind; full screen: 0
    u32 width, height;
    u32 firstRate, refreshCount;  // its rates in DlgOptGrModes::rates; at least one
};
struct DlgOptGrModes {
    std::vector<DlgOptGrModeEntry> entries;
    std::vector<u32> rates;  // 0: the default rate
};
// The three windowed entries (sharing the default rate), then one full-screen entry per size of
// at least 800 x 600 in at least 24 bits, by width then height, each with the default rate and
// its sizes' rates in ascending order.
DlgOptGrModes DlgOptGrBuildModes(DlgOptGrEnumProc enumMode);

struct DlgOptGrCurrent {
    u32 mode, border, width, height;
};
// The entry showing the device's current mode, or the first.
u32 DlgOptGrFindEntry(const DlgOptGrModes& modes, const DlgOptGrCurrent& current);

// For each multisample value its row in the list the capabilities give (0 when not offered).
std::array<u32, DLG_OPT_GR_MULTISAMPLE_VALUES> DlgOptGrMultisampleRows(u32 caps);

// The quality level the map's and the agent views' settings show (0..3).
u32 DlgOptGrQualityLevel();
// Applies the preset of a quality level to the map, the device, the agent views, post-processing
// and their preferences.
void DlgOptGrApplyQuality(u32 level);

// The gamma slider (0..1000) against the device's 16.16 gamma (0.5 to 3.5; 0 reads as 1.0).
u32 DlgOptGrGammaFromSlider(u32 position);
u32 DlgOptGrSliderFromGamma(u32 gamma);

// Sets a device metric of the windowed and the full-screen mode.
void DlgOptGrSetBothModes(u32 metric, u32 value);

// Shows an embedded alert text in the stand-alone alert and ends the program.
void DlgOptGrFatal(u32 alertText);

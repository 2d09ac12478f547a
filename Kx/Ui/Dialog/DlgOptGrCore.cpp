// The graphics page's mode list, choices, quality presets and gamma mapping.
#include "Kx/Ui/Dialog/DlgOptGrCore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Pref/Pref.h"

namespace {

// Turns raw adapter modes, capability bits, engine settings and slider positions into what the
// graphics page shows, and turns its choices back into settings. The functions keep no state of
// their own: the mode list is returned to the caller, while quality is read from and written to
// the map, the device, the agent views and post-processing directly. Entries of the mode list
// refer to their refresh rates by index into one shared array, so the two vectors must stay
// together.
constexpr u32 MIN_COLOR_BITS = 24, MIN_WIDTH = 800, MIN_HEIGHT = 600;
// More modes than any adapter reports: a driver that never ends its list stops here.
constexpr u32 MAX_ADAPTER_MODES = 4096;

// One quality preset: what each level writes.
struct QualityPreset {
    // Some fields serve twice: textures is the map's texture quality and also the shader level,
    // and filter also sets the player resolution flag. The field reduced is the texture reduction,
    // where 0 means none.
    u32 textures, reflections, shadows, filter, reduced;
    bool postProcess;
};
// Levels 2 and 3 share textures and post-processing; reflections, shadows and filter set them
// apart, and DlgOptGrQualityLevel tests the first two of these.
constexpr QualityPreset PRESETS[DLG_OPT_GR_QUALITY_LEVELS] = {
    {1, 0, 1, 0, 1, false},
    {2, 1, 2, 0, 0, false},
    {3, 2, 3, 0, 0, true},
    {3, 3, 4, 1, 0, true},
};

}  // namespace

void DlgOptGrSetBothModes(u32 metric, u32 value) {
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

DlgOptGrModes DlgOptGrBuildModes(DlgOptGrEnumProc enumMode) {
    DlgOptGrModes modes;
    // Slot 0 holds the default rate. The windowed entries all point at it with a first index of 0
    // and a count of 1.
    modes.rates.push_back(0);
    for (u32 border = 0; border < DLG_OPT_GR_WINDOWED_KINDS; ++border)
        modes.entries.push_back({GR_MODE_WINDOWED, border, 0, 0, 0, 1});
    // Sizes in order of their first mode; each with its rates in enumeration order.
    std::map<std::pair<u32, u32>, std::vector<u32>> sizes;
    DlgOptGrAdapterMode mode;
    for (u32 index = 0; index < MAX_ADAPTER_MODES && enumMode(index, &mode); ++index) {
        if (mode.colorBits < MIN_COLOR_BITS || mode.width < MIN_WIDTH || mode.height < MIN_HEIGHT)
            continue;
        // Refresh rates are collected as they come; duplicates are kept.
        sizes[{mode.width, mode.height}].push_back(mode.refresh);
    }
    // The map keeps them by width, then height: the full-screen entries' order.
    for (auto& [size, rates] : sizes) {
        // For rates 75 and 60 the list becomes 0, 60, 75. As 0 is the lowest value, the default
        // rate stays first after sorting.
        std::vector<u32> list{0};
        list.insert(list.end(), rates.begin(), rates.end());
        std::sort(list.begin(), list.end());
        // The first index is the length of rates before this size's list is appended, so the entry
        // must be added before the insert. With three rates in the first size, it starts at 1 and
        // the next size at 4.
        modes.entries.push_back(
            {GR_MODE_FULLSCREEN, 0, size.first, size.second, (u32)modes.rates.size(), (u32)list.size()});
        modes.rates.insert(modes.rates.end(), list.begin(), list.end());
    }
    return modes;
}

// Windowed entries match by border alone, as their size is stored as 0. Full-screen entries carry
// border 0, so the current border must be 0 as well for one to match.
u32 DlgOptGrFindEntry(const DlgOptGrModes& modes, const DlgOptGrCurrent& current) {
    for (u32 i = 0; i < (u32)modes.entries.size(); ++i) {
        const DlgOptGrModeEntry& e = modes.entries[i];
        if (e.mode != current.mode || e.border != current.border)
            continue;
        if (e.mode == GR_MODE_FULLSCREEN && (e.width != current.width || e.height != current.height))
            continue;
        return i;
    }
    return 0;
}

// Rows are numbered over the offered values only. Capabilities 0x1400 give 0, 1, 0, 2, 0: value 3
// sits in row 2. Value 0 always takes row 0, so a 0 for any other value means not offered.
std::array<u32, DLG_OPT_GR_MULTISAMPLE_VALUES> DlgOptGrMultisampleRows(u32 caps) {
    std::array<u32, DLG_OPT_GR_MULTISAMPLE_VALUES> rows{};
    u32 row = 0;
    for (u32 value = 0; value < DLG_OPT_GR_MULTISAMPLE_VALUES; ++value) {
        const u32 bit = DLG_OPT_GR_MULTISAMPLE_CAPS[value];
        if (bit == 0 || (caps & bit))
            rows[value] = row++;
    }
    return rows;
}

// Later tests override earlier ones: texture quality gives a first level, running post-processing
// makes it 2, and reflections 3 with shadows 4 make it 3.
u32 DlgOptGrQualityLevel() {
    const u32 textures = MapGetPref(MAP_PREF_TEX_QUALITY);
    u32 level;
    switch (textures) {
        case 1: level = 0; break;
        case 2: level = 1; break;
        case 3: level = 2; break;
        default:
            // The map takes qualities the presets never set; the slider shows the nearest.
            LogMsg(2, "Options: texture quality %u has no quality level", textures);
            // The value is unsigned, so below 1 means 0, which shows level 0; 4 and above show
            // level 2.
            level = textures < 1 ? 0 : 2;
            break;
    }
    if (PostProcIsReady())
        level = 2;
    if (MapGetPref(MAP_PREF_REFLECTIONS) == 3 && AvPrefsGet(AV_PREF_SHADOWS) == 4)
        level = 3;
    return level;
}

void DlgOptGrApplyQuality(u32 level) {
    // A level past the end takes the last preset, so the index stays within the table.
    const QualityPreset& p = PRESETS[std::min(level, DLG_OPT_GR_QUALITY_LEVELS - 1)];
    MapSetPref(MAP_PREF_TEX_QUALITY, p.textures);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, p.textures);
    MapSetPref(MAP_PREF_REFLECTIONS, p.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, p.reflections);
    DlgOptGrSetBothModes(GR_METRIC_SHADER_LEVEL, p.textures);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, p.textures);
    DlgOptGrSetBothModes(GR_METRIC_ANISOTROPIC_FILTER, p.filter);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, p.filter);
    AvPrefsSet(AV_PREF_SHADOWS, p.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, p.shadows);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_REDUCTION, p.reduced);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, p.reduced);
    if (p.postProcess)
        PostProcInit();
    else
        PostProcShutdown();
    PrefSetFlag(PREF_FLAG_POST_PROCESS, p.postProcess);
    PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, p.filter);
    // Left until last, when the map, filter and reduction values are all written.
    MapApplyTexturePrefs();
}

u32 DlgOptGrGammaFromSlider(u32 position) {
    // Position 0 gives 0.5, 500 gives 2.0 and 1000 gives 3.5, which is 229376 in 16.16.
    const float x = (float)std::min(position, 1000u) / 1000.0f * 3.0f + 0.5f;
    return (u32)std::floor(x * 65536.0f);
}

u32 DlgOptGrSliderFromGamma(u32 gamma) {
    const float x = gamma ? (float)gamma / 65536.0f : 1.0f;
    const float position = std::floor((x - 0.5f) / 3.0f * 1000.0f);
    // A gamma below 0.5 gives a negative position. It is clamped before the cast because
    // converting a negative float to an unsigned integer is undefined.
    return (u32)std::clamp(position, 0.0f, 1000.0f);
}

void DlgOptGrFatal(u32 alertText) {
    AlertShow(ConstTxtEmbGet(alertText), 0);
    EvtQuit();
}

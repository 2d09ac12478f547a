// The graphics device of the interface: the display mode the preferences ask for, the
// fallbacks when the adapter refuses it, and the warning about unsupported adapters.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Log.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiAlertTexts.h"

namespace {

constexpr char16_t TITLE[] = u"Thornvale";
constexpr u32 DEEP_COLOR_BITS = 24;
constexpr u32 SAFE_WIDTH = 800, SAFE_HEIGHT = 600;


// Both ends belong to the range: 0x0028 to 0x002D matches 0x002D too, and a single device is
// written with the same id twice.
struct AdapterRange {
    u32 vendor, first, last;
};

// Adapters warned about at every start.
constexpr AdapterRange ALWAYS_WARN[] = {
    {0x10DE, 0x0020, 0x0020}, {0x10DE, 0x0028, 0x002D}, {0x10DE, 0x002E, 0x002F},
    {0x10DE, 0x00A0, 0x00A0}, {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// Adapters of the known vendors warned about once, when they are new.
constexpr AdapterRange KNOWN_PROBLEMS[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x0100, 0x010F}, {0x10DE, 0x0110, 0x011F}, {0x10DE, 0x0150, 0x015F},
};
// A new adapter of a vendor outside this list is warned about without being in the table above.
constexpr u32 KNOWN_VENDORS[] = {0x1002, 0x10DE, 0x8086};

template <size_t N>
bool InTable(const AdapterRange (&table)[N], u32 vendor, u32 device) {
    return std::any_of(std::begin(table), std::end(table),
                       [&](const AdapterRange& r) { return r.vendor == vendor && device >= r.first && device <= r.last; });
}

// {width, height, colour bits} -> the sorted refresh rates the adapter offers.
using ModeKey = std::array<u32, 3>;
using ModeTable = std::map<ModeKey, std::vector<u32>>;

// Walks the mode index upwards until the device reports no further mode. Each rate is inserted at
// its lower bound and only once, so rates met as 85, 60, 85, 75 are kept as 60, 75, 85; the binary
// search in UiCreateDevice depends on that order.
ModeTable BuildModeTable(HGrDevice device) {
    ModeTable table;
    const u32 interfaceId = GrDeviceGetInterface(device);
    u32 width = 0, height = 0, bits = 0, refresh = 0;
    for (u32 i = 0; GrDeviceGetAdapterMode(interfaceId, 0, i, &width, &height, &bits, &refresh); ++i) {
        std::vector<u32>& rates = table[{width, height, bits}];
        const auto at = std::lower_bound(rates.begin(), rates.end(), refresh);
        if (at == rates.end() || *at != refresh)
            rates.insert(at, refresh);
    }
    return table;
}

// The metrics given, for the log of each attempt: reading them from the device would apply
// them, a validation of its own.
u32 s_given[GR_MODES][GR_METRICS];

// Metrics have to be set through here, or the line that TryMode logs no longer matches what the
// device was given.
void SetMetric(HGrDevice device, u32 mode, u32 metric, u32 value) {
    s_given[mode][metric] = value;
    GrDeviceSetMetric(device, mode, metric, value);
}

void SetBothModes(HGrDevice device, u32 metric, u32 value) {
    SetMetric(device, GR_MODE_WINDOWED, metric, value);
    SetMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

// The mode stays selected even when it is refused, so each further attempt selects its own.
bool TryMode(HGrDevice device, u32 mode) {
    GrDeviceSetMode(device, mode);
    const bool ok = GrDeviceValidate(device);
    const u32* m = s_given[mode];
    LogMsg(1, "User interface: mode %u at %ux%u, %u bits, refresh %u, multisampling %u: %s", mode, m[GR_METRIC_WIDTH],
           m[GR_METRIC_HEIGHT], m[GR_METRIC_COLOR_BITS], m[GR_METRIC_REFRESH_RATE], m[GR_METRIC_MULTISAMPLE],
           ok ? "valid" : "refused");
    return ok;
}

// Replaces only size and depth; refresh rate and multisampling stay as last set, which is 0 for
// both when SelectMode gets to its fallback table.
bool TryFullscreen(HGrDevice device, u32 width, u32 height, u32 bits) {
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits);
    return TryMode(device, GR_MODE_FULLSCREEN);
}

// Tries modes until one validates, and leaves the device in that one. Full screen comes first
// unless a preference or parameter asks for a window, and the MCE parameter overrides that wish.
// With the windowed preference alone the order is window, full screen without multisampling, then
// the fallback sizes. The metrics must be set before the call.
bool SelectMode(HGrDevice device) {
    const bool windowed = PrefGetFlag(PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED);
    if (ParamGetFlag(PARAM_FLAG_MCE) || !windowed) {
        if (TryMode(device, GR_MODE_FULLSCREEN))
            return true;
    }
    // Carries the old flag over into the borderless value and clears it, so this happens once. It
    // has to come before the value is read for the windowed metric below.
    if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 2);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    SetMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    if (TryMode(device, GR_MODE_WINDOWED))
        return true;
    // Fallbacks, plainest last.
    SetBothModes(device, GR_METRIC_MULTISAMPLE, 0);
    // These zeros also hold for all the attempts that follow.
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    if (TryMode(device, GR_MODE_FULLSCREEN))
        return true;
    // Each size is tried at 32 bits before 16, and only then a smaller one; 640x480 is tried at 16
    // bits alone.
    static constexpr u32 FALLBACKS[][3] = {{1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
    for (const auto& f : FALLBACKS)
        if (TryFullscreen(device, f[0], f[1], f[2]))
            return true;
    return false;
}

}  // namespace

// The caller owns the device on success. On every failure the out value is null, and a device for
// which no mode validated has already been destroyed.
bool UiCreateDevice(HGrDevice* out, bool safeMode) {
    *out = nullptr;
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device)
        return false;
    // The table is static, so values from an earlier device would otherwise show up in this one's
    // log.
    std::memset(s_given, 0, sizeof s_given);
    const ModeTable modes = BuildModeTable(device);
    // The full-screen mode wanted: the stored one when the adapter lists it.
    u32 width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    u32 refresh = PrefGetValue(PREF_VALUE_REFRESH);
    // The depth is part of the key: a stored 1280x1024 that the adapter lists only with 16 bits is
    // not found and becomes 800x600.
    const auto found = modes.find({width, height, DEEP_COLOR_BITS});
    if (found == modes.end() || safeMode) {
        width = SAFE_WIDTH;
        height = SAFE_HEIGHT;
        refresh = 0;
    } else if (!std::binary_search(found->second.begin(), found->second.end(), refresh)) {
        // The size is listed but the stored rate is not, so the size is kept and only the rate is
        // dropped.
        refresh = 0;
    }
    // The window's place and size come straight from the preferences; neither the mode list nor
    // safe mode changes them.
    SetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    SetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    SetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    SetMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    SetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, DEEP_COLOR_BITS);
    SetBothModes(device, GR_METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBothModes(device, GR_METRIC_VSYNC, PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
    SetBothModes(device, GR_METRIC_MULTISAMPLE, PrefGetEnum(PREF_ENUM_MULTISAMPLE));
    SetBothModes(device, GR_METRIC_SHADER_LEVEL, PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    SetBothModes(device, GR_METRIC_ANISOTROPIC_FILTER, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(device, TITLE);
    // Comes after all the metrics, because every attempt in it validates the device with what has
    // been set so far.
    if (!SelectMode(device)) {
        GrDeviceDestroy(device);
        return false;
    }
    *out = device;
    return true;
}

bool UiCheckAdapter(HGrDevice device) {
    const u32 deviceId = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    const u32 vendor = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    bool warn = InTable(ALWAYS_WARN, vendor, deviceId);
    // An adapter from the first table skips this block, so the stored id is neither compared nor
    // changed for it.
    if (!warn && deviceId != PrefGetValue(PREF_VALUE_LAST_DEVICE)) {
        // Stored as soon as the id differs, so the next start with the same adapter skips this
        // block.
        PrefSetValue(PREF_VALUE_LAST_DEVICE, deviceId);
        const bool known = std::find(std::begin(KNOWN_VENDORS), std::end(KNOWN_VENDORS), vendor) != std::end(KNOWN_VENDORS);
        // A new 0x10DE device 0x0112 warns, being within 0x0110 to 0x011F, while 0x10DE device
        // 0x0200 passes. A new device of 0x5333 warns whatever its id, as that vendor is not in
        // the list.
        warn = !known || InTable(KNOWN_PROBLEMS, vendor, deviceId);
    }
    if (!warn)
        return true;
    LogMsg(1, "User interface: adapter %#x of vendor %#x is not supported; asking", deviceId, vendor);
    void* window = GrDeviceGetWindow(device);
    // A full-screen window could cover the question, so it is out of the way while the player
    // answers and comes back only if the player goes on.
    if (window)
        OsWindowMinimize(window);
    if (!AlertAsk(UI_ALERT_UNSUPPORTED_ADAPTER, UI_ALERT_CONTINUE_QUESTION, UI_ALERT_UNSUPPORTED_ADAPTER_URL)) {
        LogMsg(1, "User interface: the player declined the adapter");
        return false;
    }
    if (window)
        OsWindowRestore(window);
    // The window may have been minimised and restored since the mode was chosen, so the device has
    // to validate once more, and that result is the answer.
    const bool valid = GrDeviceValidate(device);
    LogMsg(1, "User interface: the player kept the adapter; the device %s", valid ? "validated" : "did not validate");
    return valid;
}

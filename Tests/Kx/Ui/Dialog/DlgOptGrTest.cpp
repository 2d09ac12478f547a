// The options window's graphics page: the resolution list built from the adapter's modes, the
// multisample choices by capability, the gamma slider's mapping and the quality presets; and on
// the frame system over the recording device, a windowed choice taken at once, a full-screen
// choice confirmed or undone by the 15-second dialog, and a refused change undone with its
// message.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapPrefs.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Dialog/DlgOptGrCore.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace {

std::vector<DlgOptGrAdapterMode> s_adapterModes;
bool EnumModes(u32 index, DlgOptGrAdapterMode* mode) {
    if (index >= s_adapterModes.size())
        return false;
    *mode = s_adapterModes[index];
    return true;
}

struct GrEntry {
    u32 mode, border, width, height;
    std::vector<u32> rates;
};
std::vector<GrEntry> GrEntries(const DlgOptGrModes& modes) {
    std::vector<GrEntry> out;
    for (const DlgOptGrModeEntry& e : modes.entries)
        out.push_back({e.mode, e.border, e.width, e.height,
                       std::vector<u32>(modes.rates.begin() + e.firstRate,
                                        modes.rates.begin() + e.firstRate + e.refreshCount)});
    return out;
}
bool operator==(const GrEntry& a, const GrEntry& b) {
    return a.mode == b.mode && a.border == b.border && a.width == b.width && a.height == b.height && a.rates == b.rates;
}

// Too few bits, too narrow or too low never appear; two rates of one size make one entry with
// both after the default; sizes by width, then height; the windowed kinds first.
TEST(DlgOptGrModes, OneEntryPerSizeWithItsRatesAfterTheWindowedKinds) {
    s_adapterModes = {{1280, 1024, 32, 75}, {1024, 768, 16, 60}, {640, 480, 32, 60},  {800, 600, 32, 75},
               {1280, 720, 32, 60},  {799, 600, 32, 60},  {800, 599, 32, 60}, {800, 600, 32, 60},
               {1280, 1024, 32, 60}, {1024, 768, 24, 85}};
    const std::vector<GrEntry> expected = {
        {GR_MODE_WINDOWED, 0, 0, 0, {0}},
        {GR_MODE_WINDOWED, 1, 0, 0, {0}},
        {GR_MODE_WINDOWED, 2, 0, 0, {0}},
        {GR_MODE_FULLSCREEN, 0, 800, 600, {0, 60, 75}},
        {GR_MODE_FULLSCREEN, 0, 1024, 768, {0, 85}},
        {GR_MODE_FULLSCREEN, 0, 1280, 720, {0, 60}},
        {GR_MODE_FULLSCREEN, 0, 1280, 1024, {0, 60, 75}},
    };
    EXPECT_TRUE(GrEntries(DlgOptGrBuildModes(EnumModes)) == expected);
    s_adapterModes.clear();
    EXPECT_EQ(DlgOptGrBuildModes(EnumModes).entries.size(), 3u);
}

// Each multisample value's row among the offered ones (0 when not offered).
TEST(DlgOptGrModes, MultisampleRowsFollowTheCapabilityBits) {
    struct Case {
        u32 caps;
        std::array<u32, 5> rows;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0}},
        {0x400 | 0x800 | 0x1000 | 0x2000, {0, 1, 2, 3, 4}},
        {0x800 | 0x2000, {0, 0, 1, 0, 2}},
        {0x1000 | 0x1, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgOptGrMultisampleRows(c.caps), c.rows) << std::hex << c.caps;
}

// Slider 0..1000 covers gamma 0.5..3.5 in 16.16; an unset gamma (0) reads as 1.0, position 166.
TEST(DlgOptGrModes, GammaSliderMapsHalfToThreeAndAHalf) {
    EXPECT_EQ(DlgOptGrGammaFromSlider(0), 32768u);
    EXPECT_EQ(DlgOptGrGammaFromSlider(1000), 229376u);
    EXPECT_EQ(DlgOptGrGammaFromSlider(500), 131072u);
    EXPECT_EQ(DlgOptGrSliderFromGamma(0), 166u);
    EXPECT_EQ(DlgOptGrSliderFromGamma(65536), 166u);
    EXPECT_EQ(DlgOptGrSliderFromGamma(32768), 0u);
    EXPECT_EQ(DlgOptGrSliderFromGamma(229376), 1000u);
}

u32 s_shadowSetting = 0;
u32 GetShadows() {
    return s_shadowSetting;
}
void SetShadows(u32 value) {
    s_shadowSetting = value;
}

class DlgOptGrTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        AvModuleProcs procs{};
        procs.shadowGetSetting = GetShadows;
        procs.shadowSetSetting = SetShadows;
        AvSetModuleProcs(&procs);
        GrRecorder::Script& sc = GrRecorder::GetScript();
        m_savedScript = sc;
        s_adapterModes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {640, 480, 32, 60}};
        // The adapter's modes by index; updates refused while refusals remain.
        sc.onRecord = [this](u32, const u8* rec) {
            u32 type = 0, index = 0;
            std::memcpy(&type, rec + 4, 4);
            GrRecorder::Script& s = GrRecorder::GetScript();
            if (type == DDI_CMD_ADAPTER_MODE) {
                std::memcpy(&index, rec + 12, 4);
                const bool known = index < s_adapterModes.size();
                if (known) {
                    const DlgOptGrAdapterMode& m = s_adapterModes[index];
                    s.mode[0] = m.width, s.mode[1] = m.height, s.mode[2] = m.colorBits, s.mode[3] = m.refresh;
                }
                s.results[DDI_CMD_ADAPTER_MODE] = known ? DDI_OK : DDI_BAD_INDEX;
            } else if (type == DDI_CMD_UPDATE) {
                ++m_updates;
                s.results[DDI_CMD_UPDATE] = m_refusals ? DDI_UPDATE_FAILED : DDI_OK;
                if (m_refusals)
                    --m_refusals;
            }
        };
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 1);
        GrDeviceValidate(device);
    }
    void TearDown() override {
        if (m_page)
            FrameDestroy(m_page);
        DrawFixture::TearDown();
        GrRecorder::GetScript() = m_savedScript;
        AvSetModuleProcs(nullptr);
        PrefUnload();
        s_adapterModes.clear();
    }
    FrameId Open() {
        m_page = FrameCreate(root, 0, 1, DlgOptGrProc, 0, u"Graphics");
        FrameSetPosition(m_page, {ANCHOR_LEFT | ANCHOR_BOTTOM, 0, 0, 500, 900});
        Pass();
        return m_page;
    }
    // A pass ends its frame, as the program's frames do before the next input.
    void Pass() {
        DrawFixture::Pass();
        GrDeviceFlush(device);
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    // The player's choice of a row, as the list reports it.
    void Choose(u32 list, u32 row) {
        CtlDropListSetSelection(Child(list), row);
        FrameNotifyParent(Child(list), CTL_DROPLIST_NOTIFY_SELECTION, row, 0);
        Pass();
    }
    u32 Selected(u32 list) const { return CtlDropListGetSelection(Child(list)); }
    std::vector<u32> Values(u32 list) const {
        std::vector<u32> out;
        for (u32 i = 0, n = CtlDropListGetCount(Child(list)); i < n; ++i)
            out.push_back(CtlDropListGetItemValue(Child(list), i));
        return out;
    }
    u32 Metric(u32 mode, u32 metric) const { return GrDeviceGetModeMetric(device, mode, metric); }

    GrRecorder::Script m_savedScript;
    FrameId m_page = 0;
    u32 m_refusals = 0;
    u32 m_updates = 0;
};

// The current windowed kind is shown; its refresh list holds the default only and is disabled;
// another windowed kind is taken at once, to the device and the preference, with no dialog.
TEST_F(DlgOptGrTest, WindowedKindsAreTakenAtOnce) {
    Open();
    EXPECT_EQ(CtlDropListGetCount(Child(DLG_OPT_GR_RESOLUTION)), 5u);  // 3 windowed, 800x600, 1024x768
    EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 1u);
    EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), std::vector<u32>{0});
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    Choose(DLG_OPT_GR_RESOLUTION, 2);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u);
    EXPECT_FALSE(Child(DLG_OPT_GR_TIMEOUT));
    EXPECT_FALSE(Child(DLG_OPT_GR_ERROR));
    EXPECT_EQ(FrameGetUserData(Child(DLG_OPT_GR_RESOLUTION)), 2u);
}

// A full-screen size opens the 15-second dialog with its rates offered; letting it run out
// goes back to the windowed kind; confirming keeps the full-screen mode.
TEST_F(DlgOptGrTest, FullScreenWantsConfirmingAndRunningOutUndoesIt) {
    Open();
    Choose(DLG_OPT_GR_RESOLUTION, 4);
    EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), (std::vector<u32>{0, 60, 75}));
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1024u);
    ASSERT_TRUE(Child(DLG_OPT_GR_TIMEOUT));
    for (u32 i = 0; i < 15; ++i)
        FrameTimersAdvance(1.0f);
    Pass();
    EXPECT_FALSE(Child(DLG_OPT_GR_TIMEOUT));
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
    EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 1u);

    Choose(DLG_OPT_GR_RESOLUTION, 4);
    ASSERT_TRUE(Child(DLG_OPT_GR_TIMEOUT));
    Choose(DLG_OPT_GR_REFRESH, 2);  // a rate change while asked asks again
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 75u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_REFRESH), 75u);
    FrameNotifyParent(Child(DLG_OPT_GR_TIMEOUT), DLGMSG_NOTIFY_BTN6, 0, 0);
    FrameDestroy(Child(DLG_OPT_GR_TIMEOUT));
    Pass();
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(FrameGetUserData(Child(DLG_OPT_GR_RESOLUTION)), 4u);
    EXPECT_EQ(FrameGetUserData(Child(DLG_OPT_GR_REFRESH)), 2u);
}

// A change the device cannot take goes back to the last accepted choice, without multisampling,
// and says so in a message.
TEST_F(DlgOptGrTest, ARefusedChangeIsUndoneWithItsMessage) {
    GrFake::DeviceSetMetric(device, GR_METRIC_CAPS, 0x400 | 0x1000);
    Open();
    EXPECT_EQ(Values(DLG_OPT_GR_MULTISAMPLE), (std::vector<u32>{0, 1, 3}));
    m_refusals = 1;
    Choose(DLG_OPT_GR_MULTISAMPLE, 2);
    EXPECT_TRUE(Child(DLG_OPT_GR_ERROR));
    EXPECT_FALSE(Child(DLG_OPT_GR_TIMEOUT));
    EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), 0u);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE), 0u);
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
}

// Each level writes its row of the preset table to the map, the agent views, the device and the
// preferences, and the slider reads the level back.
TEST_F(DlgOptGrTest, QualityLevelsWriteTheirPresets) {
    struct Row {
        u32 level, textures, reflections, shadows, filter, reduced;
    };
    const Row rows[] = {{0, 1, 0, 1, 0, 1}, {1, 2, 1, 2, 0, 0}, {3, 3, 3, 4, 1, 0}};
    Open();
    for (const Row& r : rows) {
        FrameNotifyParent(Child(DLG_OPT_GR_QUALITY), CTL_SLIDER_NOTIFY_CHANGED, r.level, 0);
        Pass();
        SCOPED_TRACE(r.level);
        EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), r.textures);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), r.textures);
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), r.reflections);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), r.reflections);
        EXPECT_EQ(s_shadowSetting, r.shadows);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), r.shadows);
        EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL), r.textures);
        EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_SHADER_LEVEL), r.textures);
        EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_ANISOTROPIC_FILTER), r.filter);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION), r.filter);
        EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION), r.reduced);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), r.reduced);
        EXPECT_EQ(DlgOptGrQualityLevel(), r.level);
    }
}

// The advanced panel's gamma slider writes both modes and the preference; its ends are 0.5 and
// 3.5.
TEST_F(DlgOptGrTest, TheGammaSliderSetsBothModes) {
    Open();
    const FrameId panel = Child(DLG_OPT_GR_ADVANCED);
    ASSERT_TRUE(panel);
    for (auto [position, gamma] : {std::pair{0u, 32768u}, std::pair{1000u, 229376u}}) {
        const FrameId slider = FrameGetChild(panel, DLG_OPT_GR_ADV_GAMMA);
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, position, 0);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, position, 0);
        Pass();
        EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA), gamma);
        EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), gamma);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), gamma);
    }
}

}  // namespace

namespace {

// The interface size list holds its four steps in order; a choice goes to the frame system and
// its preference.
TEST_F(DlgOptGrTest, TheInterfaceSizeGoesToTheFrameSystemAndItsPreference) {
    Open();
    EXPECT_EQ(Values(DLG_OPT_GR_SCALE), (std::vector<u32>{0xFFFFFFFFu, 0, 1, 2}));
    Choose(DLG_OPT_GR_SCALE, 3);
    EXPECT_EQ(FrameGetInterfaceSize(), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2u);
    Choose(DLG_OPT_GR_SCALE, 1);
    EXPECT_EQ(FrameGetInterfaceSize(), 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0u);
}

}  // namespace

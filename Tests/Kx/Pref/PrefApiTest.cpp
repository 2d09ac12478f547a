// The preference API: defaults, setters with their rules, mapped values, window placements,
// filter mode and the graphics detection.
#include "Base/Rtl/Log.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace {

// Checks the preference getters and setters directly, each test on the state the shared fixture
// provides. Values go in through a setter and are read back in several forms: an enum by value or
// list index, a mapped number as stored or as the client sees it, a window as a record or a
// placement. Two tests also depend on process-wide hooks, the login territory procedure and the
// scripted graphics adapter, and put them back at the end so that later tests do not inherit them.
class PrefApiTest : public PrefTest::Fixture {};

// Territory reports this variable, so a test can change the answer for each case without
// installing the procedure again.
u32 s_territory;
u32 Territory() {
    return s_territory;
}

}  // namespace

TEST_F(PrefApiTest, DefaultsOfEachGroup) {
    EXPECT_EQ(PrefGetFlag(18), 1u);  // account
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetFlag(11), 1u);  // character
    EXPECT_EQ(PrefGetFlag(49), 0u);
    EXPECT_EQ(PrefGetFlag(46), 1u);  // local
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0u);
    // The value and its place in the list differ: UI scale holds 0, which stands at index 1.
    EXPECT_EQ(PrefGetEnumIndex(PREF_ENUM_UI_SCALE), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1024u);
    EXPECT_EQ(PrefGetValue(3), 18u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 0u);  // client 1, stored 0
    EXPECT_EQ(PrefGetClientValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE), 2u);
    EXPECT_TRUE(PrefIsWindowVisible(50));
    EXPECT_FALSE(PrefIsWindowVisible(51));
    EXPECT_TRUE(PrefIsWindowDefault(51));
    u32 remap[KEY_REMAP_COUNT];
    // Read back from the frame layer, which shows that loading the preferences also installed the
    // key bindings there. The two sizes must agree, since the comparison covers PREF_KEYS words of
    // an array of KEY_REMAP_COUNT.
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    EXPECT_EQ(KEY_REMAP_COUNT, PREF_KEYS);
    EXPECT_EQ(memcmp(remap, PrefModules().keyDefaults(), PREF_KEYS * 4), 0);
    // Rows 3 to 6 and the vote keep their values over a new login; the account group returns.
    PrefStoreValue(3, 9, false);
    PrefStoreValue(PREF_VALUE_VOTE, 4, false);
    PrefSetFlagNoDirty(18, 0);
    PrefSetFlagNoDirty(25, 1);  // no default: kept
    PrefResetServerPrefs();
    EXPECT_EQ(PrefGetValue(3), 9u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u);
    EXPECT_EQ(PrefGetFlag(18), 1u);
    EXPECT_EQ(PrefGetFlag(25), 1u);
}

TEST_F(PrefApiTest, SetterRules) {
    PrefSetFlag(18, 2);  // holds 1: the truth is the same, nothing changes
    EXPECT_EQ(PrefGetFlag(18), 1u);
    PrefSetFlag(0, 2);   // the value given is stored
    EXPECT_EQ(PrefGetFlag(0), 2u);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 0xFFFFFFFF);
    EXPECT_EQ(PrefGetEnumIndex(PREF_ENUM_UI_SCALE), 0u);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, 9);  // not in the list: index 0
    EXPECT_EQ(PrefGetEnumIndex(PREF_ENUM_SHADER_QUALITY), 0u);
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 120);  // not strict: clamped to the minimum
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 50u);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 4000);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 4000u);
    PrefSetString(PREF_STRING_EMAIL, u"Me@Example.com");
    PrefSetString(PREF_STRING_EMAIL, u"me@example.com");  // the same without regard to case
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"Me@Example.com");
    PrefSetString(PREF_STRING_SLOT_ORDER, u"ab");
    PrefSetString(PREF_STRING_SLOT_ORDER, u"AB");  // case-sensitive
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"AB");

    PrefSetValue(PREF_VALUE_LANGUAGE, 17);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 17u);
}

TEST_F(PrefApiTest, StrictValuesOutOfRangeAreFatal) {
    // The same 120 that the camera field of view quietly clamps is fatal for a strict value.
    PrefTest::ExpectFatal([] { PrefSetValue(PREF_VALUE_VOL_MUSIC, 120); }, "clampedValue == clientValue");
    // PREF_FLAGS is the number of flags, which makes it the first index out of range.
    PrefTest::ExpectFatal([] { PrefGetFlag(PREF_FLAGS); }, "pref < PREF_FLAGS");
    // Flag 0 is a valid index, so it is the unloaded state alone that trips this check.
    PrefTest::ExpectFatal(
        [] {
            PrefUnload();
            PrefGetFlag(0);
        },
        "s_initialized");
}

TEST_F(PrefApiTest, MappedValuesAreStoredInTheirStoredForm) {
    // Some numbers occur on both sides of the sort method's mapping: client 3 is stored as 7,
    // while client 7 is stored as 6. Mapping a value twice would therefore show, as 3 would end up
    // as 6.
    const struct {
        u32 pref, client, stored;
    } cases[] = {{PREF_VALUE_SKILL_LIST_SORT_METHOD, 3, 7}, {PREF_VALUE_SKILL_LIST_SORT_METHOD, 7, 6},
                 {PREF_VALUE_SKILL_LIST_SORT_METHOD, 2, 2}, {PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0, 1},
                 {PREF_VALUE_AUTO_TOURN_PARTY_SORT, 1, 0}, {PREF_VALUE_SKILL_LIST_FILTER_RARITY, 1, 1}};
    for (const auto& c : cases) {
        PrefSetValue(c.pref, c.client);
        EXPECT_EQ(PrefGetValue(c.pref), c.stored) << c.pref << " " << c.client;
        EXPECT_EQ(PrefGetClientValue(c.pref), c.client);
        PrefSetValueFromStored(c.pref, c.stored, false);  // and back
        EXPECT_EQ(PrefGetClientValue(c.pref), c.client);
    }
    PrefSetValueFromStored(PREF_VALUE_SKILL_LIST_SORT_METHOD, 99, false);  // unknown: the first pair
    EXPECT_EQ(PrefGetClientValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 0u);
}

TEST_F(PrefApiTest, WindowPlacements) {
    // The flags add up to 0x15 and each bit moves one place up in the window record: 0x1 to 0x2,
    // 0x4 to 0x8 and 0x10 to 0x20. The four numbers land in a, d, c and b, in that order.
    const PrefPlacement placement = {0x1 | 0x4 | 0x10, 11.4f, 22, 33, 44};
    PrefWindow w;
    PrefMakeWindow(5, &placement, &w);
    EXPECT_EQ(w.flags, PREF_WINDOW_VISIBLE | 0x2 | 0x20 | 0x8);  // visible kept from the record
    EXPECT_EQ(w.a, 11.4f);
    EXPECT_EQ(w.d, 22.0f);
    EXPECT_EQ(w.c, 33.0f);
    EXPECT_EQ(w.b, 44.0f);
    PrefPlacement back;
    PrefWindowToPlacement(&w, &back);
    // The placement has no visible bit, so the flags come back as 0x15 although the record also
    // holds PREF_WINDOW_VISIBLE.
    EXPECT_EQ(back.flags, placement.flags);
    EXPECT_EQ(back.p1, placement.p1);
    EXPECT_EQ(back.p4, placement.p4);
    PrefSetWindow(5, &w);
    PrefWindow nudged = w;
    // 11.2 and 11.4 both round to 11, so the record counts as unchanged and keeps 11.4 rather than
    // taking the new fraction.
    nudged.a = 11.2f;  // rounds to the same: no change
    PrefSetWindow(5, &nudged);
    EXPECT_EQ(PrefTest::Window(5).a, 11.4f);
    PrefSetWindowVisible(5, false);
    EXPECT_FALSE(PrefIsWindowVisible(5));
    PrefResetWindow(5);
    EXPECT_TRUE(PrefIsWindowDefault(5));
}

TEST_F(PrefApiTest, FilterMode) {
    PrefSetLoginTerritoryProc(Territory);
    // With territory 0 the mode reads back as it was set. Both nonzero territories, 5 and 6, give
    // 3 whatever mode was asked for.
    const struct {
        u32 mode, territory, expected;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {0, 5, 3}, {2, 6, 3}};
    for (const auto& c : cases) {
        s_territory = c.territory;
        PrefSetFilterMode(c.mode);
        EXPECT_EQ(PrefGetFilterMode(), c.expected) << c.mode << " " << c.territory;
    }
    PrefSetLoginTerritoryProc(nullptr);
}

TEST_F(PrefApiTest, GraphicsDetection) {
    GrFake::ScopedDevice device;
    // The cases climb from no capability bits and 8 MB to three bits and 64 MB, each adding one
    // bit to the case before.
    const struct {
        u32 caps, memMB, c, b;
        PrefGraphics expected;
    } cases[] = {
        {0, 8, 0, 0, {0, 1, 1, 0, 0, 2}},
        {0x100, 16, 1, 0, {0, 2, 1, 0, 0, 1}},
        {0x100 | 0x8000, 32, 1, 1, {2, 2, 1, 0, 0, 0}},
        {0x100 | 0x8000 | 0x800000, 64, 2, 2, {3, 3, 2, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        GrFake::DeviceSetMetric(device.Get(), GR_METRIC_CAPS, c.caps);
        // The metric is in bytes: 8 MB becomes 8 << 20, or 8388608.
        GrFake::DeviceSetMetric(device.Get(), GR_METRIC_VIDEO_MEMORY, c.memMB << 20);
        GrFake::DeviceSetMetric(device.Get(), GR_METRIC_CAPS_LEVEL_A, c.c);
        GrFake::DeviceSetMetric(device.Get(), GR_METRIC_CAPS_LEVEL_B, c.b);
        PrefGraphics g;
        PrefDetectGraphics(true, &g);
        EXPECT_EQ(g.reflections, c.expected.reflections) << c.caps << " " << c.memMB;
        EXPECT_EQ(g.terrain, c.expected.terrain) << c.caps << " " << c.memMB;
        EXPECT_EQ(g.shadows, c.expected.shadows) << c.caps << " " << c.memMB;
        EXPECT_EQ(g.postProcess, c.expected.postProcess) << c.caps << " " << c.memMB;
        EXPECT_EQ(g.highShaders, c.expected.highShaders) << c.caps << " " << c.memMB;
        EXPECT_EQ(g.textureLod, c.expected.textureLod) << c.caps << " " << c.memMB;
    }
    // The local defaults take the adapter's answer (both levels 1), probed through the
    // interface the device layer chooses.
    GrRecorder::GetScript().adapterFlags = 0x100 | 0x8000 | 0x800000;
    GrRecorder::GetScript().adapterMemory = 128u << 20;
    // Dropping the earlier interface choice has to come before the reload, so that the defaults
    // are probed through the adapter scripted above.
    GrDeviceResetInterfaceChoice();
    PrefTest::Reload();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), 2u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), 3u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS), 1u);
    // The script and the choice outlive this test, so both are cleared for the tests that follow.
    GrRecorder::GetScript() = {};
    GrDeviceResetInterfaceChoice();
}

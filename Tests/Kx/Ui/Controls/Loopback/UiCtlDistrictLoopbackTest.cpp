// The district selector over the server client and the sandbox's authentication server on
// loopback: a player of territory 2 reading language 2 opens the list, the counts are asked for
// (the map and the territory), the sandbox's table (language 0 with 3 districts, language 2 with
// 1) comes back, and the list opens again with districts 1 to 3 and the other language; a pick
// of a district is reported with its number.
#include <vector>

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"

namespace UiCtlDistrictLoopbackTests {

struct Item {
    u32 kind;
    i32 territory;
    u32 language;
    u32 instance;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{" << i.kind << "," << i.territory << "," << i.language << "," << i.instance << "}";
}

constexpr u32 ANY = UI_CTL_DISTRICT_ENTRY_ANY, NUM = UI_CTL_DISTRICT_ENTRY_NUMBER, OTHER = UI_CTL_DISTRICT_ENTRY_OTHER;
constexpr i32 INTL = UI_DISTRICT_INTERNATIONAL;
// The district-counts request of the authentication protocol.
constexpr u32 REQUEST_DISTRICT_COUNTS = 11;

std::vector<UiDistrictId> s_picked;

i32 PickRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && n.data)
            s_picked.push_back(*reinterpret_cast<const UiDistrictId*>(n.data));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlDistrictLoopback : public GcTest::Fixture {
protected:
    void SetUp() override {
        s_picked.clear();
        m_script.districts = {{0, 3}, {2, 1}};
        StartGreeted();
        PrefTest::Reload();  // the home entry reads the last district entered
        m_procs.mapGetRegionValue = [](u32) { return 0u; };
        m_procs.requestDistrictCounts = GcRequestDistrictCounts;
        UiSetModuleProcs(&m_procs);
        UiDistrictCountsCreate();
        GcSetLoginTerritory(2);
        UiLanguageApply(2, UI_LANGUAGE_TEXT);
        m_root = FrameCreate(0, 0, 0, PickRootProc, 0, nullptr);
        for (m_map = 1; m_map < UI_DISTRICT_MISSION_NONE; ++m_map) {
            const u32 kind = UiMapGetRegionKind(m_map);
            if (kind != 19 && kind != 0)
                break;
        }
        ASSERT_LT(m_map, (u32)UI_DISTRICT_MISSION_NONE);
    }
    void TearDown() override {
        if (m_root)
            FrameDestroy(m_root);
        FrameResetGlobals();
        UiLanguageApply(0, UI_LANGUAGE_TEXT);
        GcSetLoginTerritory(0);
        UiDistrictCountsDestroy();
        UiSetModuleProcs(nullptr);
        PrefUnload();
    }
    static FrameId List(FrameId selector) { return FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST); }
    static std::vector<Item> Items(FrameId selector) {
        std::vector<Item> items;
        const FrameId list = List(selector);
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) {
            Item it{};
            UiCtlDistrictEntryDecode(CtlDropListGetItemValue(list, i), &it.kind, &it.territory, &it.language,
                                     &it.instance);
            items.push_back(it);
        }
        return items;
    }

    UiModuleProcs m_procs{};
    FrameId m_root = 0;
    u32 m_map = 1;
};

TEST_F(UiCtlDistrictLoopback, TheListOpensWithTheSandboxsCounts) {
    const FrameId selector = FrameCreate(m_root, 0, 1, UiCtlDistrictProc, 0, nullptr);
    FrameSetRect(selector, {100, 100}, {200, 24});
    const UiDistrictId current{m_map, 2, 0, 1};
    FrameSendMessage(selector, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&current, 0);
    // Without counts: district 1 alone, the player's own language, the international districts
    // and another district.
    EXPECT_EQ(Items(selector), (std::vector<Item>{{ANY, 2, 0, 0}, {NUM, 2, 0, 1}, {ANY, 2, 2, 0}, {ANY, INTL, 0, 0},
                                                  {OTHER, 0, 0, 0}}));

    // The player opens the list: it waits, disabled, while the counts are asked for.
    FrameNotifyParent(List(selector), CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    ASSERT_TRUE(WaitMessage(GC_APP_DISTRICT_COUNTS));
    const std::vector<SbGcRequest> asked = RequestsOf(REQUEST_DISTRICT_COUNTS);
    ASSERT_EQ(asked.size(), 1u);
    const GcDistrictRecord rec = Find(GC_APP_DISTRICT_COUNTS)->As<GcDistrictRecord>();
    EXPECT_EQ(rec.p2, m_map);
    EXPECT_EQ(rec.p3, 2u) << "the counts of the player's territory";
    ASSERT_TRUE(Pump([&] { return FrameIsEnabled(List(selector)); }));

    // The counts came: the three districts of language 0, and the list open again.
    EXPECT_EQ(Items(selector), (std::vector<Item>{{ANY, 2, 0, 0}, {NUM, 2, 0, 1}, {NUM, 2, 0, 2}, {NUM, 2, 0, 3},
                                                  {ANY, 2, 2, 0}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}));
    EXPECT_EQ(CtlDropListGetSelection(List(selector)), 1u);
    EXPECT_TRUE(CtlDropListIsOpen(List(selector)));

    // District 2 picked: reported with its number.
    CtlDropListSetSelection(List(selector), 2);
    FrameNotifyParent(List(selector), CTL_DROPLIST_NOTIFY_SELECTION, 2, 0);
    EXPECT_EQ(s_picked, (std::vector<UiDistrictId>{{m_map, 2, 0, 2}}));
}

}  // namespace UiCtlDistrictLoopbackTests

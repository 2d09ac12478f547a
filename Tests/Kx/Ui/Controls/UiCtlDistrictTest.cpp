// The district selector as a table of cases over the login territory, the district the player is
// in, the text language and the district counts, each list worked out by hand from the rules:
// the home and international entries, territories 5 and 6 apart, a map of region 19, missing and
// stale counts showing district 1 (and the current number above it); then its behaviour: the list
// opening asks for counts and opens again when they arrive, a pick is reported (a language
// without districts with number 0) or, for the HUD, confirmed and sent as a travel request with
// the list disabled until the transfer is given up, the district the player is in does nothing,
// a district the tables cannot hold is shown alone and disabled, and the selection dialog.
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDistrictDialog.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/UiWindowFixture.h"

namespace {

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

struct Recorded {
    std::vector<UiDistrictId> picked, travels;
    std::vector<std::pair<u32, u32>> requests;  // map, key
};
Recorded s_districtRec;

i32 DistrictRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && n.data)
            s_districtRec.picked.push_back(*reinterpret_cast<const UiDistrictId*>(n.data));
    }
    if (hdr.msgId == UI_MSG_JOIN_BY_VALUES && wparam) {
        const auto& j = *reinterpret_cast<const UiJoinByValuesMsg*>(wparam);
        s_districtRec.travels.push_back({j.mapId, j.territory, (u32)j.language, j.district});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The first map whose region code is (or is not) 19.
u32 MapWithRegion(bool international) {
    for (u32 m = 1; m < UI_DISTRICT_MISSION_NONE; ++m) {
        const u32 kind = UiMapGetRegionKind(m);
        if (international ? kind == 19 : (kind != 19 && kind != 0))
            return m;
    }
    return 0;
}

class UiCtlDistrictTest : public UiWindowFixture {
protected:
    void SetUp() override {
        s_districtRec = {};
        Procs().authEnsureLogin = [] {};
        Procs().mapGetRegionValue = [](u32) { return 0u; };
        Procs().requestDistrictCounts = [](u32, u32 map, u32 key) { s_districtRec.requests.push_back({map, key}); };
        SetRootProc(DistrictRootProc);
        UiWindowFixture::SetUp();
        FrameRegisterBroadcast(Root(), UI_MSG_JOIN_BY_VALUES);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        UiDistrictCountsCreate();
        map = MapWithRegion(false);
        ASSERT_TRUE(map);
    }
    void TearDown() override {
        DestroyRoot();
        UiDistrictCountsDestroy();
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    FrameId Make(u32 style) {
        const FrameId f = FrameCreate(Root(), style, 1, UiCtlDistrictProc, 0, nullptr);
        FrameSetRect(f, {100, 100}, {200, 24});
        return f;
    }
    static void Counts(u32 mission, i32 territory, std::vector<u32> perLanguage) {
        UiDistrictCountsQuery(mission, (u32)territory);
        GcDistrictRecord r{};
        r.p2 = mission;
        r.p3 = (u32)territory;
        for (u32 i = 0; i < perLanguage.size(); ++i)
            r.counts[i] = perLanguage[i];
        UiDistrictCountsOnAnswer(&r, sizeof r);
    }
    static FrameId List(FrameId selector) { return FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST); }
    static std::vector<Item> Items(FrameId selector) {
        std::vector<Item> items;
        const FrameId list = List(selector);
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) {
            Item it{};
            UiCtlDistrictEntryDecode(CtlDropListGetItemValue(list, i), &it.kind, &it.territory, &it.language, &it.instance);
            items.push_back(it);
        }
        return items;
    }
    static u32 IndexOf(FrameId selector, const Item& want) {
        const std::vector<Item> items = Items(selector);
        for (u32 i = 0; i < items.size(); ++i)
            if (items[i] == want)
                return i;
        return CTL_DROPLIST_INDEX_NULL;
    }
    // The player picks an entry, as the drop list tells it.
    static void Pick(FrameId selector, const Item& entry) {
        const u32 at = IndexOf(selector, entry);
        ASSERT_NE(at, CTL_DROPLIST_INDEX_NULL) << entry;
        CtlDropListSetSelection(List(selector), at);
        FrameNotifyParent(List(selector), CTL_DROPLIST_NOTIFY_SELECTION, at, 0);
    }
    static void Set(FrameId selector, UiDistrictId d) {
        FrameSendMessage(selector, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&d, 0);
    }
    u32 map = 0;
};

TEST_F(UiCtlDistrictTest, EntriesByLoginCurrentAndTextLanguage) {
    const u32 intlMap = MapWithRegion(true);
    struct Case {
        const char* what;
        u32 login;
        UiDistrictId current;
        i32 text;
        std::vector<u32> counts;  // fresh counts of the current territory by language; none when empty
        std::vector<Item> items;
        u32 selected;
    } cases[] = {
        {"home territory, no counts: district 1, the international districts, another", 0, {map, 0, 0, 1}, 0, {},
         {{ANY, 0, 0, 0}, {NUM, 0, 0, 1}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}, 1},
        {"territory 2: the counts' 3 districts, languages 0 and the text language 4", 2, {map, 2, 3, 2}, 4,
         {0, 0, 0, 3},
         {{ANY, 2, 3, 0}, {NUM, 2, 3, 1}, {NUM, 2, 3, 2}, {NUM, 2, 3, 3}, {ANY, 2, 0, 0}, {ANY, 2, 4, 0},
          {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}},
         2},
        {"territory 2 read in a language it has no districts of", 2, {map, 2, 0, 1}, 1, {},
         {{ANY, 2, 0, 0}, {NUM, 2, 0, 1}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}, 1},
        {"login 5 sees neither other territories nor the international districts", 5, {map, 5, 0, 1}, 0, {},
         {{ANY, 5, 0, 0}, {NUM, 5, 0, 1}}, 1},
        {"login 6, any district", 6, {map, 6, 0, 0}, 0, {}, {{ANY, 6, 0, 0}, {NUM, 6, 0, 1}}, 0},
        {"international: the home entry from the last district entered", 1, {map, INTL, 0, 1}, 0, {},
         {{ANY, INTL, 0, 0}, {NUM, INTL, 0, 1}, {ANY, 3, 0, 0}, {OTHER, 0, 0, 0}}, 1},
        {"a map of region 19 offers nothing more to a player who may go international", 0, {intlMap, 0, 0, 1}, 0,
         {}, {{ANY, 0, 0, 0}, {NUM, 0, 0, 1}}, 1},
        {"no counts: district 1 and the current number above it", 3, {map, 3, 0, 7}, 0, {},
         {{ANY, 3, 0, 0}, {NUM, 3, 0, 1}, {NUM, 3, 0, 7}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}, 2},
    };
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL, 3);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL, 0);
    for (const Case& c : cases) {
        if (!c.current.mission) {
            // The builder's map table draws region codes 0 to 11: no map has code 19 there.
            ASSERT_EQ(intlMap, 0u);
            continue;
        }
        UiDistrictCountsReset();
        GcSetLoginTerritory(c.login);
        UiLanguageApply(c.text, UI_LANGUAGE_TEXT);
        if (!c.counts.empty())
            Counts(c.current.mission, c.current.territory, c.counts);
        const FrameId selector = Make(0);
        Set(selector, c.current);
        EXPECT_EQ(Items(selector), c.items) << c.what;
        EXPECT_EQ(CtlDropListGetSelection(List(selector)), c.selected) << c.what;
        EXPECT_TRUE(FrameIsEnabled(List(selector))) << c.what;
        FrameDestroy(selector);
    }
    UiLanguageApply(0, UI_LANGUAGE_TEXT);
}

TEST_F(UiCtlDistrictTest, StaleCountsShowDistrictOneUntilNewOnesArrive) {
    GcSetLoginTerritory(0);
    Counts(map, 0, {4});
    TimeAdvance(UI_DISTRICT_FRESH_MS + 1);
    const FrameId selector = Make(0);
    Set(selector, {map, 0, 0, 1});
    EXPECT_EQ(Items(selector), (std::vector<Item>{{ANY, 0, 0, 0}, {NUM, 0, 0, 1}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}));

    // The player opens the list: it closes, the counts are asked for and the list waits, disabled.
    s_districtRec.requests.clear();
    FrameNotifyParent(List(selector), CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_districtRec.requests, (std::vector<std::pair<u32, u32>>{{map, 0}}));
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    EXPECT_FALSE(CtlDropListIsOpen(List(selector)));
    // Counts of another territory change nothing; these open the list with their 4 districts.
    Counts(map, 2, {9});
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    GcDistrictRecord r{};
    r.p2 = map;
    r.counts[0] = 4;
    UiDistrictCountsOnAnswer(&r, sizeof r);
    EXPECT_TRUE(FrameIsEnabled(List(selector)));
    EXPECT_EQ(Items(selector), (std::vector<Item>{{ANY, 0, 0, 0}, {NUM, 0, 0, 1}, {NUM, 0, 0, 2}, {NUM, 0, 0, 3},
                                                  {NUM, 0, 0, 4}, {ANY, INTL, 0, 0}, {OTHER, 0, 0, 0}}));
    EXPECT_EQ(CtlDropListGetSelection(List(selector)), 1u);
}

TEST_F(UiCtlDistrictTest, APickIsReportedAndALanguageWithoutDistrictsTakesAny) {
    GcSetLoginTerritory(2);
    Counts(map, 2, {0, 0, 0, 0});  // language 3 has no district
    const FrameId selector = Make(0);
    Set(selector, {map, 2, 3, 2});
    Pick(selector, {NUM, 2, 3, 1});
    Pick(selector, {ANY, INTL, 0, 0});
    EXPECT_EQ(s_districtRec.picked, (std::vector<UiDistrictId>{{map, 2, 3, 0}, {map, INTL, 0, 0}}));
    EXPECT_TRUE(s_districtRec.travels.empty());
}

TEST_F(UiCtlDistrictTest, TheHudConfirmsAndTravelsAndWaitsForTheTransfer) {
    GcSetLoginTerritory(0);
    Counts(map, 0, {3});
    const FrameId selector = Make(UI_CTL_DISTRICT_STYLE_TRAVEL);
    Set(selector, {map, 0, 0, 1});
    // The district the player is in: nothing.
    Pick(selector, {NUM, 0, 0, 1});
    EXPECT_FALSE(FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM));

    // District 2, then No: the list shows district 1 again.
    Pick(selector, {NUM, 0, 0, 2});
    FrameId box = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    FrameNotifyParent(box, DLGMSG_NOTIFY_BTN4, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(List(selector)));
    EXPECT_EQ(CtlDropListGetSelection(List(selector)), IndexOf(selector, {NUM, 0, 0, 1}));
    EXPECT_TRUE(s_districtRec.travels.empty());

    // District 2, then Yes: the travel request, the list disabled until the transfer is given up.
    Pick(selector, {NUM, 0, 0, 2});
    box = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotifyParent(box, DLGMSG_NOTIFY_BTN6, 0, 0);
    EXPECT_EQ(s_districtRec.travels, (std::vector<UiDistrictId>{{map, 0, 0, 2}}));
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    const uintptr_t pending[1] = {1};
    FrameBroadcast(UI_MSG_PARTY_MODE, (uintptr_t)pending, 0);
    EXPECT_FALSE(FrameIsEnabled(List(selector))) << "a party still pending keeps it waiting";
    FrameBroadcast(UI_MSG_JOIN_GIVEN_UP, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(List(selector)));
    EXPECT_EQ(CtlDropListGetSelection(List(selector)), IndexOf(selector, {NUM, 0, 0, 1}));
    EXPECT_TRUE(s_districtRec.picked.empty());
}

TEST_F(UiCtlDistrictTest, ADistrictTheTablesCannotHoldIsShownAloneAndDisabled) {
    GcSetLoginTerritory(0);
    const UiDistrictId bad[] = {{map, 9, 0, 1}, {map, -3, 0, 1}, {map, 0, 18, 1}, {map, 2, 0xFFFFFFFF, 1},
                                {map, 0, 0, 0x1000}, {UI_DISTRICT_MISSION_NONE + 5, 0, 0, 1}};
    for (const UiDistrictId& d : bad) {
        TestSupport::LogLines log;
        const FrameId selector = Make(0);
        Set(selector, d);
        EXPECT_EQ(CtlDropListGetCount(List(selector)), 1u) << d.territory << " " << d.language;
        EXPECT_FALSE(FrameIsEnabled(List(selector)));
        EXPECT_EQ(log.Count("District selector"), 1u);
        // Opening it, or a good district after it, works as ever.
        Set(selector, {map, 0, 0, 1});
        EXPECT_TRUE(FrameIsEnabled(List(selector)));
        EXPECT_EQ(Items(selector).size(), 4u);
        FrameDestroy(selector);
    }
}

TEST_F(UiCtlDistrictTest, TheSelectionDialogPreviewsAndReports) {
    GcSetLoginTerritory(0);
    GcSetTerritory(0);
    const FrameId selector = Make(0);
    Set(selector, {map, 0, 0, 1});
    Pick(selector, {OTHER, 0, 0, 0});
    const FrameId dialog = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(List(selector)));
    const FrameId regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS);
    const FrameId languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES);
    std::vector<u32> regionValues, languageValues;
    for (u32 i = 0; i < CtlDropListGetCount(regions); ++i)
        regionValues.push_back(CtlDropListGetItemValue(regions, i));
    // Login 0 sees territories 0 to 4 (regions 0, 4 and 3) and the international region 5.
    EXPECT_EQ(regionValues, (std::vector<u32>{0, 4, 3, 5}));
    // Region 3 (territories 1, 3 and 4) shows languages 1, 6 and 8.
    CtlDropListSetSelection(regions, 2);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTION, 2, 0);
    for (u32 i = 0; i < CtlDropListGetCount(languages); ++i)
        languageValues.push_back(CtlDropListGetItemValue(languages, i));
    EXPECT_EQ(languageValues, (std::vector<u32>{1, 6, 8}));
    // Language 6 is territory 3; the preview reaches the selector's list.
    CtlDropListSetSelection(languages, 1);
    FrameNotifyParent(languages, CTL_DROPLIST_NOTIFY_SELECTION, 1, 0);
    EXPECT_EQ(CtlDropListGetSelection(List(selector)), IndexOf(selector, {ANY, 3, 0, 0}));
    FrameSendMessage(FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(List(selector)));
    EXPECT_EQ(s_districtRec.picked, (std::vector<UiDistrictId>{{map, 3, 0, 0}}));
}

TEST(UiCtlDistrictValue, EntryValuesAndRegions) {
    // Territory in the top byte (signed), language next, kind in bits 12..15, number below.
    EXPECT_EQ(UiCtlDistrictEntryValue(3, 2, 4, 7), 0x02043007u);
    EXPECT_EQ(UiCtlDistrictEntryValue(0, INTL, 0, 0), 0xFE000000u);
    EXPECT_EQ(UiCtlDistrictEntryValue(2, 7, 18, 0), 0x07122000u);
    u32 kind, language, instance;
    i32 territory;
    UiCtlDistrictEntryDecode(0xFE003005u, &kind, &territory, &language, &instance);
    EXPECT_EQ(std::vector<i32>({(i32)kind, territory, (i32)language, (i32)instance}), std::vector<i32>({3, -2, 0, 5}));
    const i32 territories[] = {0, 6, 5, 1, 3, 4, 2, INTL, 7, -1};
    const u32 regions[] = {0, 1, 2, 3, 3, 3, 4, 5, 6, 6};
    const u32 shown[] = {9, 7, 7, 1, 6, 8, 9, 18, 18, 18};
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(UiCtlDistrictRegion(territories[i]), regions[i]) << territories[i];
        EXPECT_EQ(UiCtlDistrictShownLanguage(territories[i], 9), shown[i]) << territories[i];
    }
    const std::pair<u32, u32> back[] = {{0, 0}, {1, 6}, {2, 5}, {4, 2}};
    for (const auto& [region, t] : back)
        EXPECT_EQ(UiCtlDistrictRegionTerritory(region, 0), (i32)t);
    EXPECT_EQ(UiCtlDistrictRegionTerritory(5, 0), INTL);
    EXPECT_EQ(UiCtlDistrictRegionTerritory(3, 1), 1);
    EXPECT_EQ(UiCtlDistrictRegionTerritory(3, 6), 3);
    EXPECT_EQ(UiCtlDistrictRegionTerritory(3, 8), 4);
    EXPECT_EQ(UiCtlDistrictRegionTerritory(3, 0), 7);
}

}  // namespace

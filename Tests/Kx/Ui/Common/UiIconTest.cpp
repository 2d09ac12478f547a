// Icons: the least-recently-used caches (eviction of the item asked for longest ago, its reload,
// one entry per PvP item and colour, every texture released), the broadcast of a forgotten item,
// the steps that compose a skill icon, and a composed icon on a frame system that draws.
#include <map>
#include <utility>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace UiIconTests {

namespace {

struct Loads {
    std::map<u32, u32> items;                      // loads by item id
    std::vector<std::pair<u32, u32>> pvp;          // (index, colour) loaded
    std::vector<std::pair<u32, uintptr_t>> heard;  // broadcasts heard: message, first word
};
Loads& L() {
    static Loads loads;
    return loads;
}

HGrTexture ItemIcon(u32 itemId) {
    ++L().items[itemId];
    return GrTextureCreateSolidColor(0xFF000000u | itemId);
}
HGrTexture PvpIcon(u32 index, u32 color) {
    L().pvp.emplace_back(index, color);
    return GrTextureCreateSolidColor(0xFF000000u | (index << 8) | color);
}

i32 Listener(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_ITEM_ICON_FORGOTTEN)
        L().heard.emplace_back(hdr.msgId, lparam ? reinterpret_cast<const uintptr_t*>(wparam)[0] : 0);
    return FrameDefProc(hdr, wparam, lparam);
}

class UiIconTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        L() = Loads{};
        UiModuleProcs procs{};
        procs.compositeItemIcon = ItemIcon;
        procs.compositePvpItemIcon = PvpIcon;
        UiSetModuleProcs(&procs);
        textures = GrTextureLiveCount();
    }
    void TearDown() override {
        UiIconShutdown();
        // Every texture the caches held is released with them.
        EXPECT_EQ(GrTextureLiveCount(), textures);
        UiSetModuleProcs(nullptr);
        DrawFixture::TearDown();
    }
    static void Ask(u32 itemId) {
        HGrTexture t = UiIconGetItem(itemId);
        ASSERT_NE(t, nullptr);
        HandleClose(t);
    }
    u32 textures = 0;
};

TEST_F(UiIconTest, TheNinetiethItemEvictsTheLeastRecentWhichReloadsWhenAskedAgain) {
    UiIconCache& cache = UiIconGetCache(UI_ICON_ITEM);
    EXPECT_EQ(cache.MaxCount(), 89u);
    for (u32 id = 1; id <= 89; ++id)
        Ask(id);
    EXPECT_EQ(cache.Count(), 89u);
    // Asking for item 1 again loads nothing and makes item 2 the least recently asked for.
    Ask(1);
    EXPECT_EQ(L().items[1], 1u);
    Ask(90);
    EXPECT_EQ(cache.Count(), 89u);
    EXPECT_FALSE(cache.Holds(2));
    EXPECT_TRUE(cache.Holds(1));
    EXPECT_TRUE(cache.Holds(90));
    Ask(2);
    EXPECT_EQ(L().items[2], 2u);
    EXPECT_FALSE(cache.Holds(3));
    for (u32 id = 4; id <= 90; ++id)
        EXPECT_EQ(L().items[id], 1u) << id;
    // An id of 0 names no item: refused without a load.
    EXPECT_EQ(UiIconGetItem(0), nullptr);
    EXPECT_EQ(L().items.count(0), 0u);
}

TEST_F(UiIconTest, OnePvpItemInTwoColoursIsTwoEntries) {
    UiIconCache& cache = UiIconGetCache(UI_ICON_PVP_ITEM);
    for (u32 color : {3u, 7u, 3u}) {
        HGrTexture t = UiIconGetPvpItem(12, color);
        ASSERT_NE(t, nullptr);
        HandleClose(t);
    }
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_TRUE(cache.Holds(12 * 340 + 3));
    EXPECT_TRUE(cache.Holds(12 * 340 + 7));
    EXPECT_EQ(L().pvp, (std::vector<std::pair<u32, u32>>{{12, 3}, {12, 7}}));
}

TEST_F(UiIconTest, TheFourCachesAndTheirSizes) {
    const struct {
        UiIconKind kind;
        u32 max;
    } cases[] = {{UI_ICON_ITEM, 89}, {UI_ICON_PVP_ITEM, 89}, {UI_ICON_UNLOCK, 89}, {UI_ICON_SKILL, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(UiIconGetCache(c.kind).MaxCount(), c.max) << c.kind;
    // Without a composite client nothing is drawn, and a skill past the table has no icon.
    EXPECT_EQ(UiIconGetUnlock(5), nullptr);
    EXPECT_EQ(UiIconGetSkill(SKILLS), nullptr);
    EXPECT_EQ(UiSkillGetIconFileId(SKILLS + 100), 0u);
}

TEST_F(UiIconTest, ForgettingAnItemBroadcastsItsIdAndDroppingDoesNot) {
    const FrameId listener = FrameCreate(root, 0, 1, Listener, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_ITEM_ICON_FORGOTTEN);
    Ask(40);
    Ask(41);
    UiIconDropItem(40);
    EXPECT_TRUE(L().heard.empty());
    UiIconForgetItem(41);
    EXPECT_EQ(L().heard, (std::vector<std::pair<u32, uintptr_t>>{{UI_MSG_ITEM_ICON_FORGOTTEN, 41}}));
    EXPECT_EQ(UiIconGetCache(UI_ICON_ITEM).Count(), 0u);
    // Both reload when asked again.
    Ask(40);
    Ask(41);
    EXPECT_EQ(L().items[40], 2u);
    EXPECT_EQ(L().items[41], 2u);
    FrameDestroy(listener);
}

TEST_F(UiIconTest, SkillIconSteps) {
    using S = UiIconStep;
    const struct Case {
        u32 skill;
        bool elite;
        u32 flags;
        std::vector<std::vector<u32>> steps;  // {kind, overlay, mode}
    } cases[] = {
        // No skill with state mark 3: the empty slot and the mark blended over it.
        {0, false, 0x8, {{S::OVERLAY, 1, 2}, {S::OVERLAY, 3, 3}}},
        {0, false, 0, {{S::OVERLAY, 1, 2}}},
        // The placeholder takes precedence over the skill.
        {10, true, 0x4, {{S::PLACEHOLDER, 0, 0}, {S::OVERLAY, 0, 2}}},
        {10, false, 0, {{S::SKILL_ICON, 0, 0}, {S::OVERLAY, 0, 2}}},
        {10, true, 0, {{S::SKILL_ICON, 0, 0}, {S::OVERLAY, 0, 2}, {S::OVERLAY, 2, 3}}},
        // Mark 4 before mark 3, and the desaturation last.
        {10, false, 0x19,
         {{S::SKILL_ICON, 0, 0}, {S::OVERLAY, 0, 2}, {S::OVERLAY, 4, 3}, {S::OVERLAY, 3, 3}, {S::GREY, 0, 0}}},
    };
    for (const Case& c : cases) {
        UiIconStep steps[8];
        const u32 n = UiIconSkillSteps(c.skill, c.elite, c.flags, steps);
        std::vector<std::vector<u32>> got;
        for (u32 i = 0; i < n; ++i) {
            got.push_back({(u32)steps[i].kind, 0, 0});
            if (steps[i].kind == S::OVERLAY)
                got.back() = {(u32)steps[i].kind, steps[i].overlay, steps[i].mode};
        }
        EXPECT_EQ(got, c.steps) << c.skill << " " << c.flags;
    }
}

TEST_F(UiIconTest, ComposingIconsWithoutTheirArtsFilesStillStandsAndReleasesAll) {
    UiIconInit();
    EXPECT_TRUE(UiIconIsInitialized());
    HFrameImageList list = UiIconImageListCreate(3, 1);
    UiIconDrawSkill(list, 0, 0, UI_ICON_STATE_A);
    UiIconDrawSkill(list, 1, 1, UI_ICON_GREYED | UI_ICON_STATE_B);
    UiIconDrawSkill(list, 2, 0, UI_ICON_PLACEHOLDER);
    // A skill id past the table (outside data) shows the empty slot.
    UiIconDrawSkill(list, 2, SKILLS + 5, 0);
    UiIconDrawFile(list, 0, u"\x1234\x0101");
    HandleClose(list);
    UiIconShutdown();
    EXPECT_FALSE(UiIconIsInitialized());
    // The caches stay usable after a shutdown.
    Ask(7);
    EXPECT_EQ(UiIconGetCache(UI_ICON_ITEM).Count(), 1u);
}

}  // namespace

}  // namespace UiIconTests

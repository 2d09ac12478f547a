// Player composites: the scale of the appearance, the search for a race, sex and profession that
// has assets, worn items in their components and links, costumes, the appearance summary and the
// current composite.
#include <bit>
#include <cstring>

#include "Kx/Const/ConstCostume.h"
#include "Tests/Kx/Composite/CompositeDataBytes.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPack.h"

namespace CompositePlayerTests {

using namespace CompositeTest;

namespace {

std::string Str(const MpBytes& b) {
    return std::string(b.begin(), b.end());
}

class CompositePlayer : public Fixture {
protected:
    // The content's data file with some of its lists taken out.
    void LoadWithout(bool (*drop)(u32 race, u32 profession, u32 type)) {
        const std::string& bytes = CbCompositeContent().files.at(COMPOSITE_DATA_FILE);
        IComposite::Tables t;
        const char* why = nullptr;
        ASSERT_TRUE(IComposite::CompositeDataParse((const u8*)bytes.data(), (u32)bytes.size(), &t, &why));
        DataFile f;
        f.races = t.races;
        for (u32 race = 0; race < t.races; ++race)
            for (u32 p = 0; p < 11; ++p)
                for (u32 type = 0; type < 20; ++type) {
                    const IComposite::ListRef& l = t.List(race, p, type);
                    if (l.count && !drop(race, p, type))
                        f.lists[{race, p, type}] = std::vector<u16>(&t.ids[l.first], &t.ids[l.first] + l.count);
                }
        for (const IComposite::Record& r : t.records) {
            DataRecord d{r.word, {}};
            for (u32 slot = 0; slot < 11; ++slot)
                if (r.word & (1u << slot))
                    d.files.push_back(r.file[slot]);
            f.records.push_back(d);
        }
        m_archive.Put(COMPOSITE_DATA_FILE, f.Bytes());
        CompositeLoadData();
    }
};

}  // namespace

// The height slot is signed (-8 the shortest, 7 the tallest): the scale runs from the
// profession's base less 0.08 to its base plus 0.08, both 0.06 lower for sex 1.
TEST_F(CompositePlayer, ScaleOfProfessionHeightAndSex) {
    const struct {
        u32 profession, sex, height;
        float scale;
    } cases[] = {
        {1, 0, 8, 0.97f},  {1, 0, 7, 1.13f},  {1, 1, 8, 0.91f},  {1, 1, 7, 1.07f},
        {3, 0, 0, 0.87f + 8 * 0.16f / 15}, {4, 0, 15, 0.95f + 7 * 0.16f / 15}, {10, 1, 8, 0.86f},
    };
    for (const auto& c : cases) {
        float scale = 0;
        HCompositePlayer p = Player({.profession = c.profession, .height = c.height, .sex = c.sex}, 0, 0, &scale);
        ASSERT_EQ(ProfessionOf(p), c.profession);
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.profession << " " << c.sex << " " << c.height;
        HModel model = Keep(CompositeGetModel(p));
        EXPECT_NEAR(ModelGetScale(model), c.scale, 1e-5f);
    }
}

// A race without assets is passed over for the next that has them: the first missing asset and
// the substitute are logged, once each.
TEST_F(CompositePlayer, ARaceWithoutAssetsTakesTheNext) {
    LoadWithout([](u32 race, u32, u32 type) { return race == 0 && type == 1; });
    TestSupport::LogLines log;
    Player({.profession = 2, .race = 0});
    EXPECT_EQ(log.Count("Composite: Missing skeleton [race 0, sex 0, profession 2]"), 1u);
    EXPECT_EQ(log.Count("Substituting"), 1u);
    EXPECT_EQ(log.Count("Composite: Missing"), 1u) << "only the first test logs";
}

// Race 3 and professions above 10 fit the appearance word but no table: they are taken as 0
// first, and the search ends on an asset of another profession instead of going round forever.
TEST_F(CompositePlayer, ValuesPastTheTablesStillFindAssets) {
    TestSupport::LogLines log;
    Player({.profession = 15, .race = 3});
    EXPECT_EQ(log.Count("Substituting"), 1u);
    EXPECT_EQ(log.Count("race 3 is not a race"), 1u);
    EXPECT_EQ(log.Count("profession 15 is not a profession"), 1u);
}

TEST_F(CompositePlayer, NoAssetsAtAllEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_archive.Put(COMPOSITE_DATA_FILE, std::string(1, '\0'));
    CompositeLoadData();
    EXPECT_DEATH(Player({}), "Failed to find any composite assets");
}

// Items in their components: a hair item and gloves come off together; what has a geometry in
// the model tells its class flags (the content's parts carry 0x20000).
TEST_F(CompositePlayer, RemovingHairTakesTheGlovesOff) {
    HCompositePlayer p = Player({.profession = 4});
    const u32 hair = ContentItem(4, 17).id, gloves = ContentItem(4, 19).id, legs = ContentItem(4, 15).id;
    PutItem(101, hair, 26, ITEM_FLAG_COMPOSITE);
    PutItem(102, gloves, 26, ITEM_FLAG_COMPOSITE);
    PutItem(103, legs, 26, ITEM_FLAG_COMPOSITE);
    CompositeSetItem(p, 2, 101, 0);
    CompositeSetItem(p, 6, 102, 0);
    CompositeSetItem(p, 3, 103, 0);
    Refresh();
    EXPECT_EQ(CompositeGetItemClassFlags(p, 2), 0x20000u);
    EXPECT_EQ(CompositeGetItemClassFlags(p, 6), 0x20000u);
    CompositeSetItem(p, 2, 0, 0);
    Refresh();
    EXPECT_EQ(CompositeGetItemClassFlags(p, 2), 0u);
    EXPECT_EQ(CompositeGetItemClassFlags(p, 6), 0u) << "the gloves went with the hair";
    EXPECT_EQ(CompositeGetItemClassFlags(p, 3), 0x20000u);
    EXPECT_EQ(CompositeGetSlotItemId(p, 6), 102u) << "the slot keeps its item";
}

// Items the server names but the data does not hold, or that the composite cannot wear, are
// logged and show nothing.
TEST_F(CompositePlayer, ItemsThatCannotBeWornShowNothing) {
    HCompositePlayer p = Player({.profession = 1});
    ASSERT_EQ(ProfessionOf(p), 1u);
    u32 development = 0;
    for (const CbCompositeItem& i : CbCompositeContent().items)
        if (i.development)
            development = i.id;
    const struct {
        const char* name;
        u32 fileId;
        const char* logged;
    } cases[] = {
        {"composite id 0", 0, "has no file"},
        {"a composite id past the records", 60000, "composite id 60000 is not in the composite data"},
        {"another profession's item", ContentItem(3, 16).id, "is not compatible with character profession 1"},
        {"a development item", development, "marked with DEV flag"},
    };
    u32 item = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutItem(++item, c.fileId, 26, ITEM_FLAG_COMPOSITE);
        TestSupport::LogLines log;
        CompositeSetItem(p, 4, item, 0);
        Refresh();
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(CompositeGetItemClassFlags(p, 4), 0u);
    }
}

// The summary: the appearance, then the composite items of slots 4, 2, 6, 3, 5 in that order
// with their colours, and the tint of a custom dye (43 when its tint is 0); other items and
// slots are left out. Nothing at all: 68 zero bytes.
TEST_F(CompositePlayer, SummaryOfWornItems) {
    CompositeSummary none;
    std::memset(&none, 0xCC, sizeof none);
    EXPECT_EQ(CompositeGetSummary(nullptr, &none), 0u);
    const CompositeSummary zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof none), 0);

    const Look look{.face = 1, .profession = 5, .race = 1, .height = 3};
    HCompositePlayer p = Player(look);
    PutItem(11, ContentItem(5, 16).id, 26, ITEM_FLAG_COMPOSITE, 57400);                               // head, undyed
    PutItem(12, ContentItem(5, 17).id, 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x23, 0);  // hair, dyed
    PutItem(13, ContentItem(5, 14).id, 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x5, 7);   // legs... slot 3
    PutItem(14, 0x4000, 5, 0);                                                                      // a weapon
    PutItem(15, ContentItem(5, 18).id, 26, ITEM_FLAG_COMPOSITE);                                    // slot 5
    CompositeSetItem(p, 3, 13, 0);
    CompositeSetItem(p, 5, 15, 0);
    CompositeSetItem(p, 0, 14, 0);
    CompositeSetItem(p, 4, 11, 0);
    CompositeSetItem(p, 2, 12, 0);
    CompositeSummary s;
    ASSERT_EQ(CompositeGetSummary(p, &s), 1u);
    EXPECT_EQ(s.appearance, look.Word());
    ASSERT_EQ(s.count, 4u);
    const u32 ids[4] = {ContentItem(5, 16).id, ContentItem(5, 17).id, ContentItem(5, 14).id, ContentItem(5, 18).id};
    const u32 colors[4] = {57400, 0x23, 0x5, 0};
    const u32 tints[4] = {0, 43, 7, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(s.ids[i], ids[i]) << i;
        EXPECT_EQ(s.colors[i], colors[i]) << i;
        EXPECT_EQ(s.tints[i], tints[i]) << i;
    }
    EXPECT_EQ(s.ids[4], 0u);

    // The current composite answers for no handle; set again, it stays alive.
    CompositeSetCurrent(p);
    CompositeSetCurrent(p);
    CompositeSummary current;
    ASSERT_EQ(CompositeGetSummary(nullptr, &current), 1u);
    EXPECT_EQ(std::memcmp(&current, &s, sizeof s), 0);
    CompositeSetCurrent(nullptr);
    EXPECT_EQ(CompositeGetSummary(nullptr, &current), 0u);
}

// A body costume in slot 7 stands in for the armour of slots 5, 3, 6 and 2 with the parts its
// set gives the profession, in the costume's own colour; a change of the costume's colour
// reaches the parts it gives.
TEST_F(CompositePlayer, ABodyCostumeStandsInForTheArmourItCovers) {
    const u32 profession = 3, set = 2;
    HCompositePlayer p = Player({.profession = profession});
    PutItem(21, ContentItem(profession, 18).id, 26, ITEM_FLAG_COMPOSITE);  // slot 5
    PutItem(22, ContentItem(profession, 15).id, 26, ITEM_FLAG_COMPOSITE);  // slot 3
    CompositeSetItem(p, 5, 21, 0);
    CompositeSetItem(p, 3, 22, 0);
    PutItem(27, ConstCostumeGetBodySlot(set, 0, 0), 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x44, 9);
    CompositeSetItem(p, 7, 27, 0);
    CompositeSummary s;
    CompositeGetSummary(p, &s);
    ASSERT_EQ(s.count, 2u);
    EXPECT_EQ(s.ids[0], ConstCostumeGetBodySlot(set, 1, profession - 1)) << "slot 3 takes part 1";
    EXPECT_EQ(s.ids[1], ConstCostumeGetBodySlot(set, 0, profession - 1)) << "slot 5 takes part 0";
    EXPECT_EQ(s.colors[0], 0x44u);
    EXPECT_EQ(s.tints[1], 9u);

    PutItem(27, ConstCostumeGetBodySlot(set, 0, 0), 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x66, 2);
    CompositeOnItemChanged(27);
    CompositeGetSummary(p, &s);
    EXPECT_EQ(s.colors[0], 0x66u);
    EXPECT_EQ(s.colors[1], 0x66u);
    EXPECT_EQ(s.tints[0], 2u);

    CompositeSetItem(p, 7, 0, 0);
    CompositeGetSummary(p, &s);
    EXPECT_EQ(s.ids[0], ContentItem(profession, 15).id) << "the armour again";
}

// A new body costume sets slot 4 again only while the mission's "CostumeRefreshFix" is on (it is
// unless the mission says otherwise): the head item's new colour, which nobody announced, shows.
TEST_F(CompositePlayer, CostumeRefreshFix) {
    for (const u32 fix : {0u, 1u}) {
        SCOPED_TRACE(fix);
        static u32 s_fix;
        s_fix = fix;
        CompositeModuleProcs procs{};
        procs.missionGetNamedValue = [](const char* name, u32 defaultValue) {
            return std::string(name) == "CostumeRefreshFix" ? s_fix : defaultValue;
        };
        CompositeSetModuleProcs(&procs);
        HCompositePlayer p = Player({.profession = 6});
        const u32 helm = ContentItem(6, 16).id;
        PutItem(31, helm, 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x11, 1);
        CompositeSetItem(p, 4, 31, 0);
        PutItem(31, helm, 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x22, 1);
        PutItem(37, ConstCostumeGetBodySlot(5, 0, 0), 26, ITEM_FLAG_COMPOSITE);
        CompositeSetItem(p, 7, 37, 0);
        CompositeSummary s;
        CompositeGetSummary(p, &s);
        ASSERT_EQ(s.ids[0], helm);
        EXPECT_EQ(s.colors[0], fix ? 0x22u : 0x11u);
    }
}

// Setting the same item in the same colour again does nothing; a new colour refreshes it.
TEST_F(CompositePlayer, TheSameItemAgainIsNoChange) {
    HCompositePlayer p = Player({.profession = 7});
    PutItem(41, ContentItem(7, 14).id, 26, ITEM_FLAG_COMPOSITE);
    CompositeSetItem(p, 3, 41, 0);
    Refresh();
    EXPECT_TRUE(IComposite::S().updates.Empty());
    CompositeSetItem(p, 3, 41, 0);
    EXPECT_TRUE(IComposite::S().updates.Empty()) << "nothing to rebuild";
    CompositeSetItem(p, 3, 41, 0x35);
    EXPECT_FALSE(IComposite::S().updates.Empty());
    CompositeSummary s;
    CompositeGetSummary(p, &s);
    EXPECT_EQ(s.colors[0], 0x35u);
    EXPECT_EQ(s.tints[0], 43u);
}

// Linked items take the holder's link scale, or with a link scale of 1 the holder's height (its
// cylinder times its scale) over 72 held between 0.8 and 1.2 when it lies outside 48..96.
TEST_F(CompositePlayer, LinkedItemsScaleWithTheirHolder) {
    const u32 weaponFile = 0x7F000;
    m_archive.Put(weaponFile, Str(MpPackModel(CbCompositeHeldModel())));
    const struct {
        float height, linkScale, scale;
    } cases[] = {{40, 1.0f, 0.8f}, {120, 1.0f, 1.2f}, {60, 1.0f, 1.0f}, {72, 1.1f, 1.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        MpModel skeleton = CbCompositeSkeleton(c.height);
        const u32 bits = std::bit_cast<u32>(c.linkScale);
        std::memcpy(&skeleton.skeleton.header[40], &bits, 4);
        // A new file: its expansion from before goes with it.
        const u32 file = CbCompositeContent().skeletons[0][0];
        FileDelete(nullptr, file);
        m_archive.Put(file, Str(MpPackModel(skeleton)));
        HCompositePlayer p = Player({.profession = 1, .race = 0});
        ASSERT_EQ(ProfessionOf(p), 1u);
        PutItem(71, weaponFile, 5, 0);  // a type that links at the first attach point
        CompositeSetItem(p, 0, 71, 0);
        Refresh();
        HModel weapon = Keep(CompositeGetSlotModel(p, 0));
        ASSERT_TRUE(weapon);
        EXPECT_TRUE(ModelIsLoaded(weapon));
        EXPECT_FLOAT_EQ(ModelGetScale(weapon), c.scale);
        Release();  // the next holder's skeleton is read from its file again
    }
}

}  // namespace CompositePlayerTests

// The composite models through their callers: an item's new dye from the game server reaching the
// composite that wears it (the item client announces the change), the files the item client
// fetches for an item composite, the look the character client takes from the current composite,
// and the icons the interface's icon caches load through the program's wiring.
#include "Engine/Gr/GrImage.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Kx/Composite/CompositeDataBytes.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"
#include "Tests/Kx/Item/ItemTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace CompositeCallersTests {

using namespace CompositeTest;

namespace {

// The item client on the sandbox's game session, the composite content in its archive.
// The item client's file requests: the ids and the download flags of each.
std::vector<std::pair<std::vector<u32>, u32>> s_callersFetched;

class CompositeCallers : public ItemTest::Fixture {
public:
    ~CompositeCallers() override {
        m_content.Release();
        ItemCliSetProcs(nullptr);
        CharCliSetProcs(nullptr);
        UiSetModuleProcs(nullptr);
    }
    template <class H>
    H Keep(H handle) {
        return m_content.Keep(handle);
    }
    static std::string General(u32 item, u32 fileId, u32 tint, u32 colour, u32 flags) {
        return "0x15d " + std::to_string(item) + " " + std::to_string(fileId) + " 26 " + std::to_string(tint) + " " +
               std::to_string(colour) + " 0 0 " + std::to_string(flags) + " 0\n";
    }

    MdlTest::BuildEnv m_env;
    ContentScope m_content{m_archive};
};

}  // namespace

// Leggings worn in slot 3 in one dye; the server changes the item's dye; the composite, told by
// the item client, paints the armour again in the new one.
TEST_F(CompositeCallers, AnItemsNewDyeRepaintsItsWearer) {
    ItemCliProcs procs{};
    procs.compositeOnItemChanged = CompositeOnItemChanged;
    ItemCliSetProcs(&procs);
    const u32 profession = 7, item = 50;
    const CbCompositeItem& legs = ContentItem(profession, 15, true);
    const u32 flags = ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM;
    Play(General(item, legs.id, 5, 0x3, flags));
    const float at[3] = {0, 0, 0};
    HModel model = nullptr;
    const u32 appearance = CharDataAppearancePack(3, profession);
    HCompositePlayer p = Keep(CompositeCreatePlayer(0, 0, appearance, at, &model, nullptr));
    Keep(model);
    ASSERT_EQ(IComposite::LookupPlayer(p, false)->GetProfession(), profession);
    CompositeSetItem(p, 3, item, 0);
    CompositeRefreshPending();

    const IComposite::Record& r = IComposite::CompositeDataGetItem(legs.id);
    const Rgba color = Decode(r.file[1]), mask = Decode(r.file[2]);
    const u32 component = ConstCompositeGetComponentType(15);
    TextureReader reader;
    HGrTexture armor = nullptr;
    ModelGetBlitTexture(model, 1, &armor, nullptr);
    Keep(armor);
    for (const auto& [tint, colour] : {std::pair<u32, u32>{5, 0x3}, {9, 0x7}}) {
        SCOPED_TRACE(colour);
        if (colour != 0x3) {
            More(General(item, legs.id, tint, colour, flags));
            EXPECT_FALSE(IComposite::S().updates.Empty()) << "the change is queued";
            CompositeRefreshPending();
        }
        ColorAdjust adjust;
        ConstItemColorUnpack(colour, flags, tint, &adjust);
        const Transform dye(adjust);
        const GrTexDriver::Copy* copy = reader.Read(armor);
        ASSERT_TRUE(copy);
        u32 texels = 0;
        EXPECT_GE(RectsWithin8(*copy, profession, 0, 1, component, 1, {&color, &mask, &dye}, &texels), 0.99);
    }
}

// The icon caches of the interface, as the program wires them: a composite item shows the icon
// its geometry file carries; a PvP item and an unlock name model files without icons here, which
// show the stand-in icon (logged).
TEST_F(CompositeCallers, IconsOfTheInterfaceCaches) {
    MainWireInterface();
    TextureReader reader;
    const CbCompositeItem& hat = ContentItem(2, 16, true);
    Play(General(60, hat.id, 0, 57400, ITEM_FLAG_COMPOSITE));
    auto icon = [&](HGrTexture t) {
        const GrTexDriver::Copy* copy = reader.Read(Keep(t));
        return copy ? *copy : GrTexDriver::Copy{};
    };
    // The composite's geometry: its sex-0 file (there is no current composite).
    const GrTexDriver::Copy item = icon(UiIconGetItem(60));
    EXPECT_GE(ShareWithin8(item, DecodeUiImage(IComposite::CompositeDataGetItem(hat.id).file[0]), nullptr),
              0.99);
    TestSupport::LogLines log;
    const GrTexDriver::Copy pvp = icon(UiIconGetPvpItem(3, 0));
    const GrTexDriver::Copy unlock = icon(UiIconGetUnlock(4));
    EXPECT_EQ(log.Count("missing ui texture"), 2u);
    const Rgba standIn = Decode(CB_COMPOSITE_ICON);
    EXPECT_GE(ShareWithin8(pvp, standIn, nullptr), 0.99);
    EXPECT_GE(ShareWithin8(unlock, standIn, nullptr), 0.99);
    UiIconShutdown();
}

// An item composite given to the player's bag: the item client asks for its files with download
// flags 0x10, through the composite's list of one composite as the program wires it; a
// development composite lists nothing and is not fetched.
TEST_F(CompositeCallers, AnItemInABagFetchesItsCompositesFiles) {
    DataFile data;
    data.records = {
        {0, {}},
        {Word(16, 2, 0x1F), {100, 110, 120, 130, 140}},  // geometry and four textures
        {Word(16, 2, 0x402, IComposite::WORD_DEVELOPMENT), {7, 8}},
    };
    m_archive.Put(COMPOSITE_DATA_FILE, data.Bytes());
    m_archive.WaitIdle();
    CompositeLoadData();
    s_callersFetched.clear();
    ItemCliProcs procs{};
    procs.requestFiles = [](u32 count, const u32* fileIds, u32 flags) {
        s_callersFetched.push_back({std::vector<u32>(fileIds, fileIds + count), flags});
        return 1u;
    };
    procs.compositeGetManifestFiles = CompositeListItemFiles;
    ItemCliSetProcs(&procs);
    Play("0x143 1 0\n0x13e 1 1 0 11 20 0\n" + General(60, 1, 0, 0, ITEM_FLAG_COMPOSITE) +
         General(61, 2, 0, 0, ITEM_FLAG_COMPOSITE) + "0x13d 1 60 11 0\n0x13d 1 61 11 1\n");
    ASSERT_EQ(s_callersFetched.size(), 1u);
    EXPECT_EQ(s_callersFetched[0].first, (std::vector<u32>{100, 110, 120, 130, 140}));
    EXPECT_EQ(s_callersFetched[0].second, 0x10u);
    // At most as many as the caller has room for.
    u32 room[3] = {};
    EXPECT_EQ(CompositeListItemFiles(1, room, 3), 3u);
    EXPECT_EQ((std::vector<u32>(room, room + 3)), (std::vector<u32>{100, 110, 120}));
}

// A hero dressed as the player takes the current composite's look, as the program wires the
// character client: the appearance word it was made with, 0 without a current composite.
TEST_F(CompositeCallers, TheCharacterClientsLookIsTheCurrentComposites) {
    MainWireCharacters();
    const CharCliProcs& procs = CharClient::Procs();
    ASSERT_TRUE(procs.compositeGetLook);
    EXPECT_EQ(procs.compositeGetLook(), 0u);
    const u32 appearance = CharDataAppearancePack(0, 1) | CharDataAppearancePack(3, 5) |
                           CharDataAppearancePack(4, 1) | CharDataAppearancePack(5, 3);
    const float at[3] = {0, 0, 0};
    HModel model = nullptr;
    HCompositePlayer p = Keep(CompositeCreatePlayer(0, 0, appearance, at, &model, nullptr));
    Keep(model);
    CompositeSetCurrent(p);
    EXPECT_EQ(procs.compositeGetLook(), appearance);
    CompositeSetCurrent(nullptr);
    EXPECT_EQ(procs.compositeGetLook(), 0u);
}

}  // namespace CompositeCallersTests

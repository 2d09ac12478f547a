// The composite models through their callers: an item's new dye from the game server reaching the
// composite that wears it (the item client announces the change), and the icons the interface's
// icon caches load through the program's wiring.
#include "Engine/Gr/GrImage.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"
#include "Tests/Kx/Item/ItemTestEnv.h"
#include "Tests/Support/LogLines.h"

using namespace CompositeTest;

namespace {

// The item client on the sandbox's game session, the composite content in its archive.
class CompositeCallers : public ItemTest::Fixture {
public:
    ~CompositeCallers() override {
        m_content.Release();
        ItemCliSetProcs(nullptr);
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

    const IComposite::Record& r = IComposite::DataGetItem(legs.id);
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
    EXPECT_GE(ShareWithin8(item, DecodeUiImage(IComposite::DataGetItem(hat.id).file[0]), nullptr), 0.99);
    TestSupport::LogLines log;
    const GrTexDriver::Copy pvp = icon(UiIconGetPvpItem(3, 0));
    const GrTexDriver::Copy unlock = icon(UiIconGetUnlock(4));
    EXPECT_EQ(log.Count("missing ui texture"), 2u);
    const Rgba standIn = Decode(CB_COMPOSITE_ICON);
    EXPECT_GE(ShareWithin8(pvp, standIn, nullptr), 0.99);
    EXPECT_GE(ShareWithin8(unlock, standIn, nullptr), 0.99);
    UiIconShutdown();
}

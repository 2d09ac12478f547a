// Outside data the composites must refuse without asserting: each is logged and shows nothing,
// a white icon or the stand-in icon, or paints as far as it is sound.
#include <functional>

#include "Engine/Model/MdlFile.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPack.h"

namespace CompositeBadInputTests {

using namespace CompositeTest;

namespace {

class CompositeBadInput : public Fixture {};

}  // namespace

TEST_F(CompositeBadInput, RefusedAndLogged) {
    HCompositePlayer p = Player({.profession = 2});
    // A model file's dye mask (stream 12) without its icon (stream 1).
    const u32 maskOnly = 0x7F100;
    const MpBytes head = MpWords({1, 0, 1, 16});
    m_archive.Put(maskOnly, std::string(head.begin(), head.end()) + CbCompositeContent().files.at(CB_COMPOSITE_ICON),
                  MODEL_STREAM_UI_IMAGE_2);
    // A model file whose icon stream is no image: a good head, then bytes no image reader takes.
    const u32 noImage = 0x7F300;
    m_archive.Put(noImage, std::string(head.begin(), head.end()) + "not an image file",
                  MODEL_STREAM_UI_IMAGE);
    // Items naming composites that have no item model: one past the records, and a body part.
    u32 count = 0;
    const u16* bodyParts = CompositeGetList(3, 0, 2, &count);
    ASSERT_GT(count, 0u);
    PutItem(301, 60000, 26, ITEM_FLAG_COMPOSITE);
    PutItem(302, bodyParts[0], 26, ITEM_FLAG_COMPOSITE);
    const float at[3] = {0, 0, 0};
    const struct {
        const char* name;
        std::function<void()> run;
        const char* logged;
    } cases[] = {
        {"an icon of composite id 0",
         [] { HandleClose(CompositeLoadUiTextureForFlags(0, ITEM_FLAG_COMPOSITE)); },
         "LoadUiTexture(): Composite 0 does not have geometry."},
        {"an icon of a composite id past the records",
         [] { HandleClose(CompositeLoadUiTextureForFlags(60000, ITEM_FLAG_COMPOSITE)); },
         "composite id 60000 is not in the composite data"},
        {"an icon's mask without its icon", [&] { HandleClose(CompositeLoadUiTextureByFile(maskOnly)); },
         "has a ui mask without its ui texture"},
        {"an unknown item", [&] { CompositeSetItem(p, 1, 999, 0); }, "item 999 of slot 1 is not known"},
        {"a tabard's trim style past 13",
         [&] {
             const CompositeTabard tabard{0x10, 0x20, 0x30, 1, 2, 3, 14};
             CompositeSetEmblem(p, &tabard, 0);
         },
         "tabard trim 14 is out of range"},
        {"a tabard's other fields out of range",
         [&] {
             const CompositeTabard tabard{300, 0x20, 0x30, 20, 40, 500, 0};
             CompositeSetEmblem(p, &tabard, 0);
             Refresh();
         },
         "tabard emblem 500 is out of range"},
        {"an icon of an item never described", [] { HandleClose(CompositeLoadItemUiTexture(4242)); },
         "LoadUiTexture(): item 4242 is not known"},
        {"an icon stream that holds no image", [&] { HandleClose(CompositeLoadUiTextureByFile(noImage)); },
         "stream 1 of model 0x7f300 holds no user-interface image"},
        {"the model of an item whose composite is past the records",
         [&] { HandleClose(CompositeCreateItemModel(301, at)); },
         "composite id 60000 is not in the composite data"},
        {"the model of an item whose composite is a body part",
         [&] { HandleClose(CompositeCreateItemModel(302, at)); }, "is not an item."},
        {"a creature of a class the server never described",
         [&] {
             HModel model = nullptr;
             float scale = 0;
             HandleClose(
                 CompositeCreateMonsterFromAgent(77, CHAR_CLASS_MONSTER_BASE + 40, at, &model, &scale));
             EXPECT_TRUE(model);
             EXPECT_FLOAT_EQ(scale, 1.0f);
             HandleCloseSafe(model);
         },
         "character 0x20000028 has no record; an empty model stands in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogLines log;
        c.run();
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

// The stand-in icon: a model without a user-interface image shows the placeholder files.
TEST_F(CompositeBadInput, AModelWithoutAnIconShowsTheStandIn) {
    TestSupport::LogLines log;
    HGrTexture t = Keep(CompositeLoadUiTextureByFile(0x7F200));
    EXPECT_TRUE(log.Contains("LoadUiTexture(): Model (fileId = 0x7f200) missing ui texture."));
    EXPECT_TRUE(t);
}

}  // namespace CompositeBadInputTests

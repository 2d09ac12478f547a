// Items on their own and emblem textures: an item's model for the current composite's sex, its
// icon dyed through its mask, the thirteen trim styles and a team colour painted into an emblem
// texture. Painted texels are checked against the texture files decoded by libsquish and the
// colour transform of the values given here.
#include "Engine/Gr/GrTexInt.h"
#include "Kx/Const/ConstGuild.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"

namespace CompositeItemTests {

using namespace CompositeTest;

namespace {

class CompositeItems : public ReadingFixture {
protected:
    static const CbCompositeItem& AnySexItem(u32 profession) {
        for (const CbCompositeItem& i : CbCompositeContent().items)
            if (i.profession == profession && i.anySex)
                return i;
        ADD_FAILURE();
        return CbCompositeContent().items[0];
    }
    std::u16string FileName(HModel model) {
        char16_t name[16] = {};
        ModelGetFileName(model, 16, name);
        return name;
    }
};

}  // namespace

// An item of one geometry for both sexes is that model whatever the wearer's sex; another item is
// dressed on its profession's skeleton of the current composite's sex.
TEST_F(CompositeItems, ItemModelsForTheCurrentSex) {
    const float at[3] = {0, 0, 0};
    const CbCompositeItem& any = AnySexItem(5);
    const CbCompositeItem& legs = ContentItem(5, 15, true);
    PutItem(81, any.id, 26, ITEM_FLAG_COMPOSITE);
    PutItem(82, legs.id, 26, ITEM_FLAG_COMPOSITE);
    for (u32 sex : {0u, 1u}) {
        SCOPED_TRACE(sex);
        HCompositePlayer p = Player({.profession = 5, .sex = sex});
        CompositeSetCurrent(p);
        HModel shared = Keep(CompositeCreateItemModel(81, at));
        EXPECT_EQ(FileName(shared),
                  TestSupport::TestArchive::Path(IComposite::CompositeDataGetItem(any.id).file[10]));
        EXPECT_TRUE(ModelIsLoaded(shared));
        HModel dressed = Keep(CompositeCreateItemModel(82, at));
        const u32 chapter = ConstCharGetProfessionChapter(5);
        EXPECT_EQ(FileName(dressed), TestSupport::TestArchive::Path(CbCompositeContent().skeletons[chapter ? chapter - 1 : 0][sex]));
        EXPECT_TRUE(ModelIsLoaded(dressed));
    }
}

// An item icon is the user-interface image of its model (here the composite's geometry); in a
// custom dye through its mask it becomes a 64 x 64 DXT3 texture.
TEST_F(CompositeItems, IconsAndDyedIcons) {
    const CbCompositeItem& hat = ContentItem(6, 16, true);
    PutItem(91, hat.id, 26, ITEM_FLAG_COMPOSITE, 57400);  // its own colours
    PutItem(92, hat.id, 26, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_NEW_FORM, 0x5, 3);
    const Rgba image = DecodeUiImage(IComposite::CompositeDataGetItem(hat.id).file[0]);
    HGrTexture plain = Keep(CompositeLoadItemUiTexture(91));
    const GrTexDriver::Copy* copy = m_reader->Read(plain);
    ASSERT_TRUE(copy);
    EXPECT_GE(ShareWithin8(*copy, image, nullptr), 0.99);
    HGrTexture dyed = Keep(CompositeLoadItemUiTexture(92));
    const CIGrTexture2dData* d = GrTex2dData(GrTextureObject(dyed));
    EXPECT_EQ(d->m_format, (u32)GR_FORMAT_DXT3);
    EXPECT_EQ(d->m_dims.x, 64u);
    EXPECT_EQ(d->m_dims.y, 64u);
    EXPECT_NE(GrTextureObject(dyed)->m_data, GrTextureObject(plain)->m_data);
}

// The trim styles: where the trim is opaque, the emblem texture shows the trim in the style's
// colour transform (brightness, contrast, hue, saturation, value), whatever lies beneath. Compared
// in the blocks the trim covers whole, which the texture's compression keeps apart from their
// neighbours.
TEST_F(CompositeItems, TrimStyles) {
    const float styles[13][5] = {
        {0.15f, 0.6f, 0, 0, 1},       {0.15f, 1.0f, 0.8f, 0.65f, 1}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
        {0.15f, 0.9f, 0, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f}, {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
        {0.15f, 0.5f, 5.0f, 1.0f, 0.2f}, {0.15f, 1.0f, 0.5f, 0.8f, 0.7f}, {0.15f, 0, 0, 0, 0},
        {0.3f, 0.8f, 0, 0, 1},         {0.15f, 1.0f, 5.8f, 0.7f, 0.6f}, {0.3f, 1.0f, 0, 0, 1},
        {0.9f, 1.0f, 2.8f, 0.9f, 1},
    };
    const u32 shape = 1;
    const Rgba trim = Decode(ConstEmblemGetSetA(shape)->ids[1]);
    for (u32 style = 1; style <= 13; ++style) {
        SCOPED_TRACE(style);
        HGrTexture texture = Keep(CompositeCreateEmblemTexture(0));
        const CompositeTabard tabard{0x35, 0x72, 0xA4, shape, COMPOSITE_TABARD_NONE, COMPOSITE_TABARD_NONE, style};
        CompositeBlitTexture(texture, 0, &tabard, 0);
        const GrTexDriver::Copy* copy = m_reader->Read(texture);
        ASSERT_TRUE(copy);
        const float* v = styles[style - 1];
        const Transform t(ColorAdjust{{v[0], v[1], v[2], v[3], v[4]}});
        u32 texels = 0, good = 0;
        auto covered = [&](u32 x, u32 y) {
            for (u32 by = y / 4 * 4; by < y / 4 * 4 + 4; ++by)
                for (u32 bx = x / 4 * 4; bx < x / 4 * 4 + 4; ++bx)
                    if (trim.At(bx, by)[3] != 255)
                        return false;
            return true;
        };
        for (u32 y = 0; y < trim.height; ++y)
            for (u32 x = 0; x < trim.width; ++x) {
                const u8* s = trim.At(x, y);
                if (!covered(x, y))
                    continue;
                double want[3];
                t.Apply(s, want);
                const u32 argb = copy->pixels[0][(size_t)y * copy->width + x];
                const double got[3] = {(double)(argb >> 16 & 0xFF), (double)(argb >> 8 & 0xFF), (double)(argb & 0xFF)};
                good += std::fabs(got[0] - want[0]) <= 8 && std::fabs(got[1] - want[1]) <= 8 &&
                        std::fabs(got[2] - want[2]) <= 8;
                ++texels;
            }
        ASSERT_GT(texels, 0u);
        EXPECT_GE((double)good / texels, 0.99) << texels << " trim texels";
    }
}

// A team colour alone: the shape's base in the team's tint.
TEST_F(CompositeItems, ATeamColourTintsTheBase) {
    HGrTexture texture = Keep(CompositeCreateEmblemTexture(0));
    CompositeBlitTexture(texture, 0, nullptr, 3);
    const GrTexDriver::Copy* copy = m_reader->Read(texture);
    ASSERT_TRUE(copy);
    const Transform tint(ColorAdjust{{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}});
    EXPECT_GE(ShareWithin8(*copy, Decode(ConstEmblemGetSetA(0)->ids[0]), &tint), 0.99);
}

}  // namespace CompositeItemTests

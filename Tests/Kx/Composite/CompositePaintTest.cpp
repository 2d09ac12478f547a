// Component textures painted into a player composite's blit textures, read back from a device
// through the texture driver, against a reference of our own: the texture files decoded by
// libsquish, cut at the constant tables' rectangles, dyed by the colour transform computed in
// double, and blended through the dye mask. Also the texture cache's stand-ins: a full file not
// there yet is the half file scaled up twice, which gives way to the full file once it arrives.
#include "Kx/Const/Programmer/ConstChar.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"

namespace CompositePaintTests {

using namespace CompositeTest;

namespace {

class CompositePaint : public ReadingFixture {
protected:
    // The model's blit texture as a device holds it.
    const GrTexDriver::Copy* ReadBack(HCompositePlayer p, u32 blit) {
        HModel model = Keep(CompositeGetModel(p));
        HGrTexture texture = nullptr;
        ModelGetBlitTexture(model, blit, &texture, nullptr);
        Keep(texture);
        return m_reader->Read(texture);
    }
};

}  // namespace

// Items with and without dye masks, dyed and not, at full and half resolution, for both sexes:
// the armour texture is dyed only through a mask; the skin texture through its mask, or whole
// when the item's word says so.
TEST_F(CompositePaint, ItemsPaintLikeTheReference) {
    const struct {
        u32 profession, sex, resolution, type;
        bool masked;
        u32 color, tint;  // tint 0 and colour 57400: the item's own colours
    } cases[] = {
        {2, 0, 0, 15, true, 0x3, 5},   {2, 1, 1, 15, true, 0x3, 5},   {5, 0, 0, 16, false, 0x7, 12},
        {5, 1, 1, 16, false, 0x7, 12}, {8, 0, 1, 14, true, 57400, 0}, {9, 1, 0, 18, false, 57400, 0},
        {6, 0, 0, 19, true, 0x62, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " sex " << c.sex << " resolution "
                                        << c.resolution << " type " << c.type << (c.masked ? " masked" : ""));
        HCompositePlayer p = Player({.profession = c.profession, .sex = c.sex}, 0, c.resolution);
        ASSERT_EQ(ProfessionOf(p), c.profession);
        ASSERT_EQ(IComposite::LookupPlayer(p, false)->Sex(), c.sex);
        const CbCompositeItem& item = ContentItem(c.profession, c.type, c.masked);
        CompositeSetItemModel(p, item.id, c.color, c.tint);
        Refresh();
        const IComposite::Record& r = IComposite::CompositeDataGetItem(item.id);
        const u32 at = 1 + (c.sex ? 5 : 0), half = c.resolution;
        const bool dyed = c.tint != 0;
        ColorAdjust adjust;
        ConstItemColorUnpack(c.color, dyed ? ITEM_COLOR_FLAG_NEW_FORM : 0, c.tint, &adjust);
        const Transform dye(adjust);
        const u32 component = ConstCompositeGetComponentType(c.type);
        const struct {
            u32 blit, color, mask;
            bool dyedWhole;
        } blits[] = {
            {1, r.file[at + 0], r.file[at + 1], false},
            {0, r.file[at + 2], r.file[at + 3], (r.word & IComposite::WORD_DYE_BLIT0) != 0},
        };
        for (const auto& b : blits) {
            if (!b.color)
                continue;
            const Rgba color = Decode(b.color + half);
            const Rgba mask = b.mask ? Decode(b.mask + half) : Rgba{};
            const bool isDyed = dyed && (b.mask || b.dyedWhole);
            const GrTexDriver::Copy* copy = ReadBack(p, b.blit);
            ASSERT_TRUE(copy);
            u32 texels = 0;
            const double share = RectsWithin8(*copy, c.profession, c.sex, b.blit, component, 1 + half,
                                              {&color, b.mask ? &mask : nullptr, isDyed ? &dye : nullptr}, &texels);
            EXPECT_GT(texels, 0u);
            EXPECT_GE(share, 0.99) << "blit " << b.blit << " over " << texels << " texels";
        }
    }
}

// The texture cache: a full-resolution request while the full file is missing gets the half
// file scaled up twice, with one more level, marked as a stand-in; once the full file is there
// the next request gets it and drops the stand-in. A half-resolution request never scales up.
TEST_F(CompositePaint, AMissingFullFileStandsInScaledUp) {
    const u32 full = IComposite::CompositeDataGetItem(ContentItem(3, 16, true).id).file[1];
    ASSERT_TRUE(FileDelete(nullptr, full));
    m_archive.WaitIdle();
    bool upscaled = false;
    HGrTexture standIn =
        Keep(IComposite::CompositeCacheGetTexture(full, IComposite::CACHE_FULL_OR_UPSCALED, &upscaled));
    EXPECT_TRUE(upscaled);
    const Rgba halfFile = Decode(full + 1);
    const CIGrTexture2dData* d = GrTex2dData(GrTextureObject(standIn));
    EXPECT_EQ(d->m_dims.x, 2 * halfFile.width);
    EXPECT_EQ(d->m_dims.y, 2 * halfFile.height);
    EXPECT_EQ(d->m_levels, ImgCalcLevelCount({halfFile.width, halfFile.height}) + 1);

    bool again = false;
    Keep(IComposite::CompositeCacheGetTexture(full, IComposite::CACHE_HALF, &again));
    EXPECT_FALSE(again) << "half resolution never scales up";
    Keep(IComposite::CompositeCacheGetTexture(full, IComposite::CACHE_FULL, &again));
    EXPECT_TRUE(again) << "still the stand-in";

    m_archive.Put(full, CbCompositeContent().files.at(full));
    m_archive.WaitIdle();
    HGrTexture real = Keep(IComposite::CompositeCacheGetTexture(full, IComposite::CACHE_FULL, &again));
    EXPECT_FALSE(again);
    EXPECT_NE(GrTextureObject(real)->m_data, GrTextureObject(standIn)->m_data);
}

// A composite worn while a full texture file is missing shows the stand-in and waits; when the
// file arrives its pending bit clears, the part is painted from the real file and the composite
// leaves the update queue.
TEST_F(CompositePaint, APartIsPaintedAgainWhenItsFileArrives) {
    const CbCompositeItem& item = ContentItem(4, 15, true);
    const u32 full = IComposite::CompositeDataGetItem(item.id).file[1];
    ASSERT_TRUE(FileDelete(nullptr, full));
    m_archive.WaitIdle();
    HCompositePlayer p = Player({.profession = 4});
    ASSERT_EQ(ProfessionOf(p), 4u);
    CompositeSetItemModel(p, item.id, 57400, 0);
    Refresh();
    EXPECT_FALSE(IComposite::S().updates.Empty()) << "it waits for its file";

    m_archive.Put(full, CbCompositeContent().files.at(full));
    m_archive.WaitIdle();
    CompositeRefreshPending();
    EXPECT_TRUE(IComposite::S().updates.Empty());
    const Rgba color = Decode(full);
    const GrTexDriver::Copy* copy = ReadBack(p, 1);
    ASSERT_TRUE(copy);
    u32 texels = 0;
    EXPECT_GE(RectsWithin8(*copy, 4, 0, 1, ConstCompositeGetComponentType(15), 1, {&color, nullptr, nullptr}, &texels),
              0.99);
}

}  // namespace CompositePaintTests

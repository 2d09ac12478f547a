// The modification queue: order behind late files, the frame budget, logged refusals, level
// removal, discarding on close, sources kept alive, copy-on-write and long mip chains.
#include <unistd.h>

#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"

namespace GrTexModTests {

namespace {

using TexTest::Fixture;

class GrTexModTest : public Fixture {
public:
    // A modifiable ARGB8888 texture of one colour.
    HGrTexture Solid(Coord2u dims, u32 color, u32 flags = GR_TEXTURE_ENABLE_MODIFICATION) {
        std::vector<u32> px(dims.x * dims.y, color);
        const u8* levels[1] = {reinterpret_cast<const u8*>(px.data())};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, flags));
    }
    // Runs frames until the texture is idle (at most n).
    void RunUntilIdle(HGrTexture t, int n = 40) {
        for (int i = 0; i < n && !IGrTextureIsIdle(GrTextureObject(t)); ++i) {
            EndFrame();
            usleep(1000);
        }
    }
};

u32 Id(HGrTexture t) {
    return IGrTextureGetId(GrTextureObject(t));
}

u32 Texel(HGrTexture t, u32 x, u32 y, Coord2u dims) {
    return TexTest::Pixels(Id(t), 0, dims)[y * dims.x + x];
}

TEST_F(GrTexModTest, RecordsRunInOrderBehindALateSource) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    const u32 fileId = 0x03000001;
    HGrTexture late = Keep(GrTextureCreateFromFile(TestSupport::TestArchive::Path(fileId).c_str(), 0));
    HGrTexture b = Solid({8, 8}, 0xFF0000FF);
    HGrTexture green = Solid({4, 4}, 0xFF00FF00, 0);
    HGrTexture c = Solid({8, 8}, 0xFF000000);
    GrTextureBlt(b, {0, 0}, late, 0);          // waits for the file
    GrTextureBlt(b, {0, 0}, green, 0);         // behind it
    GrTextureBltRect(c, {0, 0}, b, {0, 0, 8, 8}, 0, 0);  // waits behind both
    EndFrame();
    EXPECT_FALSE(IGrTextureIsIdle(GrTextureObject(b)));
    EXPECT_EQ(Texel(c, 7, 7, {8, 8}), 0xFF000000u);
    archive.Put(fileId, TexTest::SolidFile({8, 8}, 0xFFFF0000));
    archive.WaitIdle();
    RunUntilIdle(c);
    EXPECT_TRUE(IGrTextureIsIdle(GrTextureObject(c)));
    EXPECT_EQ(Texel(b, 0, 0, {8, 8}), 0xFF00FF00u);
    EXPECT_EQ(Texel(b, 7, 7, {8, 8}), 0xFFFF0000u);
    EXPECT_EQ(Texel(c, 0, 0, {8, 8}), 0xFF00FF00u);
    EXPECT_EQ(Texel(c, 7, 7, {8, 8}), 0xFFFF0000u);
}

TEST_F(GrTexModTest, SixtyUnitsRunPerFrameUnlessTheBudgetIsOff) {
    HGrTexture t = Solid({8, 8}, 0xFF808080);
    for (int i = 0; i < 100; ++i)
        GrTextureAdjustColor(t, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(GrTexModCounter(), 60u);
    EXPECT_FALSE(IGrTextureIsIdle(GrTextureObject(t)));
    EndFrame();
    EXPECT_EQ(GrTexModCounter(), 40u);
    EXPECT_TRUE(IGrTextureIsIdle(GrTextureObject(t)));

    GrTextureResetFrameBudget();
    GrTextureSetModificationBudget(false);
    for (int i = 0; i < 100; ++i)
        GrTextureAdjustColor(t, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(GrTexModCounter(), 100u);
    EXPECT_TRUE(IGrTextureIsIdle(GrTextureObject(t)));
}

// Brightness and contrast scale around 128 and offset by 256 x brightness; saturation then pulls
// toward grey; alpha stays. The channels of 0x804020 are red 0x80, green 0x40, blue 0x20.
TEST_F(GrTexModTest, ColourAdjustmentsApplyBrightnessAndContrastThenSaturation) {
    struct Case {
        float brightness, contrast, saturation;
        u32 want;
        int tolerance;
    } cases[] = {
        {0.125f, 1.0f, 1.0f, 0x80A06040, 0},   // +32 on every channel
        {-0.25f, 1.0f, 1.0f, 0x80400000, 0},   // -64, clamped at 0
        {0.0f, 0.5f, 1.0f, 0x80806050, 0},     // halved around 128
        {0.125f, 1.0f, 0.0f, 0x806A6A6A, 1},   // brightened, then grey: (0xA0 + 0x60 + 0x40) / 3
    };
    for (const Case& c : cases) {
        HGrTexture t = Solid({4, 4}, 0x80804020);
        GrTextureAdjustColor(t, c.brightness, c.contrast, 0.0f, c.saturation, 1.0f);
        const u32 got = Texel(t, 2, 2, {4, 4});
        EXPECT_EQ(got >> 24, 0x80u);
        for (u32 s = 0; s < 24; s += 8)
            EXPECT_NEAR(int((got >> s) & 0xFF), int((c.want >> s) & 0xFF), c.tolerance)
                << std::hex << got << " want " << c.want;
    }
}

TEST_F(GrTexModTest, AlphaBlendedBlitsCostByTheSourceSize) {
    struct Case {
        Coord2u source;
        u32 flags, cost;
    } cases[] = {
        {{64, 64}, GR_BLT_ALPHA_BLEND, 1},
        {{128, 8}, GR_BLT_ALPHA_BLEND, 10},
        {{128, 128}, 0, 0},
    };
    for (const Case& c : cases) {
        HGrTexture d = Solid({128, 128}, 0xFF000000);
        HGrTexture s = Solid(c.source, 0x80FFFFFF, 0);
        GrTextureResetFrameBudget();
        GrTextureBlt(d, {0, 0}, s, c.flags);
        EXPECT_EQ(GrTexModCounter(), c.cost);
    }
}

TEST_F(GrTexModTest, BadRectanglesAndLevelsAreLoggedAndChangeNothing) {
    HGrTexture d = Solid({8, 8}, 0xFF000000);
    HGrTexture s = Solid({8, 8}, 0xFFFFFFFF, 0);
    GrTextureBltRect(d, {0, 0}, s, {8, 0, 16, 8}, 0, 0);
    EXPECT_EQ(m_log.Count("ProcessBlt(): Rectangle entirely outside bounds"), 1u);
    GrTextureBltRect(d, {0, 0}, s, {0, 0, 8, 8}, 4, 0);  // levels 0 to 3 only
    EXPECT_EQ(m_log.Count("ProcessBlt(): Level offset beyond available level data"), 1u);
    for (u32 p : TexTest::Pixels(Id(d), 0, {8, 8}))
        EXPECT_EQ(p, 0xFF000000u);
}

// Texture files bring formats without a colour adjustment or an alpha to unpack (an alpha map
// here): both are logged and leave the texture as it is, where they would have ended the program.
TEST_F(GrTexModTest, FormatsWithoutAdjustmentOrUnpackingAreLeftAsTheyAre) {
    std::vector<u8> alpha(16, 0x5A);
    const u8* levels[1] = {alpha.data()};
    HGrTexture t = Keep(GrTextureCreate(levels, GR_FORMAT_A8, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureAdjustColor(t, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(m_log.Count("takes no colour adjustment"), 1u);
    GrTextureUnpack(t, true);
    EXPECT_EQ(m_log.Count("has no alpha to unpack"), 1u);
    const CIGrTexture2dData* d = GrTex2dData(GrTextureObject(t));
    ASSERT_TRUE(d->m_bits);
    EXPECT_EQ(std::vector<u8>(d->m_bits[0], d->m_bits[0] + 16), alpha);
}

TEST_F(GrTexModTest, LevelRemovalHalvesUntilTheLastBlock) {
    struct Case {
        Coord2u dims;
        bool removed;
    } cases[] = {{{64, 64}, true}, {{4, 4}, false}};
    for (const Case& c : cases) {
        std::vector<u8> bits(ImgCalcLevelBytes(GR_FORMAT_DXT1, c.dims, 0));
        const u8* levels[1] = {bits.data()};
        HGrTexture t = Keep(GrTextureCreate(levels, GR_FORMAT_DXT1, c.dims, 1, GR_TEXTURE_ENABLE_MODIFICATION));
        Coord2u before, after;
        u32 levels0, levels1, flags;
        DdiTextureGetInfo(Id(t), &before, &levels0, &flags);
        GrTextureRemoveLevel(t, true);
        DdiTextureGetInfo(Id(t), &after, &levels1, &flags);
        if (c.removed) {
            EXPECT_EQ(after.x, 32u);
            EXPECT_EQ(after.y, 32u);
            EXPECT_EQ(levels1, levels0 - 1);
        } else {
            EXPECT_EQ(m_log.Count("ProcessRemoveLevel(): Attempted to remove last level"), 1u);
        }
    }
}

TEST_F(GrTexModTest, ClosingTheTargetDiscardsAndTheSourceIsKeptUntilItsBlitRuns) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    const u32 fileId = 0x03000002;
    const u32 base = GrTextureLiveCount();
    // Discard: adjustments queued behind a late file never run once the only handle closes.
    HGrTexture target = GrTextureCreateFromFile(TestSupport::TestArchive::Path(fileId).c_str(), 0x40);
    GrTextureAdjustColor(target, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    HandleClose(target);
    EXPECT_EQ(GrTextureLiveCount(), base);

    // Kept: the source's last handle goes, its data stays until the blit ran.
    HGrTexture late = Keep(GrTextureCreateFromFile(TestSupport::TestArchive::Path(fileId + 1).c_str(), 0x40));
    std::vector<u32> px(16, 0xFF123456);
    const u8* levels[1] = {reinterpret_cast<const u8*>(px.data())};
    HGrTexture source = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    GrTextureBlt(late, {0, 0}, source, 0);
    HandleClose(source);
    EXPECT_EQ(GrTextureLiveCount(), base + 2);
    archive.Put(fileId + 1, TexTest::SolidFile({4, 4}, 0xFF000000));
    archive.WaitIdle();
    RunUntilIdle(late);
    EXPECT_EQ(GrTextureLiveCount(), base + 1);
    EXPECT_EQ(Texel(late, 3, 3, {4, 4}), 0xFF123456u);
}

TEST_F(GrTexModTest, DuplicatesDivergeOnTheirFirstModification) {
    HGrTexture a = Solid({4, 4}, 0xFF808080);
    HGrTexture b = Keep(GrTextureDuplicate(a));
    EXPECT_NE(GrTextureObject(a), GrTextureObject(b));
    EXPECT_EQ(Id(a), Id(b));
    const u32 copies = IGrTextureGetCopyCount();
    GrTextureAdjustColor(b, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);  // grey stays grey; the copy happens
    GrTextureUnpack(b, true);
    EXPECT_EQ(IGrTextureGetCopyCount(), copies + 1);
    EXPECT_NE(Id(a), Id(b));
    EXPECT_EQ(Texel(a, 0, 0, {4, 4}), 0xFF808080u);

    // A read-only texture duplicates into the same handle object.
    HGrTexture r = Solid({4, 4}, 0xFF808080, 0);
    HGrTexture r2 = Keep(GrTextureDuplicate(r));
    EXPECT_EQ(GrTextureObject(r), GrTextureObject(r2));
}

TEST_F(GrTexModTest, AnExclusiveModificationDropsTheCacheEntry) {
    const std::u16string path = WriteFile("x.tex", TexTest::SolidFile({4, 4}, 0xFF204060));
    HGrTexture a = Keep(GrTextureCreateFromFile(path.c_str(), 0x40));
    IGrTextureFinish(GrTextureObject(a));
    const u32 before = Id(a);
    GrTextureAdjustColor(a, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Id(a), before);  // one owner: modified in place
    HGrTexture b = Keep(GrTextureCreateFromFile(path.c_str(), 0x40));
    EXPECT_NE(Id(b), before);
    IGrTextureFinish(GrTextureObject(b));
    EXPECT_EQ(Texel(b, 0, 0, {4, 4}), 0xFF204060u);
}

TEST_F(GrTexModTest, ReleasedBitsReloadForABlitSourceRequest) {
    const std::u16string path = WriteFile("r.tex", TexTest::SolidFile({8, 8}, 0xFF336699));
    HGrTexture a = Keep(GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE));
    IGrTextureFinish(GrTextureObject(a));
    CIGrTexture2dData* data = GrTex2dData(GrTextureObject(a));
    ASSERT_NE(data->m_bits, nullptr);
    DdiTextureReleaseBits(Id(a));
    EXPECT_EQ(data->m_bits, nullptr);
    HGrTexture b = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_BLIT_SOURCE));
    EXPECT_EQ(Id(b), Id(a));
    RunUntilIdle(b);
    ASSERT_NE(data->m_bits, nullptr);
    EXPECT_EQ(data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE, 0u);
    EXPECT_EQ(Texel(b, 1, 1, {8, 8}), 0xFF336699u);
}

// A file texture of 4,096 texels a side has 13 levels, past what the blit driver takes at
// once: duplicating it and blitting into the copy works.
TEST_F(GrTexModTest, LongChainsAreCopiedAndBlittedInParts) {
    const Coord2u dims{4096, 4096};
    std::string level(ImgCalcLevelBytes(GR_FORMAT_DXT1, dims, 0), '\0');
    u8 block[8];
    ImgDxtSolidColor(block, 0xFF0000FF, true);
    for (size_t o = 0; o < level.size(); o += 8)
        std::memcpy(&level[o], block, 8);
    const std::u16string path =
        WriteFile("big.tex", TexTest::File(TexTest::MAGIC_IMAGE, GR_FORMAT_DXT1, dims, 1, {level}));
    HGrTexture a = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
    IGrTextureFinish(GrTextureObject(a));
    HGrTexture b = Keep(GrTextureDuplicate(a));
    HGrTexture red = Solid({4, 4}, 0xFFFF0000, 0);
    GrTextureBlt(b, {0, 0}, red, 0);
    CIGrTexture2dData* da = GrTex2dData(GrTextureObject(a));
    CIGrTexture2dData* db = GrTex2dData(GrTextureObject(b));
    ASSERT_NE(da, db);
    EXPECT_EQ(db->m_levels, 13u);
    u32 pa[16], pb[16], pLast[16];
    ImgDxtDecodeFormat(pa, da->m_bits[0], GR_FORMAT_DXT1);
    ImgDxtDecodeFormat(pb, db->m_bits[0], GR_FORMAT_DXT1);
    ImgDxtDecodeFormat(pLast, db->m_bits[12], GR_FORMAT_DXT1);
    EXPECT_EQ(pa[0], 0xFF0000FFu);
    EXPECT_EQ(pb[0], 0xFFFF0000u);
    EXPECT_EQ(pLast[0], 0xFF0000FFu);  // one red block among a million leaves the smallest blue
}

}  // namespace

}  // namespace GrTexModTests

// What the back end reads: the substitute formats, solid colours, cube textures through slot
// 33, the dirty rectangles and whole-texture drops sent to devices, and the debug overlays.
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexInt.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace GrTexDdiTests {

namespace {

using TexTest::Fixture;

// These tests create textures and materials through the engine's own calls, then read them back by
// id through the Ddi functions, as a back end would. Others walk the words in a device's two
// command queues to see what a change or a debug mode sent. The fixture supplies material slots
// that lead back to the real texture code, so materials and textures work together. Created
// handles go through Keep, and queues are flushed before a step whose commands are counted. File
// tests write their own bytes first, with a texel value that tells which face, and in the DDS case
// which level, it came from.
class GrTexDdiTest : public Fixture {
public:
    void SetUp() override {
        Fixture::SetUp();
        // Slots not set below keep their initial value. The pass compiler is one of them, and the
        // test that compares compiled passes adds it itself.
        GrMaterialSlots slots{};
        // Slot callbacks receive the base CHandleObject, so these wrappers convert it before
        // calling the texture function. They capture nothing, which lets them become plain
        // function pointers.
        slots.textureIsIdle = [](CHandleObject* t) { return IGrTextureIsIdle(IGrTextureFromObject(t)); };
        slots.textureGetCopyCount = IGrTextureGetCopyCount;
        slots.textureGetType = [](CHandleObject* t) { return IGrTextureGetType(IGrTextureFromObject(t)); };
        slots.textureGetDataId = [](CHandleObject* t) { return IGrTextureGetId(IGrTextureFromObject(t)); };
        GrMaterialSetSlots(&slots);
        GrRecorder::Install();
        GrRecorder::GetScript() = {};
        GrRecorder::Clear();
    }
    void TearDown() override {
        // The slots are withdrawn before the base fixture tears down, in the reverse order of
        // SetUp.
        GrMaterialSetSlots(nullptr);
        Fixture::TearDown();
    }
};

// The Ddi calls take ids, not handles, so a handle is resolved to its object first.
u32 Id(const void* t) {
    return IGrTextureGetId(GrTextureObject(t));
}

// The chain of the rule, computed from the class flags alone.
std::vector<u32> RuleChain(u32 f) {
    const u32 c = ImgFmtClassify(f);
    std::vector<u32> v;
    // A signed format has no substitutes, so its chain is empty and the first attempt after the
    // format itself already ends.
    if (c & IMG_FMT_SIGNED)
        return v;
    if (c & IMG_FMT_PACKED_LUMINANCE)
        v.push_back(GR_FORMAT_AL88);
    // This and the three tests after it put the closest relative in front, ahead of the general
    // list. The order of the pushes is the order in which formats are tried.
    if (f == GR_FORMAT_RGB888)
        v.push_back(GR_FORMAT_ARGB8888);
    if (f == GR_FORMAT_RGB555)
        v.push_back(GR_FORMAT_ARGB1555);
    if (f == GR_FORMAT_DXTA)
        v.push_back(GR_FORMAT_DXT5);
    if (f == GR_FORMAT_DXT1)
        v.push_back(GR_FORMAT_DXT3);
    // Formats without alpha may fall back to RGB formats; a format with alpha skips them, as it
    // would lose its alpha there.
    const bool alpha = c & IMG_FMT_ALPHA;
    if (!alpha) {
        if (f != GR_FORMAT_RGB565)
            v.push_back(GR_FORMAT_RGB565);
        if (f != GR_FORMAT_RGB555)
            v.push_back(GR_FORMAT_RGB555);
    }
    // ARGB1555 is offered only where full alpha is not needed. DXT1 has alpha but not the full
    // kind, so its chain runs DXT3, ARGB1555, ARGB4444, ARGB8888.
    if (!(c & IMG_FMT_ALPHA_FULL) && f != GR_FORMAT_RGB555 && f != GR_FORMAT_ARGB1555)
        v.push_back(GR_FORMAT_ARGB1555);
    if (f != GR_FORMAT_ARGB4444)
        v.push_back(GR_FORMAT_ARGB4444);
    if (!alpha) {
        if (f != GR_FORMAT_RGB888)
            v.push_back(GR_FORMAT_RGB888);
        if (f != GR_FORMAT_RGB888 && f != GR_FORMAT_XRGB8888)
            v.push_back(GR_FORMAT_XRGB8888);
    }
    // RGB888 is left out because it already received ARGB8888 as its first choice above.
    if (f != GR_FORMAT_ARGB8888 && f != GR_FORMAT_RGB888)
        v.push_back(GR_FORMAT_ARGB8888);
    // A format never offers itself twice.
    std::vector<u32> out;
    // The first occurrence is the one kept, so the order of preference is unchanged.
    for (u32 x : v)
        if (std::find(out.begin(), out.end(), x) == out.end())
            out.push_back(x);
    return out;
}

TEST_F(GrTexDdiTest, SubstituteChainsFollowTheTableAndTheRule) {
    using V = std::vector<u32>;
    // Rows are indexed by format number, so the order of the format enumeration and of these rows
    // must change together.
    const V table[GR_FORMATS] = {
        {GR_FORMAT_ARGB4444},
        {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
         GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444},
        {GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
         GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
         GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
         GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
         GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {},
        {GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
         GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
         GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
    };
    for (u32 f = 0; f < GR_FORMATS; ++f) {
        V got;
        // Attempts start at 1, as attempt 0 is the format itself. The loop has no limit of its own
        // and relies on GR_FORMATS coming back at the end of each chain.
        for (u32 a = 1;; ++a) {
            const u32 s = GrTextureSubstituteFormat(f, a);
            if (s == GR_FORMATS)
                break;
            got.push_back(s);
        }
        EXPECT_EQ(got, table[f]) << "format " << f;
        if (f != GR_FORMAT_P8 && f != GR_FORMAT_AL88) {  // the table binds where the rule's wording is loose
            EXPECT_EQ(got, RuleChain(f)) << "format " << f;
        }
    }
    // Through the callback: the attempts of a DXT1 texture, then false with 0 bits per pixel.
    HGrTexture t = Keep(GrTextureCreateSolidColor(0xFFFF0000));
    const u32 want[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888};
    for (u32 a = 0; a < 5; ++a) {
        // Both start at 99, so a value the call does not write cannot pass by chance.
        u32 format = 99, bpp = 99;
        EXPECT_TRUE(DdiTextureGetFormat(Id(t), a, &format, &bpp));
        EXPECT_EQ(format, want[a]);
        EXPECT_EQ(bpp, ImgFmtGetBits(want[a]));
    }
    u32 format = 0, bpp = 99;
    // Five attempts, 0 to 4, use up the format and its four substitutes. The sixth must fail and
    // still write bpp, which goes from 99 to 0.
    EXPECT_FALSE(DdiTextureGetFormat(Id(t), 5, &format, &bpp));
    EXPECT_EQ(bpp, 0u);
}

TEST_F(GrTexDdiTest, SolidColoursDecodeAsGivenOnEveryLevel) {
    struct Case {
        // Alpha picks the format: 0x00 and 0xFF fit the on or off alpha of DXT1, while 0x80 needs
        // DXT5. The third value is what each texel must decode to.
        u32 color, format, texel;
    } cases[] = {
        {0x00FF0000, GR_FORMAT_DXT1, 0x00000000},
        {0xFFFF0000, GR_FORMAT_DXT1, 0xFFFF0000},
        {0x80FF0000, GR_FORMAT_DXT5, 0x80FF0000},
    };
    for (const Case& c : cases) {
        HGrTexture t = Keep(GrTextureCreateSolidColor(c.color));
        u32 format, bpp;
        DdiTextureGetFormat(Id(t), 0, &format, &bpp);
        EXPECT_EQ(format, c.format);
        Coord2u dims;
        u32 levels, flags;
        DdiTextureGetInfo(Id(t), &dims, &levels, &flags);
        EXPECT_EQ(levels, 3u);
        for (u32 l = 0; l < 3; ++l)
            for (u32 p : TexTest::Pixels(Id(t), l, ImgCalcLevelDims(dims, l))) {
                // A fully transparent texel is checked for its alpha only, since its colour is not
                // part of what the test fixes.
                if (c.texel >> 24)
                    EXPECT_EQ(p, c.texel) << std::hex << c.color << " level " << l;
                else
                    EXPECT_EQ(p >> 24, 0u);
            }
    }
    HGrTextureCube cube = Keep(GrTextureCubeCreateSolidColor(0xFFFF0000, 0));
    u32 px = 0;
    // The arguments are id, face, target, format, bytes per row and level. Level 2 is a single
    // texel, so one u32 with a row of 4 bytes is enough; a larger level would write past px.
    DdiTextureCubeBlt(Id(cube), 4, reinterpret_cast<u8*>(&px), GR_FORMAT_ARGB8888, 4, 2);
    EXPECT_EQ(px, 0xFFFF0000u);
    HGrMaterial m = Keep(GrMaterialCreateSolidColor(0x80FF0000));
    EXPECT_NE(m, nullptr);
}

// The stages of a material's first pass, as the back end reads them.
std::vector<GrStageRecord> FirstPass(HGrMaterial m) {
    GrMaterialInfo info{};
    GrMaterialGetInfo(GrMaterialFromHandle(m), &info);
    // counts carries the capacity in and the number of stages out. The 8 must match the size of
    // the array below.
    u32 counts[1] = {8}, flags = 0, last = 0;
    GrStageRecord stages[8]{};
    GrMaterialGetPassStages(info.shaderId, 0, counts, stages, &flags, &last);
    return std::vector<GrStageRecord>(stages, stages + counts[0]);
}

// Records are compared as raw bytes, so a difference in one field is enough to fail. The size
// check comes first and keeps memcmp within both arrays. Two empty lists count as equal, which is
// why the test asserts that its pass is not empty.
bool SameStages(const std::vector<GrStageRecord>& a, const std::vector<GrStageRecord>& b) {
    return a.size() == b.size() && !std::memcmp(a.data(), b.data(), a.size() * sizeof(GrStageRecord));
}

// A solid-colour material is one layer over its texture: a load (operation 0) when the colour
// is opaque, operation 7 otherwise; it compiles as the same layer made by hand does.
TEST_F(GrTexDdiTest, SolidColourMaterialsLoadOpaqueColoursAndTakeOperation7Otherwise) {
    // Starts from the fixture's slots and adds the pass compiler. A fresh set would lose the
    // texture callbacks installed in SetUp.
    GrMaterialSlots slots = GrMaterialGetSlots();
    slots.stageCompilePass = GrStageCompilePass;
    GrMaterialSetSlots(&slots);
    struct Case {
        // Only alpha 0xFF counts as opaque. Both 0x80 and 0x00 take operation 7, so a fully
        // transparent colour is not loaded directly.
        u32 color, op;
    } cases[] = {{0xFFFF0000, 0}, {0x80FF0000, 7}, {0x00FF0000, 7}};
    for (const Case& c : cases) {
        HGrMaterial solid = Keep(GrMaterialCreateSolidColorEx(c.color, 0x100, 0));
        HGrTexture t = Keep(GrTextureCreateSolidColor(c.color));
        const u32 load = 0, other = 7;
        HGrMaterial byLoad = Keep(GrMaterialCreate(1, &t, &load, nullptr, nullptr, nullptr, 0x100, 0));
        HGrMaterial byOther = Keep(GrMaterialCreate(1, &t, &other, nullptr, nullptr, nullptr, 0x100, 0));
        const std::vector<GrStageRecord> got = FirstPass(solid);
        ASSERT_FALSE(got.empty()) << std::hex << c.color;
        // If operations 0 and 7 compiled to the same stages, the comparison below would pass
        // whichever one the solid colour used.
        ASSERT_FALSE(SameStages(FirstPass(byLoad), FirstPass(byOther)));
        EXPECT_TRUE(SameStages(got, FirstPass(c.op ? byOther : byLoad))) << std::hex << c.color;
        GrMaterialInfo info{};
        GrMaterialGetInfo(GrMaterialFromHandle(solid), &info);
        EXPECT_EQ(info.materialFlags & 0x100, 0x100u);
    }
}

std::string CubeFile(Coord2u dims, u32 levels, u32 colorOfFace0) {
    std::vector<std::string> all;
    // Faces are the outer loop and levels the inner one, so each face is followed by its whole mip
    // chain. Face f is filled with colorOfFace0 + f on all its levels.
    for (u32 f = 0; f < 6; ++f)
        for (u32 l = 0; l < levels; ++l) {
            const Coord2u d = ImgCalcLevelDims(dims, l);
            std::string b;
            for (u32 i = 0; i < d.x * d.y; ++i)
                TexTest::Put32(&b, colorOfFace0 + f);
            all.push_back(b);
        }
    return TexTest::File(TexTest::MAGIC_CUBE, GR_FORMAT_ARGB8888, dims, levels, all);
}

TEST_F(GrTexDdiTest, CubeTexturesLoadPerFaceAndFallBackToTheTransparentCube) {
    const std::u16string cubePath = WriteFile("sky.cub", CubeFile({8, 8}, 4, 0xFF000010));
    HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(cubePath.c_str(), 0));
    Coord2u dims;
    u32 levels, flags;
    DdiTextureGetInfo(Id(cube), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(levels, 4u);
    EXPECT_EQ(DdiTextureGetType(Id(cube)), DDI_TEXTURE_CUBE);
    u32 px[4] = {};
    // Level 2 of an 8 by 8 face is 2 by 2 texels, which fills the four words at 8 bytes per row.
    // Face 3 of a file that starts at 0xFF000010 reads 0xFF000013.
    DdiTextureCubeBlt(Id(cube), 3, reinterpret_cast<u8*>(px), GR_FORMAT_ARGB8888, 8, 2);
    EXPECT_EQ(px[0], 0xFF000013u);

    // A two-dimensional file asked for as a cube: the message and the placeholder cube.
    const std::u16string flat = WriteFile("flat.tex", TexTest::SolidFile({8, 8}, 0xFFFFFFFF));
    HGrTextureCube bad = Keep(GrTextureCubeCreateFromFile(flat.c_str(), 0));
    DdiTextureGetInfo(Id(bad), &dims, &levels, &flags);
    EXPECT_EQ(m_log.Count("Cube texture '" + m_dir.File("flat.tex") + "' format unrecognized"), 1u);
    EXPECT_EQ(levels, 3u);
    // Face 5, level 2 of the placeholder: one transparent texel and nothing beyond it.
    u32 out[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // The row size is 8 bytes although the level is one texel wide. The distinct start values
    // reveal a copy that fills the whole row or goes on to a second one.
    DdiTextureCubeBlt(Id(bad), 5, reinterpret_cast<u8*>(out), GR_FORMAT_ARGB8888, 8, 2);
    EXPECT_EQ(out[0] >> 24, 0u);
    EXPECT_EQ(out[1], 0x22222222u);
    EXPECT_EQ(out[2], 0x33333333u);
    // The caches stay apart: the same file as a two-dimensional texture is other data.
    HGrTexture two = Keep(GrTextureCreateFromFile(flat.c_str(), 0));
    EXPECT_NE(Id(two), Id(bad));
    EXPECT_EQ(DdiTextureGetType(Id(two)), DDI_TEXTURE_2D);
}

// A DDS file of ARGB8888 texels, written field by field: magic, the 124-byte header, then each
// face with all its levels. Texel of face f, level l: 0xFF000000 | f << 16 | l << 8 | 0x10.
std::string DdsFile(Coord2u dims, u32 levels, u32 caps2, u32 facesWritten) {
    // 128 bytes are the 4 of the magic and the 124 of the header. Offsets passed to put count from
    // the start of the file, so they are 4 higher than those within the header.
    std::string s(128, '\0');
    auto put = [&](size_t at, u32 v) { std::memcpy(&s[at], &v, 4); };
    put(0, 0x20534444);  // "DDS "
    put(4, 124);
    // The mip bit is set only for more than one level, and the bits at offset 108 follow the same
    // test. The two fields and the count at 28 have to agree.
    put(8, 0x1007 | 0x8 | (levels > 1 ? 0x20000u : 0u));
    put(12, dims.y);
    put(16, dims.x);
    put(20, dims.x * 4);
    put(28, levels);
    put(76, 32);
    put(80, 0x41);  // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000 | (levels > 1 ? 0x400008u : 0u));
    put(112, caps2);
    // The number of faces written is independent of caps2, so a file can announce six faces and
    // hold only five.
    for (u32 f = 0; f < facesWritten; ++f)
        for (u32 l = 0; l < levels; ++l) {
            const Coord2u d = ImgCalcLevelDims(dims, l);
            // Each texel names its origin: face 3, level 1 is 0xFF030110. A reader that mixes up
            // faces and levels therefore returns a wrong value rather than a plausible one.
            for (u32 i = 0; i < d.x * d.y; ++i)
                TexTest::Put32(&s, 0xFF000010 | f << 16 | l << 8);
        }
    return s;
}

// Cube files through the game's image reader: a DDS cube keeps the mip levels of each face as
// the file holds them; a plain image, a cube short of a face flag or of a face's data are not
// cubes and give the transparent placeholder cube.
TEST_F(GrTexDdiTest, DdsCubesLoadEachFacesLevelsAndOtherFilesGiveThePlaceholder) {
    const GrTextureImageProcs procs{GrImageReadData, GrImageReadCubeData, nullptr};
    // The image readers must be installed before the first load, since the .dds files below are
    // read through them.
    GrTextureSetImageProcs(&procs);
    // 0x200 marks a cube and 0xFC00 is the six face bits from 0x400 to 0x8000.
    const std::u16string path = WriteFile("sky.dds", DdsFile({8, 8}, 4, 0x200 | 0xFC00, 6));
    HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(path.c_str(), 0));
    Coord2u dims;
    u32 levels, flags;
    DdiTextureGetInfo(Id(cube), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(dims.y, 8u);
    EXPECT_EQ(levels, 4u);
    u32 format = 0, bpp = 0;
    DdiTextureGetFormat(Id(cube), 0, &format, &bpp);
    EXPECT_EQ(format, (u32)GR_FORMAT_ARGB8888);
    for (u32 f = 0; f < 6; ++f)
        for (u32 l = 0; l < 4; ++l) {
            const Coord2u d = ImgCalcLevelDims({8, 8}, l);
            // The buffer is sized for each level, and the row size of the copy shrinks with it: 32
            // bytes at level 0, 4 at level 3.
            std::vector<u32> px(d.x * d.y, 0);
            DdiTextureCubeBlt(Id(cube), f, reinterpret_cast<u8*>(px.data()), GR_FORMAT_ARGB8888, d.x * 4, l);
            for (u32 p : px)
                ASSERT_EQ(p, 0xFF000010 | f << 16 | l << 8) << "face " << f << " level " << l;
        }
    // A good cube loads without a message, in contrast to the files below.
    EXPECT_TRUE(m_log.Take().empty());

    // Each file breaks one condition: no cube flags at all, 0x7C00 with only five of the six face
    // bits, and all six bits with data for five faces.
    struct Bad {
        std::string name, bytes;
    } bad[] = {
        {"flat.dds", DdsFile({8, 8}, 4, 0, 1)},
        {"fiveflags.dds", DdsFile({8, 8}, 1, 0x200 | 0x7C00, 6)},
        {"fivefaces.dds", DdsFile({8, 8}, 1, 0x200 | 0xFC00, 5)},
    };
    for (const Bad& b : bad) {
        const std::u16string p = WriteFile(b.name, b.bytes);
        HGrTextureCube c = Keep(GrTextureCubeCreateFromFile(p.c_str(), 0));
        DdiTextureGetInfo(Id(c), &dims, &levels, &flags);
        EXPECT_EQ(m_log.Count("Cube texture '" + m_dir.File(b.name) + "' format unrecognized"), 1u) << b.name;
        // The files are 8 by 8, so a width of 4 with three levels shows that the placeholder was
        // used and nothing of the file was kept.
        EXPECT_EQ(dims.x, 4u);
        EXPECT_EQ(levels, 3u);
        // Starts as opaque white, so an alpha of 0 can only come from the copy.
        u32 px = 0xFFFFFFFF;
        DdiTextureCubeBlt(Id(c), 5, reinterpret_cast<u8*>(&px), GR_FORMAT_ARGB8888, 4, 2);
        EXPECT_EQ(px >> 24, 0u) << b.name;
    }
    // The plain DDS is a good two-dimensional texture of its own cache.
    const std::u16string flat = DiskPath("flat.dds");
    HGrTexture two = Keep(GrTextureCreateFromFile(flat.c_str(), 0));
    DdiTextureGetInfo(Id(two), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(levels, 4u);
    // Level 3 of an 8 by 8 image is one texel. The plain file holds face 0 only, so its value is
    // 0xFF000000 | 3 << 8 | 0x10 = 0xFF000310.
    EXPECT_EQ(TexTest::Pixels(Id(two), 3, {1, 1})[0], 0xFF000310u);
}

// The records of a type in a queue's words: each record's words after the header.
std::vector<std::vector<u32>> Records(const std::vector<u32>& words, u32 type) {
    std::vector<std::vector<u32>> out;
    // A record is its size in bytes, its type, then its data. The condition makes sure both header
    // words can be read.
    for (size_t i = 0; i + 1 < words.size();) {
        const u32 size = words[i] / 4;
        // A size below the two header words ends the walk. With a size of 0 the index would not
        // move and the loop would not end.
        if (size < 2)
            break;
        // Only the data is copied. An update record of 28 bytes is 7 words, of which the last 5
        // are returned.
        if (words[i + 1] == type)
            out.emplace_back(words.begin() + i + 2, words.begin() + i + size);
        // The step is taken for records of other types too, which is how they are skipped.
        i += size;
    }
    return out;
}

TEST_F(GrTexDdiTest, ChangedRectanglesMergeAndWholeChangesDropTheTexture) {
    GrFake::ScopedDevice dev;
    HGrTexture t = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {64, 64}, 0, 0));
    HGrTexture s = Keep(GrTextureCreateSolidColorEx(0xFF00FF00, 0));
    GrTextureBlt(t, {0, 0}, s, 0);  // the first blit allocates: a whole change
    // Clears the commands of the first blit, so that the queue read later holds only what follows
    // the tracking.
    GrDeviceFlushQueues(dev.Get());
    // The back end builds its copy: it tracks the id and reads the description.
    DdiIdTrack(dev.Id(), GR_ID_TEXTURE, Id(t));
    Coord2u dims;
    u32 levels, flags;
    DdiTextureGetInfo(Id(t), &dims, &levels, &flags);
    // The source is 4 by 4, so the two blits cover 8,8 to 12,12 and 20,4 to 24,8. Neither is sent
    // yet; changes gather until GrTextureFlushUpdates.
    GrTextureBlt(t, {8, 8}, s, 0);
    GrTextureBlt(t, {20, 4}, s, 0);
    GrTextureFlushUpdates();
    auto updates = Records(GrFake::DeviceQueueWords(dev.Get(), 1), GR_CMD_UPDATE_TEXTURE);
    ASSERT_EQ(updates.size(), 1u);
    // The merged rectangle is the smallest one holding both blits, as left, top, right, bottom: 8,
    // 4, 24, 12. It also covers texels between them that did not change.
    EXPECT_EQ(updates[0], (std::vector<u32>{Id(t), 8, 4, 24, 12}));
    GrDeviceFlushQueues(dev.Get());
    // A whole change: a destroy record and no update.
    GrTextureAdjustColor(t, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);  // a rectangle again
    GrTextureRemoveLevel(t, true);                          // then the whole texture
    GrTextureFlushUpdates();
    // The whole change swallows the rectangle recorded just before it, so queue 1 has no update
    // for this texture.
    EXPECT_TRUE(Records(GrFake::DeviceQueueWords(dev.Get(), 1), GR_CMD_UPDATE_TEXTURE).empty());
    // Destroy records are looked for in queue 0, while updates were in queue 1.
    auto destroys = Records(GrFake::DeviceQueueWords(dev.Get(), 0), GR_CMD_DESTROY_OBJECT);
    ASSERT_EQ(destroys.size(), 1u);
    EXPECT_EQ(destroys[0], (std::vector<u32>{GR_ID_TEXTURE, Id(t)}));
}

// The colour of a debug slot's first layer texture, as RGB.
u32 SlotColor(GrDebug* d, u32 slot) {
    GrMaterialInfo info{};
    // The way to the texture leads from the slot's material to its collage id, and from there to
    // the texture ids.
    GrMaterialGetInfo(GrDebugGetMaterial(d, slot), &info);
    u32 count = 0;
    const u32* ids = nullptr;
    GrMaterialGetCollage(info.collageId, &count, &ids);
    // The marker for a slot without textures. Near sees only its low 24 bits, which are white, and
    // white is more than 8 away from each colour in the table.
    if (!count)
        return 0xFFFFFFFF;
    return TexTest::Pixels(ids[0], 0, {4, 4})[0] & 0xFFFFFF;
}

// Compares the three low bytes one by one and allows a difference of 8 in each, so 0x20 matches
// 0x18 to 0x28. The casts to int keep the subtraction from wrapping when b is larger. Bits above
// 24 are ignored.
bool Near(u32 a, u32 b) {
    for (u32 s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 8)
            return false;
    return true;
}

TEST_F(GrTexDdiTest, DebugModesBuildTheirSlotsAndSendTheDisplaySwitch) {
    GrFake::ScopedDevice dev;
    struct Case {
        u32 mode, slots;
        std::vector<u32> colors;  // per slot
        u32 display;
    } cases[] = {
        {0, 0, {}, 0},
        {1, 0, {}, 1},
        {2, 2, {0x202020, 0x202020}, 0},
        {3, 2, {0x202020, 0x202020}, 0},
        {4, 2, {0x303040, 0x303040}, 0},  // the second layer loads: the first one drops
        {5, 6, {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0}, 0},
    };
    // Taken before the first mode is set, so that the counts at the end are measured from a state
    // without debug textures.
    const u32 base = GrTextureLiveCount();
    for (const Case& c : cases) {
        // Without this flush the record of the previous mode would still be in the queue and the
        // count of one would fail.
        GrDeviceFlushQueues(dev.Get());
        GrDeviceSetDebugMode(dev.Get(), c.mode);
        auto cmds = Records(GrFake::DeviceQueueWords(dev.Get(), 1), 14);
        // One display record is expected for each mode, including those that send 0, so changing
        // modes also switches the display off again.
        ASSERT_EQ(cmds.size(), 1u) << c.mode;
        EXPECT_EQ(cmds[0], std::vector<u32>{c.display});
        CGrDevice* d = GrDeviceLookup(dev.Get());
        EXPECT_EQ(GrDebugSlotCount(d->m_debug), c.slots);
        for (u32 i = 0; i < c.slots; ++i) {
            EXPECT_TRUE(Near(SlotColor(d->m_debug, i), c.colors[i])) << c.mode << " slot " << i;
            GrMaterialInfo info{};
            GrMaterialGetInfo(GrDebugGetMaterial(d->m_debug, i), &info);
            // Slots come in pairs: both carry 0x100, and the odd one has 0x80 as well.
            EXPECT_EQ(info.materialFlags & 0x180, (i & 1) ? 0x180u : 0x100u);
        }
        // The clear is marked only by the two active overlays.
        u32 flags = 0, out = 0;
        // Both words start at 0, so modes other than 2 and 3 must leave them untouched or write 0.
        GrDebugMarkClear(d->m_debug, &flags, &out);
        EXPECT_EQ(flags, (c.mode == 2 || c.mode == 3) ? 1u : 0u);
        EXPECT_EQ(out, flags ? 0x80u : 0u);
    }
    // Mode 5 picks sky blue for 0x80 and magenta for 0x20000.
    CGrDevice* d = GrDeviceLookup(dev.Get());
    // The fourth word holds the flags that choose the slot. The first two start at 0 and are
    // filled with the collage id and shader id of the chosen material.
    GrDebugDrawInfo info{{0, 0, 0, 0x80}};
    GrDebugGetOverride(d->m_debug, &info);
    GrMaterialInfo sky{};
    GrMaterialGetInfo(GrDebugGetMaterial(d->m_debug, 1), &sky);
    // Slot 1 is the sky blue one, 0x00A0FF in the table above; the magenta pair starts at slot 4.
    EXPECT_EQ(info.word[1], sky.shaderId);
    info = GrDebugDrawInfo{{0, 0, 0, 0x20000}};
    GrDebugGetOverride(d->m_debug, &info);
    GrMaterialInfo magenta{};
    GrMaterialGetInfo(GrDebugGetMaterial(d->m_debug, 4), &magenta);
    EXPECT_EQ(info.word[1], magenta.shaderId);
    EXPECT_EQ(info.word[0], magenta.collageId);
    // Leaving mode 5 releases its materials and their textures.
    EXPECT_EQ(GrTextureLiveCount(), base + 4);
    // Mode 5 has six slots but four different colours, which is why the count above is base + 4.
    // Setting mode 0 must give all four back.
    GrDeviceSetDebugMode(dev.Get(), 0);
    EXPECT_EQ(GrTextureLiveCount(), base);
}

}  // namespace

}  // namespace GrTexDdiTests

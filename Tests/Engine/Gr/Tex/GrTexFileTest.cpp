// Textures from files: sharing by name, the placeholder for bad content, files that arrive late
// in the archive and the per-frame byte allowance of the background decode.
#include <unistd.h>

#include "Engine/Gr/GrTexture.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"
#include "Tests/Support/TestArchive.h"

namespace GrTexFileTests {

namespace {

using TexTest::Fixture;

// Creates textures from memory, from files on disk and from a test archive, then compares handles,
// handle objects and data ids to see what is shared, and reads size, flags and texels back through
// the id. GetInfo and IGrTextureFinish complete a load whose content is at hand without running
// frames. The tests of late files create the handle first, then Put the file, call WaitIdle and
// run EndFrame until IGrTextureIsIdle reports the load done. Log lines gather in m_log, where the
// tests count them or take them all.
class GrTexFileTest : public Fixture {};

// The id belongs to the texture data, not to the handle object: two different objects over shared
// data return the same id. Comparing ids therefore tests data sharing, and comparing
// GrTextureObject results tests object sharing.
u32 Id(HGrTexture t) {
    return IGrTextureGetId(GrTextureObject(t));
}

struct Info {
    Coord2u dims;
    u32 levels, flags;
};

Info GetInfo(HGrTexture t) {
    Info i{};
    DdiTextureGetInfo(Id(t), &i.dims, &i.levels, &i.flags);
    return i;
}

TEST_F(GrTexFileTest, RequestsShareDataAndHandleObjectsByNameFlagsAndModification) {
    const std::u16string path = WriteFile("a.tex", TexTest::SolidFile({8, 8}, 0xFF102030));
    HGrTexture a = Keep(GrTextureCreateFromFile(path.c_str(), 0x30));
    HGrTexture b = Keep(GrTextureCreateFromFile(path.c_str(), 0x30));
    // Each request returns a new handle, even when both lead to one object, so both need closing.
    EXPECT_NE(a, b);
    EXPECT_EQ(GrTextureObject(a), GrTextureObject(b));
    // 0x20 cleared: another cache entry and data.
    HGrTexture c = Keep(GrTextureCreateFromFile(path.c_str(), 0x10));
    EXPECT_NE(Id(c), Id(a));
    // The same name in other case still hits.
    std::u16string upper = path;
    // Replaces just the five characters of "a.tex"; the directory part keeps its case.
    upper.replace(upper.size() - 5, 5, u"A.TEX");
    HGrTexture d = Keep(GrTextureCreateFromFile(upper.c_str(), 0x30));
    EXPECT_EQ(GrTextureObject(d), GrTextureObject(a));
    // A modification request: its own handle object over the shared data, 0x40 added.
    HGrTexture m = Keep(GrTextureCreateFromFile(path.c_str(), 0x40 | 0x20));
    EXPECT_NE(GrTextureObject(m), GrTextureObject(a));
    // Since the data is shared, m's request also shows in the flags read through a: 0x30 | 0x40 =
    // 0x70. Bit 0x02, which construction adds to 0x40 in the next test, is absent because a cache
    // hit does not normalise.
    EXPECT_EQ(Id(m), Id(a));
    // The flags as the back end sees them: normalised at construction (0x20 brought 0x10), the
    // hit's flags ORed as given.
    EXPECT_EQ(GetInfo(a).flags, 0x30u | 0x40u);
}

TEST_F(GrTexFileTest, FlagsAreNormalisedAtConstruction) {
    struct Case {
        u32 given, stored;
    } cases[] = {
        {0x1, 0x0},             // transfer never stored
        {0x4, 0x4 | 0x20 | 0x10},  // cursor: one level, full detail
        {0x20, 0x30},
        {0x40, 0x42},           // modifiable: blit source
        {0x8 | 0x80 | 0x200, 0x8 | 0x80 | 0x200},
    };
    const u8 block[16] = {};
    for (const Case& c : cases) {
        const u8* levels[1] = {block};
        // The cursor case needs 32x32 ARGB8888, 4096 bytes from big. The others use a single 4x4
        // DXT1 block, whose 8 bytes fit in block.
        const Coord2u dims = (c.given & 0x4) ? Coord2u{32, 32} : Coord2u{4, 4};
        std::vector<u8> big(32 * 32 * 4);
        levels[0] = (c.given & 0x4) ? big.data() : block;
        // The pixels belong to a stack array or to big, so the ownership flag is masked out of the
        // request.
        HGrTexture t = GrTextureCreate(levels, (c.given & 0x4) ? GR_FORMAT_ARGB8888 : GR_FORMAT_DXT1, dims, 1,
                                       c.given & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
        EXPECT_EQ(GetInfo(t).flags, c.stored) << std::hex << c.given;
        HandleClose(t);
    }
    // 768 is not a power of two: render targets accept sizes that the file loader refuses.
    HGrTexture rt = GrTextureCreateRenderTarget({1024, 768}, 0);
    EXPECT_EQ(GetInfo(rt).flags, 0x10110u | 0x20u);
    EXPECT_EQ(GetInfo(rt).dims.x, 1024u);
    u32 format = 0, bpp = 0;
    EXPECT_TRUE(DdiTextureGetFormat(Id(rt), 0, &format, &bpp));
    EXPECT_EQ(format, (u32)GR_FORMAT_XRGB8888);
    HandleClose(rt);
}

TEST_F(GrTexFileTest, BadContentGivesTheTransparentPlaceholderAndOneLogLine) {
    // Each entry breaks one rule only. 2x8 is a power of two on both sides but too small, and
    // 12x16 is large enough but 12 is not a power of two.
    struct Case {
        std::string name, bytes, message;
    } cases[] = {
        {"small.tex", TexTest::SolidFile({2, 8}, 0xFFFFFFFF), "dimensions too small"},
        {"npot.tex", TexTest::SolidFile({12, 16}, 0xFFFFFFFF), "dimensions not a power of two"},
        {"junk.tex", "not an image at all", "format unrecognized"},
    };
    for (const Case& c : cases) {
        const std::u16string path = WriteFile(c.name, c.bytes);
        HGrTexture t = Keep(GrTextureCreateFromFile(path.c_str(), 0));
        const Info info = GetInfo(t);  // finishes the load
        // No case asks for 4x4, so this size can only come from the placeholder. Its chain is 4,
        // 2, 1: three levels.
        EXPECT_EQ(info.dims.x, 4u);
        EXPECT_EQ(info.dims.y, 4u);
        EXPECT_EQ(info.levels, 3u);
        for (u32 p : TexTest::Pixels(Id(t), 0, {4, 4}))
            EXPECT_EQ(p >> 24, 0u) << c.name;
        const std::string line = "Texture '" + m_dir.File(c.name) + "' " + c.message;
        // Counted after both the info query and the texel read, so neither may log the failure a
        // second time.
        EXPECT_EQ(m_log.Count(line), 1u) << line;
    }
}

TEST_F(GrTexFileTest, MissingDiskFileLeavesTheCacheAndLogsAgain) {
    const std::u16string path = DiskPath("gone.tex");
    const std::string line = "Texture '" + m_dir.File("gone.tex") + "' file not found";
    HGrTexture a = Keep(GrTextureCreateFromFile(path.c_str(), 0));
    // The line is already there when the create call returns; nothing has finished the load or run
    // a frame.
    EXPECT_EQ(m_log.Count(line), 1u);
    HGrTexture b = Keep(GrTextureCreateFromFile(path.c_str(), 0));
    // The count is cumulative. A second line means that the name was looked up on disk again and
    // not answered from the cache.
    EXPECT_EQ(m_log.Count(line), 2u);
    EXPECT_NE(Id(a), Id(b));
    EXPECT_EQ(TexTest::Pixels(Id(a), 0, {4, 4})[5] >> 24, 0u);
}

TEST_F(GrTexFileTest, LateArchiveFilesWaitSilentlyAndArriveEveryTenFrames) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    const u32 fileId = 0x01000123;
    const std::u16string name = TestSupport::TestArchive::Path(fileId);
    HGrTexture t = Keep(GrTextureCreateFromFile(name.c_str(), 0));
    // 25 frames span two retry periods of ten, so failed retries must stay silent too.
    for (int i = 0; i < 25; ++i)
        EndFrame();
    EXPECT_TRUE(m_log.Take().empty());
    EXPECT_FALSE(IGrTextureIsIdle(GrTextureObject(t)));
    EXPECT_EQ(TexTest::Pixels(Id(t), 0, {4, 4})[0] >> 24, 0u);  // transparent until it arrives
    archive.Put(fileId, TexTest::SolidFile({8, 8}, 0xFF00FF00));
    // The file has to be in the archive before frames are counted, or the limit below would also
    // measure the archive's own delay.
    archive.WaitIdle();
    int frames = 0;
    while (!IGrTextureIsIdle(GrTextureObject(t)) && frames < 40) {
        EndFrame();
        ++frames;
        // Gives background work real time between frames; the cap of 40 ends the loop if the file
        // never arrives.
        usleep(1000);
    }
    EXPECT_TRUE(IGrTextureIsIdle(GrTextureObject(t)));
    // 21 allows two retry periods of ten frames and one frame more.
    EXPECT_LE(frames, 21);
    EXPECT_EQ(TexTest::Pixels(Id(t), 0, {8, 8})[0], 0xFF00FF00u);
    EXPECT_TRUE(m_log.Take().empty());
}

TEST_F(GrTexFileTest, ArchiveNamesAreLoggedAsFileNumbers) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    const u32 fileId = 0x00000456;
    // Stored before the texture is requested, so the bad content is met at once and
    // IGrTextureFinish is enough to log it, with no frames run.
    archive.Put(fileId, "junk");
    archive.WaitIdle();
    const std::u16string name = TestSupport::TestArchive::Path(fileId);
    HGrTexture t = Keep(GrTextureCreateFromFile(name.c_str(), 0));
    IGrTextureFinish(GrTextureObject(t));
    EXPECT_EQ(m_log.Count("Texture '0x000456' format unrecognized"), 1u);
}

TEST_F(GrTexFileTest, AboutSixtyFourKilobytesDecodePerFrame) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    constexpr u32 count = 100;
    std::vector<HGrTexture> t;
    // All the handles exist before any file does, so the whole set is waiting when the files
    // arrive and the allowance is what limits progress.
    for (u32 i = 0; i < count; ++i)
        t.push_back(Keep(GrTextureCreateFromFile(TestSupport::TestArchive::Path(0x02000000 + i).c_str(), 0)));
    for (u32 i = 0; i < count; ++i)
        archive.Put(0x02000000 + i, TexTest::SolidFile({4, 4}, 0xFF000000 + i, 1, 16384));
    archive.WaitIdle();
    auto idle = [&] {
        u32 n = 0;
        for (HGrTexture h : t)
            n += IGrTextureIsIdle(GrTextureObject(h));
        return n;
    };
    u32 most = 0, frames = 0, done = 0;
    while (done < count && frames < 200) {
        EndFrame();
        ++frames;
        const u32 now = idle();
        // The largest number of textures that turned idle in one step: going from 8 to 12 gives 4.
        // The unsigned subtraction relies on the idle count never falling.
        most = std::max(most, now - done);
        done = now;
        usleep(2000);
    }
    EXPECT_EQ(done, count);
    // Four files of 16384 bytes make 65536. Equality demands that some frame used the full
    // allowance and that none went beyond it.
    EXPECT_EQ(most, 4u);
}

TEST_F(GrTexFileTest, CursorsMustBe32By32) {
    std::vector<u8> bits(32 * 32 * 4, 0xFF);
    const u8* levels[1] = {bits.data()};
    HGrTexture small = Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {16, 16}, 1, GR_TEXTURE_CURSOR));
    EXPECT_EQ(m_log.Count("Cursor dimensions must be 32x32"), 1u);
    // A refused cursor still yields a handle with an object behind it, but that object does not
    // report idle.
    EXPECT_FALSE(IGrTextureIsIdle(GrTextureObject(small)));
    HGrTexture ok = Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {32, 32}, 1, GR_TEXTURE_CURSOR));
    EXPECT_EQ(GetInfo(ok).levels, 1u);
}

}  // namespace

}  // namespace GrTexFileTests

// The image front end: the readers' order, depalettising, the encode table, mips, resizing,
// chains longer than the blit driver takes, and a file write that fails on the disk.
#include "Engine/Gr/GrImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace GrImageTests {

namespace {

using TestSupport::Wide;

// ---- Fakes in the reader and writer tables ---------------------------------------------------

// What the fake readers saw and do: which slot accepts, and the P8 image the accepting one
// decodes (dims 4 x 2, one level, palette entries 0 to 3 only).
struct FakeReaders {
    // Includes the slots that refused, which is how the tests see the order of the search.
    std::vector<u32> identified;  // slots asked, in order
    // A number past the last slot, such as 99, makes every reader refuse.
    u32 accepting = 0;
    // All ones until a reader has been asked to decode.
    u32 readFrom = ~0u;
    bool readFails = false;
    u32 palette[4] = {};
    u8 pixels[8] = {0, 1, 2, 3, 3, 2, 1, 0};
} g_fake;

// The callbacks have no context argument, so the slot number is a template parameter and each slot
// gets a function of its own.
template <u32 SLOT>
bool FakeIdentify(const void*, u32, u32* format, Coord2u* dims, u32* levels) {
    g_fake.identified.push_back(SLOT);
    if (SLOT != g_fake.accepting)
        return false;
    *format = GR_FORMAT_P8;
    *dims = {4, 2};
    *levels = 1;
    return true;
}

template <u32 SLOT>
bool FakeRead(const void*, u32, u32 format, const Coord2u& dims, u32 levels, u8* const* bits, u32* palette) {
    g_fake.readFrom = SLOT;
    EXPECT_EQ(format, GR_FORMAT_P8);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(levels, 1u);
    // The memory must be laid out for the full chain of a 4 x 2 image and for a palette, although
    // the reader delivers just one level.
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_P8, dims, ImgCalcLevelCount(dims), true));
    // Entries the file lacks arrive as opaque black.
    for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        EXPECT_EQ(palette[i], 0xFF000000u) << i;
    // Writes the first four entries; the others keep the opaque black checked above.
    std::memcpy(palette, g_fake.palette, sizeof g_fake.palette);
    std::memcpy(bits[0], g_fake.pixels, sizeof g_fake.pixels);
    // Fails after the pixels and palette are written, so the caller has to drop an image that
    // looks complete.
    return !g_fake.readFails;
}

// Puts fakes in all seven reader slots for the life of the object.
class ReaderFakes {
public:
    ReaderFakes() {
        u32 count;
        const GrImageReader* table = GrImageGetReaders(&count);
        EXPECT_EQ(count, 7u);
        // Copied before the first Put, which takes the slot's name from this copy and then
        // overwrites the table.
        m_saved.assign(table, table + count);
        Put<0>();
        Put<1>();
        Put<2>();
        Put<3>();
        Put<4>();
        Put<5>();
        Put<6>();
        // Starts each test from defaults, so a test must set g_fake after it creates this object,
        // not before.
        g_fake = FakeReaders{};
    }
    // The reader table is global: without this, later tests that decode real files would still get
    // the fakes.
    ~ReaderFakes() {
        for (u32 i = 0; i < m_saved.size(); ++i)
            GrImageReplaceReader(i, m_saved[i]);
    }

private:
    template <u32 SLOT>
    void Put() {
        GrImageReplaceReader(SLOT, {m_saved[SLOT].name, FakeIdentify<SLOT>, FakeRead<SLOT>});
    }
    std::vector<GrImageReader> m_saved;
};

TEST(GrImage, ReadersAreTriedInOrderAndTheFirstAcceptingDecides) {
    u32 count;
    const GrImageReader* table = GrImageGetReaders(&count);
    const char* const names[] = {"atex", "dds", "bmp", "dcx", "pcx", "psd", "tga"};
    ASSERT_EQ(count, 7u);
    for (u32 i = 0; i < count; ++i)
        EXPECT_STREQ(table[i].name, names[i]);

    ReaderFakes fakes;
    const u8 data[4] = {1, 2, 3, 4};
    // With slot 2 accepting, the slots asked must be 0, 1, 2 and no more, and the decode must come
    // from slot 2.
    for (u32 accepting = 0; accepting < 7; ++accepting) {
        g_fake.identified.clear();
        g_fake.accepting = accepting;
        u8** bits = nullptr;
        u32 format;
        ASSERT_TRUE(GrImageReadData(4, data, &bits, nullptr, &format, nullptr, nullptr));
        std::vector<u32> expect;
        for (u32 i = 0; i <= accepting; ++i)
            expect.push_back(i);
        EXPECT_EQ(g_fake.identified, expect);  // TGA, without a magic, only after the six others
        EXPECT_EQ(g_fake.readFrom, accepting);
        GrImageFree(bits);
    }
    // None accepts: false, outputs cleared.
    g_fake.accepting = 99;
    // Starts the outputs at values that no failed call should leave, so the clearing can be seen.
    u8** bits = (u8**)1;
    u32 format = 0, levels = 5;
    Coord2u dims{9, 9};
    EXPECT_FALSE(GrImageReadData(4, data, &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(bits, nullptr);
    // GR_FORMATS stands for no format here.
    EXPECT_EQ(format, GR_FORMATS);
    EXPECT_EQ(dims.x, 0u);
    EXPECT_EQ(levels, 0u);
    // A reader that fails makes the decode fail.
    g_fake.accepting = 4;
    // Slot 4 recognises the data and then fails to decode it, and bits must again end up null.
    g_fake.readFails = true;
    EXPECT_FALSE(GrImageReadData(4, data, &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(bits, nullptr);
    EXPECT_FALSE(GrImageReadData(0, data, &bits, nullptr, &format, &dims, &levels));
}

// Without a palette pointer the caller gets true colour, and the alphas of the palette choose
// between 24 and 32 bits; with one, the image stays P8.
TEST(GrImage, Depalettising) {
    ReaderFakes fakes;
    g_fake.accepting = 4;  // the PCX slot
    const u8 data[4] = {};
    struct Case {
        const char* name;
        u32 palette[4];
        u32 format;
    };
    // A single entry below alpha 0xFF is enough to need ARGB8888, since RGB888 would lose it.
    const Case cases[] = {
        {"all opaque", {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, GR_FORMAT_RGB888},
        {"one entry at alpha 0x7F", {0xFF102030, 0x7F405060, 0xFF708090, 0xFFA0B0C0}, GR_FORMAT_ARGB8888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(g_fake.palette, c.palette, sizeof c.palette);
        u8** bits = nullptr;
        u32 format = 0, levels = 0;
        Coord2u dims;
        ASSERT_TRUE(GrImageReadData(4, data, &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(levels, 1u);
        // The palette is gone after the conversion, so the memory is checked as a full chain
        // without one.
        EXPECT_TRUE(ImgMemValidate(bits, format, dims, ImgCalcLevelCount(dims), false));
        for (u32 i = 0; i < 8; ++i) {
            const u32 want = c.palette[g_fake.pixels[i]];
            // Pixels are stored blue first: entry 0xFF102030 becomes the bytes 30 20 10, and its
            // alpha is dropped.
            if (format == GR_FORMAT_RGB888) {
                const u8* p = bits[0] + 3 * i;
                EXPECT_EQ((u32)(p[0] | p[1] << 8 | p[2] << 16), want & 0xFFFFFF) << i;
            } else {
                u32 v;
                // Copied out as a whole word, which keeps the alpha in the comparison.
                std::memcpy(&v, bits[0] + 4 * i, 4);
                EXPECT_EQ(v, want) << i;
            }
        }
        GrImageFree(bits);
        // The format alone, without the bits.
        ASSERT_TRUE(GrImageReadData(4, data, nullptr, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(format, c.format);
        // With the palette asked, the image stays paletted.
        u32* palette = nullptr;
        ASSERT_TRUE(GrImageReadData(4, data, &bits, &palette, &format, &dims, &levels));
        EXPECT_EQ(format, GR_FORMAT_P8);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette[1], c.palette[1]);
        // An entry the fake never wrote must reach the caller as opaque black.
        EXPECT_EQ(palette[200], 0xFF000000u);
        EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_P8, dims, ImgCalcLevelCount(dims), true));
        // The one release for this decode: the palette gets no free of its own.
        GrImageFree(bits);
    }
}

// Which writer the fakes saw last.
u32 g_written = ~0u;

template <u32 SLOT>
bool FakeWrite(const u8* const*, const u32*, u32, const Coord2u&, u32, TArray<u8>* out) {
    // Stays at all ones when no writer was called, which tells a refused name from a wrong slot.
    g_written = SLOT;
    // The caller's array arrives with 7 elements in the encode test, so it must be emptied before
    // a writer sees it.
    EXPECT_EQ(out->Count(), 0u);
    return true;
}

class WriterFakes {
public:
    WriterFakes() {
        u32 count;
        const GrImageWriter* table = GrImageGetWriters(&count);
        // Needed by the Put calls for the extensions and by the destructor to restore the real
        // writers.
        m_saved.assign(table, table + count);
        EXPECT_EQ(count, 11u);
        Put<0>(), Put<1>(), Put<2>(), Put<3>(), Put<4>(), Put<5>(), Put<6>(), Put<7>(), Put<8>(), Put<9>(), Put<10>();
    }
    ~WriterFakes() {
        for (u32 i = 0; i < m_saved.size(); ++i)
            GrImageReplaceWriter(i, m_saved[i]);
    }

private:
    template <u32 SLOT>
    void Put() {
        GrImageReplaceWriter(SLOT, {m_saved[SLOT].extension, FakeWrite<SLOT>});
    }
    std::vector<GrImageWriter> m_saved;
};

TEST(GrImage, EncodeTable) {
    const char* const extensions[] = {"atex", "attx", "bmp", "dcx", "dds", "jpg", "pcx", "psd", "raw", "rle", "tga"};
    WriterFakes fakes;
    struct Case {
        const char* name;
        int writer;  // -1: none
    };
    // The text after the last dot decides, in any letter case, so a.b.rle goes to slot 9. A name
    // without a dot is itself taken as the extension, so tga works and noext does not. A dot in a
    // folder name does not count, and jpeg is not accepted for jpg.
    const Case cases[] = {
        {"shot.tga", 10}, {".tga", 10},       {"tga", 10},           {"SHOT.TGA", 10},   {"shot.JPG", 5},
        {".jpeg", -1},    {"shot.jpeg", -1},  {"a.b.rle", 9},        {"dir.x/file", -1}, {"noext", -1},
        {"x.Atex", 0},    {"terrain.attx", 1}, {"dump.raw", 8},      {"", -1},           {"x.psd", 7},
        {"x.pcx", 6},     {"x.dds", 4},        {"x.dcx", 3},         {"x.bmp", 2},       {"x.", -1},
    };
    u8 pixel[4] = {};
    u8* bits[1] = {pixel};
    for (const Case& c : cases) {
        g_written = ~0u;
        TArray<u8> out;
        // Leftover content, to show that encoding starts from an empty array.
        out.SetCount(7);
        const bool ok = GrImageEncode(Wide(c.name).c_str(), bits, nullptr, GR_FORMAT_ARGB8888, {1, 1}, 1, &out);
        EXPECT_EQ(ok, c.writer >= 0) << c.name;
        EXPECT_EQ(g_written, c.writer >= 0 ? (u32)c.writer : ~0u) << c.name;
        if (c.writer >= 0) {
            // The front end sets this step, as the fake writer leaves the array alone.
            EXPECT_EQ(out.m_growStep, 0x10000u) << c.name;
        }
    }
    u32 count;
    const GrImageWriter* table = GrImageGetWriters(&count);
    // Valid while the fakes are still in place, because they keep the real extensions.
    for (u32 i = 0; i < count; ++i)
        EXPECT_STREQ(table[i].extension, extensions[i]);
}

// ---- Conversions -----------------------------------------------------------------------------

TEST(GrImage, MipsOfAn8x4Rgb565Image) {
    // A level count of 0 allocates the whole chain, here four levels.
    u8** bits = GrImageAlloc(GR_FORMAT_RGB565, {8, 4}, 0, nullptr);
    ASSERT_EQ(GrImageCalcLevelCount({8, 4}), 4u);
    // Filled with a wrong value, so a level that is never generated fails the check below.
    for (u32 l = 1; l < 4; ++l)
        std::memset(bits[l], 0xEE, ImgCalcLevelBytes(GR_FORMAT_RGB565, {8, 4}, l));
    for (u32 i = 0; i < 32; ++i) {
        // The low byte comes first: 0x10 and 0x84 make the pixel 0x8410. As all pixels are equal,
        // any averaging must return the same colour.
        bits[0][2 * i] = 0x10;
        bits[0][2 * i + 1] = 0x84;
    }
    GrImageGenerateMips(bits, nullptr, GR_FORMAT_RGB565, {8, 4}, 1, 0, 0.5f);
    // Levels 4 x 2, 2 x 1 and 1 x 1, in RGB565, of the one colour.
    const u32 pixels[4] = {32, 8, 2, 1};
    for (u32 l = 1; l < 4; ++l)
        for (u32 i = 0; i < pixels[l]; ++i)
            EXPECT_EQ(bits[l][2 * i] | bits[l][2 * i + 1] << 8, 0x8410) << l << " " << i;
    GrImageFree(bits);
}

TEST(GrImage, ResizeThroughArgb) {
    // Halving with sharpness 0 averages each 2 x 2 square.
    u8 source[4 * 4 * 3], dest[2 * 2 * 3];
    // Uneven values, so that a sample taken from the wrong pixel or channel shows up.
    for (u32 i = 0; i < sizeof source; ++i)
        source[i] = (u8)(i * 37 % 251);
    GrImageResize(dest, nullptr, GR_FORMAT_RGB888, {2, 2}, source, nullptr, GR_FORMAT_RGB888, {4, 4}, 0.0f);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 2; ++x)
            for (u32 c = 0; c < 3; ++c) {
                u32 sum = 0;
                // k / 2 selects the row and k % 2 the column of the square: for x = 1, y = 0 and k
                // = 3 that is row 1, column 3.
                for (u32 k = 0; k < 4; ++k)
                    sum += source[3 * ((2 * y + k / 2) * 4 + 2 * x + k % 2) + c];
                // Rounding to the nearest integer is off by at most 0.5; the rest allows for float
                // error.
                EXPECT_NEAR(dest[3 * (y * 2 + x) + c], sum / 4.0, 0.5 + 1e-3) << x << "," << y << " " << c;
            }
}

TEST(GrImage, ChainsLongerThanTheDriverTakes) {
    // 4,096 x 4,096 has 13 levels; each L8 level of its own grey converts to ARGB8888.
    const Coord2u dims{4096, 4096};
    // 4,096 is 2 to the power 12, so there are twelve halvings down to 1 x 1, plus the full size.
    ASSERT_EQ(GrImageCalcLevelCount(dims), 13u);
    u8** grey = GrImageAlloc(GR_FORMAT_L8, dims, 0, nullptr);
    u8** wide = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    // Runs from 1 at level 0 to 229 at level 12: different for each level and still within a byte,
    // so a level copied from the wrong place is noticed.
    for (u32 l = 0; l < 13; ++l)
        std::memset(grey[l], (int)(l * 19 + 1), ImgCalcLevelBytes(GR_FORMAT_L8, dims, l));
    GrImageBlt(wide, nullptr, GR_FORMAT_ARGB8888, grey, nullptr, GR_FORMAT_L8, dims, 0, 0);
    for (u32 l = 0; l < 13; ++l) {
        // Level 2 has grey 39, or 0x27, and must read 0xFF272727: L8 has no alpha, so it becomes
        // opaque.
        const u32 g = l * 19 + 1, want = 0xFF000000u | g << 16 | g << 8 | g;
        // The first and last pixels show that a level was converted from end to end without
        // comparing millions of them. At 1 x 1 both are the same pixel.
        const size_t n = ImgCalcLevelBytes(GR_FORMAT_ARGB8888, dims, l) / 4;
        u32 first, last;
        std::memcpy(&first, wide[l], 4);
        std::memcpy(&last, wide[l] + 4 * (n - 1), 4);
        EXPECT_EQ(first, want) << l;
        EXPECT_EQ(last, want) << l;
    }
    // A rectangle over the whole image: the last level, past the driver's reach, is rebuilt.
    u8** dest = GrImageAlloc(GR_FORMAT_L8, dims, 0, nullptr);
    for (u32 l = 0; l < 13; ++l)
        std::memset(dest[l], 0, ImgCalcLevelBytes(GR_FORMAT_L8, dims, l));
    // The source is now 200 throughout and the destination zero, so a level left unwritten reads
    // 0, while one rebuilt by averaging still reads 200.
    for (u32 l = 0; l < 13; ++l)
        std::memset(grey[l], 200, ImgCalcLevelBytes(GR_FORMAT_L8, dims, l));
    GrImageBltRect(dest, nullptr, GR_FORMAT_L8, {0, 0}, dims, grey, nullptr, GR_FORMAT_L8, {0, 0, 4096, 4096}, dims, 0,
                   0);
    // Levels 11 and 12, at 2 x 2 and 1 x 1, lie on either side of the driver's limit.
    EXPECT_EQ(dest[11][0], 200);
    EXPECT_EQ(dest[12][0], 200);
    GrImageFree(dest);
    GrImageFree(grey);
    GrImageFree(wide);
}

// ---- Texture files through the front end -----------------------------------------------------

TEST(GrImage, DecodesTextureFilesIntoFullChains) {
    const Coord2u dims{16, 8};
    u8** bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    // Just the two levels that go into the file are filled: 128 bytes, then 32, at 16 bytes for
    // each 4 x 4 block.
    for (u32 l = 0; l < 2; ++l)
        for (size_t i = 0; i < ImgCalcLevelBytes(GR_FORMAT_DXT5, dims, l); ++i)
            bits[l][i] = (u8)(i * 13 + l);
    TArray<u8> file;
    ASSERT_TRUE(GrImageWrite(&file, u"x.atex", bits, nullptr, GR_FORMAT_DXT5, dims, 2));
    u8** read = nullptr;
    // Not null, so the check below proves that an image without a palette clears it.
    u32* palette = (u32*)1;
    u32 format, levels;
    Coord2u got;
    ASSERT_TRUE(GrImageReadData(file.Count(), file.Ptr(), &read, &palette, &format, &got, &levels));
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(format, GR_FORMAT_DXT5);
    // The count is that of the file, while the memory returned has room for the full chain.
    EXPECT_EQ(levels, 2u);
    EXPECT_TRUE(ImgMemValidate(read, GR_FORMAT_DXT5, dims, ImgCalcLevelCount(dims), false));
    for (u32 l = 0; l < 2; ++l)
        EXPECT_EQ(std::memcmp(read[l], bits[l], ImgCalcLevelBytes(GR_FORMAT_DXT5, dims, l)), 0);
    GrImageFree(read);
    GrImageFree(bits);
}

// Fails every write of one file with EIO.
struct FailWrites {
    std::string path;
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        const FailWrites* self = static_cast<const FailWrites*>(context);
        // Other files and other operations pass untouched, so opening the bad file still works and
        // the failure comes from the write itself.
        if (call.op == EXE_HOOK_WRITE && call.path && self->path == call.path)
            fault->error = EIO;
    }
};

TEST(GrImage, WriteFileReportsTheDisk) {
    TestSupport::TempDir dir;
    const Coord2u dims{8, 8};
    u8** bits = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    // 8 x 8 in DXT1 is four blocks of 8 bytes, 32 in all.
    for (size_t i = 0; i < 32; ++i)
        bits[0][i] = (u8)(i * 7 + 3);
    const std::string good = dir.File("shot.atex"), bad = dir.File("bad.atex");
    ASSERT_TRUE(GrImageWriteFile(Wide(good).c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, 1));
    u8** read = nullptr;
    u32 levels;
    // Outputs the caller does not need may be null.
    ASSERT_TRUE(GrImageReadFile(Wide(good).c_str(), &read, nullptr, nullptr, nullptr, &levels));
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(std::memcmp(read[0], bits[0], 32), 0);
    GrImageFree(read);

    FailWrites fail{bad};
    // The hook keeps a pointer to this local object, so it must be removed before the test ends.
    // The check in between is an EXPECT, which does not leave the function early and skip the
    // removal.
    ExeFileSetTestHook(FailWrites::Hook, &fail);
    EXPECT_FALSE(GrImageWriteFile(Wide(bad).c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, 1));
    ExeFileSetTestHook(nullptr, nullptr);
    // No writer for the extension, and a file that cannot be opened.
    EXPECT_FALSE(GrImageWriteFile(Wide(dir.File("shot.jpeg")).c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, 1));
    EXPECT_FALSE(GrImageWriteFile(Wide(dir.File("no/such/folder.atex")).c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, 1));
    EXPECT_FALSE(GrImageReadFile(Wide(dir.File("missing.atex")).c_str(), &read, nullptr, nullptr, nullptr, &levels));
    // The same pointer served the successful read above, so a failed read must reset it.
    EXPECT_EQ(read, nullptr);
    GrImageFree(bits);
}

}  // namespace

}  // namespace GrImageTests

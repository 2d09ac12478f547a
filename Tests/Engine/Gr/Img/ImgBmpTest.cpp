// Bitmap files: hand-made fixtures from the published layout, the 8-bit run-length codes,
// round trips of every format the writers take, and stb_image's pixels as a second opinion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgBmp.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgBmpTests {

namespace {

using Bytes = std::vector<u8>;

// Bitmap fields are stored low byte first, so 0x1234 is written as 0x34, 0x12 whatever the
// machine's own byte order is.
void Put16(Bytes& b, u32 v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}
void Put32(Bytes& b, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        b.push_back((u8)(v >> (8 * i)));
}

struct Spec {
    u32 width;
    // Positive heights store the bottom row first, negative ones the top row first, which is why
    // the field is signed.
    i32 height;
    u32 bpp;
    u32 compression = 0;
    u32 colors = 0;              // colour table entries
    std::vector<u32> masks = {};  // red, green, blue after a 40-byte header
    u32 dataSize = ~0u;          // ~0: the real size
    i32 sizeSkew = 0;            // added to the file size field
};

// A file: 14 + 40 bytes of headers, masks, a colour table of grey entries, then `pixels`.
Bytes File(const Spec& s, const Bytes& pixels) {
    // Pixel data starts after everything written before it: 54 bytes of headers, 4 per mask and 4
    // per colour entry. Three masks give 66, and 16 colours give 118.
    const u32 offset = 54 + 4 * (u32)s.masks.size() + 4 * s.colors;
    Bytes b = {'B', 'M'};
    // The skew is added as unsigned, so -1 wraps round and makes the field one less than the real
    // size. The other fields stay correct, which isolates the size check.
    Put32(b, offset + (u32)pixels.size() + (u32)s.sizeSkew);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, s.width);
    Put32(b, (u32)s.height);
    Put16(b, 1);
    Put16(b, s.bpp);
    Put32(b, s.compression);
    Put32(b, s.dataSize == ~0u ? (u32)pixels.size() : s.dataSize);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.colors);
    Put32(b, s.colors);
    for (u32 m : s.masks)
        Put32(b, m);
    // Blue is one higher than red and green, so entry 5 is 0x050506 and a reader that swapped
    // channels would be caught. The fourth byte is left 0 and must not be taken as alpha.
    for (u32 i = 0; i < s.colors; ++i)
        Put32(b, i * 0x010101u + 0x000001u);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}


TEST(ImgBmp, Identification) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        u32 format;
    };
    // Rows are padded to 4 bytes. Two 24-bit pixels take 6 bytes and fill 8, so two rows need 16,
    // as they do at 32 bits. At 16 and 8 bits the rows fill 4 bytes each, 8 in all.
    const Bytes rows2x2x24(16, 7), rows2x2x32(16, 7), rows2x2x16(8, 7), rows2x2x8(8, 7);
    const std::vector<Case> cases = {
        {"24-bit", File({2, 2, 24}, rows2x2x24), true, GR_FORMAT_RGB888},
        {"32-bit", File({2, 2, 32}, rows2x2x32), true, GR_FORMAT_RGB888},
        {"16-bit", File({2, 2, 16}, rows2x2x16), true, GR_FORMAT_RGB555},
        {"16-bit masks 565", File({2, 2, 16, 3, 0, {0xF800, 0x07E0, 0x001F}}, rows2x2x16), true, GR_FORMAT_RGB565},
        {"32-bit masks", File({2, 2, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}}, rows2x2x32), true, GR_FORMAT_XRGB8888},
        {"unknown masks", File({2, 2, 16, 3, 0, {0xF000, 0x0F00, 0x00F0}}, rows2x2x16), false, 0},
        {"8-bit", File({2, 2, 8, 0, 16}, rows2x2x8), true, GR_FORMAT_P8},
        {"8-bit run-length", File({2, 2, 8, 1, 16}, {0, 1}), true, GR_FORMAT_P8},
        {"24-bit run-length", File({2, 2, 24, 1}, {0, 1}), false, 0},
        {"compression 2", File({2, 2, 8, 2, 16}, rows2x2x8), false, 0},
        {"file size one more", File({2, 2, 24, 0, 0, {}, ~0u, 1}, rows2x2x24), false, 0},
        {"file size one less", File({2, 2, 24, 0, 0, {}, ~0u, -1}, rows2x2x24), false, 0},
        {"rows short", File({2, 2, 24}, Bytes(15, 7)), false, 0},
        {"data size 0, rows there", File({2, 2, 24, 0, 0, {}, 0}, rows2x2x24), true, GR_FORMAT_RGB888},
        {"data size 0, rows short", File({2, 2, 24, 0, 0, {}, 0}, Bytes(12, 7)), false, 0},
        {"data past the file", File({2, 2, 24, 0, 0, {}, 17}, rows2x2x24), false, 0},
        {"12 bits", File({2, 2, 12}, rows2x2x24), false, 0},
        {"top-down", File({2, -2, 24}, rows2x2x24), true, GR_FORMAT_RGB888},
        {"top-down run-length", File({2, -2, 8, 1, 16}, {0, 1}), false, 0},
        {"height -2^31", File({2, INT32_MIN, 24}, rows2x2x24), false, 0},
        {"width 0", File({0, 2, 24}, {}), false, 0},
        {"width beyond the limits", File({20000, 1, 8, 1, 4}, {0, 1}), false, 0},
    };
    for (const Case& c : cases) {
        // The format starts at 99, which no case expects, so an accepted file whose format was
        // never set fails the comparison below.
        u32 format = 99, levels;
        Coord2u dims;
        EXPECT_EQ(ImgBmpIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(format, c.format) << c.name;
        }
    }
}

TEST(ImgBmp, Reading) {
    // 32-bit pixels into RGB888: the fourth byte is dropped; rows bottom first, padded.
    {
        // The first row in the file is the bottom one, so pixel 1, 2, 3 comes out last and 5, 6, 7
        // first.
        ImgTestDecoded r(ImgBmpIdentify, ImgBmpRead, File({1, 2, 32}, {1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.Pixels(), (Bytes{5, 6, 7, 1, 2, 3}));
    }
    {
        // The same rows top-down.
        ImgTestDecoded r(ImgBmpIdentify, ImgBmpRead, File({1, -2, 32}, {1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.Pixels(), (Bytes{1, 2, 3, 5, 6, 7}));
    }
    {
        // 24-bit rows of 3 pixels: 9 bytes padded to 12.
        Bytes rows = {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0};
        ImgTestDecoded r(ImgBmpIdentify, ImgBmpRead, File({3, 2, 24}, rows));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.Pixels(), (Bytes{4, 4, 4, 5, 5, 5, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    }
    {
        // A colour table of 16 entries: the other 240 are opaque black.
        ImgTestDecoded r(ImgBmpIdentify, ImgBmpRead, File({4, 1, 8, 0, 16}, {0, 5, 15, 200}));
        ASSERT_TRUE(r.ok);
        for (u32 i = 0; i < 256; ++i)
            EXPECT_EQ(r.palette[i], i < 16 ? 0xFF000000u | (i * 0x010101u + 1) : 0xFF000000u) << i;
        // Index 200 lies beyond the 16 stored colours and still passes through unchanged. That
        // works because the palette is filled up to 256 entries.
        EXPECT_EQ(r.Pixels(), (Bytes{0, 5, 15, 200}));
    }
}

// Encodes into a buffer with room for the worst case and cuts it to the length the encoder
// returns. Runs of one cost 2 bytes per pixel, and the extra 64 bytes hold 32 two-byte row ends,
// while the tallest picture passed here has 11 rows.
Bytes Codes(const Bytes& pixels, Coord2u dims) {
    Bytes out(pixels.size() * 2 + 64);
    out.resize(ImgBmpEncodeRle8(out.data(), out.data() + out.size(), pixels.data(), dims));
    return out;
}

TEST(ImgBmp, RunLengthCodes) {
    // 300 equal bytes: (255, v) then (45, v); the last row ends with the end of bitmap.
    EXPECT_EQ(Codes(Bytes(300, 9), {300, 1}), (Bytes{255, 9, 45, 9, 0, 1}));
    // Five different bytes: an absolute run with its pad byte.
    EXPECT_EQ(Codes({1, 2, 3, 4, 5}, {5, 1}), (Bytes{0, 5, 1, 2, 3, 4, 5, 0, 0, 1}));
    // One or two literals are runs of one; rows end with (0, 0), bottom row first.
    EXPECT_EQ(Codes({7, 8, 6, 6, 6, 6, 6, 1, 2, 3, 3, 3}, {6, 2}),
              (Bytes{0, 6, 6, 1, 2, 3, 3, 3, 0, 0, 1, 7, 1, 8, 4, 6, 0, 1}));
    // Nothing past the end of the space.
    Bytes small(8, 0xEE);
    // A row of ten 3s takes (10, 3) and (0, 0), which is exactly the 4 bytes allowed. The encoder
    // must stop there and report 4, leaving the fifth byte as it was.
    EXPECT_EQ(ImgBmpEncodeRle8(small.data(), small.data() + 4, Bytes(40, 3).data(), {10, 4}), 4u);
    EXPECT_EQ(small[4], 0xEE);

    struct Case {
        const char* name;
        Bytes codes;
        Coord2u dims;
        Bytes image;  // top row first
    };
    // Pixels the codes never reach read as 255, while those stepped over by a delta read as 0. In
    // the skipped absolute run the three zero pixels and their pad byte must be consumed as data,
    // because a decoder that took them for codes would see two ends of line too many.
    const std::vector<Case> cases = {
        {"rows with their ends", {3, 1, 0, 0, 3, 2, 0, 1}, {3, 2}, {2, 2, 2, 1, 1, 1}},
        {"end of line at the start", {0, 0, 2, 4, 0, 1}, {2, 2}, {4, 4, 255, 255}},
        {"end of line after part of a row", {1, 4, 0, 0, 2, 5, 0, 1}, {2, 2}, {5, 5, 4, 255}},
        {"end of bitmap", {1, 4, 0, 1}, {2, 2}, {255, 255, 4, 255}},
        {"codes that end early", {2, 4}, {2, 2}, {255, 255, 4, 4}},
        {"a run past its row drops the rest until an end of line",
         {3, 4, 2, 9, 0, 0, 2, 6, 0, 1},
         {2, 2},
         {6, 6, 4, 4}},
        {"an absolute run while dropping is skipped whole",
         {2, 4, 0, 3, 0, 0, 0, 0, 0, 0, 2, 6, 0, 1},
         {2, 2},
         {6, 6, 4, 4}},
        {"an absolute run that crosses the row's end", {0, 3, 1, 2, 3, 0, 0, 0, 2, 7}, {2, 2}, {7, 7, 1, 2}},
        {"a delta writes index 0", {1, 3, 0, 2, 2, 0, 1, 8, 0, 1}, {4, 1}, {3, 0, 0, 8}},
        {"a run longer than the image", {255, 1}, {3, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Prefilled with a value that no expected image contains, so a pixel the decoder leaves
        // unwritten fails the comparison.
        Bytes image(c.dims.x * c.dims.y, 0xEE);
        image.push_back(0xCC);  // never written
        ImgBmpDecodeRle8(image.data(), c.codes.data(), c.codes.data() + c.codes.size(), c.dims);
        EXPECT_EQ(image.back(), 0xCC) << c.name;
        image.pop_back();
        EXPECT_EQ(image, c.image) << c.name;
    }
    // What the encoder writes reads back exactly.
    const Coord2u dims{37, 11};
    Bytes picture(dims.x * dims.y);
    const Bytes noise = ImgTestBytes(picture.size(), 4);
    // Groups of 7 pixels cycle through one of noise and two of a slow ramp, so the picture needs
    // both absolute and repeated runs. The width of 37 is no multiple of 7, so groups also cross
    // the ends of rows.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = (i / 7) % 3 ? (u8)(i / 50) : noise[i];
    const Bytes codes = Codes(picture, dims);
    Bytes back(picture.size());
    ImgBmpDecodeRle8(back.data(), codes.data(), codes.data() + codes.size(), dims);
    EXPECT_EQ(back, picture);
}

TEST(ImgBmp, WriterToReaderRoundTrips) {
    const u32 formats[] = {GR_FORMAT_XRGB8888, GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_P8};
    for (u32 format : formats)
        for (const char16_t* name : {u"x.bmp", u"x.rle"})
            for (bool flat : {false, true}) {
                SCOPED_TRACE(testing::Message() << format << " " << (name[2] == u'r' ? "rle" : "bmp") << flat);
                // 13 pixels make 13, 26 or 39 bytes at 8, 16 and 24 bits, none a multiple of 4, so
                // the writer has to pad its rows and the reader has to drop the padding again.
                const Coord2u dims{13, 7};
                u32* palette = nullptr;
                u8** bits = ImgMemAlloc(format, dims, 1, &palette);
                const size_t n = ImgCalcLevelBytes(format, dims, 0);
                // The extra 1024 bytes supply the 256 palette entries, so the palette does not
                // repeat the pixel noise.
                const Bytes noise = ImgTestBytes(n + 1024, format);
                for (size_t i = 0; i < n; ++i)
                    bits[0][i] = flat ? (u8)(i / 40) : noise[i];
                if (palette)
                    ImgTestPalette(palette, noise.data() + n);
                TArray<u8> out;
                ASSERT_TRUE(GrImageWrite(&out, name, bits, palette, format, dims, 1));
                // The compression field is at byte 14 + 16 = 30. Its values here are 0, 1 or 3, so
                // the lowest byte is enough.
                const u32 compression = out.Ptr()[30];
                const bool fields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
                // Run-length output is expected only for P8 data that shrinks. The flat picture
                // has runs of 40 equal bytes, while noise under the same .rle name must be written
                // uncompressed.
                const bool rle = name[2] == u'r' && format == GR_FORMAT_P8 && flat;
                EXPECT_EQ(compression, rle ? 1u : fields ? 3u : 0u);
                if (rle) {
                    // The data offset counts the full palette: 14 + 40 + 256 * 4 = 1078.
                    EXPECT_EQ(out.Ptr()[10] | out.Ptr()[11] << 8, 1078);
                }
                u8** read = nullptr;
                u32* readPalette = nullptr;
                u32 readFormat;
                ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), &read, palette ? &readPalette : nullptr,
                                            &readFormat, nullptr, nullptr));
                EXPECT_EQ(readFormat, format);
                EXPECT_EQ(std::memcmp(read[0], bits[0], n), 0);
                if (palette) {
                    EXPECT_EQ(std::memcmp(readPalette, palette, 1024), 0);
                }
                // The image that was read and the one allocated here are released by different
                // functions, each matching the call that made it. Both palettes are used before
                // this point.
                GrImageFree(read);
                ImgMemFree(bits);
            }
    u8** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, {2, 2}, 1, nullptr);
    TArray<u8> out;
    // The writer must refuse the two alpha formats, and in the third call a format it does take,
    // because of the 2 levels.
    EXPECT_FALSE(ImgBmpWriteBmp(argb, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgBmpWriteBmp(argb, nullptr, GR_FORMAT_A8, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgBmpWriteBmp(argb, nullptr, GR_FORMAT_RGB888, {2, 2}, 2, &out));
    ImgMemFree(argb);
}

// Our decode against stb_image's (RGBA, top row first), wherever stb takes the file: the
// writer's files and fixtures with the data right after the headers, which stb requires of
// files without a colour table.
TEST(ImgBmp, SameAsStbImage) {
    const Coord2u dims{19, 6};
    std::vector<Bytes> files;
    for (u32 format : {GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_P8}) {
        u32* palette = nullptr;
        u8** bits = ImgMemAlloc(format, dims, 1, &palette);
        const size_t n = ImgCalcLevelBytes(format, dims, 0);
        const Bytes noise = ImgTestBytes(n + 1024, format + 70);
        std::memcpy(bits[0], noise.data(), n);
        if (palette)
            ImgTestPalette(palette, noise.data() + n);
        TArray<u8> out;
        ASSERT_TRUE(ImgBmpWriteBmp(bits, palette, format, dims, 1, &out));
        // Copies the bytes out, since `out` ends with this iteration while the files are compared
        // after the loop.
        files.emplace_back(out.Ptr(), out.Ptr() + out.Count());
        ImgMemFree(bits);
    }
    // The sizes include the padding: 19 pixels of 3 bytes are 57, rounded up to 60 per row, and 19
    // of 4 bytes are 76 with nothing to add.
    files.push_back(File({19, 6, 24}, ImgTestBytes(6 * 60, 1)));
    files.push_back(File({19, -6, 24}, ImgTestBytes(6 * 60, 2)));
    files.push_back(File({19, 6, 32}, ImgTestBytes(6 * 76, 3)));
    files.push_back(File({19, 6, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}}, ImgTestBytes(6 * 76, 4)));
    u32 compared = 0;
    for (const Bytes& file : files)
        compared += ImgTestSameAsStb(file, false);
    // stb_image may decline some of the seven files. This lower bound keeps the test from passing
    // when hardly anything was compared.
    EXPECT_GE(compared, 5u);
}

}  // namespace

}  // namespace ImgBmpTests

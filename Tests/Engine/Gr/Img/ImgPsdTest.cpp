// Photoshop documents and raw dumps: fixtures from the published layout, PackBits rows,
// round trips, and stb_image's pixels as a second opinion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgPsd.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgPsdTests {

namespace {

using Bytes = std::vector<u8>;

// Appends the low 16 bits of v, high byte first, since Photoshop documents store their numbers
// big-endian. Higher bits are dropped, and Be32 relies on that for its lower half.
void Be16(Bytes& b, u32 v) {
    b.push_back((u8)(v >> 8));
    b.push_back((u8)v);
}
void Be32(Bytes& b, u32 v) {
    Be16(b, v >> 16);
    Be16(b, v);
}

// A document: header, colour data, empty resources and layers, compression, then `image`.
Bytes Doc(u32 channels, u32 w, u32 h, u32 mode, const Bytes& colorData, u32 compression, const Bytes& image,
          u32 version = 1, u32 depth = 8) {
    // The fixed header comes to 26 bytes: signature 4, version 2, reserved zeros 6, channels 2,
    // height 4, width 4, depth 2 and mode 2. Height goes before width, the reverse of the
    // parameter order.
    Bytes b = {'8', 'B', 'P', 'S'};
    Be16(b, version);
    b.insert(b.end(), 6, 0);
    Be16(b, channels);
    Be32(b, h);
    Be32(b, w);
    Be16(b, depth);
    Be16(b, mode);
    // Three length-prefixed sections follow the header. With no colour data their lengths sit at
    // offsets 26, 30 and 34 and the compression word at 38; Reading patches offset 34 + 3 on the
    // strength of this.
    Be32(b, (u32)colorData.size());
    b.insert(b.end(), colorData.begin(), colorData.end());
    Be32(b, 0);
    Be32(b, 0);
    Be16(b, compression);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}


// Runs the identification alone over documents that differ from an accepted one in a single
// respect or so. The image data has the size that the header asks for, so a refusal comes from the
// header field or the colour data named in the case.
TEST(ImgPsd, Identification) {
    const Bytes palette(768, 1);
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        u32 format;
    };
    const std::vector<Case> cases = {
        {"RGB, 3 channels", Doc(3, 2, 1, 3, {}, 0, Bytes(6, 9)), true, GR_FORMAT_RGB888},
        {"RGB, 4 channels", Doc(4, 2, 1, 3, {}, 0, Bytes(8, 9)), true, GR_FORMAT_ARGB8888},
        {"RGB, 5 channels", Doc(5, 2, 1, 3, {}, 0, Bytes(10, 9)), true, GR_FORMAT_ARGB8888},
        {"RGB, 2 channels", Doc(2, 2, 1, 3, {}, 0, Bytes(4, 9)), false, 0},
        {"grey", Doc(1, 2, 1, 1, {}, 0, Bytes(2, 9)), true, GR_FORMAT_L8},
        {"grey, 3 channels", Doc(3, 2, 1, 1, {}, 0, Bytes(6, 9)), true, GR_FORMAT_L8},
        {"indexed", Doc(1, 2, 1, 2, palette, 0, Bytes(2, 9)), true, GR_FORMAT_P8},
        {"indexed, 767 colour bytes", Doc(1, 2, 1, 2, Bytes(767, 1), 0, Bytes(2, 9)), false, 0},
        {"indexed, 2 channels", Doc(2, 2, 1, 2, palette, 0, Bytes(4, 9)), false, 0},
        {"CMYK", Doc(4, 2, 1, 4, {}, 0, Bytes(8, 9)), false, 0},
        {"version 2", Doc(3, 2, 1, 3, {}, 0, Bytes(6, 9), 2), false, 0},
        {"16 bits", Doc(3, 2, 1, 3, {}, 0, Bytes(12, 9), 1, 16), false, 0},
        {"width 0", Doc(3, 0, 1, 3, {}, 0, {}), false, 0},
        {"25 bytes", Bytes(25, 0), false, 0},
    };
    for (const Case& c : cases) {
        // The marker 99 stands in format so that an accepted file has to overwrite it. After a
        // refusal neither format nor dims is looked at.
        u32 format = 99, levels;
        Coord2u dims;
        EXPECT_EQ(ImgPsdIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(format, c.format) << c.name;
        }
    }
}

// Decodes tiny documents through identification and reader together; r.ok is false when either of
// the two refuses. The images are one row high, so a packed file has one 16-bit byte count per
// channel, followed by the rows.
TEST(ImgPsd, Reading) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        Bytes pixels;
    };
    // PackBits rows of a 3 x 1 grey image: 0xFE 7 is three 7s; 2 copies the next three bytes;
    // 128 adds nothing.
    auto packed = [](std::initializer_list<u32> counts, const Bytes& rows, u32 channels = 1, u32 mode = 1) {
        Bytes image;
        for (u32 n : counts)
            Be16(image, n);
        image.insert(image.end(), rows.begin(), rows.end());
        return Doc(channels, 3, 1, mode, {}, 1, image);
    };
    const std::vector<Case> cases = {
        {"a run of three", packed({2}, {0xFE, 7}), true, {7, 7, 7}},
        {"three copied", packed({4}, {2, 1, 2, 3}), true, {1, 2, 3}},
        {"128 adds nothing", packed({5}, {0x80, 0, 5, 0xFF, 6}), true, {5, 6, 6}},
        {"a row short of its width", packed({2}, {0xFF, 7}), false, {}},
        {"a row past its width", packed({2}, {0xFD, 7}), false, {}},
        {"a row past its count", packed({3}, {2, 1, 2, 3}), false, {}},
        {"a row short of its count", packed({5}, {0xFE, 7, 0x80, 0x80, 0x80}), true, {7, 7, 7}},
        {"counts past the data", packed({40}, {0xFE, 7}), false, {}},
        {"a table past the data", Doc(1, 3, 1, 1, {}, 1, {0}), false, {}},
        {"compression 2", Doc(1, 3, 1, 1, {}, 2, {1, 2, 3}), false, {}},
        {"raw", Doc(1, 3, 1, 1, {}, 0, {1, 2, 3}), true, {1, 2, 3}},
        {"raw, short", Doc(1, 3, 1, 1, {}, 0, {1, 2}), false, {}},
        // Five RGB channels: red, green, blue and alpha land in bytes 2, 1, 0 and 3.
        {"five channels", Doc(5, 1, 1, 3, {}, 0, {10, 20, 30, 40, 50}), true, {30, 20, 10, 40}},
        // Grey with three channels reads channel 0 only.
        {"grey of three channels", Doc(3, 3, 1, 1, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), true, {1, 2, 3}},
        // Packed rows of two channels: the second one's rows follow the first one's.
        {"two packed channels", packed({2, 2}, {0xFE, 7, 0xFE, 8}, 2, 1), true, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        ImgTestDecoded r(ImgPsdIdentify, ImgPsdRead, c.file);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        // Pixels() reads the decoded block, which exists only once identification has succeeded,
        // so the comparison waits for r.ok.
        if (r.ok && c.ok) {
            EXPECT_EQ(r.Pixels(), c.pixels) << c.name;
        }
    }
    // Section lengths that run past the data.
    Bytes cut = Doc(1, 3, 1, 1, {}, 0, {1, 2, 3});
    // Lengths are big-endian, so this is the low byte and the section now claims 200 bytes in a
    // file of 43.
    cut[34 + 3] = 200;  // the layer information's length
    ImgTestDecoded r(ImgPsdIdentify, ImgPsdRead, cut);
    EXPECT_FALSE(r.ok);
}

// Writes each format through the front end and reads it back, expecting the same format and bytes.
// The second half covers raw dumps and the formats that the two writers refuse.
TEST(ImgPsd, RoundTripsAndRawDumps) {
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        SCOPED_TRACE(format);
        const Coord2u dims{11, 5};
        u32* palette = nullptr;
        u8** bits = ImgMemAlloc(format, dims, 1, &palette);
        const size_t n = ImgCalcLevelBytes(format, dims, 0);
        // The extra 1024 bytes behind the pixels feed the palette, which takes 768 of them. The
        // format is part of the seed, so each format gets its own noise.
        const Bytes noise = ImgTestBytes(n + 1024, format + 3);
        std::memcpy(bits[0], noise.data(), n);
        // The palette is built opaque because a document's colour data holds only red, green and
        // blue. The comparison below covers all 1024 bytes, alpha included.
        if (palette)
            ImgTestPalette(palette, noise.data() + n);
        TArray<u8> out;
        ASSERT_TRUE(GrImageWrite(&out, u"x.psd", bits, palette, format, dims, 1));
        u8** read = nullptr;
        u32* readPalette = nullptr;
        u32 readFormat;
        ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), &read, palette ? &readPalette : nullptr, &readFormat,
                                    nullptr, nullptr));
        EXPECT_EQ(readFormat, format);
        EXPECT_EQ(std::memcmp(read[0], bits[0], n), 0);  // alpha in place too
        if (palette) {
            EXPECT_EQ(std::memcmp(readPalette, palette, 1024), 0);
        }
        GrImageFree(read);
        ImgMemFree(bits);
    }
    // A raw dump of a 16 x 16 RGB565 image is its 512 bytes; a P8 image is refused.
    u8** rgb = ImgMemAlloc(GR_FORMAT_RGB565, {16, 16}, 1, nullptr);
    const Bytes noise = ImgTestBytes(512, 5);
    std::memcpy(rgb[0], noise.data(), 512);
    TArray<u8> out;
    ASSERT_TRUE(GrImageWrite(&out, u"dump.raw", rgb, nullptr, GR_FORMAT_RGB565, {16, 16}, 1));
    EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), noise);
    ImgMemFree(rgb);
    u32* palette = nullptr;
    u8** p8 = ImgMemAlloc(GR_FORMAT_P8, {16, 16}, 1, &palette);
    EXPECT_FALSE(ImgRawWrite(p8, palette, GR_FORMAT_P8, {16, 16}, 1, &out));
    // The block holds 256 bytes of P8 pixels while RGB565 would need 512, so the refusal has to
    // come from the format, before the pixels are read.
    EXPECT_FALSE(ImgPsdWrite(p8, palette, GR_FORMAT_RGB565, {16, 16}, 1, &out));
    ImgMemFree(p8);
}

// Gathers two files from the writer and one packed by hand, then has stb_image and the front end
// decode each of them and compares the pixels.
TEST(ImgPsd, SameAsStbImage) {
    const Coord2u dims{9, 4};
    std::vector<Bytes> files;
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888}) {
        u8** bits = ImgMemAlloc(format, dims, 1, nullptr);
        const size_t n = ImgCalcLevelBytes(format, dims, 0);
        const Bytes noise = ImgTestBytes(n, format + 11);
        std::memcpy(bits[0], noise.data(), n);
        // stb_image takes a fourth channel's partial alphas as matted against white: alphas
        // of 0 and 255 only, so that both read the same colours.
        for (size_t i = 3; format == GR_FORMAT_ARGB8888 && i < n; i += 4)
            bits[0][i] = bits[0][i] & 1 ? 255 : 0;
        TArray<u8> out;
        ASSERT_TRUE(ImgPsdWrite(bits, nullptr, format, dims, 1, &out));
        files.emplace_back(out.Ptr(), out.Ptr() + out.Count());
        ImgMemFree(bits);
    }
    // PackBits, three channels of rows (9 equal, then 4 + 5 copied).
    Bytes image;
    // The count table comes first: 3 channels of 4 rows make 12 entries. Even rows take 2 bytes
    // and odd rows 7, matching what the next loop emits.
    for (u32 i = 0; i < 12; ++i)
        Be16(image, i % 2 ? 7 : 2);
    for (u32 i = 0; i < 12; ++i) {
        if (i % 2) {
            // Header 3 copies the four bytes 1 to 4, and 0xFC repeats the next byte 257 - 252 = 5
            // times, which fills the width of 9. The cast of i gives the braced list a single
            // element type, without which it would not compile.
            for (u8 b : {3, 1, 2, 3, 4, 0xFC, (int)i})
                image.push_back((u8)b);
        } else {
            // 0xF8 is 248, and 257 - 248 = 9 copies fill the whole row with one value.
            image.push_back(0xF8);
            image.push_back((u8)(i * 20));
        }
    }
    files.push_back(Doc(3, 9, 4, 3, {}, 1, image));
    for (const Bytes& file : files)
        EXPECT_TRUE(ImgTestSameAsStb(file, true));
}

}  // namespace

}  // namespace ImgPsdTests

// TGA files: hand-made fixtures from the published layout, the packet encoder's bytes, round
// trips of every format the writer takes, and stb_image's pixels as a second opinion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgTga.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgTgaTests {

namespace {

using Bytes = std::vector<u8>;

// Appends the low 16 bits of v, low byte first, the order TGA uses.
void Put16(Bytes& b, u32 v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}

// An 18-byte header.
Bytes Header(u32 mapType, u32 type, u32 mapFirst, u32 mapLength, u32 mapBits, u32 w, u32 h, u32 bpp, u32 desc) {
    // The leading 0 is the length of the image ID, so the colour map or the pixels start right at
    // offset 18. Tests index this layout directly: byte 2 is the image type and byte 7 the bits
    // per map entry.
    Bytes b = {0, (u8)mapType, (u8)type};
    Put16(b, mapFirst);
    Put16(b, mapLength);
    b.push_back((u8)mapBits);
    // The two zero words are the image's x and y origin.
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    b.push_back((u8)bpp);
    b.push_back((u8)desc);
    return b;
}

// Builds the 26-byte trailer: two 32-bit offsets, for the extension and developer areas, both 0
// for absent, then the signature. The signature has 17 characters and its terminating zero belongs
// to it, hence 18 bytes copied.
Bytes Footer() {
    Bytes b(8, 0);
    const char sig[] = "TRUEVISION-XFILE.";
    b.insert(b.end(), sig, sig + 18);
    return b;
}



// Checks which headers are accepted and which format each one maps to, then how a footer's offsets
// affect the answer. The descriptor's low four bits give the number of alpha bits, which tells
// ARGB8888 from refusal, ARGB1555 from RGB555, and A8 from L8.
TEST(ImgTga, Identification) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        u32 format;
    };
    // Takes the header by value and lengthens the copy with n filler bytes, which stand for the
    // map and the pixels together. The mapped case needs 2 entries of 3 bytes plus 4 pixels, so
    // 10. Run-length types 10 and 11 pass with 0, as their packed size cannot be known from the
    // header.
    auto withPixels = [](Bytes h, size_t n) {
        h.resize(h.size() + n, 0x5A);
        return h;
    };
    const std::vector<Case> cases = {
        {"32-bit, 8 alpha bits", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 32, 8), 16), true, GR_FORMAT_ARGB8888},
        {"24-bit, 2 alpha bits", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 24, 2), 12), false, 0},
        {"24-bit", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 24, 0), 12), true, GR_FORMAT_RGB888},
        {"16-bit, an alpha bit", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 16, 1), 8), true, GR_FORMAT_ARGB1555},
        {"16-bit", withPixels(Header(0, 10, 0, 0, 0, 2, 2, 16, 0), 0), true, GR_FORMAT_RGB555},
        {"15-bit", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 15, 0), 8), true, GR_FORMAT_RGB555},
        {"grey, 8 alpha bits", withPixels(Header(0, 3, 0, 0, 0, 2, 2, 8, 8), 4), true, GR_FORMAT_A8},
        {"grey", withPixels(Header(0, 11, 0, 0, 0, 2, 2, 8, 0), 0), true, GR_FORMAT_L8},
        {"grey of 16 bits", withPixels(Header(0, 3, 0, 0, 0, 2, 2, 16, 0), 8), false, 0},
        {"mapped", withPixels(Header(1, 1, 0, 2, 24, 2, 2, 8, 0), 10), true, GR_FORMAT_P8},
        {"mapped without a map", withPixels(Header(0, 1, 0, 2, 24, 2, 2, 8, 0), 10), false, 0},
        {"map past 256", withPixels(Header(1, 1, 250, 7, 24, 2, 2, 8, 0), 25), false, 0},
        {"map entries of 8 bits", withPixels(Header(1, 1, 0, 2, 8, 2, 2, 8, 0), 6), false, 0},
        {"rows short by one", withPixels(Header(0, 2, 0, 0, 0, 2, 2, 32, 8), 15), false, 0},
        {"type 4", withPixels(Header(0, 4, 0, 0, 0, 2, 2, 32, 8), 16), false, 0},
        {"width 0", withPixels(Header(0, 2, 0, 0, 0, 0, 2, 32, 8), 16), false, 0},
        {"side beyond the limits", withPixels(Header(0, 10, 0, 0, 0, 40000, 1, 32, 8), 0), false, 0},
        {"17 bytes", Bytes(17, 0), false, 0},
    };
    for (const Case& c : cases) {
        u32 format = 99, levels = 0;
        Coord2u dims;
        EXPECT_EQ(ImgTgaIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(format, c.format) << c.name;
        }
    }
    // A footer whose offsets point inside the pixels, or past the data, refuses the file.
    Bytes file = withPixels(Header(0, 2, 0, 0, 0, 2, 2, 24, 0), 12);
    // The plain file is 18 + 12 = 30 bytes, so the footer starts at 30 and the whole is 56. The
    // byte at size - 26 is the low byte of the extension offset: 20 falls among the pixels at 18
    // to 29, and 200 lies beyond the end.
    Bytes footed = file;
    Bytes foot = Footer();
    footed.insert(footed.end(), foot.begin(), foot.end());
    u32 format, levels;
    Coord2u dims;
    EXPECT_TRUE(ImgTgaIdentify(footed.data(), (u32)footed.size(), &format, &dims, &levels));
    footed[footed.size() - 26] = 20;  // extension area inside the pixels
    EXPECT_FALSE(ImgTgaIdentify(footed.data(), (u32)footed.size(), &format, &dims, &levels));
    footed[footed.size() - 26] = 200;  // past the data
    EXPECT_FALSE(ImgTgaIdentify(footed.data(), (u32)footed.size(), &format, &dims, &levels));
}

// Checks how stored map entries land in the 256-entry palette, how 16-bit entries widen, and that
// three storage orders of one picture decode alike.
TEST(ImgTga, ColourMapsAndOrientation) {
    // A map of 20 entries from entry 10: entries 0-9 and 30-255 are opaque black.
    Bytes file = Header(1, 1, 10, 20, 24, 2, 1, 8, 0);
    for (u32 i = 0; i < 20; ++i) {
        // Entries are stored blue, green, red. Blue counts up from 0 and red from 200, so a
        // shifted entry or swapped channels would show.
        file.push_back((u8)i);
        file.push_back(0x80);
        file.push_back((u8)(200 + i));
    }
    // The pixels name the map's first and last entries. They come back as 10 and 29, so indices
    // count from palette entry 0 and not from the start of the stored map.
    file.push_back(10);
    file.push_back(29);
    ImgTestDecoded r(ImgTgaIdentify, ImgTgaRead, file);
    ASSERT_TRUE(r.ok);
    // The fixture fills the palette with a marker before reading, so this loop also proves that
    // the reader writes the entries outside the map.
    for (u32 i = 0; i < 256; ++i) {
        const u32 want = i >= 10 && i < 30 ? 0xFF000000u | (200 + i - 10) << 16 | 0x8000 | (i - 10) : 0xFF000000u;
        EXPECT_EQ(r.palette[i], want) << i;
    }
    EXPECT_EQ(r.Pixels(), (Bytes{10, 29}));

    // 16-bit map entries: 5-bit channels widened, alpha from bit 15.
    Bytes map16 = Header(1, 1, 0, 1, 16, 1, 1, 8, 0);
    Put16(map16, 0x8000 | 31 << 10 | 1 << 5 | 16);
    map16.push_back(0);
    ImgTestDecoded m(ImgTgaIdentify, ImgTgaRead, map16);
    ASSERT_TRUE(m.ok);
    // Five bits widen by repeating the top bits below: 31 gives 0xFF, 1 gives 0x08, and 16 gives
    // 16 * 8 + 16 / 4 = 132, which is 0x84.
    EXPECT_EQ(m.palette[0], 0xFFFF0884u);

    // The same 3 x 2 image stored bottom first, top first (descriptor bit 5) and right to left
    // (bit 4).
    const u8 top[3] = {1, 2, 3}, bottom[3] = {4, 5, 6};
    Bytes bottomFirst = Header(0, 3, 0, 0, 0, 3, 2, 8, 0);
    bottomFirst.insert(bottomFirst.end(), {4, 5, 6, 1, 2, 3});
    Bytes topFirst = Header(0, 3, 0, 0, 0, 3, 2, 8, 0x20);
    topFirst.insert(topFirst.end(), {1, 2, 3, 4, 5, 6});
    // With bit 4 set and bit 5 clear the file starts at the bottom right pixel, so the whole
    // sequence runs backwards.
    Bytes mirrored = Header(0, 3, 0, 0, 0, 3, 2, 8, 0x10);
    mirrored.insert(mirrored.end(), {6, 5, 4, 3, 2, 1});
    for (const Bytes* f : {&bottomFirst, &topFirst, &mirrored}) {
        ImgTestDecoded o(ImgTgaIdentify, ImgTgaRead, *f);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.Pixels(), (Bytes{top[0], top[1], top[2], bottom[0], bottom[1], bottom[2]}));
    }
}

// Pins down the encoder's exact packets, its limit on the destination and the writer's choice
// between packed and plain, then feeds the reader streams that end too early or run too long.
TEST(ImgTga, RunLengthPackets) {
    // The writer's packets of a 300 x 1 row of one pixel: 128, 128 and 44.
    std::vector<u32> same(300, 0x80112233);
    u8* bits[1] = {(u8*)same.data()};
    TArray<u8> out;
    ASSERT_TRUE(ImgTgaWrite(bits, nullptr, GR_FORMAT_ARGB8888, {300, 1}, 1, &out));
    Bytes file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(file[2], 10);
    const Bytes pixel = {0x33, 0x22, 0x11, 0x80};
    // A run's header is 0x80 plus its length less one: 128 pixels give 0xFF, and the last 44 give
    // 0x80 + 43 = 0xAB. The pixel follows once, in memory order, so the low byte 0x33 comes first.
    Bytes expect = {0xFF};
    expect.insert(expect.end(), pixel.begin(), pixel.end());
    expect.push_back(0xFF);
    expect.insert(expect.end(), pixel.begin(), pixel.end());
    expect.push_back(0xAB);
    expect.insert(expect.end(), pixel.begin(), pixel.end());
    const Bytes foot = Footer();
    expect.insert(expect.end(), foot.begin(), foot.end());
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), expect);

    // Alternating pixels: raw packets of 128 (header 0x7F) each.
    std::vector<u8> alternating(256);
    for (u32 i = 0; i < 256; ++i)
        alternating[i] = (u8)(i & 1);
    Bytes packets(300);
    const size_t n = ImgTgaEncodeRle(packets.data(), packets.data() + packets.size(), alternating.data(), 1, {256, 1});
    // Each raw packet is one header and 128 one-byte pixels, 129 in all, so two make 258 and the
    // second header sits at index 129.
    ASSERT_EQ(n, 258u);
    EXPECT_EQ(packets[0], 0x7F);
    EXPECT_EQ(packets[129], 0x7F);
    // Nothing past the destination's end.
    Bytes small(100, 0xEE);
    EXPECT_EQ(ImgTgaEncodeRle(small.data(), small.data() + 50, alternating.data(), 1, {256, 1}), 50u);
    EXPECT_EQ(small[50], 0xEE);

    // Noise does not shrink: written uncompressed, still with the footer.
    const std::vector<u8> noise = ImgTestBytes(64 * 3, 9);
    bits[0] = (u8*)noise.data();
    // out still holds the packed file from above. The exact count below also shows that the writer
    // replaces earlier contents and does not append to them.
    ASSERT_TRUE(ImgTgaWrite(bits, nullptr, GR_FORMAT_RGB888, {8, 8}, 1, &out));
    EXPECT_EQ(out.Ptr()[2], 2);
    EXPECT_EQ(out.Count(), 18u + 192 + 26);

    // Packets that end early leave the rest 0; a run longer than the image stops at its end.
    Bytes early = Header(0, 11, 0, 0, 0, 4, 1, 8, 0x20);
    early.insert(early.end(), {0x81, 7});  // a run of 2, then nothing
    ImgTestDecoded e(ImgTgaIdentify, ImgTgaRead, early);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.Pixels(), (Bytes{7, 7, 0, 0}));
    Bytes longRun = Header(0, 11, 0, 0, 0, 4, 1, 8, 0x20);
    // Header 0x01 announces two raw pixels, which leaves room for two of the run's 128.
    longRun.insert(longRun.end(), {0x01, 1, 2, 0xFF, 9});  // raw 2, then a run of 128
    ImgTestDecoded l(ImgTgaIdentify, ImgTgaRead, longRun);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Pixels(), (Bytes{1, 2, 9, 9}));
}

// Sends each format the writer takes through the front end twice, once as noise and once as flat
// areas, and expects identical bytes back. Afterwards come the writer's refusals and its choice of
// palette entry size.
TEST(ImgTga, WriterToReaderRoundTrips) {
    const u32 formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                           GR_FORMAT_L8,       GR_FORMAT_A8,       GR_FORMAT_P8};
    for (u32 format : formats)
        for (bool flat : {false, true}) {  // flat pictures take the run-length form
            SCOPED_TRACE(testing::Message() << format << (flat ? " flat" : " noise"));
            const Coord2u dims{13, 7};
            u32* palette = nullptr;
            u8** bits = ImgMemAlloc(format, dims, 1, &palette);
            const size_t n = ImgCalcLevelBytes(format, dims, 0);
            const std::vector<u8> noise = ImgTestBytes(n + 1024, format);
            // Flat pictures hold stretches of 40 equal bytes, long enough for packets to beat
            // plain pixels in each of the formats.
            for (size_t i = 0; i < n; ++i)
                bits[0][i] = flat ? (u8)(i / 40) : noise[i];
            // The palette takes raw random bytes, alpha included, so the round trip works only if
            // the map is stored with 32-bit entries.
            if (palette)
                std::memcpy(palette, noise.data() + n, 1024);
            TArray<u8> out;
            ASSERT_TRUE(GrImageWrite(&out, u"x.tga", bits, palette, format, dims, 1));
            // Value 8 in the image type marks the run-length variants, for example 10 against 2,
            // so this checks which form the writer picked.
            EXPECT_EQ((out.Ptr()[2] & 8) != 0, flat);
            u8** read = nullptr;
            u32* readPalette = nullptr;
            u32 readFormat, levels;
            Coord2u readDims;
            ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), &read, palette ? &readPalette : nullptr, &readFormat,
                                        &readDims, &levels));
            EXPECT_EQ(readFormat, format);
            EXPECT_EQ(std::memcmp(read[0], bits[0], n), 0);
            if (palette) {
                EXPECT_EQ(std::memcmp(readPalette, palette, 1024), 0);
            }
            GrImageFree(read);
            ImgMemFree(bits);
        }
    // The writer refuses more than one level and formats it does not take.
    u8** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 0, nullptr);
    TArray<u8> out;
    EXPECT_FALSE(ImgTgaWrite(dxt, nullptr, GR_FORMAT_DXT1, {4, 4}, 1, &out));
    // ARGB8888 with one level is accepted elsewhere, so here the level count alone is the cause of
    // refusal.
    EXPECT_FALSE(ImgTgaWrite(dxt, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 2, &out));
    ImgMemFree(dxt);
    // A P8 palette of opaque entries makes 24-bit map entries; one translucent entry 32-bit.
    u32* palette = nullptr;
    u8** p8 = ImgMemAlloc(GR_FORMAT_P8, {2, 2}, 1, &palette);
    // All four pixels use entry 0, while the entry made translucent below is number 3. The entry
    // size therefore has to follow from the whole palette and not just from the entries in use.
    std::memset(p8[0], 0, 4);
    for (u32 i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i;
    ASSERT_TRUE(ImgTgaWrite(p8, palette, GR_FORMAT_P8, {2, 2}, 1, &out));
    EXPECT_EQ(out.Ptr()[7], 24);
    palette[3] = 0x7F000003;
    ASSERT_TRUE(ImgTgaWrite(p8, palette, GR_FORMAT_P8, {2, 2}, 1, &out));
    EXPECT_EQ(out.Ptr()[7], 32);
    ImgMemFree(p8);
}

// stb_image's pixels (RGBA, top row first) against ours, for the files stb takes.
TEST(ImgTga, SameAsStbImage) {
    struct Case {
        u32 format;
        bool flat;
    };
    const Case cases[] = {{GR_FORMAT_ARGB8888, true}, {GR_FORMAT_ARGB8888, false}, {GR_FORMAT_RGB888, false},
                          {GR_FORMAT_RGB888, true},   {GR_FORMAT_L8, false},       {GR_FORMAT_P8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Coord2u dims{17, 9};
        u32* palette = nullptr;
        u8** bits = ImgMemAlloc(c.format, dims, 1, &palette);
        const size_t n = ImgCalcLevelBytes(c.format, dims, 0);
        const std::vector<u8> noise = ImgTestBytes(n + 1024, c.format + 40);
        // Flat pictures change value every 50 bytes, in steps of 31 that wrap at 256, so the steps
        // also fall inside pixels and not only between them.
        for (size_t i = 0; i < n; ++i)
            bits[0][i] = c.flat ? (u8)(i / 50 * 31) : noise[i];
        // The palette is opaque, so the writer stores 24-bit map entries and both decoders should
        // report an alpha of 255.
        if (palette)
            ImgTestPalette(palette, noise.data() + n);
        TArray<u8> out;
        ASSERT_TRUE(ImgTgaWrite(bits, palette, c.format, dims, 1, &out));
        // The returned bool covers only whether stb_image accepts the file; pixel differences are
        // added as failures inside the helper.
        EXPECT_TRUE(ImgTestSameAsStb(Bytes(out.Ptr(), out.Ptr() + out.Count()), true));
        ImgMemFree(bits);
    }
}

}  // namespace

}  // namespace ImgTgaTests

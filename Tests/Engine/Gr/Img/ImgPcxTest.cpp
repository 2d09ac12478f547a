// PCX and DCX files: the run-length bytes, fixtures from the published layout, DCX level
// chains, and round trips through the front end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgPcx.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgPcxTests {

namespace {

using Bytes = std::vector<u8>;

// Builds PCX and DCX files byte by byte for the readers and checks the writers' output at fixed
// offsets. Numbers are stored low byte first. Reading goes in a set order: identify the file,
// allocate from the format and dimensions found, then read into that memory. The chain test cuts
// up and rebuilds DCX files to probe the picture table, and the last test sends images through
// GrImageWrite and GrImageReadData and compares the bytes.
void Put16(Bytes& b, u32 v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}
void Put32(Bytes& b, u32 v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
// Copies in the machine's byte order, which matches Put32 on a little-endian machine; memcpy
// allows any alignment.
u32 Get32(const Bytes& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A 128-byte header.
Bytes Header(u32 w, u32 h, u32 planes, u32 lineBytes, u32 kind) {
    // The tests rely on the offsets this produces: last column at 8, last row at 10, colour map at
    // 16 to 63, planes at 65, bytes per line at 66 and palette kind at 68. The zeros at the end
    // bring the total to 128.
    Bytes b = {10, 5, 1, 8};
    Put16(b, 0);
    Put16(b, 0);
    // The header stores the last column and row, not the size, so a width of 1 is written as 0.
    Put16(b, w - 1);
    Put16(b, h - 1);
    Put16(b, 72);
    Put16(b, 72);
    b.insert(b.end(), 48, 0);
    b.push_back(0);
    b.push_back((u8)planes);
    Put16(b, lineBytes);
    Put16(b, kind);
    b.insert(b.end(), 58, 0);
    return b;
}

Bytes Write(u32 format, Coord2u dims, const Bytes& pixels, const u32* palette = nullptr) {
    // The writer takes a table of non-const pointers, hence the cast.
    u8* bits[1] = {const_cast<u8*>(pixels.data())};
    TArray<u8> out;
    EXPECT_TRUE(ImgPcxWrite(bits, palette, format, dims, 1, &out));
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// Everything after the header, including the palette footer when there is one.
Bytes Data(const Bytes& file) {
    return Bytes(file.begin() + 128, file.end());
}

TEST(ImgPcx, RunLengthBytes) {
    // A byte of 200 alone: 193, 200. A run of 100: 255 (63), then 229 (37).
    EXPECT_EQ(Data(Write(GR_FORMAT_RGB888, {1, 1}, {5, 200, 7})), (Bytes{7, 193, 200, 5}));
    // A count holds at most 63, so 100 splits into 63 and 37. The sequence appears three times,
    // once for each plane.
    Bytes run(100 * 3, 9);
    EXPECT_EQ(Data(Write(GR_FORMAT_RGB888, {100, 1}, run)), (Bytes{255, 9, 229, 9, 255, 9, 229, 9, 255, 9, 229, 9}));
    // Grey: the footer is the marker and the grey ramp; palette kind 2.
    const Bytes grey = Write(GR_FORMAT_L8, {3, 1}, {1, 1, 2});
    EXPECT_EQ(grey[68], 2);
    EXPECT_EQ(grey[65], 1);
    EXPECT_EQ(Bytes(grey.begin() + 128, grey.begin() + 131), (Bytes{194, 1, 2}));
    // The header takes 128 bytes and the pixels 3, which puts the marker at 131 and the ramp at
    // 132.
    EXPECT_EQ(grey[131], 12);
    for (u32 i = 0; i < 256; ++i)
        ASSERT_EQ(Bytes(grey.begin() + 132 + 3 * i, grey.begin() + 135 + 3 * i), (Bytes{(u8)i, (u8)i, (u8)i}));
    EXPECT_EQ(grey[16], 240);  // the header's map holds entries 240 to 255
    EXPECT_EQ(grey[63], 255);
}

TEST(ImgPcx, Reading) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        u32 format;
        Bytes pixels;
    };
    // Takes the header by value, so appending the data leaves the caller's bytes unchanged and
    // calls can be nested.
    auto with = [](Bytes h, const Bytes& data) {
        h.insert(h.end(), data.begin(), data.end());
        return h;
    };
    // The three channels of an entry differ, so a swapped order would show up in the palette check
    // below.
    Bytes footer = {12};
    for (u32 i = 0; i < 256; ++i)
        footer.insert(footer.end(), {(u8)i, (u8)(i + 1), (u8)(i + 2)});
    // With one plane, palette kind 2 reads as grey and kind 1 as paletted, which needs the
    // 769-byte footer with its marker of 12. Data that ends early is still accepted: the count 194
    // has no value after it, and the pixels not reached read as 0.
    const std::vector<Case> cases = {
        // Planes red, green, blue land in bytes 2, 1 and 0.
        {"three planes", with(Header(2, 1, 3, 2, 1), {1, 2, 3, 4, 5, 6}), true, GR_FORMAT_RGB888, {5, 3, 1, 6, 4, 2}},
        // A count left at the end of a plane line is dropped, not carried into the next.
        {"no carry", with(Header(2, 1, 3, 2, 1), {195, 7, 194, 8, 194, 9}), true, GR_FORMAT_RGB888,
         {9, 8, 7, 9, 8, 7}},
        {"odd width", with(Header(3, 1, 1, 3, 2), {1, 2, 3}), true, GR_FORMAT_L8, {1, 2, 3}},
        {"a line of other bytes than the width", with(Header(3, 1, 1, 4, 2), {1, 2, 3, 4}), false, 0, {}},
        {"data that ends early", with(Header(4, 1, 1, 4, 2), {1, 194}), true, GR_FORMAT_L8, {1, 0, 0, 0}},
        {"paletted", with(with(Header(2, 1, 1, 2, 1), {194, 5}), footer), true, GR_FORMAT_P8, {5, 5}},
        {"paletted without the marker", with(with(Header(2, 1, 1, 2, 1), {194, 5}), Bytes(769, 1)), false, 0, {}},
        {"version 4", [&] { Bytes b = with(Header(2, 1, 1, 2, 2), {1, 2}); b[1] = 4; return b; }(), false, 0, {}},
        {"two planes", with(Header(2, 1, 2, 2, 1), {1, 2, 3, 4}), false, 0, {}},
        {"palette kind 3", with(Header(2, 1, 1, 2, 3), {1, 2}), false, 0, {}},
        {"127 bytes", Bytes(127, 10), false, 0, {}},
    };
    for (const Case& c : cases) {
        u32 format = 99, levels;
        Coord2u dims;
        const bool ok = ImgPcxIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels);
        EXPECT_EQ(ok, c.ok) << c.name;
        // A refused file has no usable format or dimensions, so nothing is allocated or read for
        // it.
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(format, c.format) << c.name;
        u32* palette = nullptr;
        u8** bits = ImgMemAlloc(format, dims, 1, &palette);
        ASSERT_TRUE(ImgPcxRead(c.file.data(), (u32)c.file.size(), format, dims, 1, bits, palette)) << c.name;
        EXPECT_EQ(Bytes(bits[0], bits[0] + c.pixels.size()), c.pixels) << c.name;
        if (palette) {
            // Entry 10 is stored as red 10, green 11, blue 12 and comes back with full alpha
            // added.
            EXPECT_EQ(palette[10], 0xFF0A0B0Cu) << c.name;
        }
        ImgMemFree(bits);
    }
}

TEST(ImgPcx, DcxChains) {
    // 64 x 32 with 7 levels: pictures of halved dims, offsets, then a 0 word.
    const Coord2u dims{64, 32};
    // A level count of 0 asks for the full chain, 64x32 down to 1x1, which makes 7 levels.
    u8** bits = ImgMemAlloc(GR_FORMAT_RGB888, dims, 0, nullptr);
    for (u32 l = 0; l < 7; ++l) {
        const size_t n = ImgCalcLevelBytes(GR_FORMAT_RGB888, dims, l);
        const Bytes noise = ImgTestBytes(n, l);
        // Nine bytes in every 36 are set to 200, three whole pixels, so the data mixes runs with
        // noise and includes a value that cannot be stored without a count.
        for (size_t i = 0; i < n; ++i)
            bits[l][i] = (u8)(i / 9 % 4 ? noise[i] : 200);
    }
    TArray<u8> out;
    ASSERT_TRUE(GrImageWrite(&out, u"x.dcx", bits, nullptr, GR_FORMAT_RGB888, dims, 0));
    const Bytes file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(Get32(file, 0), 0x3ADE68B1u);
    // The first picture follows the 4-byte signature, seven 4-byte offsets and the closing zero
    // word: 4 + 28 + 4 = 36.
    EXPECT_EQ(Get32(file, 4), 36u);
    EXPECT_EQ(Get32(file, 32), 0u);
    for (u32 l = 0; l < 7; ++l) {
        const u32 at = Get32(file, 4 + 4 * l);
        EXPECT_EQ(file[at + 8] | file[at + 9] << 8, (dims.x >> l) - 1) << l;
        // The height reaches 1 a level before the width does, and 32 >> 6 is 0, so it is held at 1
        // before the subtraction.
        EXPECT_EQ(file[at + 10] | file[at + 11] << 8, std::max(dims.y >> l, 1u) - 1) << l;
    }
    u8** read = nullptr;
    u32 format, levels;
    ASSERT_TRUE(GrImageReadData((u32)file.size(), file.data(), &read, nullptr, &format, nullptr, &levels));
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(levels, 7u);
    for (u32 l = 0; l < 7; ++l)
        EXPECT_EQ(std::memcmp(read[l], bits[l], ImgCalcLevelBytes(GR_FORMAT_RGB888, dims, l)), 0) << l;
    GrImageFree(read);

    // A second picture of the same dims as the first is refused.
    Bytes same = file;
    const u32 p1 = Get32(file, 8), p2 = Get32(file, 12);
    Bytes repeated(file.begin(), file.begin() + p1);  // header, table and picture 0
    // Picture 0 runs from its own offset to p1, where picture 1 began. Appended here, its copy
    // starts exactly at p1.
    repeated.insert(repeated.end(), file.begin() + Get32(file, 4), file.begin() + p1);
    std::memcpy(repeated.data() + 8, &p1, 4);
    const u32 zero = 0;
    // A zero in the third offset ends the table after two pictures. The second should be 32x16 but
    // is 64x32 again, so identification has to fail.
    std::memcpy(repeated.data() + 12, &zero, 4);
    u32 f2, l2;
    Coord2u d2;
    EXPECT_FALSE(ImgDcxIdentify(repeated.data(), (u32)repeated.size(), &f2, &d2, &l2));
    (void)p2;
    // Pictures of 1 x 1 halve to 1 x 1: at most picture 0's full chain (one level) counts.
    const Bytes one = Write(GR_FORMAT_L8, {1, 1}, {7});
    Bytes many;
    Put32(many, 0x3ADE68B1);
    // Signature, 40 offsets and the closing zero come to 168 bytes, where the first picture
    // starts; the others follow at equal spacing.
    const u32 count = 40, start = 4 + 4 * count + 4;
    for (u32 i = 0; i < count; ++i)
        Put32(many, start + i * (u32)one.size());
    Put32(many, 0);
    for (u32 i = 0; i < count; ++i)
        many.insert(many.end(), one.begin(), one.end());
    ASSERT_TRUE(ImgDcxIdentify(many.data(), (u32)many.size(), &f2, &d2, &l2));
    // The other 39 pictures are ignored rather than making the file invalid.
    EXPECT_EQ(l2, 1u);
    ASSERT_TRUE(GrImageReadData((u32)many.size(), many.data(), &read, nullptr, nullptr, nullptr, &l2));
    EXPECT_EQ(read[0][0], 7);
    GrImageFree(read);
    ImgMemFree(bits);
}

TEST(ImgPcx, RoundTrips) {
    for (u32 format : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        SCOPED_TRACE(format);
        // The odd width gives lines of 13 bytes per plane.
        const Coord2u dims{13, 6};
        u32* palette = nullptr;
        u8** bits = ImgMemAlloc(format, dims, 1, &palette);
        const size_t n = ImgCalcLevelBytes(format, dims, 0);
        // One block of noise supplies both the pixels and the 1024 bytes the palette is built
        // from.
        const Bytes noise = ImgTestBytes(n + 1024, format);
        std::memcpy(bits[0], noise.data(), n);
        if (palette)
            ImgTestPalette(palette, noise.data() + n);
        TArray<u8> out;
        ASSERT_TRUE(GrImageWrite(&out, u"x.pcx", bits, palette, format, dims, 1));
        u8** read = nullptr;
        u32* readPalette = nullptr;
        u32 readFormat;
        // The palette is requested only for the paletted format; for that format a null here would
        // change the format returned, as the second read below shows.
        ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), &read, palette ? &readPalette : nullptr, &readFormat,
                                    nullptr, nullptr));
        EXPECT_EQ(readFormat, format);
        EXPECT_EQ(std::memcmp(read[0], bits[0], n), 0);
        if (palette) {
            EXPECT_EQ(std::memcmp(readPalette, palette, 1024), 0);
        }
        GrImageFree(read);
        // Without the palette asked, an opaque palette depalettises to RGB888.
        if (palette) {
            ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), &read, nullptr, &readFormat, nullptr, nullptr));
            EXPECT_EQ(readFormat, GR_FORMAT_RGB888);
            GrImageFree(read);
        }
        ImgMemFree(bits);
    }
    u8** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, {2, 2}, 1, nullptr);
    TArray<u8> out;
    EXPECT_FALSE(ImgPcxWrite(argb, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgDcxWrite(argb, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &out));
    // GrImageWrite accepted a level count of 0 for the whole chain above, but ImgDcxWrite called
    // directly refuses it, so a direct caller must pass the real count.
    EXPECT_FALSE(ImgDcxWrite(argb, nullptr, GR_FORMAT_RGB888, {2, 2}, 0, &out));
    ImgMemFree(argb);
}

}  // namespace

}  // namespace ImgPcxTests

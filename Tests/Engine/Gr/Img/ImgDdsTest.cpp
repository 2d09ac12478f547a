// DDS files: writer-to-reader round trips in every format the masks can name, the header's
// fields as the published layout gives them, level counts from the data, and cube images
// through the front end's cube reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgDds.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgDdsTests {

namespace {

using Bytes = std::vector<u8>;

// The memcpy allows an offset of any alignment and takes the host's byte order, so the constants
// compared below assume a little-endian host. The four bytes at the offset must exist.
u32 Get32(const Bytes& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Set32(Bytes& b, size_t at, u32 v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A full-chain image of noise, written.
Bytes Written(u32 format, Coord2u dims, u32 levels, u8*** keep = nullptr) {
    // The level count of 0 asks for the full chain, so the loop has room for any smaller count
    // that a caller passes.
    u8** bits = ImgMemAlloc(format, dims, 0, nullptr);
    for (u32 l = 0; l < levels; ++l) {
        const size_t n = ImgCalcLevelBytes(format, dims, l);
        // The second argument differs for every format and level below 16 levels, so a level read
        // from the wrong place shows up in the comparisons.
        const Bytes noise = ImgTestBytes(n, format * 16 + l);
        std::memcpy(bits[l], noise.data(), n);
    }
    TArray<u8> out;
    // This is an EXPECT because an ASSERT contains a bare return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(ImgDdsWrite(bits, nullptr, format, dims, levels, &out));
    // With keep, the levels pass to the caller, who must release them with ImgMemFree.
    if (keep)
        *keep = bits;
    else
        ImgMemFree(bits);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

TEST(ImgDds, RoundTripsInEveryFormat) {
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_P8 || format == GR_FORMAT_R32F)
            continue;  // paletted: refused; one float: no channel masks to name it by
        SCOPED_TRACE(format);
        // The chain runs below 4 by 4, so the block formats also get levels smaller than one
        // block.
        const Coord2u dims{16, 8};
        const u32 levels = ImgCalcLevelCount(dims);
        u8** bits = nullptr;
        const Bytes file = Written(format, dims, levels, &bits);
        u8** read = nullptr;
        u32 readFormat, readLevels;
        Coord2u readDims;
        ASSERT_TRUE(GrImageReadData((u32)file.size(), file.data(), &read, nullptr, &readFormat, &readDims, &readLevels));
        EXPECT_EQ(readFormat, format);
        EXPECT_EQ(readLevels, levels);
        // The bytes must match even in the lossy block formats, because the image is already held
        // as blocks and the file carries those blocks without encoding them again.
        for (u32 l = 0; l < levels; ++l)
            EXPECT_EQ(std::memcmp(read[l], bits[l], ImgCalcLevelBytes(format, dims, l)), 0) << l;
        GrImageFree(read);
        ImgMemFree(bits);
    }
    // A real palette is passed here, so the refusal comes from the format and not from a missing
    // palette.
    u32* palette = nullptr;
    u8** p8 = ImgMemAlloc(GR_FORMAT_P8, {4, 4}, 1, &palette);
    TArray<u8> out;
    EXPECT_FALSE(ImgDdsWrite(p8, palette, GR_FORMAT_P8, {4, 4}, 1, &out));
    ImgMemFree(p8);
}

TEST(ImgDds, WrittenHeaders) {
    // A nonzero code also marks the row as a block format, which decides the size fields and flags
    // expected below.
    struct Case {
        u32 format;
        u32 pfFlags;
        u32 masks[4];  // red, green, blue, alpha at 92 to 104
        u32 code;
    };
    const Case cases[] = {
        {GR_FORMAT_A8, 0x2, {0, 0, 0, 0xFF}, 0},
        {GR_FORMAT_AL88, 0x20001, {0xFF, 0, 0, 0xFF00}, 0},
        {GR_FORMAT_ARGB8888, 0x41, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0},
        {GR_FORMAT_RGB565, 0x40, {0xF800, 0x07E0, 0x001F, 0}, 0},
        {GR_FORMAT_VU88, 0x80000, {0xFF, 0xFF00, 0, 0}, 0},
        {GR_FORMAT_DXTN, 0x4, {0, 0, 0, 0}, 0x4E545844},
        {GR_FORMAT_DXT1, 0x4, {0, 0, 0, 0}, 0x31545844},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Bytes one = Written(c.format, {8, 8}, 1);
        const Bytes chain = Written(c.format, {8, 8}, 4);
        const bool block = c.code != 0;
        EXPECT_EQ(Get32(one, 0), 0x20534444u);
        EXPECT_EQ(Get32(one, 4), 124u);
        EXPECT_EQ(Get32(one, 8), 0x1007u | (block ? 0x80000u : 0x8u));
        EXPECT_EQ(Get32(chain, 8), 0x1007u | (block ? 0x80000u : 0x8u) | 0x20000u);
        EXPECT_EQ(Get32(one, 12), 8u);
        EXPECT_EQ(Get32(one, 16), 8u);
        // For block formats this field is the byte size of level 0, otherwise the bytes in one
        // row. At a width of 8 a row has as many bytes as a pixel has bits: 8 * 32 / 8 = 32 for
        // ARGB8888.
        EXPECT_EQ(Get32(one, 20), block ? (u32)ImgCalcLevelBytes(c.format, {8, 8}, 0) : ImgFmtGetBits(c.format));
        // A single level is written as a count of 0 without the 0x20000 flag, not as a count of 1.
        EXPECT_EQ(Get32(one, 28), 0u);
        EXPECT_EQ(Get32(chain, 28), 4u);
        EXPECT_EQ(Get32(one, 76), 32u);
        EXPECT_EQ(Get32(one, 80), c.pfFlags);
        EXPECT_EQ(Get32(one, 84), c.code);
        EXPECT_EQ(Get32(one, 88), block ? 0u : ImgFmtGetBits(c.format));
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(Get32(one, 92 + 4 * i), c.masks[i]) << i;
        EXPECT_EQ(Get32(one, 108), 0x1000u);
        EXPECT_EQ(Get32(chain, 108), 0x401008u);
        EXPECT_EQ(Get32(one, 112), 0u);
    }
}

TEST(ImgDds, IdentificationAndLevels) {
    const Bytes nine = Written(GR_FORMAT_ARGB8888, {256, 256}, 9);
    // The levels and kind are compared just for accepted rows. The kind is 0 for a plain image, 1
    // for a volume and 2 for a cube.
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        u32 levels;
        u32 kind;
    };
    // The file is taken by value, so every patch starts from an intact copy and the rows stay
    // independent.
    auto patched = [&](Bytes f, size_t at, u32 v) {
        Set32(f, at, v);
        return f;
    };
    // Data for 5 of 9 levels.
    size_t five = 128;
    // The sum is 262144 + 65536 + 16384 + 4096 + 1024 = 349184 bytes, so with the header five
    // becomes 349312. The next level needs 256 bytes, so one byte more must not raise the count.
    for (u32 l = 0; l < 5; ++l)
        five += ImgCalcLevelBytes(GR_FORMAT_ARGB8888, {256, 256}, l);
    Bytes cube = nine;
    // One header serves all six faces, so the copies leave out their first 128 bytes: the 4-byte
    // signature and the 124-byte header.
    for (u32 f = 1; f < 6; ++f)
        cube.insert(cube.end(), nine.begin() + 128, nine.end());
    Set32(cube, 112, 0xFE00);
    // A header of 120 bytes: the data from offset 124.
    Bytes short120 = nine;
    // Removing the last four header bytes moves the data to 4 + 120 = 124. The size field has to
    // change with it, because the reader finds the data through that field.
    short120.erase(short120.begin() + 124, short120.begin() + 128);
    Set32(short120, 4, 120);
    // A count above the full chain is cut to 9, while a count of 0 with the level flag still set
    // is refused. The size 0xFFFFFFFF matters because adding 4 in 32 bits wraps to 3, which would
    // look like an offset inside the file. The flags 0x1003 are the usual 0x1007 without the width
    // bit, and 0xBE00 is 0xFE00 without one face bit.
    const std::vector<Case> cases = {
        {"9 levels", nine, true, 9, 0},
        {"data for 5 of 9", Bytes(nine.begin(), nine.begin() + (long)five), true, 5, 0},
        {"data for 5 and a byte", Bytes(nine.begin(), nine.begin() + (long)five + 1), true, 5, 0},
        {"mip count 12 at 256", patched(nine, 28, 12), true, 9, 0},
        {"header of 120", short120, true, 9, 0},
        {"header of 100", patched(nine, 4, 100), false, 0, 0},
        {"header past the data", patched(nine, 4, 0xFFFFFFFF), false, 0, 0},
        {"no level 0", Bytes(nine.begin(), nine.begin() + 128 + 100), false, 0, 0},
        {"mip flag without a count", patched(nine, 28, 0), false, 0, 0},
        {"width flag missing", patched(nine, 8, 0x1003), false, 0, 0},
        {"pixel format size 24", patched(nine, 76, 24), false, 0, 0},
        {"a code without the flag", patched(nine, 84, 0x31545844), false, 0, 0},
        {"the flag without a code", patched(nine, 80, 0x4), false, 0, 0},
        {"unknown code", patched(patched(nine, 80, 0x4), 84, 0x36545844), false, 0, 0},
        {"unknown masks", patched(nine, 92, 0x00F00000), false, 0, 0},
        {"cube", cube, true, 9, 2},
        {"cube missing a face flag", patched(cube, 112, 0xBE00), false, 0, 0},
        {"volume", patched(nine, 112, 0x200000), true, 9, 1},
        {"width 0", patched(nine, 16, 0), false, 0, 0},
        {"width beyond the limits", patched(nine, 16, 0x10000), false, 0, 0},
    };
    for (const Case& c : cases) {
        // No accepted row expects these starting values of levels and kind, so an output left
        // unset fails the checks.
        u32 format = 99, levels = 0, kind = 99;
        Coord2u dims;
        EXPECT_EQ(ImgDdsIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels, &kind), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(levels, c.levels) << c.name;
            EXPECT_EQ(kind, c.kind) << c.name;
            EXPECT_EQ(format, GR_FORMAT_ARGB8888) << c.name;
        }
    }
    // The 120-byte header's data reads as the 124-byte one's.
    u8** a = nullptr;
    u8** b = nullptr;
    ASSERT_TRUE(GrImageReadData((u32)nine.size(), nine.data(), &a, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(GrImageReadData((u32)short120.size(), short120.data(), &b, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(a[0], b[0], 256 * 256 * 4), 0);
    GrImageFree(a);
    GrImageFree(b);
}

TEST(ImgDds, CubesThroughTheCubeReader) {
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_DXT5}) {
        SCOPED_TRACE(format);
        const Coord2u dims{32, 32};
        const u32 levels = 6;
        std::vector<u8**> faces;
        Bytes file;
        for (u32 f = 0; f < 6; ++f) {
            u8** bits = ImgMemAlloc(format, dims, 0, nullptr);
            for (u32 l = 0; l < levels; ++l) {
                const size_t n = ImgCalcLevelBytes(format, dims, l);
                // Every face and level gets its own noise, so swapped faces cannot compare equal.
                const Bytes noise = ImgTestBytes(n, f * 100 + l);
                std::memcpy(bits[l], noise.data(), n);
            }
            TArray<u8> out;
            ASSERT_TRUE(ImgDdsWrite(bits, nullptr, format, dims, levels, &out));
            if (!f)
                file.assign(out.Ptr(), out.Ptr() + out.Count());
            else
                file.insert(file.end(), out.Ptr() + 128, out.Ptr() + out.Count());
            faces.push_back(bits);
        }
        // The writer produces plain images, so the cube mark is added afterwards. The header taken
        // from face 0 already describes the size and level count of one face.
        Set32(file, 112, 0xFE00);
        u8*** cube = nullptr;
        u32 readFormat, readLevels;
        Coord2u readDims;
        ASSERT_TRUE(GrImageReadCubeData((u32)file.size(), file.data(), &cube, &readFormat, &readDims, &readLevels));
        EXPECT_EQ(readFormat, format);
        EXPECT_EQ(readLevels, levels);
        // The cube is validated against the full chain of its dimensions, whatever number of
        // levels the file supplied.
        EXPECT_TRUE(ImgMemValidateCube(cube, format, dims, ImgCalcLevelCount(dims)));
        for (u32 f = 0; f < 6; ++f)
            for (u32 l = 0; l < levels; ++l)
                EXPECT_EQ(std::memcmp(cube[f][l], faces[f][l], ImgCalcLevelBytes(format, dims, l)), 0) << f << " " << l;
        GrImageFree(cube);
        // Data ending in the last face: the faces stay where the file puts them (all six levels
        // apart) and the count drops to the levels that the last face holds.
        size_t chain3 = 0, chain6 = 0;
        // Levels 0 to 2 go to chain3 and the rest to chain6, which becomes the whole chain once
        // chain3 is added. For ARGB8888 that is 5376 and 84, then 5460.
        for (u32 l = 0; l < levels; ++l)
            (l < 3 ? chain3 : chain6) += ImgCalcLevelBytes(format, dims, l);
        chain6 += chain3;
        Bytes shorter(file.begin(), file.begin() + (long)(128 + 5 * chain6 + chain3 + 1));
        // For ARGB8888 the file has 128 + 5 * 5460 + 5376 + 1 = 32805 bytes. The odd byte is too
        // little for level 3, so every face is limited to three levels.
        ASSERT_TRUE(GrImageReadCubeData((u32)shorter.size(), shorter.data(), &cube, &readFormat, &readDims, &readLevels));
        EXPECT_EQ(readLevels, 3u);
        for (u32 f = 0; f < 6; ++f)
            for (u32 l = 0; l < 3; ++l)
                EXPECT_EQ(std::memcmp(cube[f][l], faces[f][l], ImgCalcLevelBytes(format, dims, l)), 0) << f << " " << l;
        GrImageFree(cube);
        // Data ending before the last face begins: refused.
        Bytes fiveFaces(file.begin(), file.begin() + (long)(128 + 5 * chain6));
        EXPECT_FALSE(
            GrImageReadCubeData((u32)fiveFaces.size(), fiveFaces.data(), &cube, &readFormat, &readDims, &readLevels));
        // A refused read must leave the output null, so the caller has nothing to free.
        EXPECT_EQ(cube, nullptr);
        // Less than level 0 of six faces: refused, though one face fits.
        Bytes tooShort(file.begin(), file.begin() + (long)(128 + 2 * chain6));
        // In ARGB8888 the 10920 data bytes hold two whole faces, but level 0 of six faces needs 6
        // * 4096 = 24576.
        EXPECT_FALSE(GrImageReadCubeData((u32)tooShort.size(), tooShort.data(), &cube, &readFormat, &readDims,
                                         &readLevels));
        EXPECT_EQ(cube, nullptr);
        // A plain image is no cube.
        const Bytes plain = Written(format, dims, 1);
        EXPECT_FALSE(GrImageReadCubeData((u32)plain.size(), plain.data(), &cube, &readFormat, &readDims, &readLevels));
        // The source faces are freed last because both successful reads are compared with them.
        for (u8** f : faces)
            ImgMemFree(f);
    }
}

}  // namespace

}  // namespace ImgDdsTests

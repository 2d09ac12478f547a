// Texture files: byte-exact files written by hand from the layout, hand-built bit streams for
// each coder, writer-to-reader round trips in all eight formats, terrain borders and the bloat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgAtexTests {

namespace {

using Bytes = std::vector<u8>;

const u32 s_dxtFormats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                            GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};

u32 BlockBytes(u32 format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

u32 BlockCount(const Coord2u& d) {
    return ((d.x + 3) / 4) * ((d.y + 3) / 4);
}

void Put32(Bytes& b, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        b.push_back((u8)(v >> (8 * i)));
}
void Put16(Bytes& b, u32 v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}
u32 Get32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

// A file header: magic and format code as text, then the dims.
Bytes Header(const char* magic, const char* code, u32 w, u32 h) {
    Bytes b(magic, magic + 4);
    b.insert(b.end(), code, code + 4);
    Put16(b, w);
    Put16(b, h);
    return b;
}

// One level: its byte count, the flags and the payload.
void Level(Bytes& file, u32 flags, const Bytes& payload) {
    Put32(file, 8 + (u32)payload.size());
    Put32(file, flags);
    file.insert(file.end(), payload.begin(), payload.end());
}

// The bit section as the layout gives it: bits most significant first into 32-bit words
// stored little-endian, the last word padded with zeros.
struct BitText {
    std::string bits;
    BitText& Put(const std::string& s) {
        bits += s;
        return *this;
    }
    BitText& Value(u32 v, u32 n) {
        for (u32 i = n; i-- > 0;)
            bits += (v >> i) & 1 ? '1' : '0';
        return *this;
    }
    // The run-length code table: 1 is "1", 18 is "01", 2 to 17 are "00" and 17 - length in 4 bits.
    BitText& Run(u32 length) {
        if (length == 1)
            return Put("1");
        if (length == 18)
            return Put("01");
        return Put("00").Value(17 - length, 4);
    }
    // Symbols of the alpha coders: "0", "10", "11"; of the other two: "0", "1".
    BitText& Sym3(u32 s) { return Put(s == 0 ? "0" : s == 1 ? "10" : "11"); }
    BitText& Sym2(u32 s) { return Put(s ? "1" : "0"); }
    Bytes Words() const {
        Bytes out;
        for (size_t at = 0; at < bits.size(); at += 32) {
            u32 w = 0;
            for (u32 i = 0; i < 32; ++i)
                if (at + i < bits.size() && bits[at + i] == '1')
                    w |= 1u << (31 - i);
            Put32(out, w);
        }
        return out;
    }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An image block of a format and dims with the full chain, levels filled from bytes.
struct Image {
    u32 format;
    Coord2u dims;
    u32 levels;
    u8** bits;
    Image(u32 f, Coord2u d, u32 l) : format(f), dims(d), levels(l) { bits = ImgMemAlloc(f, d, 0, nullptr); }
    ~Image() { ImgMemFree(bits); }
    Image(const Image&) = delete;
    size_t LevelBytes(u32 l) const { return ImgCalcLevelBytes(format, dims, l); }
};

struct Decoded {
    bool ok = false;
    u32 format = GR_FORMATS, levels = 0;
    Coord2u dims{0, 0};
    u8** bits = nullptr;
    ~Decoded() { ImgMemFree(bits); }
};

// Identification, then the reader into a full-chain block, as the front end calls them.
void Decode(const Bytes& file, Decoded* d) {
    d->ok = ImgAtexIdentify(file.data(), (u32)file.size(), &d->format, &d->dims, &d->levels);
    if (!d->ok)
        return;
    d->bits = ImgMemAlloc(d->format, d->dims, 0, nullptr);
    d->ok = ImgAtexRead(file.data(), (u32)file.size(), d->format, d->dims, d->levels, d->bits, nullptr);
}

Bytes Write(const u8* const* bits, u32 format, Coord2u dims, u32 levels, u32 magic) {
    TArray<u8> out;
    EXPECT_TRUE(ImgAtexWrite(bits, format, dims, levels, magic, &out));
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A DXT colour half: two 5:6:5 endpoints and the index word.
Bytes ColorHalf(u32 e0, u32 e1, u32 indices) {
    Bytes b;
    Put16(b, e0);
    Put16(b, e1);
    Put32(b, indices);
    return b;
}

// ---- Hand-built files -----------------------------------------------------------------------

struct FileCase {
    const char* name;
    u32 format;
    Coord2u dims;
    u32 magic;
    Bytes level0;    // the blocks written
    Bytes expected;  // the whole file, from the layout
};

Bytes Repeat(const Bytes& block, u32 n) {
    Bytes out;
    for (u32 i = 0; i < n; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// 4,096 DXT3 blocks that no coder takes: alphas and indices vary inside each block.
Bytes TerrainBlocks() {
    const Bytes noise = ImgTestBytes(4096 * 16, 77);
    Bytes out = noise;
    for (u32 b = 0; b < 4096; ++b) {
        out[16 * b + 0] = 0x0F;  // alphas 15 and 0 side by side: never uniform
        out[16 * b + 12] = 0x1B;  // indices 3, 2, 1, 0 in the first row: never uniform
    }
    return out;
}

bool IsBorder(u32 c) {
    return (0xC0000003u >> (c % 32)) & 1;
}

// The ATTX file of TerrainBlocks() from the layout: level 0 stores the blocks off the
// borders only, alpha halves, then endpoint words, then index words, with the terrain flag.
Bytes TerrainFile(const Bytes& blocks, u32 magic) {
    Bytes alpha, ends, idx;
    u32 stored = 0;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            if (magic == ATTX_MAGIC && (IsBorder(x) || IsBorder(y)))
                continue;
            const u8* b = &blocks[16 * (y * 64 + x)];
            alpha.insert(alpha.end(), b, b + 8);
            ends.insert(ends.end(), b + 8, b + 12);
            idx.insert(idx.end(), b + 12, b + 16);
            ++stored;
        }
    EXPECT_EQ(stored, magic == ATTX_MAGIC ? 3136u : 4096u);
    Bytes file = Header(magic == ATTX_MAGIC ? "ATTX" : "ATEX", "DXT3", 256, 256);
    Level(file, magic == ATTX_MAGIC ? 0x10 : 0, Cat({alpha, ends, idx}));
    return file;
}

std::vector<FileCase> FileCases() {
    std::vector<FileCase> cases;
    {
        // One DXT1 block that no coder pays for: flags 0, the endpoint word, the index word.
        const Bytes block = ColorHalf(0xF800, 0x001F, 0x1B1B1B1B);
        Bytes file = Header("ATEX", "DXT1", 4, 4);
        Level(file, 0, block);
        cases.push_back({"raw 4x4 DXT1", GR_FORMAT_DXT1, {4, 4}, ATEX_MAGIC, block, file});
    }
    {
        // 36 fully transparent DXT1 blocks: two runs of 18 ("01", symbol "1"), nothing raw.
        const Bytes block = ColorHalf(0x1234, 0x5678, 0xFFFFFFFF);
        Bytes file = Header("ATEX", "DXT1", 24, 24);
        Level(file, ATEX_FLAG_TRANSPARENT, BitText().Run(18).Sym2(1).Run(18).Sym2(1).Words());
        cases.push_back({"transparent runs of 18", GR_FORMAT_DXT1, {24, 24}, ATEX_MAGIC, Repeat(block, 36), file});
    }
    {
        // DXT5 blocks of uniform alphas 7, 9, 9, 7: 9 reaches the count of 2 first and becomes
        // the header value; the two 7s stay raw.
        const Bytes a7 = {7, 0, 0, 0, 0, 0, 0, 0}, a9 = {9, 0, 0, 0, 0, 0, 0, 0};
        const Bytes color = ColorHalf(0xF800, 0x07E0, 0x1B1B1B1B);
        Bytes blocks = Cat({a7, color, a9, color, a9, color, a7, color});
        const Bytes bits = BitText().Value(9, 8).Run(1).Sym3(0).Run(2).Sym3(2).Run(1).Sym3(0).Words();
        Bytes endpoints, indices;
        for (u32 i = 0; i < 4; ++i) {
            Put32(endpoints, 0x07E0F800);
            Put32(indices, 0x1B1B1B1B);
        }
        Bytes file = Header("ATEX", "DXT5", 16, 4);
        Level(file, ATEX_FLAG_ALPHA8, Cat({bits, a7, a7, endpoints, indices}));
        cases.push_back({"alphas 7 9 9 7", GR_FORMAT_DXT5, {16, 4}, ATEX_MAGIC, blocks, file});
    }
    const Bytes terrain = TerrainBlocks();
    cases.push_back({"ATTX 256 DXT3", GR_FORMAT_DXT3, {256, 256}, ATTX_MAGIC, terrain, TerrainFile(terrain, ATTX_MAGIC)});
    cases.push_back({"ATEX 256 DXT3", GR_FORMAT_DXT3, {256, 256}, ATEX_MAGIC, terrain, TerrainFile(terrain, ATEX_MAGIC)});
    return cases;
}

TEST(ImgAtex, FilesFromTheLayout) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        Image img(c.format, c.dims, 1);
        ASSERT_EQ(img.LevelBytes(0), c.level0.size());
        std::memcpy(img.bits[0], c.level0.data(), c.level0.size());
        EXPECT_EQ(Write(img.bits, c.format, c.dims, 1, c.magic), c.expected);

        Decoded d;
        Decode(c.expected, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.dims.x, c.dims.x);
        EXPECT_EQ(d.dims.y, c.dims.y);
        EXPECT_EQ(d.levels, 1u);
    }
}

TEST(ImgAtex, ReaderOfTheHandFiles) {
    std::vector<FileCase> cases = FileCases();
    {
        Decoded d;
        Decode(cases[1].expected, &d);  // transparent runs
        ASSERT_TRUE(d.ok);
        for (u32 b = 0; b < 36; ++b) {
            EXPECT_EQ(Get32(d.bits[0] + 8 * b), 0xFFFFFFFEu);
            EXPECT_EQ(Get32(d.bits[0] + 8 * b + 4), 0xFFFFFFFFu);
        }
    }
    {
        Decoded d;
        Decode(cases[2].expected, &d);  // alphas 7 9 9 7: the 9s come back as (9, 9, indices 0)
        ASSERT_TRUE(d.ok);
        const u8 expect[4][2] = {{7, 0}, {9, 9}, {9, 9}, {7, 0}};
        for (u32 b = 0; b < 4; ++b) {
            EXPECT_EQ(d.bits[0][16 * b], expect[b][0]);
            EXPECT_EQ(d.bits[0][16 * b + 1], expect[b][1]);
            EXPECT_EQ(std::memcmp(d.bits[0] + 16 * b + 8, &cases[2].level0[16 * b + 8], 8), 0);
        }
    }
    // Terrain: blocks off the borders as written; each border block is its source (column or
    // row c XOR 3) mirrored, checked on the decoded pixels.
    const Bytes& blocks = cases[3].level0;
    Decoded d;
    Decode(cases[3].expected, &d);
    ASSERT_TRUE(d.ok);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const bool mx = IsBorder(x), fy = IsBorder(y);
            const u32 sx = mx ? x ^ 3 : x, sy = fy ? y ^ 3 : y;
            ASSERT_FALSE(IsBorder(sx) || IsBorder(sy));
            u32 source[16], got[16];
            ImgDxtDecodeFormat(source, &blocks[16 * (sy * 64 + sx)], GR_FORMAT_DXT3);
            ImgDxtDecodeFormat(got, d.bits[0] + 16 * (y * 64 + x), GR_FORMAT_DXT3);
            for (u32 py = 0; py < 4; ++py)
                for (u32 px = 0; px < 4; ++px) {
                    const u32 qx = mx ? 3 - px : px, qy = fy ? 3 - py : py;
                    ASSERT_EQ(got[py * 4 + px], source[qy * 4 + qx]) << x << "," << y;
                }
            if (!mx && !fy) {
                ASSERT_EQ(std::memcmp(d.bits[0] + 16 * (y * 64 + x), &blocks[16 * (y * 64 + x)], 16), 0);
            }
        }
    // The named sources of the border columns.
    const u32 columns[8][2] = {{0, 3}, {1, 2}, {30, 29}, {31, 28}, {32, 35}, {33, 34}, {62, 61}, {63, 60}};
    for (const auto& c : columns)
        EXPECT_EQ(c[0] ^ 3, c[1]);
}

TEST(ImgAtex, IdentificationRefuses) {
    const Bytes good = FileCases()[0].expected;  // 4x4 DXT1, one level of 16 bytes
    struct Case {
        const char* name;
        Bytes file;
        bool accepted;
        u32 levels;
    };
    auto with = [&](size_t at, std::initializer_list<u8> bytes) {
        Bytes f = good;
        size_t i = at;
        for (u8 b : bytes)
            f[i++] = b;
        return f;
    };
    // A 1 x 1 file has one possible level: bytes after it are ignored.
    Bytes trailing = with(8, {1, 0, 1, 0});
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bytes insideHeader = Header("ATEX", "DXT1", 8, 8);  // level 0 of 8 blocks' worth, then 4 bytes
    Level(insideHeader, 0, Bytes(32, 0x11));
    Bytes twoLevels = insideHeader;
    Level(twoLevels, 0, Bytes(8, 0x22));  // 2 of the 4 levels, the last ending at the end
    insideHeader.insert(insideHeader.end(), {9, 0, 0, 0});
    const std::vector<Case> cases = {
        {"the file", good, true, 1},
        {"19 bytes", Bytes(good.begin(), good.begin() + 19), false, 0},
        {"magic", with(0, {'A', 'T', 'E', 'Y'}), false, 0},
        {"ATTX magic", with(0, {'A', 'T', 'T', 'X'}), true, 1},
        {"format code", with(4, {'D', 'X', 'T', '6'}), false, 0},
        {"width 0", with(8, {0, 0}), false, 0},
        {"height 0", with(10, {0, 0}), false, 0},
        {"side beyond the limits", with(8, {0x20, 0x4E}), false, 0},
        {"flags 31", with(16, {31}), true, 1},
        {"flags 32", with(16, {32}), false, 0},
        {"byte count 8", with(12, {8}), false, 0},
        {"byte count 0", with(12, {0}), false, 0},
        {"level beyond the data", with(12, {17}), false, 0},
        {"bytes after the last level", trailing, true, 1},
        {"data ends inside a level header", insideHeader, false, 0},
        {"fewer levels than the chain", twoLevels, true, 2},
    };
    for (const Case& c : cases) {
        u32 format = 99, levels = 99;
        Coord2u dims{0, 0};
        EXPECT_EQ(ImgAtexIdentify(c.file.data(), (u32)c.file.size(), &format, &dims, &levels), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(levels, c.levels) << c.name;
        }
    }
}

// ---- Hand-built bit streams ------------------------------------------------------------------

// The colour of pixel 0 of a colour half, by the decoder of the block codec.
u32 Pixel0(const u8* colorHalf) {
    u32 pal[4];
    ImgDxtColorPalette(pal, colorHalf, true);
    return pal[Get32(colorHalf + 4) & 3];
}

TEST(ImgAtex, CoderStreams) {
    // DXT1, 5 blocks (20 x 4): the transparent coder takes blocks 1 and 2 (run 1 of 0, run 2 of
    // 1, run 2 of 0); the colour coder then runs over blocks 0, 3 and 4 only, skipping the
    // known ones: one run of 3 with symbol 1 covers them, crossing blocks 1 and 2.
    {
        const u32 c = 0x3366CC;
        const Bytes bits = BitText()
                               .Run(1).Sym2(0).Run(2).Sym2(1).Run(2).Sym2(0)  // transparent
                               .Value(c, 24).Run(3).Sym2(1)                     // colour
                               .Words();
        Bytes file = Header("ATEX", "DXT1", 20, 4);
        Level(file, ATEX_FLAG_TRANSPARENT | ATEX_FLAG_COLOR, bits);
        Decoded d;
        Decode(file, &d);
        ASSERT_TRUE(d.ok);
        u8 solid[8];
        ImgDxtSolidColor(solid, c, true);
        for (u32 b : {0u, 3u, 4u})
            EXPECT_EQ(std::memcmp(d.bits[0] + 8 * b, solid, 8), 0) << b;
        for (u32 b : {1u, 2u}) {
            EXPECT_EQ(Get32(d.bits[0] + 8 * b), 0xFFFFFFFEu);
            EXPECT_EQ(Get32(d.bits[0] + 8 * b + 4), 0xFFFFFFFFu);
        }
    }
    // DXT3, 4 blocks: alpha value 5; symbols 1, 2, 0, 2 as runs of one; the raw alpha half of
    // block 2 and all four colour halves follow the bit section's last word.
    {
        const Bytes bits = BitText().Value(5, 4).Run(1).Sym3(1).Run(1).Sym3(2).Run(1).Sym3(0).Run(1).Sym3(2).Words();
        const Bytes rawAlpha = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        Bytes ends, idx;
        for (u32 b = 0; b < 4; ++b) {
            Put32(ends, 0x10000000u + b);
            Put32(idx, 0x20000000u + b);
        }
        Bytes file = Header("ATEX", "DXT3", 8, 8);
        Level(file, ATEX_FLAG_ALPHA4, Cat({bits, rawAlpha, ends, idx}));
        Decoded d;
        Decode(file, &d);
        ASSERT_TRUE(d.ok);
        const u8* l = d.bits[0];
        EXPECT_EQ(Bytes(l, l + 8), Bytes(8, 0x00));
        EXPECT_EQ(Bytes(l + 16, l + 24), Bytes(8, 0x55));
        EXPECT_EQ(Bytes(l + 32, l + 40), rawAlpha);
        EXPECT_EQ(Bytes(l + 48, l + 56), Bytes(8, 0x55));
        for (u32 b = 0; b < 4; ++b) {
            EXPECT_EQ(Get32(l + 16 * b + 8), 0x10000000u + b);
            EXPECT_EQ(Get32(l + 16 * b + 12), 0x20000000u + b);
        }
    }
    // DXTA, 7 blocks: alpha value 200; a run of 18 with symbol 2 never passes the last block.
    {
        const Bytes bits = BitText().Value(200, 8).Run(18).Sym3(2).Words();
        Bytes file = Header("ATEX", "DXTA", 28, 4);
        Level(file, ATEX_FLAG_ALPHA8, bits);
        Decoded d;
        Decode(file, &d);
        ASSERT_TRUE(d.ok);
        for (u32 b = 0; b < 7; ++b)
            EXPECT_EQ(Bytes(d.bits[0] + 8 * b, d.bits[0] + 8 * b + 8), (Bytes{200, 200, 0, 0, 0, 0, 0, 0}));
    }
    // DXT5, 17 blocks, both coders: the alpha coder's run of 17 of symbol 1, then the colour
    // coder's runs of 16 and 1; its solid block has no three-colour mode outside DXT1.
    {
        const u32 c = 0x808080;
        const Bytes bits =
            BitText().Value(0, 8).Run(17).Sym3(1).Value(c, 24).Run(16).Sym2(1).Run(1).Sym2(0).Words();
        Bytes ends, idx;
        Put32(ends, 0xABCD1234);
        Put32(idx, 0x99999999);
        Bytes file = Header("ATEX", "DXT5", 68, 4);
        Level(file, ATEX_FLAG_ALPHA8 | ATEX_FLAG_COLOR, Cat({bits, ends, idx}));
        Decoded d;
        Decode(file, &d);
        ASSERT_TRUE(d.ok);
        u8 solid[8];
        ImgDxtSolidColor(solid, c, false);
        for (u32 b = 0; b < 17; ++b) {
            EXPECT_EQ(Bytes(d.bits[0] + 16 * b, d.bits[0] + 16 * b + 8), Bytes(8, 0));
            if (b < 16) {
                EXPECT_EQ(std::memcmp(d.bits[0] + 16 * b + 8, solid, 8), 0);
            }
        }
        EXPECT_EQ(Get32(d.bits[0] + 16 * 16 + 8), 0xABCD1234u);
        EXPECT_EQ(Get32(d.bits[0] + 16 * 16 + 12), 0x99999999u);
    }
    // A level whose raw data ends early: the missing words read as 0. The endpoint words of
    // both blocks come first, then their index words.
    {
        Bytes file = Header("ATEX", "DXT1", 8, 4);
        Level(file, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        Decoded d;
        Decode(file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(Bytes(d.bits[0], d.bits[0] + 16), (Bytes{1, 2, 3, 4, 9, 10, 11, 12, 5, 6, 7, 8, 0, 0, 0, 0}));
    }
}

TEST(ImgAtex, ColorCoderWritesTheReproducedColor) {
    // Eight DXT5 blocks of one colour, index 2 between two endpoints, that the solid block of
    // that colour does not reproduce. The file carries the colour that reproduces itself, and
    // the blocks read back as its solid block.
    u32 e0 = 0xFFFF, h = 0;
    for (;; --e0) {
        ASSERT_GT(e0, 0x8000u);
        const Bytes half = ColorHalf(e0, 0, 0xAAAAAAAA);
        h = Pixel0(half.data());
        u8 solid[8];
        ImgDxtSolidColor(solid, h & 0xFFFFFF, false);
        if (Pixel0(solid) != h)
            break;
    }
    Bytes blocks;
    for (u32 b = 0; b < 8; ++b)
        blocks = Cat({blocks, Bytes{7, 9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, ColorHalf(e0, 0, 0xAAAAAAAA)});
    // One row of eight blocks: every block of the image is one of the eight above.
    Image img(GR_FORMAT_DXT5, {32, 4}, 1);
    ASSERT_EQ(blocks.size(), 8u * 16);
    std::memcpy(img.bits[0], blocks.data(), blocks.size());
    const Bytes file = Write(img.bits, GR_FORMAT_DXT5, img.dims, 1, ATEX_MAGIC);
    EXPECT_EQ(Get32(&file[16]), ATEX_FLAG_COLOR);
    // The alpha halves vary, so the colour coder's 24-bit colour opens the bit section.
    const u32 written = Get32(&file[20]) >> 8;
    EXPECT_NE(written, h & 0xFFFFFF);
    u8 solid[8];
    ImgDxtSolidColor(solid, written, false);
    EXPECT_EQ(Pixel0(solid) & 0xFFFFFF, written);  // a fixed point
    Decoded d;
    Decode(file, &d);
    ASSERT_TRUE(d.ok);
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(std::memcmp(d.bits[0] + 16 * b + 8, solid, 8), 0);
}

// ---- Round trips -----------------------------------------------------------------------------

// UI art: fully transparent blocks, blocks of a few solid colours (one of them frequent),
// and photo-like pixels with alpha.
std::vector<u32> Art(const Coord2u& dims, u32 seed) {
    std::vector<u32> px = ImgTestPhoto(dims, seed, true);
    const u32 solids[3] = {0xFF3366CC, 0xFFFFFFFF, 0x80FF0000};
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            const u32 bx = x / 4, by = y / 4, k = (bx * 7 + by * 3 + seed) % 6;
            if (k == 0)
                px[(size_t)y * dims.x + x] = 0;
            else if (k <= 2)
                px[(size_t)y * dims.x + x] = solids[(bx + by) % 3];
        }
    return px;
}

// The chain of a format from art: ARGB8888 levels made by the front end, then encoded.
void MakeChain(Image* img, u32 seed) {
    u8** wide = ImgMemAlloc(GR_FORMAT_ARGB8888, img->dims, 0, nullptr);
    const std::vector<u32> px = Art(img->dims, seed);
    std::memcpy(wide[0], px.data(), px.size() * 4);
    GrImageGenerateMips(wide, nullptr, GR_FORMAT_ARGB8888, img->dims, 1, img->levels, 0.5f);
    GrImageBlt(img->bits, nullptr, img->format, wide, nullptr, GR_FORMAT_ARGB8888, img->dims, img->levels, 0);
    ImgMemFree(wide);
}

bool UniformIndices(u32 indices) {
    return indices == (indices & 3) * 0x55555555u;
}

// Blocks read back equal what was written, except where a coder put its own form of a block:
// an alpha half of one alpha (same alphas), a fully transparent DXT1 block (the canonical
// one), a colour half of one colour (the level's one coded colour, which reproduces itself).
void ExpectRoundTrip(const Image& img, const Decoded& d) {
    const u32 bb = BlockBytes(img.format);
    const bool alphaHalf = img.format != GR_FORMAT_DXT1;
    const bool colorHalf = img.format != GR_FORMAT_DXTA;
    const u32 colorOffset = alphaHalf && colorHalf ? 8 : 0;
    for (u32 l = 0; l < img.levels; ++l) {
        const u32 count = BlockCount(ImgCalcLevelDims(img.dims, l));
        u32 coded = 0;
        for (u32 b = 0; b < count; ++b) {
            const u8* o = img.bits[l] + (size_t)b * bb;
            const u8* r = d.bits[l] + (size_t)b * bb;
            SCOPED_TRACE(testing::Message() << "level " << l << " block " << b);
            if (alphaHalf && std::memcmp(o, r, 8)) {
                ASSERT_NE(img.format, GR_FORMAT_DXTN);  // raw only
                u32 po[16], pr[16];
                const bool interp = img.format != GR_FORMAT_DXT2 && img.format != GR_FORMAT_DXT3;
                (interp ? ImgDxtDecodeAlphaInterp : ImgDxtDecodeAlphaExplicit)(po, o);
                (interp ? ImgDxtDecodeAlphaInterp : ImgDxtDecodeAlphaExplicit)(pr, r);
                for (u32 i = 0; i < 16; ++i) {
                    ASSERT_EQ(po[i] >> 24, pr[i] >> 24);
                    ASSERT_EQ(po[i] >> 24, po[0] >> 24);
                }
            }
            if (colorHalf && std::memcmp(o + colorOffset, r + colorOffset, 8)) {
                const u32 oe = Get32(o + colorOffset), oi = Get32(o + colorOffset + 4);
                if (img.format == GR_FORMAT_DXT1 && oi == 0xFFFFFFFF && (oe & 0xFFFF) <= (oe >> 16)) {
                    ASSERT_EQ(Get32(r), 0xFFFFFFFEu);
                    ASSERT_EQ(Get32(r + 4), 0xFFFFFFFFu);
                    continue;
                }
                ASSERT_TRUE(UniformIndices(oi));
                ASSERT_TRUE(UniformIndices(Get32(r + colorOffset + 4)));
                const u32 c = Pixel0(r + colorOffset);
                ASSERT_EQ(c >> 24, 0xFFu);
                if (coded) {
                    ASSERT_EQ(c, coded);
                }
                coded = c;
                u8 solid[8];
                ImgDxtSolidColor(solid, c & 0xFFFFFF, img.format == GR_FORMAT_DXT1);
                ASSERT_EQ(Pixel0(solid), c);  // the written colour reproduces itself
            }
        }
    }
}

TEST(ImgAtex, RoundTripsInEveryFormat) {
    struct Shape {
        Coord2u dims;
        u32 levels;  // 0: the full chain
    };
    const Shape shapes[] = {{{64, 64}, 1}, {{64, 64}, 0}, {{32, 8}, 0}, {{1, 16}, 0}, {{12, 20}, 0}, {{4, 4}, 1}};
    u32 flagsSeen = 0;
    for (u32 format : s_dxtFormats)
        for (const Shape& s : shapes)
            for (u32 magic : {ATEX_MAGIC, ATTX_MAGIC}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " " << s.dims.x << "x" << s.dims.y
                                                << " levels " << s.levels << " magic " << std::hex << magic);
                const u32 levels = s.levels ? s.levels : ImgCalcLevelCount(s.dims);
                Image img(format, s.dims, levels);
                MakeChain(&img, format * 3 + s.dims.x);
                const Bytes file = Write(img.bits, format, s.dims, levels, magic);
                // Never longer than the plain levels.
                size_t plain = 12;
                for (u32 l = 0; l < levels; ++l)
                    plain += 8 + img.LevelBytes(l);
                EXPECT_LE(file.size(), plain);
                for (size_t at = 12; at + 8 <= file.size(); at += Get32(&file[at]))
                    flagsSeen |= Get32(&file[at + 4]);
                Decoded d;
                Decode(file, &d);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.format, format);
                // Identification stops at the first level with both sides shifted to zero.
                u32 expectLevels = 0;
                while (expectLevels < levels && ((s.dims.x >> expectLevels) || (s.dims.y >> expectLevels)))
                    ++expectLevels;
                EXPECT_EQ(d.levels, expectLevels);
                img.levels = d.levels;
                ExpectRoundTrip(img, d);
            }
    // The art gave every coder something to do.
    EXPECT_EQ(flagsSeen, 0x0Fu);
}

TEST(ImgAtex, TerrainRoundTrip) {
    for (u32 format : {GR_FORMAT_DXT2, GR_FORMAT_DXT3}) {
        Image img(format, {256, 256}, 9);
        MakeChain(&img, 5);
        const Bytes attx = Write(img.bits, format, img.dims, 9, ATTX_MAGIC);
        const Bytes atex = Write(img.bits, format, img.dims, 9, ATEX_MAGIC);
        EXPECT_EQ(Get32(&attx[16]) & ATEX_FLAG_TERRAIN, ATEX_FLAG_TERRAIN);
        EXPECT_EQ(Get32(&atex[16]) & ATEX_FLAG_TERRAIN, 0u);
        Decoded a, t;
        Decode(atex, &a);
        Decode(attx, &t);
        ASSERT_TRUE(a.ok && t.ok);
        // Off the borders and on the smaller levels both files read back the same.
        for (u32 y = 0; y < 64; ++y)
            for (u32 x = 0; x < 64; ++x)
                if (!IsBorder(x) && !IsBorder(y)) {
                    ASSERT_EQ(std::memcmp(a.bits[0] + 16 * (y * 64 + x), t.bits[0] + 16 * (y * 64 + x), 16), 0);
                }
        for (u32 l = 1; l < 9; ++l)
            EXPECT_EQ(std::memcmp(a.bits[l], t.bits[l], ImgCalcLevelBytes(format, img.dims, l)), 0);
    }
}

// ---- Bloat -----------------------------------------------------------------------------------

Bytes SingleLevel(u32 format, Coord2u dims, u32 seed, u32 levels = 1) {
    Image img(format, dims, levels);
    MakeChain(&img, seed);
    return Write(img.bits, format, dims, levels, ATEX_MAGIC);
}

// Bloats with a state slot, one step per call.
Bytes BloatInSteps(const Bytes& file, u32* calls) {
    TArray<u8> out;
    void* state = nullptr;
    int r;
    *calls = 0;
    do {
        r = ImgAtexBloat((u32)file.size(), file.data(), &out, &state);
        ++*calls;
        if (r == 1 && state)
            continue;
        break;
    } while (*calls < 100);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(state, nullptr);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

TEST(ImgAtex, BloatStepwiseEqualsOneCall) {
    for (u32 format : s_dxtFormats) {
        SCOPED_TRACE(format);
        const Bytes file = SingleLevel(format, {64, 32}, format);
        TArray<u8> once;
        ASSERT_EQ(ImgAtexBloat((u32)file.size(), file.data(), &once, nullptr), 1);
        u32 calls = 0;
        const Bytes steps = BloatInSteps(file, &calls);
        EXPECT_EQ(steps, Bytes(once.Ptr(), once.Ptr() + once.Count()));
        EXPECT_GT(calls, 6u);  // a read, then six levels each resampled and converted
        u32 f, levels;
        Coord2u dims;
        ASSERT_TRUE(ImgAtexIdentify(steps.data(), (u32)steps.size(), &f, &dims, &levels));
        EXPECT_EQ(levels, 7u);
    }
}

// Level n is GrImageResize of level n - 1 (ARGB8888, filter 1), then converted to the format.
TEST(ImgAtex, BloatLevelsAreResampledThenConverted) {
    for (u32 format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_DXTN}) {
        for (u32 present : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << format << " present " << present);
            const Coord2u dims{32, 64};
            const u32 full = ImgCalcLevelCount(dims);
            const Bytes file = SingleLevel(format, dims, 11, present);
            Decoded in;
            Decode(file, &in);
            ASSERT_TRUE(in.ok);
            ASSERT_EQ(in.levels, present);
            u8** wide = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, full, nullptr);
            const u32 last = present - 1;
            GrImageBlt(wide + last, nullptr, GR_FORMAT_ARGB8888, in.bits + last, nullptr, format,
                       ImgCalcLevelDims(dims, last), 1, 0);
            for (u32 n = present; n < full; ++n) {
                GrImageResize(wide[n], nullptr, GR_FORMAT_ARGB8888, ImgCalcLevelDims(dims, n), wide[n - 1], nullptr,
                              GR_FORMAT_ARGB8888, ImgCalcLevelDims(dims, n - 1), 1.0f);
                GrImageBlt(in.bits + n, nullptr, format, wide + n, nullptr, GR_FORMAT_ARGB8888,
                           ImgCalcLevelDims(dims, n), 1, 0);
            }
            ImgMemFree(wide);
            const Bytes expected = Write(in.bits, format, dims, full, ATEX_MAGIC);
            TArray<u8> out;
            ASSERT_EQ(ImgAtexBloat((u32)file.size(), file.data(), &out, nullptr), 1);
            EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), expected);
        }
    }
}

TEST(ImgAtex, BloatRefusesWhatItCannotRead) {
    Bytes bad = FileCases()[0].expected;
    bad[16] = 40;  // flags 40
    TArray<u8> out;
    void* state = nullptr;
    EXPECT_EQ(ImgAtexBloat((u32)bad.size(), bad.data(), &out, &state), 0);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(ImgAtexBloat((u32)bad.size(), bad.data(), &out, nullptr), 0);
    EXPECT_EQ(ImgAtexBloat(3, "ATE", &out, nullptr), 0);
    // The front end's entry takes "ATEX" files only.
    const Bytes attx = SingleLevel(GR_FORMAT_DXT3, {8, 8}, 2);
    Bytes asAttx = attx;
    asAttx[2] = 'T';
    EXPECT_EQ(GrImageBloatAtex((u32)asAttx.size(), asAttx.data(), &out, nullptr), 0);
    EXPECT_EQ(GrImageBloatAtex((u32)attx.size(), attx.data(), &out, nullptr), 1);
}

}  // namespace

}  // namespace ImgAtexTests

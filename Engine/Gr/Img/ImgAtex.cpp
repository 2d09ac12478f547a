// Texture files: the format table, identification and the reader.
#include "Engine/Gr/Img/ImgAtex.h"

#include <cstring>

#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgAtexInt.h"
#include "Engine/Gr/Img/ImgDxt.h"

namespace {

// Identifies a texture file and unpacks its levels into plain DXT blocks. After the file header
// each level carries its own size and flags, then a bit stream followed by raw words. ReadLevel
// runs the coders named by the flags, which fill constant blocks and mark them in two bit sets,
// one for alpha halves and one for colour halves. Blocks still unmarked take their data from the
// raw words, and terrain levels finally get their border blocks mirrored from inner ones. The
// coders share one bit reader and the same sets, so their order is part of the format.
constexpr u32 Code(char c) {
    return 0x00545844u | (u32)(u8)c << 24;  // "DXT" then c
}

constexpr u32 ALPHA4 = ATEX_FLAG_ALPHA4;
constexpr u32 ALPHA8 = ATEX_FLAG_ALPHA8;
constexpr u32 COLOR = ATEX_FLAG_COLOR;

// In format order, DXT1 to DXTN. Which halves a block has follows from the format's class:
// an alpha half with IMG_FMT_ALPHA_FULL or IMG_FMT_DATA (and DXTL's first half), a colour
// half with IMG_FMT_COLOR or IMG_FMT_DATA.
const AtexFormat s_formats[] = {
    {GR_FORMAT_DXT1, Code('1'), 8, false, true, 0, ATEX_FLAG_TRANSPARENT | COLOR},
    {GR_FORMAT_DXT2, Code('2'), 16, true, true, 8, ALPHA4 | COLOR | ATEX_FLAG_TERRAIN},
    {GR_FORMAT_DXT3, Code('3'), 16, true, true, 8, ALPHA4 | COLOR | ATEX_FLAG_TERRAIN},
    {GR_FORMAT_DXT4, Code('4'), 16, true, true, 8, ALPHA8 | COLOR},
    {GR_FORMAT_DXT5, Code('5'), 16, true, true, 8, ALPHA8 | COLOR},
    {GR_FORMAT_DXTA, Code('A'), 8, true, false, 0, ALPHA8},
    {GR_FORMAT_DXTL, Code('L'), 16, true, true, 8, ALPHA8 | COLOR},
    {GR_FORMAT_DXTN, Code('N'), 16, true, true, 8, COLOR},
};

// One level header: where it starts and what it says.
struct LevelHeader {
    u32 at;
    // Size of the level including this header, so at + bytes is where the next level starts.
    u32 bytes;
    // Coders used by the level; 0 means the payload is raw words from its first byte.
    u32 flags;
};

// The header of the level at `at`; false when it is malformed or ends beyond the data.
bool ReadLevelHeader(const u8* data, u32 size, u32 at, LevelHeader* h) {
    // Summed in 64 bits so that a large offset or size cannot wrap round and pass the test.
    if ((u64)at + ATEX_LEVEL_HEADER_BYTES > size)
        return false;
    h->at = at;
    h->bytes = LoadLe32(data + at);
    h->flags = LoadLe32(data + at + 4);
    // A level with no payload is refused, as are flag values from ATEX_FLAGS up.
    return h->bytes > ATEX_LEVEL_HEADER_BYTES && (u64)at + h->bytes <= size && h->flags < ATEX_FLAGS;
}

// ---- Reading one level -------------------------------------------------------------------

inline u32 ReadRunLength(CmpBitReader& r) {
    // Three code lengths: 1 is a run of 1, 01 is a run of ATEX_RUN_MAX, and 00 with four more bits
    // is 17 minus those bits. So 001111 gives 2 and 000000 gives 17.
    const u32 top = u32(r.m_buf >> 58);  // the next 6 bits
    if (top & 0x20) {
        r.Consume(1);
        return 1;
    }
    if (top & 0x10) {
        r.Consume(2);
        return ATEX_RUN_MAX;
    }
    r.Consume(6);
    return 17 - (top & 0xF);
}

// Alpha coders: 0, 10 or 11.
inline u32 ReadSymbol3(CmpBitReader& r) {
    // The second bit counts only when the first is set, so one look at two bits settles both code
    // lengths.
    const u32 top = u32(r.m_buf >> 62);
    if (!(top & 2)) {
        r.Consume(1);
        return 0;
    }
    r.Consume(2);
    return top & 1 ? 2 : 1;
}

inline u32 ReadSymbol2(CmpBitReader& r) {
    return r.Read(1);
}

// Runs over the blocks not known in `known`, handing each block of a non-zero symbol to
// apply(block, symbol). Runs stop at the level's last block.
template <bool THREE, class Apply>
void DecodeRuns(CmpBitReader& r, u32 count, const u32* known, Apply&& apply) {
    const u32 words = AtexBitWords(count);
    // The blocks of word w not known and not yet covered by a run.
    const auto unknown = [&](u32 w) {
        // In the last word the bits past count are masked off, so no run reaches a block that does
        // not exist. With 40 blocks the second word keeps its low 8 bits.
        const u32 m = ~known[w];
        return w + 1 == words && (count & 31) ? m & ((1u << (count & 31)) - 1) : m;
    };
    // m is a private copy of the current word's open blocks, so apply may mark blocks in the known
    // set while a run is under way.
    u32 w = 0, m = words ? unknown(0) : 0;
    for (;;) {
        // Checked before a run is read: once no open block is left the coder stops without taking
        // bits that belong to what follows.
        while (!m) {
            if (++w >= words)
                return;
            m = unknown(w);
        }
        // A run length takes up to 6 bits and its symbol up to 2, so 8 bits cover one pair.
        if (r.m_avail < 8)
            r.Refill();
        u32 length = ReadRunLength(r);
        const u32 symbol = THREE ? ReadSymbol3(r) : ReadSymbol2(r);
        // Length counts open blocks only, and a run carries on across words. With block 1 already
        // known, a run of 3 from block 0 covers 0, 2 and 3.
        while (length) {
            while (!m) {
                if (++w >= words)
                    return;
                m = unknown(w);
            }
            // Symbol 0 passes over its blocks without marking them, which leaves them to a later
            // coder or the raw section. Each step clears the lowest set bit of m.
            if (!symbol) {
                for (; length && m; --length)
                    m &= m - 1;
                continue;
            }
            for (; length && m; --length) {
                apply(w * 32 + (u32)__builtin_ctz(m), symbol);
                m &= m - 1;
            }
        }
    }
}

// Raw words from the level's raw section; past its end they read as 0.
struct RawWords {
    const u8* p;
    u32 left;  // whole words left
    inline u32 Next() {
        // Reading on as 0 lets a shortened level still decode to defined blocks.
        if (!left)
            return 0;
        const u32 v = LoadLe32(p);
        p += 4;
        --left;
        return v;
    }
};

// Reverses the four 4-bit fields of each 16-bit row and the four 2-bit fields of each byte.
inline u64 MirrorAlpha4(u64 a) {
    // Nibbles are swapped within bytes, then bytes within rows: a row of 0x1234 becomes 0x2143,
    // then 0x4321.
    a = ((a & 0x0F0F0F0F0F0F0F0Full) << 4) | ((a >> 4) & 0x0F0F0F0F0F0F0F0Full);
    return ((a & 0x00FF00FF00FF00FFull) << 8) | ((a >> 8) & 0x00FF00FF00FF00FFull);
}
inline u32 MirrorIndices(u32 v) {
    // Neighbouring 2-bit fields are swapped, then the nibbles of each byte, so a row of 0x1B
    // becomes 0xE4.
    v = ((v & 0x33333333u) << 2) | ((v >> 2) & 0x33333333u);
    return ((v & 0x0F0F0F0Fu) << 4) | ((v >> 4) & 0x0F0F0F0Fu);
}
inline u64 FlipAlpha4(u64 a) {
    // Swapping 16-bit halves and then 32-bit halves reverses the order of the four rows.
    a = ((a & 0x0000FFFF0000FFFFull) << 16) | ((a >> 16) & 0x0000FFFF0000FFFFull);
    return (a << 32) | (a >> 32);
}
inline u32 FlipIndices(u32 v) {
    // Each row of indices is one byte, so a byte swap turns the block upside down.
    return __builtin_bswap32(v);
}

// Rebuilds every border block of a 256 x 256 DXT2 or DXT3 level from its mirrored source.
void FillBorders(u8* level) {
    constexpr u32 SIDE = TERRAIN_SIDE / 4;
    for (u32 y = 0; y < SIDE; ++y) {
        const bool flipY = AtexIsBorder(y);
        for (u32 x = 0; x < SIDE; ++x) {
            const bool mirrorX = AtexIsBorder(x);
            if (!mirrorX && !flipY)
                continue;
            // x ^ 3 mirrors a block within its group of four: 0 pairs with 3 and 1 with 2. The
            // work is done in place, so it relies on the source being an inner block that is
            // already complete. A corner block is mirrored both ways.
            const u32 sx = mirrorX ? x ^ 3 : x, sy = flipY ? y ^ 3 : y;
            const u8* s = level + 16 * ((size_t)sy * SIDE + sx);
            u64 alpha;
            std::memcpy(&alpha, s, 8);
            // Endpoints are copied as they are, since mirroring only moves texels about and the
            // palette stays the same.
            const u32 endpoints = LoadLe32(s + 8);
            u32 indices = LoadLe32(s + 12);
            if (mirrorX) {
                alpha = MirrorAlpha4(alpha);
                indices = MirrorIndices(indices);
            }
            if (flipY) {
                alpha = FlipAlpha4(alpha);
                indices = FlipIndices(indices);
            }
            u8* d = level + 16 * ((size_t)y * SIDE + x);
            std::memcpy(d, &alpha, 8);
            StoreLe32(d + 8, endpoints);
            StoreLe32(d + 12, indices);
        }
    }
}

// Adds up set bits a word at a time, in pairs, nibbles and bytes, with the multiply gathering the
// byte sums in the top byte. Whole words are counted, so bits at or past count must be clear.
u32 CountKnown(const u32* set, u32 count) {
    u32 n = 0;
    for (u32 w = 0; w < AtexBitWords(count); ++w) {
        u32 v = set[w];
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        n += (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
    }
    return n;
}

// The raw section into the blocks not known, when it holds all of them: alpha halves from
// `alpha`, endpoint words from `ends` and index words from `indices`, in block order. Groups
// of 32 blocks that no coder touched are copied without looking at the sets.
template <u32 BB, bool ALPHA, bool COLOR>
void ScatterRaw(u8* out, u32 count, const u32* alphaKnown, const u32* colorKnown, const u8* alpha, const u8* ends,
                const u8* indices) {
    // The colour half sits behind the alpha half when a block has both, otherwise at the start.
    constexpr u32 COLOR_AT = ALPHA && COLOR ? 8 : 0;
    // The three source pointers move on by themselves across all groups, so blocks must be visited
    // in rising order for each half. Nothing here checks their ends; ReadLevel does so beforehand.
    auto copyAlpha = [&](u8* block) {
        std::memcpy(block, alpha, 8);
        alpha += 8;
    };
    auto copyColor = [&](u8* block) {
        std::memcpy(block + COLOR_AT, ends, 4);
        std::memcpy(block + COLOR_AT + 4, indices, 4);
        ends += 4;
        indices += 4;
    };
    for (u32 w = 0, base = 0; base < count; ++w, base += 32) {
        const u32 n = count - base < 32 ? count - base : 32;
        // A short last group gets a mask of just its blocks; the full group is handled apart
        // because shifting a 32-bit value by 32 is undefined.
        const u32 live = n == 32 ? ~0u : (1u << n) - 1;
        const u32 ma = ALPHA ? ~alphaKnown[w] & live : 0, mc = COLOR ? ~colorKnown[w] & live : 0;
        u8* block = out + (size_t)base * BB;
        if ((!ALPHA || ma == live) && (!COLOR || mc == live)) {
            for (u32 i = 0; i < n; ++i, block += BB) {
                if (ALPHA)
                    copyAlpha(block);
                if (COLOR)
                    copyColor(block);
            }
            continue;
        }
        // Alpha and colour may have different gaps, so each half walks its own mask.
        for (u32 m = ma; ALPHA && m; m &= m - 1)
            copyAlpha(block + (size_t)__builtin_ctz(m) * BB);
        for (u32 m = mc; COLOR && m; m &= m - 1)
            copyColor(block + (size_t)__builtin_ctz(m) * BB);
    }
}

void ReadLevel(const AtexFormat& f, const u8* payload, u32 payloadBytes, u32 flags, const Coord2u& dims, u8* out,
               u32* alphaKnown, u32* colorKnown) {
    const u32 count = AtexBlockCount(dims);
    const u32 words = AtexBitWords(count);
    // The sets are reused from level to level and must start empty. A set bit means that half of
    // the block is done, or will be filled from its mirror source.
    std::memset(alphaKnown, 0, words * 4);
    std::memset(colorKnown, 0, words * 4);
    const bool terrain = (flags & ATEX_FLAG_TERRAIN) && AtexTerrainLevel(f.format, dims);
    const u32 bb = f.blockBytes;
    u32 rawStart = 0;
    if (flags) {
        CmpBitReader r;
        r.Init(payload, payloadBytes);
        // Borders are marked before the coders run, since the stream has no entries for them and
        // run lengths count only open blocks.
        if (terrain) {
            AtexMarkBorders(alphaKnown);
            AtexMarkBorders(colorKnown);
        }
        // Flags for coders that this format does not have are ignored.
        const u32 coders = flags & f.coders;
        if (coders & ATEX_FLAG_TRANSPARENT) {
            DecodeRuns<false>(r, count, colorKnown, [&](u32 b, u32) {
                u8* c = out + (size_t)b * bb + f.colorOffset;
                // The endpoints are 0xFFFE and 0xFFFF; the first being smaller selects
                // three-colour mode, and index 3 throughout makes all 16 texels transparent.
                StoreLe32(c, 0xFFFFFFFEu);
                StoreLe32(c + 4, 0xFFFFFFFFu);
                AtexBitSet(alphaKnown, b);
                AtexBitSet(colorKnown, b);
            });
        }
        if (coders & ATEX_FLAG_ALPHA4) {
            r.Refill();
            // One 4-bit alpha serves the whole level, copied into all 16 texels: 0xA becomes
            // 0xAAAAAAAAAAAAAAAA. Symbol 2 writes it, symbol 1 writes zero alpha.
            const u64 value = r.Read(4) * 0x1111111111111111ull;
            DecodeRuns<true>(r, count, alphaKnown, [&](u32 b, u32 symbol) {
                const u64 half = symbol == 2 ? value : 0;
                std::memcpy(out + (size_t)b * bb, &half, 8);
                AtexBitSet(alphaKnown, b);
            });
        }
        if (coders & ATEX_FLAG_ALPHA8) {
            r.Refill();
            // Both alpha endpoints get the value and the index bits stay 0, so every texel reads
            // the first endpoint.
            const u64 value = r.Read(8) * 0x0101ull;
            DecodeRuns<true>(r, count, alphaKnown, [&](u32 b, u32 symbol) {
                const u64 half = symbol == 2 ? value : 0;
                std::memcpy(out + (size_t)b * bb, &half, 8);
                AtexBitSet(alphaKnown, b);
            });
        }
        if (coders & ATEX_FLAG_COLOR) {
            r.Refill();
            // The level has a single solid colour; its block is built once and copied to each
            // block the runs select.
            const u32 color = r.Read(24);
            u8 solid[8];
            ImgDxtSolidColor(solid, color, f.format == GR_FORMAT_DXT1);
            DecodeRuns<false>(r, count, colorKnown, [&](u32 b, u32) {
                std::memcpy(out + (size_t)b * bb + f.colorOffset, solid, 8);
                AtexBitSet(colorKnown, b);
            });
        }
        // Bits loaded less bits still unread gives the bits used, and the raw section starts at
        // the next whole 32-bit word. After 70 bits that is word 3, byte 12.
        const u64 consumed = 8 * (u64)r.m_next - r.m_avail;
        rawStart = (u32)(((consumed + 31) >> 5) * 4);
    }

    const u32 rawWords = rawStart < payloadBytes ? (payloadBytes - rawStart) / 4 : 0;
    const u32 rawAlpha = f.alphaHalf ? count - CountKnown(alphaKnown, count) : 0;
    const u32 rawColor = f.colorHalf ? count - CountKnown(colorKnown, count) : 0;
    // Each open half needs two words: 100 alpha and 60 colour halves take 320. Passing this test
    // is what lets ScatterRaw copy without checking for the end.
    if (2 * (u64)rawAlpha + 2 * (u64)rawColor <= rawWords) {
        const u8* alpha = payload + rawStart;
        const u8* ends = alpha + 8 * (size_t)rawAlpha;
        if (bb == 8 && f.colorHalf)
            ScatterRaw<8, false, true>(out, count, alphaKnown, colorKnown, alpha, ends, ends + 4 * (size_t)rawColor);
        else if (bb == 8)
            ScatterRaw<8, true, false>(out, count, alphaKnown, colorKnown, alpha, ends, ends);
        else
            ScatterRaw<16, true, true>(out, count, alphaKnown, colorKnown, alpha, ends, ends + 4 * (size_t)rawColor);
    } else {
        // The raw data ends early: what is missing reads as 0.
        RawWords raw{payload + rawStart, rawWords};
        // Same layout as in ScatterRaw: all alpha halves, then all endpoint words, then all index
        // words. That is why colour takes two passes.
        if (f.alphaHalf) {
            for (u32 b = 0; b < count; ++b) {
                if (AtexBitTest(alphaKnown, b))
                    continue;
                u8* a = out + (size_t)b * bb;
                StoreLe32(a, raw.Next());
                StoreLe32(a + 4, raw.Next());
            }
        }
        if (f.colorHalf) {
            for (u32 b = 0; b < count; ++b)
                if (!AtexBitTest(colorKnown, b))
                    StoreLe32(out + (size_t)b * bb + f.colorOffset, raw.Next());
            for (u32 b = 0; b < count; ++b)
                if (!AtexBitTest(colorKnown, b))
                    StoreLe32(out + (size_t)b * bb + f.colorOffset + 4, raw.Next());
        }
    }
    // Comes last because the borders copy inner blocks, which must be complete by now.
    if (terrain)
        FillBorders(out);
}

}  // namespace

// Returns null for a format that is not in the table, which callers use as the test for support.
const AtexFormat* AtexFindFormat(u32 format) {
    for (const AtexFormat& f : s_formats)
        if (f.format == format)
            return &f;
    return nullptr;
}

const AtexFormat* AtexFindCode(u32 code) {
    for (const AtexFormat& f : s_formats)
        if (f.code == code)
            return &f;
    return nullptr;
}

// Adds to the set without clearing it. The set must have room for SIDE * SIDE bits, one per block
// of a terrain level.
void AtexMarkBorders(u32* set) {
    constexpr u32 SIDE = TERRAIN_SIDE / 4;
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x)
            if (AtexIsBorder(x) || AtexIsBorder(y))
                AtexBitSet(set, y * SIDE + x);
}

u32 AtexBlockColor(u32 endpoints, u32 index) {
    const u32 e[2] = {endpoints & 0xFFFF, endpoints >> 16};
    u32 c[2][3];
    for (u32 i = 0; i < 2; ++i) {
        const u32 r = e[i] >> 11, g = (e[i] >> 5) & 0x3F, b = e[i] & 0x1F;
        // Repeats the high bits in the low ones so that the ends stay exact: 31 gives 248 + 7 =
        // 255, and green 63 gives 252 + 3 = 255.
        c[i][0] = r * 8 + r / 4;
        c[i][1] = g * 4 + g / 16;
        c[i][2] = b * 8 + b / 4;
    }
    u32 out[3];
    u32 alpha = 255;
    for (u32 k = 0; k < 3; ++k) {
        const u32 c0 = c[0][k], c1 = c[1][k];
        switch (index & 3) {
            case 0:
                out[k] = c0;
                break;
            case 1:
                out[k] = c1;
                break;
            case 2:
                // The blends are rounded to nearest: channels 255 and 0 give (510 + 0 + 1) / 3 =
                // 170 in four-colour mode.
                out[k] = e[0] > e[1] ? (2 * c0 + c1 + 1) / 3 : (c0 + c1 + 1) / 2;
                break;
            default:
                out[k] = e[0] > e[1] ? (c0 + 2 * c1 + 1) / 3 : (c0 + c1 + 1) / 2;
                // In three-colour mode index 3 is transparent, though its colour channels still
                // hold the average.
                if (e[0] <= e[1])
                    alpha = 0;
                break;
        }
    }
    return alpha << 24 | out[0] << 16 | out[1] << 8 | out[2];
}

u32 AtexBlockAlpha(u32 a0, u32 a1, u32 index) {
    if (index == 0)
        return a0;
    if (index == 1)
        return a1;
    // With a0 above a1 the six other indices are blends in sevenths: for 255 and 0, index 2 gives
    // (6 * 255 + 3) / 7 = 219. Otherwise indices 2 to 5 blend in fifths, 6 is 0 and 7 is 255. The
    // index must be 0 to 7.
    if (a1 < a0)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index <= 5)
        return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
    return index == 6 ? 0 : 255;
}

// Walks the level headers without decoding anything. The outputs are written only on success, so a
// refused file leaves them as they were.
bool ImgAtexIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    const u8* p = static_cast<const u8*>(data);
    if (!p || bytes < 20)
        return false;
    const u32 magic = LoadLe32(p);
    if (magic != ATEX_MAGIC && magic != ATTX_MAGIC)
        return false;
    const AtexFormat* f = AtexFindCode(LoadLe32(p + 4));
    if (!f)
        return false;
    const Coord2u d{LoadLe16(p + 8), LoadLe16(p + 10)};
    if (!ImgCalcWithinLimits(f->format, d))
        return false;
    u32 at = ATEX_HEADER_BYTES, n = 0;
    // Ends when both sides have shifted down to 0, so a full 8 x 4 chain has 4 levels. Data after
    // a full chain is not looked at.
    for (; (d.x >> n) || (d.y >> n); ++n) {
        // A level that ends exactly at the end of the data is the last; data that ends inside
        // a level header is a level that ends beyond the data.
        LevelHeader h;
        if (!ReadLevelHeader(p, bytes, at, &h))
            return false;
        at += h.bytes;
        if (at == bytes) {
            ++n;
            break;
        }
    }
    *format = f->format;
    *dims = d;
    *levels = n;
    return true;
}

// Format, size and level count come from the caller, normally as ImgAtexIdentify gave them; the
// file header is skipped here. Each entry of bits must hold all blocks of its level. On failure
// the levels before the bad one have already been written.
bool ImgAtexRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                 u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    const AtexFormat* f = AtexFindFormat(format);
    // A palette is refused because none of the formats in the table uses one.
    if (!p || !bits || palette || !f || !levels || bytes < ATEX_HEADER_BYTES || !dims.x || !dims.y)
        return false;
    // Sized for level 0, the largest, so the same memory serves every level.
    const u32 words = AtexBitWords(AtexBlockCount(dims));
    // One allocation holds both sets, alpha first and colour from sets + words; 8 bytes per word
    // is 4 for each.
    u32* sets = (u32*)MemAlloc((size_t)words * 8, 0, "ImgAtex", __LINE__);
    bool ok = true;
    u32 at = ATEX_HEADER_BYTES;
    for (u32 l = 0; l < levels; ++l) {
        LevelHeader h;
        if (!ReadLevelHeader(p, bytes, at, &h) || !bits[l]) {
            ok = false;
            break;
        }
        ReadLevel(*f, p + at + ATEX_LEVEL_HEADER_BYTES, h.bytes - ATEX_LEVEL_HEADER_BYTES, h.flags,
                  ImgCalcLevelDims(dims, l), bits[l], sets, sets + words);
        at += h.bytes;
    }
    MemFree(sets);
    return ok;
}

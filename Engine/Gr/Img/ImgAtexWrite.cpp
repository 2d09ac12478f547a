// Texture files: the writer and its four coders.
//
// Each coder looks at the blocks not yet known to it, gives each a symbol, cuts the symbols
// into runs of at most 18 and is used only when its header and runs cost fewer bits than the
// 64 bits that each block of a non-zero symbol saves.
#include <cstring>

#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgAtexInt.h"
#include "Engine/Gr/Img/ImgDxt.h"

namespace {

// Rounds of the colour coder's search for a colour that its solid block reproduces.
constexpr u32 COLOR_ROUNDS = 16;

inline u32 RunBits(u32 length) {
    return length == 1 ? 1 : length == ATEX_RUN_MAX ? 2 : 6;
}

inline void WriteRun(CmpBitWriter& w, u32 length) {
    if (length == 1)
        w.Write(1, 1);
    else if (length == ATEX_RUN_MAX)
        w.Write(1, 2);
    else
        w.Write(17 - length, 6);
}

// The working buffers of one write, sized for level 0.
struct Scratch {
    TArray<u32> alphaKnown, colorKnown;
    TArray<u32> order;   // the blocks a coder looks at
    TArray<u8> symbols;  // their symbols
    TArray<u32> colors, sorted;

    void Open(u32 blocks) {
        const u32 words = AtexBitWords(blocks);
        alphaKnown.SetCount(words);
        colorKnown.SetCount(words);
        order.SetCount(blocks);
        symbols.SetCount(blocks);
        colors.SetCount(blocks);
        sorted.SetCount(blocks);
    }
};

// One level being written.
struct LevelWriter {
    const AtexFormat& f;
    const u8* blocks;
    u32 count;
    Scratch& s;
    CmpBitWriter w;
    u32 flags = 0;

    u32 Word(u32 b, u32 offset) const { return LoadLe32(blocks + (size_t)b * f.blockBytes + offset); }
    u64 AlphaHalf(u32 b) const {
        u64 v;
        std::memcpy(&v, blocks + (size_t)b * f.blockBytes, 8);
        return v;
    }

    // The blocks not known in `known`, in order; returns their number.
    u32 Gather(const u32* known) {
        u32 n = 0;
        for (u32 b = 0; b < count; ++b)
            if (!AtexBitTest(known, b))
                s.order[n++] = b;
        return n;
    }

    // Whether the symbols of the n gathered blocks pay for a coder with this header; three
    // symbol codes for the alpha coders, else two.
    bool Pays(u32 n, u32 headerBits, bool three) const {
        u64 cost = headerBits, saving = 0;
        for (u32 i = 0; i < n;) {
            const u8 symbol = s.symbols[i];
            u32 length = 1;
            while (i + length < n && length < ATEX_RUN_MAX && s.symbols[i + length] == symbol)
                ++length;
            cost += RunBits(length) + (three && symbol ? 2 : 1);
            if (symbol)
                saving += 64 * (u64)length;
            i += length;
        }
        return cost < saving;
    }

    // Writes the runs of the n gathered blocks and marks those of a non-zero symbol known.
    void Emit(u32 n, bool three, u32* knownA, u32* knownB) {
        for (u32 i = 0; i < n;) {
            const u8 symbol = s.symbols[i];
            u32 length = 1;
            while (i + length < n && length < ATEX_RUN_MAX && s.symbols[i + length] == symbol)
                ++length;
            WriteRun(w, length);
            if (three)
                w.Write(symbol ? 2 | (symbol - 1) : 0, symbol ? 2 : 1);
            else
                w.Write(symbol, 1);
            if (symbol)
                for (u32 k = 0; k < length; ++k) {
                    AtexBitSet(knownA, s.order[i + k]);
                    if (knownB)
                        AtexBitSet(knownB, s.order[i + k]);
                }
            i += length;
        }
    }

    // DXT1 blocks whose sixteen pixels are all transparent.
    void Transparent() {
        const u32 n = Gather(s.colorKnown.Ptr());
        for (u32 i = 0; i < n; ++i) {
            const u32 endpoints = Word(s.order[i], f.colorOffset);
            const u32 indices = Word(s.order[i], f.colorOffset + 4);
            s.symbols[i] = indices == 0xFFFFFFFFu && (endpoints & 0xFFFF) <= (endpoints >> 16);
        }
        if (!Pays(n, 0, false))
            return;
        flags |= ATEX_FLAG_TRANSPARENT;
        Emit(n, false, s.colorKnown.Ptr(), s.alphaKnown.Ptr());
    }

    // The alpha coders: `value` gives a uniform block's alpha (or ~0 for a block that is not).
    template <class Value>
    void Alpha(u32 flag, u32 headerBits, u32 values, Value&& value) {
        const u32 n = Gather(s.alphaKnown.Ptr());
        u32 counts[256] = {};
        u32 best = 0, chosen = 0;
        for (u32 i = 0; i < n; ++i) {
            const u32 v = value(AlphaHalf(s.order[i]));
            s.colors[i] = v;
            if (v && v < values && ++counts[v] > best) {
                best = counts[v];
                chosen = v;
            }
        }
        for (u32 i = 0; i < n; ++i) {
            const u32 v = s.colors[i];
            s.symbols[i] = v == 0 ? 1 : (chosen && v == chosen) ? 2 : 0;
        }
        if (!Pays(n, headerBits, true))
            return;
        flags |= flag;
        w.Write(chosen, headerBits);
        Emit(n, true, s.alphaKnown.Ptr(), nullptr);
    }

    void Alpha4() {
        Alpha(ATEX_FLAG_ALPHA4, 4, 16, [](u64 half) { return AtexUniformAlpha4(half) ? u32(half & 0xF) : ~0u; });
    }

    void Alpha8() {
        Alpha(ATEX_FLAG_ALPHA8, 8, 256, [](u64 half) {
            return AtexUniformAlpha8(half) ? AtexBlockAlpha(half & 0xFF, (half >> 8) & 0xFF, u32(half >> 16) & 7) : ~0u;
        });
    }

    // The most frequent opaque colour of the n candidates in s.colors (the smallest among
    // equally frequent ones), by a radix sort over the low three bytes.
    u32 MostFrequent(u32 n) {
        u32* a = s.colors.Ptr();
        u32* b = s.sorted.Ptr();
        for (u32 shift = 0; shift < 24; shift += 8) {
            u32 counts[257] = {};
            for (u32 i = 0; i < n; ++i)
                ++counts[((a[i] >> shift) & 0xFF) + 1];
            for (u32 k = 1; k < 257; ++k)
                counts[k] += counts[k - 1];
            for (u32 i = 0; i < n; ++i)
                b[counts[(a[i] >> shift) & 0xFF]++] = a[i];
            u32* t = a;
            a = b;
            b = t;
        }
        u32 best = 0, bestCount = 0;
        for (u32 i = 0; i < n;) {
            u32 k = i + 1;
            while (k < n && a[k] == a[i])
                ++k;
            if (k - i > bestCount) {
                bestCount = k - i;
                best = a[i];
            }
            i = k;
        }
        return best;
    }

    void Color() {
        const u32 n = Gather(s.colorKnown.Ptr());
        u32 candidates = 0;
        for (u32 i = 0; i < n; ++i) {
            const u32 indices = Word(s.order[i], f.colorOffset + 4);
            if (!AtexUniformIndices(indices))
                continue;
            const u32 c = AtexBlockColor(Word(s.order[i], f.colorOffset), indices & 3);
            if (c >> 24)
                s.colors[candidates++] = c;
        }
        if (!candidates)
            return;
        const u32 h = MostFrequent(candidates);
        for (u32 i = 0; i < n; ++i) {
            const u32 indices = Word(s.order[i], f.colorOffset + 4);
            s.symbols[i] =
                AtexUniformIndices(indices) && AtexBlockColor(Word(s.order[i], f.colorOffset), indices & 3) == h;
        }
        if (!Pays(n, 24, false))
            return;
        // The colour that the reader's solid block reproduces; a search that cycles leaves
        // the blocks to the raw data.
        const bool threeColor = f.format == GR_FORMAT_DXT1;
        u32 color = h;
        bool fixed = false;
        for (u32 round = 0; round < COLOR_ROUNDS && !fixed; ++round) {
            u8 solid[8];
            const u32 indices = ImgDxtSolidColor(solid, color & 0xFFFFFF, threeColor);
            const u32 next = AtexBlockColor(LoadLe32(solid), indices & 3);
            fixed = next == color;
            color = next;
        }
        if (!fixed)
            return;
        flags |= ATEX_FLAG_COLOR;
        w.Write(color & 0xFFFFFF, 24);
        Emit(n, false, s.colorKnown.Ptr(), nullptr);
    }

    // Codes the level into `payload` (room for its plain size); returns the payload's bytes.
    u32 Write(u8* payload, u32 room, bool terrain) {
        w.Init(payload, room);
        std::memset(s.alphaKnown.Ptr(), 0, AtexBitWords(count) * 4);
        std::memset(s.colorKnown.Ptr(), 0, AtexBitWords(count) * 4);
        if (terrain) {
            AtexMarkBorders(s.alphaKnown.Ptr());
            AtexMarkBorders(s.colorKnown.Ptr());
            flags |= ATEX_FLAG_TERRAIN;
        }
        if (f.coders & ATEX_FLAG_TRANSPARENT)
            Transparent();
        if (f.coders & ATEX_FLAG_ALPHA4)
            Alpha4();
        if (f.coders & ATEX_FLAG_ALPHA8)
            Alpha8();
        if (f.coders & ATEX_FLAG_COLOR)
            Color();
        w.Flush();
        u8* raw = payload + 4 * (size_t)w.m_words;
        const u32* alphaKnown = s.alphaKnown.Ptr();
        const u32* colorKnown = s.colorKnown.Ptr();
        if (f.alphaHalf)
            for (u32 b = 0; b < count; ++b)
                if (!AtexBitTest(alphaKnown, b)) {
                    std::memcpy(raw, blocks + (size_t)b * f.blockBytes, 8);
                    raw += 8;
                }
        if (f.colorHalf) {
            for (u32 b = 0; b < count; ++b)
                if (!AtexBitTest(colorKnown, b)) {
                    std::memcpy(raw, blocks + (size_t)b * f.blockBytes + f.colorOffset, 4);
                    raw += 4;
                }
            for (u32 b = 0; b < count; ++b)
                if (!AtexBitTest(colorKnown, b)) {
                    std::memcpy(raw, blocks + (size_t)b * f.blockBytes + f.colorOffset + 4, 4);
                    raw += 4;
                }
        }
        return (u32)(raw - payload);
    }
};

}  // namespace

bool ImgAtexWrite(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 magic, TArray<u8>* out) {
    const AtexFormat* f = AtexFindFormat(format);
    if (!f || !bits || !out || !levels || (magic != ATEX_MAGIC && magic != ATTX_MAGIC))
        return false;
    if (!dims.x || !dims.y || dims.x >= 0x10000 || dims.y >= 0x10000)
        return false;
    u64 worst = ATEX_HEADER_BYTES;
    for (u32 l = 0; l < levels; ++l)
        worst += ATEX_LEVEL_HEADER_BYTES + (u64)AtexBlockCount(ImgCalcLevelDims(dims, l)) * f->blockBytes;
    if (worst > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)worst);
    u8* base = out->Ptr();
    StoreLe32(base, magic);
    StoreLe32(base + 4, f->code);
    StoreLe16(base + 8, (u16)dims.x);
    StoreLe16(base + 10, (u16)dims.y);
    Scratch scratch;
    scratch.Open(AtexBlockCount(dims));
    u32 at = ATEX_HEADER_BYTES;
    for (u32 l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        const u32 count = AtexBlockCount(d);
        LevelWriter lw{*f, bits[l], count, scratch, {}};
        const bool terrain = magic == ATTX_MAGIC && l == 0 && AtexTerrainLevel(format, d);
        const u32 payload = lw.Write(base + at + ATEX_LEVEL_HEADER_BYTES, count * f->blockBytes, terrain);
        StoreLe32(base + at, ATEX_LEVEL_HEADER_BYTES + payload);
        StoreLe32(base + at + 4, lw.flags);
        at += ATEX_LEVEL_HEADER_BYTES + payload;
    }
    out->SetCount(at);
    return true;
}

bool ImgAtexWriteAtex(const u8* const* bits, const u32*, u32 format, const Coord2u& dims, u32 levels,
                      TArray<u8>* out) {
    return ImgAtexWrite(bits, format, dims, levels, ATEX_MAGIC, out);
}

bool ImgAtexWriteAttx(const u8* const* bits, const u32*, u32 format, const Coord2u& dims, u32 levels,
                      TArray<u8>* out) {
    return ImgAtexWrite(bits, format, dims, levels, ATTX_MAGIC, out);
}

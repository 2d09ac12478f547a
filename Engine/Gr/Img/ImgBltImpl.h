// Building blocks of the blitters: walking regions by pixels and by 4x4 blocks, gathering and
// scattering the texels of a block, and the blend of one ARGB pixel over another.
#pragma once

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"

// Calls f(block x, block y, pixels wide, pixels high) for every 4x4 block of a region; blocks at
// the right and bottom edges of a region smaller than a block are partial.
template <class F>
inline void ImgForEachBlock(const Coord2u& dims, F&& f) {
    const u32 bx = (dims.x + 3) / 4, by = (dims.y + 3) / 4;
    for (u32 y = 0; y < by; ++y) {
        const u32 h = dims.y - 4 * y < 4 ? dims.y - 4 * y : 4;
        for (u32 x = 0; x < bx; ++x) {
            const u32 w = dims.x - 4 * x < 4 ? dims.x - 4 * x : 4;
            f(x, y, w, h);
        }
    }
}

// The texels of a block from ARGB8888 rows; texels outside w x h repeat the texel before them
// (a block holds at least its first texel).
inline void ImgGatherArgb(u32 texels[16], const u8* source, size_t pitch, u32 w, u32 h) {
    texels[0] = ImgLoad32(source);
    for (u32 t = 1; t < 16; ++t) {
        const u32 x = t & 3, y = t >> 2;
        texels[t] = (x < w && y < h) ? ImgLoad32(source + y * pitch + 4 * x) : texels[t - 1];
    }
}

// The same from rows of pixels of an uncompressed format.
template <u32 F>
inline void ImgGatherPixels(u32 texels[16], const u8* source, size_t pitch, u32 w, u32 h, const u32* palette) {
    texels[0] = ImgPixelRead<F>(source, palette);
    for (u32 t = 1; t < 16; ++t) {
        const u32 x = t & 3, y = t >> 2;
        texels[t] = (x < w && y < h) ? ImgPixelRead<F>(source + y * pitch + x * ImgPixelBytes(F), palette)
                                     : texels[t - 1];
    }
}

// Encodes texels with (alphaEnc, colorEnc) and stores the words; returns the word count.
inline u32 ImgStoreEncoded(u8* block, u32 texels[16], u32 alphaEnc, u32 colorEnc) {
    u32 words[4], count;
    ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorEnc);
    for (u32 i = 0; i < count; ++i)
        ImgStore32(block + 4 * i, words[i]);
    return count;
}

// Whole-block alpha patterns of a source: every texel 255, or every texel 0.
inline bool ImgExplicitOpaque(const u8* b) {
    return ImgLoad32(b) == 0xFFFFFFFF && ImgLoad32(b + 4) == 0xFFFFFFFF;
}
inline bool ImgExplicitTransparent(const u8* b) {
    return !ImgLoad32(b) && !ImgLoad32(b + 4);
}
inline bool ImgInterpOpaque(const u8* b) {
    const u64 codes = ImgLoad48(b + 2);
    return (b[0] == 255 && !codes) || (b[0] <= b[1] && codes == 0xFFFFFFFFFFFFull);
}
inline bool ImgInterpTransparent(const u8* b) {
    const u64 codes = ImgLoad48(b + 2);
    return (b[1] == 0 && codes == 0x249249249249ull) || (b[0] == 0 && !codes);
}

// Writes the texels inside w x h as pixels of format F.
template <u32 F>
inline void ImgScatter(u8* dest, size_t pitch, const u32 texels[16], u32 w, u32 h, const u8* inverse) {
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            ImgPixelWrite<F>(dest + y * pitch + x * ImgPixelBytes(F), texels[4 * y + x], inverse);
}

// One ARGB pixel over another with the 4-bit weight of the source alpha; alpha the larger.
inline u32 ImgBlendOver(u32 s, u32 d) {
    const u32 q = ImgAlphaTo4(ImgA(s));
    const u32 a = ImgA(s) > ImgA(d) ? ImgA(s) : ImgA(d);
    return ImgArgb(a, ImgBlendChannel(q, ImgR(s), ImgR(d)), ImgBlendChannel(q, ImgG(s), ImgG(d)),
                   ImgBlendChannel(q, ImgB(s), ImgB(d)));
}

// Blends decoded source texels over decoded destination texels (16 each). premultiplied: the
// source colour is already weighted. keep: 0 larger alpha, 1 destination alpha, 2 destination
// colour with the larger alpha.
void ImgBlendTexels(u32 dt[16], const u32 st[16], bool premultiplied, u32 keep);

// A blitter whose Blt is a plain function; for the many keys that need no state.
using ImgBltProc = void (*)(u8* dest, const u32* destPalette, const u8* destInverse, size_t destPitch,
                            const u8* source, const u32* sourcePalette, size_t sourcePitch, const Coord2u& dims);

class CImgProcBlitter : public CImgBlitter {
public:
    explicit CImgProcBlitter(ImgBltProc proc) : m_proc(proc) {}
    void Blt(u8* dest, const u32* destPalette, const u8* destInverse, size_t destPitch, const u8* source,
             const u32* sourcePalette, size_t sourcePitch, const Coord2u* dims) const override {
        m_proc(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, *dims);
    }

private:
    ImgBltProc m_proc;
};

// Registers a procedure under one key; the blitter object lives until exit.
void ImgBltRegisterProc(ImgBltProc proc, u32 destFormat, u32 sourceFormat, u32 flags);

// Per-pixel conversion between two uncompressed formats through ARGB.
template <u32 D, u32 S>
void ImgBltPixels(u8* dest, const u32*, const u8* inverse, size_t destPitch, const u8* source,
                  const u32* sourcePalette, size_t sourcePitch, const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y) {
        u8* d = dest + y * destPitch;
        const u8* s = source + y * sourcePitch;
        for (u32 x = 0; x < dims.x; ++x)
            ImgPixelWrite<D>(d + x * ImgPixelBytes(D), ImgPixelRead<S>(s + x * ImgPixelBytes(S), sourcePalette),
                             inverse);
    }
}

// A block format decoded into an uncompressed format.
template <u32 D, u32 S>
void ImgBltDecode(u8* dest, const u32*, const u8* inverse, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    const u32 blockBytes = ImgDxtBlockBytes(S);
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u32 texels[16];
        ImgDxtDecodeFormat(texels, source + by * sourcePitch + bx * blockBytes, S);
        ImgScatter<D>(dest + 4 * by * destPitch + 4 * bx * ImgPixelBytes(D), destPitch, texels, w, h, inverse);
    });
}

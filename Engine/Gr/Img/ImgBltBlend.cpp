// Blending blitters: a format over itself, and ARGB8888 over every other format. The blend
// weight is the source alpha in sixteen steps; the result keeps the larger alpha.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgBltSimd.h"
#include "Engine/Gr/Img/ImgBltReg.h"

namespace {

constexpr u32 A = GR_FORMAT_ARGB8888;
constexpr u32 BLEND = GR_BLT_ALPHA_BLEND;
constexpr u32 BLEND_KEEP_ALPHA = GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr u32 BLEND_KEEP_RGB = GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_RGB;

// A pixel as the blends read it: the top byte of 4-byte pixels is their alpha.
template <u32 F>
inline u32 BlendRead(const u8* p, const u32* palette) {
    if constexpr (F == GR_FORMAT_XRGB8888)
        return ImgLoad32(p);
    else
        return ImgPixelRead<F>(p, palette);
}

template <u32 D, u32 S>
void BlendPixels(u8* dest, const u32* destPalette, const u8* inverse, size_t destPitch, const u8* source,
                 const u32* sourcePalette, size_t sourcePitch, const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y) {
        u8* d = dest + y * destPitch;
        const u8* s = source + y * sourcePitch;
        for (u32 x = 0; x < dims.x; ++x) {
            u8* dp = d + x * ImgPixelBytes(D);
            const u32 over = ImgBlendOver(BlendRead<S>(s + x * ImgPixelBytes(S), sourcePalette),
                                          BlendRead<D>(dp, destPalette));
            ImgPixelWrite<D>(dp, over, inverse);
        }
    }
}

// One channel of the blend in arithmetic form (the values of the blend table): with r the
// smaller of q and 15 - q, the pixel weighted by r moves toward the other by (x r + 8) / 15.
// Written without branches (15 - q is q ^ 15 for a 4-bit q) so that the loop vectorises.
inline u32 BlendArith(u32 q, u32 s, u32 d) {
    const u32 high = 0u - (q >> 3);  // all ones when q >= 8
    const u32 r = q ^ (high & 15);
    const u32 x = s ^ ((s ^ d) & high), y = d ^ ((s ^ d) & high);
    // n / 15 as (n * 4370) >> 16 and n / 255 as ((n + 1) * 257) >> 16: exact for the ranges here,
    // and 16-bit multiplies that vector units have.
    return y + (((x * r + 8) * 4370) >> 16) - (((y * r + 8) * 4370) >> 16);
}

// ARGB8888 (or XRGB8888) over itself, the common case; the vector form takes the rows' long
// prefixes.
void BlendArgb(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
               const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y) {
        u8* __restrict d = dest + y * destPitch;
        const u8* __restrict s = source + y * sourcePitch;
        const size_t width = dims.x;
        for (size_t x = ImgBlendArgbRow(d, s, width); x < width; ++x) {
            u32 sc, dc;
            memcpy(&sc, s + 4 * x, 4);
            memcpy(&dc, d + 4 * x, 4);
            const u32 sa = sc >> 24, da = dc >> 24;
            const u32 q = ((sa * 15 + 129) * 257) >> 16;
            const u32 a = sa > da ? sa : da;
            const u32 out = a << 24 | BlendArith(q, (sc >> 16) & 0xFF, (dc >> 16) & 0xFF) << 16 |
                            BlendArith(q, (sc >> 8) & 0xFF, (dc >> 8) & 0xFF) << 8 | BlendArith(q, sc & 0xFF, dc & 0xFF);
            memcpy(d + 4 * x, &out, 4);
        }
    }
}

// ARGB1555 over itself: the source pixel where its alpha bit is set.
void Blend1555(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
               const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            const u32 s = ImgLoad16(source + y * sourcePitch + 2 * x);
            if (s & 0x8000)
                ImgStore16(dest + y * destPitch + 2 * x, s);
        }
}

// P8 over P8: the source colour where opaque, else the destination's, re-indexed.
void BlendP8(u8* dest, const u32* destPalette, const u8* inverse, size_t destPitch, const u8* source,
             const u32* sourcePalette, size_t sourcePitch, const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            u8* d = dest + y * destPitch + x;
            const u32 s = sourcePalette[source[y * sourcePitch + x]];
            const u32 c = ImgA(s) >= 128 ? s : destPalette[*d];
            *d = inverse[ImgInverseKey(c)];
        }
}

// ARGB8888 over a block format: decode the destination block, blend, encode again.
template <u32 D, bool KEEP_ALPHA>
void BlendEncode(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                 size_t sourcePitch, const Coord2u& dims) {
    u32 alphaEnc, colorEnc;
    ImgDxtFormatEncoding(D, &alphaEnc, &colorEnc);
    const u32 blockBytes = ImgDxtBlockBytes(D);
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u8* block = dest + by * destPitch + bx * blockBytes;
        const u8* s = source + 4 * by * sourcePitch + 16 * bx;
        u32 texels[16];
        ImgDxtDecodeBlock(texels, block, alphaEnc, colorEnc);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                u32& t = texels[4 * y + x];
                const u32 over = ImgBlendOver(ImgLoad32(s + y * sourcePitch + 4 * x), t);
                t = KEEP_ALPHA ? (over & 0xFFFFFF) | (t & 0xFF000000) : over;
            }
        ImgStoreEncoded(block, texels, alphaEnc, colorEnc);
    });
}

// DXT1 over DXT1: four-colour source blocks are copied, wholly transparent ones skipped, the
// rest merged texel by texel. KEEP_ALPHA: colours merged, the destination's alpha kept.
template <bool KEEP_ALPHA>
void BlendDxt1(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
               const Coord2u& dims) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32, u32) {
        u8* d = dest + by * destPitch + bx * 8;
        const u8* s = source + by * sourcePitch + bx * 8;
        const bool fourColor = ImgLoad16(s) > ImgLoad16(s + 2);
        const u32 indices = ImgLoad32(s + 4);
        if (!KEEP_ALPHA && fourColor) {
            memcpy(d, s, 8);
            return;
        }
        if (!fourColor && indices == 0xFFFFFFFF)
            return;
        u32 st[16], dt[16];
        ImgDxtDecodeBlock(st, s, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(dt, d, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        for (u32 t = 0; t < 16; ++t) {
            const bool opaque = fourColor || ((indices >> (2 * t)) & 3) != 3;
            if (KEEP_ALPHA)
                dt[t] = ((opaque ? st[t] : dt[t]) & 0xFFFFFF) | (dt[t] & 0xFF000000);
            else if (opaque)
                dt[t] = st[t];
        }
        ImgStoreEncoded(d, dt, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    });
}

}  // namespace

// Texel blend of two decoded 16-byte blocks, shared with the blitters between block formats.
// premultiplied: the source colour is already weighted (DXT2, DXT4). keep: 0 larger alpha,
// 1 destination alpha, 2 destination colour and larger alpha.
void ImgBlendTexels(u32 dt[16], const u32 st[16], bool premultiplied, u32 keep) {
    for (u32 t = 0; t < 16; ++t) {
        const u32 s = st[t], d = dt[t];
        const u32 q = ImgAlphaTo4(ImgA(s));
        const u32 a = keep == 1 ? ImgA(d) : (ImgA(s) > ImgA(d) ? ImgA(s) : ImgA(d));
        if (keep == 2) {
            dt[t] = (d & 0xFFFFFF) | a << 24;
            continue;
        }
        u32 out = a << 24;
        for (u32 sh = 0; sh < 24; sh += 8) {
            const u32 sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
            u32 v = (premultiplied ? sc : g_alphaBlendTable[q][sc]) + g_alphaBlendTable[15 - q][dc];
            out |= (v > 255 ? 255 : v) << sh;
        }
        dt[t] = out;
    }
}

namespace {

// DXT2 to DXT5 over themselves; KEEP: 0 flags 1, 1 destination alpha (flags 3), 2 destination
// colour (flags 5, DXT5 only).
template <u32 F, u32 KEEP>
void BlendDxtSame(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    u32 alphaEnc, colorEnc;
    ImgDxtFormatEncoding(F, &alphaEnc, &colorEnc);
    const bool premultiplied = colorEnc == DXT_COLOR_PREMULT;
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32, u32) {
        u8* d = dest + by * destPitch + bx * 16;
        const u8* s = source + by * sourcePitch + bx * 16;
        const bool opaque = alphaEnc == DXT_ALPHA_EXPLICIT ? ImgExplicitOpaque(s) : ImgInterpOpaque(s);
        const bool transparent = alphaEnc == DXT_ALPHA_EXPLICIT ? ImgExplicitTransparent(s) : ImgInterpTransparent(s);
        if (transparent)
            return;
        if (opaque) {
            if (KEEP == 0)
                memcpy(d, s, 16);
            else if (KEEP == 1)
                memcpy(d + 8, s + 8, 8);
            else
                memcpy(d, s, 8);
            return;
        }
        u32 st[16], dt[16];
        ImgDxtDecodeBlock(st, s, alphaEnc, DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(dt, d, alphaEnc, colorEnc);
        ImgBlendTexels(dt, st, premultiplied, KEEP);
        ImgStoreEncoded(d, dt, alphaEnc, colorEnc);
    });
}

template <u32 F>
void RegisterBlendFromArgb() {
    ImgBltRegisterProc(BlendPixels<F, A>, F, A, BLEND);
}

template <u32 F>
void RegisterBlendSelf() {
    ImgBltRegisterProc(BlendPixels<F, F>, F, F, BLEND);
}

template <u32 F>
void RegisterBlendEncode() {
    ImgBltRegisterProc(BlendEncode<F, false>, F, A, BLEND);
}

template <u32 F>
void RegisterDxtSame() {
    ImgBltRegisterProc(BlendDxtSame<F, 0>, F, F, BLEND);
    ImgBltRegisterProc(BlendDxtSame<F, 1>, F, F, BLEND_KEEP_ALPHA);
}

}  // namespace

void ImgBltRegisterBlends() {
    // Formats over themselves.
    ImgBltRegisterProc(BlendArgb, A, A, BLEND);
    ImgBltRegisterProc(BlendArgb, GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, BLEND);
    RegisterBlendSelf<GR_FORMAT_ARGB4444>();
    ImgBltRegisterProc(Blend1555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, BLEND);
    RegisterBlendSelf<GR_FORMAT_AL88>();
    RegisterBlendSelf<GR_FORMAT_AL44>();
    RegisterBlendSelf<GR_FORMAT_AL8>();
    RegisterBlendSelf<GR_FORMAT_A8>();
    ImgBltRegisterProc(BlendP8, GR_FORMAT_P8, GR_FORMAT_P8, BLEND);
    ImgBltRegisterProc(BlendDxt1<false>, GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND);
    ImgBltRegisterProc(BlendDxt1<true>, GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND_KEEP_ALPHA);
    RegisterDxtSame<GR_FORMAT_DXT2>();
    RegisterDxtSame<GR_FORMAT_DXT3>();
    RegisterDxtSame<GR_FORMAT_DXT4>();
    RegisterDxtSame<GR_FORMAT_DXT5>();
    ImgBltRegisterProc(BlendDxtSame<GR_FORMAT_DXT5, 2>, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_RGB);

    // ARGB8888 over the other formats.
    RegisterBlendFromArgb<GR_FORMAT_XRGB8888>();
    RegisterBlendFromArgb<GR_FORMAT_ARGB4444>();
    RegisterBlendFromArgb<GR_FORMAT_ARGB1555>();
    RegisterBlendFromArgb<GR_FORMAT_RGB888>();
    RegisterBlendFromArgb<GR_FORMAT_RGB565>();
    RegisterBlendFromArgb<GR_FORMAT_RGB555>();
    RegisterBlendFromArgb<GR_FORMAT_AL88>();
    RegisterBlendFromArgb<GR_FORMAT_AL44>();
    RegisterBlendFromArgb<GR_FORMAT_AL8>();
    RegisterBlendFromArgb<GR_FORMAT_L8>();
    RegisterBlendFromArgb<GR_FORMAT_A8>();
    RegisterBlendFromArgb<GR_FORMAT_P8>();
    RegisterBlendEncode<GR_FORMAT_DXT1>();
    RegisterBlendEncode<GR_FORMAT_DXT2>();
    RegisterBlendEncode<GR_FORMAT_DXT3>();
    RegisterBlendEncode<GR_FORMAT_DXT4>();
    RegisterBlendEncode<GR_FORMAT_DXT5>();
    RegisterBlendEncode<GR_FORMAT_DXTA>();
    RegisterBlendEncode<GR_FORMAT_DXTL>();
    for (u32 f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXT5; ++f) {
        static const ImgBltProc keepAlpha[5] = {BlendEncode<GR_FORMAT_DXT1, true>, BlendEncode<GR_FORMAT_DXT2, true>,
                                                BlendEncode<GR_FORMAT_DXT3, true>, BlendEncode<GR_FORMAT_DXT4, true>,
                                                BlendEncode<GR_FORMAT_DXT5, true>};
        ImgBltRegisterProc(keepAlpha[f - GR_FORMAT_DXT1], f, A, BLEND_KEEP_ALPHA);
    }
}

void ImgBltRegisterBlockBlendsFromArgb() {
    ImgBltRegisterProc(BlendEncode<GR_FORMAT_DXTL, true>, GR_FORMAT_DXTL, A, BLEND_KEEP_ALPHA);
    ImgBltRegisterProc(BlendEncode<GR_FORMAT_DXTA, true>, GR_FORMAT_DXTA, A, BLEND_KEEP_ALPHA);
}

// Conversions between formats without blending: decoding to ARGB8888, packing and encoding from
// it, the preserve-flag encoders and the direct pairs that need no pass through ARGB8888.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgBltSimd.h"
#include "Engine/Gr/Img/ImgBltReg.h"

namespace {

constexpr u32 A = GR_FORMAT_ARGB8888;

// ARGB8888 encoded into block format D.
template <u32 D>
void Encode(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
            const Coord2u& dims) {
    const u32 blockBytes = ImgDxtBlockBytes(D);
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u32 texels[16];
        ImgGatherArgb(texels, source + 4 * by * sourcePitch + 16 * bx, sourcePitch, w, h);
        ImgDxtEncodeFormat(dest + by * destPitch + bx * blockBytes, texels, D);
    });
}

// DXT3 or DXT5 from ARGB8888 keeping the destination's colour: only the alpha half is written.
template <u32 D>
void EncodeAlphaHalf(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                     size_t sourcePitch, const Coord2u& dims) {
    u32 alphaEnc, colorEnc;
    ImgDxtFormatEncoding(D, &alphaEnc, &colorEnc);
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u32 texels[16], words[4], resultCount;
        ImgGatherArgb(texels, source + 4 * by * sourcePitch + 16 * bx, sourcePitch, w, h);
        ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorEnc);
        ASSERTMSG(resultCount == 4, "resultCount == 4");
        u8* block = dest + by * destPitch + bx * 16;
        ImgStore32(block, words[0]);
        ImgStore32(block + 4, words[1]);
    });
}

// DXT1 from ARGB8888 combining the destination's colour (KEEP_RGB) or alpha with the source.
template <bool KEEP_RGB>
void EncodeDxt1Preserve(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                        size_t sourcePitch, const Coord2u& dims) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u8* block = dest + by * destPitch + bx * 8;
        const u8* s = source + 4 * by * sourcePitch + 16 * bx;
        u32 texels[16], words[4], resultCount;
        ImgDxtDecodeBlock(texels, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        for (u32 t = 0; t < 16; ++t) {
            const u32 x = t & 3, y = t >> 2;
            if (x < w && y < h) {
                const u32 src = ImgLoad32(s + y * sourcePitch + 4 * x);
                texels[t] = KEEP_RGB ? (texels[t] & 0xFFFFFF) | (src & 0xFF000000)
                                     : (src & 0xFFFFFF) | (texels[t] & 0xFF000000);
            } else {
                texels[t] = texels[t - 1];
            }
        }
        ImgDxtEncodeBlock(words, &resultCount, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        ASSERTMSG(resultCount == 2, "resultCount == 2");
        ImgStore32(block, words[0]);
        ImgStore32(block + 4, words[1]);
    });
}

// DXT5 from DXTA: the alpha block kept exactly; an opaque white colour half unless the
// destination's colour is kept.
template <bool KEEP_RGB>
void Dxt5FromDxta(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32, u32) {
        u8* block = dest + by * destPitch + bx * 16;
        memcpy(block, source + by * sourcePitch + bx * 8, 8);
        if (!KEEP_RGB) {
            ImgStore16(block + 8, 0xFFFF);
            ImgStore16(block + 10, 0xFFFE);
            ImgStore32(block + 12, 0);
        }
    });
}

// DXT3 from DXTA keeping the destination's colour: the alphas requantised to 4 bits.
void Dxt3FromDxta(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32, u32) {
        u32 texels[16] = {};
        ImgDxtDecodeAlphaInterp(texels, source + by * sourcePitch + bx * 8);
        ImgDxtEncodeAlphaExplicit(dest + by * destPitch + bx * 16, texels);
    });
}

// RGB565 from ARGB8888, the most common upload: the narrowing rule in its arithmetic form (the
// same values as the table); the vector form takes the rows' long prefixes.
void Pack565(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
             const Coord2u& dims) {
    for (u32 y = 0; y < dims.y; ++y) {
        const u8* __restrict s = source + y * sourcePitch;
        u8* __restrict d = dest + y * destPitch;
        const size_t width = dims.x;
        for (size_t x = ImgPack565Row(d, s, width); x < width; ++x) {
            u32 c;
            memcpy(&c, s + 4 * x, 4);
            const u32 r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            const u16 v = (u16)(EQ_DN(5, 8, r) << 11 | EQ_DN(6, 8, g) << 5 | EQ_DN(5, 8, b));
            memcpy(d + 2 * x, &v, 2);
        }
    }
}

template <u32 D, u32 S>
void RegisterPixels(u32 flags = 0) {
    ImgBltRegisterProc(ImgBltPixels<D, S>, D, S, flags);
}

template <u32 D, u32 S>
void RegisterDecode() {
    ImgBltRegisterProc(ImgBltDecode<D, S>, D, S, 0);
}

template <u32 D>
void RegisterEncode() {
    ImgBltRegisterProc(Encode<D>, D, A, 0);
}

}  // namespace

void ImgBltRegisterConversions() {
    // Decoding into ARGB8888.
    RegisterPixels<A, GR_FORMAT_A8>();
    RegisterPixels<A, GR_FORMAT_R32F>();
    RegisterPixels<A, GR_FORMAT_P8>();
    RegisterPixels<A, GR_FORMAT_VU88>();
    RegisterDecode<A, GR_FORMAT_DXT1>();
    RegisterDecode<A, GR_FORMAT_DXT2>();
    RegisterDecode<A, GR_FORMAT_DXT3>();
    RegisterDecode<A, GR_FORMAT_DXT4>();
    RegisterDecode<A, GR_FORMAT_DXT5>();
    RegisterDecode<A, GR_FORMAT_DXTA>();
    RegisterDecode<A, GR_FORMAT_DXTL>();
    RegisterDecode<A, GR_FORMAT_DXTN>();
    RegisterPixels<A, GR_FORMAT_XRGB8888>();

    // Packing from ARGB8888.
    RegisterPixels<GR_FORMAT_XRGB8888, A>();
    RegisterPixels<GR_FORMAT_ARGB4444, A>();
    RegisterPixels<GR_FORMAT_ARGB1555, A>();
    RegisterPixels<GR_FORMAT_RGB888, A>();
    ImgBltRegisterProc(Pack565, GR_FORMAT_RGB565, A, 0);
    RegisterPixels<GR_FORMAT_RGB555, A>();
    RegisterPixels<GR_FORMAT_AL88, A>();
    RegisterPixels<GR_FORMAT_AL44, A>();
    // AL8 and L8 share one implementation: the luminance byte.
    ImgBltRegisterProc(ImgBltPixels<GR_FORMAT_L8, A>, GR_FORMAT_AL8, A, 0);
    ImgBltRegisterProc(ImgBltPixels<GR_FORMAT_L8, A>, GR_FORMAT_L8, A, 0);
    RegisterPixels<GR_FORMAT_A8, A>();
    RegisterPixels<GR_FORMAT_P8, A>();
    RegisterPixels<GR_FORMAT_VU88, A>();

    // Encoding from ARGB8888.
    RegisterEncode<GR_FORMAT_DXT1>();
    RegisterEncode<GR_FORMAT_DXT2>();
    RegisterEncode<GR_FORMAT_DXT3>();
    RegisterEncode<GR_FORMAT_DXT4>();
    RegisterEncode<GR_FORMAT_DXT5>();
    RegisterEncode<GR_FORMAT_DXTA>();
    RegisterEncode<GR_FORMAT_DXTL>();
    RegisterEncode<GR_FORMAT_DXTN>();
    ImgBltRegisterProc(EncodeAlphaHalf<GR_FORMAT_DXT3>, GR_FORMAT_DXT3, A, GR_BLT_PRESERVE_DEST_RGB);
    ImgBltRegisterProc(EncodeAlphaHalf<GR_FORMAT_DXT5>, GR_FORMAT_DXT5, A, GR_BLT_PRESERVE_DEST_RGB);
    ImgBltRegisterProc(EncodeDxt1Preserve<true>, GR_FORMAT_DXT1, A, GR_BLT_PRESERVE_DEST_RGB);
    ImgBltRegisterProc(EncodeDxt1Preserve<false>, GR_FORMAT_DXT1, A, GR_BLT_PRESERVE_DEST_ALPHA);

    // Direct pairs: each gives what decoding to ARGB8888 and packing again gives.
    RegisterPixels<GR_FORMAT_RGB888, GR_FORMAT_P8>();
    RegisterDecode<GR_FORMAT_RGB565, GR_FORMAT_DXT1>();
    RegisterDecode<GR_FORMAT_L8, GR_FORMAT_DXT1>();
    RegisterPixels<GR_FORMAT_ARGB4444, GR_FORMAT_A8>();
    RegisterPixels<GR_FORMAT_RGB565, GR_FORMAT_L8>();
    RegisterDecode<GR_FORMAT_A8, GR_FORMAT_DXT1>();
    RegisterDecode<GR_FORMAT_ARGB1555, GR_FORMAT_DXT1>();
    RegisterDecode<GR_FORMAT_ARGB4444, GR_FORMAT_DXT2>();
    RegisterDecode<GR_FORMAT_ARGB4444, GR_FORMAT_DXT3>();
    RegisterDecode<GR_FORMAT_ARGB4444, GR_FORMAT_DXT4>();
    RegisterDecode<GR_FORMAT_ARGB4444, GR_FORMAT_DXT5>();
    RegisterDecode<GR_FORMAT_RGB565, GR_FORMAT_DXTL>();
    RegisterDecode<GR_FORMAT_ARGB4444, GR_FORMAT_DXTA>();
    // DXTA alpha blocks carried over without re-encoding.
    ImgBltRegisterProc(Dxt5FromDxta<false>, GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0);
    ImgBltRegisterProc(Dxt5FromDxta<true>, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);
    ImgBltRegisterProc(Dxt3FromDxta, GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);
}

// Blitters between block formats, working on 4x4 blocks directly.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgBltReg.h"

namespace {

constexpr u32 BLEND = GR_BLT_ALPHA_BLEND;
constexpr u32 BLEND_KEEP_ALPHA = GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
// No blend bit here, unlike the two masks above: the blitters registered under this key take over
// the source's alpha outright instead of weighing it against the destination's.
constexpr u32 KEEP_RGB = GR_BLT_PRESERVE_DEST_RGB;

// Walks two block images in step and hands f the addresses of matching blocks. Pitches count bytes
// per row of blocks, and destBytes and sourceBytes are the block sizes, 8 for DXT1 and 16 for
// formats with an alpha half, so the two sides may differ. With destBytes 16 and sourceBytes 8,
// block (3, 1) lies at destPitch + 48 and sourcePitch + 24. The callers in this file ignore w and
// h because they always write whole blocks.
template <class F>
void Blocks(const Coord2u& dims, u8* dest, size_t destPitch, u32 destBytes, const u8* source, size_t sourcePitch,
            u32 sourceBytes, F&& f) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        f(dest + by * destPitch + bx * destBytes, source + by * sourcePitch + bx * sourceBytes, w, h);
    });
}

// DXT3 over DXT2 (premultiplied source): KEEP_ALPHA keeps the destination's alpha block.
template <bool KEEP_ALPHA>
void Dxt3OverDxt2(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 16, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) {
        if (ImgExplicitTransparent(s))
            return;
        // With full alpha the blend would give the source's own colour, so the bytes are copied
        // without a lossy re-encode. The alpha half is bytes 0 to 7 and the colour half bytes 8 to
        // 15, hence the offset of 8 when the destination's alpha has to stay.
        if (ImgExplicitOpaque(s)) {
            if (KEEP_ALPHA)
                memcpy(d + 8, s + 8, 8);
            else
                memcpy(d, s, 16);
            return;
        }
        u32 st[16], dt[16];
        // DXT_COLOR_PLAIN leaves the source colours weighted as they are stored. The true passed
        // to ImgBlendTexels then adds them unscaled and scales only the destination, by 15 - q;
        // weighting the source again would darken it. Sums above 255 are clamped there.
        ImgDxtDecodeBlock(st, s, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(dt, d, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        ImgBlendTexels(dt, st, true, KEEP_ALPHA ? 1 : 0);
        ImgStoreEncoded(d, dt, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
    });
}

// DXT1 over a source with an alpha block: DXT2 (premultiplied) or DXT3 with the larger alpha,
// or DXT5 keeping the destination's alpha (KEEP_ALPHA); the result alpha is cut to one bit.
// An opaque source's colour block is copied (with KEEP_ALPHA only onto four-colour blocks).
template <u32 SOURCE_ALPHA, bool PREMULTIPLIED, bool KEEP_ALPHA>
void Dxt1OverAlphaBlock(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                        size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 8, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) {
        const bool explicitAlpha = SOURCE_ALPHA == DXT_ALPHA_EXPLICIT;
        if (explicitAlpha ? ImgExplicitTransparent(s) : ImgInterpTransparent(s))
            return;
        const bool opaque = explicitAlpha ? ImgExplicitOpaque(s) : ImgInterpOpaque(s);
        // A destination with c0 <= c1 is in three-colour mode, where index 3 marks a transparent
        // texel. Copying over it would lose those marks, so with KEEP_ALPHA such a block takes the
        // decode and blend path below even when the source is opaque.
        if (opaque && (!KEEP_ALPHA || ImgLoad16(d) > ImgLoad16(d + 2))) {
            // The source's colour half follows its 8 alpha bytes and has the layout of a whole
            // DXT1 block.
            memcpy(d, s + 8, 8);
            return;
        }
        u32 st[16], dt[16];
        ImgDxtDecodeBlock(st, s, SOURCE_ALPHA, DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(dt, d, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        // Keep mode 1 returns the destination's alpha and mode 0 the larger of the two. The
        // colours are weighted by the source alpha in both modes.
        ImgBlendTexels(dt, st, PREMULTIPLIED, KEEP_ALPHA ? 1 : 0);
        ImgStoreEncoded(d, dt, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    });
}

// DXT5 from ARGB4444, converted (flags 0) or blended over the destination.
template <bool BLENDED>
void Dxt5From4444(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    ImgForEachBlock(dims, [&](u32 bx, u32 by, u32 w, u32 h) {
        u8* d = dest + by * destPitch + bx * 16;
        // The source is a pixel image, so its pitch covers one row of pixels: a block row is four
        // pitches and a block column four 2-byte pixels. Block (2, 1) reads from 4 * sourcePitch +
        // 16 but writes at destPitch + 32.
        const u8* s = source + 4 * by * sourcePitch + 8 * bx;
        u32 texels[16];
        if (BLENDED) {
            // Decoding the destination first fills all 16 texels, so in a block cut off by the
            // edge of dims the texels outside w by h keep their old values when the block is
            // encoded again.
            ImgDxtDecodeBlock(texels, d, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x) {
                    u32& t = texels[4 * y + x];
                    t = ImgBlendOver(ImgPixelRead<GR_FORMAT_ARGB4444>(s + y * sourcePitch + 2 * x, nullptr), t);
                }
        } else {
            ImgGatherPixels<GR_FORMAT_ARGB4444>(texels, s, sourcePitch, w, h, nullptr);
        }
        ImgStoreEncoded(d, texels, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    });
}

// Builds the explicit alpha half from the one-bit transparency of DXT1 and copies the colour block
// as it stands, so no colour is re-encoded.
void Dxt3FromDxt1(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 16, source, sourcePitch, 8, [](u8* d, const u8* s, u32, u32) {
        const bool fourColor = ImgLoad16(s) > ImgLoad16(s + 2);
        const u32 indices = ImgLoad32(s + 4);
        u64 alpha = 0;
        // Each texel owns four alpha bits, texel 0 the lowest. Index 3 means transparent only in
        // three-colour mode, so a four-colour block gets 15 everywhere. If only texel 0 is
        // transparent, alpha ends as 0xFFFFFFFFFFFFFFF0. The cast to u64 is needed because the
        // shift reaches 60.
        for (u32 t = 0; t < 16; ++t)
            if (fourColor || ((indices >> (2 * t)) & 3) != 3)
                alpha |= (u64)15 << (4 * t);
        ImgStore32(d, (u32)alpha);
        ImgStore32(d + 4, (u32)(alpha >> 32));
        memcpy(d + 8, s, 8);
    });
}

void Dxt5FromDxt1(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 16, source, sourcePitch, 8, [](u8* d, const u8* s, u32, u32) {
        if (ImgLoad16(s) > ImgLoad16(s + 2)) {
            // Both alpha endpoints become 255 and every 3-bit index 7. Equal endpoints select the
            // mode in which index 7 stands for 255, so all texels are opaque.
            memset(d, 0xFF, 8);
        } else {
            const u32 indices = ImgLoad32(s + 4);
            u32 texels[16];
            // Only the alpha bytes matter to the alpha encoder, so the colours are left at zero;
            // the real colours are copied below.
            for (u32 t = 0; t < 16; ++t)
                texels[t] = ((indices >> (2 * t)) & 3) == 3 ? 0 : 0xFF000000;
            ImgDxtEncodeAlphaInterp(d, texels);
        }
        memcpy(d + 8, s, 8);
    });
}

void Dxt3FromDxt5(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 16, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) {
        // Only alpha passes through these texels, going from interpolated to four explicit bits
        // each. The colour half has the same layout in both formats and is copied.
        u32 texels[16] = {};
        ImgDxtDecodeAlphaInterp(texels, s);
        ImgDxtEncodeAlphaExplicit(d, texels);
        memcpy(d + 8, s + 8, 8);
    });
}

void Dxt1FromDxt3(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 8, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) {
        if (ImgExplicitOpaque(s)) {
            memcpy(d, s + 8, 8);
        } else if (ImgExplicitTransparent(s)) {
            // Equal endpoints satisfy c0 <= c1 and so select three-colour mode, and the all-ones
            // index word gives every texel index 3, which is transparent there. BlendDxt1 skips
            // blocks of this shape as a whole.
            const u32 c0 = ImgLoad16(s + 8);
            ImgStore16(d, c0);
            ImgStore16(d + 2, c0);
            ImgStore32(d + 4, 0xFFFFFFFF);
        } else {
            u32 texels[16];
            // Mixed alpha cannot be carried over by copying, since DXT1 keeps transparency in its
            // colour indices; both have to be encoded together.
            ImgDxtDecodeBlock(texels, s, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
            const u32 count = ImgStoreEncoded(d, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
            ASSERTMSG(count == 2, "resultCount == 2");
        }
    });
}

void Dxt1FromDxtl(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                  size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 8, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) {
        if (ImgInterpOpaque(s)) {
            memcpy(d, s + 8, 8);
        } else if (ImgInterpTransparent(s)) {
            // A scale of zero means black, not transparent. Endpoints 1 and 0 give c0 > c1, the
            // four-colour mode without transparency, and 0x55555555 is index 1 for every texel,
            // which selects c1, pure black.
            ImgStore16(d, 1);
            ImgStore16(d + 2, 0);
            ImgStore32(d + 4, 0x55555555);
        } else {
            // The scale stays in alpha; premultiplying by it gives the colour, opaque.
            u32 texels[16];
            ImgDxtDecodeBlock(texels, s, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
            const u32 count = ImgStoreEncoded(d, texels, DXT_ALPHA_NONE, DXT_COLOR_PREMULT);
            ASSERTMSG(count == 2, "resultCount == 2");
        }
    });
}

// DXT3 and DXT5 onto themselves keeping the destination's colour: the alpha half replaced.
void AlphaHalf(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
               const Coord2u& dims) {
    // Both formats keep alpha in the first 8 bytes of a 16-byte block, so one procedure serves the
    // two without decoding, and the destination's colour bytes are never touched.
    Blocks(dims, dest, destPitch, 16, source, sourcePitch, 16, [](u8* d, const u8* s, u32, u32) { memcpy(d, s, 8); });
}

// DXT1 onto itself keeping the destination's colours: only the source's transparency is taken.
void Dxt1Transparency(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*,
                      size_t sourcePitch, const Coord2u& dims) {
    Blocks(dims, dest, destPitch, 8, source, sourcePitch, 8, [](u8* d, const u8* s, u32, u32) {
        // Equal endpoints count as three-colour mode too, hence <= and not <.
        const bool sourceThree = ImgLoad16(s) <= ImgLoad16(s + 2);
        const u32 sourceIndices = ImgLoad32(s + 4);
        const u32 c0 = ImgLoad16(d), c1 = ImgLoad16(d + 2);
        const bool destThree = c0 <= c1;
        u32 indices = 0;
        bool anyTransparent = false;
        for (u32 t = 0; t < 16; ++t) {
            // The mode test must come first: in a four-colour block index 3 is an ordinary
            // interpolated colour.
            if (sourceThree && ((sourceIndices >> (2 * t)) & 3) == 3) {
                indices |= 3u << (2 * t);
                anyTransparent = true;
            }
        }
        // Source and destination are both fully opaque here, so the block can stay as it is.
        if (!anyTransparent && !destThree)
            return;
        // Both blocks are already wholly transparent, so a rewrite would change nothing visible.
        if (sourceThree && destThree && sourceIndices == 0xFFFFFFFF && ImgLoad32(d + 4) == 0xFFFFFFFF)
            return;
        // Storing the smaller endpoint first guarantees c0 <= c1, without which index 3 would be
        // read as a colour. Endpoints 0xF800 and 0x001F, for example, are stored as 0x001F and
        // 0xF800.
        ImgStore16(d, c0 < c1 ? c0 : c1);
        ImgStore16(d + 2, c0 < c1 ? c1 : c0);
        ImgStore32(d + 4, indices);
    });
}

}  // namespace

// The blends of ARGB8888 over DXTL and DXTA keeping the destination's alpha are the generic
// decode-blend-encode blitters; they are registered with the other blends' helpers here.
void ImgBltRegisterBlockBlendsFromArgb();

// Registers direct blitters so that these pairs avoid the two passes through ARGB8888. A blitter
// procedure receives only bytes and pitches, no formats, so its template arguments must agree with
// the key it is registered under.
void ImgBltRegisterBlockPairs() {
    ImgBltRegisterProc(Dxt3FromDxt1, GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0);
    ImgBltRegisterProc(Dxt5FromDxt1, GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0);
    ImgBltRegisterProc(Dxt3FromDxt5, GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0);
    ImgBltRegisterProc(Dxt1FromDxt3, GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0);
    ImgBltRegisterProc(Dxt1FromDxtl, GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0);
    ImgBltRegisterProc(Dxt5From4444<false>, GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0);

    ImgBltRegisterProc(Dxt3OverDxt2<false>, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND);
    ImgBltRegisterProc(Dxt3OverDxt2<true>, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA);
    // DXT2 and DXT3 share the explicit alpha layout and differ here only in the premultiplied
    // argument; swapping the two would weight the colour twice or not at all.
    ImgBltRegisterProc(Dxt1OverAlphaBlock<DXT_ALPHA_EXPLICIT, true, false>, GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND);
    ImgBltRegisterProc(Dxt1OverAlphaBlock<DXT_ALPHA_EXPLICIT, false, false>, GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND);
    ImgBltRegisterProc(Dxt1OverAlphaBlock<DXT_ALPHA_INTERP, false, true>, GR_FORMAT_DXT1, GR_FORMAT_DXT5,
                       BLEND_KEEP_ALPHA);
    ImgBltRegisterProc(Dxt5From4444<true>, GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND);
    // BlendEncode sits in the unnamed namespace of ImgBltBlend.cpp and cannot be named here, so
    // these two keys are registered through a function defined beside it.
    ImgBltRegisterBlockBlendsFromArgb();

    ImgBltRegisterProc(AlphaHalf, GR_FORMAT_DXT3, GR_FORMAT_DXT3, KEEP_RGB);
    ImgBltRegisterProc(AlphaHalf, GR_FORMAT_DXT5, GR_FORMAT_DXT5, KEEP_RGB);
    ImgBltRegisterProc(Dxt1Transparency, GR_FORMAT_DXT1, GR_FORMAT_DXT1, KEEP_RGB);
}

// Colour adjustment matrices and the per-format adjusters.
#include "Engine/Gr/Img/ImgAdj.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgReg.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"

// Builds a colour change as a 3x4 matrix over blue, green and red, then runs it in place over the
// levels of an image. The builder functions add to a matrix the caller has already set up, usually
// with ImgAdjIdentity, and stack their step through ImgAdjConcat, so call order matters: a later
// step works on the result of the earlier ones. ImgAdjust converts the finished matrix to fixed
// point once, finds the adjuster registered for the format and hands it one level at a time.
// Adjusters transform packed pixels, DXT endpoints or decoded DXTL texels, and do the arithmetic
// through ImgAdjApply.
void ImgAdjIdentity(ImgAdjMatrix* m) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            m->m[r][c] = r == c ? 1.0f : 0.0f;
}

void ImgAdjConcat(const ImgAdjMatrix& l, ImgAdjMatrix* m) {
    // Collected apart because each output row reads all three rows of the old m; writing straight
    // into m would feed new values into the later rows.
    ImgAdjMatrix out;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            // Both matrices have an implied fourth row of 0 0 0 1, so l's own offset enters column
            // 3 alone, on top of m's offset passed through l's factors.
            float v = c == 3 ? l.m[r][3] : 0.0f;
            for (u32 k = 0; k < 3; ++k)
                v += l.m[r][k] * m->m[k][c];
            out.m[r][c] = v;
        }
    *m = out;
}

void ImgAdjBrightnessContrast3(float brightnessBlue, float brightnessGreen, float brightnessRed, float contrast,
                               ImgAdjMatrix* m) {
    const float brightness[3] = {brightnessBlue, brightnessGreen, brightnessRed};
    ImgAdjMatrix l;
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c)
            l.m[r][c] = r == c ? contrast : 0.0f;
        // The offset keeps the middle value 128 in place while contrast changes, and a brightness
        // of 1 adds 256. With contrast 2 and brightness 0 it is -128, so 128 gives 2 * 128 - 128 =
        // 128.
        l.m[r][3] = (2 * brightness[r] + 1 - contrast) * 128;
    }
    ImgAdjConcat(l, m);
}

void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m) {
    ImgAdjBrightnessContrast3(brightness, brightness, brightness, contrast, m);
}

void ImgAdjScale(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjMatrix* m) {
    // The new offsets are zero, but offsets already in m are scaled along with its factors.
    ImgAdjMatrix l = {};
    l.m[0][0] = scaleBlue;
    l.m[1][1] = scaleGreen;
    l.m[2][2] = scaleRed;
    ImgAdjConcat(l, m);
}

// Hue is an angle in radians; saturation and value are factors, with 0, 1 and 1 leaving colours as
// they were apart from rounding.
void ImgAdjHueSaturation(float hue, float saturation, float value, ImgAdjMatrix* m) {
    static const float basis[3][3] = {
        {0.707107f, 0.0f, -0.707107f},
        {-0.408248f, 0.816497f, -0.408248f},
        {0.57735f, 0.57735f, 0.57735f},
    };
    // The rows of basis are orthonormal and the third is the grey axis, so the transpose undoes
    // the turn and no inverse has to be computed.
    ImgAdjMatrix a = {}, back = {}, rot = {};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) {
            a.m[r][c] = basis[r][c];
            back.m[r][c] = basis[c][r];
        }
    // Turning and scaling the two axes across grey changes hue and saturation; value scales along
    // grey. At saturation 0 each output becomes value * (b + g + r) / 3.
    const float sc = saturation * std::cos(hue), ss = saturation * std::sin(hue);
    rot.m[0][0] = sc;
    rot.m[0][1] = ss;
    rot.m[1][0] = -ss;
    rot.m[1][1] = sc;
    rot.m[2][2] = value;
    // Each call applies after the last, so this reads as: into the grey-axis space, the change,
    // then back to blue, green and red.
    ImgAdjConcat(a, m);
    ImgAdjConcat(rot, m);
    ImgAdjConcat(back, m);
}

void ImgAdjToFixed(const ImgAdjMatrix& m, ImgAdjFixed* fixed) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            // Done in double, where the limit 2147483647 is exact; a float would round it up to
            // 2^31.
            const double v = (double)m.m[r][c] * 65536.0;
            // Large factors are held at the ends of the 32-bit range; NaN counts as 0.
            fixed->m[r][c] = v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? INT32_MIN : v == v ? (i32)v : 0;
        }
}

u32 ImgAdjApply(const ImgAdjFixed& m, u32 row, u32 b, u32 g, u32 r) {
    // The sum needs 64 bits, as a single product of a full-range factor and 255 overflows 32. It
    // is clamped before the shift, so the result stays in 0..255 and the fraction is dropped: a
    // factor of 0.5 is 32768, and 32768 * 255 >> 16 gives 127.
    const i64 v = (i64)m.m[row][0] * b + (i64)m.m[row][1] * g + (i64)m.m[row][2] * r + m.m[row][3];
    return (u32)((v < 0 ? 0 : v > 0xFFFFFF ? 0xFFFFFF : v) >> 16);
}

namespace {

// Rows run blue, green, red, so row 2 lands in bits 16 to 23. The top byte is copied, which also
// keeps the spare byte of XRGB8888.
inline u32 AdjustArgb(const ImgAdjFixed& m, u32 c) {
    const u32 b = ImgB(c), g = ImgG(c), r = ImgR(c);
    return (c & 0xFF000000) | ImgAdjApply(m, 2, b, g, r) << 16 | ImgAdjApply(m, 1, b, g, r) << 8 |
           ImgAdjApply(m, 0, b, g, r);
}

// The grey value is spread to all three channels, since the matrix may tint it, and the tinted
// colour is then reduced to one luminance.
inline u32 AdjustGrey(const ImgAdjFixed& m, u32 l) {
    return ImgLuminance(AdjustArgb(m, l * 0x010101u));
}

// Packed pixels: widened to ARGB, transformed, packed again with the untouched bits kept.
template <u32 F>
class CAdjustPixels : public CImgAdjuster {
public:
    void Adjust(u8* bits, const Coord2u& dims, const ImgAdjFixed& m) const override {
        // Pixels are taken as tightly packed, with no padding between rows.
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i) {
            u8* p = bits + i * ImgPixelBytes(F);
            if constexpr (F == GR_FORMAT_ARGB8888) {
                ImgStore32(p, AdjustArgb(m, ImgLoad32(p)));
            } else if constexpr (F == GR_FORMAT_AL88) {
                p[0] = (u8)AdjustGrey(m, p[0]);
            } else if constexpr (F == GR_FORMAT_AL44) {
                // Luminance is the low nibble; it is widened to 8 bits for the matrix and the
                // alpha nibble above it is kept.
                p[0] = (u8)((p[0] & 0xF0) | ImgDn4(AdjustGrey(m, ImgUp4(p[0] & 15))));
            } else if constexpr (F == GR_FORMAT_L8) {
                p[0] = (u8)AdjustGrey(m, p[0]);
            } else {
                // The alpha field widens and narrows back to itself; RGB555's bit 15 is written 0.
                ImgPixelWrite<F>(p, AdjustArgb(m, ImgPixelRead<F>(p, nullptr)), nullptr);
            }
        }
    }
};

inline u32 AdjustEndpoint(const ImgAdjFixed& m, u32 c565) {
    const u32 c = ImgArgb(255, ImgUp5(c565 >> 11), ImgUp6((c565 >> 5) & 63), ImgUp5(c565 & 31));
    return ImgPack565(AdjustArgb(m, c));
}

// Colour blocks: the endpoints transformed; the block keeps its mode.
template <bool DXT1>
class CAdjustBlocks : public CImgAdjuster {
public:
    void Adjust(u8* bits, const Coord2u& dims, const ImgAdjFixed& m) const override {
        // Partial blocks count as whole ones: a width of 5 takes 2 blocks.
        const size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        const u32 blockBytes = DXT1 ? 8 : 16;
        for (size_t i = 0; i < count; ++i) {
            // In the 16-byte formats the colour half follows 8 bytes of alpha, which are not
            // touched.
            u8* colour = bits + i * blockBytes + (DXT1 ? 0 : 8);
            const u32 c0 = ImgLoad16(colour), c1 = ImgLoad16(colour + 2);
            u32 n0 = AdjustEndpoint(m, c0), n1 = AdjustEndpoint(m, c1);
            u32 indices = ImgLoad32(colour + 4);
            // DXT1 picks its mode by endpoint order: c0 > c1 means four colours, otherwise three
            // and transparent. The other formats are treated as four-colour whatever the order.
            const bool fourColor = !DXT1 || c0 > c1;
            if (fourColor) {
                // The transform can make both endpoints equal, which DXT1 would read as
                // three-colour mode with index 3 transparent. Index 0 everywhere gives the one
                // colour and stays opaque.
                if (n0 == n1) {
                    indices = 0;
                } else if (n0 < n1) {
                    const u32 t = n0;
                    n0 = n1;
                    n1 = t;
                    // Flipping the low bit of each index exchanges 0 with 1 and 2 with 3, so every
                    // texel keeps its colour after the endpoint swap.
                    indices ^= 0x55555555;
                }
            } else if (n0 > n1) {
                // A three-colour block must keep n0 <= n1, or its transparent texels would turn
                // into an opaque blend.
                const u32 t = n0;
                n0 = n1;
                n1 = t;
                // Indices 0 and 1 exchange; 2 (average) and 3 (transparent) stay.
                u32 out = 0;
                for (u32 k = 0; k < 16; ++k) {
                    const u32 idx = (indices >> (2 * k)) & 3;
                    out |= (idx < 2 ? idx ^ 1 : idx) << (2 * k);
                }
                indices = out;
            }
            ImgStore16(colour, n0);
            ImgStore16(colour + 2, n1);
            ImgStore32(colour + 4, indices);
        }
    }
};

// DXTL blocks are decoded to texels, transformed and encoded again rather than changed at the
// endpoints, so the alpha half is re-encoded as well.
class CAdjustDxtl : public CImgAdjuster {
public:
    void Adjust(u8* bits, const Coord2u& dims, const ImgAdjFixed& m) const override {
        const size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < count; ++i) {
            u8* block = bits + 16 * i;
            u32 texels[16];
            ImgDxtDecodeBlock(texels, block, DXT_ALPHA_INTERP, DXT_COLOR_SCALED);
            for (u32& t : texels)
                t = AdjustArgb(m, t);
            u32 words[4], n;
            ImgDxtEncodeBlock(words, &n, texels, DXT_ALPHA_INTERP, DXT_COLOR_SCALED);
            for (u32 k = 0; k < n; ++k)
                ImgStore32(block + 4 * k, words[k]);
        }
    }
};

// Declared early because Reg hands Fill to the registry, while Fill itself reaches Reg through
// ImgAdjRegister.
void Fill();

TImgRegistry<CImgAdjuster>& Reg() {
    static TImgRegistry<CImgAdjuster> reg(LINK_OFFSET(CImgAdjuster, m_link), Fill);
    return reg;
}

// The objects are static because the registry links them through their own m_link, so they must
// outlive it.
void Fill() {
    // One object per key (each carries its own registry link); keys of a row share a class.
    static CAdjustPixels<GR_FORMAT_ARGB8888> argb[2];
    static CAdjustPixels<GR_FORMAT_ARGB4444> argb4444;
    static CAdjustPixels<GR_FORMAT_ARGB1555> argb1555;
    static CAdjustPixels<GR_FORMAT_RGB888> rgb888;
    static CAdjustPixels<GR_FORMAT_RGB565> rgb565;
    static CAdjustPixels<GR_FORMAT_RGB555> rgb555;
    static CAdjustPixels<GR_FORMAT_AL88> al88;
    static CAdjustPixels<GR_FORMAT_AL44> al44;
    static CAdjustPixels<GR_FORMAT_L8> grey8[2];
    static CAdjustBlocks<true> dxt1;
    static CAdjustBlocks<false> dxt[4];
    static CAdjustDxtl dxtl;
    ImgAdjRegister(&argb[0], GR_FORMAT_ARGB8888);
    ImgAdjRegister(&argb[1], GR_FORMAT_XRGB8888);
    ImgAdjRegister(&argb4444, GR_FORMAT_ARGB4444);
    ImgAdjRegister(&argb1555, GR_FORMAT_ARGB1555);
    ImgAdjRegister(&rgb888, GR_FORMAT_RGB888);
    ImgAdjRegister(&rgb565, GR_FORMAT_RGB565);
    ImgAdjRegister(&rgb555, GR_FORMAT_RGB555);
    ImgAdjRegister(&al88, GR_FORMAT_AL88);
    ImgAdjRegister(&al44, GR_FORMAT_AL44);
    ImgAdjRegister(&grey8[0], GR_FORMAT_AL8);
    ImgAdjRegister(&grey8[1], GR_FORMAT_L8);
    ImgAdjRegister(&dxt1, GR_FORMAT_DXT1);
    // Indexing dxt this way needs DXT2 to DXT5 to be consecutive format numbers.
    for (u32 f = GR_FORMAT_DXT2; f <= GR_FORMAT_DXT5; ++f)
        ImgAdjRegister(&dxt[f - GR_FORMAT_DXT2], f);
    ImgAdjRegister(&dxtl, GR_FORMAT_DXTL);
}

}  // namespace

void ImgAdjRegister(CImgAdjuster* adjuster, u32 format) {
    // Set before the adjuster is added, since ImgAdjFind matches on this field as well as on the
    // hash key.
    adjuster->m_format = format;
    Reg().Building().Add(adjuster, format);
}

const CImgAdjuster* ImgAdjFind(u32 format) {
    return Reg().Filled().Find(format, [&](const CImgAdjuster* a) { return a->m_format == format; });
}

u32 ImgAdjCount() {
    return Reg().Filled().Count();
}

// Changes the pixels in place. bits holds one pointer per level, largest first, and dims is the
// size of level 0, from which the size of each level is derived.
void ImgAdjust(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, const ImgAdjMatrix* matrix) {
    ASSERTMSG(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE),
              "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(levels, "levels");
    ASSERTMSG(matrix, "matrix");
    const CImgAdjuster* adj = ImgAdjFind(format);
    ASSERTMSG(adj, "adj");
    ImgAdjFixed fixed;
    ImgAdjToFixed(*matrix, &fixed);
    for (u32 level = 0; level < levels; ++level)
        adj->Adjust(bits[level], ImgCalcLevelDims(dims, level), fixed);
}

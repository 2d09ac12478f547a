// Mip-map generation by 2x2, 2x1 and 1x2 box filters, one reducer per format.
#include "Engine/Gr/Img/ImgMip.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgReg.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace {

// Fills in missing mip levels, each one filtered from the level before it. ImgMipGenerate finds
// the reducer registered for the format and calls its 2x2, 2x1 or 1x2 routine, depending on which
// sides still shrink. CShrinkPixels unpacks plain pixels by a bit layout, while CShrinkDxt decodes
// and encodes 4x4 blocks; both pass their samples through Filter, which applies one of the rules
// below. The reducers are static objects that Fill enters into a registry, and lookups go through
// the registry's filled state.
enum Rule : u32 {
    RULE_PLAIN,     // rounded average of every channel
    RULE_WEIGHTED,  // colours weighted by alpha where the alphas differ
    RULE_ONEBIT,    // one-bit alpha: the opaque pixels decide
};

// Fields of an uncompressed pixel: up to three colour fields and an alpha field.
struct Layout {
    u32 bytes;
    u32 colors;
    // Bit positions count from the lowest bit of the little value Load returns, and channel 0 is
    // the lowest field.
    u8 shift[3], bits[3];
    bool alpha;
    u8 alphaShift, alphaBits;
    Rule rule;
};

const Layout LAYOUT_8888 = {4, 3, {0, 8, 16}, {8, 8, 8}, true, 24, 8, RULE_WEIGHTED};
const Layout LAYOUT_4444 = {2, 3, {0, 4, 8}, {4, 4, 4}, true, 12, 4, RULE_WEIGHTED};
const Layout LAYOUT_1555 = {2, 3, {0, 5, 10}, {5, 5, 5}, true, 15, 1, RULE_ONEBIT};
const Layout LAYOUT_888 = {3, 3, {0, 8, 16}, {8, 8, 8}, false, 0, 0, RULE_PLAIN};
const Layout LAYOUT_565 = {2, 3, {0, 5, 11}, {5, 6, 5}, false, 0, 0, RULE_PLAIN};
const Layout LAYOUT_555 = {2, 3, {0, 5, 10}, {5, 5, 5}, false, 0, 0, RULE_PLAIN};
const Layout LAYOUT_AL88 = {2, 1, {0}, {8}, true, 8, 8, RULE_WEIGHTED};
const Layout LAYOUT_AL44 = {1, 1, {0}, {4}, true, 4, 4, RULE_WEIGHTED};
// A single byte is averaged as a colour whatever it means, so the alpha-only format can share this
// layout with the luminance ones.
const Layout LAYOUT_BYTE = {1, 1, {0}, {8}, false, 0, 0, RULE_PLAIN};

// Channels of a pixel: colours 0 .. colors - 1, alpha in [3].
struct Px {
    u32 c[4];
};

inline u32 Load(const u8* p, u32 bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return ImgLoad16(p);
        case 3: return ImgLoad24(p);
        default: return ImgLoad32(p);
    }
}

inline void Store(u8* p, u32 bytes, u32 v) {
    switch (bytes) {
        case 1: p[0] = (u8)v; break;
        case 2: ImgStore16(p, v); break;
        case 3: ImgStore24(p, v); break;
        default: ImgStore32(p, v); break;
    }
}

// Channels keep their stored width and are not widened to 8 bits: the 565 value 0xF81F gives 31,
// 0, 31. Unused channels stay zero.
inline Px Unpack(const Layout& l, const u8* p) {
    const u32 v = Load(p, l.bytes);
    Px px{};
    for (u32 c = 0; c < l.colors; ++c)
        px.c[c] = (v >> l.shift[c]) & ((1u << l.bits[c]) - 1);
    px.c[3] = l.alpha ? (v >> l.alphaShift) & ((1u << l.alphaBits) - 1) : 0;
    return px;
}

// The values are not masked, so each must fit its field. Filter ensures this for unpacked input,
// because an average never exceeds its largest sample.
inline void Pack(const Layout& l, u8* p, const Px& px) {
    u32 v = 0;
    for (u32 c = 0; c < l.colors; ++c)
        v |= px.c[c] << l.shift[c];
    if (l.alpha)
        v |= px.c[3] << l.alphaShift;
    Store(p, l.bytes, v);
}

// The filter over n (2 or 4) pixels; colours channels 0 .. colors - 1, alpha in [3] when
// hasAlpha; opaque is the one-bit rule's opaque alpha value.
Px Filter(Rule rule, const Px* in, u32 n, u32 colors, bool hasAlpha, u32 opaque) {
    Px out{};
    // Compares the alphas only; the colours do not matter for the choice of the path.
    bool same = true;
    for (u32 i = 1; i < n; ++i)
        same &= in[i].c[3] == in[0].c[3];
    // Equal alphas make the weights pointless. This path also takes the case of all alphas being
    // zero, which would divide by zero in the weighted rule.
    if (rule == RULE_PLAIN || !hasAlpha || same) {
        for (u32 c = 0; c < 4; ++c) {
            // Skips channels the pixel does not have, but keeps alpha in [3] even when there is a
            // single colour.
            if (c >= colors && (c != 3 || !hasAlpha))
                continue;
            u32 sum = 0;
            for (u32 i = 0; i < n; ++i)
                sum += in[i].c[c];
            // Adding half of n rounds to nearest, halves upwards: 1, 1, 2, 2 sum to 6, and (6 + 2)
            // / 4 is 2.
            out.c[c] = (sum + n / 2) / n;
        }
        return out;
    }
    if (rule == RULE_WEIGHTED) {
        // The alphas differ here, so their sum is above zero.
        u32 s = 0;
        for (u32 i = 0; i < n; ++i)
            s += in[i].c[3];
        for (u32 c = 0; c < colors; ++c) {
            u64 sum = 0;
            for (u32 i = 0; i < n; ++i)
                sum += (u64)in[i].c[c] * in[i].c[3];
            // Keeps hidden colours from bleeding in: 200 at alpha 255 next to 0 at alpha 0 gives
            // 200 * 255 / 255 = 200, where a plain average would give 100. The alpha becomes 255 /
            // 2 = 127, as this rule rounds down.
            out.c[c] = (u32)(sum / s);
        }
        out.c[3] = s / n;
        return out;
    }
    // One-bit alpha with mixed pixels.
    if (n == 2)
        return in[0].c[3] ? in[0] : in[1];
    // Counts the opaque pixels, which are 1 to 3 of the 4 since the alphas are mixed, so the
    // division by k is defined.
    u32 k = 0;
    for (u32 i = 0; i < n; ++i)
        k += in[i].c[3] != 0;
    for (u32 c = 0; c < colors; ++c) {
        u32 sum = 0;
        for (u32 i = 0; i < n; ++i)
            if (in[i].c[3])
                sum += in[i].c[c];
        out.c[c] = sum / k;
    }
    // Two opaque pixels of four are enough: colours 10 and 21 give 31 / 2 = 15, opaque. With a
    // single one, its colour is kept but the result is transparent.
    out.c[3] = k >= 2 ? opaque : 0;
    return out;
}

// The values index the tables below, so their order must match. For KIND_2X1 the pixel (3, 5)
// reads the source pixels (6, 5) and (7, 5).
enum Kind : u32 { KIND_2X2, KIND_2X1, KIND_1X2 };

// Source offsets (in pixels) of the filtered pixels of each kind.
const u32 OFFSET_X[3][4] = {{0, 1, 0, 1}, {0, 1}, {0, 0}};
const u32 OFFSET_Y[3][4] = {{0, 0, 1, 1}, {0, 0}, {0, 1}};
// Number of samples per kind; entries of the offset tables beyond it are not read.
const u32 TAPS[3] = {4, 2, 2};
const u32 SCALE_X[3] = {2, 2, 1};
const u32 SCALE_Y[3] = {2, 1, 2};

// Reducers whose three routines differ only in the shape of the filter.
class CShrinkByKind : public CImgMipShrink {
public:
    void Shrink2x2(u8* d, size_t dp, const Coord2u& dims, const u8* s, size_t sp) const override {
        Run(KIND_2X2, d, dp, dims, s, sp);
    }
    void Shrink2x1(u8* d, size_t dp, const Coord2u& dims, const u8* s, size_t sp) const override {
        Run(KIND_2X1, d, dp, dims, s, sp);
    }
    void Shrink1x2(u8* d, size_t dp, const Coord2u& dims, const u8* s, size_t sp) const override {
        Run(KIND_1X2, d, dp, dims, s, sp);
    }

protected:
    // The dims are those of the destination, and the source size follows from the scale of the
    // kind. A pitch of 0 means tightly packed rows.
    virtual void Run(Kind kind, u8* dest, size_t destPitch, const Coord2u& dims, const u8* source,
                     size_t sourcePitch) const = 0;
};

class CShrinkPixels : public CShrinkByKind {
public:
    // Keeps the pointer only, so the layout must outlive the reducer; the ones used are constants
    // of this file.
    explicit CShrinkPixels(const Layout* layout) : m_layout(layout) {}

private:
    void Run(Kind kind, u8* dest, size_t destPitch, const Coord2u& dims, const u8* source,
             size_t sourcePitch) const override {
        const Layout& l = *m_layout;
        if (!destPitch)
            destPitch = (size_t)dims.x * l.bytes;
        // The source row is exactly the scaled destination row, which holds because ImgMipGenerate
        // insists on even sides.
        if (!sourcePitch)
            sourcePitch = (size_t)dims.x * SCALE_X[kind] * l.bytes;
        // All alpha bits set: 1 for the 1555 layout, 15 for 4444.
        const u32 opaque = l.alpha ? (1u << l.alphaBits) - 1 : 0;
        for (u32 y = 0; y < dims.y; ++y)
            for (u32 x = 0; x < dims.x; ++x) {
                Px in[4];
                for (u32 i = 0; i < TAPS[kind]; ++i) {
                    const u32 sx = SCALE_X[kind] * x + OFFSET_X[kind][i];
                    const u32 sy = SCALE_Y[kind] * y + OFFSET_Y[kind][i];
                    in[i] = Unpack(l, source + sy * sourcePitch + sx * l.bytes);
                }
                Pack(l, dest + y * destPitch + x * l.bytes, Filter(l.rule, in, TAPS[kind], l.colors, l.alpha, opaque));
            }
    }

    const Layout* m_layout;
};

// Puts blue in channel 0 and alpha in [3], where Filter expects it. Join must use the same order.
inline Px Split(u32 argb) {
    return Px{{ImgB(argb), ImgG(argb), ImgR(argb), ImgA(argb)}};
}
inline u32 Join(const Px& p) {
    return ImgArgb(p.c[3], p.c[2], p.c[1], p.c[0]);
}

// Reduces compressed levels block by block: each destination block is built from the source blocks
// it covers, filtered as 8-bit ARGB texels and encoded again.
class CShrinkDxt : public CShrinkByKind {
public:
    CShrinkDxt(u32 format, Rule rule) : m_rule(rule) {
        ImgDxtFormatEncoding(format, &m_alphaEnc, &m_colorEnc);
        m_blockBytes = ImgDxtBlockBytes(format);
        // Colour blocks are filtered as stored: DXTL's brightness stays in its alpha block.
        m_decodeColor = m_colorEnc == DXT_COLOR_NONE ? DXT_COLOR_NONE : DXT_COLOR_PLAIN;
        m_encodeColor = m_colorEnc == DXT_COLOR_SCALED ? DXT_COLOR_PLAIN : m_colorEnc;
    }

private:
    void Run(Kind kind, u8* dest, size_t destPitch, const Coord2u& dims, const u8* source,
             size_t sourcePitch) const override {
        const Coord2u sourceDims{dims.x * SCALE_X[kind], dims.y * SCALE_Y[kind]};
        // Partial blocks count as whole ones, so a side of 5 pixels takes 2 blocks.
        const u32 sourceBlocksX = (sourceDims.x + 3) / 4, sourceBlocksY = (sourceDims.y + 3) / 4;
        const u32 destBlocksX = (dims.x + 3) / 4, destBlocksY = (dims.y + 3) / 4;
        if (!destPitch)
            destPitch = (size_t)destBlocksX * m_blockBytes;
        if (!sourcePitch)
            sourcePitch = (size_t)sourceBlocksX * m_blockBytes;
        // Filter weights colours by alpha itself, so colours stored premultiplied would be
        // weighted twice. They are divided out after decoding, while the encoder still gets the
        // premultiplied encoding.
        const bool premultiplied = m_colorEnc == DXT_COLOR_PREMULT;
        for (u32 by = 0; by < destBlocksY; ++by)
            for (u32 bx = 0; bx < destBlocksX; ++bx) {
                // The source tile: up to 2x2 blocks; blocks outside the source level repeat the
                // last block read.
                u32 tile[8][8];
                // Declared outside the tile loops so that a missing block can reuse it. The first
                // block of a tile always lies inside the source, so the zeros are never used. For
                // a 2x2 destination the single source block fills all four quarters.
                u32 last[16] = {};
                for (u32 ty = 0; ty < SCALE_Y[kind]; ++ty)
                    for (u32 tx = 0; tx < SCALE_X[kind]; ++tx) {
                        const u32 sx = SCALE_X[kind] * bx + tx, sy = SCALE_Y[kind] * by + ty;
                        if (sx < sourceBlocksX && sy < sourceBlocksY) {
                            const u8* block = source + sy * sourcePitch + sx * m_blockBytes;
                            ImgDxtDecodeBlock(last, block, m_alphaEnc, m_decodeColor);
                            if (premultiplied)
                                for (u32& t : last)
                                    t = ImgUnpremultiplyTrunc(t);
                        }
                        // Places texel i by row i >> 2 and column i & 3: texel 6 of the right-hand
                        // block goes to row 1, column 6 of the tile.
                        for (u32 i = 0; i < 16; ++i)
                            tile[4 * ty + (i >> 2)][4 * tx + (i & 3)] = last[i];
                    }
                u32 texels[16];
                for (u32 i = 0; i < 16; ++i) {
                    const u32 x = i & 3, y = i >> 2;
                    Px in[4];
                    for (u32 k = 0; k < TAPS[kind]; ++k)
                        in[k] = Split(tile[SCALE_Y[kind] * y + OFFSET_Y[kind][k]][SCALE_X[kind] * x + OFFSET_X[kind][k]]);
                    // Decoded alpha has 8 bits, so 255 is opaque whatever the stored format.
                    texels[i] = Join(Filter(m_rule, in, TAPS[kind], 3, true, 255));
                }
                // Texels past a level smaller than a block repeat the texel before them, as
                // every block encoder of the library fills partial blocks.
                const u32 w = dims.x - 4 * bx < 4 ? dims.x - 4 * bx : 4;
                const u32 h = dims.y - 4 * by < 4 ? dims.y - 4 * by : 4;
                // Runs upwards so that copies carry on from one another. In a 2x2 level with
                // texels a b over c d, the first row becomes a b b b, the second c d d d, and the
                // rest d.
                for (u32 i = 1; i < 16; ++i)
                    if ((i & 3) >= w || (i >> 2) >= h)
                        texels[i] = texels[i - 1];
                u32 words[4], count;
                ImgDxtEncodeBlock(words, &count, texels, m_alphaEnc, m_encodeColor);
                u8* out = dest + by * destPitch + bx * m_blockBytes;
                for (u32 i = 0; i < count; ++i)
                    ImgStore32(out + 4 * i, words[i]);
            }
    }

    Rule m_rule;
    u32 m_alphaEnc = 0, m_colorEnc = 0, m_decodeColor = 0, m_encodeColor = 0, m_blockBytes = 0;
};

// Declared ahead because Reg hands it to the registry, while its own registrations go back through
// Reg.
void Fill();

TImgRegistry<CImgMipShrink>& Reg() {
    // A local static is constructed on first use, so registering does not depend on the order in
    // which files initialise their globals.
    static TImgRegistry<CImgMipShrink> reg(LINK_OFFSET(CImgMipShrink, m_link), Fill);
    return reg;
}

void Fill() {
    // Static, because the registry works with pointers to these objects and links them through a
    // member.
    static CShrinkPixels s8888(&LAYOUT_8888), s4444(&LAYOUT_4444), s1555(&LAYOUT_1555), s888(&LAYOUT_888),
        s565(&LAYOUT_565), s555(&LAYOUT_555), sAl88(&LAYOUT_AL88), sAl44(&LAYOUT_AL44), sByte(&LAYOUT_BYTE);
    // A reducer stores a single format, so formats that share a layout still need an object each.
    static CShrinkPixels x8888(&LAYOUT_8888), al8(&LAYOUT_BYTE), a8(&LAYOUT_BYTE);
    static CShrinkDxt dxt1(GR_FORMAT_DXT1, RULE_ONEBIT), dxt2(GR_FORMAT_DXT2, RULE_WEIGHTED),
        dxt3(GR_FORMAT_DXT3, RULE_WEIGHTED), dxt4(GR_FORMAT_DXT4, RULE_WEIGHTED), dxt5(GR_FORMAT_DXT5, RULE_WEIGHTED),
        dxta(GR_FORMAT_DXTA, RULE_PLAIN), dxtl(GR_FORMAT_DXTL, RULE_PLAIN);
    ImgMipRegister(&s8888, GR_FORMAT_ARGB8888);
    ImgMipRegister(&x8888, GR_FORMAT_XRGB8888);
    ImgMipRegister(&s4444, GR_FORMAT_ARGB4444);
    ImgMipRegister(&s1555, GR_FORMAT_ARGB1555);
    ImgMipRegister(&s888, GR_FORMAT_RGB888);
    ImgMipRegister(&s565, GR_FORMAT_RGB565);
    ImgMipRegister(&s555, GR_FORMAT_RGB555);
    ImgMipRegister(&sAl88, GR_FORMAT_AL88);
    ImgMipRegister(&sAl44, GR_FORMAT_AL44);
    ImgMipRegister(&al8, GR_FORMAT_AL8);
    ImgMipRegister(&sByte, GR_FORMAT_L8);
    ImgMipRegister(&a8, GR_FORMAT_A8);
    ImgMipRegister(&dxt1, GR_FORMAT_DXT1);
    ImgMipRegister(&dxt2, GR_FORMAT_DXT2);
    ImgMipRegister(&dxt3, GR_FORMAT_DXT3);
    ImgMipRegister(&dxt4, GR_FORMAT_DXT4);
    ImgMipRegister(&dxt5, GR_FORMAT_DXT5);
    ImgMipRegister(&dxta, GR_FORMAT_DXTA);
    ImgMipRegister(&dxtl, GR_FORMAT_DXTL);
}

}  // namespace

void ImgMipRegister(CImgMipShrink* shrink, u32 format) {
    // Set along with the registration because ImgMipFind compares this field to recognise the
    // reducer.
    shrink->m_format = format;
    Reg().Building().Add(shrink, format);
}

const CImgMipShrink* ImgMipFind(u32 format) {
    return Reg().Filled().Find(format, [&](const CImgMipShrink* s) { return s->m_format == format; });
}

u32 ImgMipCount() {
    return Reg().Filled().Count();
}

// The first levelsProvided entries of bits must hold pixels and the others must point to room for
// their level. Without pitches, each level is taken as tightly packed. Equal counts leave nothing
// to do.
void ImgMipGenerate(u8* const* bits, u32 format, const Coord2u& dims, const size_t* pitches, u32 levelsProvided,
                    u32 levelsRequested) {
    // Palette indices cannot be averaged, so paletted images are refused.
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(levelsProvided, "levelsProvided");
    ASSERTMSG(levelsProvided <= levelsRequested, "levelsProvided <= levelsRequested");
    const CImgMipShrink* shrink = ImgMipFind(format);
    ASSERTMSG(shrink, "shrink");
    Coord2u prev = ImgCalcLevelDims(dims, levelsProvided - 1);
    for (u32 level = levelsProvided; level < levelsRequested; ++level) {
        // Each destination pixel takes exactly two source pixels along a side that shrinks, so an
        // odd side other than 1 is not accepted: 12x4 can go to 6x2 and 3x1, but no further.
        ASSERTMSG((prev.x == 1) || !(prev.x & 1), "(prevDims.x == 1) || !(prevDims.x & 1)");
        ASSERTMSG((prev.y == 1) || !(prev.y & 1), "(prevDims.y == 1) || !(prevDims.y & 1)");
        const Coord2u next{prev.x > 1 ? prev.x / 2 : 1, prev.y > 1 ? prev.y / 2 : 1};
        const size_t destPitch = pitches ? pitches[level] : 0;
        const size_t sourcePitch = pitches ? pitches[level - 1] : 0;
        // The shape may change along the chain: 8x2 goes to 4x1 by 2x2, then to 2x1 and 1x1 by
        // 2x1.
        if (next.x < prev.x) {
            if (next.y < prev.y)
                shrink->Shrink2x2(bits[level], destPitch, next, bits[level - 1], sourcePitch);
            else
                shrink->Shrink2x1(bits[level], destPitch, next, bits[level - 1], sourcePitch);
        } else {
            // Fails when levels are requested past 1x1, where neither side can shrink.
            ASSERTMSG(prev.y > next.y, "prevDims.y > nextDims.y");
            shrink->Shrink1x2(bits[level], destPitch, next, bits[level - 1], sourcePitch);
        }
        // The level just written is the source of the next one, so the levels must be made in
        // ascending order.
        prev = next;
    }
}

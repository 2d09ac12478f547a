// Pixel format tables and single-colour conversion.
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace {

// Answers questions about pixel formats from one constant table and converts single packed colours
// between formats. The queries read a row through Info, which checks the index; masks are derived
// from the channel widths, with exceptions for formats those widths cannot describe.
// ImgFmtConvertColor unpacks a value to four 8-bit channels, adjusts between colour and luminance,
// then packs it with the destination's widths. Nothing here is modified at run time, so no order
// of calls is needed.
struct FormatInfo {
    const char16_t* name;
    // Bits per pixel for block formats too: DXT1's 4 over sixteen texels make its 8-byte block.
    u32 bits;
    u32 alphaBits;
    // Fields are packed from the lowest bit upward in this order; width 0 means no separate field.
    // Luminance sits in the red slot.
    u8 channelBits[4];  // blue, green, red, alpha
    u32 flags;
};

// Indexed by format number, so rows must stay in the order of the GR_FORMAT enum. Flags are sums
// of IMG_FMT bits: 0x071 for DXT1 is compressed, colour, alpha and 1-bit alpha.
const FormatInfo s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 32, 8, {8, 8, 8, 8}, 0x0B2},
    {u"XRGB 8888", 32, 8, {8, 8, 8, 0}, 0x012},
    {u"ARGB 4444", 16, 4, {4, 4, 4, 4}, 0x0B2},
    {u"ARGB 1555", 16, 1, {5, 5, 5, 1}, 0x072},
    {u"RGB 888", 24, 0, {8, 8, 8, 0}, 0x012},
    {u"RGB 565", 16, 0, {5, 6, 5, 0}, 0x012},
    {u"RGB 555", 16, 0, {5, 5, 5, 0}, 0x012},
    {u"R 32F", 32, 0, {0, 0, 32, 0}, 0x100},
    {u"AL 88", 16, 8, {0, 0, 8, 8}, 0x1A4},
    {u"AL 44", 8, 4, {0, 0, 4, 4}, 0x1A4},
    {u"AL 8", 8, 8, {0, 0, 8, 0}, 0x1A4},
    {u"L 8", 8, 0, {0, 0, 8, 0}, 0x104},
    {u"A 8", 8, 8, {0, 0, 0, 8}, 0x0A2},
    {u"P 8", 8, 1, {0, 0, 0, 0}, 0x078},
    {u"VU 88", 16, 0, {0, 0, 0, 0}, 0x400},
    {u"DXT1", 4, 1, {0, 0, 0, 0}, 0x071},
    {u"DXT2", 8, 4, {0, 0, 0, 0}, 0x0B1},
    {u"DXT3", 8, 4, {0, 0, 0, 0}, 0x0B1},
    {u"DXT4", 8, 4, {0, 0, 0, 0}, 0x0B1},
    {u"DXT5", 8, 4, {0, 0, 0, 0}, 0x0B1},
    {u"DXTA", 4, 4, {0, 0, 0, 0}, 0x0A1},
    {u"DXTL", 8, 0, {0, 0, 0, 0}, 0x011},
    {u"DXTN", 8, 0, {0, 0, 0, 0}, 0x201},
};

inline const FormatInfo& Info(u32 format) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    return s_formats[format];
}

// A field of n bits widened to 8 bits.
u32 Widen(u32 v, u32 n) {
    switch (n) {
        // An absent channel reads as full, which makes colours without alpha opaque.
        case 0: return 0xFF;
        case 1: return v ? 0xFF : 0;
        case 4: return ImgUp4(v);
        case 5: return ImgUp5(v);
        case 6: return ImgUp6(v);
        default: return v & 0xFF;
    }
}

// An 8-bit value narrowed to n bits.
u32 Narrow(u32 v, u32 n) {
    switch (n) {
        case 0: return 0;
        // Keeps the top bit, so 127 becomes 0 and 128 becomes 1.
        case 1: return v >> 7;
        case 4: return ImgDn4(v);
        case 5: return ImgDn5(v);
        case 6: return ImgDn6(v);
        default: return v;
    }
}

}  // namespace

u32 ImgFmtClassify(u32 format) {
    return Info(format).flags;
}

u32 ImgFmtGetBits(u32 format) {
    return Info(format).bits;
}

u32 ImgFmtGetAlphaBits(u32 format) {
    return Info(format).alphaBits;
}

void ImgFmtGetBlockSize(u32 format, Coord2u* blockSize) {
    const bool block = Info(format).flags & IMG_FMT_COMPRESSED;
    // Uncompressed formats count as 1 by 1 blocks, so size arithmetic can treat both sorts alike.
    blockSize->x = block ? DXT_BLOCK_CX : 1;
    blockSize->y = block ? DXT_BLOCK_CY : 1;
}

void ImgFmtGetMasks(u32 format, u32 masks[4]) {
    const FormatInfo& info = Info(format);
    // One byte serves as both luminance and alpha, which the running shift below cannot express.
    if (format == GR_FORMAT_AL8) {
        masks[0] = masks[1] = 0;
        masks[2] = masks[3] = 0xFF;
        return;
    }
    // The table gives no widths for this format. Red is the low byte and green the high one, as
    // ImgPixelRead has them.
    if (format == GR_FORMAT_VU88) {
        masks[0] = 0;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
        masks[3] = 0;
        return;
    }
    // A float has no integer channel fields, so the masks stay empty despite the 32 in the table.
    if (format == GR_FORMAT_R32F) {
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
        return;
    }
    u32 shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 n = info.channelBits[c];
        // For RGB565 the widths 5, 6, 5, 0 give 0x001F, 0x07E0, 0xF800 and 0.
        masks[c] = n ? (u32)(((u64(1) << n) - 1) << shift) : 0;
        shift += n;
    }
}

u32 ImgFmtFindByMasks(const u32 masks[4], bool luminance) {
    const u32 wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    // The first match in table order wins. XRGB 8888 and RGB 888 have equal masks, so that pair
    // yields XRGB 8888. GR_FORMATS means no match.
    for (u32 f = 0; f < GR_FORMATS; ++f) {
        if (!(s_formats[f].flags & wanted))
            continue;
        u32 m[4];
        ImgFmtGetMasks(f, m);
        if (m[0] == masks[0] && m[1] == masks[1] && m[2] == masks[2] && m[3] == masks[3])
            return f;
    }
    return GR_FORMATS;
}

const char16_t* ImgFmtGetName(u32 format) {
    return Info(format).name;
}

u32 ImgFmtConvertColor(u32 destFormat, u32 sourceFormat, u32 value) {
    ASSERTMSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERTMSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERTMSG(s_formats[destFormat].flags & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE),
              "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    ASSERTMSG(s_formats[sourceFormat].flags & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE),
              "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    const FormatInfo& src = s_formats[sourceFormat];
    const FormatInfo& dst = s_formats[destFormat];

    // Unpack to 8-bit channels: blue, green, red, alpha.
    u32 ch[4];
    u32 shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 n = src.channelBits[c];
        const u32 field = n ? (value >> shift) & (u32)((u64(1) << n) - 1) : 0;
        ch[c] = Widen(field, n);
        shift += n;
    }
    // The table lists only the red slot for AL8, so alpha came out as 255 above and must be taken
    // from the shared byte.
    if (sourceFormat == GR_FORMAT_AL8)
        ch[3] = ch[2];

    const bool srcLum = src.flags & IMG_FMT_PACKED_LUMINANCE;
    const bool dstLum = dst.flags & IMG_FMT_PACKED_LUMINANCE;
    if (srcLum && !dstLum) {
        ch[0] = ch[1] = ch[2];
    } else if (!srcLum && dstLum) {
        // A plain average, unlike the weighted ImgLuminance of the pixel writers: pure blue 255
        // gives 85 here and 18 there.
        ch[0] = ch[1] = ch[2] = (ch[0] + ch[1] + ch[2]) / 3;
    }

    u32 out = 0;
    shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 n = dst.channelBits[c];
        // Absent channels leave their bits zero, so a colour converted to XRGB 8888 has a zero top
        // byte.
        if (n) {
            out |= Narrow(ch[c], n) << shift;
            shift += n;
        }
    }
    return out;
}

// Helpers shared inside the imaging library: little-endian loads and stores, per-pixel reading
// and packing of the uncompressed formats as every blit does it, premultiplication.
#pragma once

#include <cmath>
#include <cstring>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgPrec.h"

// Moves pixels between their stored bytes and a common 32-bit ARGB word. The loads and stores
// accept any alignment; the channel helpers split, join, weigh and premultiply the ARGB word on
// top of them. ImgPixelRead and ImgPixelWrite combine these for a format fixed at compile time, so
// a pixel loop carries no format switch. Palette formats also need a table from the caller: a
// palette for reading, an inverse palette for writing. The functions keep no state.
inline u32 ImgLoad16(const u8* p) {
    return p[0] | (u32)p[1] << 8;
}
inline u32 ImgLoad24(const u8* p) {
    return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16;
}
// Copied rather than cast, so p need not be aligned. The bytes are taken in the processor's own
// order, which agrees with the byte-wise loads on a little-endian machine.
inline u32 ImgLoad32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline u64 ImgLoad48(const u8* p) {
    // The upper half is widened before the shift; in 32 bits its top 16 bits would be lost.
    return (u64)ImgLoad24(p) | (u64)ImgLoad24(p + 3) << 24;
}
inline void ImgStore16(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
// Ignores the top byte of v, so an ARGB word can be passed as it is.
inline void ImgStore24(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
}
inline void ImgStore32(u8* p, u32 v) {
    memcpy(p, &v, 4);
}
inline void ImgStore48(u8* p, u64 v) {
    // Bits 48 and above of v are dropped, and exactly six bytes are written.
    ImgStore24(p, (u32)v & 0xFFFFFF);
    ImgStore24(p + 3, (u32)(v >> 24) & 0xFFFFFF);
}

inline u32 ImgA(u32 c) {
    return c >> 24;
}
inline u32 ImgR(u32 c) {
    return (c >> 16) & 0xFF;
}
inline u32 ImgG(u32 c) {
    return (c >> 8) & 0xFF;
}
inline u32 ImgB(u32 c) {
    return c & 0xFF;
}
// Nothing is masked: an argument above 255 would spill into the next channel.
inline u32 ImgArgb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline u32 ImgLuminance(u32 c) {
    // The weights add up to 65,793, which keeps greys exact: white gives 16,777,215 >> 16 = 255,
    // and any grey n returns n. The sum fits in 32 bits.
    return (14443 * ImgR(c) + 46649 * ImgG(c) + 4701 * ImgB(c)) >> 16;
}

inline u32 ImgPack565(u32 c) {
    return ImgDn5(ImgR(c)) << 11 | ImgDn6(ImgG(c)) << 5 | ImgDn5(ImgB(c));
}

// Each colour channel times alpha, rounded; alpha kept.
inline u32 ImgPremultiply(u32 c) {
    const u32 a = ImgA(c);
    // A channel of 200 at alpha 128 gives 25,728 / 255 = 100. Alpha 255 leaves the colour
    // unchanged and alpha 0 turns it black, so that colour cannot be recovered.
    return ImgArgb(a, (ImgR(c) * a + 128) / 255, (ImgG(c) * a + 128) / 255, (ImgB(c) * a + 128) / 255);
}

// The blits' un-premultiplication: rounded, clamped; alpha 0 keeps the colour.
inline u32 ImgUnpremultiplyRound(u32 c) {
    const u32 a = ImgA(c);
    // Also keeps the divisions below from dividing by zero.
    if (!a)
        return c;
    u32 out = a << 24;
    for (u32 s = 0; s < 24; s += 8) {
        // Adding half the divisor rounds: channel 50 at alpha 100 gives 12,800 / 100 = 128.
        const u32 v = (((c >> s) & 0xFF) * 255 + a / 2) / a;
        // A channel larger than its alpha exceeds 255, for example 200 at alpha 100 gives 510, and
        // unclamped it would run into the next channel.
        out |= (v > 255 ? 255 : v) << s;
    }
    return out;
}

// The mip generator's un-premultiplication: truncated, clamped.
inline u32 ImgUnpremultiplyTrunc(u32 c) {
    const u32 a = ImgA(c);
    if (!a)
        return c;
    u32 out = a << 24;
    for (u32 s = 0; s < 24; s += 8) {
        // Without the rounding term, channel 50 at alpha 100 gives 127, where
        // ImgUnpremultiplyRound gives 128; swapping the two changes results.
        const u32 v = ((c >> s) & 0xFF) * 255 / a;
        out |= (v > 255 ? 255 : v) << s;
    }
    return out;
}

// A float sample (file data) to a grey level: clamped to [0, 1], NaN as 0.
inline u32 ImgR32fToByte(float value) {
    // Written as a negated comparison because NaN fails every ordered comparison and so lands
    // here, before the cast to integer.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    const float v = 255.0f * value;
    return (u32)v;  // the floor of a value in [0, 255]
}

// Index through an inverse palette (65,536 entries by 565 colour, then the transparent entry).
inline u32 ImgInverseKey(u32 c) {
    // The inverse table therefore needs 65,537 entries. Alpha 127 selects the last one, alpha 128
    // the entry of the colour.
    return ImgA(c) >= 128 ? ImgPack565(c) : 65536;
}

// Meant for uncompressed formats only: block formats also fall into the default, where 1 says
// nothing about their size.
constexpr u32 ImgPixelBytes(u32 format) {
    switch (format) {
        case GR_FORMAT_ARGB8888:
        case GR_FORMAT_XRGB8888:
        case GR_FORMAT_R32F: return 4;
        case GR_FORMAT_RGB888: return 3;
        case GR_FORMAT_ARGB4444:
        case GR_FORMAT_ARGB1555:
        case GR_FORMAT_RGB565:
        case GR_FORMAT_RGB555:
        case GR_FORMAT_AL88:
        case GR_FORMAT_VU88: return 2;
        default: return 1;
    }
}

// An uncompressed pixel of format F read as ARGB (palette for P8).
template <u32 F>
inline u32 ImgPixelRead(const u8* p, const u32* palette) {
    if constexpr (F == GR_FORMAT_ARGB8888) {
        return ImgLoad32(p);
    } else if constexpr (F == GR_FORMAT_XRGB8888) {
        // The stored top byte is ignored and replaced by full alpha.
        return ImgLoad32(p) | 0xFF000000;
    } else if constexpr (F == GR_FORMAT_ARGB4444) {
        const u32 v = ImgLoad16(p);
        return ImgArgb(ImgUp4(v >> 12), ImgUp4((v >> 8) & 15), ImgUp4((v >> 4) & 15), ImgUp4(v & 15));
    } else if constexpr (F == GR_FORMAT_ARGB1555) {
        const u32 v = ImgLoad16(p);
        return ImgArgb(v & 0x8000 ? 255 : 0, ImgUp5((v >> 10) & 31), ImgUp5((v >> 5) & 31), ImgUp5(v & 31));
    } else if constexpr (F == GR_FORMAT_RGB888) {
        return 0xFF000000 | ImgLoad24(p);
    } else if constexpr (F == GR_FORMAT_RGB565) {
        const u32 v = ImgLoad16(p);
        return ImgArgb(255, ImgUp5(v >> 11), ImgUp6((v >> 5) & 63), ImgUp5(v & 31));
    } else if constexpr (F == GR_FORMAT_RGB555) {
        const u32 v = ImgLoad16(p);
        return ImgArgb(255, ImgUp5((v >> 10) & 31), ImgUp5((v >> 5) & 31), ImgUp5(v & 31));
    } else if constexpr (F == GR_FORMAT_R32F) {
        float f;
        memcpy(&f, p, 4);
        const u32 n = ImgR32fToByte(f);
        return ImgArgb(255, n, n, n);
    } else if constexpr (F == GR_FORMAT_AL88) {
        const u32 l = p[0];
        return ImgArgb(p[1], l, l, l);
    } else if constexpr (F == GR_FORMAT_AL44) {
        const u32 l = ImgUp4(p[0] & 15);
        return ImgArgb(ImgUp4(p[0] >> 4), l, l, l);
    } else if constexpr (F == GR_FORMAT_AL8) {
        // Multiplying copies the byte into alpha and the three colours: 0x80 becomes 0x80808080.
        return p[0] * 0x01010101u;
    } else if constexpr (F == GR_FORMAT_L8) {
        return 0xFF000000 | p[0] * 0x010101u;
    } else if constexpr (F == GR_FORMAT_A8) {
        // An alpha-only pixel reads as white.
        return (u32)p[0] << 24 | 0xFFFFFF;
    } else if constexpr (F == GR_FORMAT_P8) {
        // The one format that touches palette; it needs an entry for each index that occurs, up to
        // 256.
        return palette[p[0]];
    } else if constexpr (F == GR_FORMAT_VU88) {
        // Flipping the top bit turns signed bytes into unsigned ones in the same order: -128
        // becomes 0, 0 becomes 128 and 127 becomes 255. Blue is fixed at 255.
        return ImgArgb(255, p[0] ^ 0x80u, p[1] ^ 0x80u, 255);
    } else {
        // The condition depends on F, so it stops compilation only when a format without a branch
        // above is requested.
        static_assert(F == GR_FORMAT_ARGB8888, "no pixel reader");
        return 0;
    }
}

// An ARGB pixel packed into format F (inverse palette for P8).
template <u32 F>
inline void ImgPixelWrite(u8* p, u32 c, const u8* inverse) {
    if constexpr (F == GR_FORMAT_ARGB8888 || F == GR_FORMAT_XRGB8888) {
        // The alpha byte is written for XRGB too; ImgPixelRead overrides it.
        ImgStore32(p, c);
    } else if constexpr (F == GR_FORMAT_ARGB4444) {
        ImgStore16(p, ImgDn4(ImgA(c)) << 12 | ImgDn4(ImgR(c)) << 8 | ImgDn4(ImgG(c)) << 4 | ImgDn4(ImgB(c)));
    } else if constexpr (F == GR_FORMAT_ARGB1555) {
        // Alpha is cut at 128, the same threshold ImgInverseKey uses.
        ImgStore16(p, (ImgA(c) >> 7) << 15 | ImgDn5(ImgR(c)) << 10 | ImgDn5(ImgG(c)) << 5 | ImgDn5(ImgB(c)));
    } else if constexpr (F == GR_FORMAT_RGB888) {
        ImgStore24(p, c);
    } else if constexpr (F == GR_FORMAT_RGB565) {
        ImgStore16(p, ImgPack565(c));
    } else if constexpr (F == GR_FORMAT_RGB555) {
        ImgStore16(p, ImgDn5(ImgR(c)) << 10 | ImgDn5(ImgG(c)) << 5 | ImgDn5(ImgB(c)));
    } else if constexpr (F == GR_FORMAT_AL88) {
        p[0] = (u8)ImgLuminance(c);
        p[1] = (u8)ImgA(c);
    } else if constexpr (F == GR_FORMAT_AL44) {
        p[0] = (u8)(ImgDn4(ImgLuminance(c)) | ImgDn4(ImgA(c)) << 4);
    } else if constexpr (F == GR_FORMAT_AL8 || F == GR_FORMAT_L8) {
        // AL8 stores luminance alone; the pixel's alpha is dropped, and reading back gives alpha
        // equal to luminance.
        p[0] = (u8)ImgLuminance(c);
    } else if constexpr (F == GR_FORMAT_A8) {
        p[0] = (u8)ImgA(c);
    } else if constexpr (F == GR_FORMAT_P8) {
        // Alpha below 128 takes the table's transparent entry, whatever the colour.
        p[0] = inverse[ImgInverseKey(c)];
    } else if constexpr (F == GR_FORMAT_VU88) {
        // The reverse of the reader's bias; blue and alpha are not stored.
        p[0] = (u8)(ImgR(c) ^ 0x80);
        p[1] = (u8)(ImgG(c) ^ 0x80);
    } else {
        // R32F has a reader but no writer, so asking for one stops here at compile time.
        static_assert(F == GR_FORMAT_ARGB8888, "no pixel writer");
    }
}

// Run-time forms of the two, for reference paths and the rarely used formats.
u32 ImgPixelReadAny(u32 format, const u8* p, const u32* palette);
void ImgPixelWriteAny(u32 format, u8* p, u32 c, const u8* inverse);

// Channel precision and 4-bit alpha tables shared by every pixel conversion.
//
// g_imgPrecTable holds twelve sub-tables grouped by source bit count (4, 5, 6, 8) and, within a
// group, by destination bit count: widening replicates bits, narrowing rounds so that it
// inverts the widening.
#pragma once

#include <array>

#include "Base/Rtl/Types.h"

constexpr u32 IMG_PREC_ENTRIES = 1104;

// Start of the sub-table for (source bits s, destination bits d).
enum : u32 {
    IMG_PREC_4_5 = 0,
    IMG_PREC_4_6 = 16,
    IMG_PREC_4_8 = 32,
    IMG_PREC_5_4 = 48,
    IMG_PREC_5_6 = 80,
    IMG_PREC_5_8 = 112,
    IMG_PREC_6_4 = 144,
    IMG_PREC_6_5 = 208,
    IMG_PREC_6_8 = 272,
    IMG_PREC_8_4 = 336,
    IMG_PREC_8_5 = 592,
    IMG_PREC_8_6 = 848,
};

// Bit replication from s to d > s bits, and the rounding from s to d < s bits that inverts it.
constexpr u32 EQ_UP(u32 d, u32 s, u32 a) {
    return (a << (d - s)) | (a >> (2 * s - d));
}
constexpr u32 EQ_DN(u32 d, u32 s, u32 a) {
    return (a - (a >> d) + (1u << (s - d - 1))) >> (s - d);
}

namespace ImgPrecDetail {
struct SubTable {
    u32 start, s, d;
};
inline constexpr SubTable subTables[12] = {
    {IMG_PREC_4_5, 4, 5}, {IMG_PREC_4_6, 4, 6}, {IMG_PREC_4_8, 4, 8}, {IMG_PREC_5_4, 5, 4},
    {IMG_PREC_5_6, 5, 6}, {IMG_PREC_5_8, 5, 8}, {IMG_PREC_6_4, 6, 4}, {IMG_PREC_6_5, 6, 5},
    {IMG_PREC_6_8, 6, 8}, {IMG_PREC_8_4, 8, 4}, {IMG_PREC_8_5, 8, 5}, {IMG_PREC_8_6, 8, 6},
};
constexpr u32 Rule(u32 d, u32 s, u32 a) {
    return d > s ? EQ_UP(d, s, a) : EQ_DN(d, s, a);
}
constexpr std::array<u32, IMG_PREC_ENTRIES> MakePrec() {
    std::array<u32, IMG_PREC_ENTRIES> t{};
    for (const SubTable& st : subTables)
        for (u32 a = 0; a < (1u << st.s); ++a)
            t[st.start + a] = Rule(st.d, st.s, a);
    return t;
}
constexpr std::array<std::array<u32, 256>, 16> MakeBlend() {
    std::array<std::array<u32, 256>, 16> t{};
    for (u32 a = 0; a < 8; ++a)
        for (u32 v = 0; v < 256; ++v) {
            t[a][v] = (v * a + 8) / 15;
            t[15 - a][v] = v - t[a][v];
        }
    return t;
}
constexpr std::array<u32, 16> MakeExpand() {
    std::array<u32, 16> t{};
    for (u32 a = 0; a < 16; ++a)
        t[a] = a * 0x11000000u;
    return t;
}
}  // namespace ImgPrecDetail

inline constexpr std::array<u32, IMG_PREC_ENTRIES> g_imgPrecTable = ImgPrecDetail::MakePrec();
// Row a holds (v * a + 8) / 15 for a below 8 and v - row (15 - a) above, so rows a and 15 - a sum to v.
inline constexpr std::array<std::array<u32, 256>, 16> g_alphaBlendTable = ImgPrecDetail::MakeBlend();
// A 4-bit alpha widened and placed in the alpha byte.
inline constexpr std::array<u32, 16> g_alphaExpandTable = ImgPrecDetail::MakeExpand();

inline u32 ImgUp4(u32 v) {
    return g_imgPrecTable[IMG_PREC_4_8 + v];
}
inline u32 ImgUp5(u32 v) {
    return g_imgPrecTable[IMG_PREC_5_8 + v];
}
inline u32 ImgUp6(u32 v) {
    return g_imgPrecTable[IMG_PREC_6_8 + v];
}
inline u32 ImgDn4(u32 v) {
    return g_imgPrecTable[IMG_PREC_8_4 + v];
}
inline u32 ImgDn5(u32 v) {
    return g_imgPrecTable[IMG_PREC_8_5 + v];
}
inline u32 ImgDn6(u32 v) {
    return g_imgPrecTable[IMG_PREC_8_6 + v];
}

// Blend of one channel with 4-bit weight q: source part plus destination part never exceeds 255.
inline u32 ImgBlendChannel(u32 q, u32 s, u32 d) {
    return g_alphaBlendTable[q][s] + g_alphaBlendTable[15 - q][d];
}
// The 4-bit blend weight of an 8-bit alpha.
inline u32 ImgAlphaTo4(u32 a) {
    return (a * 15 + 128) / 255;
}

// Check every table entry against its rule; a wrong entry is an assertion.
void ImgPrecSelfCheck();
void ImgAlphaSelfCheck();

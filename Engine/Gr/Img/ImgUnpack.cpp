// Alpha unpacking: textures whose alpha byte carries two masks, one per half of its range,
// have either half spread over the whole range.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgReg.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgPal.h"

namespace {

// The low mask saturates at 255 from 128 up, and the high mask is 0 below 128. An alpha of 100
// gives 200 for the low half and 0 for the high; 200 gives 255 and 144.
inline u32 UnpackAlpha(u32 a, bool lowHalf) {
    if (lowHalf)
        return a < 128 ? 2 * a : 255;
    return a >= 128 ? 2 * (a - 128) : 0;
}

template <bool LOW>
class CUnpackArgb : public CImgUnpacker {
public:
    void Unpack(u8* bits, const Coord2u& dims) const override {
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i) {
            u8* p = bits + 4 * i;
            p[3] = (u8)UnpackAlpha(p[3], LOW);
        }
    }
};

template <bool LOW>
class CUnpackDxt5 : public CImgUnpacker {
public:
    void Unpack(u8* bits, const Coord2u& dims) const override {
        // Partial blocks count as whole: 5 texels across need (5 + 3) / 4 = 2 blocks.
        const size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < count; ++i) {
            u8* block = bits + 16 * i;
            if (!block[0])
                continue;
            // Remapping the two endpoints would not do: the cut at 128 bends the ramp between
            // them, so each texel is decoded, remapped and encoded again.
            u32 texels[16] = {};
            ImgDxtDecodeAlphaInterp(texels, block);
            for (u32& t : texels)
                t = UnpackAlpha(t >> 24, LOW) << 24;
            ImgDxtEncodeAlphaInterp(block, texels);
        }
    }
};

CUnpackArgb<true> s_argbLow;
CUnpackArgb<false> s_argbHigh;
CUnpackDxt5<true> s_dxt5Low;
CUnpackDxt5<false> s_dxt5High;

// Different keys can share a hash: format 3 with the low half and format 6 with the high half both
// give 6. ImgUnpackFind therefore compares both fields.
inline u32 KeyHash(u32 format, bool lowHalf) {
    return format << (lowHalf ? 1 : 0);
}

void Fill();

TImgRegistry<CImgUnpacker>& Reg() {
    static TImgRegistry<CImgUnpacker> reg(LINK_OFFSET(CImgUnpacker, m_link), Fill);
    return reg;
}

void Fill() {
    ImgUnpackRegister(&s_argbLow, GR_FORMAT_ARGB8888, true);
    ImgUnpackRegister(&s_argbHigh, GR_FORMAT_ARGB8888, false);
    ImgUnpackRegister(&s_dxt5Low, GR_FORMAT_DXT5, true);
    ImgUnpackRegister(&s_dxt5High, GR_FORMAT_DXT5, false);
}

}  // namespace

// Uses Building because Fill calls this inside the call_once of Filled, which must not be entered
// again from its own callback.
void ImgUnpackRegister(CImgUnpacker* unpacker, u32 format, bool lowHalf) {
    unpacker->m_format = format;
    unpacker->m_lowHalf = lowHalf;
    Reg().Building().Add(unpacker, KeyHash(format, lowHalf));
}

const CImgUnpacker* ImgUnpackFind(u32 format, bool lowHalf) {
    return Reg().Filled().Find(KeyHash(format, lowHalf), [&](const CImgUnpacker* u) {
        return u->m_format == format && u->m_lowHalf == lowHalf;
    });
}

u32 ImgUnpackCount() {
    return Reg().Filled().Count();
}

// Works in place, so a second call would spread the result again.
void ImgUnpack(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, bool lowHalf) {
    const CImgUnpacker* unpack = ImgUnpackFind(format, lowHalf);
    ASSERTMSG(unpack, "unpack");
    for (u32 level = 0; level < levels; ++level)
        unpack->Unpack(bits[level], ImgCalcLevelDims(dims, level));
}

u32 ImgSampleAlpha(const u8* bits, u32 format, const Coord2u& dims, const ImgUv& uv) {
    ASSERTMSG(bits, "bits");
    ASSERTMSG(format == GR_FORMAT_DXT5, "format == GR_FORMAT_DXT5");
    ASSERTMSG(dims.x && dims.y, "dims.x && dims.y");
    ASSERTMSG(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1, "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
    // Scaling by the size less one keeps 1.0 on the last texel. With 64 columns, 0.5 gives 31:
    // block 7, column 3.
    const u32 x = (u32)std::floor(uv.x * (float)(dims.x - 1));
    const u32 y = (u32)std::floor(uv.y * (float)(dims.y - 1));
    const u8* block = bits + 16 * ((size_t)(x / 4) + (size_t)(y / 4) * (dims.x / 4));
    // Three bits per texel, row by row: column 3 of row 1 is texel 7, at bit 21.
    const u32 code = (u32)(ImgLoad48(block + 2) >> (3 * ((y % 4) * 4 + x % 4))) & 7;
    const u32 a0 = block[0], a1 = block[1];
    if (code == 0)
        return a0;
    if (code == 1)
        return a1;
    // A larger first endpoint means six steps between the two: with 210 and 0, code 2 gives (6 *
    // 210 + 3) / 7 = 180. Otherwise there are four steps, and codes 6 and 7 stand for 0 and 255.
    if (a1 < a0)
        return ((code - 1) * a1 + (8 - code) * a0 + 3) / 7;
    if (code == 6)
        return 0;
    if (code == 7)
        return 255;
    return ((code - 1) * a1 + (6 - code) * a0 + 3) / 5;
}

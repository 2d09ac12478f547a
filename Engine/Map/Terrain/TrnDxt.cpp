/*
 * Works on texture blocks in whole 5/6/5 steps, without widening the channels to 8 bits.
 * Compositing and downsampling share one path: blocks are expanded into a Texels, blended or
 * averaged there, and fitted again to two end colours with sixteen 2-bit indices. Compositing
 * first sorts the layers by alpha coverage, so a block decided by a single layer is copied and
 * skips that path. Light blocks are fitted separately, but take their fixed-point reciprocals from
 * the same s_tables, whose constructor has to run before the first encode.
 */
#include "Engine/Map/Terrain/TrnDxt.h"

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 KEY_RANGE = 440;  // 3 r + 5 g + b of a working colour: 0..439

// 16 working colours, channel by channel (r 0..31, g 0..63, b 0..31), so that the per-texel
// arithmetic runs over whole rows of lanes.
struct Texels {
    u16 r[16], g[16], b[16];
};

struct Tables {
    u16 scale[KEY_RANGE];
    u16 bias[KEY_RANGE];
    u32 alphaFit[256];
    Tables() {
        // A range of 0 then gives (0 + 0x8000) * 1 >> 16 = 0, so a block of equal keys lands on
        // position 0 and nothing divides by zero.
        scale[0] = 1;
        bias[0] = 0x8000;
        for (u32 i = 1; i < KEY_RANGE; ++i) {
            // 3 / i with 16 fraction bits, capped to fit a u16; bias is half a step in key units,
            // rounded down. For i = 439 they are 447 and 73: a key 73 above the low end gives (73
            // + 73) * 447 >> 16 = 0, one 74 above gives 1.
            const u32 s = 0x30000 / i;
            scale[i] = (u16)(s < 0xFFFF ? s : 0xFFFF);
            bias[i] = (u16)(0x8000 / scale[i]);
        }
        alphaFit[0] = 0;
        for (u32 i = 1; i < 256; ++i)
            alphaFit[i] = 0x70000 / i;
    }
};

const Tables s_tables;
// Position on the ramp to DXT5 index: the format keeps the two end values at 0 and 1 and the six
// steps between them at 2 to 7.
constexpr u8 ALPHA_ORDER[8] = {0, 2, 3, 4, 5, 6, 7, 1};

// The four-colour palette of a colour part and its 16 texels.
inline void DecodeColours(const u8* part, Texels* out) {
    const u32 c0 = LoadLe16(part), c1 = LoadLe16(part + 2);
    const u32 r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
    const u32 r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
    // The added 1 rounds the thirds to nearest: 31 and 0 give 21 and 10. The order of c0 and c1 is
    // not looked at, so DXT1 input must be in four-colour form.
    const u16 pr[4] = {(u16)r0, (u16)r1, (u16)((2 * r0 + r1 + 1) / 3), (u16)((r0 + 2 * r1 + 1) / 3)};
    const u16 pg[4] = {(u16)g0, (u16)g1, (u16)((2 * g0 + g1 + 1) / 3), (u16)((g0 + 2 * g1 + 1) / 3)};
    const u16 pb[4] = {(u16)b0, (u16)b1, (u16)((2 * b0 + b1 + 1) / 3), (u16)((b0 + 2 * b1 + 1) / 3)};
    const u32 indices = LoadLe32(part + 4);
    for (u32 i = 0; i < 16; ++i) {
        const u32 k = (indices >> (2 * i)) & 3;
        out->r[i] = pr[k];
        out->g[i] = pg[k];
        out->b[i] = pb[k];
    }
}

// Encodes 16 working colours as a four-colour DXT1 block along the key axis 3 r + 5 g + b.
void Encode(const Texels& c, u8 out[8]) {
    u32 keys[16];
    for (u32 i = 0; i < 16; ++i)
        keys[i] = 3 * c.r[i] + 5 * c.g[i] + c.b[i];
    u32 lo = 0, hi = 0;
    for (u32 i = 1; i < 16; ++i) {
        lo = keys[i] < keys[lo] ? i : lo;
        hi = keys[i] > keys[hi] ? i : hi;
    }
    const u32 keyLo = keys[lo];
    u32 range = keys[hi] - keyLo;
    if (range >= KEY_RANGE)
        range = 0;
    const u32 j = (u32)c.r[lo] << 11 | (u32)c.g[lo] << 5 | c.b[lo];
    const u32 k = (u32)c.r[hi] << 11 | (u32)c.g[hi] << 5 | c.b[hi];
    // DXT1 has four colours only when c0 > c1 as packed numbers, and packed order can differ from
    // key order: r = 2 has key 6 but packs to 4096, g = 2 has key 10 but packs to 64. If j equals
    // k, the range is 0 and all indices are 0, which selects c0 in either mode.
    const bool loFirst = j >= k;  // c0 = J
    // Position 0..3 from the low end to the high end, to index.
    const u32 map = loFirst ? (0 | 2 << 2 | 3 << 4 | 1 << 6) : (1 | 3 << 2 | 2 << 4 | 0 << 6);
    // The offset may wrap below 0; adding a key, which is at least keyLo, wraps it back.
    const u32 scale = s_tables.scale[range], offset = s_tables.bias[range] - keyLo;
    u32 positions[16];
    for (u32 i = 0; i < 16; ++i) {
        const u32 p = ((keys[i] + offset) * scale) >> 16;
        positions[i] = p < 3 ? p : 3;
    }
    u32 indices = 0;
    for (u32 i = 0; i < 16; ++i)
        indices |= ((map >> (2 * positions[i])) & 3) << (2 * i);
    StoreLe16(out, (u16)(loFirst ? j : k));
    StoreLe16(out + 2, (u16)(loFirst ? k : j));
    StoreLe32(out + 4, indices);
}

// 0: transparent (all alphas 0), 2: opaque (all 15), 1: anything else.
inline u32 Coverage(const u8* layer) {
    const u64 alpha = (u64)LoadLe32(layer) | (u64)LoadLe32(layer + 4) << 32;
    return alpha == 0 ? 0 : alpha == ~0ull ? 2 : 1;
}

inline void Blend(Texels* dst, const u8* layer) {
    Texels src;
    DecodeColours(layer + 8, &src);
    const u64 alpha = (u64)LoadLe32(layer) | (u64)LoadLe32(layer + 4) << 32;
    u16 d[16];
    for (u32 i = 0; i < 16; ++i)
        d[i] = (u16)(17 * ((alpha >> (4 * i)) & 15));
    // d src + (255 - d) dst stays below 2^16, and (x 258) >> 16 is the high half of a 16-bit
    // product.
    for (u32 i = 0; i < 16; ++i) {
        // Alpha 15 returns src exactly and alpha 0 dst: 255 * 63 * 258 >> 16 = 63. Alpha 8 gives d
        // = 136, so 31 over 0 becomes 4216 * 258 >> 16 = 16.
        const u16 e = (u16)(255 - d[i]);
        dst->r[i] = (u16)(((u32)(u16)(d[i] * src.r[i] + e * dst->r[i]) * 258) >> 16);
        dst->g[i] = (u16)(((u32)(u16)(d[i] * src.g[i] + e * dst->g[i]) * 258) >> 16);
        dst->b[i] = (u16)(((u32)(u16)(d[i] * src.b[i] + e * dst->b[i]) * 258) >> 16);
    }
}

inline void CopyColour(const u8* layer, u8 out[8]) {
    for (u32 i = 0; i < 8; ++i)
        out[i] = layer[8 + i];
}

}  // namespace

void TrnDxtComposite(const u8* layer0, const u8* layer1, const u8* layer2, u8 out[8]) {
    const u32 top = Coverage(layer2);
    if (top == 2)
        return CopyColour(layer2, out);
    const u32 mid = Coverage(layer1);
    const u8* layers[3];
    u32 count = 0;
    if (top == 0) {
        if (mid == 2)
            return CopyColour(layer1, out);
        if (mid == 0)
            return CopyColour(layer0, out);
        layers[count++] = layer0;
        layers[count++] = layer1;
    } else {
        // mid cannot be 0 and 2 at once, so layer2 has at least one layer below it. Whichever
        // comes first is the base and is decoded without its alpha.
        if (mid != 2)
            layers[count++] = layer0;
        if (mid != 0)
            layers[count++] = layer1;
        layers[count++] = layer2;
    }
    Texels colours;
    DecodeColours(layers[0] + 8, &colours);
    for (u32 i = 1; i < count; ++i)
        Blend(&colours, layers[i]);
    Encode(colours, out);
}

void TrnDxtDownsample(const u8* topLeft, const u8* topRight, const u8* bottomLeft, const u8* bottomRight,
                      u8 out[8]) {
    const u8* blocks[4] = {topLeft, topRight, bottomLeft, bottomRight};
    Texels colours;
    for (u32 b = 0; b < 4; ++b) {
        Texels src;
        DecodeColours(blocks[b], &src);
        const u32 ox = 2 * (b & 1), oy = 2 * (b >> 1);
        for (u32 y = 0; y < 2; ++y) {
            for (u32 x = 0; x < 2; ++x) {
                // For b = 3, y = 1, x = 0, source texels 8, 9, 12 and 13 average into texel 14.
                const u32 t = 8 * y + 2 * x, o = 4 * (oy + y) + ox + x;
                colours.r[o] = (u16)((src.r[t] + src.r[t + 1] + src.r[t + 4] + src.r[t + 5]) >> 2);
                colours.g[o] = (u16)((src.g[t] + src.g[t + 1] + src.g[t + 4] + src.g[t + 5]) >> 2);
                colours.b[o] = (u16)((src.b[t] + src.b[t + 1] + src.b[t + 4] + src.b[t + 5]) >> 2);
            }
        }
    }
    Encode(colours, out);
}

void TrnDxtLightBlock(const u8* values, u32 stride, u32 colour, u8 out[16], u8* next) {
    u32 v[16];
    u32 lo = 255, hi = 0;
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            const u32 value = values[(size_t)y * stride + x];
            v[4 * y + x] = value;
            lo = value < lo ? value : lo;
            hi = value > hi ? value : hi;
        }
    }
    // Values from 100 to 170 give s = 6553; 130 then gives (30 * 6553 + 0x8000) >> 16 = 3, index
    // 4, which decodes to 125 = 255 - 130. A flat block has s = 0 and index 0 throughout.
    const u32 s = s_tables.alphaFit[hi - lo];
    const u32 offset = 0x8000 - lo * s;  // modulo 2^32, as v s + 0x8000 - lo s never goes below 0
    u64 indices = 0;
    for (u32 i = 0; i < 16; ++i)
        indices |= (u64)ALPHA_ORDER[(v[i] * s + offset) >> 16] << (3 * i);
    out[0] = (u8)(255 - lo);
    out[1] = (u8)(255 - hi);
    for (u32 i = 0; i < 6; ++i)
        out[2 + i] = (u8)(indices >> (8 * i));
    StoreLe32(out + 8, colour);
    StoreLe32(out + 12, 0);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 2; ++x)
            next[(size_t)y * stride + x] = (u8)((v[8 * y + 2 * x] + v[8 * y + 2 * x + 1] + v[8 * y + 4 + 2 * x] +
                                                 v[8 * y + 4 + 2 * x + 1]) >> 2);
}

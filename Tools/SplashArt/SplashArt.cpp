// Draws the embedded pictures of the splash and dialogs (logo, logo variant, band, folder
// icon, maker's corner logo), encodes them as DXT1 and writes them compressed as C++ data.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Kx/Alert/Soft.h"

namespace {

// Channels run from 0 to 255 as floats and may hold fractions; rounding and clamping wait until
// To565.
struct Rgb {
    float r, g, b;
};

using Painter = Rgb (*)(float x, float y, float w, float h);

// Clamping t lets callers pass a raw distance: Logo's (v - ridge) * 4 passes 1 a quarter of the
// height below the ridge, and the colour then stays at b.
Rgb Mix(Rgb a, Rgb b, float t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Night sky over a ridge, a ringed thorn emblem in the middle.
Rgb Logo(float x, float y, float w, float h) {
    const float u = x / w, v = y / h;
    Rgb c = Mix({18, 24, 48}, {44, 86, 104}, v);
    // Ridge line.
    const float ridge = 0.78f + 0.06f * std::sin(u * 9.0f) + 0.03f * std::sin(u * 23.0f + 1.0f);
    if (v > ridge)
        c = Mix({30, 38, 34}, {14, 18, 16}, (v - ridge) * 4.0f);
    // Emblem: a ring and a four-pointed thorn star.
    const float cx = w / 2, cy = h * 0.42f;
    const float dx = x - cx, dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float ring = std::fabs(d - h * 0.26f);
    // The blend starts from gold at the ring's centre line and ends in c at its rim, so the sky
    // and ridge must already be in c.
    if (ring < h * 0.018f)
        c = Mix({214, 188, 120}, c, ring / (h * 0.018f));
    // The product is small near both axes, which draws out four arms, and the d term limits their
    // length. With h = 360 an arm reaches 86 pixels along an axis but only about 16 on a diagonal.
    const float star = std::fabs(dx) * std::fabs(dy) / (h * 0.02f) + d * 0.25f;
    if (star < h * 0.06f && d < h * 0.24f)
        c = Mix({236, 220, 170}, {150, 40, 36}, d / (h * 0.24f));
    return c;
}

// Light in the middle, darker towards the top and bottom edges (multiplied over the stripes).
Rgb Band(float, float y, float, float h) {
    // t is 0 at mid-height and 1 at the edges; squaring it keeps the middle light, so halfway to
    // an edge the blend is only 0.25.
    const float t = std::fabs(y / h - 0.5f) * 2.0f;
    return Mix({255, 255, 255}, {150, 150, 160}, t * t);
}

// The bounds are pixels, not fractions of the size, so the drawing fits only a 16x16 picture.
Rgb Folder(float x, float y, float, float) {
    const bool tab = y >= 2 && y < 5 && x >= 1 && x < 7;
    const bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
    if (!tab && !body)
        return {115, 115, 115};
    if (y < 5 || x < 2 || x >= 14 || y >= 13)
        return {168, 128, 32};
    return {236, 200, 96};
}

// The maker's mark: a dark shield with a light H.
Rgb Corner(float x, float y, float w, float h) {
    const float u = x / w, v = y / h;
    // The lower limit falls from 0.9 at the centre to 0.78 at the sides, which gives the shield
    // its point.
    const bool shield = u > 0.2f && u < 0.8f && v > 0.1f && v < 0.9f - std::fabs(u - 0.5f) * 0.4f;
    if (!shield)
        return {115, 115, 115};
    const bool stem = (u > 0.32f && u < 0.40f) || (u > 0.60f && u < 0.68f);
    const bool bar = u >= 0.40f && u <= 0.60f && v > 0.44f && v < 0.52f;
    if ((stem && v > 0.22f && v < 0.74f) || bar)
        return {230, 226, 214};
    return {60, 40, 44};
}

// Packs red into the top five bits, green into six and blue into the low five, rounding to
// nearest: 115 grey becomes 14, 28, 14, or 0x738E.
u16 To565(const Rgb& c) {
    auto q = [](float v, int bits) {
        const int max = (1 << bits) - 1;
        int n = (int)std::lround(v / 255.0f * (float)max);
        return n < 0 ? 0 : n > max ? max : n;
    };
    return (u16)((q(c.r, 5) << 11) | (q(c.g, 6) << 5) | q(c.b, 5));
}

// Returns 8 bytes per 4x4 block, row by row. Width and height must be multiples of 4, since the
// divisions drop any remainder.
std::vector<u8> Encode(Painter paint, u32 w, u32 h) {
    std::vector<u8> blocks;
    for (u32 by = 0; by < h / 4; ++by)
        for (u32 bx = 0; bx < w / 4; ++bx) {
            Rgb px[16];
            u16 lo = 0xFFFF, hi = 0;
            float loL = 1e9f, hiL = -1.0f;
            for (u32 i = 0; i < 16; ++i) {
                px[i] = paint((float)(bx * 4 + i % 4) + 0.5f, (float)(by * 4 + i / 4) + 0.5f, (float)w, (float)h);
                // The brightest and darkest pixels by weighted luminance become the block's two
                // end colours.
                const float l = px[i].r * 0.3f + px[i].g * 0.59f + px[i].b * 0.11f;
                if (l < loL)
                    loL = l, lo = To565(px[i]);
                if (l > hiL)
                    hiL = l, hi = To565(px[i]);
            }
            // DXT1 has four opaque colours only when c0 > c1 as numbers, and brightness does not
            // ensure that: bright green 0x07E0 is below red 0xF800.
            u16 c0 = hi, c1 = lo;
            if (c0 < c1)
                std::swap(c0, c1);
            u8 block[8] = {(u8)c0, (u8)(c0 >> 8), (u8)c1, (u8)(c1 >> 8), 0, 0, 0, 0};
            u8 palette[4][4], unused[16];
            SoftDecodeBlock(block, palette, unused);
            // With equal end colours index 3 means transparent in DXT1, so it is kept out of the
            // search.
            const int choices = c0 > c1 ? 4 : 3;
            u32 bits = 0;
            for (u32 i = 0; i < 16; ++i) {
                int best = 0;
                float bestD = 1e9f;
                for (int k = 0; k < choices; ++k) {
                    // The palette entries are in blue, green, red order.
                    const float dr = palette[k][2] - px[i].r, dg = palette[k][1] - px[i].g, db = palette[k][0] - px[i].b;
                    const float dd = dr * dr + dg * dg + db * db;
                    if (dd < bestD)
                        bestD = dd, best = k;
                }
                // Pixel 0 takes the lowest two bits, so each of the four index bytes written below
                // holds one row.
                bits |= (u32)best << (2 * i);
            }
            for (int k = 0; k < 4; ++k)
                block[4 + k] = (u8)(bits >> (8 * k));
            blocks.insert(blocks.end(), block, block + 8);
        }
    return blocks;
}

// Emits the byte array before the SoftPicture that refers to it; the record carries both the
// packed and the unpacked size.
void Write(FILE* out, const char* name, Painter paint, u32 w, u32 h) {
    const std::vector<u8> blocks = Encode(paint, w, h);
    std::vector<u8> packed(blocks.size());
    u32 packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, blocks.data(), (u32)blocks.size(), nullptr, 0, 0);
    std::fprintf(out, "const u8 s_%sData[] = {", name);
    for (u32 i = 0; i < packedBytes; ++i)
        std::fprintf(out, "%s0x%02x,", i % 16 ? "" : "\n    ", packed[i]);
    std::fprintf(out, "\n};\nconst SoftPicture s_%s = {%u, %u, %u, s_%sData, %u};\n\n", name, w, h, packedBytes, name,
                 (u32)blocks.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: thv-splash-art <repository root>\n");
        return 2;
    }
    // The Kx/Alert directory must exist under the given root, as fopen creates only the file; an
    // earlier file is overwritten.
    const std::string path = std::string(argv[1]) + "/Kx/Alert/DnPictureData.inc";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }
    std::fprintf(out, "// Generated by Tools/SplashArt (thv-splash-art): our own art, DXT1, compressed.\n\n");
    Write(out, "logo", Logo, 512, 360);
    // Painted anew at its own size, not scaled: the emblem is measured from the height alone, so
    // it stays round.
    Write(out, "logoSmall", Logo, 460, 136);
    Write(out, "band", Band, 512, 84);
    Write(out, "folder", Folder, 16, 16);
    Write(out, "corner", Corner, 80, 64);
    std::fclose(out);
    return 0;
}

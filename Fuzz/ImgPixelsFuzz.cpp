// Images as the file readers hand them over: a small header (format, dims up to 64, levels,
// flags, palette) and arbitrary level bytes, through blits both ways, rectangle blits, mips,
// flips, adjustment, unpacking and sampling. Nothing may read or write out of bounds, and no
// pixel value may stop the process.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFlip.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"

namespace {

// Hands out the input front to back. Once it runs out, Byte gives zeros instead of failing, so
// even an empty input passes through the whole sequence below with defined values.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    void Bytes(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i)
            out[i] = Byte();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const u32 format = in.Byte() % GR_FORMATS;
    const u8 sizes = in.Byte();
    // Each side is a power of two from 1 to 64. A sizes byte of 43 gives 43 % 7 = 1, so x is 2,
    // and 43 >> 3 = 5, so y is 32.
    const Coord2u dims{1u << (sizes % 7), 1u << ((sizes >> 3) % 7)};
    const u32 fullLevels = ImgCalcLevelCount(dims);
    // From 1 up to the full chain, so the level loops stay within what the dims allow.
    const u32 levels = 1 + in.Byte() % fullLevels;
    // Bits 0 and 1 choose the flips, bits 2 to 4 the blit flags and bit 5 the unpack variant.
    const u8 flags = in.Byte();
    u32* palette = nullptr;
    u8** bits = ImgMemAlloc(format, dims, levels, &palette);
    if (palette)
        in.Bytes((uint8_t*)palette, IMG_PALETTE_BYTES);
    for (u32 l = 0; l < levels; ++l)
        in.Bytes(bits[l], ImgCalcLevelBytes(format, dims, l));

    // Both ways through ARGB8888.
    u8** wide = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    // Fills every level of wide from the input pixels; both later blits back into bits read it, so
    // this has to come first.
    ImgBlt(wide, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, nullptr, dims, levels, 0, nullptr);
    if (format != GR_FORMAT_R32F)
        ImgBlt(bits, palette, format, nullptr, wide, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels, 0, nullptr);

    // Blends and preserves from ARGB8888 where a path exists for the format.
    const u32 bltFlags = (flags >> 2) & 7;
    const CImgBlitter *one, *two;
    const u32 cls = ImgFmtClassify(format);
    // The two preserve flags exclude each other, and each needs a format that has the channel it
    // keeps.
    const bool flagsFit = !((bltFlags & GR_BLT_PRESERVE_DEST_RGB) && (bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)) &&
                          (!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (cls & IMG_FMT_COLOR)) &&
                          (!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (cls & IMG_FMT_ALPHA));
    if (flagsFit && ImgBltFind(format, GR_FORMAT_ARGB8888, bltFlags, false, &one, &two, true))
        ImgBlt(bits, palette, format, nullptr, wide, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels, bltFlags,
               nullptr);

    // A rectangle of the image onto a copy of itself, where smaller levels can be rebuilt.
    Coord2u block;
    ImgFmtGetBlockSize(format, &block);
    // Also keeps the divisions below from giving a zero modulus: a 2 pixel side with 4 pixel
    // blocks leaves a remainder and is skipped.
    const bool wholeBlocks = !(dims.x % block.x) && !(dims.y % block.y);
    if (wholeBlocks && !palette && (levels == 1 || ImgMipFind(format))) {
        u8** copy = ImgMemAlloc(format, dims, levels, nullptr);
        for (u32 l = 0; l < levels; ++l)
            memcpy(copy[l], bits[l], ImgCalcLevelBytes(format, dims, l));
        const u32 x0 = (in.Byte() % (dims.x / block.x)) * block.x, y0 = (in.Byte() % (dims.y / block.y)) * block.y;
        const u32 w = (1 + in.Byte() % (dims.x / block.x)) * block.x, h = (1 + in.Byte() % (dims.y / block.y)) * block.y;
        const u32 px = (in.Byte() % (dims.x / block.x)) * block.x, py = (in.Byte() % (dims.y / block.y)) * block.y;
        // Cut at the image's edge: with x0 = 60, w = 8 and a width of 64, the right side becomes
        // 64, not 68. As x0 is always below the width, the rectangle is never empty. The
        // destination point is not cut this way, so the rectangle may reach past the copy's edge.
        const Rect2u rect{x0, y0, x0 + w > dims.x ? dims.x : x0 + w, y0 + h > dims.y ? dims.y : y0 + h};
        ImgBltRect(copy, nullptr, format, {px, py}, dims, nullptr, bits, nullptr, format, rect, dims, nullptr, levels,
                   0, nullptr);
        ImgMemFree(copy);
    }

    if (ImgMipFind(format) && levels > 1)
        ImgMipGenerate(bits, format, dims, nullptr, 1, levels);
    ImgFlip(bits, format, dims, levels, flags & 1, flags & 2);
    if (ImgAdjFind(format)) {
        ImgAdjMatrix m;
        ImgAdjIdentity(&m);
        // The first three run from -8 to 7.9375, the last from 0 to 255000, far beyond ordinary
        // adjustments. Braces evaluate left to right, so each value keeps its input byte.
        const float values[4] = {(float)(int8_t)in.Byte() / 16.0f, (float)(int8_t)in.Byte() / 16.0f,
                                 (float)(int8_t)in.Byte() / 16.0f, (float)in.Byte() * 1000.0f};
        ImgAdjBrightnessContrast(values[0], values[1], &m);
        ImgAdjHueSaturation(values[2], values[1], values[0], &m);
        ImgAdjScale(values[3], 1.0f, -values[3], &m);
        ImgAdjust(bits, format, dims, levels, &m);
    }
    if (ImgUnpackFind(format, flags & 0x20))
        ImgUnpack(bits, format, dims, levels, flags & 0x20);
    // Both coordinates cover 0 to 1 with the ends included, since 255 / 255.0f is exactly 1.
    if (format == GR_FORMAT_DXT5)
        ImgSampleAlpha(bits[0], format, dims, {in.Byte() / 255.0f, in.Byte() / 255.0f});
    if (palette) {
        u8* inverse = ImgPalCreateInverse(palette);
        ImgPalFreeInverse(inverse);
        ImgPalHasAlpha(palette);
    }
    ImgMemValidate(bits, format, dims, levels, palette != nullptr);
    ImgMemFree(wide);
    // The palette came from the same ImgMemAlloc call as bits, so its last use stays ahead of
    // this.
    ImgMemFree(bits);
    return 0;
}

// Image files: the first byte picks one reader's identification and reading (TGA 0, BMP 1, DDS 2, DDS cube 3,
// PSD 4, PCX 5, DCX 6), or,
// from the number of readers up, the whole front-end decode; the second sizes the encoders'
// small destinations; the rest is the file. An image that identifies and reads is written by its
// kind's writer where that takes it and must read back to the same pixels; the run-length
// encoders also run into small destinations. Nothing may read or write out of bounds, assert
// or stop the process.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgBmp.h"
#include "Engine/Gr/Img/ImgDds.h"
#include "Engine/Gr/Img/ImgPcx.h"
#include "Engine/Gr/Img/ImgPsd.h"
#include "Engine/Gr/Img/ImgTga.h"

namespace {

// The harness decodes images of at most this many pixels (a header may name far more in a
// few bytes; that costs memory, not safety).
constexpr u64 MAX_PIXELS = 1u << 20;

struct Kind {
    GrImageIdentifyProc identify;
    GrImageReadProc read;
    GrImageWriteProc write;
    size_t (*encodeRle)(u8* dest, const u8* destEnd, const u8* source, u32 bytesPerPixel, const Coord2u& dims);
};

// The BMP run-length encoder takes 8-bit pixels only.
size_t BmpEncodeRle8(u8* dest, const u8* destEnd, const u8* source, u32 bytesPerPixel, const Coord2u& dims) {
    return bytesPerPixel == 1 ? ImgBmpEncodeRle8(dest, destEnd, source, dims) : 0;
}

const Kind s_kinds[] = {
    {ImgTgaIdentify, ImgTgaRead, ImgTgaWrite, ImgTgaEncodeRle},
    {ImgBmpIdentify, ImgBmpRead, ImgBmpWriteRle, BmpEncodeRle8},
    {ImgDdsIdentifyImage, ImgDdsRead, ImgDdsWrite, nullptr},
    {nullptr, nullptr, nullptr, nullptr},  // the cube reader, below
    {ImgPsdIdentify, ImgPsdRead, ImgPsdWrite, nullptr},
    {ImgPcxIdentify, ImgPcxRead, ImgPcxWrite, nullptr},
    {ImgDcxIdentify, ImgDcxRead, ImgDcxWrite, nullptr},
};
constexpr u8 PICK_CUBE = 3;

bool SamePixels(u8* const* a, const u32* pa, u8* const* b, const u32* pb, u32 format, const Coord2u& dims,
                u32 levels) {
    for (u32 l = 0; l < levels; ++l)
        if (std::memcmp(a[l], b[l], ImgCalcLevelBytes(format, dims, l)))
            return false;
    return !pa || !std::memcmp(pa, pb, IMG_PALETTE_BYTES);
}

void RunKind(const Kind& k, const u8* data, u32 size, u8 small) {
    u32 format, levels;
    Coord2u dims;
    if (!k.identify(data, size, &format, &dims, &levels))
        return;
    if (!ImgCalcWithinLimits(format, dims) || !levels || levels > ImgCalcLevelCount(dims))
        __builtin_trap();  // identification promised these
    if ((u64)dims.x * dims.y > MAX_PIXELS)
        return;
    u32* palette = nullptr;
    u8** bits = ImgMemAlloc(format, dims, 0, &palette);
    if (palette)
        for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = 0xFF000000u;
    if (k.read(data, size, format, dims, levels, bits, palette)) {
        TArray<u8> out;
        if (k.write && k.write(bits, palette, format, dims, levels, &out)) {
            u32 f2, l2;
            Coord2u d2;
            if (!k.identify(out.Ptr(), out.Count(), &f2, &d2, &l2) || f2 != format || d2.x != dims.x || d2.y != dims.y ||
                l2 != levels)
                __builtin_trap();
            u32* p2 = nullptr;
            u8** b2 = ImgMemAlloc(format, dims, 0, &p2);
            if (!k.read(out.Ptr(), out.Count(), f2, d2, l2, b2, p2) || !SamePixels(bits, palette, b2, p2, format, dims, levels))
                __builtin_trap();
            ImgMemFree(b2);
        }
        if (k.encodeRle && !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED)) {
            std::vector<u8> dest(small + 1u, 0xEE);
            const size_t n = k.encodeRle(dest.data(), dest.data() + small, bits[0], ImgFmtGetBits(format) / 8, dims);
            if (n > small || dest[small] != 0xEE)
                __builtin_trap();
        }
    }
    ImgMemFree(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const u8 pick = data[0], small = data[1];
    const u8* file = data + 2;
    const u32 bytes = (u32)(size - 2);
    const u32 kinds = (u32)std::size(s_kinds);
    if (pick == PICK_CUBE) {
        u32 format, levels, kind;
        Coord2u dims;
        if (!ImgDdsIdentify(file, bytes, &format, &dims, &levels, &kind) || (u64)dims.x * dims.y > MAX_PIXELS)
            return 0;
        u8*** cube = nullptr;
        if (GrImageReadCubeData(bytes, file, &cube, &format, &dims, &levels)) {
            if (kind != DDS_KIND_CUBE || !ImgMemValidateCube(cube, format, dims, ImgCalcLevelCount(dims)))
                __builtin_trap();
            GrImageFree(cube);
        }
        return 0;
    }
    if (pick < kinds) {
        RunKind(s_kinds[pick], file, bytes, small);
        return 0;
    }
    u32 format, levels;
    Coord2u dims;
    if (!GrImageReadData(bytes, file, nullptr, nullptr, &format, &dims, &levels))
        return 0;
    if ((u64)dims.x * dims.y > MAX_PIXELS)
        return 0;
    u8** bits = nullptr;
    u32* palette = nullptr;
    if (GrImageReadData(bytes, file, &bits, &palette, &format, &dims, &levels)) {
        if (!ImgMemValidate(bits, format, dims, ImgCalcLevelCount(dims), palette != nullptr))
            __builtin_trap();
        GrImageFree(bits);
    }
    return 0;
}

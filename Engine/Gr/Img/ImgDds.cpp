/*
 * Reads and writes DDS texture files held in memory: plain images with their mip levels, and cube
 * maps when reading. Parse turns the header into a format, dimensions, level count and data
 * offset, and the public functions then work out from the byte count how many levels are really
 * there. A file cut short is thus still usable with fewer levels, and the read calls accept only a
 * level count that fits. Levels are taken as tightly packed, largest first; the header's pitch
 * field is written but not consulted on reading.
 */
#include "Engine/Gr/Img/ImgDds.h"

#include <cstring>
#include <iterator>

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 DDS_MAGIC = 0x20534444;  // "DDS "
constexpr u32 DDS_HEADER = 124;
constexpr u32 DDS_SHORT_HEADER = 120;
constexpr u32 DDS_FILE_HEADER = 4 + DDS_HEADER;
constexpr u32 DDS_PIXEL_FORMAT_SIZE = 32;

enum : u32 {
    DDSD_CAPS = 0x1,
    DDSD_HEIGHT = 0x2,
    DDSD_WIDTH = 0x4,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_MIPMAPCOUNT = 0x20000,
    DDSD_LINEARSIZE = 0x80000,
    DDSD_REQUIRED = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT,
};
enum : u32 {
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDPF_BUMPDUDV = 0x80000,
};
enum : u32 {
    DDSCAPS_COMPLEX = 0x8,
    DDSCAPS_TEXTURE = 0x1000,
    DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_CUBEMAP_FACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000,
};

// Read as a little-endian word, the low three bytes are the letters D, X, T and the top byte is c,
// so '1' gives 0x31545844.
constexpr u32 Code(char c) {
    return 0x00545844u | (u32)(u8)c << 24;  // "DXT" then c
}
// The order must match the formats from GR_FORMAT_DXT1 on: Parse adds an index here to that
// format, and ImgDdsWrite subtracts it to find the code.
const u32 s_codes[] = {Code('1'), Code('2'), Code('3'), Code('4'), Code('5'), Code('A'), Code('L'), Code('N')};

// The packed format with these masks, preferring one of the file's bit count: masks alone do
// not tell RGB888 from XRGB8888.
u32 FindByMasks(const u32 masks[4], bool luminance, u32 bitCount) {
    const u32 wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (u32 f = 0; f < GR_FORMATS; ++f) {
        if (!(ImgFmtClassify(f) & wanted) || ImgFmtGetBits(f) != bitCount)
            continue;
        u32 m[4];
        ImgFmtGetMasks(f, m);
        if (!std::memcmp(m, masks, sizeof m))
            return f;
    }
    // With no match at the file's bit count, the masks alone decide.
    return ImgFmtFindByMasks(masks, luminance);
}

struct DdsFile {
    u32 dataStart;
    u32 format;
    Coord2u dims;
    u32 levels;  // the header's, at most the full chain
    u32 kind;
};

// Fills `d` only after the format is known, and returns false for a header it cannot use. The
// 128-byte minimum covers each field read here, even for the short header, whose data starts at
// offset 124.
bool Parse(const u8* p, u32 bytes, DdsFile* d) {
    if (!p || bytes < DDS_FILE_HEADER || LoadLe32(p) != DDS_MAGIC)
        return false;
    const u32 size = LoadLe32(p + 4), flags = LoadLe32(p + 8);
    // The size must leave at least one byte of data after the header.
    if ((size < DDS_HEADER && size != DDS_SHORT_HEADER) || (u64)size + 4 >= bytes ||
        (flags & DDSD_REQUIRED) != DDSD_REQUIRED)
        return false;
    const u32 mips = LoadLe32(p + 28);
    if ((flags & DDSD_MIPMAPCOUNT) && !mips)
        return false;
    const u32 pfFlags = LoadLe32(p + 80), code = LoadLe32(p + 84), bitCount = LoadLe32(p + 88);
    // A code must be present exactly when the flag announces one.
    if (LoadLe32(p + 76) != DDS_PIXEL_FORMAT_SIZE || !code != !(pfFlags & DDPF_FOURCC))
        return false;
    u32 format = GR_FORMATS;
    if (pfFlags & DDPF_FOURCC) {
        for (u32 i = 0; i < std::size(s_codes); ++i)
            if (s_codes[i] == code)
                format = GR_FORMAT_DXT1 + i;
    } else if (pfFlags & DDPF_BUMPDUDV) {
        if (bitCount == 16 && LoadLe32(p + 92) == 0xFF && LoadLe32(p + 96) == 0xFF00)
            format = GR_FORMAT_VU88;
    } else {
        // The file holds red, green, blue, alpha in that order. Masks that the flags do not vouch
        // for are cleared, because stray values would defeat the exact comparison in FindByMasks.
        // Luminance keeps only the red mask, and alpha-only files keep none of the colours.
        u32 masks[4] = {LoadLe32(p + 100), LoadLe32(p + 96), LoadLe32(p + 92), LoadLe32(p + 104)};  // b, g, r, a
        if (pfFlags & DDPF_ALPHA)
            masks[0] = masks[1] = masks[2] = 0;
        if (pfFlags & DDPF_LUMINANCE)
            masks[0] = masks[1] = 0;
        if (!(pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)))
            masks[3] = 0;
        format = FindByMasks(masks, (pfFlags & DDPF_LUMINANCE) != 0, bitCount);
    }
    if (format >= GR_FORMATS)
        return false;
    const u32 caps2 = LoadLe32(p + 112);
    // A cube must declare all its faces, since the cube functions find each face by a fixed
    // stride.
    if ((caps2 & DDSCAPS2_CUBEMAP) && (caps2 & DDSCAPS2_CUBEMAP_FACES) != DDSCAPS2_CUBEMAP_FACES)
        return false;
    d->kind = caps2 & DDSCAPS2_CUBEMAP ? DDS_KIND_CUBE : caps2 & DDSCAPS2_VOLUME ? DDS_KIND_VOLUME : DDS_KIND_PLAIN;
    d->format = format;
    d->dims = {LoadLe32(p + 16), LoadLe32(p + 12)};
    if (!ImgCalcWithinLimits(format, d->dims))
        return false;
    const u32 full = ImgCalcLevelCount(d->dims);
    // Without the flag the stored count is ignored and one level is assumed. A count beyond the
    // full chain is cut down to it.
    d->levels = flags & DDSD_MIPMAPCOUNT ? (mips < full ? mips : full) : 1;
    d->dataStart = size + 4;
    return true;
}

u64 ChainBytes(u32 format, const Coord2u& dims, u32 levels) {
    u64 n = 0;
    for (u32 l = 0; l < levels; ++l)
        n += ImgCalcLevelBytes(format, dims, l);
    return n;
}

// The most levels, up to `levels`, of which `faces` faces fit after `start`.
u32 Fit(u32 bytes, u32 start, u32 format, const Coord2u& dims, u32 levels, u32 faces) {
    for (u32 n = levels; n; --n)
        if ((u64)start + faces * ChainBytes(format, dims, n) <= bytes)
            return n;
    return 0;
}

// Each bits[l] must have room for its level; the source range must have been checked with Fit
// beforehand.
void CopyLevels(const u8* from, u32 format, const Coord2u& dims, u32 levels, u8* const* bits) {
    for (u32 l = 0; l < levels; ++l) {
        const size_t n = ImgCalcLevelBytes(format, dims, l);
        std::memcpy(bits[l], from, n);
        from += n;
    }
}

}  // namespace

bool ImgDdsIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels, u32* kind) {
    DdsFile d;
    if (!Parse(static_cast<const u8*>(data), bytes, &d))
        return false;
    // Only one face is counted, so a cube map can also be opened as the plain image of its first
    // face.
    const u32 fit = Fit(bytes, d.dataStart, d.format, d.dims, d.levels, 1);
    if (!fit)
        return false;
    *format = d.format;
    *dims = d.dims;
    *levels = fit;
    if (kind)
        *kind = d.kind;
    return true;
}

bool ImgDdsIdentifyImage(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    return ImgDdsIdentify(data, bytes, format, dims, levels, nullptr);
}

bool ImgDdsRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    DdsFile d;
    // DDS data here carries no palette, so asking for one fails.
    if (palette || !bits || !Parse(p, bytes, &d) || d.format != format || d.dims.x != dims.x || d.dims.y != dims.y ||
        !levels || Fit(bytes, d.dataStart, format, dims, levels, 1) != levels)
        return false;
    CopyLevels(p + d.dataStart, format, dims, levels, bits);
    return true;
}

// A cube's faces lie one after the other, each with every level the header gives: the faces
// keep that stride when the data ends early, and the levels kept are those that the last face
// holds.
u32 ImgDdsCubeLevels(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels) {
    DdsFile d;
    if (!Parse(static_cast<const u8*>(data), bytes, &d) || d.format != format || d.dims.x != dims.x ||
        d.dims.y != dims.y || d.kind != DDS_KIND_CUBE)
        return 0;
    // The stride uses the header's level count, not the caller's. With six faces of 84 bytes after
    // an offset of 128, the last face starts at 548; a file of 630 bytes leaves 82 there, enough
    // for the 64 and 16 byte levels but not the last 4.
    const u64 stride = ChainBytes(format, dims, d.levels);
    const u64 lastFace = (u64)d.dataStart + (IMG_CUBE_FACES - 1) * stride;
    if (lastFace >= bytes)
        return 0;
    return Fit((u32)(bytes - lastFace), 0, format, dims, levels < d.levels ? levels : d.levels, 1);
}

bool ImgDdsReadCube(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* const* faces) {
    const u8* p = static_cast<const u8*>(data);
    DdsFile d;
    if (!faces || !levels || ImgDdsCubeLevels(data, bytes, format, dims, levels) != levels || !Parse(p, bytes, &d))
        return false;
    // Fewer levels may be copied than the stride spans; the remainder of each face is skipped.
    const u64 stride = ChainBytes(format, dims, d.levels);
    for (u32 f = 0; f < IMG_CUBE_FACES; ++f)
        CopyLevels(p + d.dataStart + f * stride, format, dims, levels, faces[f]);
    return true;
}

// The unnamed palette parameter is ignored, and paletted formats are refused. The file is written
// as a plain image, never as a cube or volume, because the second caps word stays 0 from the
// clearing below.
bool ImgDdsWrite(const u8* const* bits, const u32*, u32 format, const Coord2u& dims, u32 levels, TArray<u8>* out) {
    if (format >= GR_FORMATS || (ImgFmtClassify(format) & IMG_FMT_PALETTED) || !bits || !out || !levels ||
        !dims.x || !dims.y)
        return false;
    const u64 total = DDS_FILE_HEADER + ChainBytes(format, dims, levels);
    if (total > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)total);
    u8* o = out->Ptr();
    std::memset(o, 0, DDS_FILE_HEADER);
    const u32 cls = ImgFmtClassify(format);
    const bool block = (cls & IMG_FMT_COMPRESSED) != 0;
    StoreLe32(o, DDS_MAGIC);
    StoreLe32(o + 4, DDS_HEADER);
    // The flag says how to read the size at offset 20: bytes of the whole top level for block
    // formats, bytes of one row for the others.
    StoreLe32(o + 8, DDSD_CAPS | DDSD_REQUIRED | (block ? (u32)DDSD_LINEARSIZE : (u32)DDSD_PITCH) |
                         (levels > 1 ? (u32)DDSD_MIPMAPCOUNT : 0u));
    StoreLe32(o + 12, dims.y);
    StoreLe32(o + 16, dims.x);
    StoreLe32(o + 20, block ? (u32)ImgCalcLevelBytes(format, dims, 0) : (u32)((u64)ImgFmtGetBits(format) * dims.x / 8));
    // The count is stored only together with its flag; a single level leaves both out, which Parse
    // reads as one.
    StoreLe32(o + 28, levels > 1 ? levels : 0);
    StoreLe32(o + 76, DDS_PIXEL_FORMAT_SIZE);
    u32 pfFlags;
    if (block) {
        pfFlags = DDPF_FOURCC;
        StoreLe32(o + 84, s_codes[format - GR_FORMAT_DXT1]);
    } else if (cls & IMG_FMT_SIGNED) {
        // Signed formats are tested before the alpha and colour cases, as Parse also looks at this
        // flag before it considers masks in general.
        pfFlags = DDPF_BUMPDUDV;
    } else if (!(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)) && (cls & IMG_FMT_ALPHA)) {
        pfFlags = DDPF_ALPHA;
    } else {
        pfFlags = (cls & IMG_FMT_COLOR ? (u32)DDPF_RGB : 0u) | (cls & IMG_FMT_ALPHA ? (u32)DDPF_ALPHAPIXELS : 0u) |
                  (cls & IMG_FMT_LUMINANCE ? (u32)DDPF_LUMINANCE : 0u);
    }
    StoreLe32(o + 80, pfFlags);
    // Block formats are identified by their code alone, so their bit count and masks stay 0.
    if (!block) {
        u32 masks[4];  // blue, green, red, alpha
        ImgFmtGetMasks(format, masks);
        StoreLe32(o + 88, ImgFmtGetBits(format));
        StoreLe32(o + 92, masks[2]);
        StoreLe32(o + 96, masks[1]);
        StoreLe32(o + 100, masks[0]);
        StoreLe32(o + 104, masks[3]);
    }
    StoreLe32(o + 108, DDSCAPS_TEXTURE | (levels > 1 ? (u32)(DDSCAPS_COMPLEX | DDSCAPS_MIPMAP) : 0u));
    u8* at = o + DDS_FILE_HEADER;
    // Levels follow each other without padding, in the order CopyLevels reads them.
    for (u32 l = 0; l < levels; ++l) {
        const size_t n = ImgCalcLevelBytes(format, dims, l);
        std::memcpy(at, bits[l], n);
        at += n;
    }
    return true;
}

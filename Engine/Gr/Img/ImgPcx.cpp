/*
 * Converts between packed pixels in memory and run-length coded PCX pictures, and between mip
 * chains and DCX files that hold one such picture per level. Reading validates first: Parse checks
 * a picture's header and ParseDcx the offset table and each picture's header, and only then does
 * Decode touch the pixels. Writing goes through WritePicture, which appends to the output array,
 * so the DCX writer can call it once per level and record where each picture began.
 */
#include "Engine/Gr/Img/ImgPcx.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 PCX_HEADER = 128;
constexpr u32 PCX_MANUFACTURER = 10;
constexpr u32 PCX_VERSION = 5;
constexpr u32 PCX_ENCODING_RLE = 1;
constexpr u8 SIGNATURE2 = 12;
constexpr u32 PCX_FOOTER = 1 + 3 * IMG_PALETTE_ENTRIES;  // 769
constexpr u32 PCX_COUNT = 0xC0;
constexpr u32 PCX_RUN_MAX = 63;
constexpr u32 PCX_RESOLUTION = 72;
constexpr u32 DCX_MAGIC = 0x3ADE68B1;
constexpr u32 DCX_PICTURES_MAX = 1024;

enum : u32 {
    PCX_PALETTE_COLOR = 1,
    PCX_PALETTE_GREY = 2,
};

struct PcxFile {
    u32 planes;
    Coord2u dims;
    u32 format;
    u32 dataEnd;  // the footer, or the end
};

// Fills f from the header and returns true only if Decode can work from it; on false f may be
// partly filled.
bool Parse(const u8* p, u32 bytes, PcxFile* f) {
    if (!p || bytes < PCX_HEADER || p[0] != PCX_MANUFACTURER || p[1] <= 4 || p[2] != PCX_ENCODING_RLE || p[3] != 8)
        return false;
    const u32 x0 = LoadLe16(p + 4), y0 = LoadLe16(p + 6), x1 = LoadLe16(p + 8), y1 = LoadLe16(p + 10);
    if (x1 < x0 || y1 < y0 || p[64] != 0)
        return false;
    f->planes = p[65];
    const u32 kind = LoadLe16(p + 68);
    // The stored bytes per plane line must equal the width exactly, because Decode steps by the
    // width and has no handling for padding bytes.
    if ((f->planes != 1 && f->planes != 3) || LoadLe16(p + 66) != x1 - x0 + 1 ||
        (kind != PCX_PALETTE_COLOR && kind != PCX_PALETTE_GREY))
        return false;
    f->dataEnd = bytes;
    if (f->planes == 3) {
        f->format = GR_FORMAT_RGB888;
    } else if (kind == PCX_PALETTE_COLOR) {
        // Header and footer together take 128 + 769 = 897 bytes, so this size test also keeps the
        // index of the footer's signature byte inside the data.
        if (bytes <= 896 || p[bytes - PCX_FOOTER] != SIGNATURE2)
            return false;
        f->format = GR_FORMAT_P8;
        f->dataEnd = bytes - PCX_FOOTER;
    } else {
        f->format = GR_FORMAT_L8;
    }
    f->dims = {x1 - x0 + 1, y1 - y0 + 1};
    // A plane line needs at least one byte, so a short file cannot claim a great height: three
    // planes of 100 rows need 128 + 300 = 428 bytes. The sum is 64-bit so that it cannot wrap.
    const u64 least = PCX_HEADER + (u64)f->planes * f->dims.y + (f->format == GR_FORMAT_P8 ? PCX_FOOTER : 0);
    return least <= bytes && ImgCalcWithinLimits(f->format, f->dims);
}

// One picture's decode.
void Decode(const u8* p, const PcxFile& f, u8* out) {
    // Data that ends early is not an error: the remaining pixels become 0.
    const u8* in = p + PCX_HEADER;
    const u8* end = p + f.dataEnd;
    const u32 w = f.dims.x, planes = f.planes;
    for (u32 y = 0; y < f.dims.y; ++y)
        for (u32 j = 0; j < planes; ++j) {
            // The planes are stored red, green, blue but pixels lie in memory as blue, green, red,
            // so plane 0 goes to byte 2. With a single plane the offset is 0.
            u8* d = out + (size_t)y * w * planes + (planes - 1 - j);
            for (u32 x = 0; x < w;) {
                u32 b = in < end ? *in++ : 0, n = 1;
                // A byte with both top bits set is a count for the next byte: 0xC5 0x20 writes
                // 0x20 five times. A count of 0 writes nothing and leaves x where it was, but
                // still consumes input, so the loop ends even on a stream of them.
                if (b >= PCX_COUNT) {
                    n = b & 0x3F;
                    b = in < end ? *in++ : 0;
                }
                // A count left over at the end of the plane line is dropped.
                for (; n && x < w; --n, ++x)
                    d[(size_t)x * planes] = (u8)b;
            }
        }
}

// One picture into `out` from its position on; false for formats the writer refuses.
bool WritePicture(const u8* pixels, const u32* palette, u32 format, const Coord2u& dims, TArray<u8>* out) {
    u32 planes;
    switch (format) {
        case GR_FORMAT_RGB888:
            planes = 3;
            break;
        case GR_FORMAT_L8:
            planes = 1;
            break;
        case GR_FORMAT_P8:
            // A refusal here or below comes before the array is resized, so a false return leaves
            // out as it was.
            if (!palette)
                return false;
            planes = 1;
            break;
        default:
            return false;
    }
    if (!dims.x || !dims.y || dims.x > 0x10000 || dims.y > 0x10000)
        return false;
    // The worst case is a count byte before each pixel. Reserving it up front lets the encoder
    // store through a bare pointer without checking room.
    const u64 worst = PCX_HEADER + (u64)dims.x * dims.y * planes * 2 + (planes == 1 ? PCX_FOOTER : 0);
    const u32 base = out->Count();
    if (base + worst > 0x7FFFFFFFu)
        return false;
    out->SetCount(base + (u32)worst);
    u8* o = out->Ptr() + base;
    std::memset(o, 0, PCX_HEADER);
    o[0] = PCX_MANUFACTURER;
    o[1] = PCX_VERSION;
    o[2] = PCX_ENCODING_RLE;
    o[3] = 8;
    StoreLe16(o + 8, (u16)(dims.x - 1));
    StoreLe16(o + 10, (u16)(dims.y - 1));
    StoreLe16(o + 12, PCX_RESOLUTION);
    StoreLe16(o + 14, PCX_RESOLUTION);
    o[65] = (u8)planes;
    StoreLe16(o + 66, (u16)dims.x);
    StoreLe16(o + 68, format == GR_FORMAT_L8 ? PCX_PALETTE_GREY : PCX_PALETTE_COLOR);
    u8* at = o + PCX_HEADER;
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 j = 0; j < planes; ++j) {
            const u8* s = pixels + (size_t)y * dims.x * planes + (planes - 1 - j);
            for (u32 x = 0; x < dims.x;) {
                const u8 v = s[(size_t)x * planes];
                // Runs stay within one plane line, as the decoder drops what goes past it, and
                // stop at 63, the most that six count bits hold.
                u32 run = 1;
                while (x + run < dims.x && run < PCX_RUN_MAX && s[(size_t)(x + run) * planes] == v)
                    ++run;
                // A lone value of 0xC0 or more would read back as a count, so it gets a count of
                // one: 0xC8 is stored as 0xC1 0xC8, while a lone 0x40 takes one byte.
                if (run > 1 || v >= PCX_COUNT)
                    *at++ = (u8)(PCX_COUNT + run);
                *at++ = v;
                x += run;
            }
        }
    if (planes == 1) {
        *at++ = SIGNATURE2;
        // Grey pictures get a ramp, so index 0x80 becomes 0x808080.
        for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i, at += 3) {
            const u32 c = format == GR_FORMAT_P8 ? palette[i] : i * 0x010101u;
            at[0] = (u8)(c >> 16);
            at[1] = (u8)(c >> 8);
            at[2] = (u8)c;
        }
        std::memcpy(o + 16, at - 48, 48);  // entries 240 to 255
    }
    // Cuts the unused reserve. This also puts the footer at the very end of the picture, where
    // Parse looks for it by counting back.
    out->SetCount((u32)(at - out->Ptr()));
    return true;
}

struct DcxFile {
    u32 count;  // pictures counted, at most picture 0's full chain
    u32 offsets[DCX_PICTURES_MAX + 1];  // and the end of the last
    u32 format;
    Coord2u dims;
};

bool ParseDcx(const u8* p, u32 bytes, DcxFile* d) {
    if (!p || bytes <= 11 || LoadLe32(p) != DCX_MAGIC)
        return false;
    u32 n = 0;
    // The table ends at a zero offset, after 1,024 entries or at the end of the data, whichever
    // comes first.
    for (u64 at = 4; n < DCX_PICTURES_MAX && at + 4 <= bytes; at += 4) {
        const u32 offset = LoadLe32(p + at);
        if (!offset)
            break;
        // Offsets must rise strictly, since each picture's end is taken to be the start of the
        // next.
        if (n && offset <= d->offsets[n - 1])
            return false;
        d->offsets[n++] = offset;
    }
    if (!n)
        return false;
    // Compared with each start below, so that no picture overlaps the offsets read.
    const u64 tableEnd = 4 + 4 * (u64)n;
    d->offsets[n] = bytes;
    Coord2u expect{0, 0};
    for (u32 i = 0; i < n; ++i) {
        const u32 start = d->offsets[i], end = d->offsets[i + 1];
        if (start < tableEnd || end > bytes || end <= start)
            return false;
        u32 format, levels;
        Coord2u dims;
        if (!ImgPcxIdentify(p + start, end - start, &format, &dims, &levels))
            return false;
        if (!i) {
            d->format = format;
            d->dims = dims;
        } else if (format != d->format || dims.x != expect.x || dims.y != expect.y) {
            return false;
        }
        expect = ImgCalcLevelDims(dims, 1);
    }
    // 1 x 1 pictures halve to 1 x 1: the count stops at the full chain.
    const u32 full = ImgCalcLevelCount(d->dims);
    d->count = n < full ? n : full;
    return true;
}

}  // namespace

bool ImgPcxIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    PcxFile f;
    if (!Parse(static_cast<const u8*>(data), bytes, &f))
        return false;
    *format = f.format;
    *dims = f.dims;
    *levels = 1;
    return true;
}

bool ImgPcxRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    PcxFile f;
    if (!Parse(p, bytes, &f) || f.format != format || f.dims.x != dims.x || f.dims.y != dims.y || levels != 1 ||
        !bits || !bits[0])
        return false;
    Decode(p, f, bits[0]);
    // The table follows the signature byte at dataEnd, and each entry is made fully opaque. For
    // other formats palette is left untouched.
    if (palette && format == GR_FORMAT_P8) {
        const u8* t = p + f.dataEnd + 1;
        for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i, t += 3)
            palette[i] = 0xFF000000u | (u32)t[0] << 16 | (u32)t[1] << 8 | t[2];
    }
    return true;
}

bool ImgPcxWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out) {
    if (levels != 1 || !bits || !bits[0] || !out)
        return false;
    out->SetCount(0);
    return WritePicture(bits[0], palette, format, dims, out);
}

bool ImgDcxIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    DcxFile* d = new DcxFile;
    const bool ok = ParseDcx(static_cast<const u8*>(data), bytes, d);
    if (ok) {
        *format = d->format;
        *dims = d->dims;
        *levels = d->count;
    }
    delete d;
    return ok;
}

bool ImgDcxRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    DcxFile* d = new DcxFile;
    // Fewer levels than the file holds may be asked for. The offset after the last level read is
    // valid in either case: the next picture's start or the end of the data.
    bool ok = ParseDcx(p, bytes, d) && d->format == format && d->dims.x == dims.x && d->dims.y == dims.y &&
              levels && levels <= d->count && bits;
    for (u32 l = 0; ok && l < levels; ++l) {
        const u32 start = d->offsets[l];
        ok = ImgPcxRead(p + start, d->offsets[l + 1] - start, format, ImgCalcLevelDims(dims, l), 1, bits + l, palette);
    }
    delete d;
    return ok;
}

bool ImgDcxWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out) {
    if (!levels || levels > DCX_PICTURES_MAX || !bits || !out)
        return false;
    // The extra 4 bytes are the zero that ends the table, left out at 1,024 levels because the
    // reader stops there by count. Three levels give 4 + 12 + 4 = 20, the offset of the first
    // picture.
    const u32 table = 4 + 4 * levels + (levels < DCX_PICTURES_MAX ? 4 : 0);
    out->SetCount(table);
    std::memset(out->Ptr(), 0, table);
    StoreLe32(out->Ptr(), DCX_MAGIC);
    for (u32 l = 0; l < levels; ++l) {
        // The offset is taken before the append and stored after it, through a fresh Ptr() because
        // growing the array may move its storage. On failure out keeps the levels written so far.
        const u32 offset = out->Count();
        if (!bits[l] || !WritePicture(bits[l], palette, format, ImgCalcLevelDims(dims, l), out))
            return false;
        StoreLe32(out->Ptr() + 4 + 4 * l, offset);
    }
    return true;
}

/*
 * Reads and writes Windows bitmap files held in memory. Identify and read both go through Parse,
 * which checks the headers once and hands on offsets, so the pixel code can index the file without
 * further bounds tests. Read then either runs the run-length decoder or copies rows, turning the
 * file's bottom-up order into the top-down order used in memory. Write lays out the whole
 * uncompressed file first, may let the encoder use that same space, and fills in the header last,
 * when the final size is known. The caller owns the pixel buffers and must size them from the
 * identified format and dimensions.
 */
#include "Engine/Gr/Img/ImgBmp.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr u32 BMP_FILE_HEADER = 14;
constexpr u32 BMP_INFO_HEADER = 40;
constexpr u32 BMP_MASKS_BYTES = 12;
// With the 14-byte file header before it, a header of 56 bytes ends at offset 70, just past the
// alpha mask at 66 to 69. Shorter headers have no alpha mask to read.
constexpr u32 BMP_ALPHA_MASK_HEADER = 56;
constexpr u32 RGB_ALIGNMENT = 4;
// A literal count must fit in one byte, and being even, a full block needs no padding byte.
constexpr u32 BMP_RLE_LITERALS_MAX = 254;
constexpr u32 BMP_RUN_MAX = 255;
constexpr u8 BMP_FILL_INDEX = 255;

enum : u32 {
    BMP_RGB = 0,
    BMP_RLE8 = 1,
    BMP_BITFIELDS = 3,
};

// Rounds a row up to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and are stored in
// 12. Working in 64 bits keeps the row size of a large width from wrapping.
u64 PaddedRow(u64 width, u32 bits) {
    return (width * bits / 8 + RGB_ALIGNMENT - 1) & ~(u64)(RGB_ALIGNMENT - 1);
}

// What identification learns from a file.
struct BmpFile {
    u32 headerSize;
    Coord2u dims;
    bool topDown;
    u32 bpp;
    u32 compression;  // BMP_RGB for headers under 40 bytes
    u32 dataOffset;
    u64 dataEnd;      // the data offset plus the data size, or the end of the file
    u32 tableStart;   // after the headers and masks
    u32 format;
};

// Fills `b` from the headers and returns false on the first inconsistency, when `b` may be partly
// written. The first 30 bytes are checked before the fixed fields are read; fields beyond them are
// read only when the header is at least 40 bytes long, which the size test has shown to lie inside
// the file.
bool Parse(const u8* p, u32 bytes, BmpFile* b) {
    if (!p || bytes < 30)
        return false;
    b->headerSize = LoadLe32(p + 14);
    if (b->headerSize < 16 || (u64)BMP_FILE_HEADER + b->headerSize > bytes)
        return false;
    // The stored file size must equal the byte count given, so a file with trailing bytes is
    // refused as well as a truncated one.
    if (LoadLe16(p) != BMP_SIGNATURE || LoadLe32(p + 2) != bytes || LoadLe16(p + 6) || LoadLe16(p + 8))
        return false;
    b->dataOffset = LoadLe32(p + 10);
    if ((u64)b->dataOffset < (u64)BMP_FILE_HEADER + b->headerSize || LoadLe16(p + 26) != 1)
        return false;
    b->bpp = LoadLe16(p + 28);
    if (b->bpp != 8 && b->bpp != 16 && b->bpp != 24 && b->bpp != 32)
        return false;
    const u32 width = LoadLe32(p + 18);
    const i32 height = (i32)LoadLe32(p + 22);
    // This value has no positive counterpart in 32 bits, so the negation below would overflow.
    if (height == INT32_MIN)
        return false;
    b->topDown = height < 0;
    b->dims = {width, (u32)(height < 0 ? -height : height)};
    const bool full = b->headerSize >= BMP_INFO_HEADER;
    b->compression = full ? LoadLe32(p + 30) : BMP_RGB;
    if (b->compression == BMP_RLE8 && (b->bpp != 8 || b->topDown))
        return false;  // run-length bitmaps are stored bottom-up
    if (b->compression != BMP_RGB && b->compression != BMP_RLE8 && b->compression != BMP_BITFIELDS)
        return false;
    b->tableStart = BMP_FILE_HEADER + b->headerSize;
    const u32 colors = full ? LoadLe32(p + 46) : 0;
    if (b->compression == BMP_BITFIELDS) {
        const bool alpha = b->headerSize >= BMP_ALPHA_MASK_HEADER;
        if (bytes < 66 + (alpha ? 4u : 0u))
            return false;
        // A 40-byte header is followed by the three masks, which push the colour table back 12
        // bytes. Longer headers hold the masks themselves, at the same file offsets.
        if (b->headerSize == BMP_INFO_HEADER)
            b->tableStart += BMP_MASKS_BYTES;
        // The file stores red, green, blue from offset 54, while the format lookup takes blue
        // first, hence the descending offsets.
        const u32 masks[4] = {LoadLe32(p + 62), LoadLe32(p + 58), LoadLe32(p + 54), alpha ? LoadLe32(p + 66) : 0};
        if (b->bpp == 8 && colors && !(masks[0] | masks[1] | masks[2] | masks[3])) {
            b->format = GR_FORMAT_P8;
        } else {
            // The format found may be narrower than the file's pixel but not wider, because
            // ImgBmpRead copies the format's bytes out of each file pixel and would otherwise run
            // into the next one.
            b->format = ImgFmtFindByMasks(masks, false);
            if (b->format >= GR_FORMATS || ImgFmtGetBits(b->format) > b->bpp)
                return false;
        }
    } else {
        // Plain 24-bit and 32-bit files both become RGB888; for the latter ImgBmpRead drops the
        // fourth byte of each pixel.
        b->format = b->bpp == 8 ? GR_FORMAT_P8 : b->bpp == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
    }
    if (b->format == GR_FORMAT_P8) {
        if (!full || (u64)b->tableStart + 4 * (u64)colors > b->dataOffset)
            return false;
    }
    const u32 dataSize = full ? LoadLe32(p + 34) : 0;
    if ((u64)b->dataOffset + dataSize > bytes)
        return false;
    // A data size of 0 is accepted and means that the pixels run to the end of the file.
    b->dataEnd = dataSize ? (u64)b->dataOffset + dataSize : bytes;
    // Uncompressed rows must all be present. Run-length data is exempt because its length does not
    // follow from the dimensions, and the decoder copes with codes that end early.
    if (b->compression != BMP_RLE8 && (u64)b->dims.y * PaddedRow(b->dims.x, b->bpp) > b->dataEnd - b->dataOffset)
        return false;
    return ImgCalcWithinLimits(b->format, b->dims);
}

// Decoder state of the 8-bit run-length codes.
struct Rle8 {
    u8* image;
    Coord2u dims;
    const u8* in;
    const u8* end;
    u32 x = 0, y = 0;         // y counts rows from the bottom
    bool confirmed = true;    // pixels of the current row are taken
    bool begunByEol = true;   // the current row was reached by an end of line (or is the first)

    u8 Next() { return in < end ? *in++ : 0; }
    bool Done() const { return y >= dims.y; }
    u8* Row() const { return image + (size_t)(dims.y - 1 - y) * dims.x; }
    // Filling a row passes false, which leaves the new row unconfirmed: the pixel codes that
    // follow are surplus of the old row until its end of line arrives.
    void NextRow(bool byEol) {
        ++y;
        x = 0;
        begunByEol = byEol;
        confirmed = byEol;
    }
    // n pixels from `pixel(k)`; a row filled to its end moves on, and the rest is dropped
    // until the next end of line.
    template <class Pixel>
    void Put(u32 n, Pixel&& pixel) {
        if (!confirmed)
            return;
        u32 k = 0;
        while (k < n && !Done()) {
            const u32 take = n - k < dims.x - x ? n - k : dims.x - x;
            u8* row = Row();
            for (u32 i = 0; i < take; ++i)
                row[x + i] = pixel(k + i);
            x += take;
            k += take;
            if (x == dims.x) {
                NextRow(false);
                return;
            }
        }
    }
    // Every pixel from the position on.
    void FillRest(u8 value) {
        while (!Done()) {
            std::memset(Row() + x, value, dims.x - x);
            NextRow(true);
        }
    }
};

// Fewer than three bytes go out as runs of length one, because a 0 followed by 0, 1 or 2 is an
// escape code and not a literal count. Five bytes become 0, 5, the bytes and a padding 0, eight in
// all. With n = 0 nothing is written. Once a byte does not fit, `full` is set and stays set.
void PutLiterals(u8*& d, const u8* end, bool& full, const u8* lit, u32 n) {
    auto put = [&](u8 v) {
        if (d >= end) {
            full = true;
            return;
        }
        *d++ = v;
    };
    if (n < 3) {
        for (u32 i = 0; i < n; ++i) {
            put(1);
            put(lit[i]);
        }
        return;
    }
    put(0);
    put((u8)n);
    for (u32 i = 0; i < n; ++i)
        put(lit[i]);
    if (n & 1)
        put(0);
}

}  // namespace

// The outputs are written only on success.
bool ImgBmpIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    BmpFile b;
    if (!Parse(static_cast<const u8*>(data), bytes, &b))
        return false;
    *format = b.format;
    *dims = b.dims;
    *levels = 1;
    return true;
}

// Works through the codes two bytes at a time until the image is full, the codes run out or an end
// of bitmap appears. Pixels skipped by an end of line or end of bitmap get index 255, those
// skipped by a delta get 0.
void ImgBmpDecodeRle8(u8* dest, const u8* source, const u8* sourceEnd, const Coord2u& dims) {
    Rle8 r{dest, dims, source, sourceEnd};
    while (!r.Done()) {
        if (r.in >= r.end) {
            // Missing codes read as 0: ends of line, which fill every remaining pixel.
            r.FillRest(BMP_FILL_INDEX);
            return;
        }
        const u8 first = r.Next(), second = r.Next();
        if (first) {
            r.Put(first, [&](u32) { return second; });
            continue;
        }
        switch (second) {
            case 0:  // end of line
                // An end of line right after a row was filled belongs to that row, so it only
                // confirms the current one. Otherwise it ends the current row, even an empty one,
                // and fills what is left. Treating both cases alike would leave a blank row after
                // each full row.
                if (r.x > 0 || r.begunByEol) {
                    std::memset(r.Row() + r.x, BMP_FILL_INDEX, dims.x - r.x);
                    r.NextRow(true);
                } else {
                    r.confirmed = r.begunByEol = true;
                }
                break;
            case 1:  // end of bitmap
                r.FillRest(BMP_FILL_INDEX);
                return;
            case 2: {  // delta: pixels of index 0
                // Both operands are read before the test, so that an ignored delta is still
                // consumed whole.
                const u32 dx = r.Next(), dy = r.Next();
                if (!r.confirmed)
                    break;
                // The move is counted in pixels and wraps over row ends. At x = 4 in a row of 10,
                // a delta of 3 across and 1 up gives 13 pixels: 6 finish this row and 7 start the
                // next, ending at x = 7. The rows it enters stay confirmed, unlike those reached
                // through Put.
                u64 left = (u64)dy * dims.x + dx;
                while (left && !r.Done()) {
                    const u32 take = left < dims.x - r.x ? (u32)left : dims.x - r.x;
                    std::memset(r.Row() + r.x, 0, take);
                    r.x += take;
                    left -= take;
                    if (r.x == dims.x) {
                        ++r.y;
                        r.x = 0;
                    }
                }
                break;
            }
            default: {  // absolute run of `second` bytes, padded to a whole pair
                const u32 n = second, bytes = n + (n & 1);
                if (!r.confirmed) {
                    r.in += (size_t)(r.end - r.in) < bytes ? (size_t)(r.end - r.in) : bytes;
                    break;
                }
                // Put reads from the saved start of the run, and the input then advances by the
                // padded length whatever number of pixels was kept. Both steps stop at the end of
                // the input, and missing pixels become 0.
                const u8* run = r.in;
                const size_t have = (size_t)(r.end - r.in);
                r.Put(n, [&](u32 k) { return k < have ? run[k] : (u8)0; });
                r.in += have < bytes ? have : bytes;
                break;
            }
        }
    }
}

bool ImgBmpRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    BmpFile b;
    // The file is parsed again and must match what the caller sized its buffers for.
    if (!Parse(p, bytes, &b) || b.format != format || b.dims.x != dims.x || b.dims.y != dims.y || levels != 1 ||
        !bits || !bits[0])
        return false;
    if (palette) {
        // The entry count comes from the space between the table and the pixels, not from the
        // header's colour count, and is capped at IMG_PALETTE_ENTRIES. An entry is stored as blue,
        // green, red and a fourth byte, which is ignored in favour of full alpha.
        const u32 gap = b.dataOffset > b.tableStart ? b.dataOffset - b.tableStart : 0;
        const u32 entries = gap >= 4 * IMG_PALETTE_ENTRIES + 4 ? IMG_PALETTE_ENTRIES : gap / 4;
        for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            const u8* e = p + b.tableStart + 4 * i;
            palette[i] = i < entries ? 0xFF000000u | (u32)e[2] << 16 | (u32)e[1] << 8 | e[0] : 0xFF000000u;
        }
    }
    if (b.compression == BMP_RLE8) {
        ImgBmpDecodeRle8(bits[0], p + b.dataOffset, p + b.dataEnd, dims);
        return true;
    }
    // Rows in memory are packed without padding, while file rows step by the padded size. When the
    // pixel sizes differ, the low bytes of each file pixel are kept.
    const u32 from = b.bpp / 8, to = ImgFmtGetBits(format) / 8;
    const size_t pitch = (size_t)dims.x * to;
    const u64 sourcePitch = PaddedRow(dims.x, b.bpp);
    for (u32 row = 0; row < dims.y; ++row) {
        const u8* s = p + b.dataOffset + row * sourcePitch;
        u8* d = bits[0] + (size_t)(b.topDown ? row : dims.y - 1 - row) * pitch;
        if (from == to) {
            std::memcpy(d, s, pitch);
        } else {
            for (u32 x = 0; x < dims.x; ++x)
                std::memcpy(d + (size_t)x * to, s + (size_t)x * from, to);
        }
    }
    return true;
}

size_t ImgBmpEncodeRle8(u8* dest, const u8* destEnd, const u8* source, const Coord2u& dims) {
    u8* d = dest;
    bool full = false;
    auto put = [&](u8 v) {
        if (d >= destEnd) {
            full = true;
            return;
        }
        *d++ = v;
    };
    for (u32 row = 0; row < dims.y && !full; ++row) {
        const u8* s = source + (size_t)(dims.y - 1 - row) * dims.x;
        u32 literal = 0, literals = 0;  // the pending literal bytes start at `literal`
        for (u32 x = 0; x < dims.x;) {
            u32 run = 1;
            // A run length is one byte, so 300 equal pixels become runs of 255 and 45.
            while (x + run < dims.x && run < BMP_RUN_MAX && s[x + run] == s[x])
                ++run;
            // Shorter repeats join the pending literals. For the row A A A B B B B the output is 0
            // 3 A A A 0, then 4 B, then the row's end code.
            if (run >= 4) {
                PutLiterals(d, destEnd, full, s + literal, literals);
                literals = 0;
                put((u8)run);
                put(s[x]);
                x += run;
                continue;
            }
            if (!literals)
                literal = x;
            ++literals;
            ++x;
            if (literals == BMP_RLE_LITERALS_MAX) {
                PutLiterals(d, destEnd, full, s + literal, literals);
                literals = 0;
            }
        }
        PutLiterals(d, destEnd, full, s + literal, literals);
        put(0);
        // The last row ends with the end of bitmap code in place of an end of line.
        put(row + 1 == dims.y ? 1 : 0);
    }
    return full ? (size_t)(destEnd - dest) : (size_t)(d - dest);
}

bool ImgBmpWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out, bool runLength) {
    if (levels != 1 || !bits || !bits[0] || !out || format >= GR_FORMATS)
        return false;
    const u32 cls = ImgFmtClassify(format);
    if (!(cls & (IMG_FMT_PACKED_COLOR | IMG_FMT_PALETTED)) || ((cls & IMG_FMT_PACKED_COLOR) && (cls & IMG_FMT_ALPHA)))
        return false;
    const bool mapped = (cls & IMG_FMT_PALETTED) != 0;
    // A height above this limit would be read back as negative, which means top-down.
    if ((mapped && !palette) || !dims.x || !dims.y || dims.x > 0x7FFFFFFF || dims.y > 0x7FFFFFFF)
        return false;
    const u32 bpp = ImgFmtGetBits(format);
    const bool fields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    const u32 headers = BMP_FILE_HEADER + BMP_INFO_HEADER + (fields ? BMP_MASKS_BYTES : 0) +
                        (mapped ? 4 * IMG_PALETTE_ENTRIES : 0);
    const u64 rowBytes = PaddedRow(dims.x, bpp);
    const u64 space = rowBytes * dims.y;
    // The 54 or 66 header bytes are rounded up to 56 or 68 so that uncompressed pixels start on a
    // multiple of four. A colour table shifts both figures by a multiple of four.
    const u32 rawOffset = (headers + RGB_ALIGNMENT - 1) & ~(RGB_ALIGNMENT - 1);
    if (rawOffset + space > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)(rawOffset + space));
    u8* o = out->Ptr();
    // Header fields not stored below stay 0, among them the reserved words that Parse requires to
    // be 0.
    std::memset(o, 0, rawOffset);
    if (fields) {
        u32 masks[4];  // blue, green, red, alpha
        ImgFmtGetMasks(format, masks);
        StoreLe32(o + 54, masks[2]);
        StoreLe32(o + 58, masks[1]);
        StoreLe32(o + 62, masks[0]);
    }
    for (u32 i = 0; mapped && i < IMG_PALETTE_ENTRIES; ++i) {
        u8* e = o + BMP_FILE_HEADER + BMP_INFO_HEADER + 4 * i;
        e[0] = (u8)palette[i];
        e[1] = (u8)(palette[i] >> 8);
        e[2] = (u8)(palette[i] >> 16);
    }
    u32 compression = fields ? BMP_BITFIELDS : BMP_RGB;
    u32 dataOffset = rawOffset;
    u64 end = rawOffset + space;
    bool packed = false;
    if (runLength && mapped) {
        // Into the space of the uncompressed image, from the end of the colour table.
        const size_t n = ImgBmpEncodeRle8(o + headers, o + headers + space, bits[0], dims);
        // An encoder that ran out of room returns exactly `space`, so this one test rejects both
        // overflow and codes that save nothing. The uncompressed rows are then written over the
        // failed attempt.
        if (n < space) {
            packed = true;
            compression = BMP_RLE8;
            dataOffset = headers;
            end = headers + n;
        }
    }
    if (!packed) {
        const size_t pitch = (size_t)dims.x * bpp / 8;
        u8* row = o + rawOffset;
        for (u32 y = dims.y; y-- > 0; row += rowBytes) {
            std::memcpy(row, bits[0] + y * pitch, pitch);
            std::memset(row + pitch, 0, rowBytes - pitch);
        }
    }
    StoreLe16(o, BMP_SIGNATURE);
    StoreLe32(o + 2, (u32)end);
    StoreLe32(o + 10, dataOffset);
    StoreLe32(o + 14, BMP_INFO_HEADER);
    StoreLe32(o + 18, dims.x);
    StoreLe32(o + 22, dims.y);
    StoreLe16(o + 26, 1);
    StoreLe16(o + 28, (u16)bpp);
    StoreLe32(o + 30, compression);
    StoreLe32(o + 34, (u32)(end - dataOffset));
    StoreLe32(o + 46, mapped ? IMG_PALETTE_ENTRIES : 0);
    StoreLe32(o + 50, mapped ? IMG_PALETTE_ENTRIES : 0);
    // Cuts the array to the size stored in the header, which Parse insists on.
    out->SetCount((u32)end);
    return true;
}

bool ImgBmpWriteBmp(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                    TArray<u8>* out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, out, false);
}

bool ImgBmpWriteRle(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                    TArray<u8>* out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, out, true);
}

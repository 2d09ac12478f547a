/*
 * Reads and writes single-level, 8-bit PSD images as packed pixels, and also writes bare pixel
 * data without a header. Parse checks the fixed header and picks the pixel format; the reader then
 * walks past three length-prefixed sections to the planes, which are raw or packed row by row.
 * ChannelByte ties both directions together by mapping a plane of the file to its byte within a
 * pixel. The writer stores raw planes only.
 */
#include "Engine/Gr/Img/ImgPsd.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 PSD_SIGNATURE = 0x38425053;  // "8BPS"
constexpr u32 PSD_HEADER = 26;
constexpr u32 PSD_PALETTE_BYTES = 768;
constexpr u32 PSD_COMP_RAW = 0;
constexpr u32 PSD_COMP_RLE = 1;
constexpr u32 PSD_CHANNELS_READ = 4;

enum : u32 {
    PSD_MODE_GREY = 1,
    PSD_MODE_INDEXED = 2,
    PSD_MODE_RGB = 3,
};

// Multi-byte fields in this format are big-endian.
u32 Be16(const u8* p) {
    return (u32)p[0] << 8 | p[1];
}
u32 Be32(const u8* p) {
    return LoadBe32(p);
}
void PutBe16(u8* p, u32 v) {
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}

struct PsdFile {
    u32 channels;
    Coord2u dims;
    u32 format;
};

// Accepts only what the reader can decode and leaves the sections after the header to it, apart
// from the palette length of indexed images.
bool Parse(const u8* p, u32 bytes, PsdFile* f) {
    if (!p || bytes < PSD_HEADER || LoadBe32(p) != PSD_SIGNATURE || Be16(p + 4) != 1 || Be16(p + 22) != 8)
        return false;
    f->channels = Be16(p + 12);
    f->dims = {Be32(p + 18), Be32(p + 14)};
    switch (Be16(p + 24)) {
        case PSD_MODE_GREY:
            f->format = GR_FORMAT_L8;
            break;
        case PSD_MODE_INDEXED:
            // The palette is asked of every indexed image: its colour data must be one.
            if (f->channels != 1 || bytes < PSD_HEADER + 4 || Be32(p + PSD_HEADER) != PSD_PALETTE_BYTES)
                return false;
            f->format = GR_FORMAT_P8;
            break;
        case PSD_MODE_RGB:
            if (f->channels < 3)
                return false;
            // With more than three channels the fourth is taken as alpha, and those after it are
            // ignored by the reader.
            f->format = f->channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
            break;
        default:
            return false;
    }
    return ImgCalcWithinLimits(f->format, f->dims);
}

// The memory byte of channel c in a pixel of `pixel` bytes: red 2, green 1, blue 0, alpha 3.
u32 ChannelByte(u32 c, u32 pixel) {
    static const u8 colour[PSD_CHANNELS_READ] = {2, 1, 0, 3};
    return pixel == 1 ? 0 : colour[c];
}

}  // namespace

bool ImgPsdIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    PsdFile f;
    if (!Parse(static_cast<const u8*>(data), bytes, &f))
        return false;
    *format = f.format;
    *dims = f.dims;
    *levels = 1;
    return true;
}

// Unpacks one row, writing every stride-th byte so that a plane lands directly in interleaved
// pixels. The packed bytes must yield exactly width values; on false dest may be partly written.
bool ImgPsdUnpackRow(u8* dest, u32 stride, u32 width, const u8* packed, u32 packedBytes) {
    u32 x = 0, at = 0;
    while (at < packedBytes) {
        const u32 h = packed[at++];
        // A header below 128 copies h + 1 literal bytes, and one above it repeats the next byte
        // 257 - h times: 0xFE 0x41 gives three times 0x41. A header of 128 matches neither branch
        // and is skipped.
        if (h < 128) {
            const u32 n = h + 1;
            // Both subtractions stay non-negative because at and x never pass their limits, so the
            // tests cannot wrap.
            if (n > packedBytes - at || n > width - x)
                return false;
            for (u32 i = 0; i < n; ++i)
                dest[(size_t)(x + i) * stride] = packed[at + i];
            at += n;
            x += n;
        } else if (h > 128) {
            const u32 n = 257 - h;
            if (at >= packedBytes || n > width - x)
                return false;
            const u8 v = packed[at++];
            for (u32 i = 0; i < n; ++i)
                dest[(size_t)(x + i) * stride] = v;
            x += n;
        }
    }
    return x == width;
}

bool ImgPsdRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    PsdFile f;
    if (!Parse(p, bytes, &f) || f.format != format || f.dims.x != dims.x || f.dims.y != dims.y || levels != 1 ||
        !bits || !bits[0])
        return false;
    // The position is 64-bit, so adding a section length near the 32-bit limit cannot wrap past
    // the bounds checks.
    u64 at = PSD_HEADER;
    // The colour data, the image resources and the layer information, each skipped by its length.
    for (u32 section = 0; section < 3; ++section) {
        if (at + 4 > bytes)
            return false;
        const u32 length = Be32(p + at);
        // Passing a palette requires colour data of exactly 768 bytes, whatever the format. It
        // holds all reds, then all greens, then all blues, and entries come out opaque.
        if (section == 0 && palette) {
            if (length != PSD_PALETTE_BYTES || at + 4 + length > bytes)
                return false;
            const u8* c = p + at + 4;
            for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
                palette[i] = 0xFF000000u | (u32)c[i] << 16 | (u32)c[256 + i] << 8 | c[512 + i];
        }
        at += 4 + (u64)length;
        if (at > bytes)
            return false;
    }
    if (at + 2 > bytes)
        return false;
    const u32 compression = Be16(p + at);
    at += 2;
    const u32 pixel = ImgFmtGetBits(format) / 8;
    // Planes beyond those the pixel can hold are left unread.
    const u32 read = f.channels < pixel ? f.channels : pixel;
    const u64 plane = (u64)dims.x * dims.y;
    u8* out = bits[0];
    if (compression == PSD_COMP_RAW) {
        if (at + read * plane > bytes)
            return false;
        for (u32 c = 0; c < read; ++c) {
            // Raw planes follow one another without row padding, so plane c starts at c * plane.
            const u8* s = p + at + c * plane;
            u8* d = out + ChannelByte(c, pixel);
            for (u64 i = 0; i < plane; ++i)
                d[i * pixel] = s[i];
        }
        return true;
    }
    if (compression != PSD_COMP_RLE)
        return false;
    // The table of row lengths covers all channels of the file, even unread ones, so the packed
    // data starts after all of them. Five channels of 10 rows have 50 lengths, or 100 bytes, of
    // which 40 are used.
    const u64 rows = (u64)f.channels * dims.y;
    if (at + 2 * rows > bytes)
        return false;
    const u8* counts = p + at;
    u64 packed = at + 2 * rows;
    for (u32 c = 0; c < read; ++c)
        for (u32 y = 0; y < dims.y; ++y) {
            const u32 n = Be16(counts + 2 * ((u64)c * dims.y + y));
            // Checked for each row, since the lengths come from the file. Rows already unpacked
            // stay in the output on failure.
            if (packed + n > bytes)
                return false;
            if (!ImgPsdUnpackRow(out + (size_t)y * dims.x * pixel + ChannelByte(c, pixel), pixel, dims.x, p + packed, n))
                return false;
            packed += n;
        }
    return true;
}

bool ImgPsdWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out) {
    u32 channels, mode;
    // In these four formats the channel count equals the bytes per pixel, which the plane loop
    // below relies on when it uses channels as the stride.
    switch (format) {
        case GR_FORMAT_ARGB8888:
            channels = 4, mode = PSD_MODE_RGB;
            break;
        case GR_FORMAT_RGB888:
            channels = 3, mode = PSD_MODE_RGB;
            break;
        case GR_FORMAT_L8:
            channels = 1, mode = PSD_MODE_GREY;
            break;
        case GR_FORMAT_P8:
            channels = 1, mode = PSD_MODE_INDEXED;
            break;
        default:
            return false;
    }
    if (levels != 1 || !bits || !bits[0] || !out || !dims.x || !dims.y || (format == GR_FORMAT_P8 && !palette))
        return false;
    const u32 colorBytes = format == GR_FORMAT_P8 ? PSD_PALETTE_BYTES : 0;
    const u64 plane = (u64)dims.x * dims.y;
    // Header, three section lengths, the colour data and the compression word.
    const u64 total = PSD_HEADER + 12 + colorBytes + 2 + plane * channels;
    if (total > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)total);
    u8* o = out->Ptr();
    // Clears everything before the planes, so reserved header fields and the lengths of the two
    // empty sections need no stores of their own.
    std::memset(o, 0, PSD_HEADER + 12 + colorBytes + 2);
    StoreBe32(o, PSD_SIGNATURE);
    PutBe16(o + 4, 1);
    PutBe16(o + 12, channels);
    StoreBe32(o + 14, dims.y);
    StoreBe32(o + 18, dims.x);
    PutBe16(o + 22, 8);
    PutBe16(o + 24, mode);
    StoreBe32(o + 26, colorBytes);
    // The colour data begins after the 26-byte header and its own 4-byte length. Without a palette
    // the loop runs zero times.
    u8* at = o + 30;
    for (u32 i = 0; i < colorBytes / 3; ++i) {
        at[i] = (u8)(palette[i] >> 16);
        at[256 + i] = (u8)(palette[i] >> 8);
        at[512 + i] = (u8)palette[i];
    }
    at += colorBytes + 8;  // zero lengths of the resources and the layer information
    PutBe16(at, PSD_COMP_RAW);
    at += 2;
    for (u32 c = 0; c < channels; ++c, at += plane) {
        const u8* s = bits[0] + ChannelByte(c, channels);
        for (u64 i = 0; i < plane; ++i)
            at[i] = s[i * channels];
    }
    return true;
}

// Copies the level as it lies in memory, so a reader must already know format and size. Paletted
// formats are refused, as the output has no place for the palette.
bool ImgRawWrite(const u8* const* bits, const u32*, u32 format, const Coord2u& dims, u32 levels, TArray<u8>* out) {
    if (format >= GR_FORMATS || (ImgFmtClassify(format) & IMG_FMT_PALETTED) || levels != 1 || !bits || !bits[0] ||
        !out)
        return false;
    const u64 n = (u64)dims.x * dims.y * ImgFmtGetBits(format) / 8;
    if (n > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)n);
    std::memcpy(out->Ptr(), bits[0], (size_t)n);
    return true;
}

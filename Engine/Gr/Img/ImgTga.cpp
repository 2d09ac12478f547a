/*
 * Reads and writes TGA images. Parse checks the header, colour map and footer and works out where
 * the pixels start and end; identification reports its result, and reading runs it again and
 * refuses a format or size that differs from the caller's. Pixels are then copied or unpacked in
 * file order, and Orient turns them into top-to-bottom, left-to-right rows. Writing goes the other
 * way: header, map, pixels from the bottom row up, footer. No state is kept between calls.
 */
#include "Engine/Gr/Img/ImgTga.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/Img/ImgPal.h"

namespace {

// The footer's signature, its terminating 0 included.
const char TGA_SIGNATURE[] = "TRUEVISION-XFILE.";
constexpr u32 TGA_SIGNATURE_BYTES = sizeof TGA_SIGNATURE;  // 18
constexpr u32 TGA_RUN = 0x80;
constexpr u32 TGA_PACKET_MAX = 128;

// The last value is a bit added to the others: type 10 is 8 + 2, true colour in run-length
// packets.
enum : u32 {
    TGA_TYPE_MAPPED = 1,
    TGA_TYPE_TRUE_COLOR = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE = 8,
};
enum : u32 {
    TGA_DESC_ALPHA = 0x0F,
    TGA_DESC_RIGHT_TO_LEFT = 0x10,
    TGA_DESC_TOP_TO_BOTTOM = 0x20,
};

// What identification learns from a file.
struct TgaFile {
    u32 type;  // low 3 bits of the image type
    bool rle;
    bool map;
    u32 mapFirst, mapLength, mapBits;
    Coord2u dims;
    u32 bpp;
    u32 descriptor;
    // File offsets in 64 bits, so that sums of lengths taken from the header cannot wrap before
    // they are compared with the file size.
    u64 mapStart;
    u64 pixelStart;
    u64 pixelEnd;  // the footer, or the extension or developer area before it
    u32 format;
};

bool Parse(const u8* p, u32 bytes, TgaFile* t) {
    if (!p || bytes < TGA_HEADER_BYTES)
        return false;
    t->type = p[2] & 7;
    t->rle = (p[2] & TGA_TYPE_RLE) != 0;
    t->map = (p[1] & 1) != 0;
    t->mapFirst = LoadLe16(p + 3);
    t->mapLength = LoadLe16(p + 5);
    t->mapBits = p[7];
    t->dims = {LoadLe16(p + 12), LoadLe16(p + 14)};
    t->bpp = p[16];
    t->descriptor = p[17];
    const u32 alphaBits = t->descriptor & TGA_DESC_ALPHA;
    switch (t->type) {
        case TGA_TYPE_MAPPED:
            if (!t->map || t->bpp != 8)
                return false;
            break;
        case TGA_TYPE_TRUE_COLOR:
            if (t->bpp != 8 && t->bpp != 15 && t->bpp != 16 && t->bpp != 24 && t->bpp != 32)
                return false;
            break;
        case TGA_TYPE_GREY:
            if (t->bpp != 8)
                return false;
            break;
        default:
            return false;
    }
    if (alphaBits > 8 || alphaBits > t->bpp || ((t->bpp == 15 || t->bpp == 16 || t->bpp == 24) && alphaBits > 1))
        return false;
    u64 mapBytes = 0;
    if (t->map) {
        // First index plus length may reach the palette size but not pass it, since ImgTgaRead
        // turns them into palette slots.
        if (!t->mapLength || t->mapFirst + t->mapLength > IMG_PALETTE_ENTRIES)
            return false;
        if (t->mapBits != 15 && t->mapBits != 16 && t->mapBits != 24 && t->mapBits != 32)
            return false;
        // Bits round up to whole bytes: a 15-bit entry takes (15 + 7) / 8 = 2.
        mapBytes = (u64)t->mapLength * ((t->mapBits + 7) / 8);
    }
    t->mapStart = TGA_HEADER_BYTES + (u64)p[0];
    t->pixelStart = t->mapStart + mapBytes;
    const u64 rows = (u64)t->dims.x * t->dims.y * ((t->bpp + 7) / 8);
    // The packed size is unknown until decoding, so a run-length file only has to hold everything
    // up to its pixels here.
    const u64 minBytes = t->pixelStart + (t->rle ? 0 : rows);
    if (minBytes > bytes)
        return false;
    t->pixelEnd = bytes;
    if (bytes > TGA_FOOTER_BYTES && !std::memcmp(p + bytes - TGA_SIGNATURE_BYTES, TGA_SIGNATURE, TGA_SIGNATURE_BYTES)) {
        if (minBytes + TGA_FOOTER_BYTES > bytes)
            return false;
        const u32 footer = bytes - TGA_FOOTER_BYTES;
        t->pixelEnd = footer;
        // Two offsets open the footer, 0 meaning that the area is absent. Either one ends the
        // pixel data early when it lies before the footer; one that points into the header, the
        // map or plain rows makes the file invalid.
        for (u32 offset : {LoadLe32(p + footer), LoadLe32(p + footer + 4)}) {
            if (offset > bytes || (offset && offset < minBytes))
                return false;
            if (offset && offset < t->pixelEnd)
                t->pixelEnd = offset;
        }
    }
    // Alpha bits choose between formats of equal size: an 8-bit pixel with 8 of them is A8, with
    // fewer L8, and a 16-bit pixel needs one to be ARGB1555. 32-bit pixels become ARGB8888
    // whatever the count.
    if (t->type == TGA_TYPE_MAPPED)
        t->format = GR_FORMAT_P8;
    else if (t->bpp == 8)
        t->format = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    else if (t->bpp == 16)
        t->format = alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
    else if (t->bpp == 15)
        t->format = GR_FORMAT_RGB555;
    else if (t->bpp == 24)
        t->format = GR_FORMAT_RGB888;
    else
        t->format = GR_FORMAT_ARGB8888;
    return ImgCalcWithinLimits(t->format, t->dims);
}

// Repeats the top bits below, so that the full range is reached: 31 gives 248 | 7 = 255, 16 gives
// 128 | 4 = 132.
u32 Widen5(u32 v) {
    return v << 3 | v >> 2;
}

// One colour-map entry as ARGB8888.
u32 MapEntry(const u8* e, u32 bits) {
    switch (bits) {
        case 15:
        case 16: {
            const u32 v = LoadLe16(e);
            // Only the 16-bit form carries alpha, in its top bit; a 15-bit entry is opaque
            // whatever that bit holds.
            const u32 a = bits == 16 ? (v & 0x8000 ? 255u : 0u) : 255u;
            return a << 24 | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
        }
        case 24:
            return 0xFF000000u | (u32)e[2] << 16 | (u32)e[1] << 8 | e[0];
        default:
            return LoadLe32(e);
    }
}

// Decodes packets into `count` pixels of `pixel` bytes in file order; stops at the end of the
// data or of the pixels, whichever comes first.
void DecodeRle(u8* out, size_t count, u32 pixel, const u8* in, const u8* end) {
    size_t done = 0;
    while (done < count && in < end) {
        const u32 header = *in++;
        // The low 7 bits hold the length less one: 0x83 is a run of 4 pixels, 0x03 four literal
        // ones. A packet that passes the last pixel is cut, so that out is not overrun.
        size_t n = (header & 0x7F) + 1;
        if (n > count - done)
            n = count - done;
        u8* d = out + done * pixel;
        if (header & TGA_RUN) {
            if ((size_t)(end - in) < pixel)
                return;
            for (size_t k = 0; k < n; ++k)
                std::memcpy(d + k * pixel, in, pixel);
            in += pixel;
        } else {
            // A literal packet cut short still yields its whole pixels: 10 bytes left at 4 per
            // pixel give 2.
            const size_t have = (size_t)(end - in) / pixel;
            const size_t take = n < have ? n : have;
            std::memcpy(d, in, take * pixel);
            in += take * pixel;
            if (take < n)
                return;
        }
        done += n;
    }
}

// Puts rows stored in file order into image order: bottom-to-top files are flipped, and
// right-to-left rows mirrored.
void Orient(u8* pixels, const Coord2u& dims, u32 pixel, u32 descriptor) {
    const size_t pitch = (size_t)dims.x * pixel;
    // Rows swap in pairs through a small buffer, which avoids a row-sized allocation; the middle
    // row of an odd height stays put.
    if (!(descriptor & TGA_DESC_TOP_TO_BOTTOM)) {
        u8 tmp[256];
        for (u32 y = 0; y < dims.y / 2; ++y) {
            u8* a = pixels + y * pitch;
            u8* b = pixels + (size_t)(dims.y - 1 - y) * pitch;
            for (size_t at = 0; at < pitch; at += sizeof tmp) {
                const size_t n = pitch - at < sizeof tmp ? pitch - at : sizeof tmp;
                std::memcpy(tmp, a + at, n);
                std::memcpy(a + at, b + at, n);
                std::memcpy(b + at, tmp, n);
            }
        }
    }
    if (descriptor & TGA_DESC_RIGHT_TO_LEFT) {
        u8 tmp[4];
        for (u32 y = 0; y < dims.y; ++y) {
            u8* row = pixels + y * pitch;
            for (u32 x = 0; x < dims.x / 2; ++x) {
                u8* a = row + (size_t)x * pixel;
                u8* b = row + (size_t)(dims.x - 1 - x) * pixel;
                std::memcpy(tmp, a, pixel);
                std::memcpy(a, b, pixel);
                std::memcpy(b, tmp, pixel);
            }
        }
    }
}

}  // namespace

bool ImgTgaIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels) {
    TgaFile t;
    if (!Parse(static_cast<const u8*>(data), bytes, &t))
        return false;
    *format = t.format;
    *dims = t.dims;
    *levels = 1;
    return true;
}

bool ImgTgaRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette) {
    const u8* p = static_cast<const u8*>(data);
    TgaFile t;
    // The pixel size comes from the file and the dimensions from the caller, so both sides must
    // agree before bits[0] is written.
    if (!Parse(p, bytes, &t) || t.format != format || t.dims.x != dims.x || t.dims.y != dims.y || levels != 1 ||
        !bits || !bits[0])
        return false;
    if (palette && t.map) {
        const u32 entry = (t.mapBits + 7) / 8;
        // Slots outside the range the map covers become opaque black.
        for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = i >= t.mapFirst && i < t.mapFirst + t.mapLength
                             ? MapEntry(p + t.mapStart + (u64)(i - t.mapFirst) * entry, t.mapBits)
                             : 0xFF000000u;
    }
    const u32 pixel = (t.bpp + 7) / 8;
    const size_t count = (size_t)dims.x * dims.y;
    const u8* in = p + t.pixelStart;
    const u8* end = p + t.pixelEnd;
    if (t.rle) {
        std::memset(bits[0], 0, count * pixel);
        if (in < end)
            DecodeRle(bits[0], count, pixel, in, end);
    } else {
        if (t.pixelStart + (u64)count * pixel > t.pixelEnd)
            return false;
        std::memcpy(bits[0], in, count * pixel);
    }
    // Has to follow the decoding, because packets may run on from one row to the next in file
    // order.
    Orient(bits[0], dims, pixel, t.descriptor);
    return true;
}

// Walks the pixels once: two or more equal neighbours become a run, while single pixels gather in
// a raw packet whose header byte is raised as each one joins. A A B C becomes 0x81 A, then 0x01 B
// C.
size_t ImgTgaEncodeRle(u8* dest, const u8* destEnd, const u8* source, u32 bytesPerPixel, const Coord2u& dims) {
    const size_t pitch = (size_t)dims.x * bytesPerPixel;
    const size_t count = (size_t)dims.x * dims.y;
    const size_t room = (size_t)(destEnd - dest);
    size_t at = 0;
    bool full = false;
    // The first piece that does not fit is dropped and sets full, which ends the main loop and
    // makes the result room.
    auto put = [&](const void* bytes, size_t n) {
        if (at + n > room) {
            full = true;
            return;
        }
        std::memcpy(dest + at, bytes, n);
        at += n;
    };
    // Pixel i in file order: in a 4 x 2 image pixel 0 is column 0 of row 1, and pixel 4 is column
    // 0 of row 0.
    auto pixelAt = [&](size_t i) {
        return source + (size_t)(dims.y - 1 - i / dims.x) * pitch + (i % dims.x) * bytesPerPixel;
    };
    size_t rawHeader = 0;
    u32 rawCount = 0;  // pixels in the open raw packet (0: none open)
    for (size_t i = 0; i < count && !full;) {
        const u8* px = pixelAt(i);
        u32 same = 0;
        // Counts the repeats after the first pixel, so 127 of them make the longest packet, 128.
        while (same < TGA_PACKET_MAX - 1 && i + 1 + same < count && !std::memcmp(pixelAt(i + 1 + same), px, bytesPerPixel))
            ++same;
        if (same) {
            const u8 header = (u8)(TGA_RUN + same);
            put(&header, 1);
            put(px, bytesPerPixel);
            // Closes the raw packet: the next single pixel needs a new header behind this run.
            rawCount = 0;
            i += same + 1;
            continue;
        }
        if (rawCount && rawCount < TGA_PACKET_MAX) {
            ++dest[rawHeader];
            ++rawCount;
        } else {
            const u8 header = 0;
            rawHeader = at;
            put(&header, 1);
            rawCount = 1;
        }
        put(px, bytesPerPixel);
        ++i;
    }
    return full ? room : at;
}

bool ImgTgaWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out) {
    if (levels != 1 || !bits || !bits[0] || !out)
        return false;
    switch (format) {
        case GR_FORMAT_ARGB8888:
        case GR_FORMAT_ARGB1555:
        case GR_FORMAT_RGB888:
        case GR_FORMAT_RGB555:
        case GR_FORMAT_L8:
        case GR_FORMAT_A8:
            break;
        case GR_FORMAT_P8:
            if (!palette)
                return false;
            break;
        default:
            return false;
    }
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return false;
    const u32 pixel = ImgFmtGetBits(format) / 8;
    const u64 rows = (u64)dims.x * dims.y * pixel;
    const bool mapped = format == GR_FORMAT_P8;
    const bool mapAlpha = mapped && ImgPalHasAlpha(palette);
    const u32 mapBytes = mapped ? IMG_PALETTE_ENTRIES * (mapAlpha ? 4 : 3) : 0;
    // 18 bytes of header, 26 of footer, the map and plain rows: the most the file can need, as
    // packets are kept only when shorter.
    const u64 reserve = 44 + (u64)mapBytes + rows;
    if (reserve > 0x7FFFFFFFu)
        return false;
    out->SetCount((u32)reserve);
    u8* o = out->Ptr();
    std::memset(o, 0, TGA_HEADER_BYTES);
    o[1] = mapped ? 1 : 0;
    o[2] = (u8)(mapped ? TGA_TYPE_MAPPED : pixel == 1 ? TGA_TYPE_GREY : TGA_TYPE_TRUE_COLOR);
    StoreLe16(o + 5, mapped ? IMG_PALETTE_ENTRIES : 0);
    o[7] = mapped ? (mapAlpha ? 32 : 24) : 0;
    StoreLe16(o + 12, (u16)dims.x);
    StoreLe16(o + 14, (u16)dims.y);
    o[16] = (u8)ImgFmtGetBits(format);
    // With bit 0x20 clear the rows count as bottom to top, the order written below. Parse tells A8
    // from L8 by the alpha count.
    o[17] = (u8)(mapped ? 8 : ImgFmtGetAlphaBits(format));
    u8* at = o + TGA_HEADER_BYTES;
    for (u32 i = 0; mapped && i < IMG_PALETTE_ENTRIES; ++i) {
        u8 entry[4];
        StoreLe32(entry, palette[i]);  // blue, green, red, alpha; the first three when opaque
        std::memcpy(at, entry, mapAlpha ? 4 : 3);
        at += mapAlpha ? 4 : 3;
    }
    // The room is the plain size, so packets that do not fit return rows and are then overwritten
    // by the plain rows.
    const size_t packed = ImgTgaEncodeRle(at, at + rows, bits[0], pixel, dims);
    if (packed < rows) {
        o[2] |= TGA_TYPE_RLE;
        at += packed;
    } else {
        const size_t pitch = (size_t)dims.x * pixel;
        for (u32 y = dims.y; y-- > 0; at += pitch)
            std::memcpy(at, bits[0] + y * pitch, pitch);
    }
    // Both offsets 0: no extension or developer area.
    std::memset(at, 0, 8);
    std::memcpy(at + 8, TGA_SIGNATURE, TGA_SIGNATURE_BYTES);
    at += TGA_FOOTER_BYTES;
    out->SetCount((u32)(at - o));
    return true;
}

// Surface format tables and CPU decoding.
#include "Platform/D3d9/D3d9Format.h"

#include <cstring>

namespace D3d9Format {
namespace {

// Describes the memory layout of Direct3D 9 surface formats and converts pixels between those
// layouts and 8-bit RGBA. The size functions all rest on the one table in Describe, so a format it
// lacks gets a pitch and size of 0. DecodeToRgba unpacks DXT levels block by block through
// DecodeDxtBlock and other formats pixel by pixel, while EncodeFromRgba covers a smaller set of
// uncompressed colour formats. Narrow channels widen through Expand, which rounds to nearest:
// 5-bit 16 becomes (16 * 255 + 15) / 31 = 132. Nothing here keeps state between calls.
u8 Expand(u32 v, u32 bits) {
    return u8((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

void Rgb565(u32 c, u8* out) {
    out[0] = Expand((c >> 11) & 31, 5);
    out[1] = Expand((c >> 5) & 63, 6);
    out[2] = Expand(c & 31, 5);
}

}  // namespace

Info Describe(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R32F:
            return {true, false, 4, false};
        case D3DFMT_R8G8B8:
            return {true, false, 3, false};
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_INDEX16:
            return {true, false, 2, false};
        case D3DFMT_L8:
        case D3DFMT_A8:
        case D3DFMT_A4L4:
            return {true, false, 1, false};
        case D3DFMT_DXT1:
            return {true, true, 8, false};
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return {true, true, 16, false};
        case D3DFMT_D24S8:
            return {true, false, 4, true};
        case D3DFMT_D16:
            return {true, false, 2, true};
        default:
            return {};
    }
}

// INDEX16 is in the table only for its size, so it has to be excluded by name.
bool IsTextureFormat(D3DFORMAT f) {
    const Info i = Describe(f);
    return i.known && !i.depth && f != D3DFMT_INDEX16;
}

// Not the same set as EncodeFromRgba takes: R32F is a target here but is refused there.
bool IsRenderTargetFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_A1R5G5B5 ||
           f == D3DFMT_X1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_R32F;
}

bool IsDepthFormat(D3DFORMAT f) {
    return f == D3DFMT_D24S8 || f == D3DFMT_D16;
}

u32 Pitch(D3DFORMAT f, u32 width) {
    const Info i = Describe(f);
    // Partial blocks count as whole ones: a DXT1 row 5 pixels wide is 2 blocks, 16 bytes.
    if (i.compressed)
        return ((width + 3) / 4) * i.bytes;
    // Rows are padded to 4 bytes: 5 pixels of R8G8B8 take 15 bytes and get a pitch of 16.
    return (width * i.bytes + 3) & ~3u;
}

u32 Rows(D3DFORMAT f, u32 height) {
    return Describe(f).compressed ? (height + 3) / 4 : height;
}

u32 LevelBytes(D3DFORMAT f, u32 width, u32 height) {
    return Pitch(f, width) * Rows(f, height);
}

void DecodeDxtBlock(D3DFORMAT f, const u8* b, u8 out[64]) {
    // DXT2 to DXT5 put 8 bytes of alpha ahead of the colour half; DXT1 has the colour half alone.
    const u8* colour = (f == D3DFMT_DXT1) ? b : b + 8;
    const u32 c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
    u8 pal[4][4];
    Rgb565(c0, pal[0]);
    Rgb565(c1, pal[1]);
    pal[0][3] = pal[1][3] = 255;
    // Only DXT1 lets the endpoint order choose the mode. With c0 <= c1, equality included, it has
    // three colours, and index 3 is transparent black.
    if (f != D3DFMT_DXT1 || c0 > c1) {
        for (int k = 0; k < 3; k++) {
            // The added 1 rounds the thirds to nearest: endpoints 255 and 0 give 170 and 85.
            pal[2][k] = u8((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = u8((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; k++) {
            pal[2][k] = u8((pal[0][k] + pal[1][k]) / 2);
            pal[3][k] = 0;
        }
        pal[2][3] = 255;
        pal[3][3] = 0;
    }
    // Two bits per pixel, pixel 0 lowest, so pixel 5 uses bits 10 and 11. The last byte is widened
    // to u32 first because shifting it by 24 as an int could reach the sign bit.
    const u32 idx = colour[4] | colour[5] << 8 | colour[6] << 16 | u32(colour[7]) << 24;
    for (int p = 0; p < 16; p++)
        std::memcpy(out + p * 4, pal[(idx >> (2 * p)) & 3], 4);
    // Explicit 4-bit alpha, low nibble first: pixel 5 takes the high nibble of b[2]. It overwrites
    // the 255 copied from the palette.
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int p = 0; p < 16; p++)
            out[p * 4 + 3] = Expand((b[p / 2] >> ((p & 1) * 4)) & 15, 4);
    } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
        u8 a[8];
        a[0] = b[0];
        a[1] = b[1];
        // The endpoint order picks the alpha ramp: a[0] > a[1] gives six values in between,
        // otherwise four plus fixed 0 and 255. For 70 and 0, a[2] is (6 * 70 + 3) / 7 = 60.
        if (a[0] > a[1]) {
            for (int k = 1; k < 7; k++)
                a[k + 1] = u8(((7 - k) * a[0] + k * a[1] + 3) / 7);
        } else {
            for (int k = 1; k < 5; k++)
                a[k + 1] = u8(((5 - k) * a[0] + k * a[1] + 2) / 5);
            a[6] = 0;
            a[7] = 255;
        }
        // The 48 index bits are gathered into one integer since a 3-bit index can straddle bytes:
        // pixel 5 uses bits 15 to 17.
        u64 bits = 0;
        for (int k = 0; k < 6; k++)
            bits |= u64(b[2 + k]) << (8 * k);
        for (int p = 0; p < 16; p++)
            out[p * 4 + 3] = a[(bits >> (3 * p)) & 7];
    }
}

// `pitch` is the source's, per row of blocks when compressed; the output is packed at width * 4
// bytes per row.
void DecodeToRgba(D3DFORMAT f, const u8* src, u32 pitch, u32 width, u32 height, u8* rgba) {
    const Info info = Describe(f);
    if (info.compressed) {
        for (u32 by = 0; by < (height + 3) / 4; by++)
            for (u32 bx = 0; bx < (width + 3) / 4; bx++) {
                u8 block[64];
                DecodeDxtBlock(f, src + by * pitch + bx * info.bytes, block);
                for (u32 y = 0; y < 4; y++)
                    for (u32 x = 0; x < 4; x++) {
                        const u32 px = bx * 4 + x, py = by * 4 + y;
                        // Edge blocks decode in full, but pixels past the level are dropped: at
                        // width 5 the second block supplies only column 4.
                        if (px < width && py < height)
                            std::memcpy(rgba + (py * width + px) * 4, block + (y * 4 + x) * 4, 4);
                    }
            }
        return;
    }
    for (u32 y = 0; y < height; y++) {
        const u8* row = src + size_t(y) * pitch;
        for (u32 x = 0; x < width; x++) {
            u8* o = rgba + (size_t(y) * width + x) * 4;
            const u8* s = row + x * info.bytes;
            // One-byte formats skip this read, which would otherwise run past the last pixel.
            const u32 w16 = info.bytes >= 2 ? u32(s[0] | s[1] << 8) : 0;
            switch (f) {
                case D3DFMT_A8R8G8B8:
                case D3DFMT_X8R8G8B8:
                    // The format name lists channels from the high bits down, so memory holds blue
                    // first.
                    o[0] = s[2], o[1] = s[1], o[2] = s[0], o[3] = f == D3DFMT_A8R8G8B8 ? s[3] : 255;
                    break;
                case D3DFMT_R8G8B8:
                    o[0] = s[2], o[1] = s[1], o[2] = s[0], o[3] = 255;
                    break;
                case D3DFMT_R5G6B5:
                    Rgb565(w16, o);
                    o[3] = 255;
                    break;
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5:
                    o[0] = Expand((w16 >> 10) & 31, 5), o[1] = Expand((w16 >> 5) & 31, 5),
                    o[2] = Expand(w16 & 31, 5);
                    o[3] = (f == D3DFMT_X1R5G5B5 || (w16 & 0x8000)) ? 255 : 0;
                    break;
                case D3DFMT_A4R4G4B4:
                case D3DFMT_X4R4G4B4:
                    o[0] = Expand((w16 >> 8) & 15, 4), o[1] = Expand((w16 >> 4) & 15, 4),
                    o[2] = Expand(w16 & 15, 4);
                    o[3] = f == D3DFMT_A4R4G4B4 ? Expand(w16 >> 12, 4) : 255;
                    break;
                case D3DFMT_L8:
                    o[0] = o[1] = o[2] = s[0], o[3] = 255;
                    break;
                case D3DFMT_A8:
                    o[0] = o[1] = o[2] = 0, o[3] = s[0];
                    break;
                case D3DFMT_A8L8:
                    o[0] = o[1] = o[2] = s[0], o[3] = s[1];
                    break;
                case D3DFMT_A4L4:
                    o[0] = o[1] = o[2] = Expand(s[0] & 15, 4), o[3] = Expand(s[0] >> 4, 4);
                    break;
                case D3DFMT_V8U8:
                    // Signed bytes shift up by 128: -128 becomes 0, 0 becomes 128 and 127 becomes
                    // 255.
                    o[0] = u8(i8(s[0]) + 128), o[1] = u8(i8(s[1]) + 128), o[2] = 255, o[3] = 255;
                    break;
                case D3DFMT_R32F: {
                    float v;
                    std::memcpy(&v, s, 4);
                    v = v < 0 ? 0 : v > 1 ? 1 : v;
                    o[0] = u8(v * 255 + 0.5f), o[1] = o[2] = o[3] = 255;
                    break;
                }
                default:
                    // Formats without a case, depth and INDEX16 among them, decode to transparent
                    // black.
                    o[0] = o[1] = o[2] = o[3] = 0;
                    break;
            }
        }
    }
}

bool EncodeFromRgba(D3DFORMAT f, const u8* rgba, u32 width, u32 height, u8* dst, u32 pitch) {
    for (u32 y = 0; y < height; y++) {
        u8* row = dst + size_t(y) * pitch;
        for (u32 x = 0; x < width; x++) {
            const u8* s = rgba + (size_t(y) * width + x) * 4;
            const u32 r = s[0], g = s[1], b = s[2], a = s[3];
            u32 v;
            switch (f) {
                case D3DFMT_A8R8G8B8:
                case D3DFMT_X8R8G8B8:
                    row[x * 4 + 0] = u8(b), row[x * 4 + 1] = u8(g), row[x * 4 + 2] = u8(r);
                    row[x * 4 + 3] = f == D3DFMT_A8R8G8B8 ? u8(a) : 255;
                    // Skips the 16-bit store after the switch, as these formats have already
                    // written their four bytes and leave v unset.
                    continue;
                case D3DFMT_R5G6B5:
                    // Low bits are truncated, yet channels widened by Expand return to their
                    // original 5 or 6 bits: 16 became 132, and 132 >> 3 is 16.
                    v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                    break;
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5:
                    // One bit of alpha is left, set from 128 up; X1R5G5B5 sets its unused bit
                    // regardless.
                    v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) |
                        ((f == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000 : 0);
                    break;
                case D3DFMT_A4R4G4B4:
                case D3DFMT_X4R4G4B4:
                    v = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4) |
                        (f == D3DFMT_A4R4G4B4 ? (a >> 4) << 12 : 0xF000);
                    break;
                default:
                    // Reached on the first pixel, so a refused format leaves dst untouched. An
                    // empty level never gets here and returns true.
                    return false;
            }
            row[x * 2] = u8(v), row[x * 2 + 1] = u8(v >> 8);
        }
    }
    return true;
}

}  // namespace D3d9Format

// Software rasteriser for the windows shown before the 3-D device exists: primitives over a
// 24-bit bitmap (blue, green, red per pixel, rows top-down) of a plain window. Colours are
// 0xAARRGGBB; blending primitives use new = (src * A + dst * (255 - A) + 128) / 255 per
// channel. Rectangles are {left, top, right, bottom}, right and bottom exclusive; a rectangle
// with no width or height draws nothing, and any other must lie inside the canvas (asserted:
// rectangles come from our own layouts). No primitive allocates.
#pragma once

#include "Base/Rtl/Types.h"

class COsWindow;

using SoftColor = u32;

struct SoftRect {
    i32 left, top, right, bottom;
};

constexpr u32 SOFT_FONTS = 9;

struct SoftCanvas {
    u8* bits;                // null outside a paint
    int fonts[SOFT_FONTS];   // font slots of the window: size index * 3 + style index
    u32 width;               // pixels per row (a multiple of 4)
    u32 height;              // rows
    COsWindow* window;       // the window whose fonts draw the text
};

// Text flags.
constexpr u32 TEXT_FLAG_CENTER = 0x01;
constexpr u32 TEXT_FLAG_RIGHT = 0x02;
constexpr u32 TEXT_FLAG_VCENTER = 0x04;
constexpr u32 TEXT_FLAG_BOTTOM = 0x08;
constexpr u32 TEXT_FLAG_WRAP = 0x10;
constexpr u32 TEXT_FLAG_BOLD = 0x20;
constexpr u32 TEXT_FLAG_UNDERLINE = 0x40;
constexpr u32 TEXT_FLAG_MEDIUM = 0x80;
constexpr u32 TEXT_FLAG_LARGE = 0x100;

// Embedded picture: DXT1 blocks ((width / 4) x (height / 4), row-major, 8 bytes each),
// compressed with the program's compressor.
struct SoftPicture {
    u32 width;
    u32 height;
    u32 compressedBytes;
    const u8* data;
    u32 dataBytes;  // width * height / 2
};

inline u8 SoftBlend(u32 src, u32 dst, u32 alpha) {
    return (u8)((src * alpha + dst * (255 - alpha) + 128) / 255);
}

void SoftPixelBlend(u8* pixel, SoftColor colour);
void SoftFillRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect);
// A frame of thickness t inside the rectangle; t at or over the width fills it.
void SoftFrameRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, i32 t);
void SoftDottedRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect);
void SoftBevelBox(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, i32 t, i32 s, i32 lightDelta,
                  i32 darkDelta);
void SoftDrawText(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, u32 flags, const char* text);

// The four colours of a DXT1 block as blue, green, red, alpha (0 for the transparent one),
// and the 16 texel indexes.
void SoftDecodeBlock(const u8* block, u8 colours[4][4], u8 indexes[16]);
void SoftDrawPicture(SoftCanvas& canvas, const SoftRect& rect, const SoftPicture& picture, const u8* blocks);
void SoftMultiplyPicture(SoftCanvas& canvas, const SoftRect& rect, const SoftPicture& picture, const u8* blocks);
// count colours of 4 bytes (blue, green, red, ignored).
void SoftFillPattern(SoftCanvas& canvas, const SoftRect& rect, const u8* colours, u32 count);
void SoftDrawGlint(SoftCanvas& canvas, const SoftRect& rect, SoftColor top, SoftColor high, SoftColor low,
                   u32 phase);

// The 4x4 block codec of the compressed formats.
//
// A block format is a pair (alphaEnc, colorEnc): alphaEnc 0 none (encoding only, all opaque),
// 1 one-bit transparency through the colour block, 2 explicit 4-bit alpha block, 3 interpolated
// alpha block; colorEnc 0 plain colour, 1 premultiplied by the block's alpha, 2 scaled (the alpha
// block carries max(R, G, B), the colour block the colour divided by it), 3 no colour block.
//
// The encoder is fixed bit for bit: faster forms must give the same blocks.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    DXT_ALPHA_NONE = 0,
    DXT_ALPHA_ONEBIT = 1,
    DXT_ALPHA_EXPLICIT = 2,
    DXT_ALPHA_INTERP = 3,
};

enum : u32 {
    DXT_COLOR_PLAIN = 0,
    DXT_COLOR_PREMULT = 1,
    DXT_COLOR_SCALED = 2,
    DXT_COLOR_NONE = 3,
};

// The encoder's luma and colour-difference space, in 1/65,793 of a channel step.
struct DxtYcc {
    u32 y, cb, cr;
};
DxtYcc ImgDxtToYcc(u32 r, u32 g, u32 b);
// Back to 8-bit channels, clamped; exact for every colour that ImgDxtToYcc produced.
void ImgDxtFromYcc(u32 y, u32 cb, u32 cr, u32* r, u32* g, u32* b);
u32 ImgDxtDistance(const DxtYcc& a, const DxtYcc& b);

void ImgDxtDecodeBlock(u32 pixels[16], const u8* block, u32 alphaEnc, u32 colorEnc);
// Encodes sixteen ARGB pixels (changed in place); count receives 2 or 4 words, alpha block first.
void ImgDxtEncodeBlock(u32 words[4], u32* count, u32 pixels[16], u32 alphaEnc, u32 colorEnc);
// Colour block: endpoints colour0 | colour1 << 16 and the index word. Takes the fastest form
// this processor has (AVX2 where it has it, chosen once at start-up).
void ImgDxtEncodeColor(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold);
// Each form of the colour encoder by name, all with the same results, for the tests that hold
// them to the plain transcription; null where this processor lacks it.
struct ImgDxtColorForm {
    const char* name;
    void (*encode)(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold);
};
constexpr u32 IMG_DXT_COLOR_FORMS = 2;
extern const ImgDxtColorForm g_imgDxtColorForms[IMG_DXT_COLOR_FORMS];
void ImgDxtEncodeAlphaExplicit(u8 block[8], const u32 pixels[16]);
void ImgDxtEncodeAlphaInterp(u8 block[8], const u32 pixels[16]);
void ImgDxtDecodeAlphaExplicit(u32 pixels[16], const u8* block);
void ImgDxtDecodeAlphaInterp(u32 pixels[16], const u8* block);
void ImgDxtSolidAlpha(u8 block[8], u32 alpha);
// A colour block of one colour (alpha ignored); returns the index word.
u32 ImgDxtSolidColor(u8 block[8], u32 color, bool allowThreeColor);

// Palettes of one block: the four colours of a colour block (ARGB; alpha 255, or 0 for the
// transparent entry when oneBit), and the eight values of an interpolated alpha block.
void ImgDxtColorPalette(u32 palette[4], const u8* colorBlock, bool oneBit);
void ImgDxtAlphaPalette(u32 palette[8], u32 a0, u32 a1);

// The (alphaEnc, colorEnc) of a block format's encoder; false for other formats.
bool ImgDxtFormatEncoding(u32 format, u32* alphaEnc, u32* colorEnc);
u32 ImgDxtBlockBytes(u32 format);
// A block of a format decoded as every blit reads it: DXTA white with alpha, DXTN red from
// the alpha block.
void ImgDxtDecodeFormat(u32 pixels[16], const u8* block, u32 format);
// Sixteen ARGB pixels encoded into a block of the format (DXTN moves red to alpha first);
// returns the bytes written.
u32 ImgDxtEncodeFormat(u8* block, u32 pixels[16], u32 format);

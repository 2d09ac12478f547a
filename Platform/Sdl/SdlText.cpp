// Fonts and text on SDL_ttf: DejaVu Sans (regular, bold, underline style) and DejaVu Sans
// Mono where a monospace face is asked for. A font of height h has an em of h pixels.
#include <SDL2/SDL_ttf.h>

#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Platform/Sdl/SdlInternal.h"

namespace {

// Opens DejaVu fonts, measures text and blends it into 24-bit bitmaps. SdlTextStart must succeed
// before a font can be opened, and fonts should be closed before SdlTextStop, since closing does
// nothing once the library is down. Font handles are TTF_Font pointers passed as void*. Measuring
// and drawing both hand SDL_ttf a terminated copy of the caller's counted bytes. The directories
// are tried in this order, and the first that yields the font wins.
const char* const s_fontDirs[] = {
    "/usr/share/fonts/truetype/dejavu/",
    "/usr/share/fonts/dejavu/",
    "/usr/local/share/fonts/dejavu/",
};

// True between a successful TTF_Init and TTF_Quit. SDL_ttf counts its initialisations, so this
// flag keeps repeated starts down to one that a single stop undoes.
bool s_started = false;
bool s_fontsEnabled = true;

TTF_Font* Open(const char* file, u32 pixels) {
    for (const char* dir : s_fontDirs) {
        char path[256];
        SDL_snprintf(path, sizeof(path), "%s%s", dir, file);
        if (TTF_Font* font = TTF_OpenFont(path, (int)pixels))
            return font;
    }
    return nullptr;
}

// SDL_ttf takes terminated text: a copy of the bytes.
struct Utf8Copy {
    TArray<char> text;
    Utf8Copy(const char* source, u32 bytes) {
        text.SetCount(bytes + 1);
        memcpy(text.Ptr(), source, bytes);
        text[bytes] = 0;
    }
};

}  // namespace

// Checked only when a font is opened: fonts already open go on measuring and drawing.
void SdlTestSetFontsEnabled(bool enabled) {
    s_fontsEnabled = enabled;
}

bool SdlTextStart() {
    // After a failure the flag stays false, so the next call tries again.
    if (!s_started && TTF_Init() == 0)
        s_started = true;
    if (!s_started)
        LogMsg(2, "Fonts are unavailable: %s", TTF_GetError());
    return s_started;
}

void SdlTextStop() {
    if (s_started)
        TTF_Quit();
    s_started = false;
}

// Null when the library is not started, fonts are switched off, the size is 0 or no directory has
// the file. Bold picks a separate font file, while underline is a style set on the opened font.
void* SdlFontOpen(u32 pixels, bool bold, bool underline, bool mono) {
    if (!s_started || !s_fontsEnabled || !pixels)
        return nullptr;
    const char* file = mono ? (bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf")
                            : (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    TTF_Font* font = Open(file, pixels);
    if (!font) {
        LogMsg(2, "Font %s of %u pixels cannot be loaded", file, pixels);
        return nullptr;
    }
    if (underline)
        TTF_SetFontStyle(font, TTF_STYLE_UNDERLINE);
    return font;
}

void SdlFontClose(void* font) {
    if (font && s_started)
        TTF_CloseFont((TTF_Font*)font);
}

u32 SdlFontHeight(void* font) {
    return (u32)TTF_FontHeight((TTF_Font*)font);
}

// Width in pixels; 0 for no bytes and also when SDL_ttf fails.
u32 SdlMeasure(void* font, const char* text, u32 bytes) {
    if (!bytes)
        return 0;
    Utf8Copy copy(text, bytes);
    int w = 0, h = 0;
    if (TTF_SizeUTF8((TTF_Font*)font, copy.text.Ptr(), &w, &h) != 0)
        return 0;
    return (u32)w;
}

void SdlDrawText(void* font, u8* bits, u32 width, u32 height, i32 clipLeft, i32 clipTop, i32 clipRight,
                 i32 clipBottom, i32 x, i32 y, u32 bgr, const char* text, u32 bytes) {
    if (!bytes || !bits)
        return;
    // Glyphs are always clipped to the bitmap as well as to the rectangle.
    if (clipLeft < 0)
        clipLeft = 0;
    if (clipTop < 0)
        clipTop = 0;
    if (clipRight > (i32)width)
        clipRight = (i32)width;
    if (clipBottom > (i32)height)
        clipBottom = (i32)height;
    // From here on the clip rectangle lies inside the bitmap, so a pixel that passes the clip
    // tests below has a valid index even when x or y is negative.
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return;
    Utf8Copy copy(text, bytes);
    // The text is rendered white only for its alpha, which is the glyph coverage; the real colour
    // is mixed in below.
    SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended((TTF_Font*)font, copy.text.Ptr(), white);
    if (!rendered)
        return;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb)
        return;
    // The low byte of bgr goes to a pixel's first byte: 0x123456 gives 0x56, 0x34, 0x12.
    const u32 c[3] = {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF};
    SDL_LockSurface(argb);
    for (i32 row = 0; row < argb->h; ++row) {
        const i32 py = y + row;
        if (py < clipTop || py >= clipBottom)
            continue;
        // Source rows are pitch bytes apart, which may exceed the pixels' own size; bitmap rows
        // follow each other without padding, width * 3 bytes each.
        const u32* src = (const u32*)((const u8*)argb->pixels + (size_t)row * (size_t)argb->pitch);
        u8* dst = bits + (size_t)py * width * 3;
        for (i32 col = 0; col < argb->w; ++col) {
            const i32 px = x + col;
            if (px < clipLeft || px >= clipRight)
                continue;
            const u32 a = src[col] >> 24;
            if (!a)
                continue;
            u8* p = dst + (size_t)px * 3;
            // Mixes colour and background by coverage, with 128 added for rounding. At a = 255 the
            // result is exactly the colour; at a = 128, colour 255 over 0 gives (32640 + 128) /
            // 255 = 128.
            for (int k = 0; k < 3; ++k)
                p[k] = (u8)((c[k] * a + p[k] * (255 - a) + 128) / 255);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
}

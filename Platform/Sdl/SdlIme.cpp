// SDL2's input method as the input-method layer's engine: text-editing events become
// compositions, text input while one runs becomes its commit. Text input stays started (stopping
// it would also stop typed characters), so whether input-method input is on is the layer's flag.
#include <algorithm>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Array.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Sdl/SdlInternal.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

struct SdlImeState {
    i32 rect[4] = {0, 0, 0, 0};
    u32 rects = 0;
};

SdlImeState s_sdlIme;

void Reset() {
    SDL_StopTextInput();
    SDL_StartTextInput();
}

void SetRect(i32 x0, i32 y0, i32 x1, i32 y1) {
    s_sdlIme.rect[0] = x0;
    s_sdlIme.rect[1] = y0;
    s_sdlIme.rect[2] = x1;
    s_sdlIme.rect[3] = y1;
    ++s_sdlIme.rects;
    SDL_Rect r{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
    SDL_SetTextInputRect(&r);
}

constexpr ImeEngineProcs SDL_IME = {Reset, SetRect, nullptr};

// UTF-8 to UTF-16; false for none.
bool Wide(const char* utf8, TArray<char16_t>* out) {
    if (!utf8)
        return false;
    const u32 units = OsStrWideLength(utf8);
    out->SetCount(units + 1);
    OsStrToWide(out->Ptr(), utf8, units + 1);
    out->SetCount(units);
    return true;
}

// SDL counts the editing cursor in characters: the unit where character `chars` starts.
u32 UnitOfChar(const TArray<char16_t>& text, i32 chars) {
    u32 unit = 0;
    for (i32 c = 0; c < chars && unit < text.Count(); ++c) {
        const char16_t u = text[unit];
        unit += (u >= 0xD800 && u <= 0xDBFF && unit + 1 < text.Count()) ? 2 : 1;
    }
    return unit;
}

}  // namespace

const ImeEngineProcs* SdlImeEngine() {
    return &SDL_IME;
}

bool SdlImeEditing(const char* utf8, i32 start, i32 length) {
    TArray<char16_t> text{64};
    if (!Wide(utf8, &text))
        return false;
    const i32 cursor = (i32)UnitOfChar(text, std::max(start, 0));
    const i32 end = (i32)UnitOfChar(text, std::max(start, 0) + std::max(length, 0));
    return ImeEngineEditing(text.Ptr(), text.Count(), cursor, end - cursor);
}

bool SdlImeText(const char* utf8) {
    TArray<char16_t> text{64};
    return Wide(utf8, &text) && ImeEngineCommit(text.Ptr(), text.Count());
}

// Test mode.

void SdlTestEditing(void* hwnd, const char* utf8, int start, int length) {
    SDL_Event e = {};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
    e.edit.start = start;
    e.edit.length = length;
    SDL_PushEvent(&e);
}

void SdlTestEditingExt(void* hwnd, const char* utf8, int start, int length) {
    SDL_Event e = {};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    e.editExt.text = SDL_strdup(utf8);
    e.editExt.start = start;
    e.editExt.length = length;
    if (SDL_PushEvent(&e) != 1)
        SDL_free(e.editExt.text);
}

u32 SdlTestImeRect(i32 rect[4]) {
    std::copy(s_sdlIme.rect, s_sdlIme.rect + 4, rect);
    return s_sdlIme.rects;
}

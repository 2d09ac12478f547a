// Shared by the files of the SDL back end.
#pragma once

#include <SDL2/SDL.h>

#include "Base/Os/Linux/OsWinBackend.h"

// Fonts and text (SdlText.cpp).
void* SdlFontOpen(u32 pixels, bool bold, bool underline, bool mono);
void SdlFontClose(void* font);
u32 SdlFontHeight(void* font);
u32 SdlMeasure(void* font, const char* text, u32 bytes);
void SdlDrawText(void* font, u8* bits, u32 width, u32 height, i32 clipLeft, i32 clipTop, i32 clipRight,
                 i32 clipBottom, i32 x, i32 y, u32 bgr, const char* text, u32 bytes);
bool SdlTextStart();
void SdlTextStop();

// Devices (SdlDevice.cpp).
bool SdlIsKeyDown(u32 keyCode);
bool SdlCapsLockOn();
char16_t SdlScanToChar(u32 scan, bool extended);
bool SdlGamepadState(u32 pad, OsGamepadRaw* raw);
void SdlGamepadUnload();
char* SdlClipboardGet();
void SdlClipboardFree(char* text);
bool SdlClipboardSet(const char* text);
// Pads plugged in or out since the last call: +1 arrival, -1 removal, 0 none.
int SdlGamepadDeviceEvent(const SDL_Event& event);

// The input method (SdlIme.cpp): an editing event's text and SDL's cursor and selection in
// characters; typed text, true when it committed a composition (no characters then).
bool SdlImeEditing(const char* utf8, i32 start, i32 length);
bool SdlImeText(const char* utf8);

// Scancodes (SdlKeys.cpp).
int SdlScancodeFromPc(u32 scan, bool extended);

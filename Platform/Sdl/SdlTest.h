// Test mode of the SDL back end: events injected into SDL's own queue (so that they take
// the same road as the user's), a hook called while the pump waits, a record of the
// messages made, and overrides of what the host cannot give headless.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// scancode is an SDL scancode; mod an SDL key-modifier mask.
void SdlTestKey(void* hwnd, int scancode, bool down, bool repeat = false, u32 mod = 0);
void SdlTestText(void* hwnd, const char* utf8);
// A composition of the platform's input method: its text, the caret and the selected length
// (characters), as SDL_TEXTEDITING (at most 31 bytes) or SDL_TEXTEDITING_EXT (any length).
void SdlTestEditing(void* hwnd, const char* utf8, int start, int length);
void SdlTestEditingExt(void* hwnd, const char* utf8, int start, int length);
// The last caret rectangle given to SDL_SetTextInputRect (window pixels) and how many were given.
u32 SdlTestImeRect(i32 rect[4]);
void SdlTestMouseMove(void* hwnd, int x, int y, int xrel = 0, int yrel = 0);
// button: 1 left, 2 middle, 3 right, 4 and 5 the extra ones; clicks 2 is a double click.
void SdlTestMouseButton(void* hwnd, int button, bool down, int x, int y, int clicks = 1);
void SdlTestWheel(void* hwnd, int y);
void SdlTestClose(void* hwnd);
void SdlTestFocus(void* hwnd, bool gained);
void SdlTestLeave(void* hwnd);

// Called (with param) whenever a waiting pump finds no message; null removes it.
using SdlTestWaitHook = void (*)(void* param);
void SdlTestSetWaitHook(SdlTestWaitHook hook, void* param);

// Every raw message the back end makes is appended to the array while it is set.
void SdlTestRecord(TArray<OsInputRawMsg>* into);

// OsInputIsKeyDown answers from here while set (keyCode 0 Alt, 1 Ctrl, 2 Shift, 21 Space,
// 30 Right); SdlTestClearKeys returns to the host's state.
void SdlTestSetKeyDown(u32 keyCode, bool down);
void SdlTestClearKeys();

// Fonts off: every font open fails, so no text is drawn (screens compare by digest).
void SdlTestSetFontsEnabled(bool enabled);

// The PC scan code and extended flag that the back end gives an SDL scancode.
bool SdlScancodeToPc(int scancode, u32* scan, bool* extended);

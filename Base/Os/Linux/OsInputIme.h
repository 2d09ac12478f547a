// The input-method layer's view of window input. The event loop's input-method module
// installs these hooks; until it does, every hook is absent and its messages yield nothing.
#pragma once

#include "Base/Os/Linux/OsInput.h"

struct OsImeHooks {
    // Composition, input-language, context and notification messages and application
    // message 2; the answer is the translation's answer.
    bool (*handleMessage)(const OsInputRawMsg& msg, OsInputEvent* event);
    // Application messages 4 ... 10.
    bool (*handleAppMessage)(const OsInputRawMsg& msg, OsInputEvent* event);
    void (*onFocusGained)();
    void (*onFocusLost)();
    // Sees a posted message before it is queued; its answer is the post's answer.
    intptr_t (*postMessage)(void* window, u32 message, uintptr_t wParam, intptr_t lParam);
    // A message taken by the event thread's pump; true when the input method consumed it.
    bool (*consume)(const OsInputRawMsg& msg);
    // The focus edit's mirror: its text (count units), its selection (cursor, start <= end)
    // and its caret rectangle in window pixels.
    void (*setText)(const char16_t* text, u32 count);
    void (*setSelection)(u32 cursor, u32 start, u32 end);
    void (*setRect)(i32 x0, i32 y0, i32 x1, i32 y1);
    // Pages of the candidate list, as the input method's own page keys would turn them.
    void (*pageDown)();
    void (*pageUp)();
};

void OsInputSetImeHooks(const OsImeHooks* hooks);

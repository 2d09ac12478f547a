// Window input from outside: host messages (any number, any parameters) through the
// translation, the queue and its compaction, and clipboard text of any bytes. Nothing may
// assert or crash; a translated character is never a control character; the clipboard text
// is always terminated within its limit and never ends on half a surrogate pair.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsWinBackend.h"

namespace {

std::string s_clipboard;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

const OsWinBackend* Backend() {
    static OsWinBackend b = [] {
        OsWinBackend x = {};
        x.destroy = [](void*) {};
        x.clipboardGet = []() -> char* { return strdup(s_clipboard.c_str()); };
        x.clipboardFree = [](char* t) { free(t); };
        return x;
    }();
    return &b;
}

u64 Read(const u8*& data, size_t& size, u32 bytes) {
    u64 v = 0;
    for (u32 i = 0; i < bytes && size; ++i, --size)
        v |= (u64)*data++ << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OsWinSetBackend(Backend());
    OsInputResetForTest();
    const size_t textBytes = size ? data[0] % 64 : 0;
    if (size) {
        ++data;
        --size;
    }
    s_clipboard.assign((const char*)data, textBytes < size ? textBytes : size);
    s_clipboard.erase(std::find(s_clipboard.begin(), s_clipboard.end(), '\0'), s_clipboard.end());
    const size_t skip = textBytes < size ? textBytes : size;
    data += skip;
    size -= skip;

    static int s_window;
    while (size >= 4) {
        OsInputRawMsg msg;
        msg.window = &s_window;
        const u32 pick = (u32)Read(data, size, 1);
        // Mostly messages the translation knows, sometimes anything.
        msg.message = pick < 200 ? (u32)(0x100 + pick % 0x1B0) : pick < 240 ? pick - 200 : (u32)(0x8000 + pick % 12);
        msg.wParam = (uintptr_t)Read(data, size, 4);
        msg.lParam = (intptr_t)(i32)Read(data, size, 4);
        msg.extra = 0;
        OsInputEvent e;
        if (OsInputTranslate(msg, &e) && (e.type == OSINPUT_CHAR || e.type == OSINPUT_IME_CHAR) &&
            (e.code < 32 || e.code == 127))
            Fail("control character");
        if (pick & 1)
            OsInputPostMessage(msg.window, msg.message, msg.wParam, msg.lParam);
        if ((pick & 6) == 6)
            OsInputQueueCompact(msg.window);
        if ((pick & 0x18) == 0x18)
            while (OsInputGetQueued(&e)) {
            }
    }
    for (u32 limit : {1u, 2u, 3u, 7u, 200u}) {
        TArray<char16_t> text;
        const char16_t* got = OsClipboardGetText(limit, &text);
        const u32 n = text.Count();
        if (!n || got[n - 1] != 0 || n > limit)
            Fail("clipboard limit");
        if (n >= 2 && got[n - 2] >= 0xD800 && got[n - 2] <= 0xDBFF)
            Fail("half a pair");
    }
    OsInputResetForTest();
    OsWinSetBackend(nullptr);
    return 0;
}

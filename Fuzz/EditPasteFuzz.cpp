// Random UTF-16 typed and pasted into edits of random styles and limits, with keys, clicks,
// selections and input-method compositions in between: nothing asserts, and the text never
// passes the edit's limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/OsWinBackend.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzReader.h"

namespace {

// Drives one edit control, the child of a bare root frame, with a script decoded from the input.
// The leading bytes choose its style and size; then each step takes an operation byte and turns it
// into a frame message or a direct control call, for at most 200 steps or until the input or the
// edit is gone. Pasting runs through this string, which the stub window backend serves as the
// system clipboard. The text length is checked only after a text is set directly; the other steps
// rely on asserts and crashes.
std::string s_clipboard;

OsWinBackend Backend() {
    OsWinBackend b{};
    // Hands out a malloc copy, which is why clipboardFree releases it with free; later changes to
    // s_clipboard leave that copy alone.
    b.clipboardGet = []() -> char* { return strdup(s_clipboard.c_str()); };
    b.clipboardFree = [](char* text) { free(text); };
    b.clipboardSet = [](const char* text) {
        s_clipboard = text;
        return true;
    };
    return b;
}

i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

// A style the edit accepts: no input method with a password, multi-word with a class and
// without the no-white-space bit.
u32 Style(u32 bits) {
    // Keeps bits 13 to 25 of the input word and clears the rest, before the combinations below are
    // repaired.
    u32 style = bits & 0x03FFE000u;
    if ((style & CTL_EDIT_STYLE_ENABLE_IME) && (style & CTL_EDIT_STYLE_PASSWORD))
        style &= ~CTL_EDIT_STYLE_PASSWORD;
    if (style & CTL_EDIT_STYLE_MULTIWORD) {
        style &= ~CTL_EDIT_STYLE_NO_WHITESPACE;
        if (!(style & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
            style |= CTL_EDIT_STYLE_ALPHA;
    }
    return style;
}

void Send(FrameId f, u32 msg, const void* record) {
    // Handling an earlier message may have destroyed the frame, so its id is checked before it is
    // turned into a pointer.
    if (FrameIsValid(f))
        FrameMsgSend(FrameFromId(f), msg, (uintptr_t)record, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    FuzzReader in{data, size};
    // Static because the backend is registered by address; it is built once and registered again
    // for each input.
    static const OsWinBackend backend = Backend();
    OsWinSetBackend(&backend);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, RootProc, 0, nullptr);
    const u32 style = Style(in.Get<u32>());
    const FrameId edit = FrameCreate(root, style, 0, CtlEditProc, 0, nullptr);
    FrameSetRect(edit, FrameVec2{10, 10}, FrameVec2{(float)(in.Get<uint8_t>() + 8), (float)(in.Get<uint8_t>() + 8)});
    FrameLayoutPass();
    // Mirrors the limit last sent to the edit. Until case 3 runs, the check in the last case
    // cannot fire, since the texts set there have at most 63 units.
    u32 limit = 0xFFFF;
    for (u32 steps = 0; !in.Done() && steps < 200 && FrameIsValid(edit); ++steps) {
        switch (in.Get<uint8_t>() % 9) {
        case 0: {
            FrameKeyMsg k{in.Get<uint16_t>(), 0, 0};
            Send(edit, FRAME_MSG_CHAR, &k);
            break;
        }
        case 1: {
            FrameKeyMsg k{in.Get<uint8_t>() % 117u, 0, in.Get<uint8_t>() & 7u};
            Send(edit, FRAME_MSG_KEY_DOWN, &k);
            break;
        }
        case 2: {
            const uint8_t n = in.Get<uint8_t>();
            s_clipboard.clear();
            for (uint8_t i = 0; i < n; ++i) {
                const char c = (char)in.Get<uint8_t>();
                // Zero bytes are dropped because the clipboard is passed on as a C string and
                // would end at the first one. Other bytes go in as they are, so the text need not
                // be valid UTF-8.
                if (c)
                    s_clipboard += c;
            }
            FrameKeyMsg k{'V', 0, MODIFIER_CTRL};
            Send(edit, FRAME_MSG_KEY_DOWN, &k);
            break;
        }
        case 3:
            limit = 1 + in.Get<uint8_t>();
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, limit, 0);
            break;
        case 4: {
            // One more than the length, so each end falls between 0 and the length inclusive and
            // the remainder is defined for an empty edit. With 5 units, n is 6 and the ends are 0
            // to 5, in either order.
            const u32 n = CtlEditGetTextLength(edit) + 1;
            CtlEditSetSelection(edit, in.Get<uint8_t>() % n, in.Get<uint8_t>() % n);
            break;
        }
        case 5: {
            FrameMouseMsg m{0, in.Get<uint8_t>() & 1u, in.Float() * 16, in.Float() * 4, 1, 1, in.Get<uint8_t>() & 7u};
            Send(edit, FRAME_MSG_MOUSE_DOWN, &m);
            break;
        }
        case 6: {
            const u32 status[2] = {in.Get<uint8_t>() & 1u, in.Get<uint8_t>() % 6u};
            Send(edit, FRAME_MSG_IME_STATUS, status);
            break;
        }
        case 7: {
            std::u16string text;
            const uint8_t n = in.Get<uint8_t>() % 40;
            for (uint8_t i = 0; i < n; ++i)
                text += (char16_t)in.Get<uint16_t>();
            // Room for the largest clause count sent below, 4, at three words each. The values run
            // to 255 while the text has at most 39 units, so clauses can point past its end.
            u32 clauses[3 * 4];
            for (u32& c : clauses)
                c = in.Get<uint8_t>();
            // The record borrows the text and clause buffers, which live only until this case
            // ends.
            FrameImeCompositionMsg record{{in.Get<uint8_t>(), in.Get<uint8_t>(), 0, in.Get<uint8_t>() & 1u,
                                           in.Get<uint8_t>() & 1u},
                                          text.data(),
                                          (u32)text.size(),
                                          clauses,
                                          in.Get<uint8_t>() % 5u};
            Send(edit, FRAME_MSG_IME_COMPOSITION_UPDATE, &record);
            break;
        }
        default: {
            std::u16string text;
            const uint8_t n = in.Get<uint8_t>() % 64;
            // Setting the low bit keeps every unit non-zero, so the terminated string passed on is
            // not cut short: 0x0040 becomes 0x0041.
            for (uint8_t i = 0; i < n; ++i)
                text += (char16_t)(in.Get<uint16_t>() | 1);
            CtlEditSetText(edit, text.c_str());
            // A set text is cut to the limit. (A composition may hold more while it runs, and
            // without a device nothing completes it.)
            if (!(style & CTL_EDIT_STYLE_ENABLE_IME) && FrameIsValid(edit) && CtlEditGetTextLength(edit) >= limit)
                abort();
            break;
        }
        }
    }
    FrameDestroy(root);
    FrameResetGlobals();
    OsWinSetBackend(nullptr);
    return 0;
}

// Input-method records on the whole road to a focused edit that takes the input method:
// compositions, commits, candidate lists, readings and status of a scripted platform input
// method go through the input-method layer (with the edit's own text and selection mirrored
// into it), the input layer's queue and translation, the event queue and the frame layer's key
// routing; records replayed from a recording (any payload the stream check lets through) take
// the routing's part of it. The edit creates, feeds, places and destroys its candidate and
// reading windows from records whose counts, sizes and strings are anything at all. Nothing
// asserts and nothing leaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsInputIme.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtQueue.h"
#include "Engine/Event/EvtRecord.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzReader.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Ime/ImeInt.h"

namespace {

i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

void Raise(u32 id, const void* payload, u32 bytes) {
    EvtHeader h{0, id, bytes, nullptr, nullptr};
    FrameKeyOnEvent(&h, payload);
}

// What the input layer queued, translated and routed as the event thread would.
void Deliver() {
    CEvtQueue queue;
    OsInputEvent record;
    while (OsInputGetQueued(&record))
        EvtOsTranslate(record, &queue);
    EvtQueueCursor cursor;
    queue.BeginRead(&cursor);
    u32 id = 0, bytes = 0;
    bool source = false;
    while (const void* payload = queue.Next(&cursor, &id, &bytes, &source))
        Raise(id, payload, bytes);
    queue.EndRead(&cursor);
}

std::u16string Text(FuzzReader& in, u32 most) {
    std::u16string text;
    const u32 n = in.Get<uint16_t>() % (most + 1);
    for (u32 i = 0; i < n && !in.Done(); ++i)
        text += (char16_t)in.Get<uint16_t>();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    FuzzReader in{data, size};
    static OsImeHooks hooks{};
    hooks.handleAppMessage = ImeTranslateTsfMessage;
    hooks.setText = ImeSetText;
    hooks.setSelection = ImeSetSelection;
    hooks.setRect = ImeSetRect;
    OsInputSetImeHooks(&hooks);
    ImeSetEngine(nullptr);
    ImeAttachWindow(nullptr);
    ImeEnable(nullptr);

    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, RootProc, 0, nullptr);
    const u32 style = CTL_EDIT_STYLE_ENABLE_IME | (in.Get<uint8_t>() & 1 ? (u32)CTL_EDIT_STYLE_MULTILINE : 0u);
    const FrameId edit = FrameCreate(root, style, 0, CtlEditProc, 0, nullptr);
    FrameSetRect(edit, FrameVec2{100, 100}, FrameVec2{200, 60});
    FrameSetFocus(edit);
    std::vector<u8> payload;
    std::vector<std::u16string> strings;
    std::vector<const char16_t*> pointers;
    for (u32 steps = 0; !in.Done() && steps < 100 && FrameIsValid(edit); ++steps) {
        switch (in.Get<uint8_t>() % 10) {
        case 0: {
            const std::u16string text = Text(in, 300);
            ImeEngineEditing(text.data(), (u32)text.size(), in.Get<int8_t>(), in.Get<int8_t>());
            break;
        }
        case 1: {
            const std::u16string text = Text(in, 300);
            ImeEngineCommit(text.data(), (u32)text.size());
            break;
        }
        case 2: {
            strings.clear();
            pointers.clear();
            const u32 n = in.Get<uint8_t>() % 14;
            for (u32 i = 0; i < n; ++i)
                strings.push_back(Text(in, 300));
            for (const std::u16string& s : strings)
                pointers.push_back(s.c_str());
            const ImeCandidatePage page{in.Get<uint8_t>() & 1u, in.Get<uint32_t>(), in.Get<uint8_t>() & 1u,
                                        in.Get<int32_t>(), in.Get<uint32_t>(), in.Get<uint8_t>(),
                                        pointers.data(), n};
            if (in.Get<uint8_t>() & 1)
                ImeEngineCandidatesShown();
            ImeEngineCandidatesUpdated(page, in.Get<uint8_t>() & 1);
            break;
        }
        case 3: ImeEngineCandidatesEnded(); break;
        case 4: {
            const std::u16string text = Text(in, 300);
            ImeEngineReading(text.data(), (u32)text.size(), in.Get<uint8_t>() & 1, in.Get<int32_t>());
            if (in.Get<uint8_t>() & 1)
                ImeEngineReadingEnded();
            break;
        }
        case 5: ImeEngineStatus(in.Get<uint8_t>() % 6u); break;
        case 6:
            switch (in.Get<uint8_t>() % 4) {
            case 0: ImeCancelComposition(nullptr); break;
            case 1: ImeCompleteComposition(nullptr); break;
            case 2: ImeDisable(nullptr); break;
            default: ImeEnable(nullptr); break;
            }
            break;
        case 7: {
            const u32 n = CtlEditGetTextLength(edit) + 1;
            CtlEditSetSelection(edit, in.Get<uint8_t>() % n, in.Get<uint8_t>() % n);
            break;
        }
        default: {
            // A record as a replayed recording brings it: anything its check lets through.
            const u32 id = EVENT_IME_CANDIDATES_CHANGE + in.Get<uint8_t>() % 9u;
            payload.resize(in.Get<uint8_t>() * 2u);
            for (u8& b : payload)
                b = in.Get<uint8_t>();
            // Heads that mostly describe what follows, so that the records get past the check.
            if (payload.size() >= 36 && (in.Get<uint8_t>() & 1)) {
                const u32 rest = (u32)payload.size() - 36;
                const u32 words[9] = {in.Get<uint8_t>() % 40u, in.Get<uint8_t>() % 40u, 0, 1, 0,
                                      in.Get<uint8_t>() % 3u, rest, 0, rest};
                std::memcpy(payload.data(), words, sizeof(words));
            }
            if (EvtStreamCheck(id, (u32)payload.size(), payload.data()))
                Raise(id, payload.empty() ? nullptr : payload.data(), (u32)payload.size());
            break;
        }
        }
        Deliver();
        if (in.Get<uint8_t>() % 4 == 0)
            FrameLayoutPass();
    }
    FrameSetFocus(0);
    Deliver();
    FrameDestroy(root);
    FrameResetGlobals();
    ImeShutdown(nullptr);
    Deliver();
    OsInputSetImeHooks(nullptr);
    return 0;
}

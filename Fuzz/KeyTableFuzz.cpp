// The keys and customise pages of the options window under the key tables and window records
// the account's stored preferences bring (entries of any value: keys, actions, codes past both),
// records the preference reader takes as they come, and the player's keys, clicks and choices on
// the pages between them. Nothing may assert.
//
// Input: a stored key table of 117 words, then operations of a byte each with their values,
// until the input runs out.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 200;

// A stored entry: the key itself, an action, another key or anything.
u32 Entry(FuzzReader& r, u32 key) {
    switch (r.Get<uint8_t>() % 4) {
    case 0: return key;
    case 1: return CONST_KEY_FIRST + r.Get<uint8_t>() % (CONST_KEY_ACTIONS + 4);
    case 2: return r.Get<uint8_t>() % CONST_KEYS;
    default: return r.Get<uint32_t>();
    }
}

// A window record in the shape the stored preferences give: an edge of 16 signed bits and an
// extent of 16 unsigned bits on each axis, any flags.
PrefWindow StoredWindow(FuzzReader& r) {
    PrefWindow w{};
    w.flags = r.Get<uint32_t>();
    w.a = (float)r.Get<int16_t>();
    w.c = w.a + (float)r.Get<uint16_t>();
    w.b = (float)r.Get<int16_t>();
    w.d = w.b + (float)r.Get<uint16_t>();
    return w;
}

void Step() {
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    FrameCacheDraw(0.016f);
}

void Key(u32 id, u32 key) {
    EvtKey k{key, 0, 0};
    EvtHeader h{0, id, sizeof(k), nullptr, nullptr};
    FrameKeyOnEvent(&h, &k);
}

// At (x, y) of the 1024 x 768 root, as the input layer gives it (fractions of the window).
void Mouse(u32 id, float x, float y, u32 held) {
    EvtMouse m{0, 0, x / 1024.0f, y / 768.0f, held, 0};
    EvtHeader h{0, id, sizeof(m), nullptr, nullptr};
    FrameMouseOnEvent(&h, &m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    u32 stored[CONST_KEYS];
    for (u32 k = 0; k < CONST_KEYS; ++k)
        stored[k] = Entry(r, k);
    PrefSetKeysNoDirty(stored);
    const HGrDevice device = GrFake::DeviceCreate();
    GrDeviceSetDefault(device);
    FramePassSetDevice(device);
    {
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId keys = FrameCreate(root, 0, 1, DlgKeyProc, 0, u"Keys");
        FrameSetRect(keys, {10, 10}, {700, 500});
        FrameId customize = FrameCreate(root, 0, 2, DlgCustomizeProc, 0, u"Customize");
        FrameSetRect(customize, {10, 520}, {700, 240});
        Step();
        for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
            switch (r.Get<uint8_t>() % 10) {
            case 0: {
                // A key pressed in the capture box: any code the input layer may deliver.
                if (keys)
                    FrameSetFocus(FrameGetChild(keys, DLG_KEY_CAPTURE));
                const u32 key = r.Get<uint8_t>() % (CONST_KEYS + 12);
                Key(EVENT_KEY_DOWN, key);
                Key(EVENT_KEY_UP, key);
                break;
            }
            case 1:
                if (keys) {
                    const u32 button = DLG_KEY_BIND + r.Get<uint8_t>() % 4;
                    if (FrameIsEnabled(FrameGetChild(keys, button)))
                        FrameSendMessage(FrameGetChild(keys, button), CTL_BTN_MSG_CLICK, 0, 0);
                }
                break;
            case 2:
                if (keys) {
                    FrameId list = 0;
                    FrameSendMessage(FrameGetChild(keys, DLG_KEY_ACTIONS), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
                    CtlFrameListSelectItem(list, CONST_KEY_FIRST + r.Get<uint8_t>() % CONST_KEY_ACTIONS);
                }
                break;
            case 3: {
                // A click anywhere: rows of the key list, the buttons, the boxes.
                const float x = (float)(r.Get<uint16_t>() % 1024), y = (float)(r.Get<uint16_t>() % 768);
                Mouse(EVENT_MOUSE_MOVE, x, y, 0);
                Mouse(EVENT_MOUSE_DOWN, x, y, 1);
                Mouse(EVENT_MOUSE_UP, x, y, 0);
                break;
            }
            case 4: {
                // A window record as the stored preferences bring it.
                const PrefWindow w = StoredWindow(r);
                PrefSetWindow(r.Get<uint8_t>() % PREF_WINDOWS, &w);
                break;
            }
            case 5: PrefResetWindow(r.Get<uint8_t>() % PREF_WINDOWS); break;
            case 6: PrefSetWindowVisible(r.Get<uint8_t>() % PREF_WINDOWS, r.Get<uint8_t>() & 1); break;
            case 7: {
                // Another stored table arrives from the account (the pages keep their copies).
                for (u32 k = 0; k < CONST_KEYS && !r.Done(); ++k)
                    stored[k] = Entry(r, k);
                PrefSetKeysNoDirty(stored);
                break;
            }
            case 8:
                // A page closed and opened again (its copy taken from what is stored now).
                if (r.Get<uint8_t>() & 1) {
                    if (keys)
                        FrameDestroy(keys);
                    keys = FrameCreate(root, 0, 1, DlgKeyProc, 0, u"Keys");
                    FrameSetRect(keys, {10, 10}, {700, 500});
                } else {
                    FrameDestroy(customize);
                    customize = FrameCreate(root, 0, 2, DlgCustomizeProc, 0, u"Customize");
                    FrameSetRect(customize, {10, 520}, {700, 240});
                }
                break;
            default: Step(); break;
            }
        }
        Step();
        FrameDestroy(root);
    }
    FrameShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    return 0;
}

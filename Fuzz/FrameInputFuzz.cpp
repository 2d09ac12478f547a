// Input events from a record stream routed through a random frame tree whose handlers, at
// random, destroy frames, move the focus, open modal frames, begin or cancel drags, register
// hotkeys, hide and disable frames. After every event the routing's invariants must hold: every
// press belongs to a live frame that still holds it, each frame's button state matches its
// presses, focus, hover, non-client focus, pop-up and drag frames are live or none, and no
// release reaches a frame without its press. Once everything is released nothing is left.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// Hands out the input byte by byte. Past the end it yields zeros instead of failing, so decoding
// needs no length checks, and loops that should stop with the input must ask More().
struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0, pos = 0;
    u8 Byte() { return pos < size ? data[pos++] : 0; }
    u32 Word() {
        u32 w = 0;
        for (int i = 0; i < 4; ++i)
            w |= (u32)Byte() << (8 * i);
        return w;
    }
    bool More() const { return pos < size; }
};

Reader s_in;
std::vector<FrameId> s_frames;  // every frame made, live or not; [0] is the root
// Set while Make is inside FrameCreate. The new frame's messages reach Proc before its id is in
// s_frames, and Act must do nothing then.
bool s_creating = false;
// Nesting of Act: an action sends messages, whose handler may act again. Four levels can be open
// at once.
u32 s_depth = 0;
// Actions taken for the whole input, limited to 400 so that handlers setting each other off come
// to an end.
u32 s_actions = 0;
// Outstanding presses each frame received: (frame, key) and (frame, button).
std::map<std::pair<FrameId, u32>, u32> s_keysDown, s_buttonsDown;

// Aborts in every build, unlike an assert that NDEBUG removes.
void Check(bool ok) {
    if (!ok)
        abort();
}

// Ids stay in s_frames after their frames are destroyed, so the draw may hit a dead one and give
// 0. Callers either test for that or pass the 0 on.
FrameId AnyLive() {
    if (s_frames.empty())
        return 0;
    FrameId id = s_frames[s_in.Byte() % s_frames.size()];
    return FrameIsValid(id) ? id : 0;
}

i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Creates a frame, records it and gives it a random rectangle and flags. Returns 0 without reading
// input when 64 ids are recorded, dead ones included, or when the parent is dead or has an
// ancestor being torn down. Extents are 2 * byte + 1, so 1 to 511 and never empty.
FrameId Make(FrameId parent, u32 style) {
    if (s_frames.size() >= 64 || !FrameIsValid(parent))
        return 0;
    for (const CFrame* a = FrameFromId(parent); a; a = a->rel.m_parent) {
        if (a->tearingDown)
            return 0;  // no child for a frame on its way out
    }
    s_creating = true;
    FrameId id = FrameCreate(parent, style, (u32)s_frames.size(), Proc, 0, nullptr);
    s_creating = false;
    s_frames.push_back(id);
    FrameSetRect(id, FrameVec2{(float)(s_in.Byte() * 4), (float)(s_in.Byte() * 3)},
                 FrameVec2{(float)(s_in.Byte() * 2 + 1), (float)(s_in.Byte() * 2 + 1)});
    FrameSetMouseFlags(id, s_in.Byte() & 0x3F, 0x3F);
    FrameSetGamepadFlags(id, s_in.Byte() & 0x0F, 0);
    if (s_in.Byte() & 1)
        FrameGamepadMoveLast(id);
    return id;
}

void Act() {
    // Nothing acts before the root is made: its own creation messages reach the procedure.
    if (s_creating || s_frames.empty() || s_depth > 3 || ++s_actions > 400)
        return;
    ++s_depth;
    FrameId f = AnyLive();
    // Draws 10 and 11 pick no action, but the layout pass below still runs.
    switch (s_in.Byte() % 12) {
        case 0:
            // The root is spared, because modal frames are made under it and the final teardown
            // starts from it.
            if (f && f != s_frames[0])
                FrameDestroy(f);
            break;
        case 1:
            // A dead draw passes 0 here, so having no focus is tried as well.
            FrameSetFocus(f);
            break;
        case 2:
            Make(s_frames[0], FRAME_STYLE_MODAL);
            break;
        case 3:
            if (f)
                FrameBeginDrag(f, s_in.Byte() % 3, s_in.Byte() & 1, 1, "drag", s_in.Byte() & 4);
            break;
        case 4:
            FrameCancelDrag();
            break;
        case 5:
            if (f)
                FrameAddHotkey(f, s_in.Byte(), s_in.Byte() & 0x3F);
            break;
        case 6:
            if (f && f != s_frames[0])
                FrameShow(f, s_in.Byte() & 1);
            break;
        case 7:
            if (f)
                FrameEnable(f, s_in.Byte() & 1);
            break;
        case 8:
            FrameSetGamepadFocus(f);
            break;
        case 9:
            if (f)
                Make(f, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
            break;
        default:
            break;
    }
    // Laid out after each action, so that the next event is routed over the changed tree.
    FrameLayoutPass();
    --s_depth;
}

i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN: {
            auto* k = reinterpret_cast<const FrameKeyMsg*>(wparam);
            // Repeats are not counted: a key held through several of them is still one press,
            // balanced by one release.
            if (!k->repeat)
                ++s_keysDown[{id, k->key}];
            break;
        }
        case FRAME_MSG_KEY_UP: {
            auto* k = reinterpret_cast<const FrameKeyMsg*>(wparam);
            // Looking up an unknown pair inserts a zero, so a release without a press fails the
            // check below.
            u32& n = s_keysDown[{id, k->key}];
            Check(n > 0);
            --n;
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            ++s_buttonsDown[{id, reinterpret_cast<const FrameMouseMsg*>(wparam)->button}];
            break;
        case FRAME_MSG_MOUSE_UP: {
            u32& n = s_buttonsDown[{id, reinterpret_cast<const FrameMouseMsg*>(wparam)->button}];
            Check(n > 0);
            --n;
            break;
        }
        case FRAME_MSG_DRAG_OVER:
            // Half of the draws accept the drag, by writing through the pointer the message
            // carries.
            if (s_in.Byte() & 1)
                *reinterpret_cast<u32*>(reinterpret_cast<const FrameDragMsg*>(wparam)->accepted) = 1;
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
        case FRAME_MSG_GAMEPAD_BUTTON_DOWN:
        case FRAME_MSG_GAMEPAD_STATE:
            // lparam points to the handler's answer here; half of the draws set it to 1.
            if (s_in.Byte() & 1)
                *reinterpret_cast<u32*>(lparam) = 1;
            break;
        default:
            break;
    }
    // About one message in eight triggers an action in the middle of dispatch. Creation,
    // destruction and base queries are left out and read no input. Once the input is used up the
    // draw is always 0, so each remaining message calls Act.
    if (hdr.frameId && hdr.msgId != FRAME_MSG_CREATE && hdr.msgId != FRAME_MSG_DESTROY &&
        hdr.msgId != FRAME_MSG_GET_BASE && (s_in.Byte() & 7) == 0)
        Act();
    return FrameDefProc(hdr, wparam, lparam);
}

// Compares the pointer with those of the live frames and never dereferences it, so a pointer left
// behind by a destroyed frame is reported instead of read.
bool LiveOrNone(const CFrame* f) {
    if (!f)
        return true;
    for (FrameId id : s_frames) {
        if (FrameIsValid(id) && FrameFromId(id) == f)
            return true;
    }
    return false;
}

void CheckInvariants() {
    FrameMouseView view = FrameMouseGetView();
    for (const MousePressNode* n = view.presses->Head(); n; n = view.presses->Next(n)) {
        // A press must have a frame; none is not enough here, unlike for hover or focus. The
        // liveness test comes first because the next line reads the frame.
        Check(LiveOrNone(n->frame) && n->frame);
        Check(n->frame->mouse.m_buttonState & (1u << n->button));
    }
    for (FrameId id : s_frames) {
        if (!FrameIsValid(id))
            continue;
        CFrame* f = FrameFromId(id);
        // The opposite direction of the loop above: the mask rebuilt from the frame's own press
        // list must equal its button state. Presses of buttons 0 and 2 give 1 | 4 = 5; a stale or
        // missing bit fails.
        u32 held = 0;
        for (MousePressNode* n = f->mouse.m_dispatchList.Head(); n; n = f->mouse.m_dispatchList.Next(n)) {
            Check(n->frame == f);
            held |= 1u << n->button;
        }
        Check(held == f->mouse.m_buttonState);
        for (KeyRegNode* n = f->key.m_dispatchList.Head(); n; n = f->key.m_dispatchList.Next(n))
            Check(n->frame == f);
    }
    Check(!FrameGetFocus() || FrameIsValid(FrameGetFocus()));
    Check(LiveOrNone(view.hover) && LiveOrNone(view.nonclientFocus) && LiveOrNone(view.ephemeral) &&
          LiveOrNone(view.dragSource) && LiveOrNone(view.dragTarget));
    Check(LiveOrNone(FrameGamepadGetFocus()));
}

// Bytes 0 to 253 map to 0 up to 1.012, so 125 is 0.5 and 251 to 253 lie just above 1. The two
// highest bytes give values that are not finite, which hit testing must survive.
float Coordinate(u8 b) {
    if (b == 255)
        return INFINITY;
    if (b == 254)
        return NAN;
    return (float)b / 250.0f;
}

// Decodes one event and passes it straight to the matching input handler, without the event queue.
// Of eight kinds, two are keys, one input-method, three mouse, one gamepad, and the last acts
// outside any handler.
void Event() {
    const u8 kind = s_in.Byte() % 8;
    u8 buffer[96];
    switch (kind) {
        case 0:
        case 1: {  // keys and characters
            static const u32 ids[] = {EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_CHAR, EVENT_IME_CHAR};
            EvtKey k{s_in.Byte() % 130u, (u32)(s_in.Byte() % 3 == 0), s_in.Byte() & 7u};
            EvtHeader h{0, ids[s_in.Byte() % 4], sizeof(k), nullptr, nullptr};
            FrameKeyOnEvent(&h, &k);
            break;
        }
        case 2: {  // input-method events with whatever they carry
            // The length is 0 to 95 and need not suit the event id, so the handler has to go by
            // the header's byte count. Buffer bytes beyond it are left unset.
            u32 bytes = s_in.Byte() % sizeof(buffer);
            for (u32 i = 0; i < bytes; ++i)
                buffer[i] = s_in.Byte();
            EvtHeader h{0, EVENT_IME_CANDIDATES_CHANGE + s_in.Byte() % 9u, bytes, nullptr, nullptr};
            FrameKeyOnEvent(&h, buffer);
            break;
        }
        case 3:
        case 4:
        case 5: {
            // Plain moves are listed twice and so come up in two of seven draws.
            static const u32 ids[] = {EVENT_MOUSE_DOWN, EVENT_MOUSE_UP,          EVENT_MOUSE_MOVE,
                                      EVENT_MOUSE_MOVE, EVENT_MOUSE_MOVE_LOCKED, EVENT_MOUSE_WHEEL,
                                      EVENT_MOUSE_LEAVE};
            // Buttons run from 0 to 6, past the three that are released at the end.
            EvtMouse m{s_in.Byte() % 7u, s_in.Byte() & 1u, Coordinate(s_in.Byte()), Coordinate(s_in.Byte()),
                       s_in.Byte() & 0x1Fu, s_in.Byte() & 7u};
            EvtHeader h{0, ids[s_in.Byte() % 7], sizeof(m), nullptr, nullptr};
            FrameMouseOnEvent(&h, &m);
            break;
        }
        case 6: {
            EvtGamepadButton b{0, s_in.Byte() % 20u};
            EvtHeader h{0, (s_in.Byte() & 1) ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP, sizeof(b), nullptr,
                        nullptr};
            FrameGamepadOnEvent(&h, &b);
            break;
        }
        default:
            // Acts with no message being dispatched, then lets the mouse state catch up with the
            // changed tree.
            Act();
            FrameMouseUpdate();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    s_in = Reader{data, size, 0};
    // The process runs many inputs, so the records start afresh. The list must be empty before the
    // root is created, since Act relies on that to ignore the root's creation messages.
    s_frames.clear();
    s_keysDown.clear();
    s_buttonsDown.clear();
    s_actions = 0;
    FrameSetUiSize(1024, 768);
    FrameId root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    s_frames.push_back(root);
    static const u32 styles[] = {0, 0, FRAME_STYLE_MODAL, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP, FRAME_STYLE_POPUP,
                                 FRAME_STYLE_OVERLAY, FRAME_STYLE_HIDDEN, FRAME_STYLE_DISABLED};
    const u32 count = s_in.Byte() % 24;
    for (u32 i = 0; i < count; ++i) {
        // The parent can be any recorded frame, so trees grow deep as well as wide. Handlers may
        // have destroyed it already; Make then returns 0 and the round is skipped.
        FrameId parent = s_frames[s_in.Byte() % s_frames.size()];
        FrameId f = Make(parent, styles[s_in.Byte() % 8]);
        if (!f)
            continue;
        if (s_in.Byte() & 1)
            FrameSetHideable(f, true);
        if (s_in.Byte() & 1)
            FrameAddHotkey(f, s_in.Byte() % 130, s_in.Byte() & 0x3F);
        if (s_in.Byte() & 3)
            FrameSetCharHook(f, s_in.Byte() & 0x1F);
    }
    u32 map[GAMEPAD_BUTTON_COUNT];
    // About one pad button in eight is mapped, to a key from 100 to 355; the others get 0.
    for (u32& key : map)
        key = s_in.Byte() % 8 ? 0 : s_in.Byte() + 100;
    FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, map);
    FrameLayoutPass();
    u32 events = 0;
    // At most 299 events, however long the input. The invariants are checked after each one, so a
    // failure points at the event that caused it.
    while (s_in.More() && ++events < 300) {
        Event();
        CheckInvariants();
    }
    // Everything released: the pads, the keys, the mouse buttons; then the tree goes.
    s_in.pos = s_in.size;
    // With the reader at its end every draw is 0: Act picks the root and the destroy case, which
    // spares the root. Handlers therefore only cause layout passes and cannot start new presses
    // during the releases.
    for (u32 b = 0; b < GAMEPAD_BUTTON_COUNT; ++b) {
        EvtGamepadButton button{0, b};
        EvtHeader h{0, EVENT_GAMEPAD_BUTTON_UP, sizeof(button), nullptr, nullptr};
        FrameGamepadOnEvent(&h, &button);
    }
    for (u32 b = 0; b < 3; ++b) {
        EvtMouse m{b, 0, 0.5f, 0.5f, 0, 0};
        EvtHeader h{0, EVENT_MOUSE_UP, sizeof(m), nullptr, nullptr};
        FrameMouseOnEvent(&h, &m);
    }
    // Covers every key that can be down: events use 0 to 129 and the pad map reaches 355.
    for (u32 key = 0; key < 512; ++key)
        FrameKeyLift(key, 0, 0);
    CheckInvariants();
    // A frame destroyed while holding a press gets no release, so its count may stay above zero.
    // Live frames must be balanced.
    for (const auto& [frameKey, n] : s_keysDown)
        Check(n == 0 || !FrameIsValid(frameKey.first));
    for (const auto& [frameButton, n] : s_buttonsDown)
        Check(n == 0 || !FrameIsValid(frameButton.first));
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    FrameCancelDrag();
    if (FrameIsValid(root))
        FrameDestroy(root);
    // Must come before the reset below, which would clear away the leftovers this looks for.
    Check(FrameKeyIsIdle() && FrameMouseIsIdle() && FrameGamepadIsIdle());
    FrameResetGlobals();
    return 0;
}

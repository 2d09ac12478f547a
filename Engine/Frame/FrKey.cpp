// Keyboard focus and key routing: which frame receives each key press, release, character and
// input-method message. Keeps the focus frame, the stack of open modal frames, the hotkey
// registrations by key code, the character hooks and the remap table that turns physical keys
// into the action codes hotkeys listen for.
//
// Handlers called while routing may move the focus, change registrations or destroy frames:
// every list is walked through a temporary list, and frames are checked again after each
// message.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

namespace {

constexpr u32 KEY_FN_FIRST = 32;  // F1
constexpr u32 KEY_FN_LAST = 43;   // F12
// Key code of character-hook nodes, which share a frame's m_registerList with its hotkeys. The
// missing HOTKEY_FLAG_HOTKEY is what tells such a node from a hotkey registered under the same
// number.
constexpr u32 CHAR_HOOK_KEY = 0xFFFFFFFFu;

FrameKeyState& Keys() {
    return FrameG().key;
}

// In the registrations table an entry outlives its nodes, so an empty node list there is normal.
// In the pressed table an entry without nodes still means that the key is held.
FrameKeyEntry* FindOrAdd(THashTable<FrameKeyEntry>& table, u32 key) {
    if (FrameKeyEntry* e = table.FindU32(key))
        return e;
    FrameKeyEntry* e = new FrameKeyEntry;
    e->key = key;
    table.Add(e, HashU32(&key));
    return e;
}

// A node sits in two lists at once, a frame's (m_registerList or m_dispatchList) and a key's (an
// entry's nodes or charHooks). It leaves both before the delete, so neither is left pointing at
// freed memory.
void FreeNode(KeyRegNode* node) {
    node->frameLink.Unlink();
    node->keyLink.Unlink();
    delete node;
}

// ---- Eligibility and preference -----------------------------------------------------------

bool IsEligible(CFrame* f) {
    if (!FrameIsVisibleFrame(f) || !FrameIsEnabledFrame(f))
        return false;
    // The focus frame is exempt from the modal rule: a focus set outside the top modal frame while
    // that is open still receives keys.
    if (f == Keys().focus || !Keys().modalStack.Count())
        return true;
    // Only the top modal frame counts. Frames inside a modal frame lower in the stack are shut out
    // unless they also lie inside the top one.
    CFrame* top = *Keys().modalStack.Top();
    return f == top || FrameIsAncestorFrame(top, f);
}

// A possible receiver of a key. Flags are those of its registration, or 0 when the frame is
// considered only because it has the focus.
struct Target {
    CFrame* frame;
    u32 flags;
};

// True when the candidate replaces the current best for key code k.
bool Prefer(u32 k, const Target& cand, const Target& best) {
    if (!IsEligible(cand.frame))
        return false;
    if (!best.frame || !IsEligible(best.frame))
        return true;
    // The flags in which the two differ. A rule that tests d decides only when one side has the
    // flag and the other does not; otherwise the next rule is asked.
    u32 d = cand.flags ^ best.flags;
    // For F1 to F12 a hotkey beats the bare focus, whose flags are 0. With k = 32 such a hotkey
    // wins here; with k = 50 and no HOTKEY_FLAG_PRIORITY the same pair reaches the focus rules and
    // the focus frame keeps the key. Two registered hotkeys both carry the flag, so this does not
    // separate them.
    if (k >= KEY_FN_FIRST && k <= KEY_FN_LAST && (d & HOTKEY_FLAG_HOTKEY))
        return (cand.flags & HOTKEY_FLAG_HOTKEY) != 0;
    if (d & HOTKEY_FLAG_PRIORITY)
        return (cand.flags & HOTKEY_FLAG_PRIORITY) != 0;
    // Once priority is equal the focus frame holds its place, even against its own hotkey
    // registration.
    if (best.frame == Keys().focus)
        return false;
    if (cand.frame == Keys().focus)
        return true;
    // A registration for exact modifiers is more specific than one that takes any, so it wins.
    if (d & HOTKEY_FLAG_ANY_MODIFIERS)
        return !(cand.flags & HOTKEY_FLAG_ANY_MODIFIERS);
    // The frame drawn later wins. The comparison is strict, so on equal order the current best
    // stays, which is the node linked earlier in the list.
    return FrameCacheDrawnOrder(cand.frame) > FrameCacheDrawnOrder(best.frame);
}

// A modifier key used as the hotkey itself counts as held. A hotkey on KEY_CTRL without flags
// therefore matches modifiers of MODIFIER_CTRL, not 0, and with HOTKEY_FLAG_SHIFT it needs both
// bits.
u32 RequiredMask(u32 code, u32 flags) {
    u32 mask = 0;
    if ((flags & HOTKEY_FLAG_ALT) || code == KEY_ALT)
        mask |= MODIFIER_ALT;
    if ((flags & HOTKEY_FLAG_CTRL) || code == KEY_CTRL)
        mask |= MODIFIER_CTRL;
    if ((flags & HOTKEY_FLAG_SHIFT) || code == KEY_SHIFT)
        mask |= MODIFIER_SHIFT;
    return mask;
}

// The best registration of key code `code` that matches the modifiers; frame null if none.
Target BestRegistration(u32 code, u32 modifiers, u32 k) {
    Target best{nullptr, 0};
    FrameKeyEntry* e = Keys().registrations.FindU32(code);
    if (!e)
        return best;
    for (KeyRegNode* n = e->nodes.Head(); n; n = e->nodes.Next(n)) {
        ASSERTMSG(n->key == code, "regNode->key == key");
        // The masks must be equal, not merely contained: a hotkey with only HOTKEY_FLAG_CTRL does
        // not fire while Shift is held too.
        if (!(n->flags & HOTKEY_FLAG_ANY_MODIFIERS) && RequiredMask(code, n->flags) != modifiers)
            continue;
        Target cand{n->frame, n->flags};
        // k is the physical key even when code is its remapped value, so the F-key rule follows
        // the key that was really pressed. Prefer turns down ineligible frames, so the result is
        // an eligible frame or null.
        if (Prefer(k, cand, best))
            best = cand;
    }
    return best;
}

// ---- Focus -----------------------------------------------------------------------------------

// Takes the focus from the focus frame (the bit, FRAME_MSG_FOCUS 0).
void ClearFocus() {
    CFrame* old = Keys().focus;
    if (!old)
        return;
    // Cleared before the state change and the message, so that a handler sees no focus and may set
    // a new one, which SetFocus then checks for.
    Keys().focus = nullptr;
    FrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
    FrameMsgSend(old, FRAME_MSG_FOCUS, 0, 0);
}

// Returns the answer of the new frame's focus message, or 0 when nothing changed, the target was
// refused or the focus was only cleared.
i32 SetFocus(CFrame* target) {
    if (target == Keys().focus)
        return 0;
    // A disabled frame is not refused: it can hold the focus, but IsEligible keeps keyboard input
    // from it.
    if (target && (!FrameIsVisibleFrame(target) || target->tearingDown))
        return 0;
    // Taken before ClearFocus, whose message handler may destroy the target. After that only the
    // id can tell whether the pointer may still be used.
    FrameId targetId = FrameIdOf(target);
    if (Keys().focus) {
        ClearFocus();
        if (Keys().focus)
            return 0;  // the old frame's handler chose a focus itself
        if (target && !FrameIsValid(targetId))
            return 0;
    }
    if (!target)
        return 0;
    Keys().focus = target;
    FrameSetState(target, FRAME_STATE_FOCUS, 0, 0);
    return FrameMsgSend(target, FRAME_MSG_FOCUS, 1, 0);
}

// Releases the frame's presses on its behalf ({key, 0, 0}); stops when the frame goes (its
// destruction releases the rest).
void ReleasePresses(CFrame* f) {
    FrameId id = FrameIdOf(f);
    // The head is read anew each turn because the handler may add or free nodes. The key's entry
    // stays in the pressed table, so a key still held is not taken for a new press, and its later
    // release finds no node here and sends no second KEY_UP.
    while (KeyRegNode* node = f->key.m_dispatchList.Head()) {
        ASSERTMSG(node->frame == f, "node->frame == frame");
        u32 key = node->key;
        // Freed before the send, with the key copied out, so that a handler that comes back here
        // cannot release the same press twice.
        FreeNode(node);
        FrameKeyMsg msg{key, 0, 0};
        FrameMsgSend(f, FRAME_MSG_KEY_UP, (uintptr_t)&msg, 0);
        if (!FrameIsValid(id))
            return;
    }
}

void Send(CFrame* f, u32 msgId, const void* record) {
    FrameMsgSend(f, msgId, (uintptr_t)record, 0);
}

// The focus frame when it may receive keyboard input, else null.
CFrame* EligibleFocus() {
    return Keys().focus && IsEligible(Keys().focus) ? Keys().focus : nullptr;
}

}  // namespace

// ---- Frame life -----------------------------------------------------------------------------

bool FrameIsVisibleFrame(const CFrame* f) {
    // Hiding passes down through every parent, popups and overlays included. A null frame counts
    // as visible, so callers test for null themselves.
    for (; f; f = f->rel.m_parent) {
        if (f->state & FRAME_STATE_HIDING_BITS)
            return false;
    }
    return true;
}

bool FrameIsEnabledFrame(const CFrame* f) {
    for (; f; f = f->rel.m_parent) {
        if (f->state & FRAME_STATE_DISABLED)
            return false;
        // The walk stops after testing the popup or overlay itself: its own disabled bit counts,
        // but a disabled parent does not disable it.
        if (f->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return true;
}

// The search starts at the parent, so a frame is not its own ancestor; IsEligible compares with
// the top frame separately for that reason.
bool FrameIsAncestorFrame(const CFrame* ancestor, const CFrame* f) {
    for (f = f ? f->rel.m_parent : nullptr; f; f = f->rel.m_parent) {
        if (f == ancestor)
            return true;
    }
    return false;
}

void FrameKeyOnCreate(CFrame* f) {
    if (!(f->style & FRAME_STYLE_MODAL))
        return;
    // modalStack and savedFocus run in parallel: the same index holds a modal frame and the focus
    // from when it was created. If A has the focus when M opens, they gain M and A. Both are
    // filled before ClearFocus sends a message, so a handler finds them matched.
    Keys().modalStack.Add(f);
    Keys().savedFocus.Add(Keys().focus);
    f->key.m_modal = true;
    ClearFocus();
}

void FrameKeyOnState(CFrame* f, u32 newState, u32 changed) {
    // Hiding any ancestor also hides the focus frame, so the test is on the focus frame rather
    // than on f.
    if (FrameStateVisibilityChanged(newState, changed) && Keys().focus && !FrameIsVisibleFrame(Keys().focus))
        ClearFocus();
    // The frame gets its KEY_UP messages now, as it would otherwise keep keys down while disabled.
    // The focus is not taken away.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        ReleasePresses(f);
}

void FrameKeyRelease(CFrame* f) {
    if (f->key.m_modal) {
        f->key.m_modal = false;
        u32 index = (u32)-1;
        // Searched from the top rather than popped, because modal frames may close in another
        // order than they opened.
        for (u32 i = Keys().modalStack.Count(); i-- > 0;) {
            if (Keys().modalStack[i] == f) {
                index = i;
                break;
            }
        }
        ASSERTMSG(index != (u32)-1, "index != (unsigned)-1");
        CFrame* saved = Keys().savedFocus[index];
        // Out of both arrays before any handler runs, so that a modal frame opened or closed
        // by the focus messages finds them consistent.
        Keys().modalStack.Remove(index);
        Keys().savedFocus.Remove(index);
        SetFocus(saved);
    }
    if (Keys().focus == f)
        ClearFocus();
    // Modal frames still open may have saved this frame. With null in its place, closing them
    // clears the focus instead of using a destroyed frame.
    for (CFrame*& saved : Keys().savedFocus) {
        if (saved == f)
            saved = nullptr;
    }
    // Takes the character hook along with the hotkeys, since both kinds are linked here. Done
    // before the presses are released, so keys pressed by those handlers find no registration of
    // this frame.
    while (KeyRegNode* node = f->key.m_registerList.Head())
        FreeNode(node);
    ReleasePresses(f);
    // Nothing below may reach the frame again: its messages reach no procedure any more.
    if (Keys().focus == f)
        Keys().focus = nullptr;
}

// Runs after FrameKeyRelease and checks that it left nothing behind: a focus or node that still
// named the frame would dangle.
void FrameKeyDestroyPart(CFrame* f) {
    ASSERTMSG(f != Keys().focus, "Frame::FromKey(this)!= s_focus");
    ASSERTMSG(!f->key.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERTMSG(!f->key.m_registerList.Head(), "!m_registerList.Head()");
    if (!FrameLiveCount()) {
        // With the last frame every registration went: the key entries and arrays go too.
        Keys().registrations.DeleteAll();
        Keys().modalStack.Clear();
        Keys().savedFocus.Clear();
    }
}

// Registrations are not tested, because their entries stay in the table after the last hotkey is
// removed.
bool FrameKeyIsIdle() {
    return !Keys().focus && Keys().pressed.Empty() && Keys().charHooks.Empty() && !Keys().modalStack.Count();
}

// ---- Routing --------------------------------------------------------------------------------

void FrameKeyPress(u32 key, u32 repeat, u32 modifiers) {
    // A press taken by the mouse part is not entered in the pressed table, so its release finds no
    // entry and is dropped as well.
    if (FrameMouseOnEscape(key))
        return;
    FrameKeyEntry* pressed = nullptr;
    if (!repeat) {
        // The key is already down, so a second press without a repeat count is ignored; it would
        // add a second node and a second KEY_UP.
        if (Keys().pressed.FindU32(key))
            return;
        pressed = FindOrAdd(Keys().pressed, key);
    }
    // The eligible focus frame is the starting choice with flags 0, and hotkeys have to beat it
    // through Prefer.
    Target target{EligibleFocus(), 0};
    u32 delivered = key;
    Target reg = BestRegistration(key, modifiers, key);
    if (reg.frame && Prefer(key, reg, target))
        target = reg;
    // The remapped code is tried second and must beat the physical one. Only then is it delivered:
    // with key 5 mapped to 60, a hotkey on 60 gets 60, while the focus frame gets 5.
    if (key < KEY_REMAP_COUNT && Keys().remapTable.keys[key] != key) {
        u32 remapped = Keys().remapTable.keys[key];
        reg = BestRegistration(remapped, modifiers, key);
        if (reg.frame && Prefer(key, reg, target)) {
            target = reg;
            delivered = remapped;
        }
    }
    // The entry made above stays without nodes, so the key counts as held until its release even
    // though no frame took it.
    if (!target.frame)
        return;
    // Repeats go to the focus frame freely, but to another frame only if its hotkey asked for
    // them.
    if (repeat && target.frame != Keys().focus && !(target.flags & HOTKEY_FLAG_REPEAT))
        return;
    // Records who got the press and under which code, so that KEY_UP goes to the same frame with
    // the same code after the focus or the remap table changes. This comes before the send, as the
    // handler may release the key and delete the entry.
    if (pressed) {
        KeyRegNode* node = new KeyRegNode{delivered, target.flags, target.frame, {}, {}};
        pressed->nodes.LinkTail(node);
        target.frame->key.m_dispatchList.LinkTail(node);
    }
    FrameKeyMsg msg{delivered, repeat, modifiers};
    Send(target.frame, FRAME_MSG_KEY_DOWN, &msg);
}

void FrameKeyLift(u32 key, u32 repeat, u32 modifiers) {
    FrameKeyEntry* e = Keys().pressed.FindU32(key);
    if (!e)
        return;
    // Out of the table first: a handler may press the key again.
    Keys().pressed.Unlink(e);
    // A handler may destroy other frames that hold this key. Their nodes leave the list through
    // FreeNode, so reading the head each turn stays valid. The entry is deleted only once the list
    // is empty.
    while (KeyRegNode* node = e->nodes.Head()) {
        CFrame* f = node->frame;
        u32 delivered = node->key;
        FreeNode(node);
        FrameKeyMsg msg{delivered, repeat, modifiers};
        Send(f, FRAME_MSG_KEY_UP, &msg);
    }
    delete e;
}

namespace {

void OnChar(const EvtKey& evt) {
    Target hook{nullptr, 0};
    for (KeyRegNode* n = Keys().charHooks.Head(); n; n = Keys().charHooks.Next(n)) {
        ASSERTMSG(n->key == CHAR_HOOK_KEY, "regNode->key == (unsigned)-1");
        Target cand{n->frame, n->flags};
        // The hook key lies outside the F-key range, so priority, focus and draw order decide
        // between hooks. Modifiers are not matched.
        if (Prefer(CHAR_HOOK_KEY, cand, hook))
            hook = cand;
    }
    FrameKeyMsg msg{evt.key & 0xFFFF, evt.repeat, evt.modifiers};
    if (hook.frame) {
        // A hook takes the character even when it does not want it: a repeat without
        // HOTKEY_FLAG_REPEAT is dropped and does not pass to the focus frame.
        if (!evt.repeat || (hook.flags & HOTKEY_FLAG_REPEAT))
            Send(hook.frame, FRAME_MSG_CHAR, &msg);
        return;
    }
    // Characters of keys pressed before the focus arrived are not delivered.
    if (CFrame* f = EligibleFocus(); f && !f->key.m_dispatchList.Empty())
        Send(f, FRAME_MSG_CHAR, &msg);
}

// Copies the word out, so the payload needs no alignment. The caller checks first that the word
// lies inside the payload.
u32 Word(const void* payload, u32 index) {
    u32 w;
    memcpy(&w, static_cast<const u8*>(payload) + 4 * index, 4);
    return w;
}

// An input-method event too short for what it says it carries is dropped.
bool Refuse(u32 id, u32 bytes) {
    LOG_AT(1, "Frame: input-method event %u of %u bytes ignored: shorter than its contents", id, bytes);
    return false;
}

// Checks the size of an input-method event's head and of the block whose size word it carries.
bool ImeFits(u32 id, const void* payload, u32 bytes, u32 headWords, u32 sizeWord) {
    if (!payload || bytes < 4 * headWords)
        return Refuse(id, bytes);
    // Added in 64 bits because the size comes from the event: 32 + 0xFFFFFFF0 would wrap to 16 in
    // 32 bits and pass.
    if ((u64)4 * headWords + Word(payload, sizeWord) > bytes)
        return Refuse(id, bytes);
    return true;
}

void OnIme(u32 id, const void* payload, u32 bytes) {
    const u8* data = static_cast<const u8*>(payload);
    if (id == EVENT_IME_STATUS) {
        if (bytes < sizeof(EvtImeStatus)) {
            Refuse(id, bytes);
            return;
        }
        // Stored before the focus is looked at, so FrameKeyGetImeLanguage is current even when no
        // frame can take the message.
        Keys().imeLanguage = Word(payload, 2);
        u32 record[2] = {Word(payload, 1), Word(payload, 2)};
        if (CFrame* f = EligibleFocus())
            Send(f, FRAME_MSG_IME_STATUS, record);
        return;
    }
    CFrame* f = EligibleFocus();
    if (!f)
        return;
    switch (id) {
        case EVENT_IME_CANDIDATES_CHANGE:
        case EVENT_IME_CANDIDATES_OPEN: {
            if (!ImeFits(id, payload, bytes, 8, 7))
                return;
            FrameImeCandidatesMsg record;
            memcpy(record.words, data, sizeof(record.words));
            // Points into the event's payload just past the eight head words; the bytes are not
            // copied.
            record.data = data + 32;
            Send(f,
                 id == EVENT_IME_CANDIDATES_CHANGE ? FRAME_MSG_IME_CANDIDATES_CHANGE : FRAME_MSG_IME_CANDIDATES_OPEN,
                 &record);
            return;
        }
        case EVENT_IME_CANDIDATES_CLOSE:
            FrameMsgSend(f, FRAME_MSG_IME_CANDIDATES_CLOSE, 0, 0);
            return;
        case EVENT_IME_READING: {
            if (!ImeFits(id, payload, bytes, 4, 3))
                return;
            // A reading whose word 1 is zero is passed on as the end of the reading.
            if (!Word(payload, 1)) {
                FrameMsgSend(f, FRAME_MSG_IME_READING_END, 0, 0);
                return;
            }
            FrameImeReadingMsg record;
            memcpy(record.words, data, sizeof(record.words));
            record.data = data + 16;
            Send(f, FRAME_MSG_IME_READING, &record);
            return;
        }
        case EVENT_IME_READING_END:
            FrameMsgSend(f, FRAME_MSG_IME_READING_END, 0, 0);
            return;
        case EVENT_IME_SELECTION: {
            if (!payload || bytes < 12) {
                Refuse(id, bytes);
                return;
            }
            u32 record[3] = {Word(payload, 0), Word(payload, 1), Word(payload, 2)};
            Send(f, FRAME_MSG_IME_SELECTION, record);
            return;
        }
        case EVENT_IME_COMPOSITION_UPDATE: {
            if (!ImeFits(id, payload, bytes, 9, 8))
                return;
            // Word 5 counts the clauses after the text, 12 bytes each.
            u32 clauses = Word(payload, 5), textBytes = Word(payload, 6);
            // Text and clauses must both fit after the 36-byte head: 10 bytes of text and 2
            // clauses need 36 + 10 + 24 = 70 bytes and give length 5 with clauses at offset 46. An
            // odd byte count cannot be whole char16_t units.
            if ((u64)36 + textBytes + (u64)12 * clauses > bytes || (textBytes & 1)) {
                Refuse(id, bytes);
                return;
            }
            FrameImeCompositionMsg record;
            memcpy(record.words, data, sizeof(record.words));
            record.text = reinterpret_cast<const char16_t*>(data + 36);
            record.length = textBytes / 2;
            record.clauses = clauses ? data + 36 + textBytes : nullptr;
            record.clauseCount = clauses;
            Send(f, FRAME_MSG_IME_COMPOSITION_UPDATE, &record);
            return;
        }
        default:
            return;
    }
}

}  // namespace

void FrameKeyOnEvent(const EvtHeader* hdr, const void* payload) {
    const u32 id = hdr->id;
    if (id == EVENT_KEY_DOWN || id == EVENT_KEY_UP || id == EVENT_CHAR || id == EVENT_IME_CHAR) {
        if (!payload || hdr->bytes < sizeof(EvtKey)) {
            LOG_AT(1, "Frame: key event %u of %u bytes ignored", id, hdr->bytes);
            return;
        }
        EvtKey evt;
        memcpy(&evt, payload, sizeof(evt));
        if (id == EVENT_KEY_DOWN)
            FrameKeyPress(evt.key, evt.repeat, evt.modifiers);
        else if (id == EVENT_KEY_UP)
            FrameKeyLift(evt.key, evt.repeat, evt.modifiers);
        else if (id == EVENT_CHAR)
            OnChar(evt);
        else if (CFrame* f = EligibleFocus()) {
            // Input-method characters go straight to the focus frame: neither the hooks nor the
            // held-key test of OnChar applies.
            FrameKeyMsg msg{evt.key & 0xFFFF, evt.repeat, evt.modifiers};
            Send(f, FRAME_MSG_CHAR, &msg);
        }
        return;
    }
    if (id >= EVENT_IME_CANDIDATES_CHANGE && id <= EVENT_IME_COMPOSITION_UPDATE)
        OnIme(id, payload, hdr->bytes);
}

u32 FrameKeyGetImeLanguage() {
    return Keys().imeLanguage;
}

// ---- Public calls ----------------------------------------------------------------------------

namespace {

CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

void RemoveCharHook(CFrame* f) {
    for (KeyRegNode* n = f->key.m_registerList.Head(); n; n = f->key.m_registerList.Next(n)) {
        // The flag is tested too, so a hotkey on the same number stays. One removal is enough,
        // since FrameSetCharHook removes the old hook before it adds another.
        if (n->key == CHAR_HOOK_KEY && !(n->flags & HOTKEY_FLAG_HOTKEY)) {
            FreeNode(n);
            return;
        }
    }
}

}  // namespace

i32 FrameSetFocus(FrameId frameId) {
    return SetFocus(frameId ? FrameFromId(frameId) : nullptr);
}

FrameId FrameGetFocus() {
    return FrameIdOf(Keys().focus);
}

void FrameAddHotkey(FrameId frameId, u32 key, u32 flags) {
    CFrame* f = Checked(frameId);
    FrameKeyEntry* e = FindOrAdd(Keys().registrations, key);
    const u32 full = flags | HOTKEY_FLAG_HOTKEY;
    for (KeyRegNode* n = f->key.m_registerList.Head(); n; n = f->key.m_registerList.Next(n)) {
        if (n->key != key || !(n->flags & HOTKEY_FLAG_HOTKEY))
            continue;
        // An identical hotkey, or one for any modifiers, already covers the new one. Other flags
        // passed with it are then ignored until the existing hotkey is removed.
        if (n->flags == full || (n->flags & HOTKEY_FLAG_ANY_MODIFIERS))
            return;
    }
    // The new hotkey covers the frame's narrower ones on this key, so they go. The entry e stays
    // valid, as FreeNode does not delete entries.
    if (flags & HOTKEY_FLAG_ANY_MODIFIERS) {
        for (KeyRegNode* n = f->key.m_registerList.Head(); n;) {
            KeyRegNode* next = f->key.m_registerList.Next(n);
            if (n->key == key && (n->flags & HOTKEY_FLAG_HOTKEY))
                FreeNode(n);
            n = next;
        }
    }
    KeyRegNode* node = new KeyRegNode{key, full, f, {}, {}};
    e->nodes.LinkTail(node);
    f->key.m_registerList.LinkTail(node);
}

void FrameRemoveHotkey(FrameId frameId, u32 key, u32 flags) {
    CFrame* f = Checked(frameId);
    for (KeyRegNode* n = f->key.m_registerList.Head(); n;) {
        KeyRegNode* next = f->key.m_registerList.Next(n);
        // The flags must match those given to FrameAddHotkey exactly: removing Ctrl leaves
        // Ctrl+Shift in place. A press already delivered is kept in another list and still gets
        // its KEY_UP.
        if (n->key == key && (n->flags & HOTKEY_FLAG_HOTKEY) && (n->flags & ~HOTKEY_FLAG_HOTKEY) == flags)
            FreeNode(n);
        n = next;
    }
}

void FrameClearHotkeys(FrameId frameId) {
    CFrame* f = Checked(frameId);
    // Empties the whole register list, so the frame's character hook goes too.
    while (KeyRegNode* node = f->key.m_registerList.Head())
        FreeNode(node);
}

void FrameSetCharHook(FrameId frameId, u32 flags) {
    CFrame* f = Checked(frameId);
    RemoveCharHook(f);
    // HOTKEY_FLAG_HOTKEY is masked out because RemoveCharHook finds the node by its absence.
    KeyRegNode* node = new KeyRegNode{CHAR_HOOK_KEY, flags & ~HOTKEY_FLAG_HOTKEY, f, {}, {}};
    Keys().charHooks.LinkTail(node);
    f->key.m_registerList.LinkTail(node);
}

void FrameClearCharHook(FrameId frameId) {
    RemoveCharHook(Checked(frameId));
}

void FrameSetKeyRemap(u32 count, const u32* table) {
    ASSERTMSG(count == KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    memcpy(Keys().remapTable.keys, table, sizeof(Keys().remapTable.keys));
    // Sent after the copy, so that handlers that read the table get the new codes.
    FrameMsgBroadcast(FRAME_MSG_KEY_REMAP, 0, 0);
}

void FrameGetKeyRemap(u32 count, u32* table) {
    ASSERTMSG(count == KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    memcpy(table, Keys().remapTable.keys, sizeof(Keys().remapTable.keys));
}

// The reverse of the remap table, one physical key per call. Start with *enumIndex at 0: if
// entries 10 and 20 both hold the key, the calls give 10, then 20, then false. On false both
// outputs are left as they were.
bool FrameEnumOsKeys(u32 key, u32* enumIndex, u32* osKey) {
    ASSERTMSG(enumIndex, "enumIndex");
    ASSERTMSG(osKey, "osKey");
    for (u32 i = *enumIndex; i < KEY_REMAP_COUNT; ++i) {
        if (Keys().remapTable.keys[i] == key) {
            *osKey = i;
            *enumIndex = i + 1;
            return true;
        }
    }
    return false;
}

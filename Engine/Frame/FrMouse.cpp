// Mouse routing: the frame under the cursor, the hover frame, the capture of a pressed button
// by the frame that received the press, the wheel, one drag-and-drop at a time, the closing of
// the open pop-up ("ephemeral") frame, and the switch between mouse and gamepad input.
//
// Handlers called while routing may destroy frames or change the hover, the drag or its
// target: frames are checked again by id after every message, press lists are walked through
// a temporary list, and a frame past its children in destruction is never made hover frame,
// drag source or non-client focus again.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

namespace {

constexpr u32 KEY_ESC = 9;
constexpr u32 KEY_FOR_BUTTON = 107;  // buttons 3 and 4 act as key codes 110 and 111
// Set when frames come, go or change visibility, and when a drag ends. It makes FrameMouseUpdate
// route the last move again, so the hover is right even if the cursor rests.
constexpr u32 FLAG_DIRTY = 0x1;
// Set in gamepad mode. It stops hover and move routing, but MoveLogic tests it after the drag
// branch, so a running drag still gets its messages.
constexpr u32 FLAG_SUSPENDED = 0x2;
constexpr u32 BUTTON_MASK = (1u << BUTTONS) - 1;

FrameMouseState& Mouse() {
    return FrameG().mouse;
}

// Shifting a u32 by 32 or more is undefined in C++, so a button number out of range gives an empty
// mask.
u32 Bit(u32 button) {
    return button < 32 ? 1u << button : 0;
}

// The callers have already turned away buttons from 3 up, so the default case stands for button 2.
u32 MaskOf(u32 button) {
    switch (button) {
        case 0:
            return MOUSE_FLAG_LEFT;
        case 1:
            return MOUSE_FLAG_MIDDLE;
        default:
            return MOUSE_FLAG_RIGHT;
    }
}

// A recorded stream can hold what live input never makes: a second press of a held button, a
// locked move with no button held. Such events are dropped, and said once.
void RefuseReplayed(const char* what) {
    if (Mouse().loggedReplay)
        return;
    Mouse().loggedReplay = true;
    LOG_AT(1, "Frame: mouse event ignored: %s (further ones are ignored silently)", what);
}

// Event coordinates are fractions of the root frame: 0.5 with a root width of 800 is 400.
FrameVec2 UiPoint(const EvtMouse& evt) {
    FrameGlobals& g = FrameG();
    return FrameVec2{evt.x * g.rootWidth, evt.y * g.rootHeight};
}

// Reads the frame's button state at this moment. A press message therefore includes its own
// button, which SendMouse records first, and a release message leaves it out unless another press
// of that button remains, as FreePress has run.
FrameMouseMsg MouseMsg(const CFrame* f, const EvtMouse& evt, u32 over) {
    FrameVec2 p = FrameMapToClient(f, UiPoint(evt));
    return FrameMouseMsg{evt.button, evt.flag & 1, p.x, p.y, over, f->mouse.m_buttonState, evt.modifiers};
}

// The topmost frame whose mouse flags hold every bit of mask and that claims the point; no
// frame below an open modal frame is hit.
CFrame* HitTest(const EvtMouse& evt, u32 mask, u32* result) {
    *result = 0;
    // Infinite or NaN coordinates name no point, so they hit nothing.
    if (std::isinf(evt.x) || std::isinf(evt.y) || std::isnan(evt.x) || std::isnan(evt.y))
        return nullptr;
    FrameVec2 point = UiPoint(evt);
    u32 count = 0;
    CFrame* const* order = FrameCacheGetFrames(&count);
    // Ids, not records: the hit-test messages may destroy frames.
    TArray<FrameId> ids;
    ids.SetAlloc(count, 0);
    for (u32 i = 0; i < count; ++i)
        ids.Add(FrameIdOf(order[i]));
    // Walked from the end, where the topmost frame is.
    for (u32 i = count; i-- > 0;) {
        FrameId id = ids[i];
        if (!FrameIsValid(id))
            continue;
        CFrame* f = FrameFromId(id);
        if ((f->mouse.m_flags & mask) == mask) {
            u32 r = FrameHitTest(id, point);
            // A frame destroyed by its own hit test is passed over, and since its style can't be
            // read any more, it doesn't stop the search either.
            if (!FrameIsValid(id))
                continue;
            if (r) {
                *result = r;
                return f;
            }
        }
        // Tested for frames that lack the mask as well, so a modal frame blocks what lies below it
        // even if it doesn't take this kind of input.
        if (f->style & FRAME_STYLE_MODAL)
            break;
    }
    return nullptr;
}

CFrame* Live(FrameId id) {
    return id && FrameIsValid(id) ? FrameFromId(id) : nullptr;
}

i32 SendMouse(CFrame* f, u32 msgId, const EvtMouse& evt, u32 over) {
    // The press is recorded before the message goes out. If the handler destroys or disables the
    // frame, FrameMouseRelease finds the node and undoes it. The node hangs in two lists: the
    // frame's own, and the global one that moves and releases go through.
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        MousePressNode* node = new MousePressNode{evt.button, f, {}, {}};
        f->mouse.m_dispatchList.LinkTail(node);
        Mouse().presses.LinkTail(node);
        f->mouse.m_buttonState |= Bit(evt.button);
    }
    FrameMouseMsg msg = MouseMsg(f, evt, over);
    FrameId id = FrameIdOf(f);
    i32 answer = FrameMsgSend(f, msgId, (uintptr_t)&msg, 0);
    // The id was taken before the send, as f may be gone by now; the notification goes out only
    // for a frame that is still alive.
    if (msgId == FRAME_MSG_MOUSE_DOWN && FrameIsValid(id))
        FrameMsgNotify(f, FRAME_NOTIFY_MOUSE_DOWN, (uintptr_t)&msg, 0);
    return answer;
}

// Takes back one recorded press. The global link may sit in presses or in the temporary list of
// OnUp; unlinking works for both. f must still be alive.
void FreePress(MousePressNode* node) {
    CFrame* f = node->frame;
    ASSERTMSG(f->mouse.m_buttonState & Bit(node->button), "m_buttonState & (1 << evt.button)");
    f->mouse.m_buttonState &= ~Bit(node->button);
    node->frameLink.Unlink();
    node->globalLink.Unlink();
    delete node;
    // Another press of the same button by this frame keeps its bit.
    for (MousePressNode* n = f->mouse.m_dispatchList.Head(); n; n = f->mouse.m_dispatchList.Next(n))
        f->mouse.m_buttonState |= Bit(n->button);
}

// ---- Hover and the non-client focus --------------------------------------------------------

bool CanHold(const CFrame* f) {
    return f && !f->tearingDown;
}

// Changes the hover frame and tells both sides. next must differ from the present one, null
// included, hence the tests at the callers. The hover is cleared before the old frame hears of it,
// so a handler that picks a hover frame itself is noticed and its choice stands.
void SetHover(CFrame* next) {
    ASSERTMSG(next != Mouse().focus, "currFocus[0] != nextFocus");
    FrameId nextId = FrameIdOf(next);
    CFrame* old = Mouse().focus;
    FrameId oldId = FrameIdOf(old);
    Mouse().focus = nullptr;
    if (old) {
        FrameSetState(old, 0, FRAME_STATE_MOUSE_FOCUS, 0);
        FrameMsgSend(old, FRAME_MSG_MOUSE_FOCUS, 0, 0);
        if (Mouse().focus)
            return;  // its handler chose a hover frame itself
    }
    // The old frame's handler may have destroyed next, so the id taken at the start is tested
    // before next is read.
    if (next && FrameIsValid(nextId) && CanHold(next)) {
        Mouse().focus = next;
        FrameSetState(next, FRAME_STATE_MOUSE_FOCUS, 0, 0);
        FrameMsgSend(next, FRAME_MSG_MOUSE_FOCUS, 1, 0);
    }
    // Reads the hover again, because the handler just called may have changed it. The pair is new,
    // old, with 0 for an old frame that is gone.
    FrameId ids[2] = {FrameIdOf(Mouse().focus), FrameIsValid(oldId) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, (uintptr_t)ids, 0);
    FrameCursorSetHoverFrame(Mouse().focus);
}

void ChangeHover(CFrame* next) {
    if (next != Mouse().focus)
        SetHover(next);
}

// A frame in destruction is refused before anything changes, so the present holder keeps its
// focus.
void SetNonclientFocus(CFrame* f) {
    if (f == Mouse().nonclientFocus || (f && !CanHold(f)))
        return;
    CFrame* old = Mouse().nonclientFocus;
    Mouse().nonclientFocus = nullptr;
    if (old)
        FrameNonclientReleaseFocus(old);
    if (f && !Mouse().nonclientFocus) {
        Mouse().nonclientFocus = f;
        FrameNonclientSetFocus(f);
    }
}

// ---- Drag and drop ---------------------------------------------------------------------------

FrameDragMsg DragMsg(const CFrame* f, const EvtMouse& evt, uintptr_t accepted) {
    FrameVec2 p = FrameMapToClient(f, UiPoint(evt));
    return FrameDragMsg{p.x, p.y, Mouse().dragType, Mouse().dragData, accepted, evt.modifiers, evt.flag & 1};
}

void SetDragTarget(CFrame* t) {
    FrameId tId = FrameIdOf(t);
    CFrame* old = Mouse().dragTarget;
    Mouse().dragTarget = nullptr;
    if (old) {
        FrameSetState(old, 0, FRAME_STATE_DRAG_TARGET, 0);
        FrameMsgSend(old, FRAME_MSG_DRAG, 0, 0);
        if (Mouse().dragTarget)
            return;
    }
    // Besides t, the drag itself is checked, since the old target's handler may have ended it.
    if (t && FrameIsValid(tId) && CanHold(t) && Mouse().dragSource) {
        Mouse().dragTarget = t;
        FrameSetState(t, FRAME_STATE_DRAG_TARGET, 0, 0);
        FrameMsgSend(t, FRAME_MSG_DRAG, 1, 0);
    }
}

// Ends the running drag with the accept word as it stands. The drag's state is let go before
// any handler runs, so that a handler may begin the next drag.
void EndDrag(const EvtMouse& evt) {
    CFrame* source = Mouse().dragSource;
    if (!source)
        return;
    CFrame* target = Mouse().dragTarget;
    FrameId targetId = FrameIdOf(target);
    void* owned = Mouse().dragOwned;
    // Built before the state is cleared, because it takes the type and data pointer from there.
    FrameDragMsg msg = DragMsg(source, evt, Mouse().accept);
    Mouse().dragSource = nullptr;
    Mouse().dragTarget = nullptr;
    Mouse().dragOwned = nullptr;
    Mouse().dragData = nullptr;
    Mouse().flags |= FLAG_DIRTY;
    FrameMsgSend(source, FRAME_MSG_DRAG_END, (uintptr_t)&msg, 0);
    // Freed only after DRAG_END, as the message may point into this block.
    MemFree(owned);
    FrameCursorEndDrag();
    // If a handler began a new drag with the same frame as target, its target state belongs to
    // that drag and is left alone.
    if (target && FrameIsValid(targetId) && target != Mouse().dragTarget) {
        FrameSetState(target, 0, FRAME_STATE_DRAG_TARGET, 0);
        FrameMsgSend(target, FRAME_MSG_DRAG, 0, 0);
    }
}

void CancelDrag() {
    // Cleared first, so DRAG_END reports that nothing was accepted.
    Mouse().accept = 0;
    EndDrag(Mouse().lastMove);
}

// On each press and release while a drag runs: true when the drop happened.
bool DropCheck(const EvtMouse& evt) {
    // Without bit 0 the drag drops once its button is up; with it, once the button is held. A
    // plain drag with button 0 goes on while held is 1 and drops at the release that makes it 0.
    bool held = (evt.held & Bit(Mouse().dragButton)) != 0;
    bool drop = (Mouse().dragFlags & 1) ? held : !held;
    if (!drop)
        return false;
    // The target is asked again at the drop point, so an answer from an earlier move doesn't
    // count. DROP is sent only if it accepts and the handler has left the drag running.
    Mouse().accept = 0;
    if (Mouse().dragTarget) {
        FrameDragMsg msg = DragMsg(Mouse().dragTarget, evt, (uintptr_t)&Mouse().accept);
        FrameMsgSend(Mouse().dragTarget, FRAME_MSG_DRAG_OVER, (uintptr_t)&msg, 0);
    }
    if (Mouse().accept && Mouse().dragTarget && Mouse().dragSource) {
        FrameDragMsg msg = DragMsg(Mouse().dragTarget, evt, (uintptr_t)&Mouse().accept);
        FrameMsgSend(Mouse().dragTarget, FRAME_MSG_DROP, (uintptr_t)&msg, 0);
    }
    EndDrag(evt);
    return true;
}

// ---- Moves ---------------------------------------------------------------------------------

// The frames holding the press of a button that the mask holds, each once.
void HoldersOf(u32 heldMask, TArray<FrameId>* out) {
    for (MousePressNode* n = Mouse().presses.Head(); n; n = Mouse().presses.Next(n)) {
        if (!(heldMask & Bit(n->button)))
            continue;
        FrameId id = FrameIdOf(n->frame);
        bool seen = false;
        // A frame that holds two buttons has two nodes but must get one message per move.
        for (FrameId x : *out)
            seen = seen || x == id;
        if (!seen)
            out->Add(id);
    }
}

// Routes a move, real or repeated. During a drag just the drag's frames hear of it; with a button
// held the move goes to the frames that received the presses; otherwise it sets the hover. DIRTY
// is cleared first, so a change made by a handler on the way asks for another pass.
void MoveLogic(const EvtMouse& evt) {
    Mouse().flags &= ~FLAG_DIRTY;
    u32 r = 0;
    if (Mouse().dragSource) {
        CFrame* t = HitTest(evt, MOUSE_FLAG_DROP, &r);
        FrameTipSetActive(t);
        if (t && (!FrameIsEnabledFrame(t) || !FrameIsValid(FrameIdOf(t))))
            t = nullptr;
        if (t != Mouse().dragTarget)
            SetDragTarget(t);
        // Acceptance lasts for one move: the target has to write the word again, or the source is
        // told 0.
        Mouse().accept = 0;
        if (Mouse().dragTarget) {
            FrameDragMsg msg = DragMsg(Mouse().dragTarget, evt, (uintptr_t)&Mouse().accept);
            FrameMsgSend(Mouse().dragTarget, FRAME_MSG_DRAG_OVER, (uintptr_t)&msg, 0);
        }
        // The target's handler may have ended the drag, so the source is read again.
        if (Mouse().dragSource) {
            FrameDragMsg msg = DragMsg(Mouse().dragSource, evt, Mouse().accept);
            FrameMsgSend(Mouse().dragSource, FRAME_MSG_DRAG_MOVE, (uintptr_t)&msg, 0);
        }
        return;
    }
    if (Mouse().flags & FLAG_SUSPENDED)
        return;
    CFrame* f = HitTest(evt, MOUSE_FLAG_HOVER, &r);
    FrameId fId = FrameIdOf(f);
    FrameTipSetActive(f);
    if (f && (!FrameIsValid(fId) || !FrameIsEnabledFrame(f))) {
        f = nullptr;
        fId = 0;
    }
    // The holders get the move wherever the cursor is, and the message says whether it is over
    // them. The hover doesn't change here.
    if (evt.held & BUTTON_MASK) {
        TArray<FrameId> holders;
        HoldersOf(evt.held, &holders);
        for (FrameId id : holders) {
            if (CFrame* h = Live(id))
                SendMouse(h, FRAME_MSG_MOUSE_MOVE, evt, id == fId ? 1 : 0);
        }
    } else {
        SetNonclientFocus(Live(fId));
        // Outside the client area a frame gets the non-client focus but not the hover. The id is
        // resolved again because the focus change can run handlers.
        CFrame* next = r == FRAME_HIT_CLIENT ? Live(fId) : nullptr;
        ChangeHover(next);
        if (Mouse().focus)
            SendMouse(Mouse().focus, FRAME_MSG_MOUSE_MOVE, evt, 1);
    }
    // The hit result describes the frame under the cursor, so a focus frame that isn't the one hit
    // gets 0.
    if (Mouse().nonclientFocus)
        FrameNonclientOnMouseMove(Mouse().nonclientFocus, evt, Mouse().nonclientFocus == Live(fId) ? r : 0);
}

// ---- Events --------------------------------------------------------------------------------

void OnDown(const EvtMouse& evt) {
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    const u32 button = evt.button;
    if (button >= BUTTONS) {
        LOG_AT(1, "Frame: press of mouse button %u ignored", button);
        return;
    }
    if (button >= 3) {
        FrameKeyPress(KEY_FOR_BUTTON + button, 0, evt.modifiers);
        return;
    }
    for (MousePressNode* n = Mouse().presses.Head(); n; n = Mouse().presses.Next(n)) {
        if (n->button == button) {
            RefuseReplayed("a second press of a held button");
            return;
        }
    }
    // A press that ends a drag is used up by the drop and isn't sent on as a press.
    if (Mouse().dragSource && DropCheck(evt))
        return;
    u32 r = 0;
    CFrame* f = HitTest(evt, MaskOf(button), &r);
    FrameId fId = FrameIdOf(f);
    if (r && f)
        FrameActivate(fId);
    if (Mouse().ephemeral) {
        CFrame* e = Mouse().ephemeral;
        CFrame* hit = Live(fId);
        // A press on the pop-up, on something inside it or on its parent leaves it open. Any other
        // press closes it and still goes on to the frame it hit.
        bool inside = hit && (hit == e || FrameIsAncestorFrame(e, hit) || hit == e->rel.m_parent);
        if (!inside && !e->tearingDown)
            FrameDestroyFrame(e);
    }
    f = Live(fId);
    // Only the first button down moves the focus. A second one finds another bit in held and goes
    // to the frame that already has the hover, so one frame keeps both.
    if (evt.held == Bit(button)) {
        if (f && !FrameIsEnabledFrame(f))
            f = nullptr;
        FrameId keep = FrameIdOf(f);
        SetNonclientFocus(f);
        f = Live(keep);
        ChangeHover(r == FRAME_HIT_CLIENT ? f : nullptr);
    }
    if (Mouse().focus)
        SendMouse(Mouse().focus, FRAME_MSG_MOUSE_DOWN, evt, 1);
    if (Mouse().nonclientFocus)
        FrameNonclientOnMouseDown(Mouse().nonclientFocus, evt, r);
}

void OnUp(const EvtMouse& evt) {
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    Mouse().accept = 0;
    const u32 button = evt.button;
    if (button >= BUTTONS) {
        LOG_AT(1, "Frame: release of mouse button %u ignored", button);
        return;
    }
    if (button >= 3) {
        FrameKeyLift(KEY_FOR_BUTTON + button, 0, evt.modifiers);
        return;
    }
    // Unlike a press, a release that drops is still delivered below, so the frame that got the
    // press also gets its release.
    if (Mouse().dragSource)
        DropCheck(evt);
    u32 r = 0;
    CFrame* f = HitTest(evt, MaskOf(button), &r);
    FrameId fId = FrameIdOf(f);
    if (Mouse().nonclientFocus)
        FrameNonclientOnMouseUp(Mouse().nonclientFocus, evt, Mouse().nonclientFocus == Live(fId) ? r : 0);
    // The presses of this button are moved aside first, so handlers can change the global list
    // freely. Should one destroy a frame waiting here, FrameMouseRelease frees its node through
    // the frame's own list, which takes it out of pending too.
    TList<MousePressNode> pending(LINK_OFFSET(MousePressNode, globalLink));
    for (MousePressNode* n = Mouse().presses.Head(); n;) {
        MousePressNode* next = Mouse().presses.Next(n);
        if (n->button == button) {
            n->globalLink.Unlink();
            pending.LinkTail(n);
        }
        n = next;
    }
    while (MousePressNode* node = pending.Head()) {
        CFrame* h = node->frame;
        // Freed before the message, because the handler may destroy the frame, and h must be alive
        // while its press is taken back.
        FreePress(node);
        SendMouse(h, FRAME_MSG_MOUSE_UP, evt, FrameIdOf(h) == fId ? 1 : 0);
    }
}

void OnLocked(const EvtMouse& evt) {
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    if (!(evt.held & BUTTON_MASK)) {
        RefuseReplayed("a locked move with no button held");
        return;
    }
    FrameGlobals& g = FrameG();
    TArray<FrameId> holders;
    HoldersOf(evt.held, &holders);
    for (FrameId id : holders) {
        CFrame* h = Live(id);
        if (!h)
            continue;
        // The values are scaled to the root's size but not mapped into the frame's client area, as
        // MouseMsg would do.
        FrameMouseMsg msg{evt.button, evt.flag & 1,    evt.x * g.rootWidth, evt.y * g.rootHeight, 0,
                          h->mouse.m_buttonState, evt.modifiers};
        FrameMsgSend(h, FRAME_MSG_MOUSE_MOVE_LOCKED, (uintptr_t)&msg, 0);
    }
}

void OnWheel(const EvtMouse& evt) {
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    u32 r = 0;
    CFrame* f = HitTest(evt, MOUSE_FLAG_WHEEL, &r);
    // The wheel goes to the frame hit, whoever holds a press. If that frame is disabled the event
    // is dropped, not offered to a frame below.
    if (f && FrameIsEnabledFrame(f))
        SendMouse(f, FRAME_MSG_MOUSE_WHEEL, evt, 1);
}

}  // namespace

// ---- Frame life ------------------------------------------------------------------------------

void FrameMouseOnCreate(CFrame* f) {
    // A new frame may lie under a resting cursor, so the hover has to be worked out again.
    Mouse().flags |= FLAG_DIRTY;
    if (!(f->style & FRAME_STYLE_EPHEMERAL))
        return;
    CFrame* open = Mouse().ephemeral;
    // A pop-up inside the open one takes its place as the current one and leaves it open; one
    // elsewhere closes it. The pointer is cleared first, so FrameMouseDestroyPart doesn't look for
    // a successor.
    if (open && open != f && !FrameIsAncestorFrame(open, f)) {
        Mouse().ephemeral = nullptr;
        if (!open->tearingDown)
            FrameDestroyFrame(open);
    }
    Mouse().ephemeral = f;
}

void FrameMouseOnState(CFrame* f, u32 newState, u32 changed) {
    if (FrameStateVisibilityChanged(newState, changed))
        Mouse().flags |= FLAG_DIRTY;
    // A frame that becomes disabled gives up its presses, drag, hover and focus at once.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        FrameMouseRelease(f);
}

// Makes the frame let go of whatever it holds of the mouse, with the same messages as if it had
// ended normally. Any of the handlers may destroy the frame, hence the test of the id after the
// steps. It must have run before FrameMouseDestroyPart, which asserts that nothing is left.
void FrameMouseRelease(CFrame* f) {
    FrameId id = FrameIdOf(f);
    // Takes the head each time instead of walking the list, since a handler may add or remove
    // presses.
    while (MousePressNode* node = f->mouse.m_dispatchList.Head()) {
        EvtMouse evt = Mouse().lastMove;
        evt.button = node->button;
        FreePress(node);
        FrameMouseMsg msg = MouseMsg(f, evt, 0);
        FrameMsgSend(f, FRAME_MSG_MOUSE_UP, (uintptr_t)&msg, 0);
        if (!FrameIsValid(id))
            return;
    }
    if (f == Mouse().dragSource) {
        CancelDrag();
        if (!FrameIsValid(id))
            return;
    }
    if (f == Mouse().dragTarget) {
        // Only the target is dropped; the drag goes on and can find another one at the next move.
        Mouse().dragTarget = nullptr;
        FrameSetState(f, 0, FRAME_STATE_DRAG_TARGET, 0);
        FrameMsgSend(f, FRAME_MSG_DRAG, 0, 0);
        if (!FrameIsValid(id))
            return;
    }
    if (f == Mouse().focus) {
        SetHover(nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (f == Mouse().nonclientFocus) {
        Mouse().nonclientFocus = nullptr;
        FrameNonclientReleaseFocus(f);
    }
}

void FrameMouseDestroyPart(CFrame* f) {
    if (f == Mouse().ephemeral) {
        // The nearest ephemeral ancestor not in destruction becomes current again. When a submenu
        // inside a menu closes, the menu is thus the next one to be closed; without such an
        // ancestor there is none.
        CFrame* a = f->rel.m_parent;
        while (a && (!(a->style & FRAME_STYLE_EPHEMERAL) || a->tearingDown))
            a = a->rel.m_parent;
        Mouse().ephemeral = a;
    }
    const FrameMouseState& m = Mouse();
    ASSERTMSG(f != m.dragSource && f != m.dragTarget && f != m.focus && f != m.nonclientFocus,
              "frame still referenced by the mouse part");
    ASSERTMSG(!f->mouse.m_buttonState, "!m_buttonState");
    ASSERTMSG(!f->mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
    Mouse().flags |= FLAG_DIRTY;
}

bool FrameMouseOnEscape(u32 key) {
    if (key != KEY_ESC)
        return false;
    // One key press undoes one thing: a running drag first, then the open pop-up. true means the
    // key has been used.
    if (Mouse().dragSource) {
        CancelDrag();
        return true;
    }
    if (CFrame* e = Mouse().ephemeral; e && !e->tearingDown) {
        FrameDestroyFrame(e);
        return true;
    }
    return false;
}

bool FrameMouseInGamepadMode() {
    return Mouse().mode == FRAME_INPUT_GAMEPAD;
}

bool FrameMouseIsIdle() {
    const FrameMouseState& m = Mouse();
    return !m.focus && !m.nonclientFocus && !m.ephemeral && !m.dragSource && !m.dragTarget &&
           m.presses.Empty();
}

// The list is handed out by address, so the view follows later presses, while its frame pointers
// are those of the moment.
FrameMouseView FrameMouseGetView() {
    FrameMouseState& m = Mouse();
    return FrameMouseView{m.focus, m.nonclientFocus, m.ephemeral, m.dragSource, m.dragTarget, &m.presses};
}

void FrameMouseOnEvent(const EvtHeader* hdr, const void* payload) {
    const u32 id = hdr->id;
    // Handled before the size check, as leaving needs no payload.
    if (id == EVENT_MOUSE_LEAVE) {
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        if (Mouse().focus)
            SetHover(nullptr);
        return;
    }
    if (!payload || hdr->bytes < sizeof(EvtMouse)) {
        LOG_AT(1, "Frame: mouse event %u of %u bytes ignored", id, hdr->bytes);
        return;
    }
    EvtMouse evt;
    // Copied out, because an untyped payload need not be aligned for EvtMouse. Bytes beyond the
    // struct are ignored.
    memcpy(&evt, payload, sizeof(evt));
    switch (id) {
        case EVENT_MOUSE_DOWN:
            OnDown(evt);
            return;
        case EVENT_MOUSE_UP:
            OnUp(evt);
            return;
        case EVENT_MOUSE_MOVE:
            FrameSetInputMode(FRAME_INPUT_MOUSE);
            FrameCursorOnMousePos(evt.x, evt.y);
            MoveLogic(evt);
            Mouse().lastMove = evt;
            return;
        case EVENT_MOUSE_MOVE_LOCKED:
            OnLocked(evt);
            return;
        case EVENT_MOUSE_WHEEL:
            OnWheel(evt);
            return;
        default:
            return;
    }
}

// ---- Public calls ----------------------------------------------------------------------------

void FrameSetMouseFlags(FrameId frameId, u32 set, u32 clear) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // Clears first and sets last, so a bit in both ends up set: flags 6 with set 1 and clear 3
    // become 5.
    f->mouse.m_flags = set | (f->mouse.m_flags & ~clear);
}

FrameId FrameGetMouseFocus() {
    if (Mouse().mode == FRAME_INPUT_GAMEPAD)
        return FrameIdOf(FrameGamepadGetFocus());
    return FrameIdOf(Mouse().focus);
}

i32 FrameBeginDrag(FrameId sourceFrameId, u32 button, u32 flags, u32 dragType, const void* data, u32 dataBytes) {
    ASSERTMSG(sourceFrameId, "sourceFrame");
    CFrame* source = FrameFromId(sourceFrameId);
    if (Mouse().dragSource) {
        // Ending the old drag runs handlers, which may destroy the source or begin a drag of their
        // own. In both cases this one isn't started.
        CancelDrag();
        if (!FrameIsValid(sourceFrameId))
            return 0;
    }
    if (!CanHold(source) || Mouse().dragSource)
        return 0;
    Mouse().dragButton = button;
    Mouse().dragFlags = flags;
    Mouse().dragSource = source;
    Mouse().dragType = dragType;
    Mouse().accept = 0xFFFFFFFFu;
    // With a size the data is copied and the drag owns the copy. With 0 the pointer is kept as it
    // is, so what it points to must last until the drag ends.
    if (dataBytes) {
        Mouse().dragOwned = MemAlloc(dataBytes, 0, __FILE__, __LINE__);
        memcpy(Mouse().dragOwned, data, dataBytes);
        Mouse().dragData = Mouse().dragOwned;
    } else {
        Mouse().dragData = data;
    }
    if (source != Mouse().focus) {
        SetHover(source);
        // The hover handlers may have ended this drag or begun another. It had started all the
        // same, so the answer is 1.
        if (Mouse().dragSource != source)
            return 1;
    }
    // Finds the target under the cursor at once instead of waiting for the next movement.
    MoveLogic(Mouse().lastMove);
    return 1;
}

void FrameCancelDrag() {
    CancelDrag();
}

void FrameSetInputMode(u32 mode) {
    // Mouse events call this each time, so an unchanged mode must cost nothing. The new mode is
    // stored before the calls below, so a nested call with the same mode returns here.
    if (mode == Mouse().mode)
        return;
    Mouse().mode = mode;
    if (mode == FRAME_INPUT_GAMEPAD) {
        FrameShowCursor(false);
        // The hover frame is kept, but FrameGetMouseFocus answers with the gamepad's frame while
        // this mode lasts.
        Mouse().flags |= FLAG_SUSPENDED;
        FrameTipSetActive(nullptr);
    } else {
        FrameShowCursor(true);
        FrameGamepadEndNavigation();
        Mouse().flags &= ~FLAG_SUSPENDED;
    }
}

void FrameMouseInvalidate() {
    Mouse().flags |= FLAG_DIRTY;
}

void FrameMouseUpdate() {
    if (Mouse().flags & FLAG_DIRTY)
        MoveLogic(Mouse().lastMove);
}

void FrameLockCursor(u32 button) {
    EvtLockCursor(button);
}

bool FrameIsMouseButtonDown(u32 button) {
    return EvtIsMouseButtonDown(button);
}

bool FrameIsKeyDown(u32 key) {
    return EvtIsKeyDown(key);
}

bool FrameIsKeyToggled(u32 key) {
    return EvtIsKeyToggled(key);
}

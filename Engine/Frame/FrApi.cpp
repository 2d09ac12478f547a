// The life of a frame (creation, closing, destruction) and its state and style words.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// True when the frame or one of its ancestors is past its children in FrameDestroy.
bool InTeardown(const CFrame* f) {
    // Starts with the frame itself and accepts null, which CreateFrame passes for a frame without
    // a parent.
    for (; f; f = f->rel.m_parent) {
        if (f->tearingDown)
            return true;
    }
    return false;
}

// True when destroying the frame would reach a frame past its children in FrameDestroy: the
// frame is one of those or an ancestor of one.
bool CoversTeardown(const CFrame* f) {
    // Searches upwards from each frame under teardown. With A over B over C and B in teardown, A
    // and B are covered but C is not; InTeardown answers the other way round, true for B and C and
    // false for A.
    for (CFrame* t : FrameG().teardowns) {
        for (const CFrame* a = t; a; a = a->rel.m_parent) {
            if (a == f)
                return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The record, or null when a handler destroyed the new frame at once; the id either way.
CFrame* CreateFrame(CFrame* parent, u32 style, u32 childId, FrameProc proc, uintptr_t createParam,
                    const char16_t* name, FrameId* outId) {
    // The parent's teardown has finished its loop over children by then, so a child added now
    // would not be destroyed with it.
    ASSERTMSG(!InTeardown(parent), "!InTeardown(parent)");
    CFrame* f = new CFrame;
    f->style = style;
    f->textStyle = parent ? parent->textStyle : 0;
    // The id is kept because handlers run during creation may delete the record. From then on the
    // id is tested before f is touched.
    FrameId id = FrameMsgInitPart(f, childId);
    FrameRectInit(f);
    FrameRelationInit(f, parent, childId, name);
    FrameCacheInit(f);
    FrameContentInit(f);
    FrameCursorPartCreate(f);
    FrameId parentId = FrameIdOf(parent);
    FrameMsgInitClasses(f, parentId, proc, createParam);
    // The created state is set only after all parts and classes are in place; FrameDestroyFrame
    // asserts on it.
    if (FrameIsValid(id) && FrameSetState(f, FRAME_STATE_CREATED, 0, 0)) {
        FrameMsgNotify(f, FRAME_NOTIFY_CREATED, 0, 0);
        if (FrameIsValid(id))
            FrameMsgSend(f, FRAME_MSG_CREATED, 0, 0);
    }
    *outId = id;
    return FrameIsValid(id) ? f : nullptr;
}

}  // namespace

// Takes the parent as given: null is not replaced by the root, and the root is not recorded, both
// of which FrameCreate does.
CFrame* FrameCreateFrame(CFrame* parent, u32 style, u32 childId, FrameProc proc, uintptr_t createParam,
                         const char16_t* name) {
    FrameId id;
    return CreateFrame(parent, style, childId, proc, createParam, name, &id);
}

FrameId FrameCreate(FrameId parentId, u32 style, u32 childId, FrameProc frameProc, uintptr_t createParam,
                    const char16_t* name) {
    CFrame* parent = nullptr;
    FrameGlobals& g = FrameG();
    // A parent id of 0 means the root once the code table has entries; before that, the new frame
    // gets no parent and becomes the root.
    if (parentId)
        parent = FrameFromId(parentId);
    else if (!g.codeTable.Empty())
        parent = FrameGetRoot();
    FrameId id = 0;
    CFrame* f = CreateFrame(parent, style, childId, frameProc, createParam, name, &id);
    // Recorded only after CreateFrame returns, so handlers run during the creation do not yet find
    // the new frame in g.root.
    if (!parent && f)
        g.root = f;
    // The id is returned even when a handler has already destroyed the frame, so callers test it
    // with FrameIsValid.
    return id;
}

// Destroys the children from last to first, then takes the frame's own parts down and deletes it.
// Handlers run in between may destroy the frame themselves, so its id is tested before the record
// is used again.
void FrameDestroyFrame(CFrame* f) {
    ASSERTMSG(f, "frame");
    ASSERTMSG(FrameTestState(f, FRAME_STATE_CREATED), "frame->state.Test(FRAME_STATE_CREATED)");
    FrameId id = f->msg.m_frameId;
    if (CoversTeardown(f)) {
        // A handler of the teardown (or of a descendant's) asked again: the teardown that
        // runs already finishes the job.
        LOG_AT(1, "Frame: destroy of frame %u ignored: its teardown is under way", id);
        return;
    }
    // The state is set before the notification. A handler that destroys the frame again thus skips
    // a second notification but does the whole teardown, and the outer call returns when it finds
    // the id invalid.
    bool was = FrameTestState(f, FRAME_STATE_DESTROYING);
    FrameSetState(f, FRAME_STATE_DESTROYING, 0, 0);
    if (!was) {
        FrameMsgNotify(f, FRAME_NOTIFY_DESTROYED, 0, 0);
        if (!FrameIsValid(id))
            return;
    }
    // The last child is looked up afresh each round, because the handlers of one child may add or
    // destroy others.
    while (CFrame* child = FrameRelChild(f, FRAME_REL_LAST_CHILD, nullptr)) {
        if (child->tearingDown)
            break;  // cannot happen: its handlers may not destroy us
        FrameDestroyFrame(child);
        if (!FrameIsValid(id))
            return;
    }
    // Marked before the class handlers run, so that a request to destroy this frame or an ancestor
    // is ignored from here on, and a child can no longer be created below it.
    f->tearingDown = true;
    FrameG().teardowns.Add(f);
    FrameRelationUnlinkTopLevel(f);
    FrameMsgDestroyClasses(f);
    // Release the parts. Their messages reach no procedure any more, but broadcasts still
    // reach other frames.
    FrameKeyRelease(f);
    FrameMouseRelease(f);
    FrameTextCancelRequests(id);
    FrameContentRelease(f);
    FrameCacheRelease(f);
    FrameTipRelease(f);
    FrameTimersRelease(f);
    FrameRelationRelease(f);
    FrameRectRelease(f);
    FrameNonclientDestroy(f);
    FrameMsgReleasePart(f);
    FrameMouseDestroyPart(f);
    f->layout.m_items.SetAlloc(0, 0);
    FrameKeyDestroyPart(f);
    FrameGamepadRelease(f);
    FrameCursorPartDestroy(f);
    TArray<CFrame*>& teardowns = FrameG().teardowns;
    // Searched from the top, where the latest teardown was added. The last entry fills the gap, so
    // the order is not kept. The entry has to go before the delete, since CoversTeardown follows
    // these pointers.
    for (u32 i = teardowns.Count(); i-- > 0;) {
        if (teardowns[i] == f) {
            teardowns[i] = *teardowns.Top();
            teardowns.Pop();
            break;
        }
    }
    CFrame* root = FrameG().root;
    if (root == f)
        FrameG().root = nullptr;
    delete f;
}

// An id whose frame is already gone is accepted and does nothing.
void FrameDestroy(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    if (!FrameIsValid(frameId))
        return;
    FrameDestroyFrame(FrameFromId(frameId));
}

void FrameDestroyChildren(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    if (!FrameIsValid(frameId))
        return;
    CFrame* f = FrameFromId(frameId);
    if (CoversTeardown(f)) {
        LOG_AT(1, "Frame: destroying the children of frame %u ignored: its teardown is under way", frameId);
        return;
    }
    while (CFrame* child = FrameRelChild(f, FRAME_REL_LAST_CHILD, nullptr)) {
        // FrameDestroyFrame would ignore such a child, and it would come back as the last child
        // without end.
        if (child->tearingDown)
            break;
        FrameDestroyFrame(child);
        // A child's handler may have destroyed this frame too.
        if (!FrameIsValid(frameId))
            return;
    }
}

namespace {

// 1 when the frame is gone, 0 when vetoed.
u32 CloseFrame(CFrame* f) {
    FrameId id = f->msg.m_frameId;
    u32 veto = 0;
    // The frame is asked first, then the notification gives a second chance to refuse; both get
    // the address of veto. A handler may also destroy the frame outright, which counts as closed.
    FrameMsgSend(f, FRAME_MSG_CLOSE_QUERY, 0, (uintptr_t)&veto);
    if (!FrameIsValid(id))
        return 1;
    if (veto)
        return 0;
    FrameMsgNotify(f, FRAME_NOTIFY_CLOSE, 0, (uintptr_t)&veto);
    if (!FrameIsValid(id))
        return 1;
    if (veto)
        return 0;
    FrameDestroyFrame(f);
    return 1;
}

// Asserts only against the zero id. The callers use the result at once, so the id must name a
// living frame.
CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

}  // namespace

void FrameClose(FrameId frameId) {
    CloseFrame(Checked(frameId));
}

// ---- State -----------------------------------------------------------------------------------

bool FrameSetState(CFrame* f, u32 set, u32 clear, u32 toggle) {
    // The parts that follow the state word are told, in order; a part's handlers may destroy
    // the frame, which ends the telling.
    u32 old = f->state;
    // Clear is applied first, then set, then toggle. From 0101 with set 0010, clear 0001 and
    // toggle 0100, the steps give 0100, 0110 and 0010. A bit in both set and clear ends up set.
    f->state = (set | (old & ~clear)) ^ toggle;
    u32 changed = old ^ f->state;
    if (!changed)
        return true;
    FrameId id = f->msg.m_frameId;
    // A handler may change the state again, which runs its own round of calls. The rest of this
    // round still reports the word this call produced.
    u32 now = f->state;
    FrameCacheOnStateChange(f, now, changed);
    FrameContentOnStateChange(f, now, changed);
    FrameGamepadOnState(f, now, changed);
    if (!FrameIsValid(id))
        return false;
    FrameKeyOnState(f, now, changed);
    if (!FrameIsValid(id))
        return false;
    FrameMouseOnState(f, now, changed);
    return FrameIsValid(id);
}

u32 FrameGetState(FrameId frameId) {
    return Checked(frameId)->state;
}

bool FrameIsDestroying(FrameId frameId) {
    return FrameTestState(Checked(frameId), FRAME_STATE_DESTROYING);
}

bool FrameIsEnabled(FrameId frameId) {
    return !FrameTestState(Checked(frameId), FRAME_STATE_DISABLED);
}

bool FrameIsShown(FrameId frameId) {
    return !FrameTestState(Checked(frameId), FRAME_STATE_HIDDEN);
}

// Looks at every ancestor and at all hiding bits, whereas FrameIsShown tests just the frame's own
// hidden bit.
bool FrameIsVisible(FrameId frameId) {
    for (CFrame* f = Checked(frameId); f; f = f->rel.m_parent) {
        if (FrameTestState(f, FRAME_STATE_HIDING_BITS))
            return false;
    }
    return true;
}

bool FrameIsEnabledInTree(FrameId frameId) {
    for (CFrame* f = Checked(frameId); f; f = f->rel.m_parent) {
        if (FrameTestState(f, FRAME_STATE_DISABLED))
            return false;
        // A popup or overlay is tested itself but ends the climb, so a disabled frame above it
        // does not disable it.
        if (f->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return true;
}

bool FrameHasFocus(FrameId frameId) {
    return FrameTestState(Checked(frameId), FRAME_STATE_FOCUS);
}

bool FrameHasMouseFocus(FrameId frameId) {
    return FrameTestState(Checked(frameId), FRAME_STATE_MOUSE_FOCUS);
}

u32 FrameTestStyles(FrameId frameId, u32 mask) {
    return Checked(frameId)->style & mask;
}

void FrameEnable(FrameId frameId, bool enable) {
    CFrame* f = Checked(frameId);
    // Asking for the current state sends no message. Past this test the bit is known to be the
    // opposite of what is wanted, so toggling it is right.
    if (enable == !FrameTestState(f, FRAME_STATE_DISABLED))
        return;
    // The message goes out only when the frame survived the handlers of the state change.
    if (FrameSetState(f, 0, 0, FRAME_STATE_DISABLED))
        FrameMsgSend(f, FRAME_MSG_ENABLE, enable ? 1 : 0, 0);
}

void FrameShow(FrameId frameId, bool show) {
    CFrame* f = Checked(frameId);
    if (show == !FrameTestState(f, FRAME_STATE_HIDDEN))
        return;
    if (FrameSetState(f, 0, 0, FRAME_STATE_HIDDEN))
        FrameMsgSend(f, FRAME_MSG_SHOW, show ? 1 : 0, 0);
}

void FrameSetUserData(FrameId frameId, uintptr_t word) {
    Checked(frameId)->userData = word;
}

uintptr_t FrameGetUserData(FrameId frameId) {
    return Checked(frameId)->userData;
}

void FrameSetHideable(FrameId frameId, bool hideable) {
    CFrame* f = Checked(frameId);
    if (hideable)
        FrameSetState(f, FRAME_STATE_HIDEABLE, 0, 0);
    else
        FrameSetState(f, 0, FRAME_STATE_HIDEABLE, 0);
}

void FrameShowHideableFrames(bool show) {
    // Hides and shows nest: from 0, two hides give -2, one show gives -1 and the frames stay
    // hidden, a second show gives 0 and they return. Only crossing between -1 and 0 invalidates
    // the order.
    i32& counter = FrameG().hideableCounter;
    const bool before = counter < 0;
    counter += show ? 1 : -1;
    if (before != (counter < 0))
        FrameCacheInvalidateOrder();
}

bool FrameHideableFramesShown() {
    return FrameG().hideableCounter >= 0;
}

bool FrameStateVisibilityChanged(u32 newState, u32 changed) {
    // Flipping the changed bits gives back the old word. What counts is whether any hiding bit is
    // set, so gaining a second one while already hidden is no change.
    u32 oldState = newState ^ changed;
    return !(newState & FRAME_STATE_HIDING_BITS) != !(oldState & FRAME_STATE_HIDING_BITS);
}

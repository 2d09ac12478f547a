/*
 * Moves the keyboard focus through the frame tree. CtlDefProc turns Tab and left clicks into focus
 * changes, and CtlDefDlgProc hands the focus on to a control inside its dialog. The Tab search and
 * the search for a first control both end in CtlTabSearch, which walks the subtrees beside the
 * start and leaves the decision to a test callback. Callbacks and frame calls can destroy frames,
 * so the walks and procedures check validity again before they go on.
 */
#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Assert.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"

namespace {

// How a subtree walk ended: nothing found, a candidate answered, or the walk met its start.
enum class Walk { NONE, FOUND, STOP };

// State shared by one whole walk. The answer stays 0 until a test succeeds, so a walk that ends in
// STOP can return it as nothing found.
struct Search {
    FrameId start;
    bool backwards;
    CtlTabTest test;
    uintptr_t user;
    uintptr_t answer;
};

u32 FirstRel(bool backwards) {
    return backwards ? FRAME_REL_LAST_CHILD : FRAME_REL_FIRST_CHILD;
}

u32 NextRel(bool backwards) {
    return backwards ? FRAME_REL_PREV_CHILD : FRAME_REL_NEXT_CHILD;
}

Walk Test(Search& s, FrameId f) {
    if (!CtlIsControl(f) || !FrameIsEnabledInTree(f) || !FrameIsVisible(f))
        return Walk::NONE;
    uintptr_t answer = s.test(f, s.user);
    if (!answer)
        return Walk::NONE;
    s.answer = answer;
    return Walk::FOUND;
}

// Children before their container, in child order (reversed backwards). A candidate's test may
// destroy frames, so each next sibling is found after the test of the one before.
Walk Children(Search& s, FrameId f, FrameId stop);

Walk Subtree(Search& s, FrameId f, FrameId stop) {
    // Meeting the start again means the circle is complete; with stop 0, as for the start's own
    // subtree, this never matches.
    if (f == stop)
        return Walk::STOP;
    Walk w = Children(s, f, stop);
    if (w != Walk::NONE)
        return w;
    return Test(s, f);
}

Walk Children(Search& s, FrameId f, FrameId stop) {
    for (FrameId c = FrameEnumChildren(f, FirstRel(s.backwards), 0); c;) {
        Walk w = Subtree(s, c, stop);
        if (w != Walk::NONE)
            return w;
        // With either frame gone the next sibling cannot be found, so the whole walk ends here
        // instead of going on from a dead id.
        if (!FrameIsValid(c) || !FrameIsValid(f))
            return Walk::STOP;
        c = FrameEnumChildren(f, NextRel(s.backwards), c);
    }
    return Walk::NONE;
}

}  // namespace

bool CtlIsControl(FrameId frameId) {
    return FrameHasClass(frameId, CtlDefProc);
}

bool CtlIsDialog(FrameId frameId) {
    return FrameHasClass(frameId, CtlDefDlgProc);
}

FrameId CtlFindDialog(FrameId frameId) {
    for (FrameId p = FrameGetParent(frameId); p; p = FrameGetParent(p)) {
        if (CtlIsDialog(p))
            return p;
    }
    return 0;
}

uintptr_t CtlTabTakeFocus(FrameId candidate, uintptr_t) {
    if (!FrameTestStyles(candidate, FRAME_STYLE_TAB_STOP))
        return 0;
    FrameSetFocus(candidate);
    return 1;
}

uintptr_t CtlTabSearch(FrameId start, u32 flags, CtlTabTest test, uintptr_t user) {
    ASSERTMSG(start && test, "start && test");
    Search s{start, (flags & CTL_TAB_BACKWARDS) != 0, test, user, 0};
    if (!(flags & CTL_TAB_SKIP_SUBTREE)) {
        Walk w = Subtree(s, start, 0);
        if (w != Walk::NONE)
            return s.answer;
    }
    FrameId e = start;
    while (FrameIsValid(e)) {
        FrameId p = FrameGetParent(e);
        if (!p)
            return 0;
        FrameId next = FrameEnumChildren(p, NextRel(s.backwards), e);
        // Past the last sibling the walk climbs until the parent is a dialog, and there it wraps
        // to the first child. With children A, B, C and start C it goes on with A, then B, and
        // ends when the next one is C again.
        if (!next) {
            if (!CtlIsDialog(p)) {
                e = p;
                continue;
            }
            next = FrameEnumChildren(p, FirstRel(s.backwards), 0);
        }
        if (!next || next == start)
            return 0;
        e = next;
        Walk w = Children(s, e, start);
        if (w == Walk::NONE && FrameIsValid(e))
            w = Test(s, e);
        if (w != Walk::NONE)
            return s.answer;
    }
    return 0;
}

i32 CtlDefProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT:
        if (reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0)
            return 0;
        break;
    case FRAME_MSG_GET_BASE:
        *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = FramePaintProc;
        break;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr.frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = reinterpret_cast<const FrameKeyMsg*>(wparam);
        // Only bare Tab or exactly Shift+Tab moves the focus; other combinations, and Tab outside
        // a dialog, have no effect here.
        if (key->key == KEY_TAB && (key->modifiers == 0 || key->modifiers == MODIFIER_SHIFT) &&
            CtlFindDialog(hdr.frameId)) {
            u32 flags = CTL_TAB_SKIP_SUBTREE | (key->modifiers ? u32(CTL_TAB_BACKWARDS) : 0u);
            CtlTabSearch(hdr.frameId, flags, CtlTabTakeFocus, 0);
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (reinterpret_cast<const FrameMouseMsg*>(wparam)->button == 0 && (hdr.style & FRAME_STYLE_TAB_STOP)) {
            FrameSetFocus(hdr.frameId);
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

namespace {

void EnableDescendants(FrameId f, bool enable) {
    for (FrameId c = FrameEnumChildren(f, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(f, FRAME_REL_NEXT_CHILD, c)) {
        // The skip covers the pop-up's own descendants too, since the recursion does not enter it.
        if (FrameTestStyles(c, FRAME_STYLE_POPUP))
            continue;
        FrameEnable(c, enable);
        if (!FrameIsValid(c))
            return;
        EnableDescendants(c, enable);
    }
}

bool FocusInside(FrameId dialog) {
    FrameId focus = FrameGetFocus();
    return focus && (focus == dialog || FrameIsAncestor(dialog, focus));
}

// Starts at the first child with its subtree included; coming round to that child again ends the
// search, so a dialog without a tab stop leaves the focus as it was.
void FocusFirst(FrameId dialog) {
    if (FrameId first = FrameEnumChildren(dialog, FRAME_REL_FIRST_CHILD, 0))
        CtlTabSearch(first, 0, CtlTabTakeFocus, 0);
}

}  // namespace

i32 CtlDefDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_ACTIVATE:
        if (wparam == 1 && !FocusInside(hdr.frameId))
            FocusFirst(hdr.frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (!FocusInside(hdr.frameId))
            FocusFirst(hdr.frameId);
        break;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr.frameId, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        EnableDescendants(hdr.frameId, wparam != 0);
        break;
    case FRAME_MSG_FOCUS:
        if (wparam == 1) {
            FocusFirst(hdr.frameId);
            // Still holding the focus means that no child took it; the dialog drops it rather than
            // keep it itself.
            if (FrameIsValid(hdr.frameId) && FrameGetFocus() == hdr.frameId)
                FrameSetFocus(0);
        }
        break;
    default:
        break;
    }
    // The focus and enable calls above may have led to the dialog's destruction.
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

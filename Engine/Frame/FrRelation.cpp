// The frame tree: parents, children in child order and depth order, lookups by child id and
// name, and the popup and overlay tables.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// Links a frame into its parent's two sibling lists and the shared hash tables on creation, and
// takes it out again on release. FrameRelationRegisterTopLevel adds a popup or overlay to its
// global list, and FrameRelationUnlinkTopLevel has to run before FrameRelationRelease, which
// asserts that the top link is free. The popup list runs from bottom to top, and its tail is
// treated as the active popup when another one is activated. Walks over siblings go through
// FrameListFirst and its companions, because FrameRelationStep parks marker records in those same
// lists.
u64 TableKey(const CFrame* parent, u32 low) {
    // Parent id 3 with low 7 gives 0x0000000300000007, so equal child ids or name hashes under
    // different parents get different keys.
    return (u64)low | ((u64)FrameIdOf(parent) << 32);
}

// The table node is embedded in the frame, so taking its offset off the node address gives the
// frame. A null node stays null, which lets a failed lookup pass straight through.
CFrame* FrameOfCode(FrameTableNode* node) {
    return node ? reinterpret_cast<CFrame*>(reinterpret_cast<u8*>(node) - LINK_OFFSET(CFrame, rel.m_code))
                : nullptr;
}

CFrame* FrameOfName(FrameTableNode* node) {
    return node ? reinterpret_cast<CFrame*>(reinterpret_cast<u8*>(node) - LINK_OFFSET(CFrame, rel.m_name))
                : nullptr;
}

bool IsTipFrame(const CFrame* f) {
    return FrameTipIsTipFrame(f);
}

bool IsDragFrame(const CFrame* f) {
    // Only a direct child of the root counts; the same child id deeper in the tree is an ordinary
    // frame.
    return f->rel.m_parent && !f->rel.m_parent->rel.m_parent && f->msg.m_childId == FRAME_CHILD_DRAG;
}

void MarkRenderOrder() {
    FrameCacheInvalidateOrder();
}

// On activation, where the popup goes in the popup order. True when it changed.
bool PlacePopup(CFrame* f) {
    TList<CFrame>& popups = FrameG().popups;
    bool changed = false;
    if (IsTipFrame(f)) {
        // A tip goes above everything else, and one already at the tail reports no change.
        if (popups.Tail() != f) {
            popups.LinkTail(f);
            changed = true;
        }
    } else if (IsDragFrame(f)) {
        CFrame* last = popups.Tail();
        CFrame* before = last ? popups.Prev(last) : nullptr;
        if (before && before != f) {
            popups.LinkTail(before);
            changed = true;
        }
    } else {
        // An ordinary popup goes just above the highest other ordinary popup, which keeps tips and
        // the drag frame over it. With the order A, tip, f the search from the tail stops at A and
        // the result is A, f, tip. With no other ordinary popup the order stays as it is.
        CFrame* target = nullptr;
        for (CFrame* p = popups.Tail(); p; p = popups.Prev(p)) {
            if (p != f && !IsTipFrame(p) && !IsDragFrame(p)) {
                target = p;
                break;
            }
        }
        if (target && popups.Next(target) != f) {
            popups.Link(f, LIST_LINK_AFTER, target);
            changed = true;
        }
    }
    return changed;
}

// A new popup (appendNew) joins the end of the order after the active one heard that it is
// no longer active.
void PopupActivate(CFrame* f, bool appendNew = false) {
    TList<CFrame>& popups = FrameG().popups;
    // The id is taken before the message goes out, because afterwards f may point to a destroyed
    // frame. For the same reason FrameIsValid(id) is tested ahead of f->tearingDown. A null f only
    // deactivates the current tail.
    const FrameId id = f ? FrameIdOf(f) : 0;
    if (CFrame* active = popups.Tail())
        FrameMsgSend(active, FRAME_MSG_ACTIVATE, 0, 0);
    // The popup that was active may have destroyed the frame, or begun to, as it heard that it
    // is no longer active.
    if (!f || !FrameIsValid(id) || f->tearingDown)
        return;
    if (appendNew)
        popups.LinkTail(f);
    // A new popup had to be linked first: PlacePopup moves it down from the tail if a tip is below
    // it.
    bool changed = PlacePopup(f);
    FrameMsgSend(f, FRAME_MSG_ACTIVATE, 1, 0);
    if (changed || appendNew)
        MarkRenderOrder();
}

}  // namespace

// Relies on the head of the code table being the first frame added. FrameRelationInit accepts a
// frame without a parent only while that table is empty, so that first frame is the root.
CFrame* FrameGetRoot() {
    FrameTableNode* head = FrameG().codeTable.Head();
    ASSERTMSG(head, "s_codeTable.Head()");
    return FrameOfCode(head);
}

bool FrameIsPopupOrOverlay(const CFrame* f) {
    return (f->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

void FrameRelationInit(CFrame* f, CFrame* parent, u32 childId, const char16_t* name) {
    FrameGlobals& g = FrameG();
    FrameRelPart& rel = f->rel;
    // Only the first frame may lack a parent, which keeps the tree to a single root.
    ASSERTMSG(parent || !g.codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    rel.m_parent = parent;
    // The two lists run through different links of the same record, so a child can stand in both
    // at once. The offsets must be set before the first child is linked.
    rel.m_childList.SetLinkOffset(LINK_OFFSET(CFrame, rel.m_childLink));
    rel.m_depthList.SetLinkOffset(LINK_OFFSET(CFrame, rel.m_depthLink));
    rel.m_nameHash = name ? StrHashI(name) : 0;
    if (parent) {
        parent->rel.m_childList.LinkTail(f);
        // After every sibling of equal or lower priority (0).
        CFrame* before = nullptr;
        const TList<CFrame>& depth = parent->rel.m_depthList;
        // The depth list is kept in ascending priority. Among siblings with priorities -1, 0, 0, 5
        // the new frame goes before the 5; if none is above 0, before stays null and the frame
        // goes to the end.
        for (CFrame* s = FrameListFirst(depth); s; s = FrameListNext(depth, s)) {
            if (s->rel.m_priority > 0) {
                before = s;
                break;
            }
        }
        parent->rel.m_depthList.Link(f, LIST_LINK_BEFORE, before);
    }
    rel.m_code.key = TableKey(parent, childId);
    // Duplicate child ids under one parent are not rejected here; each frame gets its own entry.
    g.codeTable.Add(&rel.m_code, HashU64(&rel.m_code.key));
    if (name) {
        u64 key = TableKey(parent, rel.m_nameHash);
        // The first frame with a given name under a parent holds the name entry. A later one with
        // the same hash stays out of the table, so its m_name node is never linked.
        if (!g.nameTable.FindU64(key)) {
            rel.m_name.key = key;
            g.nameTable.Add(&rel.m_name, HashU64(&key));
        }
    }
}

// A popup joins through PopupActivate, so the popup active until now is told first and the new one
// then hears that it is active. An overlay is appended without any message, and a frame with
// neither style is left alone.
void FrameRelationRegisterTopLevel(CFrame* f) {
    u32 top = f->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
    ASSERTMSG(top != (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY), "A frame cannot be both a popup and an overlay.");
    if (top == FRAME_STYLE_POPUP) {
        PopupActivate(f, true);
    } else if (top == FRAME_STYLE_OVERLAY) {
        FrameG().overlays.LinkTail(f);
        MarkRenderOrder();
    }
}

void FrameRelationUnlinkTopLevel(CFrame* f) {
    TList<CFrame>& popups = FrameG().popups;
    if (f->style & FRAME_STYLE_POPUP) {
        ASSERTMSG(popups.IsLinked(f), "thisNode");
        // Activation is handed on only when the frame going away is the tail; removing a lower
        // popup sends no messages.
        if (popups.Tail() == f) {
            FrameMsgSend(f, FRAME_MSG_ACTIVATE, 0, 0);
            if (CFrame* below = popups.Prev(f)) {
                // This runs while f is still linked, since Prev(f) is needed to find the
                // successor. With ordinary popups A, B, f the call moves B above f, giving A, f,
                // B, and the unlink below leaves A, B.
                bool changed = PlacePopup(below);
                FrameMsgSend(below, FRAME_MSG_ACTIVATE, 1, 0);
                if (changed)
                    MarkRenderOrder();
            }
        }
        popups.Unlink(f);
        MarkRenderOrder();
    } else if (f->style & FRAME_STYLE_OVERLAY) {
        ASSERTMSG(FrameG().overlays.IsLinked(f), "thisNode");
        FrameG().overlays.Unlink(f);
        MarkRenderOrder();
    }
}

void FrameRelationRelease(CFrame* f) {
    FrameGlobals& g = FrameG();
    FrameRelPart& rel = f->rel;
    CFrame* parent = rel.m_parent;
    ASSERTMSG(!parent || parent->rel.m_childList.IsLinked(f),
              "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERTMSG(!parent || parent->rel.m_depthList.IsLinked(f),
              "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    // A popup or overlay must have gone through FrameRelationUnlinkTopLevel by now, or the global
    // list would keep a link into a released frame.
    ASSERTMSG(!rel.m_topLink.IsLinked(), "!s_popupTable.Find(this)");
    if (parent) {
        parent->rel.m_childList.Unlink(f);
        parent->rel.m_depthList.Unlink(f);
    }
    g.codeTable.Unlink(&rel.m_code);
    // Unnamed frames and later holders of a duplicate name were never added to the name table, so
    // the link is tested first.
    if (g.nameTable.IsLinked(&rel.m_name))
        g.nameTable.Unlink(&rel.m_name);
}

CFrame* FrameFindChild(CFrame* parent, u32 childId) {
    return FrameOfCode(FrameG().codeTable.FindU64(TableKey(parent, childId)));
}

// Saves the table lookup while the remembered frame still fits. The caller owns the cache, and
// each miss overwrites it with the result of a fresh lookup.
CFrame* FrameFindChildCached(CFrame* parent, u32 childId, FrameId* cache) {
    // The earliest live duplicate stays the earliest until it goes: then the id is invalid.
    if (FrameIsValid(*cache)) {
        CFrame* f = FrameFromId(*cache);
        // A live id is not enough: the cache may have been filled for another parent or child id,
        // so both are compared again.
        if (f->rel.m_parent == parent && f->msg.m_childId == childId)
            return f;
    }
    CFrame* f = FrameFindChild(parent, childId);
    *cache = FrameIdOf(f);
    return f;
}

// The hash must come from StrHashI, as in FrameRelationInit. Names are not compared, so two names
// with equal hashes count as the same one.
CFrame* FrameFindChildByName(CFrame* parent, u32 nameHash) {
    return FrameOfName(FrameG().nameTable.FindU64(TableKey(parent, nameHash)));
}

namespace {

// Skips marker records in the direction of the walk, so callers never receive one as a child.
// Returns null when only markers are left on that side.
CFrame* PastMarkers(const TList<CFrame>& list, CFrame* f, bool forward) {
    while (f && f->rel.m_marker)
        f = forward ? list.Next(f) : list.Prev(f);
    return f;
}

}  // namespace

CFrame* FrameListFirst(const TList<CFrame>& list) {
    return PastMarkers(list, list.Head(), true);
}

CFrame* FrameListLast(const TList<CFrame>& list) {
    return PastMarkers(list, list.Tail(), false);
}

// The starting frame may itself be a marker, which FrameRelationStep depends on; only the frames
// after it are filtered.
CFrame* FrameListNext(const TList<CFrame>& list, const CFrame* f) {
    return PastMarkers(list, list.Next(f), true);
}

CFrame* FrameListPrev(const TList<CFrame>& list, const CFrame* f) {
    return PastMarkers(list, list.Prev(f), false);
}

// Needs no marker, but child must still be linked for the next and previous relations. Those give
// null when child is null, while the first and last relations ignore child.
CFrame* FrameRelChild(CFrame* parent, u32 relation, CFrame* child) {
    TList<CFrame>& children = parent->rel.m_childList;
    TList<CFrame>& depth = parent->rel.m_depthList;
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH:
        return FrameListFirst(depth);
    case FRAME_REL_FIRST_CHILD:
        return FrameListFirst(children);
    case FRAME_REL_NEXT_DEPTH:
        return child ? FrameListNext(depth, child) : nullptr;
    case FRAME_REL_LAST_CHILD:
        return FrameListLast(children);
    case FRAME_REL_PREV_DEPTH:
        return child ? FrameListPrev(depth, child) : nullptr;
    case FRAME_REL_NEXT_CHILD:
        return child ? FrameListNext(children, child) : nullptr;
    case FRAME_REL_PREV_CHILD:
        return child ? FrameListPrev(children, child) : nullptr;
    case FRAME_REL_LAST_DEPTH:
        return FrameListLast(depth);
    default:
        ASSERT_SWITCH(relation);
    }
}

// The marker is a whole CFrame because the sibling lists link through fields of that record. The
// flag is what hides it from the filtered walks.
FrameRelMarker::FrameRelMarker() : node(new CFrame) {
    node->rel.m_marker = true;
}

// The marker's links leave whatever list holds them as the record goes.
FrameRelMarker::~FrameRelMarker() {
    delete node;
}

// Walks children in a way that survives changes between steps: the position is held by the marker
// and not by the frame returned. With children A, B, C the first step returns A and leaves A,
// marker, B, C. If A is then destroyed, the next step still finds B.
CFrame* FrameRelationStep(CFrame* parent, u32 relation, FrameRelMarker* marker) {
    ASSERTMSG(marker && marker->node, "marker");
    CFrame* m = marker->node;
    bool depthOrder = false, forward = true, start = false;
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH: depthOrder = true, start = true; break;
    case FRAME_REL_FIRST_CHILD: start = true; break;
    case FRAME_REL_NEXT_DEPTH: depthOrder = true; break;
    case FRAME_REL_LAST_CHILD: forward = false, start = true; break;
    case FRAME_REL_PREV_DEPTH: depthOrder = true, forward = false; break;
    case FRAME_REL_NEXT_CHILD: break;
    case FRAME_REL_PREV_CHILD: forward = false; break;
    case FRAME_REL_LAST_DEPTH: depthOrder = true, forward = false, start = true; break;
    default: ASSERT_SWITCH(relation);
    }
    TList<CFrame>& list = depthOrder ? parent->rel.m_depthList : parent->rel.m_childList;
    // A next or previous step with a marker that is not in this list finds nothing and returns
    // null, so a walk has to begin with a first or last relation.
    const bool placed = list.IsLinked(m);
    CFrame* reached = nullptr;
    // The target is found before the marker is unlinked, because a next or previous step starts
    // from the marker's own links.
    if (start)
        reached = forward ? FrameListFirst(list) : FrameListLast(list);
    else if (placed)
        reached = forward ? FrameListNext(list, m) : FrameListPrev(list, m);
    (depthOrder ? m->rel.m_depthLink : m->rel.m_childLink).Unlink();
    // The marker goes on the far side of the frame reached, so the next step in the same direction
    // moves past it. Reversing direction returns the same frame once more. At the end of the list
    // the marker stays unlinked, and further steps give null.
    if (reached)
        list.Link(m, forward ? LIST_LINK_AFTER : LIST_LINK_BEFORE, reached);
    return reached;
}

// ---- Entry points ------------------------------------------------------------------------

FrameId FrameGetChild(FrameId parentId, u32 childId) {
    FrameGlobals& g = FrameG();
    // FrameGetRoot asserts on an empty table, so this case has to be answered first.
    if (g.codeTable.Empty())
        return 0;
    // A parent id of 0 stands for the root here, so the search is among the root's children.
    CFrame* parent = parentId ? FrameFromId(parentId) : FrameGetRoot();
    return FrameIdOf(FrameFindChild(parent, childId));
}

FrameId FrameGetParent(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameIdOf(FrameFromId(frameId)->rel.m_parent);
}

u32 FrameGetChildId(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId)->msg.m_childId;
}

bool FrameIsAncestor(FrameId ancestorId, FrameId frameId) {
    ASSERTMSG(ancestorId, "frameId");
    if (!frameId)
        return false;
    CFrame* ancestor = FrameFromId(ancestorId);
    // The walk starts at the frame itself, so a frame counts as its own ancestor.
    for (CFrame* f = FrameFromId(frameId); f; f = f->rel.m_parent) {
        if (f == ancestor)
            return true;
    }
    return false;
}

FrameId FrameEnumChildren(FrameId parentId, u32 relation, FrameId childId) {
    ASSERTMSG(parentId, "frameId");
    CFrame* parent = FrameFromId(parentId);
    CFrame* child = childId ? FrameFromId(childId) : nullptr;
    return FrameIdOf(FrameRelChild(parent, relation, child));
}

// Changes child order only; the depth list and the priorities stay as they were. A mode other than
// 0 or 1 leaves the order alone.
void FrameMoveSibling(FrameId frameId, u32 mode, FrameId siblingId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    CFrame* parent = f->rel.m_parent;
    ASSERTMSG(parent, "parent");
    CFrame* sibling = siblingId ? FrameFromId(siblingId) : nullptr;
    ASSERTMSG(!sibling || sibling->rel.m_parent == parent, "!sibling || sibling->relation.GetParent() == parent");
    // A frame cannot be linked relative to itself, so this request is dropped.
    if (sibling == f)
        return;
    TList<CFrame>& children = parent->rel.m_childList;
    if (mode == 0)
        children.Link(f, LIST_LINK_AFTER, sibling);
    else if (mode == 1)
        children.Link(f, LIST_LINK_BEFORE, sibling);
}

void FrameSetZOrder(FrameId frameId, i32 priority) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // Setting the same priority again does not move the frame behind its equals.
    if (f->rel.m_priority == priority)
        return;
    f->rel.m_priority = priority;
    if (CFrame* parent = f->rel.m_parent) {
        TList<CFrame>& depth = parent->rel.m_depthList;
        depth.Unlink(f);
        CFrame* before = nullptr;
        // Finds the first sibling with a higher priority, so the frame lands last among its
        // equals. Moving to 2 among siblings 0, 2, 5 puts it just before the 5. This relies on the
        // list already being in ascending order, as FrameRelationInit leaves it.
        for (CFrame* s = FrameListFirst(depth); s; s = FrameListNext(depth, s)) {
            if (s->rel.m_priority > priority) {
                before = s;
                break;
            }
        }
        depth.Link(f, LIST_LINK_BEFORE, before);
    }
    MarkRenderOrder();
}

void FrameActivate(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // Climbs to the nearest popup, which may be the frame itself. If there is none, f ends as null
    // and PopupActivate only deactivates the current tail.
    while (f && !(f->style & FRAME_STYLE_POPUP))
        f = f->rel.m_parent;
    PopupActivate(f);
}

void FrameCollectPopups(TArray<FrameId>* array) {
    ASSERTMSG(array, "array");
    TList<CFrame>& popups = FrameG().popups;
    // Ids are appended from bottom to top, after whatever the array already holds.
    for (CFrame* p = popups.Head(); p; p = popups.Next(p))
        array->Add(FrameIdOf(p));
}

void FrameCollectOverlays(TArray<FrameId>* array) {
    ASSERTMSG(array, "array");
    TList<CFrame>& overlays = FrameG().overlays;
    for (CFrame* p = overlays.Head(); p; p = overlays.Next(p))
        array->Add(FrameIdOf(p));
}

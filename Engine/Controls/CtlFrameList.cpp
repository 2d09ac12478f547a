// Frame lists: the items procedure (stacking, order, sorting, handlers) and the selection stacked
// on it.
#include "Engine/Controls/CtlFrameList.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlInstance.h"

namespace {

// Runs a list control whose items are its child frames, found by child id. Two message handlers
// share the work: CtlFrameList orders, measures and stacks the children, and CtlFrameListSelect
// sits above it, keeping one selected code and answering CTL_PASS for what the lower one must
// still do. The child order held by the frame system is the only record of the items, so sorting
// and moving act on it directly and then invalidate the layout and size. The free functions at the
// end wrap the messages, passing pointers to locals that are read or filled during the send.
constexpr u32 ITEM_PLACEMENT_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;

FrameId Item(FrameId listId, u32 code) {
    return FrameGetChild(listId, code);
}

// For messages that make no sense without the item: a code that names no child trips the assert.
// Item is used directly where a missing child gets a check of its own or is a valid answer.
FrameId CheckedItem(FrameId listId, u32 code) {
    const FrameId item = Item(listId, code);
    ASSERTMSG(item, "itemFrameId");
    return item;
}

// The four enumeration helpers see hidden children too; callers that want shown items test each
// one with FrameIsShown. A result of 0 means there is no such child and ends the walks.
FrameId FirstChild(FrameId listId) {
    return FrameEnumChildren(listId, FRAME_REL_FIRST_CHILD, 0);
}

FrameId LastChild(FrameId listId) {
    return FrameEnumChildren(listId, FRAME_REL_LAST_CHILD, 0);
}

FrameId NextChild(FrameId listId, FrameId item) {
    return FrameEnumChildren(listId, FRAME_REL_NEXT_CHILD, item);
}

FrameId PrevChild(FrameId listId, FrameId item) {
    return FrameEnumChildren(listId, FRAME_REL_PREV_CHILD, item);
}

class CtlFrameList final : public CtlInstance {
public:
    // The items procedure passes nothing on.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        // No case answers CTL_PASS: whatever is not handled here ends with 0.
        switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY: {
            const NotifyParams copy = *reinterpret_cast<const NotifyParams*>(wparam);
            // Notifications numbered below FRAME_NOTIFY_EX stop here. The others reach the parent
            // wrapped in CTL_FRAMELIST_NOTIFY_ITEM, with a pointer to the local copy, so the
            // parent must not keep that pointer after it returns.
            if (copy.notifyId >= FRAME_NOTIFY_EX)
                FrameNotifyParent(m_frameId, CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
            break;
        }
        case FRAME_MSG_LAYOUT:
            Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
            break;
        case FRAME_MSG_MEASURE:
            Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
            break;
        default:
            break;
        }
        (void)lparam;
        return 0;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    bool IncludesHidden() const { return FrameTestStyles(m_frameId, CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN) != 0; }
    // Calls the handler without a null check, so every path to it must first make sure that
    // m_sortHandler is set. Only a strict "belongs after" counts; for equal items the handler has
    // to return 0, or they would be moved past each other.
    bool After(FrameId a, FrameId b) const { return m_sortHandler(a, b) != 0; }
    // Both are needed after a change of order or visibility: the first has the items placed again,
    // the second has the list's own size worked out again.
    void Relayout() {
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    TArray<FrameId> Items() const;
    void Layout(const FrameMsgLayout& layout);
    void Measure(FrameMsgMeasure& measure);
    void Sort();
    bool Reposition(FrameId item);
    FrameId Add(const CtlFrameListNewItem& record);
    void GetItem(const CtlFrameListItemQuery& query, bool shownOnly) const;

    // A null layout or measure handler selects the built-in stacking; a null sort handler leaves
    // the children in the order they were created in or moved to.
    CtlFrameListLayoutHandler m_layoutHandler = nullptr;
    CtlFrameListMeasureHandler m_measureHandler = nullptr;
    CtlFrameListSortHandler m_sortHandler = nullptr;
};

// Gives Layout and Measure the same set of items, so the measured height covers exactly the items
// that get placed. Sort does not use it, since hidden items have to be ordered as well.
TArray<FrameId> CtlFrameList::Items() const {
    TArray<FrameId> items{64};
    items.Reserve(50);
    const bool all = IncludesHidden();
    for (FrameId c = FirstChild(m_frameId); c; c = NextChild(m_frameId, c))
        if (all || FrameIsShown(c))
            items.Add(c);
    return items;
}

void CtlFrameList::Layout(const FrameMsgLayout& layout) {
    const TArray<FrameId> items = Items();
    // A handler replaces the built-in stacking entirely; no item is placed here after it returns.
    if (m_layoutHandler) {
        m_layoutHandler(items, layout);
        return;
    }
    // The y axis grows upwards, so the stack starts at the client height and works down. With a
    // client height of 100 and items 20 and 30 high, the items are placed at y 80 and y 50. Items
    // that do not fit go on to negative y; nothing is shrunk.
    float top = layout.clientHeight;
    for (FrameId item : items) {
        const float h = FrameMeasure(item, {layout.clientWidth, 0}).y;
        top -= h;
        FrameSetRect(item, {0, top}, {layout.clientWidth, h});
    }
}

void CtlFrameList::Measure(FrameMsgMeasure& measure) {
    const TArray<FrameId> items = Items();
    if (m_measureHandler) {
        m_measureHandler(items, measure);
        return;
    }
    // Widths take the maximum and heights add up. Items of 40x20 and 60x30 under a maxWidth of 200
    // answer 200x50, or 60x50 with FIT_WIDTH. An empty list answers a height of 0.
    float width = 0, height = 0;
    for (FrameId item : items) {
        const FrameVec2 size = FrameMeasure(item, {measure.maxWidth, 0});
        width = size.x > width ? size.x : width;
        height += size.y;
    }
    measure.answer[0] = FrameTestStyles(m_frameId, CTL_FRAMELIST_STYLE_FIT_WIDTH) ? width : measure.maxWidth;
    measure.answer[1] = height;
}

// A bottom-up merge sort over the child order: a right item that belongs before the current left
// one is moved in front of it, so items move only when out of order and equal items keep their
// order.
void CtlFrameList::Sort() {
    // A local copy of the order gives access by index; each move below is made both in the frames
    // and in this copy, and the two must stay in step for order[left] to be the right anchor.
    TArray<FrameId> order{64};
    for (FrameId c = FirstChild(m_frameId); c; c = NextChild(m_frameId, c))
        order.Add(c);
    const u32 n = order.Count();
    bool moved = false;
    // Runs of width items are already sorted, and each pass merges neighbouring pairs of them. A
    // last run without a partner is left for a later pass, and the end is cut to n when the second
    // run is short.
    for (u32 width = 1; width < n; width *= 2) {
        for (u32 start = 0; start + width < n; start += 2 * width) {
            u32 left = start, mid = start + width;
            const u32 end = start + 2 * width < n ? start + 2 * width : n;
            // left is the next item to settle and mid is both the end of the left run and the head
            // of the right one. Merging 1 3 with 2 4: 1 stays before 2, then 3 belongs after 2, so
            // 2 moves in front of 3 and gives 1 2 3 4; 3 against 4 then needs no move.
            while (left < mid && mid < end) {
                if (!After(order[left], order[mid])) {
                    ++left;
                    continue;
                }
                const FrameId right = order[mid];
                FrameMoveSibling(right, 1, order[left]);
                // Shifts the rest of the left run up one place over the slot of the moved item,
                // which is why that item was saved in right first. The left run now starts and
                // ends one further on, so both indexes advance.
                order.Move(left + 1, left, mid - left);
                order[left] = right;
                moved = true;
                ++left;
                ++mid;
            }
        }
    }
    // A list that was already in order causes no new layout.
    if (moved)
        Relayout();
}

// Moves one item whose key has changed, and returns whether it moved; the caller does the
// Relayout. The other items must already be in order, because each scan stops at the first
// neighbour that is not out of order with the item.
bool CtlFrameList::Reposition(FrameId item) {
    ASSERTMSG(item, "itemFrameId");
    ASSERTMSG(m_sortHandler, "m_sortHandler");
    FrameId next = NextChild(m_frameId, item);
    if (next && After(item, next)) {
        // last becomes the furthest following item that belongs before this one. In 1 5 3 4 6 with
        // 5 to be placed, the scan passes 3 and 4, stops at 6, and puts 5 after 4.
        FrameId last = next;
        for (next = NextChild(m_frameId, last); next && After(item, next); next = NextChild(m_frameId, next))
            last = next;
        FrameMoveSibling(item, 0, last);
        return true;
    }
    // Reached only when the item need not go forward. The same scan runs backwards and the item
    // lands in front of the furthest one that belongs after it; equal items are not passed.
    FrameId prev = PrevChild(m_frameId, item);
    if (prev && After(prev, item)) {
        FrameId last = prev;
        for (prev = PrevChild(m_frameId, last); prev && After(prev, item); prev = PrevChild(m_frameId, prev))
            last = prev;
        FrameMoveSibling(item, 1, last);
        return true;
    }
    return false;
}

// Adds the two placement styles to whatever style the caller asked for. The returned id may be one
// that is no longer valid, so callers that go on to use it have to check.
FrameId CtlFrameList::Add(const CtlFrameListNewItem& record) {
    const FrameId item =
        FrameCreate(m_frameId, record.style | ITEM_PLACEMENT_STYLES, record.code, record.proc, record.createParam,
                    nullptr);
    if (!FrameIsValid(item) || !m_sortHandler)
        return item;
    // Tries both ends before walking the list, so an item that belongs at an end takes one or two
    // comparisons. An item equal to the first goes in front of it, and one equal to the last goes
    // behind it. The tests against item itself cover the case where it already stands at that end;
    // for an only child, Reposition finds no neighbours and reports no move.
    const FrameId first = FirstChild(m_frameId), last = LastChild(m_frameId);
    bool moved = true;
    if (first != item && !After(item, first))
        FrameMoveSibling(item, 1, first);
    else if (last != item && !After(last, item))
        FrameMoveSibling(item, 0, last);
    else
        moved = Reposition(item);
    if (moved)
        Relayout();
    return item;
}

void CtlFrameList::GetItem(const CtlFrameListItemQuery& query, bool shownOnly) const {
    FrameId found = 0;
    // Moves at least once, so the starting item is never its own answer, then goes on past hidden
    // items when only shown ones are wanted. Returns 0 when it runs off the end.
    auto step = [&](FrameId from, bool forward) {
        FrameId c = from;
        do
            c = forward ? NextChild(m_frameId, c) : PrevChild(m_frameId, c);
        while (c && shownOnly && !FrameIsShown(c));
        return c;
    };
    switch (query.relation) {
    case CTL_FRAMELIST_AFTER:
    case CTL_FRAMELIST_BEFORE: {
        const FrameId sibling = Item(m_frameId, query.siblingCode);
        ASSERTMSG(sibling, "siblingFrameId");
        found = step(sibling, query.relation == CTL_FRAMELIST_AFTER);
        break;
    }
    case CTL_FRAMELIST_FIRST:
        found = FirstChild(m_frameId);
        // The end item itself is a valid answer here, so step is called only when that item is
        // hidden.
        if (found && shownOnly && !FrameIsShown(found))
            found = step(found, true);
        break;
    case CTL_FRAMELIST_LAST:
        found = LastChild(m_frameId);
        if (found && shownOnly && !FrameIsShown(found))
            found = step(found, false);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'msg.relation'");
    }
    if (query.frameId)
        *query.frameId = found;
    // The code is 0 when nothing was found, and 0 may also be the code of an item; the frame id
    // tells the two apart.
    if (query.code)
        *query.code = found ? FrameGetChildId(found) : 0;
}

CtlAnswer CtlFrameList::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case CTL_FRAMELIST_MSG_DESTROY_ALL:
        FrameDestroyChildren(id);
        break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        ASSERTMSG(wparam, "msg");
        const FrameId item = Add(*reinterpret_cast<const CtlFrameListNewItem*>(wparam));
        if (lparam)
            *reinterpret_cast<FrameId*>(lparam) = item;
        break;
    }
    case CTL_FRAMELIST_MSG_DESTROY_ITEM:
        FrameDestroy(CheckedItem(id, (u32)wparam));
        break;
    case CTL_FRAMELIST_MSG_GET_ITEM:
    case CTL_FRAMELIST_MSG_GET_SHOWN_ITEM:
        ASSERTMSG(wparam, "msg");
        GetItem(*reinterpret_cast<const CtlFrameListItemQuery*>(wparam), hdr.msgId == CTL_FRAMELIST_MSG_GET_SHOWN_ITEM);
        break;
    // Does not assert that the item exists, so this message can be used to ask whether a code is
    // present.
    case CTL_FRAMELIST_MSG_GET_ITEM_FRAME:
        ASSERTMSG(lparam, "itemFrameId");
        *reinterpret_cast<FrameId*>(lparam) = Item(id, (u32)wparam);
        break;
    case CTL_FRAMELIST_MSG_GET_ITEM_RECT:
        ASSERTMSG(lparam, "itemRect");
        *reinterpret_cast<FrameRect*>(lparam) = FrameGetRect(CheckedItem(id, (u32)wparam));
        break;
    // Counts hidden items: a list whose items are all hidden is not empty.
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        ASSERTMSG(lparam, "isEmpty");
        *reinterpret_cast<u32*>(lparam) = FirstChild(id) ? 0 : 1;
        break;
    case CTL_FRAMELIST_MSG_IS_SHOWN:
        ASSERTMSG(lparam, "isShown");
        *reinterpret_cast<u32*>(lparam) = FrameIsShown(CheckedItem(id, (u32)wparam)) ? 1 : 0;
        break;
    case CTL_FRAMELIST_MSG_MOVE_ITEM: {
        ASSERTMSG(wparam, "msg");
        const auto& move = *reinterpret_cast<const CtlFrameListMove*>(wparam);
        const FrameId item = CheckedItem(id, move.code);
        // The second argument of FrameMoveSibling is 0 for after and 1 for before the sibling.
        // With no sibling, 0 puts the item first and 1 puts it last.
        switch (move.relation) {
        case CTL_FRAMELIST_AFTER:
        case CTL_FRAMELIST_BEFORE: {
            const FrameId sibling = Item(id, move.siblingCode);
            ASSERTMSG(sibling, "siblingFrameId");
            FrameMoveSibling(item, move.relation == CTL_FRAMELIST_AFTER ? 0 : 1, sibling);
            break;
        }
        case CTL_FRAMELIST_FIRST:
            FrameMoveSibling(item, 0, 0);
            break;
        case CTL_FRAMELIST_LAST:
            FrameMoveSibling(item, 1, 0);
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'msg.relation'");
        }
        // The sort handler is not consulted, so a move in a sorted list can break the order that
        // Add and Reposition rely on until the next Sort.
        Relayout();
        break;
    }
    case CTL_FRAMELIST_MSG_SORT:
        if (m_sortHandler)
            Sort();
        break;
    case CTL_FRAMELIST_MSG_REPOSITION:
        // The handler is tested first because Reposition asserts it; without one, the message does
        // nothing and the code is not even looked up.
        if (m_sortHandler && Reposition(CheckedItem(id, (u32)wparam)))
            Relayout();
        break;
    case CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER: {
        const auto handler = reinterpret_cast<CtlFrameListLayoutHandler>(wparam);
        // Setting the same handler again costs no new layout. A layout handler affects only
        // placement and a measure handler only size, so each invalidates just its own part.
        if (handler != m_layoutHandler) {
            m_layoutHandler = handler;
            FrameInvalidateLayout(id);
        }
        break;
    }
    case CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER: {
        const auto handler = reinterpret_cast<CtlFrameListMeasureHandler>(wparam);
        if (handler != m_measureHandler) {
            m_measureHandler = handler;
            FrameInvalidateSize(id);
        }
        break;
    }
    case CTL_FRAMELIST_MSG_SET_SORT_HANDLER: {
        const auto handler = reinterpret_cast<CtlFrameListSortHandler>(wparam);
        if (handler != m_sortHandler) {
            m_sortHandler = handler;
            // A new handler sorts the existing items at once, which sets up the order that later
            // additions depend on. Clearing the handler leaves the items where they are.
            if (handler)
                Sort();
        }
        break;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const FrameId item = CheckedItem(id, (u32)wparam);
        const bool was = FrameIsShown(item);
        FrameShow(item, lparam != 0);
        // With INCLUDE_HIDDEN a hidden item keeps its place in the stack, so a change of
        // visibility moves nothing. Otherwise only a real change needs a new layout.
        if (was != FrameIsShown(item) && !IncludesHidden())
            Relayout();
        break;
    }
    default:
        break;
    }
    return 0;
}

// The selection: stacked on the items procedure, to which it passes what it does not finish.
class CtlFrameListSelect final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlFrameListProc; }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        // Other frame messages, such as layout and measure, go on to the items procedure.
        // Notifications 7 and 6 end here, so the parent hears of them only through the selected
        // and deselected notifications.
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == 7) {
            Select(n.childId);
            return 0;
        }
        if (n.notifyId == 6) {
            // Only the selected item can give the selection up; a 6 from any other child is
            // swallowed.
            if (m_selected && n.childId == m_code)
                Reselect();
            return 0;
        }
        return CTL_PASS;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    // Tells the item first, if it still exists, and then the parent. Does nothing when nothing is
    // selected, so no notification is sent twice.
    void Deselect() {
        if (!m_selected)
            return;
        // The state is cleared before any message goes out, so a handler that asks for the
        // selection meanwhile is told there is none.
        const u32 code = m_code;
        m_selected = 0;
        m_code = 0;
        if (FrameId item = Item(m_frameId, code))
            FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_DESELECTED, 0, 0);
        FrameNotifyParent(m_frameId, CTL_FRAMELIST_NOTIFY_DESELECTED, code, 0);
    }
    // The code must name an existing, shown item, which the asserts check. Selecting the current
    // item again sends nothing; otherwise the old item's deselection is complete before the new
    // item is recorded.
    void Select(u32 code) {
        if (m_selected && m_code == code)
            return;
        const FrameId id = m_frameId;
        Deselect();
        // Deselect runs the item's and the parent's handlers, which may destroy the list. The id
        // was copied beforehand so that this test does not need to read the object; the same holds
        // after the message to the new item.
        if (!FrameIsValid(id))
            return;
        const FrameId item = Item(id, code);
        ASSERTMSG(item, "itemFrameId");
        ASSERTMSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
        m_selected = 1;
        m_code = code;
        FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_SELECTED, 0, 0);
        if (FrameIsValid(id))
            FrameNotifyParent(id, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
    }
    // The selected item is going: a shown neighbour takes the selection, or nothing does.
    void Reselect() {
        if (!m_selected)
            return;
        const FrameId item = Item(m_frameId, m_code);
        // Without KEEP_SELECTION, or when the item is already gone and has no place to search
        // from, the selection is just dropped.
        if (!item || !FrameTestStyles(m_frameId, CTL_FRAMELIST_STYLE_KEEP_SELECTION)) {
            Deselect();
            return;
        }
        // Following items are tried first, then preceding ones. With shown items 1, 2 and 4, a
        // hidden 3 and 2 selected, 4 takes over; if 4 were absent, 1 would.
        FrameId other = item;
        do
            other = NextChild(m_frameId, other);
        while (other && !FrameIsShown(other));
        if (!other) {
            other = item;
            do
                other = PrevChild(m_frameId, other);
            while (other && !FrameIsShown(other));
        }
        if (other)
            Select(FrameGetChildId(other));
        else
            Deselect();
    }

    // m_code means something only while m_selected is set, since 0 can be a real code.
    u32 m_selected = 0;
    u32 m_code = 0;
};

CtlAnswer CtlFrameListSelect::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case CTL_FRAMELIST_MSG_DESTROY_ALL:
        // Done while the items still exist, so the selected one still gets its message. Reselect
        // would be pointless here, as the neighbours go too.
        Deselect();
        return CTL_PASS;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        // The items procedure is called from here, not by CTL_PASS, because the selection can only
        // follow once the item exists. A local receives the id, since the caller's lparam may be
        // null.
        FrameId item = 0;
        const i32 result = FrameDefProc(hdr, wparam, reinterpret_cast<uintptr_t>(&item));
        if (lparam)
            *reinterpret_cast<FrameId*>(lparam) = item;
        // Creating the item may run code that destroys the list or the item, so both are checked
        // first. Being both first and last child means the list was empty before; hidden children
        // count as well.
        if (FrameIsValid(id) && FrameTestStyles(id, CTL_FRAMELIST_STYLE_SELECT_FIRST) && item &&
            FrameIsValid(item) && FirstChild(id) == item && LastChild(id) == item)
            Select(FrameGetChildId(item));
        return result;
    }
    case CTL_FRAMELIST_MSG_DESTROY_ITEM:
        // Reselect has to run before the message is passed on: it finds a neighbour by walking
        // from the item, which must still be in the list. Hiding the selected item below follows
        // the same order.
        if (m_selected && (u32)wparam == m_code)
            Reselect();
        return CTL_PASS;
    case CTL_FRAMELIST_MSG_SHOW_ITEM:
        if (m_selected && (u32)wparam == m_code && !lparam)
            Reselect();
        return CTL_PASS;
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
        Deselect();
        return 0;
    case CTL_FRAMELIST_MSG_GET_SELECTION: {
        ASSERTMSG(lparam, "selection");
        *reinterpret_cast<CtlFrameListSelection*>(lparam) = CtlFrameListSelection{m_selected, m_code};
        return 0;
    }
    case CTL_FRAMELIST_MSG_SELECT:
        Select((u32)wparam);
        return 0;
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlFrameListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlFrameList>(hdr, wparam, lparam);
}

i32 CtlFrameListSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlFrameListSelect>(hdr, wparam, lparam);
}

FrameId CtlFrameListAddItem(FrameId listId, u32 style, u32 code, FrameProc proc, uintptr_t createParam) {
    const CtlFrameListNewItem record{style, code, proc, createParam};
    // Stays 0 if the list does not answer the message.
    FrameId item = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_ADD_ITEM, reinterpret_cast<uintptr_t>(&record),
                     reinterpret_cast<uintptr_t>(&item));
    return item;
}

void CtlFrameListGetItem(FrameId listId, u32 relation, u32 siblingCode, FrameId* frameId, u32* code) {
    const CtlFrameListItemQuery query{relation, siblingCode, frameId, code};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM, reinterpret_cast<uintptr_t>(&query), 0);
}

void CtlFrameListGetShownItem(FrameId listId, u32 relation, u32 siblingCode, FrameId* frameId, u32* code) {
    const CtlFrameListItemQuery query{relation, siblingCode, frameId, code};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_SHOWN_ITEM, reinterpret_cast<uintptr_t>(&query), 0);
}

FrameId CtlFrameListGetItemFrameId(FrameId listId, u32 code) {
    FrameId item = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM_FRAME, code, reinterpret_cast<uintptr_t>(&item));
    return item;
}

// The rectangle is cleared first, so a frame that does not handle the message leaves the caller
// with zeros.
void CtlFrameListGetItemRect(FrameId listId, u32 code, FrameRect* rect) {
    ASSERTMSG(rect, "itemRect");
    *rect = FrameRect{0, 0, 0, 0};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM_RECT, code, reinterpret_cast<uintptr_t>(rect));
}

bool CtlFrameListIsEmpty(FrameId listId) {
    u32 empty = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
    return empty != 0;
}

bool CtlFrameListIsItemShown(FrameId listId, u32 code) {
    u32 shown = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_IS_SHOWN, code, reinterpret_cast<uintptr_t>(&shown));
    return shown != 0;
}

// siblingCode is read only for the AFTER and BEFORE relations and is ignored for FIRST and LAST.
void CtlFrameListMoveItem(FrameId listId, u32 code, u32 relation, u32 siblingCode) {
    const CtlFrameListMove move{code, relation, siblingCode};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_MOVE_ITEM, reinterpret_cast<uintptr_t>(&move), 0);
}

void CtlFrameListSort(FrameId listId) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SORT, 0, 0);
}

void CtlFrameListSetLayoutHandler(FrameId listId, CtlFrameListLayoutHandler handler) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, reinterpret_cast<uintptr_t>(handler), 0);
}

void CtlFrameListSetMeasureHandler(FrameId listId, CtlFrameListMeasureHandler handler) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, reinterpret_cast<uintptr_t>(handler), 0);
}

void CtlFrameListSetSortHandler(FrameId listId, CtlFrameListSortHandler handler) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, reinterpret_cast<uintptr_t>(handler), 0);
}

// In a list with the selection, hiding the selected item first hands the selection on or drops it.
void CtlFrameListShowItem(FrameId listId, u32 code, bool show) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SHOW_ITEM, code, show ? 1 : 0);
}

void CtlFrameListClearSelection(FrameId listId) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, 0);
}

// Use the return value to tell whether there is a selection, as a code of 0 is ambiguous. A list
// that runs only CtlFrameListProc ignores the message and so reports none.
bool CtlFrameListGetSelection(FrameId listId, u32* selectedCode) {
    ASSERTMSG(selectedCode, "selectedCode");
    CtlFrameListSelection selection{0, 0};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_SELECTION, 0, reinterpret_cast<uintptr_t>(&selection));
    *selectedCode = selection.code;
    return selection.selected != 0;
}

void CtlFrameListSelectItem(FrameId listId, u32 code) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SELECT, code, 0);
}

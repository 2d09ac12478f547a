/*
 * Places child frames at an edge, a corner or the centre of a container, and builds on that a set
 * of queues that take turns on screen. All queues share one registry, one active item and one
 * sequence counter, while each item's own user data says whether and since when it waits. An item
 * is created hidden, receives a number and is activated at once if nothing else is active. When
 * the active item leaves or its queue goes, ChooseNext picks the successor across all queues by
 * priority, then by waiting time.
 */
#include "Kx/Ui/Common/UiPlacement.h"

#include <algorithm>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

constexpr u32 ITEM_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 ALL_MOUSE_FLAGS = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

// FRAME_MSG_CREATE carries the address of the create parameter.
uintptr_t CreateParam(uintptr_t wparam) {
    return wparam ? *reinterpret_cast<const uintptr_t*>(wparam) : 0;
}

// ITEM_STYLE is added whatever style the caller gives, so plain and queued items follow their
// parent alike.
FrameId CreateItem(FrameId container, const UiPlacementItemParams& p, u32 extraStyle) {
    return FrameCreate(container, p.style | ITEM_STYLE | extraStyle, p.childId, p.proc, p.createParam, nullptr);
}

// Each child is placed on its own, at its measured size, so several children may overlap. In a
// width of 800 a child 200 wide goes to x = 0, 600 or, with neither flag, 300. Left wins over
// right and bottom over top if both are set.
void Layout(FrameId container, u32 flags, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    for (FrameId child = FrameEnumChildren(container, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameEnumChildren(container, FRAME_REL_NEXT_CHILD, child)) {
        const FrameVec2 size = FrameMeasure(child, {w, h});
        const float x = (flags & UI_PLACE_LEFT) ? 0 : (flags & UI_PLACE_RIGHT) ? w - size.x : (w - size.x) / 2;
        const float y = (flags & UI_PLACE_BOTTOM) ? 0 : (flags & UI_PLACE_TOP) ? h - size.y : (h - size.y) / 2;
        FrameSetRect(child, {x, y}, size);
    }
}

// ---- The queues' shared state ----------------------------------------------------------------

struct QueueEntry {
    FrameId queue;
    u32 inverted;  // ~priority: the registry runs by priority, highest first
};

// The registry must stay sorted by inverted, as ChooseNext takes neighbours with equal values for
// one group. An active of 0 means that no item has the turn.
struct Queues {
    std::vector<QueueEntry> registry;
    FrameId active = 0;
    u32 sequence = 0;
};
Queues s_queues;

// The user data holds the item's sequence number while it waits, or UI_QUEUE_NOT_WAITING.
u32 StateOf(FrameId item) {
    return (u32)FrameGetUserData(item);
}
void SetState(FrameId item, u32 state) {
    FrameSetUserData(item, state);
}
bool IsWaiting(FrameId item) {
    return StateOf(item) != UI_QUEUE_NOT_WAITING;
}

// Hands out the current number and steps over the value reserved for not waiting, restarting at 0.
u32 NextSequence() {
    const u32 n = s_queues.sequence++;
    if (s_queues.sequence == UI_QUEUE_NOT_WAITING)
        s_queues.sequence = 0;
    return n;
}

void MoveToEnd(FrameId item) {
    FrameMoveSibling(item, 1, 0);
}

void Announce(u32 shown) {
    FrameBroadcastWords(UI_MSG_QUEUE_ITEM_SHOWN, {shown});
}

void HideItem(FrameId item) {
    FrameShow(item, false);
    Announce(0);
}

// The item is recorded as active before it is shown and told, so a question about it from its own
// handler is answered correctly.
void Activate(FrameId queue, FrameId item) {
    s_queues.active = item;
    FrameShow(item, true);
    FrameSendMessage(item, UI_QUEUE_ITEM_ACTIVATE, 0, 0);
    Announce(1);
    // The handlers just run may have destroyed the queue.
    if (FrameIsValid(queue)) {
        FrameInvalidateSize(queue);
        FrameInvalidateLayout(queue);
    }
}

// The first waiting item of a queue in child order (0: none).
FrameId FirstWaiting(FrameId queue) {
    for (FrameId child = FrameEnumChildren(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameEnumChildren(queue, FRAME_REL_NEXT_CHILD, child))
        if (IsWaiting(child))
            return child;
    return 0;
}

// Activates the next item: within the first group of equal priority holding any waiting item,
// the one waiting longest (smallest sequence number). Queues being destroyed take no part.
void ChooseNext() {
    // Cleared first, so that no item stays active if none is found.
    s_queues.active = 0;
    const std::vector<QueueEntry>& r = s_queues.registry;
    for (size_t group = 0; group < r.size();) {
        size_t end = group;
        FrameId best = 0, bestQueue = 0;
        for (; end < r.size() && r[end].inverted == r[group].inverted; ++end) {
            if (!FrameIsValid(r[end].queue) || FrameIsDestroying(r[end].queue))
                continue;
            const FrameId first = FirstWaiting(r[end].queue);
            // Only the first waiting child of each queue is compared. If two queues of equal
            // priority offer numbers 7 and 4, the item with 4 goes next.
            if (first && (!best || StateOf(first) < StateOf(best))) {
                best = first;
                bestQueue = r[end].queue;
            }
        }
        if (best) {
            // Activate runs handlers that may alter the registry, so the loop ends here and does
            // not touch it again.
            Activate(bestQueue, best);
            return;
        }
        group = end;
    }
}

// Done, or destroyed: the item leaves the line and hides.
void ItemLeaves(FrameId queue, FrameId item, bool destroyed) {
    // Taken out of the line first; otherwise ChooseNext could pick the same item again.
    SetState(item, UI_QUEUE_NOT_WAITING);
    if (!destroyed)
        MoveToEnd(item);
    HideItem(item);
    if (item != s_queues.active)
        return;
    if (FrameIsDestroying(queue))
        s_queues.active = 0;  // the queue chooses among the others when it goes
    else
        ChooseNext();
}

// The parameter points to the u32 priority and is required. Numbering restarts when the first
// queue registers.
void QueueCreated(FrameId queue, uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const u32 priority = *reinterpret_cast<const u32*>(createParam);
    std::vector<QueueEntry>& r = s_queues.registry;
    if (r.empty())
        s_queues.sequence = 0;
    const u32 inverted = ~priority;
    // Inverting makes an ascending search put high priorities in front: ~5 is below ~3, so
    // priority 5 precedes 3. A new queue lands ahead of its equals, which does not favour it, as
    // ties go by sequence number.
    const auto at = std::lower_bound(r.begin(), r.end(), inverted,
                                     [](const QueueEntry& e, u32 key) { return e.inverted < key; });
    r.insert(at, QueueEntry{queue, inverted});
}

void QueueDestroyed(FrameId queue) {
    std::vector<QueueEntry>& r = s_queues.registry;
    const auto at = std::find_if(r.begin(), r.end(), [queue](const QueueEntry& e) { return e.queue == queue; });
    ASSERTMSG(at != r.end(), "ptr != term");
    // Removed before ChooseNext runs, so the dying queue cannot be chosen.
    r.erase(at);
    // An active item of another queue keeps its turn.
    if (s_queues.active && FrameGetParent(s_queues.active) == queue)
        s_queues.active = 0;
    if (!s_queues.active)
        ChooseNext();
}

FrameId Enqueue(FrameId queue, const UiPlacementItemParams& p) {
    const FrameId item = CreateItem(queue, p, FRAME_STYLE_HIDDEN);
    if (!item)
        return 0;
    // An item already marked as not waiting by now, for instance during its creation, is given no
    // number.
    if (IsWaiting(item))
        SetState(item, NextSequence());
    // An active item is not interrupted, even by a queue of higher priority. It is told of the
    // newcomer only if both are in the same queue.
    if (!s_queues.active)
        Activate(queue, item);
    else if (FrameGetParent(s_queues.active) == queue)
        FrameSendMessage(s_queues.active, UI_QUEUE_ITEM_SIBLING_ENQUEUED, 0, 0);
    return item;
}

// A hidden item is destroyed at once. A shown one is asked first and may keep itself visible, and
// one that no longer waits is left alone, as it is already on its way out.
void Remove(FrameId queue, u32 childId) {
    const FrameId item = FrameGetChild(queue, childId);
    if (!item)
        return;
    if (!FrameIsShown(item)) {
        FrameDestroy(item);
        return;
    }
    if (!IsWaiting(item))
        return;
    // The item's handler may clear this to stay visible, as UiQueueItemMakeRoom does to fade out.
    u32 hide = 1;
    FrameSendMessage(item, UI_QUEUE_ITEM_REMOVING, (uintptr_t)&hide, 0);
    // The handler may have destroyed the item.
    if (!FrameIsValid(item))
        return;
    SetState(item, UI_QUEUE_NOT_WAITING);
    MoveToEnd(item);
    if (hide)
        HideItem(item);
    if (item == s_queues.active)
        ChooseNext();
}

bool LaterSiblingWaits(FrameId queue, FrameId item) {
    for (FrameId child = FrameEnumChildren(queue, FRAME_REL_NEXT_CHILD, item); child;
         child = FrameEnumChildren(queue, FRAME_REL_NEXT_CHILD, child))
        if (IsWaiting(child))
            return true;
    return false;
}

// Notifications from anything but a living direct child are ignored.
void OnItemNotify(const FrameMsgHeader& hdr, const NotifyParams& n) {
    const FrameId queue = hdr.frameId, item = n.childFrameId;
    if (!item || !FrameIsValid(item) || FrameGetParent(item) != queue)
        return;
    switch (n.notifyId) {
        case FRAME_NOTIFY_DESTROYED:
            ItemLeaves(queue, item, true);
            // The item still counts as a child at this point, so being both first and last means
            // that the queue is about to be empty.
            if ((hdr.style & UI_QUEUE_STYLE_SELF_DESTROY) && !FrameIsDestroying(queue) &&
                FrameEnumChildren(queue, FRAME_REL_FIRST_CHILD, 0) == item &&
                FrameEnumChildren(queue, FRAME_REL_LAST_CHILD, 0) == item)
                FrameDestroy(queue);
            break;
        case UI_QUEUE_NOTIFY_DONE: ItemLeaves(queue, item, false); break;
        // The item gives up its place but stays shown and active; the next one is chosen only when
        // it reports done or is destroyed.
        case UI_QUEUE_NOTIFY_LEAVE:
            SetState(item, UI_QUEUE_NOT_WAITING);
            MoveToEnd(item);
            break;
        case UI_QUEUE_NOTIFY_HIDE: HideItem(item); break;
        case UI_QUEUE_NOTIFY_WAIT_AGAIN:
            // An item that already waits keeps its older number, and so its place.
            if (item == s_queues.active || IsWaiting(item))
                break;
            SetState(item, NextSequence());
            MoveToEnd(item);
            if (!s_queues.active)
                ChooseNext();
            break;
        case UI_QUEUE_NOTIFY_IS_ACTIVE:
            if (u32* out = reinterpret_cast<u32*>(n.data))
                *out = item == s_queues.active;
            break;
        case UI_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED:
            if (u32* out = reinterpret_cast<u32*>(n.data))
                *out = LaterSiblingWaits(queue, item);
            break;
        default: break;
    }
}

}  // namespace

// ---- Placement container -----------------------------------------------------------------------

i32 UiPlacementContainerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            *hdr.param = hdr.classFlags & UI_PLACE_MASK;
            // Takes no mouse input itself.
            FrameSetMouseFlags(hdr.frameId, 0, ALL_MOUSE_FLAGS);
            break;
        case FRAME_MSG_LAYOUT: Layout(hdr.frameId, (u32)*hdr.param, *reinterpret_cast<const FrameMsgLayout*>(wparam)); break;
        case FRAME_MSG_MEASURE: {
            const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
            m->answer[0] = m->maxWidth;
            m->answer[1] = m->maxHeight;
            return 0;
        }
        // Derives the placement flags anew from where the container lies in its parent, and asks
        // for a layout only if they changed.
        case FRAME_MSG_RECT_CHANGED: {
            const auto* r = reinterpret_cast<const FrameMsgRectChanged*>(wparam);
            const float offset[2] = {r->x, r->y}, size[2] = {r->width, r->height};
            const float parent[2] = {r->parentWidth, r->parentHeight};
            const u32 flags = UiCalcAnchorFlags(offset, size, parent, false);
            if (flags != *hdr.param) {
                *hdr.param = flags;
                FrameInvalidateLayout(hdr.frameId);
            }
            break;
        }
        case UI_PLACE_MSG_ADD:
            if (!wparam)
                return 0;
            return (i32)CreateItem(hdr.frameId, *reinterpret_cast<const UiPlacementItemParams*>(wparam), 0);
        case UI_PLACE_MSG_REMOVE: {
            const FrameId item = FrameGetChild(hdr.frameId, (u32)wparam);
            // The item must exist here, whereas the queue's remove message ignores an unknown id.
            ASSERTMSG(item, "itemFrame");
            FrameDestroy(item);
            return 0;
        }
        case UI_PLACE_MSG_GET_ITEM: return (i32)FrameGetChild(hdr.frameId, (u32)wparam);
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

FrameId UiPlacementContainerAdd(FrameId container, u32 style, u32 childId, FrameProc proc, uintptr_t createParam) {
    const UiPlacementItemParams p{style, childId, proc, createParam};
    return (FrameId)FrameSendMessage(container, UI_PLACE_MSG_ADD, (uintptr_t)&p, 0);
}

FrameId UiPlacementContainerGetItem(FrameId container, u32 childId) {
    return (FrameId)FrameSendMessage(container, UI_PLACE_MSG_GET_ITEM, childId, 0);
}

// ---- Frame queue ---------------------------------------------------------------------------------

i32 UiFrameQueueProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // Names the placement container as the base, which supplies the layout and measuring that
        // this procedure lacks.
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = UiPlacementContainerProc;
            return 0;
        case FRAME_MSG_CREATE:
            QueueCreated(hdr.frameId, CreateParam(wparam));
            FrameSetMouseFlags(hdr.frameId, 0, ALL_MOUSE_FLAGS);
            break;
        case FRAME_MSG_DESTROY: QueueDestroyed(hdr.frameId); break;
        case FRAME_MSG_NOTIFY: OnItemNotify(hdr, *reinterpret_cast<const NotifyParams*>(wparam)); break;
        case UI_QUEUE_MSG_CLEAR: FrameDestroyChildren(hdr.frameId); return 0;
        case UI_QUEUE_MSG_REMOVE: Remove(hdr.frameId, (u32)wparam); return 0;
        case UI_QUEUE_MSG_ENQUEUE:
            if (!wparam)
                return 0;
            return (i32)Enqueue(hdr.frameId, *reinterpret_cast<const UiPlacementItemParams*>(wparam));
        case UI_QUEUE_MSG_GET_ITEM: {
            const FrameId item = FrameGetChild(hdr.frameId, (u32)wparam);
            if (!item)
                LogMsg(2, "Frame queue: no item %u", (u32)wparam);
            return (i32)item;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

FrameId UiFrameQueueGetActive() {
    return s_queues.active;
}

// Keeps the reserved value out of the counter, as NextSequence does.
void UiFrameQueueSetSequence(u32 next) {
    s_queues.sequence = next == UI_QUEUE_NOT_WAITING ? 0 : next;
}

// The timer is stopped first so that it cannot fire during the fade, which starts from the current
// opacity so as not to jump.
void UiQueueItemFadeAway(FrameId item, u32 timer, float seconds) {
    FrameKillTimer(item, timer);
    FrameFadeOpacity(item, FrameGetOpacity(item), 0, seconds, FRAME_FADE_DESTROY);
}

// Meant for an item's answer to UI_QUEUE_ITEM_REMOVING: clearing hide stops Remove from hiding the
// item, so the fade can be seen while the next one is activated. A null hide is allowed.
void UiQueueItemMakeRoom(FrameId item, u32 timer, float seconds, u32* hide) {
    if (hide)
        *hide = 0;
    UiQueueItemFadeAway(item, timer, seconds);
}

// Containers of the game view's pop-up panels. The placement container lays its children out by
// anchor flags and re-derives the flags from the nearer edges when it is moved, so a panel keeps
// its side of the screen when the window is resized. The frame queue is a placement container
// whose items are shown one at a time across every queue of the program: items wait in line,
// one item of the whole interface is active (shown) at once, queues have priorities, and among
// equal priorities the item that has waited longest goes first. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/UiMsg/UiMsg.h"

// Placement flags (the placement class's word): 2 left, 8 right, neither centred horizontally;
// 4 bottom (y = 0), 0x10 top, neither centred vertically.
enum : u32 {
    UI_PLACE_LEFT = 0x02,
    UI_PLACE_BOTTOM = 0x04,
    UI_PLACE_RIGHT = 0x08,
    UI_PLACE_TOP = 0x10,
    UI_PLACE_MASK = 0x1E,
};

// Messages of the placement container.
enum : u32 {
    UI_PLACE_MSG_ADD = 70,       // wparam: const UiPlacementItemParams*; answers the item's frame id
    UI_PLACE_MSG_REMOVE = 71,    // wparam: child id
    UI_PLACE_MSG_GET_ITEM = 72,  // wparam: child id; answers the item's frame id
};

// Messages of the frame queue.
enum : u32 {
    UI_QUEUE_MSG_CLEAR = 73,     // destroys every item
    UI_QUEUE_MSG_REMOVE = 74,    // wparam: child id
    UI_QUEUE_MSG_ENQUEUE = 75,   // wparam: const UiPlacementItemParams*; answers the item's frame id
    UI_QUEUE_MSG_GET_ITEM = 77,  // wparam: child id; answers the item's frame id
};

// Messages the queue sends its items: 70 when it becomes active; 71 when it is removed while
// shown (wparam: u32* that starts at 1, hide; the item writes 0 to stay visible); 72 when
// another item of its queue was enqueued while it is active.
enum : u32 {
    UI_QUEUE_ITEM_ACTIVATE = 70,
    UI_QUEUE_ITEM_REMOVING = 71,
    UI_QUEUE_ITEM_SIBLING_ENQUEUED = 72,
};

// Notifications an item raises to its queue (FrameNotifyParent): done (leave the line and hide),
// leave the line as it stands, hide without leaving, wait again at the end of the line, and two
// queries whose data is a u32* out word: whether this item is the active one, and whether any
// later sibling waits.
enum : u32 {
    UI_QUEUE_NOTIFY_DONE = 6,
    UI_QUEUE_NOTIFY_LEAVE = 7,
    UI_QUEUE_NOTIFY_HIDE = 8,
    UI_QUEUE_NOTIFY_WAIT_AGAIN = 9,
    UI_QUEUE_NOTIFY_IS_ACTIVE = 10,
    UI_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED = 11,
};

// A queue of this style destroys itself when its last item goes.
constexpr u32 UI_QUEUE_STYLE_SELF_DESTROY = 0x1000;
// An item's user word while it is not waiting; any other value is its place in line.
constexpr u32 UI_QUEUE_NOT_WAITING = 0xFFFFFFFFu;

struct UiPlacementItemParams {
    u32 style;
    u32 childId;
    FrameProc proc;
    uintptr_t createParam;
};

// The placement container: created with FrameCreate (centred) or added with FrameAddClass, the
// flags being the class word.
i32 UiPlacementContainerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
FrameId UiPlacementContainerAdd(FrameId container, u32 style, u32 childId, FrameProc proc, uintptr_t createParam);
FrameId UiPlacementContainerGetItem(FrameId container, u32 childId);

// The frame queue: its create parameter points to a record whose first word is its priority.
i32 UiFrameQueueProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The active item of the whole interface (0: none).
FrameId UiFrameQueueGetActive();
// The next sequence number to give (tests move it near the end of its range).
void UiFrameQueueSetSequence(u32 next);
// An item's end: its timer killed, it fades from its opacity to nothing over `seconds` and then
// goes. The queue's request to make room (UI_QUEUE_ITEM_REMOVING, wparam `hide`) ends it so,
// shown while it fades (*hide 0).
void UiQueueItemFadeAway(FrameId item, u32 timer, float seconds);
void UiQueueItemMakeRoom(FrameId item, u32 timer, float seconds, u32* hide);

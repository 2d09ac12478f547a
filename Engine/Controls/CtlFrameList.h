// Frame lists: containers whose items are whole child frames, each named by a code (its child
// id), stacked from the top in child order, optionally kept sorted by an owner's handler and laid
// out or measured by the owner's handlers; hidden items leave the stack. CtlFrameListSelectProc,
// stacked on CtlFrameListProc, adds a single selection. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN = 0x2000,  // hidden items keep their place
    CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000,       // the measure answers the widest item
    CTL_FRAMELIST_STYLE_KEEP_SELECTION = 0x8000,  // a neighbour takes the selection of an item that goes
    CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000,   // the first item of an empty list is selected
};

enum : u32 {
    CTL_FRAMELIST_MSG_DESTROY_ALL = FRAME_MSG_EX,
    CTL_FRAMELIST_MSG_ADD_ITEM = 71,             // wparam: const CtlFrameListNewItem*; lparam: FrameId* or null
    CTL_FRAMELIST_MSG_DESTROY_ITEM = 72,         // wparam: code
    CTL_FRAMELIST_MSG_GET_ITEM = 73,             // wparam: const CtlFrameListItemQuery*
    CTL_FRAMELIST_MSG_GET_SHOWN_ITEM = 74,       // wparam: const CtlFrameListItemQuery*
    CTL_FRAMELIST_MSG_GET_ITEM_FRAME = 75,       // wparam: code; lparam: FrameId*
    CTL_FRAMELIST_MSG_GET_ITEM_RECT = 76,        // wparam: code; lparam: FrameRect* (root coordinates)
    CTL_FRAMELIST_MSG_IS_EMPTY = 77,             // lparam: u32*
    CTL_FRAMELIST_MSG_IS_SHOWN = 78,             // wparam: code; lparam: u32*
    CTL_FRAMELIST_MSG_MOVE_ITEM = 79,            // wparam: const CtlFrameListMove*
    CTL_FRAMELIST_MSG_SORT = 80,
    CTL_FRAMELIST_MSG_REPOSITION = 81,           // wparam: code
    CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER = 82,   // wparam: CtlFrameListLayoutHandler
    CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER = 83,  // wparam: CtlFrameListMeasureHandler
    CTL_FRAMELIST_MSG_SET_SORT_HANDLER = 84,     // wparam: CtlFrameListSortHandler
    CTL_FRAMELIST_MSG_SHOW_ITEM = 85,            // wparam: code; lparam: show
    CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86,
    CTL_FRAMELIST_MSG_GET_SELECTION = 87,        // lparam: CtlFrameListSelection*
    CTL_FRAMELIST_MSG_SELECT = 88,               // wparam: code
};

// Sent by the selection to its items.
enum : u32 {
    CTL_FRAMELIST_ITEM_MSG_DESELECTED = FRAME_MSG_EX,
    CTL_FRAMELIST_ITEM_MSG_SELECTED = 71,
};

// Items ask for the selection with their notification 7 (and give it up with 6).
enum : u32 {
    CTL_FRAMELIST_NOTIFY_ITEM = FRAME_NOTIFY_EX,  // data: const NotifyParams*, the item's notification
    CTL_FRAMELIST_NOTIFY_DESELECTED = 7,          // data: the item's code
    CTL_FRAMELIST_NOTIFY_SELECTED = 8,            // data: the item's code
};

enum : u32 {
    CTL_FRAMELIST_AFTER = 0,   // the item after the sibling
    CTL_FRAMELIST_BEFORE = 1,  // the item before the sibling
    CTL_FRAMELIST_FIRST = 2,
    CTL_FRAMELIST_LAST = 3,
};

struct CtlFrameListNewItem {
    u32 style;
    u32 code;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlFrameListItemQuery {
    u32 relation;
    u32 siblingCode;
    FrameId* frameId;  // out, may be null
    u32* code;         // out, may be null
};

struct CtlFrameListMove {
    u32 code;
    u32 relation;
    u32 siblingCode;
};

struct CtlFrameListSelection {
    u32 selected;
    u32 code;
};

// items: the frames stacked (in child order; the hidden ones too with INCLUDE_HIDDEN).
using CtlFrameListLayoutHandler = void (*)(const TArray<FrameId>& items, const FrameMsgLayout& layout);
using CtlFrameListMeasureHandler = void (*)(const TArray<FrameId>& items, FrameMsgMeasure& measure);
// Non-zero when item a belongs after item b.
using CtlFrameListSortHandler = u32 (*)(FrameId a, FrameId b);

i32 CtlFrameListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CtlFrameListSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

FrameId CtlFrameListAddItem(FrameId listId, u32 style, u32 code, FrameProc proc, uintptr_t createParam);
void CtlFrameListGetItem(FrameId listId, u32 relation, u32 siblingCode, FrameId* frameId, u32* code);
void CtlFrameListGetShownItem(FrameId listId, u32 relation, u32 siblingCode, FrameId* frameId, u32* code);
FrameId CtlFrameListGetItemFrameId(FrameId listId, u32 code);
void CtlFrameListGetItemRect(FrameId listId, u32 code, FrameRect* rect);
bool CtlFrameListIsEmpty(FrameId listId);
bool CtlFrameListIsItemShown(FrameId listId, u32 code);
void CtlFrameListMoveItem(FrameId listId, u32 code, u32 relation, u32 siblingCode);
void CtlFrameListSort(FrameId listId);
void CtlFrameListSetLayoutHandler(FrameId listId, CtlFrameListLayoutHandler handler);
void CtlFrameListSetMeasureHandler(FrameId listId, CtlFrameListMeasureHandler handler);
void CtlFrameListSetSortHandler(FrameId listId, CtlFrameListSortHandler handler);
void CtlFrameListShowItem(FrameId listId, u32 code, bool show);
void CtlFrameListClearSelection(FrameId listId);
// Whether an item is selected; its code goes to selectedCode.
bool CtlFrameListGetSelection(FrameId listId, u32* selectedCode);
void CtlFrameListSelectItem(FrameId listId, u32 code);

// Drop lists: a closed field that shows the selected item of a list of coded texts and opens a
// pop-up list control under itself (or over itself near the bottom of the screen) to choose
// another. Each item carries a value for its owner; texts are decoded as they arrive and again
// when the language changes, and an owner's sort function keeps them in order, the selected item
// staying selected when items move. With FRAME_STYLE_TAB_STOP typing selects the first item
// whose text starts with what was typed within a second. Event thread only.
#pragma once

#include "Engine/Frame/FrText.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000,  // rows of the opened list on one line
};

constexpr u32 CTL_DROPLIST_INDEX_NULL = 0xFFFFFFFFu;
constexpr u32 CTL_DROPLIST_LIST_CHILD = 0;  // the opened list

enum : u32 {
    CTL_DROPLIST_MSG_ADD_ITEM = FRAME_MSG_EX,  // wparam: const CtlDropListNewItem*
    CTL_DROPLIST_MSG_ADD_DISABLED_ITEM = 71,   // wparam: const CtlDropListNewItem*
    CTL_DROPLIST_MSG_CLEAR = 72,
    CTL_DROPLIST_MSG_CLOSE = 73,
    CTL_DROPLIST_MSG_GET_COUNT = 74,           // lparam: u32*
    CTL_DROPLIST_MSG_GET_LIST_SETUP = 75,      // lparam: CtlDropListSetup*, zeroed; sent to itself
    CTL_DROPLIST_MSG_GET_SELECTION = 76,       // lparam: u32*
    CTL_DROPLIST_MSG_GET_TEXT = 77,            // wparam: const CtlDropListTextQuery*
    CTL_DROPLIST_MSG_GET_VALUE = 78,           // wparam: CtlDropListValue* (value out)
    CTL_DROPLIST_MSG_OPEN = 79,
    CTL_DROPLIST_MSG_SET_LIST_HEIGHT = 80,     // wparam: const float*
    CTL_DROPLIST_MSG_SET_SELECTION = 81,       // wparam: index, or CTL_DROPLIST_INDEX_NULL for the last
    CTL_DROPLIST_MSG_SET_SORT = 82,            // wparam: CtlDropListSortFunc or null
    CTL_DROPLIST_MSG_SET_VALUE = 83,           // wparam: const CtlDropListValue* (index NULL: the last)
    CTL_DROPLIST_MSG_DRAW_TEXT = 84,           // wparam: const FrameTextMessage*; sent to itself
};

enum : u32 {
    CTL_DROPLIST_NOTIFY_SELECTION = FRAME_NOTIFY_EX,  // the player chose another item; data: its index
    CTL_DROPLIST_NOTIFY_CLOSED = 7,                   // the opened list went, for whatever reason
    CTL_DROPLIST_NOTIFY_OPENED = 8,                   // the player opened the list
};

// Non-zero when item A (decoded text, value) belongs after item B.
using CtlDropListSortFunc = u32 (*)(const char16_t* textA, u32 valueA, const char16_t* textB, u32 valueB);

struct CtlDropListNewItem {
    const char16_t* text;  // coded string
    u32 value;
};

struct CtlDropListTextQuery {
    u32 index;
    u32 chars;  // the buffer's size in characters
    char16_t* buffer;
};

struct CtlDropListValue {
    u32 index;
    u32 value;
};

// Answered by a procedure stacked above the drop list; zeros are the defaults: the default
// drop-down list, flush under the field at the field's width.
struct CtlDropListSetup {
    FrameProc listProc;  // null: CtlDropListDefaultListProc
    float xInset;
    float extraWidth;
    float offsetBelow;
    float gapAbove;
};

// Create parameter: coded strings one after another, each with its NUL, ended by an empty one
// (null: no items). Such items have the value 0 and are enabled.
i32 CtlDropListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The opened list's default procedure: the list control on an opaque black background.
i32 CtlDropListDefaultListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Convenience calls.
void CtlDropListAddItem(FrameId frameId, const char16_t* coded, u32 value);
void CtlDropListAddDisabledItem(FrameId frameId, const char16_t* coded, u32 value);
void CtlDropListClose(FrameId frameId);
u32 CtlDropListGetCount(FrameId frameId);
u32 CtlDropListGetSelection(FrameId frameId);
// The item's decoded text (empty while it is undecoded), cut to the buffer.
void CtlDropListGetText(FrameId frameId, u32 index, char16_t* buffer, u32 chars);
u32 CtlDropListGetItemValue(FrameId frameId, u32 index);
void CtlDropListOpen(FrameId frameId);
void CtlDropListSetListHeight(FrameId frameId, float height);
void CtlDropListSetSelection(FrameId frameId, u32 index);
void CtlDropListSetSortFunc(FrameId frameId, CtlDropListSortFunc sortFunc);
void CtlDropListSetItemValue(FrameId frameId, u32 index, u32 value);
bool CtlDropListIsOpen(FrameId frameId);

// The in-place sort of the drop lists, for its users and tests: a quicksort (the middle element
// as pivot, the smaller part first, the larger ones deferred on a fixed stack) that is not stable.
// after(a, b) non-zero means a belongs after b; a pair it cannot order answers 0 both ways and is
// left as it stands. Works on any comparison, consistent or not.
using CtlDropListAfter = bool (*)(const void* a, const void* b, void* user);
void CtlDropListQuickSort(void** items, u32 count, CtlDropListAfter after, void* user);

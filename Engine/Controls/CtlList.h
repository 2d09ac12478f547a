// The list control: rows of cells in fixed columns, each cell a coded text (decoded as it
// arrives) with optional images of an image list, an owner value and an owner data block. An
// optional header row, selection by keys and clicks, hover and drag notifications, a scroll bar
// (child 0), rows stacked from the top or from the bottom, a find, and an owner-draw mode in
// which the parent measures and builds the cells. A cell's text is drawn through messages the
// list sends itself (89 to 91), so a stacked procedure gives the kinds their looks. Event thread
// only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_LIST_STYLE_HEADER = 0x2000,         // row 0 is a header row from the create parameter
    CTL_LIST_STYLE_SCROLL_LEFT = 0x4000,    // the scroll bar at the left edge
    CTL_LIST_STYLE_NO_SELECT = 0x8000,
    CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000, // rows stack upwards from the bottom (not with the header)
    CTL_LIST_STYLE_OWNER_DRAW = 0x20000,    // the parent measures (11) and builds (9) the cells
    CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000,
};

constexpr u32 CTL_LIST_INDEX_HEADER = 0;
constexpr u32 CTL_LIST_INDEX_NULL = 0xFFFFFFFFu;

enum : u32 {
    CTL_LIST_MSG_ADD_ROW = FRAME_MSG_EX,   // wparam: const CtlListItem[columns]
    CTL_LIST_MSG_CLEAR = 71,
    CTL_LIST_MSG_REMOVE_ROW = 72,          // wparam: row, or CTL_LIST_INDEX_NULL for the selection
    CTL_LIST_MSG_REFRESH = 73,             // wparam: const CtlListCellIndex*
    CTL_LIST_MSG_FIND = 74,                // wparam: CtlListItem* (index out)
    CTL_LIST_MSG_HIT_TEST = 75,            // wparam: CtlListHitTest*
    CTL_LIST_MSG_GET_ITEM = 76,            // wparam: CtlListItem*
    CTL_LIST_MSG_GET_ROW_COUNT = 77,       // lparam: u32*
    CTL_LIST_MSG_GET_METRICS = 78,         // lparam: CtlListMetrics*, zeroed
    CTL_LIST_MSG_GET_FIRST_SHOWN = 79,     // lparam: u32*
    CTL_LIST_MSG_GET_SELECTION = 80,       // lparam: u32*
    CTL_LIST_MSG_ACTIVATE = 81,            // wparam: const CtlListPoint*
    CTL_LIST_MSG_MOVE_ROW = 82,            // wparam: const CtlListMove*
    CTL_LIST_MSG_CONTEXT = 83,             // wparam: const CtlListPoint*
    CTL_LIST_MSG_SET_IMAGE_LIST = 84,      // wparam: HFrameImageList or null; the list keeps its own handle
    CTL_LIST_MSG_SET_ITEM = 85,            // wparam: const CtlListItem*
    CTL_LIST_MSG_SCROLL_TO = 86,           // wparam: row
    CTL_LIST_MSG_ADD_SCROLL_CLASS = 87,    // wparam: FrameProc
    CTL_LIST_MSG_SELECT = 88,              // wparam: row or CTL_LIST_INDEX_NULL; no notification
    CTL_LIST_MSG_DRAW_TEXT = 89,           // wparam: const FrameTextMessage*
    CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90,  // cells whose flags value has bit 0
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,  // cells of the selected row
};

enum : u32 {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = FRAME_NOTIFY_EX,  // const CtlListCellPoint*
    CTL_LIST_NOTIFY_ROW_REMOVED = 7,                 // the row index
    CTL_LIST_NOTIFY_PRESS = 8,                       // const CtlListPress*
    CTL_LIST_NOTIFY_DRAW_CELL = 9,                   // CtlListDrawCell*
    CTL_LIST_NOTIFY_ACTIVATE = 10,                   // const CtlListRowPoint*
    CTL_LIST_NOTIFY_MEASURE_CELL = 11,               // CtlListMeasureCell*
    CTL_LIST_NOTIFY_DRAG_END = 12,                   // const CtlListDrag*
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_OVER = 15,
    CTL_LIST_NOTIFY_CONTEXT = 16,                    // const CtlListRowPoint*
    CTL_LIST_NOTIFY_SELECTION = 17,                  // the selection
    CTL_LIST_NOTIFY_HOVER_ENTER = 18,                // const CtlListHover*
    CTL_LIST_NOTIFY_HOVER_LEAVE = 19,
};

// A cell's fields, given (add, set, find) or asked for (get).
struct CtlListItem {
    enum : u32 {
        FIELD_DATA = 0x01,
        FIELD_FLAGS = 0x02,
        FIELD_IMAGES = 0x04,
        FIELD_INDEX = 0x08,  // add: the insert position
        FIELD_PARAM = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_TEXT_STYLE = 0x40,
    };
    enum : u32 {
        FLAG_NOT_SELECTABLE = 0x1,
        FLAG_ONE_LINE = 0x2,
    };
    u32 fieldMask;
    u32 dataBytes;
    void* data;
    u32 flags;
    u32 imageCount;
    u32* images;
    u32 index;
    u32 column;
    u32 param;
    u32 textChars;  // get: the buffer's size in characters
    union {
        const char16_t* text;  // a coded string
        char16_t* buffer;      // get: the decoded text
    };
    u32 textStyle[2];
};

// Create parameter (optional: one column of width 1 without it).
struct CtlListCreate {
    u32 columns;
    const float* widths;            // fractions of the width, one for each column but the last
    const CtlListItem* headerItems; // one per column, with CTL_LIST_STYLE_HEADER
};

struct CtlListMetrics {
    FrameProc scrollClass;
    float leftBorder, bottomBorder, rightBorder, topBorder;
    float rowSpacing, columnSpacing;
};

struct CtlListCellIndex {
    u32 row, column;  // either CTL_LIST_INDEX_NULL: every row or column
};

struct CtlListHitTest {
    float x, y;  // in the list
    u32 row, column;  // out: CTL_LIST_INDEX_NULL for none
};

struct CtlListPoint {
    u32 row;  // CTL_LIST_INDEX_NULL: the selection
    u32 unused;
    float x, y;
};

struct CtlListMove {
    u32 srcIndex, dstIndex;
};

struct CtlListCellPoint {
    u32 row, column;
    float x, y;  // in the parent
};

struct CtlListRowPoint {
    u32 row;
    float x, y;  // in the parent
};

struct CtlListPress {
    u32 row, column, param;
    float x, y;          // in the parent
    float cellX, cellY;  // in the cell
    float width, height;
    u32 buttonState, modifiers;
};

struct CtlListDrawCell {
    u32 row, column;
    FrameRect rect;  // 0, 0, width, height
    float x, y;      // the cell's position in the list
    TArray<HGrModel>* models;
};

struct CtlListMeasureCell {
    u32 row, column;
    float maxWidth, maxHeight;
    FrameVec2* size;  // preset to 0, 0
};

struct CtlListDrag {
    u32 row, param;
    float x, y;          // in the parent
    float cellX, cellY;  // in the row's first cell
    const struct FrameDragMsg* drag;
};

struct CtlListHover {
    u32 row, column, param;
    float x, y;          // in the parent
    float cellX, cellY;  // in the cell
};

i32 CtlListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Convenience calls.
void CtlListAddRow(FrameId listId, const CtlListItem* items);
void CtlListRemoveRow(FrameId listId, u32 row);
u32 CtlListGetRowCount(FrameId listId);
u32 CtlListGetSelection(FrameId listId);
u32 CtlListGetFirstShown(FrameId listId);
void CtlListSelect(FrameId listId, u32 row);

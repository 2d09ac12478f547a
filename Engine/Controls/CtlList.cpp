// The list control: rows, cells and their decoding, selection, keys and mouse, scrolling, layout,
// measure and the content build of the rows that fit.
#include "Engine/Controls/CtlList.h"

#include <cfloat>
#include <cmath>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 LAYER_SELECTION = 4;
constexpr u32 LAYER_CELLS = 6;
constexpr u32 PAINT_SELECTION = 1;
constexpr u32 CACHE_MEASURED = 0x2;
constexpr u32 SCROLL_CHILD = 0;
constexpr u32 TEXT_ONE_LINE = FrameTextAlign::SINGLE_LINE;
constexpr u32 RESOLVED_NONE = 0xFFFFFFFFu;
constexpr u32 NONE = CTL_LIST_INDEX_NULL;
constexpr u32 MOUSE_FLAGS = MOUSE_FLAG_RIGHT | MOUSE_FLAG_WHEEL;

// One counter of decode requests for every list of the event thread.
u32 s_nextRequest = 0;

// One cell of a row. MeasureRow fills width, height and advance, and Paint fills x and y, so the
// position is only meaningful for rows that have been painted. The cell owns its model handles,
// but deleting it does not close them; ReleaseModels has to run first, as FreeRow does.
struct Cell {
    float x = 0, y = 0;
    float width = 0, height = 0;
    float advance = 0;
    u32 cache = 0;
    TArray<HGrModel> models{64};
    u32 flags = 0;
    u32 param = 0;
    u32 style[2] = {0, 0};
    u32 fieldMask = 0;
    u32 requestId = 0;
    // Both strings keep their terminators. A coded string of 3 characters takes 4 entries, so
    // offsetResolved becomes 4 and the decoded text starts at index 4. Reading the buffer from its
    // start still yields the coded string alone.
    TArray<char16_t> text{128};  // the coded string, then the decoded text
    u32 offsetResolved = RESOLVED_NONE;
    TArray<u8> data{16};
    TArray<u32> images{4};

    bool Decoded() const { return offsetResolved != RESOLVED_NONE; }
    // Valid only while Decoded() holds; otherwise the offset is the RESOLVED_NONE mark and the
    // pointer would lie far outside the buffer.
    const char16_t* DecodedText() const { return text.Ptr() + offsetResolved; }
    bool Selectable() const { return !(flags & CtlListItem::FLAG_NOT_SELECTABLE); }
    void ReleaseModels() {
        for (HGrModel m : models)
            HandleClose(m);
        models.Clear();
    }
};

using Row = TArray<Cell*>;

// The object behind one list frame. Changes to rows only mark size and content as stale; Layout
// then settles the room, the page size and the scroll bar, and Paint places the cells and builds
// their models. Hit tests read the positions that Paint left behind. Notifications run the
// parent's code, which may destroy the list or change its rows, so handlers keep a local copy of
// the frame id and test it before touching members again.
class CtlList final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam);
    void OnDestroy();
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    bool Has(u32 style) const { return FrameTestStyles(m_frameId, style) != 0; }
    bool Header() const { return Has(CTL_LIST_STYLE_HEADER); }
    u32 Count() const { return m_rows.Count(); }
    bool IsItem(u32 row) const { return row < Count(); }
    u32 Columns() const { return m_widths.Count(); }
    u32 FirstBody() const { return Header() ? 1 : 0; }
    // Does not check the range; callers establish IsItem(row) and a column below Columns() first.
    Cell* CellAt(u32 row, u32 column) const { return (*m_rows[row])[column]; }
    bool RowSelectable(u32 row) const { return IsItem(row) && CellAt(row, 0)->Selectable(); }
    FrameId ScrollBar() const { return FrameGetChild(m_frameId, SCROLL_CHILD); }
    // The record starts zeroed and travels through the frame's own procedures, so a class stacked
    // on the list can fill in borders and spacing. What nobody fills in stays 0. It is asked anew
    // on each call, nothing is kept.
    CtlListMetrics Metrics() const {
        CtlListMetrics m{};
        FrameSendMessage(m_frameId, CTL_LIST_MSG_GET_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
        return m;
    }
    // A list of one column ignores the caller's column number, so callers of such a list need not
    // set it.
    u32 ColumnOf(const CtlListItem& item) const { return Columns() == 1 ? 0 : item.column; }
    float LineHeight() const { return FrameGetFontHeight(m_frameId); }

    // Rows and cells.
    void AddRow(const CtlListItem* items);
    Cell* NewCell(const CtlListItem& item);
    void RequestDecode(Cell* cell);
    void FreeRow(u32 row);
    void RemoveRow(u32 row);
    void Clear();
    void MoveRow(const CtlListMove& move);
    void SetItem(const CtlListItem& item);
    void GetItem(CtlListItem& item) const;
    void Find(CtlListItem& item) const;
    void Refresh(const CtlListCellIndex& index);
    void OnDecoded(const FrameTextDecoded& decoded);
    void OnLanguageChanged();
    void DropAllCaches();
    void DropRowCache(u32 row);

    // Selection and scrolling.
    void Select(u32 row, bool notify);
    void SetFirstShown(i32 first);
    void UpdateScrollRange();
    void SetScrollPos();
    void ComputeRowsPerPage();
    void OnScrollNotify(const NotifyParams& n);

    // Mouse and keys.
    bool HitTest(float x, float y, u32* row, u32* column) const;
    FrameVec2 ToParent(float x, float y) const {
        return FrameMapPoint(m_frameId, {x, y}, FrameGetParent(m_frameId));
    }
    void OnKey(const FrameKeyMsg& key);
    void OnMouseDown(const FrameMouseMsg& mouse);
    void OnMouseUp(const FrameMouseMsg& mouse);
    void OnMouseMove(const FrameMouseMsg& mouse);
    void EndHover();
    void Hover(u32 notifyId, u32 row, u32 column, float x, float y);
    void OnDrag(u32 msgId, const FrameDragMsg& drag);
    void SendPoint(u32 msgId, u32 row, float x, float y);
    void NotifyPoint(u32 notifyId, const CtlListPoint& point);

    // Measure, layout and content.
    float MeasureRow(u32 row);
    FrameVec2 MeasureCell(u32 row, u32 column, float maxWidth, float maxHeight);
    void BuildCell(u32 row, u32 column, Cell* cell);
    void Layout(const FrameMsgLayout& layout);
    void Measure(FrameMsgMeasure& measure);
    void Paint(const FramePaintedMsg& paint);
    void LogOutOfBounds() const;

    // Starts at a size no layout can have, so the first Layout counts as a change and drops the
    // caches.
    FrameVec2 m_lastSize{-1, -1};
    // The room left for the cells: the client size without borders, column spacing and the scroll
    // bar when it shows. Measure replaces it for a while and puts it back.
    FrameVec2 m_dims{0, 0};
    // The list's own duplicate of the handle, closed when it is replaced and at destruction.
    HFrameImageList m_imageList = nullptr;
    // How many rows fit when counted back from the last one, never below 1. It bounds the scroll
    // position, while m_rowsShown tells what the last Paint really placed.
    u32 m_rowsPerPage = 1;
    // Counts body rows only: the row at the top of the body is m_firstShown + FirstBody(), since a
    // header stays in view at index 0.
    u32 m_firstShown = 0;
    // Rows and their cells are allocated singly and owned here; FreeRow gives both back. Each row
    // holds one cell per column, and a header, when the style asks for it, is row 0.
    TArray<Row*> m_rows{16};
    float m_scrollWidth = 0;
    u32 m_selection = NONE;
    u32 m_hoverColumn = NONE, m_hoverRow = NONE;
    // Body rows placed by the last Paint. Set to 0 by changes that make the painted positions
    // stale, which turns hit tests off until the next Paint.
    u32 m_rowsShown = 0;
    // Fractions of m_dims.x, one per column. Their number is the list's number of columns and does
    // not change after OnCreate.
    TArray<float> m_widths{64};
};

// ---- Rows and cells ----------------------------------------------------------------------------

void CtlList::OnCreate(uintptr_t createParam) {
    const FrameId id = m_frameId;
    FrameSetMouseFlags(id, MOUSE_FLAGS, 0);
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE_CHANGED);
    const u32 barStyle = Has(CTL_LIST_STYLE_ORIGIN_BOTTOM) ? (u32)CTL_SCROLL_STYLE_REVERSED : 0u;
    FrameCreate(id, barStyle, SCROLL_CHILD, CtlScrollProc, 0, nullptr);
    FrameAddLayoutItem(id, SCROLL_CHILD, Has(CTL_LIST_STYLE_SCROLL_LEFT) ? 0x900u : 0xA00u, 0);
    ASSERTMSG(!(Header() && Has(CTL_LIST_STYLE_ORIGIN_BOTTOM)), "!header || !originBottom");
    const auto* create = reinterpret_cast<const CtlListCreate*>(createParam);
    if (!create) {
        ASSERTMSG(!Header(), "create");
        // Without a create record the list has a single column over the full width.
        m_widths.Add(1.0f);
    } else {
        ASSERTMSG(create->columns, "create->columns");
        float remaining = 1.0f;
        // Only the first columns - 1 widths are read; the last column takes what is left. Three
        // columns with widths {0.25, 0.5} end up as 0.25, 0.5 and 0.25. The tolerance in the
        // checks lets rounding pass, and a remainder slightly below 0 is stored as 0.
        for (u32 c = 0; c + 1 < create->columns; ++c) {
            const float w = create->widths[c];
            ASSERTMSG(w > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERTMSG(w <= remaining + FLT_EPSILON, "colWidth <= remainingWidth");
            m_widths.Add(w);
            remaining -= w;
        }
        m_widths.Add(remaining > 0 ? remaining : 0);
    }
    if (Header()) {
        ASSERTMSG(create && create->headerItems, "create->headerItems");
        // The header records are copied because index and flags are changed below, and the
        // caller's array is const.
        TArray<CtlListItem> items{8};
        items.Add(create->headerItems, Columns());
        for (CtlListItem& item : items) {
            item.fieldMask |= CtlListItem::FIELD_INDEX;
            item.index = 0;
            // Header cells are never selectable, which lets the key and removal scans start at row
            // 0 and still pass over the header. When the caller did not mark flags as set, the
            // field is assigned rather than merged, so an unset value does not leak in.
            if (item.fieldMask & CtlListItem::FIELD_FLAGS) {
                item.flags |= CtlListItem::FLAG_NOT_SELECTABLE;
            } else {
                item.flags = CtlListItem::FLAG_NOT_SELECTABLE;
                item.fieldMask |= CtlListItem::FIELD_FLAGS;
            }
        }
        AddRow(items.Ptr());
    }
    ComputeRowsPerPage();
}

// Rows go from the last to the first, so no remaining row has to move up. The parent gets no
// removal notification for them here.
void CtlList::OnDestroy() {
    while (Count())
        FreeRow(Count() - 1);
    if (m_imageList)
        HandleClose(m_imageList);
    m_imageList = nullptr;
}

// Copies only the masked fields, and copies their contents, so the caller's arrays may go away
// after the call. The text gets a fresh request number but is not sent for decoding yet. Numbers
// count up from 1, so a cell without text keeps 0.
Cell* CtlList::NewCell(const CtlListItem& item) {
    ASSERTMSG(!item.imageCount || item.images || !(item.fieldMask & CtlListItem::FIELD_IMAGES), "!imageCount || images");
    ASSERTMSG(!item.dataBytes || item.data || !(item.fieldMask & CtlListItem::FIELD_DATA), "!dataBytes || data");
    Cell* cell = new Cell;
    cell->fieldMask = item.fieldMask;
    if (item.fieldMask & CtlListItem::FIELD_IMAGES)
        cell->images.Set(item.images, item.imageCount);
    if (item.fieldMask & CtlListItem::FIELD_DATA)
        cell->data.Set(static_cast<const u8*>(item.data), item.dataBytes);
    if (item.fieldMask & CtlListItem::FIELD_TEXT) {
        ASSERTMSG(item.text, "text");
        cell->text.Set(item.text, StrLen(item.text) + 1);
        cell->requestId = ++s_nextRequest;
    }
    if (item.fieldMask & CtlListItem::FIELD_FLAGS)
        cell->flags = item.flags;
    if (item.fieldMask & CtlListItem::FIELD_PARAM)
        cell->param = item.param;
    if (item.fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        cell->style[0] = item.textStyle[0];
        cell->style[1] = item.textStyle[1];
    }
    return cell;
}

// The decode may answer at once, so the cell must stand in its row before it asks.
void CtlList::RequestDecode(Cell* cell) {
    if (cell->text.Count())
        FrameDecodeText(m_frameId, cell->text.Ptr(), cell->requestId);
}

// Takes an array of Columns() records, one per cell, and reads the index of the first one only. An
// index at or past the end, or none at all, appends the row. With 5 rows, index 2 inserts before
// the third row and index 9 becomes row 5.
void CtlList::AddRow(const CtlListItem* items) {
    ASSERTMSG(items, "items");
    const bool header = Header();
    const u32 count = Count();
    u32 insert = count;
    if ((items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index < count)
        insert = items[0].index;
    if (header && (items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index == CTL_LIST_INDEX_HEADER)
        insert = count ? insert : 0;
    ASSERTMSG(!(header && insert == CTL_LIST_INDEX_HEADER) || !count,
              "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    Row* row = new Row{64};
    for (u32 c = 0; c < Columns(); ++c) {
        ASSERTMSG(row->Count() < m_widths.Count(), "m_rowArray[msg->index].Count() < m_widths.Count()");
        row->Add(NewCell(items[c]));
    }
    m_rows.Insert(row, insert);
    // Hover is held by row number, which the insertion may have shifted, so it is forgotten
    // without a leave notification.
    m_hoverColumn = m_hoverRow = NONE;
    // Keeps the selection on the same row: with row 4 selected, inserting at 2 makes it 5.
    // Inserting exactly at the selected index moves it down as well.
    if (m_selection != NONE && m_selection >= insert)
        ++m_selection;
    FrameInvalidateSize(m_frameId);
    FrameInvalidateContent(m_frameId);
    UpdateScrollRange();
    // Last step on purpose: an answer given at once runs OnDecoded, which looks for the cell by
    // walking m_rows.
    for (Cell* cell : *row)
        RequestDecode(cell);
}

// Closes the models before deleting the cells, then removes the row's pointer, so the rows behind
// it move up by one. It adjusts neither selection, hover nor scrolling; that is left to the
// callers.
void CtlList::FreeRow(u32 row) {
    Row* cells = m_rows[row];
    for (Cell* cell : *cells) {
        cell->ReleaseModels();
        delete cell;
    }
    delete cells;
    m_rows.Remove(row);
}

// Takes NONE as the selected row, and does nothing when there is no such row. The parent may be
// called twice, once before the row goes and once for the new selection.
void CtlList::RemoveRow(u32 row) {
    const FrameId id = m_frameId;
    if (row == NONE)
        row = m_selection;
    ASSERTMSG(!Header() || row != CTL_LIST_INDEX_HEADER,
              "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    if (!IsItem(row))
        return;
    m_hoverColumn = m_hoverRow = NONE;
    bool owned = false;
    // Rows that carry data bytes or a nonzero param in any cell are announced while they still
    // exist, so the parent can still read them from the list. Rows without either disappear
    // silently.
    for (const Cell* cell : *m_rows[row])
        owned |= cell->data.Count() || cell->param;
    if (owned) {
        // The parent may destroy the list or remove rows while it handles this, so both frame and
        // row are tested again before the row is freed.
        FrameNotifyParent(id, CTL_LIST_NOTIFY_ROW_REMOVED, row, 0);
        if (!FrameIsValid(id) || !IsItem(row))
            return;
    }
    FreeRow(row);
    // With one row fewer the old scroll position may lie past the new end; passing it again clamps
    // it.
    SetFirstShown((i32)m_firstShown);
    const u32 count = Count();
    // A selection behind the removed row follows its row up by one: 6 becomes 5 when row 2 goes.
    if (m_selection != NONE && m_selection > row) {
        --m_selection;
        ASSERTMSG(m_selection <= count, "m_selection <= count");
    } else if (m_selection == row) {
        // Cleared before the search so that Select sees a change when a replacement is found. If
        // none is found, Select has nothing to change and only reports NONE to the parent.
        m_selection = NONE;
        // Backwards from the row now in its place (the new last row when the last went), then
        // forwards after it.
        u32 found = NONE;
        // With rows 0 to 4 and the selected row 2 removed, the scan tries 2 (the former row 3), 1
        // and 0, then 3. When the last row went, start equals count and the r < count test skips
        // that first step.
        const u32 start = row < count ? row : count;
        for (u32 r = start + 1; r-- > 0;)
            if (r < count && RowSelectable(r)) {
                found = r;
                break;
            }
        for (u32 r = start + 1; found == NONE && r < count; ++r)
            if (RowSelectable(r))
                found = r;
        Select(found, true);
        if (!FrameIsValid(id))
            return;
    }
    m_rowsShown = 0;
    FrameInvalidateSize(id);
    FrameInvalidateContent(id);
    UpdateScrollRange();
}

// Keeps the header row and drops everything else, selection included. Unlike RemoveRow it tells
// the parent nothing, neither about rows with data nor about the lost selection.
void CtlList::Clear() {
    const u32 keep = Header() ? 1 : 0;
    while (Count() > keep)
        FreeRow(Count() - 1);
    m_selection = NONE;
    m_rowsShown = 0;
    m_hoverColumn = m_hoverRow = NONE;
    m_firstShown = 0;
    DropAllCaches();
    FrameInvalidateLayout(m_frameId);
    FrameInvalidateContent(m_frameId);
    FrameInvalidateSize(m_frameId);
    const CtlScrollRange range{0, 0};
    if (FrameId bar = ScrollBar())
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    ComputeRowsPerPage();
}

// The destination is the index the row has afterwards, because it is inserted once the source has
// been taken out. Moving row 1 to 4 turns the order A B C D E into A C D E B.
void CtlList::MoveRow(const CtlListMove& move) {
    ASSERTMSG(IsItem(move.srcIndex), "IsItem(msg.srcIndex)");
    ASSERTMSG(IsItem(move.dstIndex), "IsItem(msg.dstIndex)");
    if (Header()) {
        ASSERTMSG(move.srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
        ASSERTMSG(move.dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    }
    const u32 src = move.srcIndex, dst = move.dstIndex;
    if (src == dst)
        return;
    Row* row = m_rows[src];
    m_rows.Remove(src);
    m_rows.Insert(row, dst);
    // The selection stays with its row. Moving 1 to 4 shifts rows 2 to 4 up, so a selection of 3
    // becomes 2; moving 4 to 1 shifts rows 1 to 3 down, so a selection of 1 becomes 2. Outside
    // that span nothing changes.
    if (m_selection == src)
        m_selection = dst;
    else if (m_selection != NONE && src < dst && m_selection > src && m_selection <= dst)
        --m_selection;
    else if (m_selection != NONE && dst < src && m_selection >= dst && m_selection < src)
        ++m_selection;
    m_hoverColumn = m_hoverRow = NONE;
    FrameInvalidateContent(m_frameId);
}

// Changes the masked fields of one cell; an empty mask changes nothing. The asserts require that
// images and data do not outgrow what the cell holds now.
void CtlList::SetItem(const CtlListItem& item) {
    if (!item.fieldMask)
        return;
    ASSERTMSG(item.index < Count(), "msg.index < m_rowArray.Count()");
    const u32 column = ColumnOf(item);
    ASSERTMSG(column < Columns(), "column < m_widths.Count()");
    Cell* cell = CellAt(item.index, column);
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_IMAGES) || item.imageCount <= cell->images.Count(),
              "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_DATA) || item.dataBytes <= cell->data.Count(),
              "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_IMAGES) || !item.imageCount || item.images,
              "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_DATA) || !item.dataBytes || item.data,
              "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
    cell->fieldMask = item.fieldMask;
    bool newText = false;
    if (item.fieldMask & CtlListItem::FIELD_TEXT) {
        ASSERTMSG(item.text, "text");
        cell->text.Set(item.text, StrLen(item.text) + 1);
        // The new number retires any request still running for the old text: its late answer
        // carries the old number and finds no cell.
        cell->requestId = ++s_nextRequest;
        cell->offsetResolved = RESOLVED_NONE;
        FrameInvalidateSize(m_frameId);
        newText = true;
    }
    if (item.fieldMask & CtlListItem::FIELD_IMAGES)
        cell->images.Set(item.images, item.imageCount);
    if (item.fieldMask & CtlListItem::FIELD_DATA)
        cell->data.Set(static_cast<const u8*>(item.data), item.dataBytes);
    if (item.fieldMask & CtlListItem::FIELD_FLAGS)
        cell->flags = item.flags;
    if (item.fieldMask & CtlListItem::FIELD_PARAM)
        cell->param = item.param;
    if (item.fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
        cell->style[0] = item.textStyle[0];
        cell->style[1] = item.textStyle[1];
    }
    cell->cache = 0;
    FrameInvalidateContent(m_frameId);
    // Asked only after all other fields are in place, since the answer may arrive within this call
    // and would then work on the finished cell.
    if (newText)
        RequestDecode(cell);
}

// Index NONE reads the selected row. When there is no such row, index comes back as NONE and the
// other fields stay untouched, so callers check it first.
void CtlList::GetItem(CtlListItem& item) const {
    const u32 row = item.index == NONE ? m_selection : item.index;
    if (!IsItem(row)) {
        item.index = NONE;
        return;
    }
    const u32 column = ColumnOf(item);
    ASSERTMSG(column < Columns(), "column < m_widths.Count()");
    const Cell* cell = CellAt(row, column);
    const u32 mask = item.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        ASSERTMSG(item.buffer, "text");
        // Gives the decoded text, not the coded one, and an empty string while the decoding is
        // still open.
        StrCopy(item.buffer, cell->Decoded() ? cell->DecodedText() : u"", item.textChars);
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        item.flags = cell->flags;
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERTMSG(!item.imageCount || item.images, "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
        // The counts go both ways: on entry the room in the caller's array, on return the number
        // copied. Room for 8 with 3 images gives 3, room for 2 gives 2. The data bytes below work
        // the same.
        const u32 n = item.imageCount < cell->images.Count() ? item.imageCount : cell->images.Count();
        for (u32 i = 0; i < n; ++i)
            item.images[i] = cell->images[i];
        item.imageCount = n;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERTMSG(!item.dataBytes || item.data, "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
        const u32 n = item.dataBytes < cell->data.Count() ? item.dataBytes : cell->data.Count();
        if (n)
            MemCopy(item.data, cell->data.Ptr(), n);
        item.dataBytes = n;
    }
    if (mask & CtlListItem::FIELD_PARAM)
        item.param = cell->param;
    if (mask & CtlListItem::FIELD_TEXT_STYLE) {
        item.textStyle[0] = cell->style[0];
        item.textStyle[1] = cell->style[1];
    }
}

// A row matches when its cell in the column equals every masked field; the text is compared with
// the stored coded string, and a cell not decoded yet never matches.
void CtlList::Find(CtlListItem& item) const {
    const u32 column = ColumnOf(item);
    ASSERTMSG(column < Columns(), "column < m_widths.Count()");
    const u32 mask = item.fieldMask;
    item.index = NONE;
    for (u32 row = FirstBody(); row < Count(); ++row) {
        const Cell* cell = CellAt(row, column);
        if (mask & CtlListItem::FIELD_TEXT) {
            // The stored buffer begins with the coded string and its terminator, so the comparison
            // ends before the decoded text that follows.
            if (!cell->Decoded() || !cell->text.Count() || !item.text || StrCmp(item.text, cell->text.Ptr()) != 0)
                continue;
        }
        if ((mask & CtlListItem::FIELD_FLAGS) && item.flags != cell->flags)
            continue;
        if (mask & CtlListItem::FIELD_IMAGES) {
            // Compares only as many images as the caller passes: {5, 6} matches a cell holding {5,
            // 6, 9}, and a count of 0 matches any cell. Data bytes are compared as a prefix in the
            // same way.
            if (item.imageCount > cell->images.Count() ||
                (item.imageCount && MemCmp(item.images, cell->images.Ptr(), item.imageCount * 4) != 0))
                continue;
        }
        if (mask & CtlListItem::FIELD_DATA) {
            if (item.dataBytes > cell->data.Count() ||
                (item.dataBytes && MemCmp(item.data, cell->data.Ptr(), item.dataBytes) != 0))
                continue;
        }
        if ((mask & CtlListItem::FIELD_PARAM) && item.param != cell->param)
            continue;
        if ((mask & CtlListItem::FIELD_TEXT_STYLE) &&
            (item.textStyle[0] != cell->style[0] || item.textStyle[1] != cell->style[1]))
            continue;
        item.index = row;
        return;
    }
}

// NONE stands for all rows or all columns. Only the measured mark is cleared here; sizes and
// models are renewed when the content is built again.
void CtlList::Refresh(const CtlListCellIndex& index) {
    const u32 column = Columns() == 1 && index.column != NONE ? 0 : index.column;
    for (u32 row = 0; row < Count(); ++row) {
        if (index.row != NONE && row != index.row)
            continue;
        for (u32 c = 0; c < Columns(); ++c)
            if (column == NONE || c == column)
                CellAt(row, c)->cache = 0;
    }
    FrameInvalidateContent(m_frameId);
}

// Finds the cell by request number and appends the decoded text behind the coded string. Answers
// to numbers that no cell holds any more are dropped without effect. A null text is stored as an
// empty string, which still counts as decoded.
void CtlList::OnDecoded(const FrameTextDecoded& decoded) {
    for (Row* row : m_rows) {
        for (Cell* cell : *row) {
            if (cell->requestId != decoded.key || !cell->text.Count())
                continue;
            ASSERTMSG(cell->offsetResolved == RESOLVED_NONE, "item->offsetResolved == (unsigned)-1");
            cell->offsetResolved = cell->text.Count();
            const char16_t* text = decoded.text ? decoded.text : u"";
            cell->text.Add(text, StrLen(text) + 1);
            cell->cache = 0;
            FrameInvalidateSize(m_frameId);
            FrameInvalidateContent(m_frameId);
            return;
        }
    }
}

// Cuts each buffer back to the coded string and asks for it again. With a coded part of 4 entries,
// truncating to 4 removes just the old translation. All cells are reset before the first request
// goes out, so an immediate answer never meets a cell still marked as decoded.
void CtlList::OnLanguageChanged() {
    TArray<Cell*> again{64};
    for (Row* row : m_rows) {
        for (Cell* cell : *row) {
            if (!cell->text.Count())
                continue;
            if (cell->Decoded())
                cell->text.Truncate(cell->offsetResolved);
            cell->offsetResolved = RESOLVED_NONE;
            cell->cache = 0;
            cell->requestId = ++s_nextRequest;
            again.Add(cell);
        }
    }
    FrameInvalidateSize(m_frameId);
    FrameInvalidateContent(m_frameId);
    const FrameId id = m_frameId;
    for (Cell* cell : again) {
        if (!FrameIsValid(id))
            return;
        RequestDecode(cell);
    }
}

void CtlList::DropAllCaches() {
    for (Row* row : m_rows)
        for (Cell* cell : *row)
            cell->cache = 0;
}

void CtlList::DropRowCache(u32 row) {
    if (IsItem(row))
        for (Cell* cell : *m_rows[row])
            cell->cache = 0;
}

// ---- Selection and scrolling -------------------------------------------------------------------

void CtlList::Select(u32 row, bool notify) {
    const FrameId id = m_frameId;
    if (Has(CTL_LIST_STYLE_NO_SELECT))
        return;
    ASSERTMSG(row == NONE || IsItem(row), "index == (unsigned)-1 || IsItem(index)");
    if (row != m_selection) {
        DropRowCache(m_selection);
        m_selection = row != NONE && RowSelectable(row) ? row : NONE;
        // Scrolls just far enough to bring the row into view, and only when a Paint has
        // established how many rows show. Without a header, with 5 rows shown from 0, selecting
        // row 12 gives 12 - 5 + 1 = 8, so rows 8 to 12 show.
        if (m_selection != NONE && m_rowsShown) {
            if (m_selection < m_firstShown)
                SetFirstShown((i32)m_selection);
            else if (m_selection >= m_firstShown + m_rowsShown)
                SetFirstShown((i32)(m_selection - m_rowsShown + 1));
        }
        DropRowCache(m_selection);
        FrameInvalidateContent(id);
    }
    if (notify)
        FrameNotifyParent(id, CTL_LIST_NOTIFY_SELECTION, m_selection, 0);
}

// Every scroll request passes through here, so callers may pass values out of range. With 20 rows,
// 6 per page and no header the last position is 14: 99 becomes 14 and -3 becomes 0. The lower
// bound is tested last, because a list shorter than its page makes the upper one negative.
void CtlList::SetFirstShown(i32 first) {
    i32 last = (i32)Count() - (i32)m_rowsPerPage - (Header() ? 1 : 0);
    if (first > last)
        first = last;
    if (first < 0)
        first = 0;
    if ((u32)first == m_firstShown)
        return;
    m_firstShown = (u32)first;
    // The painted cell positions no longer hold, so hit tests find nothing until Paint has counted
    // the rows again.
    m_rowsShown = 0;
    FrameInvalidateContent(m_frameId);
    SetScrollPos();
}

// Passes the position on to the bar, turned round for a list that grows from the bottom. With 20
// rows and 6 per page, first row 0 puts the bar at 14 and first row 14 puts it at 0.
void CtlList::SetScrollPos() {
    const FrameId bar = ScrollBar();
    if (!bar)
        return;
    i32 pos = (i32)m_firstShown;
    if (Has(CTL_LIST_STYLE_ORIGIN_BOTTOM)) {
        pos = (i32)Count() - (i32)m_rowsPerPage - pos;
        pos = pos > 0 ? pos : 0;
    }
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (uintptr_t)(u32)pos, 0);
}

// The range ends at the index of the last body row: 20 rows give 0 to 19, and if one of them is
// the header, 0 to 18. An empty list gives 0 to 0.
void CtlList::UpdateScrollRange() {
    const FrameId bar = ScrollBar();
    if (!bar)
        return;
    const i32 count = (i32)Count();
    i32 max = count - 1 > 0 ? count - 1 : 0;
    if (Header() && count)
        max -= 1;
    const CtlScrollRange range{0, max > 0 ? max : 0};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    // The turned position depends on the number of rows, so it changes with the count even when
    // m_firstShown stays the same.
    if (Has(CTL_LIST_STYLE_ORIGIN_BOTTOM))
        SetScrollPos();
}

// Adds up row heights from the last row upwards, so that the furthest scroll position is one where
// the end of the list fills the page. In a height of 100 with rows of 20 and a spacing of 2 the
// sums are 20, 42, 64 and 86; the next would be 108, so the page is 4.
void CtlList::ComputeRowsPerPage() {
    const CtlListMetrics m = Metrics();
    float sum = 0;
    u32 n = 0;
    for (u32 row = Count(); row-- > FirstBody();) {
        const float h = MeasureRow(row) + (n ? m.rowSpacing : 0);
        if (sum + h > m_dims.y + 0.00001f)
            break;
        sum += h;
        ++n;
    }
    // A row taller than the view, or a list not laid out yet, still counts as a page of one.
    n = n ? n : 1;
    if (n != m_rowsPerPage) {
        m_rowsPerPage = n;
        if (FrameId bar = ScrollBar())
            FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, n, 0);
    }
}

// Turns the bar's notifications into scroll positions. In a list that grows from the bottom the
// bar runs the other way, so d reverses each step.
void CtlList::OnScrollNotify(const NotifyParams& n) {
    const i32 d = Has(CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
    const i32 f = (i32)m_firstShown, shown = (i32)m_rowsShown;
    switch (n.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_FORWARD:
        SetFirstShown(f + d);
        break;
    case CTL_SCROLL_NOTIFY_LINE_BACK:
        SetFirstShown(f - d);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
        SetFirstShown(f + d * (shown - 1));
        break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK:
        SetFirstShown(f - d * (shown + 1));
        break;
    case CTL_SCROLL_NOTIFY_POS: {
        const i32 pos = (i32)n.data;
        // Undoes the turn of SetScrollPos: with 20 rows and 6 shown, a bar position of 14 is first
        // row 0. SetFirstShown clamps the result.
        SetFirstShown(d < 0 ? (i32)Count() - shown - pos : pos);
        break;
    }
    default:
        break;
    }
}

// ---- Mouse and keys ----------------------------------------------------------------------------

void CtlList::LogOutOfBounds() const {
    char16_t path[256];
    path[0] = 0;
    u32 used = 0;
    for (FrameId f = m_frameId; f && used + 12 < 256; f = FrameGetParent(f))
        used += (u32)StrPrintf(path + used, 256 - used, u",%d", (i32)FrameGetChildId(f));
    LogMsgW(2, u"Field out of bounds %s", path);
}

// Finds the cell under a point in the list's coordinates, using the rectangles left by the last
// Paint. Row and column are both NONE when nothing is hit. A point in the spacing between two
// columns belongs to neither.
bool CtlList::HitTest(float x, float y, u32* row, u32* column) const {
    *row = *column = NONE;
    if (!m_rowsShown)
        return false;
    if (m_firstShown + m_rowsShown > Count()) {
        LogOutOfBounds();
        ASSERTMSG(false, "Field out of bounds");
    }
    auto inRow = [&](u32 r) {
        for (u32 c = 0; c < Columns(); ++c) {
            const Cell* cell = CellAt(r, c);
            const float w = m_widths[c] * m_dims.x;
            // y grows upwards and cell->y is the bottom edge. The height tested is the advance, so
            // the row spacing counted in it answers for the row too.
            if (x >= cell->x && x < cell->x + w && y >= cell->y && y < cell->y + cell->advance) {
                *row = r;
                *column = c;
                return true;
            }
        }
        return false;
    };
    // The header is tested on its own because it stays in view at any scroll position and is not
    // counted in m_rowsShown.
    if (Header() && Count() && inRow(0))
        return true;
    for (u32 r = m_firstShown + FirstBody(), n = 0; n < m_rowsShown && r < Count(); ++r, ++n)
        if (inRow(r))
            return true;
    return false;
}

// Moves to the nearest selectable row in the key's direction, passing over the header and disabled
// rows. Without a selection, down starts at the first row and up at the last. If no row is found,
// at either end of the list for example, row keeps its value and Select only repeats the
// notification.
void CtlList::OnKey(const FrameKeyMsg& key) {
    u32 row = m_selection;
    const u32 count = Count();
    if (key.key == KEY_DOWN || key.key == KEY_RIGHT) {
        for (u32 r = row == NONE ? 0 : row + 1; r < count; ++r)
            if (RowSelectable(r)) {
                row = r;
                break;
            }
    } else if (key.key == KEY_UP || key.key == KEY_LEFT) {
        for (u32 r = row == NONE ? count : row; r-- > 0;)
            if (RowSelectable(r)) {
                row = r;
                break;
            }
    }
    Select(row, true);
}

// Selects first, then reports the double click or the press. The cell under the pointer must
// itself be selectable, while Select goes by the row's first cell.
void CtlList::OnMouseDown(const FrameMouseMsg& mouse) {
    const FrameId id = m_frameId;
    u32 row, column;
    if (!HitTest(mouse.x, mouse.y, &row, &column) || !IsItem(row) || !CellAt(row, column)->Selectable())
        return;
    Select(row, true);
    // The selection notification may have destroyed the list or removed the row, and the code
    // below reads the cell again.
    if (!FrameIsValid(id) || !IsItem(row))
        return;
    // The parent gets the pointer in its own coordinates; the press record adds the offset inside
    // the cell and the cell's size.
    const FrameVec2 p = ToParent(mouse.x, mouse.y);
    if (mouse.button == 0 && mouse.doubleClick) {
        const CtlListCellPoint record{row, column, p.x, p.y};
        FrameNotifyParent(id, CTL_LIST_NOTIFY_DOUBLE_CLICK, reinterpret_cast<uintptr_t>(&record), 0);
    } else if (mouse.buttonState == 1) {
        const Cell* cell = CellAt(row, column);
        const CtlListPress record{row,
                                  column,
                                  cell->param,
                                  p.x,
                                  p.y,
                                  mouse.x - cell->x,
                                  mouse.y - cell->y,
                                  m_widths[column] * m_dims.x,
                                  cell->advance,
                                  mouse.buttonState,
                                  mouse.modifiers};
        FrameNotifyParent(id, CTL_LIST_NOTIFY_PRESS, reinterpret_cast<uintptr_t>(&record), 0);
    }
}

// The list sends the message to itself instead of notifying the parent directly, so a class
// stacked on it sees the activation first and can answer it. Otherwise it returns to
// OnControlMessage, which calls NotifyPoint.
void CtlList::SendPoint(u32 msgId, u32 row, float x, float y) {
    const CtlListPoint point{row, 0, x, y};
    FrameSendMessage(m_frameId, msgId, reinterpret_cast<uintptr_t>(&point), 0);
}

// Goes by the selection and makes no hit test, so the row sent is the one selected by the press,
// wherever the pointer is on release.
void CtlList::OnMouseUp(const FrameMouseMsg& mouse) {
    if (m_selection == NONE)
        return;
    if (mouse.button == 0)
        SendPoint(CTL_LIST_MSG_ACTIVATE, m_selection, mouse.x, mouse.y);
    else if (mouse.button == 2)
        SendPoint(CTL_LIST_MSG_CONTEXT, m_selection, mouse.x, mouse.y);
}

// Point coordinates arrive in the list's space and leave in the parent's. Row NONE means the
// selection; if that is empty as well, nothing is sent.
void CtlList::NotifyPoint(u32 notifyId, const CtlListPoint& point) {
    const u32 row = point.row == NONE ? m_selection : point.row;
    if (!IsItem(row))
        return;
    const FrameVec2 p = ToParent(point.x, point.y);
    const CtlListRowPoint record{row, p.x, p.y};
    FrameNotifyParent(m_frameId, notifyId, reinterpret_cast<uintptr_t>(&record), 0);
}

void CtlList::Hover(u32 notifyId, u32 row, u32 column, float x, float y) {
    // The remembered hover may name a row that has gone since, so it is checked before the cell is
    // read.
    if (!IsItem(row) || column >= Columns())
        return;
    const Cell* cell = CellAt(row, column);
    const FrameVec2 p = ToParent(x, y);
    const CtlListHover record{row, column, cell->param, p.x, p.y, x - cell->x, y - cell->y};
    FrameNotifyParent(m_frameId, notifyId, reinterpret_cast<uintptr_t>(&record), 0);
}

void CtlList::EndHover() {
    const u32 row = m_hoverRow, column = m_hoverColumn;
    // Cleared before the notification, so that a call that comes back in meanwhile does not report
    // the same leave twice.
    m_hoverRow = m_hoverColumn = NONE;
    if (row != NONE)
        Hover(CTL_LIST_NOTIFY_HOVER_LEAVE, row, column, 0, 0);
}

// Reports only changes of cell, and nothing while a button is held. Moving between two columns of
// one row is a change too and gives a leave and an enter.
void CtlList::OnMouseMove(const FrameMouseMsg& mouse) {
    if (mouse.buttonState)
        return;
    const FrameId id = m_frameId;
    u32 row, column;
    HitTest(mouse.x, mouse.y, &row, &column);
    if (row == m_hoverRow && column == m_hoverColumn)
        return;
    const u32 oldRow = m_hoverRow, oldColumn = m_hoverColumn;
    // The new cell is stored before the parent is told, so its code already finds the current
    // state. The leave goes out before the enter, and the enter is skipped if the leave destroyed
    // the list.
    m_hoverRow = row;
    m_hoverColumn = column;
    if (oldRow != NONE)
        Hover(CTL_LIST_NOTIFY_HOVER_LEAVE, oldRow, oldColumn, mouse.x, mouse.y);
    if (row != NONE && FrameIsValid(id))
        Hover(CTL_LIST_NOTIFY_HOVER_ENTER, row, column, mouse.x, mouse.y);
}

// Unlike hover, drags are reported off the rows as well, with row NONE and zero param and offsets.
// On a row, param and offsets come from its first cell, whichever column the pointer is over.
void CtlList::OnDrag(u32 msgId, const FrameDragMsg& drag) {
    u32 notifyId = CTL_LIST_NOTIFY_DRAG_END;
    if (msgId == FRAME_MSG_DRAG_MOVE)
        notifyId = CTL_LIST_NOTIFY_DRAG_MOVE;
    else if (msgId == FRAME_MSG_DROP)
        notifyId = CTL_LIST_NOTIFY_DROP;
    else if (msgId == FRAME_MSG_DRAG_OVER)
        notifyId = CTL_LIST_NOTIFY_DRAG_OVER;
    u32 row, column;
    HitTest(drag.x, drag.y, &row, &column);
    const FrameVec2 p = ToParent(drag.x, drag.y);
    CtlListDrag record{row, 0, p.x, p.y, 0, 0, &drag};
    if (IsItem(row)) {
        const Cell* first = CellAt(row, 0);
        record.param = first->param;
        record.cellX = drag.x - first->x;
        record.cellY = drag.y - first->y;
    }
    FrameNotifyParent(m_frameId, notifyId, reinterpret_cast<uintptr_t>(&record), 0);
}

// ---- Measure, layout and content ---------------------------------------------------------------

FrameVec2 CtlList::MeasureCell(u32 row, u32 column, float maxWidth, float maxHeight) {
    if (Has(CTL_LIST_STYLE_OWNER_DRAW)) {
        FrameVec2 size{0, 0};
        CtlListMeasureCell record{row, column, maxWidth, maxHeight, &size};
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_MEASURE_CELL, reinterpret_cast<uintptr_t>(&record), 0);
        return size;
    }
    const Cell* cell = CellAt(row, column);
    // A small fixed height stands in until the text arrives; OnDecoded then clears the cache mark
    // and the row is measured again.
    if (!cell->Decoded())
        return {0, 3};
    const float line = LineHeight();
    // Each image takes a square of one line height before the text. With a line of 12, two images
    // take 24, so a cell of 200 leaves 176 for the text. The text never makes the cell lower than
    // one line.
    const float indent = (float)cell->images.Count() * line;
    const float room = maxWidth - indent > 0 ? maxWidth - indent : 0;
    const u32 flags = (cell->flags & CtlListItem::FLAG_ONE_LINE) ? TEXT_ONE_LINE : 0;
    FrameVec2 size{0, 0};
    if (*cell->DecodedText())
        size = CtlMeasureText(m_frameId, cell->DecodedText(), 0xFFFFFFFFu, FrameRect{0, 0, room, maxHeight}, flags, 0);
    size.x += indent;
    size.y = size.y > line ? size.y : line;
    return size;
}

// Returns the row's height, without spacing, measuring only cells whose cache mark is clear. The
// result depends on m_dims, so whoever changes m_dims must drop the caches. It returns 0 when the
// row does not exist or went away during the measuring.
float CtlList::MeasureRow(u32 row) {
    if (!IsItem(row))
        return 0;
    const FrameId id = m_frameId;
    float height = 0;
    for (u32 c = 0; c < Columns(); ++c) {
        Cell* cell = CellAt(row, c);
        if (!(cell->cache & CACHE_MEASURED)) {
            const FrameVec2 size = MeasureCell(row, c, m_widths[c] * m_dims.x, m_dims.y);
            // Measuring an owner-drawn cell runs the parent's code; the frame and row are tested
            // and the cell is fetched again before the result is stored.
            if (!FrameIsValid(id) || !IsItem(row))
                return 0;
            cell = CellAt(row, c);
            cell->width = size.x;
            cell->height = size.y;
            cell->cache |= CACHE_MEASURED;
        }
        height = cell->height > height ? cell->height : height;
    }
    const float spacing = row > 0 ? Metrics().rowSpacing : 0;
    // All cells of a row share the tallest height: cells of 12, 24 and 12 all become 24. From here
    // on cell->height is the row's height. Row 0 gets no spacing in its advance.
    for (Cell* cell : *m_rows[row]) {
        cell->height = height;
        cell->advance = height + spacing;
    }
    return height;
}

// Builds the models of one cell at the position Paint has just set. Paint releases the old models
// beforehand, so what is added here is the whole content of the cell.
void CtlList::BuildCell(u32 row, u32 column, Cell* cell) {
    const FrameId id = m_frameId;
    const float w = m_widths[column] * m_dims.x, h = cell->height;
    if (Has(CTL_LIST_STYLE_OWNER_DRAW)) {
        // The parent receives a rectangle that starts at the origin and adds its models to the
        // cell's own array, which keeps them until ReleaseModels.
        CtlListDrawCell record{row, column, {0, 0, w, h}, cell->x, cell->y, &cell->models};
        FrameNotifyParent(id, CTL_LIST_NOTIFY_DRAW_CELL, reinterpret_cast<uintptr_t>(&record), 0);
        if (!FrameIsValid(id) || !cell->models.Count())
            return;
        // The parent built at the origin: the models move to the cell.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{cell->x, cell->y, 0});
        for (HGrModel m : cell->models)
            GrModelSetTransform(m, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        FrameAddModels(id, cell->models.Count(), cell->models.Ptr(), LAYER_CELLS);
        return;
    }
    if (!cell->Decoded()) {
        FrameAddMaterial(id, FrameRect{cell->x, cell->y, cell->x + w, cell->y + 1}, nullptr, {0, 0}, {0, 0},
                         LAYER_CELLS, nullptr);
        return;
    }
    const float line = LineHeight();
    const float indent = (float)cell->images.Count() * line;
    const FrameRect rect{cell->x + indent, cell->y, cell->x + w, cell->y + h};
    const u32 flags = (cell->flags & CtlListItem::FLAG_ONE_LINE) ? TEXT_ONE_LINE : 0;
    if (*cell->DecodedText() && rect.x0 < rect.x1) {
        // A cell with its own text style is drawn directly. The others go through a message the
        // list sends to itself, so a class stacked on it can change the drawing; left unanswered,
        // it ends in FrameAddTextParams. Selection wins over disabled in the choice of message.
        if (cell->fieldMask & CtlListItem::FIELD_TEXT_STYLE) {
            FrameAddText(id, cell->DecodedText(), 0xFFFFFFFFu, rect, flags, cell->style[0], cell->style[1], 0,
                         nullptr, &cell->models, LAYER_CELLS);
        } else {
            const u32 msg = row == m_selection                 ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                            : !cell->Selectable()              ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                                               : CTL_LIST_MSG_DRAW_TEXT;
            FrameSendTextMessage(id, msg, cell->DecodedText(), 0xFFFFFFFFu, rect, flags, 0, 0, nullptr,
                                 &cell->models);
        }
    }
    if (!m_imageList || !FrameIsValid(id))
        return;
    // Draws only the images that fit whole: with a line of 12 and a cell width of 50, four fit
    // (48) and a fifth (60) does not. The squares sit at the top edge of the cell, since y grows
    // upwards.
    for (u32 i = 0; i < cell->images.Count() && (float)(i + 1) * line <= w; ++i) {
        HGrModel model = nullptr;
        const FrameRect square{cell->x + (float)i * line, cell->y + h - line, cell->x + (float)(i + 1) * line,
                               cell->y + h};
        FrameAddImage(id, square, m_imageList, cell->images[i], LAYER_CELLS, &model);
        if (model)
            cell->models.Add(model);
    }
}

// Settles m_dims, the page size, the bar and the scroll position, in that order, because each step
// uses the one before. Three columns in a width of 300, with borders of 4 and 4 and a column
// spacing of 2, leave 300 - 14 = 286.
void CtlList::Layout(const FrameMsgLayout& layout) {
    const FrameId id = m_frameId;
    const FrameVec2 size{layout.clientWidth, layout.clientHeight};
    bool dropped = false;
    if (size.x != m_lastSize.x || size.y != m_lastSize.y) {
        DropAllCaches();
        dropped = true;
        m_lastSize = size;
    }
    const CtlListMetrics m = Metrics();
    const FrameVec2 before = m_dims;
    m_dims.x = size.x - (m.leftBorder + m.rightBorder + m.columnSpacing * (float)Columns());
    m_dims.y = size.y - (m.bottomBorder + m.topBorder);
    // Must come before the bar is asked whether it is needed, since this is what sends it the
    // current page size.
    ComputeRowsPerPage();
    const FrameId bar = ScrollBar();
    if (bar && (Has(CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(bar))) {
        FrameShow(bar, true);
        // A quarter of a line separates the bar from the cells: a bar of 16 with a line of 12
        // takes 19.
        m_scrollWidth = FrameMeasure(bar, {0, 0}).x + LineHeight() / 4;
        m_dims.x -= m_scrollWidth;
    } else {
        if (bar)
            FrameShow(bar, false);
        m_scrollWidth = 0;
    }
    // Column widths follow from m_dims, so text may wrap differently and every measured size is
    // void.
    if (m_dims.x != before.x || m_dims.y != before.y) {
        DropAllCaches();
        dropped = true;
    }
    SetFirstShown((i32)m_firstShown);
    // Sent even if SetFirstShown changed nothing and returned early, because the bar's position in
    // a bottom-origin list also depends on the page size.
    SetScrollPos();
    if (dropped)
        FrameInvalidateContent(id);
}

// Works out the size wanted for the rows from the first shown that fit the offered room, the
// header included. MeasureRow reads the room from m_dims, so the offered size stands there during
// the loop and the layout's value is restored afterwards.
void CtlList::Measure(FrameMsgMeasure& measure) {
    const CtlListMetrics m = Metrics();
    const float maxW = measure.maxWidth - (m.leftBorder + m.rightBorder + m.columnSpacing * (float)Columns());
    const float maxH = measure.maxHeight - (m.bottomBorder + m.topBorder);
    const FrameVec2 saved = m_dims;
    m_dims = {maxW > 0 ? maxW : 0, maxH > 0 ? maxH : 0};
    float width = 0, height = 0;
    u32 n = 0;
    auto take = [&](u32 row) {
        const float h = MeasureRow(row) + (n ? m.rowSpacing : 0);
        if (height + h > m_dims.y + 0.00001f)
            return false;
        height += h;
        ++n;
        float rowWidth = 0;
        for (const Cell* cell : *m_rows[row])
            rowWidth += cell->width;
        width = rowWidth > width ? rowWidth : width;
        return true;
    };
    bool fits = !Header() || !Count() || take(0);
    for (u32 row = m_firstShown + FirstBody(); fits && row < Count(); ++row)
        fits = take(row);
    // Sizes measured for another width are not the layout's.
    if (saved.x != m_dims.x || saved.y != m_dims.y)
        DropAllCaches();
    m_dims = saved;
    measure.answer[0] = width + m.leftBorder + m.rightBorder;
    measure.answer[1] = height + m.bottomBorder + m.topBorder;
}

// Chooses the rows that fit, places their cells and builds the models. This is the only place that
// sets cell positions and a nonzero m_rowsShown, on which hit tests and scrolling into view
// depend.
void CtlList::Paint(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    const CtlListMetrics m = Metrics();
    ASSERTMSG(std::fabs(paint.height - m_dims.y - m.bottomBorder - m.topBorder) < 0.001f,
              "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    // The rows that fit: the header first, then from the first shown.
    TArray<u32> shown{64};
    float offset = 0;
    bool fits = true;
    auto take = [&](u32 row) {
        const float h = MeasureRow(row) + (shown.Count() ? m.rowSpacing : 0);
        // A quarter of a unit of slack keeps a last row that exceeds the height only by rounding.
        if (offset + h > m_dims.y + 0.25f)
            return false;
        offset += h;
        shown.Add(row);
        return true;
    };
    if (!FrameIsValid(id))
        return;
    if (Header() && Count())
        fits = take(0);
    u32 body = 0;
    for (u32 row = m_firstShown + FirstBody(); fits && row < Count(); ++row) {
        fits = take(row);
        // Counts only rows that were accepted, since fits is 0 for the one that ended the loop.
        // The header is not included.
        body += fits;
    }
    m_rowsShown = body;
    // Rows out of view let their models go.
    for (u32 row = 0; row < Count(); ++row) {
        bool in = false;
        for (u32 s : shown)
            in |= s == row;
        if (!in)
            for (Cell* cell : *m_rows[row])
                cell->ReleaseModels();
    }
    const bool bottom = Has(CTL_LIST_STYLE_ORIGIN_BOTTOM);
    float top = 0;
    // Building a cell can run the parent's code, so the frame and the row are tested again at each
    // step.
    for (u32 i = 0; i < shown.Count() && FrameIsValid(id); ++i) {
        const u32 row = shown[i];
        if (!IsItem(row))
            break;
        const Cell* first = CellAt(row, 0);
        const float advance = i ? first->advance : first->height;
        // y is the row's bottom edge, measured up from the bottom border.
        const float y = bottom ? top + m.bottomBorder : m_dims.y - top - first->height + m.bottomBorder;
        top += advance;
        float x = m.leftBorder + (Has(CTL_LIST_STYLE_SCROLL_LEFT) ? m_scrollWidth : 0);
        for (u32 c = 0; c < Columns() && IsItem(row); ++c) {
            Cell* cell = CellAt(row, c);
            cell->x = x;
            cell->y = FrameSnapToPixel(y);
            // Columns follow each other with the spacing between them: fractions 0.25 and 0.75 of
            // 200, a spacing of 4 and a left border of 5 put the cells at 5 and 59.
            x += m_widths[c] * m_dims.x + m.columnSpacing;
            cell->ReleaseModels();
            BuildCell(row, c, cell);
            if (!FrameIsValid(id))
                return;
        }
        if (row == m_selection && IsItem(row)) {
            const Cell* cell = CellAt(row, 0);
            // The selection runs over all columns and the spacing between them, not just the cell
            // that was clicked.
            const FrameRect rect{cell->x, cell->y, cell->x + m_dims.x + m.columnSpacing * (float)Columns(),
                                 cell->y + cell->height};
            FramePaintRect(id, PAINT_SELECTION, 0, rect, LAYER_SELECTION, nullptr);
        }
    }
}

// Lets the list act on a frame message and then passes it on, so the procedures below still see
// it.
CtlAnswer CtlList::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATED: {
        const CtlListMetrics m = Metrics();
        if (m.scrollClass)
            if (FrameId bar = ScrollBar())
                FrameAddClass(bar, m.scrollClass, 0);
        break;
    }
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        break;
    case FRAME_MSG_KEY_DOWN:
        OnKey(*reinterpret_cast<const FrameKeyMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_FOCUS:
        // Losing the mouse focus brings no further move message, so a hover still open is closed
        // here.
        if (!wparam)
            EndHover();
        break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_OVER:
        OnDrag(hdr.msgId, *reinterpret_cast<const FrameDragMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_WHEEL: {
        // The button field carries the wheel amount for this message. Only its sign matters: a
        // positive amount scrolls one row back, others one row forward, and a bottom-origin list
        // turns this round.
        const i32 amount = (i32)reinterpret_cast<const FrameMouseMsg*>(wparam)->button;
        i32 step = amount < 1 ? 1 : -1;
        if (Has(CTL_LIST_STYLE_ORIGIN_BOTTOM))
            step = -step;
        SetFirstShown((i32)m_firstShown + step);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.childId == SCROLL_CHILD)
            OnScrollNotify(n);
        break;
    }
    case FRAME_MSG_LAYOUT:
        Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
        break;
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        break;
    case FRAME_MSG_TEXT_STYLE:
        DropAllCaches();
        FrameInvalidateLayout(id);
        FrameInvalidateContent(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(*reinterpret_cast<const FrameTextDecoded*>(wparam));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        OnLanguageChanged();
        break;
    default:
        break;
    }
    // The handler may have destroyed the list, and this object with it. Only the local id may be
    // used here, and returning an answer keeps CtlInstanceProc from touching the object again.
    if (!FrameIsValid(id))
        return 0;
    // Every message goes on; the layout and measure are the list's own.
    if (hdr.msgId == FRAME_MSG_LAYOUT || hdr.msgId == FRAME_MSG_MEASURE)
        return FrameDefProc(hdr, wparam, lparam);
    return CTL_PASS;
}

// Carries out the control's messages and passes them on afterwards. Requests that return a value
// write it through the caller's pointer and not through the message's answer.
CtlAnswer CtlList::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The frame messages the instance binding does not route as such (wheel, created, text style).
    if (hdr.msgId < FRAME_MSG_EX)
        return OnFrameMessage(hdr, wparam, lparam);
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case CTL_LIST_MSG_ADD_ROW:
        AddRow(reinterpret_cast<const CtlListItem*>(wparam));
        break;
    case CTL_LIST_MSG_CLEAR:
        Clear();
        break;
    case CTL_LIST_MSG_REMOVE_ROW:
        RemoveRow((u32)wparam);
        break;
    case CTL_LIST_MSG_REFRESH:
        ASSERTMSG(wparam, "msg");
        Refresh(*reinterpret_cast<const CtlListCellIndex*>(wparam));
        break;
    case CTL_LIST_MSG_FIND:
        ASSERTMSG(wparam, "msg");
        Find(*reinterpret_cast<CtlListItem*>(wparam));
        break;
    case CTL_LIST_MSG_HIT_TEST: {
        ASSERTMSG(wparam, "msg");
        auto& hit = *reinterpret_cast<CtlListHitTest*>(wparam);
        HitTest(hit.x, hit.y, &hit.row, &hit.column);
        break;
    }
    case CTL_LIST_MSG_GET_ITEM:
        ASSERTMSG(wparam, "msg");
        GetItem(*reinterpret_cast<CtlListItem*>(wparam));
        break;
    case CTL_LIST_MSG_GET_ROW_COUNT:
        ASSERTMSG(lparam, "count");
        *reinterpret_cast<u32*>(lparam) = Count();
        break;
    case CTL_LIST_MSG_GET_METRICS:
        // Left to the classes stacked on the list; the sender zeroed the record, so without them
        // there are no borders and no spacing.
        break;
    case CTL_LIST_MSG_GET_FIRST_SHOWN:
        ASSERTMSG(lparam, "first");
        *reinterpret_cast<u32*>(lparam) = m_firstShown;
        break;
    case CTL_LIST_MSG_GET_SELECTION:
        ASSERTMSG(lparam, "selection");
        *reinterpret_cast<u32*>(lparam) = m_selection;
        break;
    case CTL_LIST_MSG_ACTIVATE:
    case CTL_LIST_MSG_CONTEXT:
        ASSERTMSG(wparam, "msg");
        NotifyPoint(hdr.msgId == CTL_LIST_MSG_ACTIVATE ? CTL_LIST_NOTIFY_ACTIVATE : CTL_LIST_NOTIFY_CONTEXT,
                    *reinterpret_cast<const CtlListPoint*>(wparam));
        break;
    case CTL_LIST_MSG_MOVE_ROW:
        ASSERTMSG(wparam, "msg");
        MoveRow(*reinterpret_cast<const CtlListMove*>(wparam));
        break;
    case CTL_LIST_MSG_SET_IMAGE_LIST: {
        HFrameImageList list = reinterpret_cast<HFrameImageList>(wparam);
        // The duplicate is made before the old handle is closed, so setting the list that is
        // already in use works too. The caller keeps its own handle, and null takes the images
        // away.
        HFrameImageList copy = list ? reinterpret_cast<HFrameImageList>(HandleDuplicate(list)) : nullptr;
        if (m_imageList)
            HandleClose(m_imageList);
        m_imageList = copy;
        FrameInvalidateContent(id);
        break;
    }
    case CTL_LIST_MSG_SET_ITEM:
        ASSERTMSG(wparam, "msg");
        SetItem(*reinterpret_cast<const CtlListItem*>(wparam));
        break;
    case CTL_LIST_MSG_SCROLL_TO:
        ASSERTMSG((u32)wparam < Count(), "index < m_rowArray.Count()");
        // The index counts body rows and is clamped, so a row near the end need not land at the
        // top: with 20 rows and 6 per page, 18 scrolls to 14.
        SetFirstShown((i32)wparam);
        break;
    case CTL_LIST_MSG_ADD_SCROLL_CLASS: {
        const FrameId bar = ScrollBar();
        ASSERTMSG(bar, "scroll");
        FrameAddClass(bar, reinterpret_cast<FrameProc>(wparam), 0);
        break;
    }
    case CTL_LIST_MSG_SELECT:
        ASSERTMSG((u32)wparam == NONE || (u32)wparam < Count(), "index == (unsigned)-1 || index < m_rowArray.Count()");
        // A selection made from outside is not reported back to the parent, unlike one made by key
        // or mouse.
        Select((u32)wparam, false);
        break;
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        ASSERTMSG(wparam, "msg");
        // The three messages draw alike here; the difference between them exists for classes that
        // answer them with their own colours or styles.
        FrameAddTextParams(id, *reinterpret_cast<const FrameTextMessage*>(wparam));
        break;
    default:
        break;
    }
    return CTL_PASS;
}

}  // namespace

i32 CtlListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlList>(hdr, wparam, lparam);
}

// The array must hold one record for each column of the list, since AddRow reads that many.
void CtlListAddRow(FrameId listId, const CtlListItem* items) {
    FrameSendMessage(listId, CTL_LIST_MSG_ADD_ROW, reinterpret_cast<uintptr_t>(items), 0);
}

// Row CTL_LIST_INDEX_NULL removes the selected row.
void CtlListRemoveRow(FrameId listId, u32 row) {
    FrameSendMessage(listId, CTL_LIST_MSG_REMOVE_ROW, row, 0);
}

u32 CtlListGetRowCount(FrameId listId) {
    // Preset, so that a frame that does not answer the message reads as an empty list.
    u32 n = 0;
    FrameSendMessage(listId, CTL_LIST_MSG_GET_ROW_COUNT, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
}

u32 CtlListGetSelection(FrameId listId) {
    // Starts as NONE, so no answer and no selection look the same to the caller.
    u32 n = NONE;
    FrameSendMessage(listId, CTL_LIST_MSG_GET_SELECTION, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
}

u32 CtlListGetFirstShown(FrameId listId) {
    u32 n = 0;
    FrameSendMessage(listId, CTL_LIST_MSG_GET_FIRST_SHOWN, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
}

void CtlListSelect(FrameId listId, u32 row) {
    FrameSendMessage(listId, CTL_LIST_MSG_SELECT, row, 0);
}

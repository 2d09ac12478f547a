// Drop lists: items and their decoding, the sort, opening and placing the list, keys, type-ahead,
// the mouse, painting and measure.
#include "Engine/Controls/CtlDropList.h"

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// No item and no row: the same value marks an empty selection, a hit test that found nothing and,
// in the messages that set something, the last item.
constexpr u32 NONE = CTL_DROPLIST_INDEX_NULL;
constexpr u32 UNDECODED = 0xFFFFFFFFu;
constexpr u32 LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;  // 0x128
constexpr u32 TYPE_AHEAD_CHARS = 32;
constexpr u32 TYPE_AHEAD_TIMER = 0;
constexpr float TYPE_AHEAD_SECONDS = 1.0f;
constexpr float DEFAULT_LIST_HEIGHT = 2000.0f;
constexpr float BORDER_RIGHT = 16.0f;
constexpr u32 COLOR_ARROW_OPEN = 0xFF8080FFu;
constexpr u32 COLOR_ARROW = 0xFF404040u;
constexpr u32 COLOR_FIELD = 0xFF202020u;
constexpr u32 COLOR_LIST_BACKGROUND = 0xFF000000u;
constexpr u32 SOLID_MATERIAL_FLAGS = 0x3E0;

// One counter of decode requests for every drop list of the event thread.
u32 s_nextRequest = 0;

// One entry of the drop list. Both forms share one array: coded "ab" fills places 0 to 2 of text,
// so its decoded form starts at decoded = 3. Pointers from Coded and Decoded are good only until
// text grows or is cut.
struct Item {
    // Key of the latest decode request; an answer with another key does not belong to this item.
    u32 requestId = 0;
    u32 decoded = UNDECODED;  // where the decoded text starts in `text`
    u32 value = 0;
    TArray<char16_t> text{128};  // the coded string, then the decoded text, each with its NUL
    u32 enabled = 1;

    bool IsDecoded() const { return decoded != UNDECODED; }
    const char16_t* Coded() const { return text.Ptr(); }
    const char16_t* Decoded() const { return IsDecoded() ? text.Ptr() + decoded : u""; }
};

// Empty or inverted rectangles add nothing, which lets PaintField pass a part of zero width.
void FillSolid(FrameId frameId, const FrameRect& rect, u32 color, u32 layer, HGrModel* model) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    HGrMaterial material = GrMaterialCreateSolidColorEx(color, SOLID_MATERIAL_FLAGS, 0);
    FrameAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, layer, model);
    HandleClose(material);
}

// Stacked on the opened list: the highlight follows the mouse while no button is held.
i32 HoverProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MOUSE_MOVE) {
        const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
        // With a button held the highlight is left to CtlDropList::OnMouseMove, which follows a
        // drag that began on the field.
        if (!mouse.buttonState) {
            CtlListHitTest hit{mouse.x, mouse.y, NONE, NONE};
            FrameSendMessage(hdr.frameId, CTL_LIST_MSG_HIT_TEST, reinterpret_cast<uintptr_t>(&hit), 0);
            if (hit.row != NONE && FrameIsValid(hdr.frameId))
                CtlListSelect(hdr.frameId, hit.row);
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The control behind CtlDropListProc. It owns the items and the selection; the opened list is a
// child frame that Open fills from the items and Close destroys, so its existence is the open
// state. Calls that notify the parent or touch another frame can end in the destruction of this
// one, so many methods copy the id first and test it before they use members again.
class CtlDropList final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam);
    void OnDestroy();
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    bool Has(u32 style) const { return FrameTestStyles(m_frameId, style) != 0; }
    u32 Count() const { return m_items.Count(); }
    // Looked up each time instead of stored, so no stale id is left behind when the list is
    // destroyed.
    FrameId List() const { return FrameGetChild(m_frameId, CTL_DROPLIST_LIST_CHILD); }
    bool IsOpen() const { return List() != 0; }

    // Items.
    void Add(const char16_t* coded, u32 value, u32 enabled);
    void RequestDecode(Item* item);
    void FreeItems();
    void Clear();
    void OnDecoded(const FrameTextDecoded& decoded);
    void OnLanguageChanged();
    void Sort();

    // Selection, opening and closing.
    void SetSelection(u32 index);
    void ChangeSelection(u32 index);
    void Open();
    void Close();
    void PlaceList(const FrameMsgLayout& layout);
    u32 ListRowAt(float x, float y) const;

    // Input.
    bool OnKey(const FrameKeyMsg& key);
    u32 TypeAhead(u32 key);
    void OnMouseDown(const FrameMouseMsg& mouse);
    void OnMouseMove(const FrameMouseMsg& mouse);
    void OnMouseUp(const FrameMouseMsg& mouse);
    void OnNotify(const NotifyParams& n);

    // Looks.
    void PaintField(const FramePaintMsg& paint);
    void Paint(const FramePaintedMsg& paint);
    void Measure(FrameMsgMeasure& measure);

    // Owned by this object and deleted in FreeItems. The array holds pointers, so a sort moves no
    // text and an item keeps its address.
    TArray<Item*> m_items{8};
    // Only the first m_typedCount characters count; the rest may be left from an earlier search.
    char16_t m_typed[TYPE_AHEAD_CHARS] = {};
    u32 m_typedCount = 0;
    float m_listHeight = DEFAULT_LIST_HEIGHT;
    // NONE or an index below Count(); whatever reorders or empties m_items must keep it so.
    u32 m_selection = NONE;
    CtlDropListSortFunc m_sortFunc = nullptr;
};

// ---- Items -------------------------------------------------------------------------------------

void CtlDropList::OnCreate(uintptr_t createParam) {
    FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    // Items of the create parameter: value 0, enabled.
    if (const auto* coded = reinterpret_cast<const char16_t*>(createParam)) {
        // The parameter is a run of strings closed by an empty one. For "Red", "Blue" and the
        // empty string the steps are 4 and 5 characters, each past one NUL, and the loop ends at
        // the NUL that follows.
        while (*coded && FrameIsValid(m_frameId)) {
            const u32 length = StrLen(coded);
            Add(coded, 0, 1);
            coded += length + 1;
        }
    }
    // Add does not touch the selection, so a drop list created empty has none until one is set by
    // message or chosen by the player.
    m_selection = Count() ? 0 : NONE;
}

void CtlDropList::OnDestroy() {
    FreeItems();
}

void CtlDropList::FreeItems() {
    for (Item* item : m_items)
        delete item;
    m_items.Clear();
}

// The decode may answer at once, so the item stands in the list before it asks.
void CtlDropList::RequestDecode(Item* item) {
    // A new key for each request makes an answer to an older one, say from before a language
    // change, match no item.
    item->requestId = ++s_nextRequest;
    FrameDecodeText(m_frameId, item->Coded(), item->requestId);
}

void CtlDropList::Add(const char16_t* coded, u32 value, u32 enabled) {
    ASSERTMSG(coded, "text");
    Item* item = new Item;
    item->value = value;
    item->enabled = enabled;
    item->text.Set(coded, StrLen(coded) + 1);
    m_items.Add(item);
    RequestDecode(item);
}

void CtlDropList::Clear() {
    // This comes first, while the items still stand: closing lets the parent hear CLOSED, and it
    // may query the drop list or destroy it in answer.
    Close();
    if (!FrameIsValid(m_frameId))
        return;
    FreeItems();
    m_selection = NONE;
    FrameInvalidateContent(m_frameId);
    FrameInvalidateSize(m_frameId);
}

void CtlDropList::OnDecoded(const FrameTextDecoded& decoded) {
    for (Item* item : m_items) {
        if (item->requestId != decoded.key || item->IsDecoded())
            continue;
        item->decoded = item->text.Count();
        // A null text is stored as an empty one, so the item still counts as decoded and can be
        // ordered.
        const char16_t* text = decoded.text ? decoded.text : u"";
        item->text.Add(text, StrLen(text) + 1);
        // Sorting changes the array this loop runs over, so the method must return below instead
        // of going on.
        if (m_sortFunc)
            Sort();
        FrameInvalidateContent(m_frameId);
        FrameInvalidateSize(m_frameId);
        return;
    }
}

// Cuts every item back to its coded string before the first request goes out, so that a sort set
// off by an early answer sees no text of the old language.
void CtlDropList::OnLanguageChanged() {
    for (Item* item : m_items) {
        if (item->IsDecoded())
            item->text.Truncate(item->decoded);
        item->decoded = UNDECODED;
    }
    FrameInvalidateContent(m_frameId);
    FrameInvalidateSize(m_frameId);
    // A decode that answers at once may sort: walk a copy of the order.
    TArray<Item*> again{8};
    again.Set(m_items.Ptr(), m_items.Count());
    const FrameId id = m_frameId;
    for (Item* item : again) {
        if (!FrameIsValid(id))
            return;
        RequestDecode(item);
    }
}

struct SortContext {
    CtlDropListSortFunc func;
};

// An undecoded item cannot be ordered: the pair counts as in order both ways.
bool ItemAfter(const void* a, const void* b, void* user) {
    const auto* x = static_cast<const Item*>(a);
    const auto* y = static_cast<const Item*>(b);
    // While some texts are missing the order is therefore provisional; each arrival sorts again,
    // and the one that comes last sorts a fully decoded set.
    if (!x->IsDecoded() || !y->IsDecoded())
        return false;
    return static_cast<SortContext*>(user)->func(x->Decoded(), x->value, y->Decoded(), y->value) != 0;
}

// The selected item stays selected wherever the sort moves it.
void CtlDropList::Sort() {
    ASSERTMSG(m_sortFunc, "prop->sortFunc");
    if (Count() < 2)
        return;
    // Remembered by pointer, since its index is what the sort changes; the items stay at their
    // addresses while the array is reordered.
    const Item* selected = m_selection < Count() ? m_items[m_selection] : nullptr;
    SortContext context{m_sortFunc};
    CtlDropListQuickSort(reinterpret_cast<void**>(m_items.Ptr()), Count(), ItemAfter, &context);
    if (selected)
        for (u32 i = 0; i < Count(); ++i)
            if (m_items[i] == selected)
                m_selection = i;
    FrameInvalidateContent(m_frameId);
}

// ---- Selection, opening and closing --------------------------------------------------------

// By message: no notification.
void CtlDropList::SetSelection(u32 index) {
    // NONE asks for the last item: with 3 items it becomes 2, and in an empty list it stays NONE
    // and passes the assertion.
    if (index == NONE)
        index = Count() ? Count() - 1 : NONE;
    ASSERTMSG(index == NONE || index < Count(), "selection == (unsigned)-1 || selection < prop->items.Count()");
    if (index == m_selection)
        return;
    m_selection = index;
    FrameInvalidateContent(m_frameId);
    if (FrameId list = List())
        CtlListSelect(list, index);
}

// By the player: the parent hears of a change.
void CtlDropList::ChangeSelection(u32 index) {
    if (index == m_selection || index >= Count())
        return;
    m_selection = index;
    FrameInvalidateContent(m_frameId);
    FrameNotifyParent(m_frameId, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
}

// Creates the list and fills it with one row per item in item order, so a row index can be used as
// an item index. It tells the parent nothing; the key and mouse callers send OPENED themselves.
void CtlDropList::Open() {
    const FrameId id = m_frameId;
    ASSERTMSG(!List(), "!FrameGetChild(frameId, CTL_LIST)");
    CtlDropListSetup setup{};
    FrameSendMessage(id, CTL_DROPLIST_MSG_GET_LIST_SETUP, 0, reinterpret_cast<uintptr_t>(&setup));
    if (!FrameIsValid(id) || List())
        return;
    const FrameId list = FrameCreate(id, LIST_STYLE, CTL_DROPLIST_LIST_CHILD,
                                     setup.listProc ? setup.listProc : CtlDropListDefaultListProc, 0, nullptr);
    if (!list || !FrameIsValid(id))
        return;
    // Added after creation and whatever procedure the setup chose, so a custom listProc gets the
    // hover highlight too.
    FrameAddClass(list, HoverProc, 0);
    const u32 lineFlag = Has(CTL_DROPLIST_STYLE_SINGLE_LINE) ? (u32)CtlListItem::FLAG_ONE_LINE : 0u;
    for (u32 i = 0; i < Count() && FrameIsValid(list); ++i) {
        CtlListItem row{};
        row.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        row.flags = lineFlag | (m_items[i]->enabled ? 0u : (u32)CtlListItem::FLAG_NOT_SELECTABLE);
        row.text = m_items[i]->Coded();
        CtlListAddRow(list, &row);
    }
    if (m_selection != NONE && FrameIsValid(list) && m_selection < CtlListGetRowCount(list))
        CtlListSelect(list, m_selection);
}

// Destroying the list can reach OnNotify and through it the parent, so the drop list itself may be
// gone before the hook is cleared. With no list open only the hook is cleared, so callers need not
// ask first.
void CtlDropList::Close() {
    const FrameId id = m_frameId;
    if (FrameId list = List())
        FrameDestroy(list);
    if (FrameIsValid(id) && Has(FRAME_STYLE_TAB_STOP))
        FrameClearCharHook(id);
}

// Under the field (y grows upward), or over it when the list would leave the bottom of the screen.
void CtlDropList::PlaceList(const FrameMsgLayout& layout) {
    const FrameId id = m_frameId, list = List();
    if (!list)
        return;
    const FrameRect& r = layout.frame;
    ASSERTMSG(FrameRectIsValid(r), "MathRectIsValid(rect)");
    CtlDropListSetup setup{};
    FrameSendMessage(id, CTL_DROPLIST_MSG_GET_LIST_SETUP, 0, reinterpret_cast<uintptr_t>(&setup));
    if (!FrameIsValid(list))
        return;
    const float w = r.x1 - r.x0;
    // The list measures itself for the field's width and the height limit in m_listHeight; only
    // the height of the answer is used.
    const float h = FrameMeasure(list, {w, m_listHeight}).y;
    if (!FrameIsValid(list))
        return;
    const float x = r.x0 + setup.xInset;
    // For a field from y 50 to 70 and a list 200 high with no offset, y is 50 - 200 = -150. If
    // that maps below 0 on the screen, the list goes to y 70 plus gapAbove instead, and grows
    // upward from there.
    float y = r.y0 - h + setup.offsetBelow;
    if (FrameMapPoint(id, {x, y}, 0).y < 0)
        y = r.y1 + setup.gapAbove;
    // An inset moves the left edge and takes the same amount from the width, so the right edge
    // stays put unless extraWidth pushes it: width 100, inset 4 and extra 2 give 98.
    FrameSetRect(list, {x, y}, {w - setup.xInset + setup.extraWidth, h});
}

// The list's row under a point of the drop list, NONE for none.
u32 CtlDropList::ListRowAt(float x, float y) const {
    const FrameId list = List();
    if (!list)
        return NONE;
    const FrameVec2 p = FrameMapPoint(m_frameId, {x, y}, list);
    CtlListHitTest hit{p.x, p.y, NONE, NONE};
    FrameSendMessage(list, CTL_LIST_MSG_HIT_TEST, reinterpret_cast<uintptr_t>(&hit), 0);
    return hit.row;
}

// ---- Input -----------------------------------------------------------------------------------

// True when the key was consumed.
bool CtlDropList::OnKey(const FrameKeyMsg& key) {
    const FrameId id = m_frameId;
    const bool open = IsOpen();
    u32 index = m_selection;
    switch (key.key) {
    case KEY_ESCAPE:
    case KEY_ENTER:
    case KEY_NUMPAD_ENTER:
        // With the list closed, Escape and Enter are not consumed and pass on to the base
        // procedure.
        if (!open)
            return false;
        Close();
        return true;
    case KEY_DOWN:
    case KEY_RIGHT:
        if (!open) {
            Open();
            if (FrameIsValid(id))
                FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
            return true;
        }
        // Stops at the last item instead of wrapping: with 3 items, 1 goes to 2 and 2 stays 2.
        // Without a selection Down starts at the first item and Up at the last.
        if (Count())
            index = index == NONE ? 0 : (index + 1 < Count() ? index + 1 : index);
        break;
    case KEY_UP:
    case KEY_LEFT:
        if (!open)
            return false;
        if (Count())
            index = index == NONE ? Count() - 1 : (index ? index - 1 : 0);
        break;
    default:
        // Type-ahead needs the open list and the tab stop style. A key that matches nothing is
        // still consumed, since TypeAhead then hands back the present selection.
        if (!open || !Has(FRAME_STYLE_TAB_STOP))
            return false;
        index = TypeAhead(key.key);
        if (!FrameIsValid(id))
            return true;
        break;
    }
    // The new selection is stored before the parent is told, so a query from its handler reads the
    // new index. The list's highlight moves last, after the validity test.
    if (index != m_selection && index < Count()) {
        m_selection = index;
        FrameInvalidateContent(id);
        FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
        // Rows are made only when the list opens, so an item added since then may have no row to
        // select.
        if (FrameIsValid(id))
            if (FrameId list = List(); list && index < CtlListGetRowCount(list))
                CtlListSelect(list, index);
    }
    return true;
}

// The typed characters select the first item whose text starts with them, case ignored; a second
// without typing starts a new search. The item found (else the selection) for the caller.
u32 CtlDropList::TypeAhead(u32 key) {
    const FrameId id = m_frameId;
    if (m_typedCount < TYPE_AHEAD_CHARS)
        m_typed[m_typedCount++] = key == KEY_SPACE ? u' ' : (char16_t)key;
    u32 found = m_selection;
    for (u32 i = 0; i < Count(); ++i) {
        char16_t text[TYPE_AHEAD_CHARS];
        CtlDropListGetText(id, i, text, TYPE_AHEAD_CHARS);
        if (!FrameIsValid(id))
            return NONE;
        // With b, l and u typed, three characters are compared: "Black" fails at the third and
        // "Blue" matches. An undecoded item answers with an empty text and does not match.
        if (StrCmpI(m_typed, text, m_typedCount) == 0) {
            found = i;
            break;
        }
    }
    // Replaces the running timer, so the second counts from the latest key.
    FrameKillTimer(id, TYPE_AHEAD_TIMER);
    FrameSetTimer(id, TYPE_AHEAD_TIMER, TYPE_AHEAD_SECONDS);
    return found;
}

// One press opens the list, and the same press can go on as a drag: OnMouseMove highlights rows
// and OnMouseUp picks one. Released over the field instead, it leaves the list open for a separate
// click.
void CtlDropList::OnMouseDown(const FrameMouseMsg& mouse) {
    if (mouse.button != 0)
        return;
    if (IsOpen()) {
        Close();
        return;
    }
    const FrameId id = m_frameId;
    Open();
    if (FrameIsValid(id))
        FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
}

// Dragging from the field over the list highlights the row under the pointer.
void CtlDropList::OnMouseMove(const FrameMouseMsg& mouse) {
    // Bit 0 must be set, while HoverProc works only with no button down, so the two do not act on
    // the same move.
    if (!(mouse.buttonState & 1))
        return;
    const u32 row = ListRowAt(mouse.x, mouse.y);
    if (row != NONE)
        if (FrameId list = List())
            CtlListSelect(list, row);
}

// Releasing over a row chooses it and closes the list; elsewhere the list stays open.
void CtlDropList::OnMouseUp(const FrameMouseMsg& mouse) {
    if (mouse.button != 0 || !IsOpen())
        return;
    const FrameId id = m_frameId;
    const u32 row = ListRowAt(mouse.x, mouse.y);
    if (row == NONE || !FrameIsValid(id))
        return;
    // Selection first, then closing: the parent hears of the choice before CLOSED, and may destroy
    // the frame at the first of the two.
    ChangeSelection(row);
    if (FrameIsValid(id))
        Close();
}

void CtlDropList::OnNotify(const NotifyParams& n) {
    const FrameId id = m_frameId;
    if (n.childId != CTL_DROPLIST_LIST_CHILD)
        return;
    switch (n.notifyId) {
    // Creating and destroying the list change IsOpen, so the arrow's colour has to be painted
    // again, and the layout pass is what places a new list through PlaceList.
    case FRAME_NOTIFY_CREATED:
        FrameInvalidateContent(id);
        FrameInvalidateLayout(id);
        break;
    case FRAME_NOTIFY_DESTROYED:
        FrameInvalidateContent(id);
        FrameInvalidateLayout(id);
        FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
        break;
    case CTL_LIST_NOTIFY_ACTIVATE:
    case CTL_LIST_NOTIFY_CONTEXT: {
        const auto* point = reinterpret_cast<const CtlListRowPoint*>(n.data);
        if (point)
            ChangeSelection(point->row);
        if (FrameIsValid(id))
            Close();
        break;
    }
    default:
        break;
    }
}

// ---- Looks -----------------------------------------------------------------------------------

// The field, with the arrow square (as wide as the field is tall) at its right end.
void CtlDropList::PaintField(const FramePaintMsg& paint) {
    const FrameRect& r = paint.rect;
    const float side = r.y1 - r.y0;
    // A field 120 wide and 20 high splits at 100. In one narrower than it is high the split falls
    // on the left edge, the arrow takes the whole width and the other part is empty.
    const float split = r.x1 - side > r.x0 ? r.x1 - side : r.x0;
    FillSolid(m_frameId, {split, r.y0, r.x1, r.y1}, IsOpen() ? COLOR_ARROW_OPEN : COLOR_ARROW, paint.value, nullptr);
    FillSolid(m_frameId, {r.x0, r.y0, split, r.y1}, COLOR_FIELD, paint.value, paint.data);
}

void CtlDropList::Paint(const FramePaintedMsg& paint) {
    // NONE is not below Count(), so one comparison covers both no selection and an empty list. A
    // text still to be decoded draws nothing until OnDecoded invalidates the content.
    if (m_selection >= Count() || !m_items[m_selection]->IsDecoded())
        return;
    // Goes through a message to the drop list itself, so a procedure stacked above can draw the
    // text its own way; the default drawing is in OnControlMessage.
    FrameSendTextMessage(m_frameId, CTL_DROPLIST_MSG_DRAW_TEXT, m_items[m_selection]->Decoded(), 0xFFFFFFFFu,
                         FrameRect{0, 0, paint.width, paint.height}, FrameTextAlign::SINGLE_LINE, 0, 0, nullptr,
                         nullptr);
}

// As wide as the widest decoded text (at least one line), one line high.
void CtlDropList::Measure(FrameMsgMeasure& measure) {
    const float line = FrameGetFontHeight(m_frameId);
    float width = line;
    for (const Item* item : m_items) {
        if (!item->IsDecoded() || !*item->Decoded())
            continue;
        const FrameVec2 size = CtlMeasureText(m_frameId, item->Decoded(), 0xFFFFFFFFu,
                                              FrameRect{0, 0, measure.maxWidth, measure.maxHeight},
                                              FrameTextAlign::SINGLE_LINE, 0);
        width = size.x > width ? size.x : width;
    }
    measure.answer[0] = width;
    measure.answer[1] = line;
}

CtlAnswer CtlDropList::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
        if (paint.kind != 0)
            break;
        PaintField(paint);
        return 0;
    }
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        break;
    case FRAME_MSG_CLIENT_BORDER: {
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[3] = 0;
        border[2] = BORDER_RIGHT;
        return 0;
    }
    case FRAME_MSG_KEY_DOWN:
        if (OnKey(*reinterpret_cast<const FrameKeyMsg*>(wparam)))
            return 0;
        break;
    case FRAME_MSG_FOCUS:
        if (!wparam)
            Close();
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        break;
    case FRAME_MSG_NOTIFY:
        OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
        break;
    case FRAME_MSG_SHOW:
        if (!wparam)
            Close();
        break;
    case FRAME_MSG_LAYOUT:
        PlaceList(*reinterpret_cast<const FrameMsgLayout*>(wparam));
        if (!FrameIsValid(id))
            return 0;
        return FrameDefProc(hdr, wparam, lparam);
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return FrameDefProc(hdr, wparam, lparam);
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateContent(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(*reinterpret_cast<const FrameTextDecoded*>(wparam));
        break;
    case FRAME_MSG_TIMER:
        if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId == TYPE_AHEAD_TIMER) {
            FrameKillTimer(id, TYPE_AHEAD_TIMER);
            m_typedCount = 0;
        }
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        OnLanguageChanged();
        break;
    default:
        break;
    }
    // A handler above may have led to the frame's destruction; answering 0 then ends the message
    // here instead of passing it on.
    if (!FrameIsValid(id))
        return 0;
    return CTL_PASS;
}

CtlAnswer CtlDropList::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The frame messages the instance binding does not route as such (focus, text style).
    if (hdr.msgId < FRAME_MSG_EX)
        return OnFrameMessage(hdr, wparam, lparam);
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_DISABLED_ITEM: {
        ASSERTMSG(wparam, "msg");
        const auto& item = *reinterpret_cast<const CtlDropListNewItem*>(wparam);
        Add(item.text, item.value, hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
        break;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        Clear();
        break;
    case CTL_DROPLIST_MSG_CLOSE:
        Close();
        break;
    case CTL_DROPLIST_MSG_GET_COUNT:
        ASSERTMSG(lparam, "count");
        *reinterpret_cast<u32*>(lparam) = Count();
        break;
    // Adds nothing to the sender's setup; a procedure stacked above can fill it in to change the
    // list's procedure, place or width.
    case CTL_DROPLIST_MSG_GET_LIST_SETUP:
        break;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        ASSERTMSG(lparam, "selection");
        *reinterpret_cast<u32*>(lparam) = m_selection;
        break;
    case CTL_DROPLIST_MSG_GET_TEXT: {
        ASSERTMSG(wparam, "msg");
        const auto& query = *reinterpret_cast<const CtlDropListTextQuery*>(wparam);
        ASSERTMSG(query.index < Count(), "msg->index < prop->items.Count()");
        ASSERTMSG(query.buffer || !query.chars, "msg->buffer");
        if (query.chars)
            StrCopy(query.buffer, m_items[query.index]->Decoded(), query.chars);
        break;
    }
    case CTL_DROPLIST_MSG_GET_VALUE: {
        ASSERTMSG(wparam, "msg");
        auto& query = *reinterpret_cast<CtlDropListValue*>(wparam);
        ASSERTMSG(query.index < Count(), "msg->index < prop->items.Count()");
        query.value = m_items[query.index]->value;
        break;
    }
    case CTL_DROPLIST_MSG_OPEN:
        // Opening by message sends no OPENED. For a tab stop it takes the character hook, which
        // Close gives back, and the focus, whose loss closes the list.
        if (!IsOpen()) {
            Open();
            if (FrameIsValid(id) && Has(FRAME_STYLE_TAB_STOP)) {
                FrameSetCharHook(id, 1);
                FrameSetFocus(id);
            }
        }
        break;
    case CTL_DROPLIST_MSG_SET_LIST_HEIGHT:
        ASSERTMSG(wparam, "height");
        // The value is copied, since the sender's pointer may refer to a local, as in
        // CtlDropListSetListHeight.
        m_listHeight = *reinterpret_cast<const float*>(wparam);
        if (IsOpen())
            FrameInvalidateLayout(id);
        break;
    case CTL_DROPLIST_MSG_SET_SELECTION:
        SetSelection((u32)wparam);
        break;
    case CTL_DROPLIST_MSG_SET_SORT: {
        const auto func = reinterpret_cast<CtlDropListSortFunc>(wparam);
        // Setting the same function again costs no sort, and null stops the sorting but keeps the
        // present order.
        if (func != m_sortFunc) {
            m_sortFunc = func;
            if (func)
                Sort();
        }
        break;
    }
    case CTL_DROPLIST_MSG_SET_VALUE: {
        ASSERTMSG(wparam, "msg");
        const auto& set = *reinterpret_cast<const CtlDropListValue*>(wparam);
        ASSERTMSG(set.index == NONE || set.index < Count(), "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        // NONE means the last item. In an empty list Count() - 1 wraps to 0xFFFFFFFF, which is not
        // below a count of 0, so nothing is written.
        const u32 index = set.index == NONE ? Count() - 1 : set.index;
        if (index < Count())
            m_items[index]->value = set.value;
        break;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        ASSERTMSG(wparam, "msg");
        FrameAddTextParams(id, *reinterpret_cast<const FrameTextMessage*>(wparam));
        break;
    default:
        break;
    }
    return CTL_PASS;
}

}  // namespace

// Hoare-style partitions around the middle element moved to the front. Each scan is bounded by
// the other, so an inconsistent comparison cannot run past the range, and the pivot leaves both
// parts, so each is smaller. The smaller part goes first and the larger waits on the stack; each
// waiting range is at most half of the one below it, so 32 places serve any 32-bit count.
void CtlDropListQuickSort(void** items, u32 count, CtlDropListAfter after, void* user) {
    // Also keeps count - 1 from wrapping for an empty array.
    if (count < 2)
        return;
    struct Range {
        u32 lo, hi;  // inclusive
    };
    Range stack[32];
    u32 depth = 0;
    u32 lo = 0, hi = count - 1;
    for (;;) {
        // Sorting 3, 1, 2 by size: the pivot 1 goes to the front, giving 1, 3, 2; the scans find
        // no pair to swap, so i = 1 and p = 0, and only the right part 3, 2 is left. There the
        // pivot is 3, i ends at 3 and p = 2, and the final exchange gives 1, 2, 3.
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            void* pivot = items[mid];
            items[mid] = items[lo];
            items[lo] = pivot;
            u32 i = lo + 1, j = hi;
            for (;;) {
                // Items equal to the pivot stop neither scan and stay on the side where they lie.
                // The exchanges can still change the order among equal items, so callers must not
                // count on it.
                while (i <= j && !after(items[i], pivot, user))
                    ++i;
                while (j >= i && !after(pivot, items[j], user))
                    --j;
                if (i >= j)
                    break;
                void* t = items[i];
                items[i] = items[j];
                items[j] = t;
                ++i;
                --j;
            }
            // items lo+1 .. i-1 belong before the pivot, i .. hi after it.
            const u32 p = i - 1;
            // The last item of the front part changes places with the pivot, which then sits at p,
            // its final place. With an empty front part p is lo and this changes nothing.
            items[lo] = items[p];
            items[p] = pivot;
            const u32 leftLo = lo, leftHi = p > lo ? p - 1 : lo;
            // A part of one item needs no sorting, so only two or more count: lo = 0 and p = 2
            // leave items 0 and 1 as a left part, while p = 1 leaves none.
            const bool hasLeft = p > lo + 1;
            const bool hasRight = i < hi;
            const u32 leftSize = hasLeft ? leftHi - leftLo + 1 : 0;
            const u32 rightSize = hasRight ? hi - i + 1 : 0;
            if (!hasLeft && !hasRight)
                break;
            if (!hasRight) {
                hi = leftHi;
            } else if (!hasLeft) {
                lo = i;
            } else if (leftSize <= rightSize) {
                ASSERTMSG(depth < 32, "stack depth");
                stack[depth++] = {i, hi};
                hi = leftHi;
            } else {
                ASSERTMSG(depth < 32, "stack depth");
                stack[depth++] = {leftLo, leftHi};
                lo = i;
            }
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

i32 CtlDropListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlDropList>(hdr, wparam, lparam);
}

// Stacks on CtlListProc and replaces only the background, so rows and highlight come from the list
// control.
i32 CtlDropListDefaultListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE:
        *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlListProc;
        break;
    case FRAME_MSG_PAINT: {
        const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
        if (paint.kind != 0)
            break;
        FillSolid(hdr.frameId, paint.rect, COLOR_LIST_BACKGROUND, paint.value, paint.data);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlDropListAddItem(FrameId frameId, const char16_t* coded, u32 value) {
    // Lives only for the call, so the receiver must copy what it keeps; Add takes its own copy of
    // the string.
    const CtlDropListNewItem item{coded, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM, reinterpret_cast<uintptr_t>(&item), 0);
}

void CtlDropListAddDisabledItem(FrameId frameId, const char16_t* coded, u32 value) {
    const CtlDropListNewItem item{coded, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_DISABLED_ITEM, reinterpret_cast<uintptr_t>(&item), 0);
}

void CtlDropListClose(FrameId frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLOSE, 0, 0);
}

u32 CtlDropListGetCount(FrameId frameId) {
    u32 n = 0;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_COUNT, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
}

u32 CtlDropListGetSelection(FrameId frameId) {
    u32 n = NONE;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_SELECTION, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
}

void CtlDropListGetText(FrameId frameId, u32 index, char16_t* buffer, u32 chars) {
    // Ended first, so the caller reads an empty string even if the message goes unanswered.
    if (buffer && chars)
        buffer[0] = 0;
    const CtlDropListTextQuery query{index, chars, buffer};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_TEXT, reinterpret_cast<uintptr_t>(&query), 0);
}

u32 CtlDropListGetItemValue(FrameId frameId, u32 index) {
    CtlDropListValue query{index, 0};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_VALUE, reinterpret_cast<uintptr_t>(&query), 0);
    return query.value;
}

void CtlDropListOpen(FrameId frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_OPEN, 0, 0);
}

void CtlDropListSetListHeight(FrameId frameId, float height) {
    // Passes the address of the parameter, so the receiver must read it during the call.
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, reinterpret_cast<uintptr_t>(&height), 0);
}

void CtlDropListSetSelection(FrameId frameId, u32 index) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SELECTION, index, 0);
}

void CtlDropListSetSortFunc(FrameId frameId, CtlDropListSortFunc sortFunc) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<uintptr_t>(sortFunc), 0);
}

void CtlDropListSetItemValue(FrameId frameId, u32 index, u32 value) {
    const CtlDropListValue set{index, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_VALUE, reinterpret_cast<uintptr_t>(&set), 0);
}

bool CtlDropListIsOpen(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameGetChild(frameId, CTL_DROPLIST_LIST_CHILD) != 0;
}

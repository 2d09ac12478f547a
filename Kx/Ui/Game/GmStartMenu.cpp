// The start-menu bar and its popup. The bar opens the popup on a press (or START_MENU_MSG_TOGGLE)
// and closes it on the next; the popup lists the shown items in their order with separators, in
// the direction of the screen's middle. An item is chosen by a click on its entry, or by
// pressing on the bar, dragging over the entries and releasing; an entry dragged out of the
// popup onto the game view becomes a placed icon there (the view places it), and a placed icon
// dragged back onto the bar is removed.
#include "Kx/Ui/Game/GmStartMenu.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Game/GmStartMenuInt.h"

namespace {

// ---- Shared -------------------------------------------------------------------------------

constexpr u32 TEXT_STYLE = 7;
// What an entry tells the popup and the popup the bar: dropped ({item, point}), chosen (the
// item), closed.
constexpr u32 NOTIFY_DROPPED = 6, NOTIFY_CHOSEN = 7, NOTIFY_CLOSED = 8;
// An entry's drop record, its point in the receiver of the notification.
struct EntryDrop {
    u32 item;
    FrameVec2 point;
};

// The distance is left squared so no root is needed; limits compared with it must be squared too,
// as BAR_DRAG_SQ is.
f32 DistanceSq(const FrameMouseMsg& mouse, FrameVec2 from) {
    const f32 dx = mouse.x - from.x, dy = mouse.y - from.y;
    return dx * dx + dy * dy;
}

// The null test comes first, so the two frame calls see only a nonzero id. A frame on its way out
// counts as gone even while its id is still valid.
bool Alive(FrameId frame) {
    return frame && FrameIsValid(frame) && !FrameIsDestroying(frame);
}

// ---- Entry --------------------------------------------------------------------------------

constexpr u32 ENTRY_GAMEPAD_FLAGS = GAMEPAD_FLAG_ACTIONS | FRAME_GAMEPAD_ENABLE_FOCUS;
constexpr u32 ENTRY_ICON_STYLE = START_MENU_ICON_STYLE_CURSORS | START_MENU_ICON_STYLE_NO_TIP | 0x300;
constexpr u32 SELECTION_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr u32 TEXT_FRAME_STYLE = CTLTEXT_STYLE_CENTER_V | CTLTEXT_STYLE_SINGLE_LINE;
constexpr u32 LABEL_FONT_FLAGS = 16;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8, GREYED_COLOR = 0xFFA0A0A0;
// LABEL_X is ENTRY_HEIGHT + LABEL_GAP (24 + 4 = 28). OnMeasure adds up the two parts and OnLayout
// uses the sum, so these three change together.
constexpr f32 ENTRY_HEIGHT = 24, ENTRY_ICON = 21, LABEL_X = 28, LABEL_GAP = 4;
// The hot-key column: a narrow key name is centred this far from the right edge in a column
// this wide; a wider one ends KEY_RIGHT from the edge with KEY_PAD of room.
constexpr f32 KEY_NARROW = 26, KEY_CENTRE = 13, KEY_COLUMN = 30, KEY_RIGHT = 4, KEY_PAD = 8;
// How far the pointer must travel with the button down before a press on an entry becomes a drag
// and no longer chooses.
constexpr f32 ENTRY_DRAG_DISTANCE = 4;
constexpr u32 GAMEPAD_CHOOSE = 1, GAMEPAD_CLOSE = 2;

// One row of the popup. It keeps only its item and the state of the current press; clicks, drops
// and gamepad actions go up as notifications, and the bar decides what they do.
class CGmStartMenuEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t item) override {
        ASSERTMSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
        m_item = (u32)item;
        // Focus for the gamepad is enabled here; the actions that follow are answered in
        // GmStartMenuEntryProc.
        FrameSetGamepadFlags(m_frameId, ENTRY_GAMEPAD_FLAGS, 0);
        const FrameId icon =
            FrameCreate(m_frameId, ENTRY_ICON_STYLE, START_MENU_ENTRY_CHILD_ICON, GmStartMenuIconProc, m_item, nullptr);
        ASSERTMSG(icon, "iconFrameId");
        // The icon keeps its hover reports but gives up the left button, since the entry itself
        // tracks presses and drags. The hover reports come back through OnNotify.
        FrameSetMouseFlags(icon, MOUSE_FLAG_HOVER, MOUSE_FLAG_LEFT);
        const FrameId selection =
            FrameCreate(m_frameId, SELECTION_STYLE, START_MENU_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        ASSERTMSG(selection, "selectionFrameId");
        FrameSetZOrder(selection, -1);
        const bool enabled = StartMenuIsEnabled(m_item);
        const FrameId label = FrameCreate(m_frameId, TEXT_FRAME_STYLE, START_MENU_ENTRY_CHILD_LABEL, CtlTextProc,
                                          (uintptr_t)StartMenuGetLabel(m_item), nullptr);
        ASSERTMSG(label, "labelFrameId");
        FrameSetTextStyle(label, TEXT_STYLE);
        FrameSendMessage(label, CTLTEXT_MSG_SET_FLAGS, LABEL_FONT_FLAGS, 0);
        CtlTextSetColor(label, enabled ? LABEL_COLOR : GREYED_COLOR);
        // KEYS stands for no key. Unless StartMenuGetKey brings a value below it, no key child is
        // made, and KeyColumn and OnLayout take the missing child to mean that no column is
        // needed.
        u32 osKey = KEYS;
        StartMenuGetKey(m_item, nullptr, &osKey);
        if (osKey < KEYS) {
            const FrameId key = FrameCreate(m_frameId, TEXT_FRAME_STYLE, START_MENU_ENTRY_CHILD_KEY, CtlTextProc,
                                            (uintptr_t)ConstKeyGetName(osKey), nullptr);
            FrameSetTextStyle(key, TEXT_STYLE);
            // Only a greyed entry sets the key's colour; an enabled one leaves the text control's
            // own colour, unlike the label, which is coloured in both cases.
            if (!enabled)
                CtlTextSetColor(key, GREYED_COLOR);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 label = Measured(START_MENU_ENTRY_CHILD_LABEL);
        // ENTRY_HEIGHT serves here as the width of the square icon area. A label 80 wide gives 24
        // + 80 + 4 = 108 with no key, 138 with a key name 20 wide (column 30), and 156 with one 40
        // wide (column 48).
        measure.answer[0] = ENTRY_HEIGHT + label.x + LABEL_GAP + KeyColumn();
        measure.answer[1] = ENTRY_HEIGHT;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(START_MENU_ENTRY_CHILD_ICON), {0, (h - ENTRY_ICON) / 2}, {ENTRY_ICON, ENTRY_ICON});
        const FrameVec2 label = Measured(START_MENU_ENTRY_CHILD_LABEL);
        // The label gets its measured width, not the rest of the row; the popup's common width
        // goes into the space between the label and the key.
        FrameSetRect(Child(START_MENU_ENTRY_CHILD_LABEL), {LABEL_X, (h - ENTRY_HEIGHT) / 2}, {label.x, ENTRY_HEIGHT});
        if (const FrameId key = Child(START_MENU_ENTRY_CHILD_KEY)) {
            const f32 kw = Measured(START_MENU_ENTRY_CHILD_KEY).x;
            // In a row 180 wide, a key name 20 wide starts at 180 - 13 - 10 = 157, centred in the
            // column; one 40 wide starts at 180 - 4 - 40 = 136 and ends 4 from the edge.
            const f32 x = kw <= KEY_NARROW ? w - KEY_CENTRE - kw / 2 : w - KEY_RIGHT - kw;
            FrameSetRect(key, {x, (h - ENTRY_HEIGHT) / 2}, {kw, ENTRY_HEIGHT});
        }
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override { m_press.Down(mouse); }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        // True once the pressed pointer has gone far enough; until then the press can still end as
        // a click in OnRelease.
        if (!m_press.StartsDrag(mouse, ENTRY_DRAG_DISTANCE))
            return;
        HGrModel model = nullptr;
        const StartMenuDragModelAsk ask{GM_START_MENU_DRAG_SIZE, GM_START_MENU_DRAG_HOT_SPOT};
        // The icon child makes the picture, as it knows the item's art. The model stays null if
        // the icon gives none, and whatever came back is handed on to GmStartMenuBeginDrag, not
        // closed here.
        FrameSendMessage(Child(START_MENU_ENTRY_CHILD_ICON), START_MENU_ICON_MSG_DRAG_MODEL, (uintptr_t)&ask,
                         (uintptr_t)&model);
        GmStartMenuBeginDrag(m_frameId, model, START_MENU_DRAG_ENTRY, m_item);
    }
    // The highlight has two sources: the mouse focus of the entry itself and the hover of its icon
    // child, so it also lights while the pointer is over the picture.
    void OnMouseFocus(bool gained) override { SetHighlight(gained); }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == START_MENU_ENTRY_CHILD_ICON && n.notifyId == START_MENU_ICON_NOTIFY_HOVER)
            SetHighlight(n.data != 0);
    }
    void SetHighlight(bool on) {
        FrameSendMessage(Child(START_MENU_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, on, 0);
        FrameSendMessage(Child(START_MENU_ENTRY_CHILD_ICON), START_MENU_ICON_MSG_HIGHLIGHT, on, 0);
    }
    // The release: a click chooses (the popup may go with the entry: nothing is touched after).
    void OnRelease(const FrameMouseMsg& mouse) {
        // Only the left button counts, and only if its press began on this entry; a release that
        // arrives after a press elsewhere does nothing.
        if (mouse.button != 0 || !m_press.pressed)
            return;
        // End closes the press and tells whether it had become a drag. A drag chooses nothing
        // here, because OnDragEnd reports it.
        if (!m_press.End())
            FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, m_item, 0);
    }
    void OnDragEnd(const FrameDragMsg& drag) {
        GmStartMenuEndDrag(m_frameId);
        // The press is ended before the accepted test, so a refused drag leaves no press behind
        // that a later release could take for a click.
        m_press.End();
        if (!drag.accepted)
            return;
        // The point is mapped into the popup, the receiver of this notification. The popup maps it
        // on into the bar and the bar into its own parent, one level at a time.
        const EntryDrop drop{m_item, GmStartMenuDropPoint(m_frameId, drag, FrameGetParent(m_frameId))};
        // The record lives on this stack frame, so receivers must read it during the notification
        // and copy what they keep.
        FrameNotifyParent(m_frameId, NOTIFY_DROPPED, (uintptr_t)&drop, 0);
    }

    // Out of range until OnCreate sets it. Public because GmStartMenuEntryProc reads it for
    // gamepad actions.
    u32 m_item = START_MENU_ITEMS;

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameVec2 Measured(u32 id) const {
        const FrameId child = Child(id);
        return child ? FrameMeasure(child, {0, 0}) : FrameVec2{0, 0};
    }
    // No key bound: no column.
    f32 KeyColumn() const {
        if (!Child(START_MENU_ENTRY_CHILD_KEY))
            return 0;
        const f32 kw = Measured(START_MENU_ENTRY_CHILD_KEY).x;
        // The wide case leaves KEY_RIGHT on the right and the rest of KEY_PAD on the left: for 8
        // and 4 that is 4 on each side. The test must match the one in OnLayout, or the key would
        // be placed in a column of the wrong width.
        return kw <= KEY_NARROW ? KEY_COLUMN : kw + KEY_PAD;
    }

    GmStartMenuPress m_press;
};

// ---- Popup --------------------------------------------------------------------------------

constexpr f32 POPUP_MIN_WIDTH = 180;
// Given for a bar at the lower left, where the popup stands above it. The bottom border of 24
// keeps the entries 9 clear of the 15 that overlap the bar; the other corners swap sides.
constexpr f32 POPUP_BORDER[4] = {4, 24, 10, 10};  // left, bottom, right, top
constexpr u32 POPUP_ART_OP = 7, POPUP_ART_OP_ARG = 18;

// Where the bar stands in its parent: its centre right of the middle, above the middle.
struct BarSide {
    bool right, upper;
};
// Without a parent the answer is lower left, the unmirrored case. In a client area of 800 x 600 at
// the origin, a bar from (10, 5) to (94, 26) has its centre at (52, 15.5): left and lower. A
// centre exactly in the middle also counts as left or lower.
BarSide SideOf(FrameId bar) {
    const FrameId parent = FrameGetParent(bar);
    if (!parent)
        return {false, false};
    const FrameRect r = FrameGetRect(bar), p = FrameGetClientRect(parent);
    const f32 cx = (r.x0 + r.x1) / 2 - p.x0, cy = (r.y0 + r.y1) / 2 - p.y0;
    return {cx > (p.x1 - p.x0) / 2, cy > (p.y1 - p.y0) / 2};
}

// The list of entries and separators. Which items are shown is settled once in OnCreate, so a
// change shows when the popup is next opened. It measures, stacks and finds entries, and holds
// only the entry lit by a drag from the bar.
class CGmStartMenuPopup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The popup's own frame takes no mouse input; the entries are frames of their own and set
        // what they need.
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // Separators are numbered in the order they are met. ForEachSlot counts them the same way,
        // so both loops must advance the number once for every separator slot.
        u32 separator = START_MENU_SEPARATOR_FIRST;
        for (u32 item : START_MENU_POPUP_ORDER) {
            if (item == START_MENU_ITEM_NONE)
                FrameCreate(m_frameId, 0, separator++, UiCtlDividerProc, 0, nullptr);
            else if (StartMenuIsShown(item))
                FrameCreate(m_frameId, 0, item, GmStartMenuEntryProc, item, nullptr);
        }
    }
    void OnClientBorder(float border[4]) override {
        // The popup's parent is the bar, so this is the same side PlacePopup uses. For a bar at
        // the upper right the border becomes {10, 10, 4, 24}: the wide side is now the top, next
        // to the bar.
        const BarSide side = SideOf(FrameGetParent(m_frameId));
        for (u32 i = 0; i < 4; ++i)
            border[i] = POPUP_BORDER[i];
        if (side.right)
            std::swap(border[0], border[2]);
        if (side.upper)
            std::swap(border[1], border[3]);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        f32 width = POPUP_MIN_WIDTH, height = 0;
        ForEachSlot([&](FrameId child) {
            // Each child is measured unconstrained. The widest sets the width, never below
            // POPUP_MIN_WIDTH, and the heights add up.
            const FrameVec2 size = FrameMeasure(child, {0, 0});
            width = std::max(width, size.x);
            height += size.y;
        });
        measure.answer[0] = width;
        measure.answer[1] = height;
    }
    // Stacked from the top at the full width.
    void OnLayout(const FrameMsgLayout& layout) override {
        // Vertical coordinates grow upward, so the first slot starts at the client height and each
        // next one goes down by its own height.
        f32 top = layout.clientHeight;
        ForEachSlot([&](FrameId child) {
            const f32 h = FrameMeasure(child, {layout.clientWidth, 0}).y;
            top -= h;
            FrameSetRect(child, {0, top}, {layout.clientWidth, h});
        });
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u))
            return;
        const BarSide side = SideOf(FrameGetParent(m_frameId));
        FrameRect rect = painted.rect;
        // Exchanging two edges of the rectangle mirrors the art, which keeps its bar side toward
        // the bar just as OnClientBorder moves the wide border.
        if (side.right)
            std::swap(rect.x0, rect.x1);
        if (side.upper)
            std::swap(rect.y0, rect.y1);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(START_MENU_ART_POPUP, path);
        // Index 1 is the popup's row in START_MENU_ART_FILES; the size must come from the same
        // file as the path, so that table's order matters here.
        FrameAddArtSlicedThirds(m_frameId, rect, path, {START_MENU_ART_FILES[1].width, START_MENU_ART_FILES[1].height},
                                POPUP_ART_OP, POPUP_ART_OP_ARG, 0, nullptr);
    }

    // The item whose entry holds the point of the popup (left and bottom edges in, right and
    // top out), else START_MENU_ITEM_NONE; separators hold nothing.
    u32 ItemAt(FrameVec2 point) const {
        const FrameRect client = FrameGetClientRect(m_frameId);
        for (u32 item : START_MENU_POPUP_ORDER) {
            // Separators and items that were not shown when the popup opened both give 0 and are
            // passed over.
            const FrameId entry = item == START_MENU_ITEM_NONE ? 0 : FrameGetChild(m_frameId, item);
            if (!entry)
                continue;
            const FrameRect r = FrameGetRect(entry);
            // The point counts from the corner of the client area, while entry rectangles include
            // its offset. With a client corner at (4, 24), the point (10, 5) is compared as (14,
            // 29).
            const f32 x = point.x + client.x0, y = point.y + client.y0;
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                return item;
        }
        return START_MENU_ITEM_NONE;
    }
    void HoverAt(FrameVec2 point) {
        const u32 item = ItemAt(point);
        // Called for every move of a drag, so messages go out only when the item changes.
        if (item == m_hovered)
            return;
        // The old entry goes dark before the new one lights. Over a separator or outside the
        // entries only this first step happens and nothing stays lit.
        if (m_hovered != START_MENU_ITEM_NONE)
            FrameSendMessage(FrameGetChild(m_frameId, m_hovered), START_MENU_ENTRY_MSG_HIGHLIGHT, 0, 0);
        if (item != START_MENU_ITEM_NONE)
            FrameSendMessage(FrameGetChild(m_frameId, item), START_MENU_ENTRY_MSG_HIGHLIGHT, 1, 0);
        m_hovered = item;
    }

private:
    template <class F>
    void ForEachSlot(F f) const {
        u32 separator = START_MENU_SEPARATOR_FIRST;
        for (u32 item : START_MENU_POPUP_ORDER) {
            // The separator number advances even when its child is missing or hidden, which keeps
            // the later separators matched to their slots.
            const FrameId child = FrameGetChild(m_frameId, item == START_MENU_ITEM_NONE ? separator++ : item);
            if (child && FrameIsShown(child))
                f(child);
        }
    }

    // The entry lit by HoverAt alone; entries lit by their own mouse focus are not recorded here.
    u32 m_hovered = START_MENU_ITEM_NONE;
};

// The popup passes its entries' notifications to the bar, a drop's point mapped into the bar.
void PopupOnNotify(FrameId popup, const NotifyParams& n) {
    // Entries have their item as child id. Separator ids start at (u32)-16, far above
    // START_MENU_ITEMS, so this also drops whatever the dividers send.
    if (n.childId >= START_MENU_ITEMS)
        return;
    switch (n.notifyId) {
        case NOTIFY_DROPPED: {
            // Copied, since the entry's record is const and its point has to change for the bar.
            EntryDrop drop = *reinterpret_cast<const EntryDrop*>(n.data);
            drop.point = FrameMapPoint(popup, drop.point, FrameGetParent(popup));
            FrameNotifyParent(popup, NOTIFY_DROPPED, (uintptr_t)&drop, 0);
            break;
        }
        case NOTIFY_CHOSEN:
        // These carry the item by value, so they pass on unchanged. Other notifications of the
        // entries stop at the popup.
        case NOTIFY_CLOSED: FrameNotifyParent(popup, n.notifyId, n.data, 0); break;
        default: break;
    }
}

// ---- Bar ----------------------------------------------------------------------------------

constexpr u32 BAR_STYLE_ADDED = CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_CHECK_MARK;
constexpr u32 POPUP_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 TEXT_BAR_LABEL = 842;
constexpr u32 BAR_FACES = 4;
constexpr f32 BAR_WIDTH = 84, BAR_HEIGHT = 21, BAR_FACE_WIDTH = 128, BAR_FACE_OVERHANG = 3;
constexpr f32 LABEL_INSET = 9, LABEL_INSET_MAX = 22;
constexpr u32 BAR_LABEL_COLOR = 0xFFF0F0F0;
constexpr f32 BAR_DRAG_SQ = 4 * 4;
// The popup overlaps the bar by this much.
constexpr f32 POPUP_OVERLAP = 15;

// One image list for all bars, made when the frame class is registered and closed when it is
// unregistered. OnPainted draws no face while it is null.
HFrameImageList s_barFaces = nullptr;

// A button with its own face and label. Whether the menu is open is not stored: a live popup child
// means open, and the button's checked state is set to follow it.
class CGmStartMenuBar final : public UiCtlInstanceBase {
public:
    // Makes the bar a target for drags, which brings it FRAME_MSG_DRAG_OVER when a placed icon is
    // pulled over it.
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = BAR_WIDTH;
        measure.answer[1] = BAR_HEIGHT;
    }
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        const bool side = rect.x < rect.parentWidth / 2;
        // The face and label are mirrored by side, so the content is redrawn only when the bar
        // changes halves; the popup is placed again after every move.
        if (side != m_leftSide) {
            m_leftSide = side;
            FrameInvalidateContent(m_frameId);
        }
        PlacePopup();
    }
    void OnLayout(const FrameMsgLayout&) override { PlacePopup(); }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u) || !s_barFaces)
            return;
        const bool lit = FrameHasMouseFocus(m_frameId) || FrameHasFocus(m_frameId);
        // The checked state keeps the pressed face while the popup is open, after the mouse button
        // has been let go.
        const bool down = Query(CTL_BTN_MSG_GET_PUSHED) || Query(CTL_BTN_MSG_GET_CHECKED);
        // Matches the order of the cells in the sheet: 0 normal, 1 lit, 2 pressed, 3 pressed and
        // lit.
        const u32 face = (down ? 2 : 0) + (lit ? 1 : 0);
        // Scaled by the painted height. At 21 high the scale is 1: the face is 128 wide, past the
        // bar's 84, and runs from -3 to 24. At 42 high all of these double.
        const f32 u = painted.height / BAR_HEIGHT, w = BAR_FACE_WIDTH * u;
        const f32 y0 = -BAR_FACE_OVERHANG * u, y1 = painted.height + BAR_FACE_OVERHANG * u;
        // On the right half of the screen the face runs from the bar's right edge leftward,
        // mirrored.
        const FrameRect rect = m_leftSide ? FrameRect{0, y0, w, y1} : FrameRect{painted.width, y0, painted.width - w, y1};
        FrameAddImage(m_frameId, rect, s_barFaces, face, 0, nullptr);
    }
    void DrawLabel(const FrameTextMessage& text) {
        const FrameRect whole = FrameGetRect(m_frameId);
        const f32 width = whole.x1 - whole.x0, height = whole.y1 - whole.y0;
        FrameRect measured{};
        TextLayoutResult result{TextLayoutResult::WANT_RECT, &measured, nullptr, nullptr, nullptr};
        // Measured with practically unlimited width, so the result is the natural length of the
        // line.
        FrameMeasureText(m_frameId, text.text, text.length, {0, 0, 1e6f, height}, FrameTextAlign::SINGLE_LINE,
                         TEXT_STYLE, text.fontFlags, &result);
        // The inset on the face's outer side is 22 at most and shrinks for long text. In a bar 84
        // wide, a text of 40 gets min(35, 22) = 22 and the room from 22 to 75; a text of 60 gets
        // 15 and exactly fits from 15 to 75.
        const f32 m = std::min(width - LABEL_INSET - (measured.x1 - measured.x0), LABEL_INSET_MAX);
        const FrameRect rect = m_leftSide ? FrameRect{m, 0, width - LABEL_INSET, height}
                                          : FrameRect{LABEL_INSET, 0, width - m, height};
        FrameAddText(m_frameId, text.text, text.length, rect,
                     FrameTextAlign::CENTER_H | FrameTextAlign::CENTER_V | FrameTextAlign::SINGLE_LINE, TEXT_STYLE,
                     text.fontFlags, BAR_LABEL_COLOR, nullptr, nullptr, FRAME_LAYER_TEXT);
    }

    // A press opens the popup, or closes it; the button's checked state follows the popup.
    void OnPress(const FrameMouseMsg& mouse) {
        if (mouse.button != 0)
            return;
        // Opening on the press lets the same press go on as a drag over the entries. If the press
        // closed the popup instead, OnMove and OnRelease find none and send nothing.
        Toggle();
        m_down = {mouse.x, mouse.y};
        m_dragSelecting = false;
    }
    void OnMove(const FrameMouseMsg& mouse) {
        if (!(mouse.buttonState & 1))
            return;
        // Once a drag has begun it stays one, even if the pointer returns to its start. A move of
        // (3, 2) gives 13, below 16, and is still a click; (3, 3) gives 18 and starts the drag.
        if (!m_dragSelecting && DistanceSq(mouse, m_down) < BAR_DRAG_SQ)
            return;
        m_dragSelecting = true;
        if (const FrameId popup = Popup()) {
            const FrameVec2 at = FrameMapPoint(m_frameId, {mouse.x, mouse.y}, popup);
            FrameSendMessage(popup, START_MENU_POPUP_MSG_HOVER_AT, (uintptr_t)&at, 0);
        }
    }
    void OnRelease(const FrameMouseMsg& mouse) {
        // A press and release without a drag ends here, so a simple click leaves the popup open
        // for a second click on an entry.
        if (mouse.button != 0 || !m_dragSelecting)
            return;
        // Cleared before the message, as the choice can close the popup and run the parent's
        // handling of the item.
        m_dragSelecting = false;
        if (const FrameId popup = Popup()) {
            const FrameVec2 at = FrameMapPoint(m_frameId, {mouse.x, mouse.y}, popup);
            FrameSendMessage(popup, START_MENU_POPUP_MSG_SELECT_AT, (uintptr_t)&at, 0);
        }
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != START_MENU_BAR_CHILD_POPUP)
            return;
        switch (n.notifyId) {
            // Catches every way the popup can go, a choice or a drop included, so the button does
            // not stay down without it.
            case FRAME_NOTIFY_DESTROYED: FrameSendMessage(m_frameId, CTL_BTN_MSG_SET_CHECKED, 0, 0); break;
            case NOTIFY_DROPPED: {
                const EntryDrop& drop = *reinterpret_cast<const EntryDrop*>(n.data);
                const FrameVec2 point = FrameMapPoint(m_frameId, drop.point, FrameGetParent(m_frameId));
                // Holds the address of the local point, so the parent must use it during the
                // notification.
                const uintptr_t record[2] = {drop.item, (uintptr_t)&point};
                // The item and point have been taken from the popup's record by now; the popup is
                // closed before the parent acts on the drop.
                ClosePopup();
                FrameNotifyParent(m_frameId, START_MENU_BAR_NOTIFY_DROPPED, (uintptr_t)record, 0);
                break;
            }
            case NOTIFY_CHOSEN: {
                // A local copy, because the parent expects the address of the item, not its value.
                const uintptr_t item = n.data;
                // A greyed entry does nothing; the popup stays.
                if (item >= START_MENU_ITEMS || !StartMenuIsEnabled((u32)item))
                    break;
                ClosePopup();
                FrameNotifyParent(m_frameId, START_MENU_BAR_NOTIFY_CHOSEN, (uintptr_t)&item, 0);
                break;
            }
            case NOTIFY_CLOSED: ClosePopup(); break;
            default: break;
        }
    }
    void Toggle() {
        if (Popup())
            ClosePopup();
        else
            FrameCreate(m_frameId, POPUP_STYLE, START_MENU_BAR_CHILD_POPUP, GmStartMenuPopupProc, 0, nullptr);
        // Popup is asked again after the change. It ignores a frame being destroyed, so closing
        // gives 0 at once, and so does a popup that could not be created.
        FrameSendMessage(m_frameId, CTL_BTN_MSG_SET_CHECKED, Popup() ? 1 : 0, 0);
        PlacePopup();
    }

private:
    FrameId Popup() const {
        const FrameId popup = FrameGetChild(m_frameId, START_MENU_BAR_CHILD_POPUP);
        return Alive(popup) ? popup : 0;
    }
    void ClosePopup() {
        if (const FrameId popup = Popup())
            FrameDestroy(popup);
    }
    bool Query(u32 msg) const {
        // Starts at 0, so a message that writes no answer counts as no.
        u32 answer = 0;
        FrameSendMessage(m_frameId, msg, 0, (uintptr_t)&answer);
        return answer != 0;
    }
    // Toward the middle of the parent, overlapping the bar by POPUP_OVERLAP: above a bar in the
    // lower half, below one in the upper; left edges aligned on the left half, right edges on the
    // right.
    void PlacePopup() {
        const FrameId popup = Popup();
        if (!popup)
            return;
        const FrameRect bar = FrameGetRect(m_frameId);
        const f32 barWidth = bar.x1 - bar.x0, barHeight = bar.y1 - bar.y0;
        const FrameVec2 size = FrameMeasure(popup, {0, 0});
        const BarSide side = SideOf(m_frameId);
        // In the bar's own coordinates. With a bar of 84 x 21 and a popup of 200 x 300, the lower
        // left gives (0, 6) and the upper right (-116, -285), where the popup's top edge lies at
        // 15.
        const f32 x = side.right ? barWidth - size.x : 0;
        const f32 y = side.upper ? POPUP_OVERLAP - size.y : barHeight - POPUP_OVERLAP;
        FrameSetRect(popup, {x, y}, size);
    }

    FrameVec2 m_down{0, 0};
    bool m_dragSelecting = false, m_leftSide = true;
};

}  // namespace

i32 GmStartMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // True only while an instance is attached to the frame; the handlers below that use it skip
    // their work otherwise.
    const bool bound = hdr.param && *hdr.param;
    switch (hdr.msgId) {
        case START_MENU_ENTRY_MSG_HIGHLIGHT: UiCtlInstanceGet<CGmStartMenuEntry>(hdr)->SetHighlight(wparam != 0); return 0;
        // These may take the entry with them: answered here, nothing below runs after.
        case FRAME_MSG_MOUSE_UP:
            if (bound)
                UiCtlInstanceGet<CGmStartMenuEntry>(hdr)->OnRelease(*reinterpret_cast<const FrameMouseMsg*>(wparam));
            return 0;
        case FRAME_MSG_DRAG_END:
            if (bound)
                UiCtlInstanceGet<CGmStartMenuEntry>(hdr)->OnDragEnd(*reinterpret_cast<const FrameDragMsg*>(wparam));
            return 0;
        case FRAME_MSG_GAMEPAD_ACTION: {
            const u32 action = reinterpret_cast<const FrameGamepadMsg*>(wparam)->value;
            if (!bound || (action != GAMEPAD_CHOOSE && action != GAMEPAD_CLOSE))
                break;
            // Marks the action as taken; other actions leave the mark alone and go on to the base
            // handling.
            if (lparam)
                *reinterpret_cast<u32*>(lparam) = 1;
            // Read before the notification, since choosing or closing can destroy the entry. From
            // the gamepad, choosing takes the same path as a click, so the bar's test for greyed
            // items applies here too.
            const u32 item = UiCtlInstanceGet<CGmStartMenuEntry>(hdr)->m_item;
            FrameNotifyParent(hdr.frameId, action == GAMEPAD_CHOOSE ? NOTIFY_CHOSEN : NOTIFY_CLOSED, item, 0);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            GmStartMenuDragCursor(hdr.frameId, reinterpret_cast<const FrameDragMsg*>(wparam)->accepted);
            return 0;
        default: break;
    }
    return UiCtlInstanceProc<CGmStartMenuEntry>(hdr, wparam, lparam);
}

i32 GmStartMenuPopupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case START_MENU_POPUP_MSG_HOVER_AT:
            UiCtlInstanceGet<CGmStartMenuPopup>(hdr)->HoverAt(*reinterpret_cast<const FrameVec2*>(wparam));
            return 0;
        case START_MENU_POPUP_MSG_SELECT_AT: {
            const u32 item = UiCtlInstanceGet<CGmStartMenuPopup>(hdr)->ItemAt(*reinterpret_cast<const FrameVec2*>(wparam));
            // A release over a separator or outside the entries sends nothing, and the popup stays
            // open. Whether the item is enabled is left to the bar.
            if (item != START_MENU_ITEM_NONE)
                FrameNotifyParent(hdr.frameId, NOTIFY_CHOSEN, item, 0);
            return 0;
        }
        case FRAME_MSG_NOTIFY: PopupOnNotify(hdr.frameId, *reinterpret_cast<const NotifyParams*>(wparam)); return 0;
        default: break;
    }
    return UiCtlInstanceProc<CGmStartMenuPopup>(hdr, wparam, lparam);
}

i32 GmStartMenuBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // Builds the bar on the standard button, adding to the caller's styles and giving the
            // coded label as the button's create parameter.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= BAR_STYLE_ADDED;
            *base->baseCreateParam = (uintptr_t)TextEncodeId(TEXT_BAR_LABEL);
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERTMSG(!s_barFaces, "!sm_imageList");
            s_barFaces = GmStartMenuArtImageList(START_MENU_ART_BAR, {START_MENU_BAR_CELL_WIDTH, START_MENU_BAR_CELL_HEIGHT},
                                                 BAR_FACES);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_barFaces, "sm_imageList");
            HandleClose(s_barFaces);
            s_barFaces = nullptr;
            return 0;
        // The bar draws its face and label itself, to its edges.
        case FRAME_MSG_PAINT:
            // Only this kind of painting is kept from the button; the others go on to it.
            if (reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_CLIENT_BORDER: return 0;
        case CTL_BTN_MSG_DRAW_TEXT:
            UiCtlInstanceGet<CGmStartMenuBar>(hdr)->DrawLabel(*reinterpret_cast<const FrameTextMessage*>(wparam));
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            // The button below takes the press first; the popup then opens or closes and the
            // checked state is set to match it.
            const i32 answer = UiCtlInstanceProc<CGmStartMenuBar>(hdr, wparam, lparam);
            // The button's handling may have destroyed the frame or its instance, so both are
            // checked again before the press is used.
            if (FrameIsValid(hdr.frameId) && hdr.param && *hdr.param)
                UiCtlInstanceGet<CGmStartMenuBar>(hdr)->OnPress(*reinterpret_cast<const FrameMouseMsg*>(wparam));
            return answer;
        }
        case FRAME_MSG_MOUSE_MOVE:
            // The bar follows the drag first, and the break then lets the button handle the same
            // move as well.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CGmStartMenuBar>(hdr)->OnMove(*reinterpret_cast<const FrameMouseMsg*>(wparam));
            break;
        case FRAME_MSG_MOUSE_UP:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CGmStartMenuBar>(hdr)->OnRelease(*reinterpret_cast<const FrameMouseMsg*>(wparam));
            break;
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            // Only a placed icon gets an answer, and START_MENU_DRAG_ENTRY tells it to be removed.
            // An entry dragged back over the bar gets none from here.
            if (drag.dragType == START_MENU_DRAG_ICON && drag.accepted)
                *reinterpret_cast<u32*>(drag.accepted) = START_MENU_DRAG_ENTRY;
            return 0;
        }
        // Unlike a press, this records no start point and leaves the drag state alone.
        case START_MENU_MSG_TOGGLE: UiCtlInstanceGet<CGmStartMenuBar>(hdr)->Toggle(); return 0;
        default: break;
    }
    return UiCtlInstanceProc<CGmStartMenuBar>(hdr, wparam, lparam);
}

void StartMenuToggle(FrameId bar) {
    FrameSendMessage(bar, START_MENU_MSG_TOGGLE, 0, 0);
}

/*
 * Lays an editing frame over a sibling element so that the user can move and resize that element,
 * and stores the result as a window preference. Follow copies the element's rectangle to the
 * frame, OnPlacement copies the frame's rectangle back to the element, and Store writes the
 * element's placement to the preference. The waiting flag keeps the two directions apart: while it
 * is set, OnPlacement does nothing and each update tries Follow again. Dragging goes through the
 * frame's non-client hit test, whose part also decides which edges of the element stay put.
 */
#include "Kx/Ui/Controls/UiCtlPlace.h"

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 LAYER_OUTLINE = 0, LAYER_NAME = 3;
constexpr u32 DASHED = 0x0F0F0F0F, SOLID = 0xFFFFFFFF;
// The frame's own rectangle is drawn beside the element's when the sizes differ by more than 8.
constexpr float SIZE_DIFFERENCE_SQ = 64;
constexpr u32 NAME_FONT_FLAGS = 64;

// The low edges belong to the rectangle and the high edges do not, so a point shared by two
// adjoining rectangles falls in just one.
bool Within(float x, float y, const FrameRect& r) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The point of handle part (4..11) of a w x h rectangle, y up.
FrameVec2 HandlePoint(u32 part, float w, float h) {
    switch (part) {
        case 4: return {0, h};
        case 5: return {w, h};
        case 6: return {w, 0};
        case 7: return {0, 0};
        case 8: return {w / 2, h};
        case 9: return {w, h / 2};
        case 10: return {w / 2, 0};
        // Part 11, the middle of the left side.
        default: return {0, h / 2};
    }
}

// The box is centred on its point, so half of a side's handle and three quarters of a corner's lie
// outside the rectangle.
FrameRect HandleBox(u32 part, float w, float h) {
    const FrameVec2 p = HandlePoint(part, w, h);
    constexpr float half = UI_CTL_PLACE_HANDLE_SIZE / 2;
    return {p.x - half, p.y - half, p.x + half, p.y + half};
}

// The style is read from the target even when the editing frame is being anchored, so that equal
// rectangles under their common parent get equal anchors.
u32 AnchorOf(FrameId target, FrameVec2 position, FrameVec2 size, FrameVec2 parentSize) {
    const float offset[2] = {position.x, position.y}, extent[2] = {size.x, size.y};
    const float container[2] = {parentSize.x, parentSize.y};
    return UiCalcAnchorFlags(offset, extent, container, FrameTestStyles(target, UI_CTL_PLACE_TARGET_STYLE_NO_CENTER));
}

class UiCtlPlace final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "createParam");
        const auto& create = *reinterpret_cast<const UiCtlPlaceCreate*>(createParam);
        m_targetChildId = create.targetChildId;
        m_windowPref = create.windowPref;
        // Read before anything is moved: this is the placement a double click goes back to.
        PrefGetWindow(m_windowPref, &m_saved);
        for (u32 msg : {UI_MSG_CUSTOMIZE_END, UI_MSG_CUSTOMIZE_MODE, UI_MSG_PREF_WINDOW_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
        Follow();
    }

    void OnPainted(const FramePaintedMsg& p) override {
        const FrameId target = Target();
        if (!target)
            return;
        if (p.layerMask & (1u << LAYER_OUTLINE))
            PaintOutline(target, p);
        if (p.layerMask & (1u << LAYER_NAME)) {
            const char16_t* name = FrameGetTitle(target);
            const FrameRect r{p.rect.x0 + 1, p.rect.y0 + 1, p.rect.x1 + 1, p.rect.y1 + 1};
            if (*name)
                FrameAddText(m_frameId, name, (u32)-1, r, 0, FRAME_TEXT_STYLE_DEFAULT, NAME_FONT_FLAGS,
                             UI_CTL_PLACE_NAME_COLOR, nullptr, nullptr, LAYER_NAME);
        }
    }

    void OnKeyDown(const FrameKeyMsg& key) override {
        // A key moves by one pixel, expressed in frame units; y grows upwards, so down is
        // negative.
        const float p = FrameGetPixelSize();
        FrameVec2 d{0, 0};
        switch (key.key) {
            case KEY_DOWN: d.y = -p; break;
            case KEY_LEFT: d.x = -p; break;
            case KEY_RIGHT: d.x = p; break;
            case KEY_UP: d.y = p; break;
            default: return;
        }
        const FrameId target = Target();
        if (!target)
            return;
        // Both frames move by the same step, and each gets its anchors worked out again from its
        // new position, since a move can change which anchors fit. The preference is stored only
        // after both have moved.
        for (FrameId f : {target, m_frameId}) {
            FrameVec2 position, size, parentSize;
            FrameGetMetrics(f, &position, &size, &parentSize, nullptr);
            position = {position.x + d.x, position.y + d.y};
            FrameSetRectAnchored(f, position, size, AnchorOf(target, position, size, parentSize));
        }
        Store();
    }

    // The frame moved or changed size: the element stands where the frame now says.
    void OnPlacement(const FrameMsgRectChanged& r) override {
        // While waiting, the frame's rectangle is out of date and must not be written to the
        // element.
        if (m_waiting)
            return;
        const FrameId target = Target();
        if (!target)
            return;
        // The element may settle on a size other than the one the frame offers; a dimension it
        // measures as 0 takes the frame's. The frame itself keeps its rectangle until OnDragEnd
        // calls Follow.
        FrameVec2 measured = FrameMeasure(target, {r.width, r.height});
        if (measured.x == 0)
            measured.x = r.width;
        if (measured.y == 0)
            measured.y = r.height;
        const FrameVec2 at = UiCtlPlaceTargetPosition(m_dragPart, {r.x, r.y}, {r.width, r.height}, measured);
        FrameSetRectAnchored(target, at, measured, AnchorOf(target, at, measured, {r.parentWidth, r.parentHeight}));
        FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
    }

    void OnUpdate(const float seconds[2]) override {
        (void)seconds;
        // Updates are registered only by Wait(true) and dropped by Wait(false), so none is
        // expected outside a wait.
        ASSERTMSG(m_waiting, "m_waitingForClientPosition");
        Follow();
    }

    void OnNonclient(const FrameNonclientHoverMsg& state) {
        if (state.clickElement)
            FrameSetFocus(m_frameId);
        if ((state.keyState & FRAME_NONCLIENT_DOUBLE_CLICK) && state.clickElement == FRAME_HIT_CAPTION) {
            // The placement the element had when customisation began, as it is shown now.
            PrefWindow restored = m_saved;
            // Visibility alone is taken from the present state, so going back to the old placement
            // neither shows nor hides the element.
            restored.flags = (restored.flags & ~PREF_WINDOW_VISIBLE) |
                             (PrefIsWindowVisible(m_windowPref) ? PREF_WINDOW_VISIBLE : 0);
            PrefSetWindow(m_windowPref, &restored);
        }
        if (!FrameIsValid(m_frameId))
            return;
        // OnPlacement reads this part to choose the fixed edges. The outline is redrawn because
        // its colour depends on the focus and the tracked part.
        m_dragPart = state.clickElement;
        FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
    }

    // A drag or a resize ended: the element and its preference take the result.
    void OnDragEnd() {
        // Follow comes first so that the frame closes up to the size the element really took;
        // Store then reads the element, not the frame.
        Follow();
        Store();
    }

    void OnPrefWindowChanged(u32 pref) {
        // The rectangle is not read at once but on the next update. Until then the wait also stops
        // the frame's old rectangle from overwriting the element's new placement.
        if (pref == m_windowPref && !m_waiting)
            Wait(true);
    }

private:
    FrameId Target() const {
        const FrameId parent = FrameGetParent(m_frameId);
        return parent ? FrameGetChild(parent, m_targetChildId) : 0;
    }

    // The frame takes the element's rectangle once the element has a size; until then it waits
    // for one on every update.
    void Follow() {
        const FrameId target = Target();
        FrameVec2 position{}, size{}, parentSize{};
        if (target)
            FrameGetMetrics(target, &position, &size, &parentSize, nullptr);
        // One positive dimension is enough to count as having a size; a missing element is waited
        // for in the same way.
        if (!target || (size.x <= 0 && size.y <= 0)) {
            Wait(true);
            return;
        }
        // The wait ends only after the rectangle is set. If the frame was waiting, a placement
        // message raised by this call is thus ignored instead of being written back to the
        // element.
        FrameSetRectAnchored(m_frameId, position, size, AnchorOf(target, position, size, parentSize));
        Wait(false);
    }

    void Wait(bool on) {
        // Returning when nothing changes keeps registering and unregistering in pairs, however
        // often Follow asks for the same state.
        if (on == m_waiting)
            return;
        m_waiting = on;
        if (on)
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        else
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }

    void Store() {
        const FrameId target = Target();
        if (!target)
            return;
        FramePlacement placement;
        // The placement is read back from the element with the anchors it now has, so the
        // preference records what was applied.
        FrameGetPosition(target, &placement);
        const PrefPlacement p{placement.anchorFlags, placement.x1, placement.y1, placement.x2, placement.y2};
        PrefWindow window;
        PrefMakeWindow(m_windowPref, &p, &window);
        PrefSetWindow(m_windowPref, &window);
    }

    void PaintOutline(FrameId target, const FramePaintedMsg& p) {
        const bool focused = FrameHasFocus(m_frameId);
        // The whole frame is non-client: the mouse is over it while it tracks one of its parts.
        const u32 color = focused ? UI_CTL_PLACE_COLOR_FOCUS : p.trackedElement ? UI_CTL_PLACE_COLOR_HOVER : UI_CTL_PLACE_COLOR;
        const FrameRect t = FrameGetRect(target);
        // The element's rectangle is turned from the coordinates of frame 0 into this frame's own,
        // in which outlines are added.
        const FrameVec2 lo = FrameMapPoint(0, {t.x0, t.y0}, m_frameId), hi = FrameMapPoint(0, {t.x1, t.y1}, m_frameId);
        FrameAddOutline({m_frameId, {lo.x, lo.y, hi.x, hi.y}, color, SOLID, LAYER_OUTLINE, nullptr});
        const float dw = (t.x1 - t.x0) - p.width, dh = (t.y1 - t.y0) - p.height;
        // Compares the squared length of the two differences: 6 and 5 give 61 and no dashed
        // outline, 6 and 6 give 72 and draw it, and exactly 8 and 0 give 64 and do not.
        if (dw * dw + dh * dh > SIZE_DIFFERENCE_SQ)
            FrameAddOutline({m_frameId, p.rect, color, DASHED, LAYER_OUTLINE, nullptr});
        if (focused)
            for (u32 part = FRAME_HIT_RESIZE_FIRST; part <= FRAME_HIT_RESIZE_LAST; ++part)
                FrameAddOutline({m_frameId, HandleBox(part, p.width, p.height), color, SOLID, LAYER_OUTLINE, nullptr});
    }

    u32 m_targetChildId = 0, m_windowPref = 0, m_dragPart = 0;
    PrefWindow m_saved{};
    bool m_waiting = false;
};

}  // namespace

// Handles are tried before the body, so a point in both resizes rather than moves. On a small
// frame whose handles overlap the lowest part wins, which puts corners before sides. The answer is
// 0 outside all of them.
u32 UiCtlPlaceHitPart(float x, float y, float w, float h) {
    for (u32 part = FRAME_HIT_RESIZE_FIRST; part <= FRAME_HIT_RESIZE_LAST; ++part)
        if (Within(x, y, HandleBox(part, w, h)))
            return part;
    return Within(x, y, {0, 0, w, h}) ? (u32)FRAME_HIT_CAPTION : 0u;
}

// Keeps the edge opposite the dragged handle in place when the element's size differs from the
// frame's. With a frame 100 by 40 at (10, 10) and an element measured 80 by 30, part 4 (top left)
// gives (30, 10), keeping right and bottom; part 6 (bottom right) gives (10, 20), keeping left and
// top. A part that is no handle keeps left and top.
FrameVec2 UiCtlPlaceTargetPosition(u32 dragPart, FrameVec2 position, FrameVec2 size, FrameVec2 measured) {
    const bool keepsRight = dragPart == 4 || dragPart == 7 || dragPart == 11;
    const bool keepsBottom = dragPart == 4 || dragPart == 5 || dragPart == 8;
    return {keepsRight ? position.x + size.x - measured.x : position.x,
            keepsBottom ? position.y : position.y + size.y - measured.y};
}

i32 UiCtlPlaceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->styles |= FRAME_STYLE_POPUP;
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_HIT_TEST_FRAME: {
            const auto& t = *reinterpret_cast<const FrameMsgHitTest*>(wparam);
            // The result is written only on a hit; a miss answers 0 and leaves it untouched.
            if (const u32 part = UiCtlPlaceHitPart(t.x, t.y, t.width, t.height)) {
                *t.result = part;
                return 1;
            }
            return 0;
        }
        default: break;
    }
    // Before the object exists only the shared procedure may run: it creates the object on the
    // create message and answers 0 to others.
    if (!hdr.param || !*hdr.param)
        return UiCtlInstanceProc<UiCtlPlace>(hdr, wparam, lparam);
    UiCtlPlace* place = UiCtlInstanceGet<UiCtlPlace>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_FOCUS: FrameInvalidateContent(hdr.frameId); break;
        case FRAME_MSG_NONCLIENT_HOVER: place->OnNonclient(*reinterpret_cast<const FrameNonclientHoverMsg*>(wparam)); break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END: place->OnDragEnd(); break;
        case UI_MSG_PREF_WINDOW_CHANGED:
            // The record's first word is the id of the changed preference; a message without a
            // record is ignored.
            if (wparam)
                place->OnPrefWindowChanged((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 0;
        // Returns without touching place again, as the destroy message frees the object.
        case UI_MSG_CUSTOMIZE_END: FrameDestroy(hdr.frameId); return 0;
        case UI_MSG_CUSTOMIZE_MODE: FrameShow(hdr.frameId, wparam != 0); return 0;
        default: break;
    }
    // A handler above can change preferences or focus, and the frame may be gone afterwards. The
    // shared procedure reads the slot through hdr.param, so it is entered only while the frame is
    // valid.
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return UiCtlInstanceProc<UiCtlPlace>(hdr, wparam, lparam);
}

/*
 * Shows a page frame through a clipping viewport and turns bar notifications, wheel turns and
 * control messages into a scroll offset for that viewport. The bars hold the scroll positions:
 * input asks a bar to move, the bar's position notification arrives at SetPos, and UpdateOffset
 * reads the positions back and shifts the viewport. Layout decides which bars exist, gives them
 * their page and range, and sets the page to its measured size. Changes to the header, the page or
 * the bars' visibility invalidate the layout and leave the placing to it. The free functions at
 * the end send the messages that OnControlMessage answers.
 */
#include "Engine/Controls/CtlView.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInt.h"

namespace {

constexpr i32 DEFAULT_STEP = 32;
constexpr float BAR_GAP = 4;
// Keeps float rounding from bringing up a bar: a page of 300.05 in a room of 300 counts as
// fitting, one of 300.2 does not.
constexpr float FIT_TOLERANCE = 0.1f;
// Goes on the viewport, the page and the header. The bars are created with
// FRAME_STYLE_PARENT_LAYOUT and without the size style.
constexpr u32 CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 ALL_MOUSE_FLAGS = 0xFFFFFFFFu;

// Margin placements: an edge and the fill across it, taking the space off the margins.
constexpr u32 PLACE_LEFT = 0xc4;
constexpr u32 PLACE_RIGHT = 0xc8;
constexpr u32 PLACE_BOTTOM = 0x121;
constexpr u32 PLACE_TOP = 0x130;
constexpr u32 PLACE_FILL = 0x60;

// The viewport clips the page and hands the page's own notifications up to the view.
i32 ViewportProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Ids up to 5 stay with FrameDefProc. Higher ones make their first hop here, and the view's
    // own FRAME_MSG_NOTIFY case sends them on to the view's parent, so the two bounds have to stay
    // equal.
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->notifyId > 5)
            return FrameNotifyParent(hdr.frameId, n->notifyId, n->data, n->result);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Reads a bar's state by message. Bar 0 gives zeros, which lets callers pass a bar that may not
// exist: in UpdateOffset a removed bar then counts as position 0 and the page returns to its
// origin on that axis.
CtlViewScroll StateOf(FrameId bar) {
    CtlViewScroll s{0, 0, 0, 0};
    if (!bar)
        return s;
    u32 page = 0;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_PAGE, 0, reinterpret_cast<uintptr_t>(&page));
    CtlScrollRange range{0, 0};
    CtlScrollGetRange(bar, &range);
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, 0, reinterpret_cast<uintptr_t>(&s.pos));
    s.page = (i32)page;
    s.min = range.min;
    s.max = range.max;
    return s;
}

FrameRect Size(float w, float h) {
    return FrameRect{0, 0, w, h};
}

class CtlView final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam);
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    // The children are looked up by child id on each call instead of being stored, so one that was
    // destroyed or replaced in the meantime is not reached through an old id.
    FrameId Viewport() const { return FrameGetChild(m_frameId, CTL_VIEW_CHILD_VIEWPORT); }
    FrameId Page() const {
        const FrameId viewport = Viewport();
        return viewport ? FrameGetChild(viewport, 0) : 0;
    }
    FrameId Header() const { return FrameGetChild(m_frameId, CTL_VIEW_CHILD_HEADER); }
    FrameId BarX() const { return FrameGetChild(m_frameId, CTL_VIEW_CHILD_BAR_X); }
    FrameId BarY() const { return FrameGetChild(m_frameId, CTL_VIEW_CHILD_BAR_Y); }
    bool ScrollsX() const {
        return FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP) != 0;
    }
    bool ScrollsY() const {
        return FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT) != 0;
    }
    void CreatePage(const CtlViewPage& page);
    void Layout(float width, float height);
    // Makes or removes one bar; returns it (0 when not needed).
    FrameId Bar(u32 childId, bool needed, u32 style, u32 place, FrameProc barProc, FrameRect* r);
    void UpdateOffset();
    void Scroll(FrameId bar, i32 distance);
    void SetPos(FrameId bar, i32 pos);

    // Distance of a line or wheel step, and the overlap that a page step leaves.
    i32 m_step = DEFAULT_STEP;
    // Hides the bars without removing them: Bar still creates and places them, and they keep range
    // and position, so the page can be scrolled by message.
    bool m_barsShown = true;
    FrameVec2 m_pageSize{0, 0};  // as the last layout placed it
};

// A null createParam leaves the viewport empty until CTL_VIEW_MSG_SET_PAGE. Each axis may name one
// side for its bar, because Layout places a single bar per axis.
void CtlView::OnCreate(uintptr_t createParam) {
    const FrameId id = m_frameId;
    ASSERTMSG(FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT) !=
                  (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT),
              "!(SCROLL_ON_LEFT && SCROLL_ON_RIGHT)");
    ASSERTMSG(FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP) !=
                  (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP),
              "!(SCROLL_ON_BOTTOM && SCROLL_ON_TOP)");
    // Has to exist before CreatePage, which returns without doing anything when there is no
    // viewport.
    const FrameId viewport =
        FrameCreate(id, CHILD_STYLE, CTL_VIEW_CHILD_VIEWPORT, ViewportProc, 0, nullptr);
    // Takes the mouse flags off the viewport; the view switches the wheel on for itself in Layout.
    FrameSetMouseFlags(viewport, 0, ALL_MOUSE_FLAGS);
    if (createParam)
        CreatePage(*reinterpret_cast<const CtlViewPage*>(createParam));
}

void CtlView::CreatePage(const CtlViewPage& page) {
    const FrameId viewport = Viewport();
    if (!viewport || !page.proc)
        return;
    FrameCreate(viewport, page.style | CHILD_STYLE, 0, page.proc, page.createParam, nullptr);
    // Forgets the old page's size, so the next layout reports a new page of nonzero size to the
    // parent even if it measures the same as the one before.
    m_pageSize = FrameVec2{0, 0};
    FrameInvalidateLayout(m_frameId);
}

FrameId CtlView::Bar(u32 childId, bool needed, u32 style, u32 place, FrameProc barProc, FrameRect* r) {
    FrameId bar = FrameGetChild(m_frameId, childId);
    if (!needed) {
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    // barProc is added just when the bar is created. A bar that already exists keeps the
    // procedures it has.
    if (!bar) {
        bar = FrameCreate(m_frameId, style, childId, CtlScrollProc, 0, nullptr);
        if (barProc)
            FrameAddClass(bar, barProc, 0);
    }
    FrameShow(bar, m_barsShown);
    FrameMarginsParams params{};
    FramePlaceInMargins(bar, place, r, &params);
    // Takes the gap off the same edge the bar was placed on, which keeps the page clear of the
    // bar.
    FrameMarginsShrink(BAR_GAP, place & FrameMargin::EDGE_FLAGS, r);
    return bar;
}

// Works inward from the full client area: r starts as the whole view and shrinks by the header and
// the bars, and what remains becomes the viewport. Without a page or viewport nothing is placed.
void CtlView::Layout(float width, float height) {
    const FrameId id = m_frameId;
    const FrameId page = Page();
    const FrameId viewport = Viewport();
    if (!page || !viewport)
        return;
    // The y axis points up, so y1 is the top edge. It is kept because r.y1 moves down once the
    // header's band is taken off.
    FrameRect r = Size(width, height);
    const float top = r.y1;
    const FrameId header = Header();
    const bool headerShown = header && FrameIsShown(header);
    // Only reserves the header's height for now. Its final width depends on the bars, which are
    // settled further down.
    if (headerShown) {
        FrameVec2 occupied{0, 0};
        FrameMarginsParams params{};
        FrameMeasureInMargins(header, PLACE_TOP, &r, &occupied, &params);
    }
    const bool scrollsX = ScrollsX(), scrollsY = ScrollsY();
    const FrameRect before = r;
    auto measurePage = [&](bool unboundX, bool unboundY) {
        // An extent of 0 asks for the size without a limit on that axis. A scrolling axis is
        // measured that way, since the page may grow past the view there.
        return FrameMeasure(page, {unboundX ? 0 : r.x1 - r.x0, unboundY ? 0 : r.y1 - r.y0});
    };
    FrameVec2 measured = measurePage(scrollsX, scrollsY);
    const FrameVec2 oldSize = m_pageSize;
    // Taken before Bar can destroy or create a bar, as the parent is told the old state together
    // with the new.
    const CtlViewScroll oldX = StateOf(BarX()), oldY = StateOf(BarY());

    FrameProc barProc = nullptr;
    // The view asks itself, and OnControlMessage hands the question to the page; barProc stays
    // null if nobody fills it in. The page's code may destroy the view meanwhile, hence the check
    // through the local id before a member is used again.
    FrameSendMessage(id, CTL_VIEW_MSG_GET_BAR_PROC, 0, reinterpret_cast<uintptr_t>(&barProc));
    if (!FrameIsValid(id))
        return;
    const bool always = FrameTestStyles(id, CTL_VIEW_STYLE_ALWAYS_SHOW_BARS) != 0;
    // The vertical bar is settled first because its width and gap come off r before the horizontal
    // fit is tested. A page 195 wide fits a view of 200, but with 20 gone to the bar it is
    // compared with 180 and needs a horizontal bar too.
    const bool needY = scrollsY && (always || measured.y > (r.y1 - r.y0) + FIT_TOLERANCE);
    const FrameId barY = Bar(CTL_VIEW_CHILD_BAR_Y, needY, FRAME_STYLE_PARENT_LAYOUT,
                             FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? PLACE_LEFT : PLACE_RIGHT, barProc, &r);
    const bool needX = scrollsX && (always || measured.x > (r.x1 - r.x0) + FIT_TOLERANCE);
    const FrameId barX =
        Bar(CTL_VIEW_CHILD_BAR_X, needX, (u32)CTL_SCROLL_STYLE_HORIZONTAL | (u32)FRAME_STYLE_PARENT_LAYOUT,
            FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_TOP) ? PLACE_TOP : PLACE_BOTTOM, barProc, &r);
    if (headerShown) {
        // In the band kept for it at the top, as wide as what the bars left.
        FrameRect band{r.x0, r.y0, r.x1, top};
        FrameMarginsParams params{};
        FramePlaceInMargins(header, PLACE_TOP, &band, &params);
    }
    // Placing the bars and the header may have run other frames' code, so both frames are checked
    // again before use.
    if (!FrameIsValid(id) || !FrameIsValid(page))
        return;
    // The room changed, so the page is measured again. An axis that got a bar stays unbounded, and
    // one without a bar is now held to the remaining room, so the page can adapt to the space the
    // other bar took.
    if (r.x1 - r.x0 != before.x1 - before.x0 || r.y1 - r.y0 != before.y1 - before.y0)
        measured = measurePage(barX != 0, barY != 0);
    const float viewW = r.x1 - r.x0, viewH = r.y1 - r.y0;
    if (barY) {
        FrameSendMessage(barY, CTL_SCROLL_MSG_SET_PAGE, (uintptr_t)(u32)std::lround(viewH), 0);
        // Rounded up so that a fraction at the page's end can still be reached. The cap of 2.0e9
        // keeps the cast within i32, whose maximum is 2147483647.
        CtlScrollRange range{0, (i32)std::ceil(std::min(measured.y, 2.0e9f))};
        FrameSendMessage(barY, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    }
    if (barX) {
        FrameSendMessage(barX, CTL_SCROLL_MSG_SET_PAGE, (uintptr_t)(u32)std::lround(viewW), 0);
        CtlScrollRange range{0, (i32)std::ceil(std::min(measured.x, 2.0e9f))};
        FrameSendMessage(barX, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    }
    FrameMarginsParams fill{};
    FramePlaceInMargins(viewport, PLACE_FILL, &r, &fill);
    if (!FrameIsValid(id) || !FrameIsValid(page))
        return;
    // The alignment uses the size the viewport really got from its placement.
    const float vw = fill.resultWidth, vh = fill.resultHeight;
    const float x =
        FrameTestStyles(id, CTL_VIEW_STYLE_ALIGN_RIGHT) && measured.x < vw ? vw - measured.x : 0;
    // Puts the page's top edge at the viewport's top: a page 300 high in a viewport of 100 gets y
    // = -200, and -200 + 300 = 100. Only a lower page with ALIGN_BOTTOM starts at 0, the bottom
    // edge.
    const float y = FrameTestStyles(id, CTL_VIEW_STYLE_ALIGN_BOTTOM) && measured.y < vh ? 0 : vh - measured.y;
    FrameSetRect(page, {x, y}, measured);
    m_pageSize = measured;
    // The bars may have gone or taken a new range, so the offset is read from them afresh.
    UpdateOffset();
    // The view takes the wheel just while a bar is visible. With hidden or missing bars the flag
    // is cleared.
    const bool wheel = (barX && FrameIsShown(barX)) || (barY && FrameIsShown(barY));
    FrameSetMouseFlags(id, wheel ? (u32)MOUSE_FLAG_WHEEL : 0u, wheel ? 0u : (u32)MOUSE_FLAG_WHEEL);
    if (measured.x != oldSize.x || measured.y != oldSize.y) {
        // The record lives on the stack for the length of the notification, so a parent that wants
        // it later has to copy it.
        CtlViewContentSize record{oldSize.x, oldSize.y, oldX, oldY, measured.x, measured.y, StateOf(BarX()),
                                  StateOf(BarY())};
        FrameNotifyParent(id, CTL_VIEW_NOTIFY_CONTENT_SIZE, reinterpret_cast<uintptr_t>(&record), 0);
    }
}

// The signs differ because y points up: scrolling right moves the page left, by -pos, while
// scrolling down moves it up, by +pos.
void CtlView::UpdateOffset() {
    if (const FrameId viewport = Viewport()) {
        const CtlViewScroll x = StateOf(BarX()), y = StateOf(BarY());
        FrameSetScrollOffset(viewport, {(float)-x.pos, (float)y.pos});
    }
}

// Moves nothing itself. The offset follows when the bar reports a position through
// CTL_SCROLL_NOTIFY_POS. A negative distance, which means back, passes through u32 and keeps its
// bits.
void CtlView::Scroll(FrameId bar, i32 distance) {
    if (bar)
        FrameSendMessage(bar, CTL_SCROLL_MSG_SMOOTH_SCROLL, (uintptr_t)(u32)distance, 0);
}

void CtlView::SetPos(FrameId bar, i32 pos) {
    if (!bar)
        return;
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (uintptr_t)(u32)pos, 0);
    // Reads the position back from the bar instead of using pos, so page and bar agree on whatever
    // the bar settled on.
    UpdateOffset();
}

CtlAnswer CtlView::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_LAYOUT: {
        const auto* layout = reinterpret_cast<const FrameMsgLayout*>(wparam);
        Layout(layout->clientWidth, layout->clientHeight);
        // Layout may have ended with the view destroyed, and then the message must not go on to
        // the base procedure.
        return FrameIsValid(id) ? CTL_PASS : CtlAnswer(0);
    }
    case FRAME_MSG_MEASURE: {
        auto* measure = reinterpret_cast<FrameMsgMeasure*>(wparam);
        FrameVec2 size{0, 0};
        if (const FrameId page = Page())
            size = FrameMeasure(page, {measure->maxWidth, measure->maxHeight});
        // The page may want more than it is offered; the answer is cut to the offer and scrolling
        // covers the rest.
        measure->answer[0] = std::min(size.x, measure->maxWidth);
        measure->answer[1] = std::min(size.y, measure->maxHeight);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->childId == CTL_VIEW_CHILD_VIEWPORT && n->notifyId > 5)
            return FrameNotifyParent(id, n->notifyId, n->data, n->result);
        if (n->childId != CTL_VIEW_CHILD_BAR_X && n->childId != CTL_VIEW_CHILD_BAR_Y)
            return CTL_PASS;
        const FrameId bar = n->childFrameId;
        const i32 page = StateOf(bar).page;
        switch (n->notifyId) {
        case CTL_SCROLL_NOTIFY_LINE_FORWARD: Scroll(bar, m_step); break;
        case CTL_SCROLL_NOTIFY_LINE_BACK: Scroll(bar, -m_step); break;
        // A page step leaves one m_step of the old content in sight: with a page of 300 and a step
        // of 32 it moves 268.
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD: Scroll(bar, page - m_step); break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK: Scroll(bar, m_step - page); break;
        case CTL_SCROLL_NOTIFY_POS: SetPos(bar, (i32)(u32)n->data); break;
        default: return CTL_PASS;
        }
        return 0;
    }
    default:
        return CTL_PASS;
    }
}

CtlAnswer CtlView::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_WHEEL: {
        // Just the sign counts, so one message moves one step however large the amount is. A
        // positive amount scrolls back.
        const i32 amount = (i32) reinterpret_cast<const FrameMouseMsg*>(wparam)->button;
        // The vertical bar has priority, and the wheel scrolls sideways when there is none.
        const FrameId bar = BarY() ? BarY() : BarX();
        Scroll(bar, amount > 0 ? -m_step : m_step);
        return bar ? CtlAnswer(0) : CTL_PASS;
    }
    case FRAME_MSG_FOCUS:
    case CTL_VIEW_MSG_GET_BAR_PROC:
        // The page takes the view's focus changes, and may name the bars' procedure.
        if (const FrameId page = Page())
            return FrameMsgSend(FrameFromId(page), hdr.msgId, wparam, lparam);
        return CTL_PASS;
    case CTL_VIEW_MSG_SHOW_HEADER: {
        const FrameId header = Header();
        ASSERTMSG(header, "headerId");
        FrameShow(header, wparam != 0);
        // Layout reserves the band for a shown header only, so showing or hiding it moves
        // everything below.
        FrameInvalidateLayout(id);
        return 0;
    }
    case CTL_VIEW_MSG_SET_POS_Y:
    case CTL_VIEW_MSG_SET_POS_X: {
        const FrameId bar = hdr.msgId == CTL_VIEW_MSG_SET_POS_Y ? BarY() : BarX();
        if (bar && StateOf(bar).pos != (i32)wparam)
            SetPos(bar, (i32)wparam);
        return 0;
    }
    case CTL_VIEW_MSG_SET_PAGE:
        // The old page goes first because the new one takes the same child id 0. A null wparam
        // just empties the viewport.
        if (const FrameId viewport = Viewport())
            FrameDestroyChildren(viewport);
        if (wparam)
            CreatePage(*reinterpret_cast<const CtlViewPage*>(wparam));
        return 0;
    case CTL_VIEW_MSG_SET_STEP:
        m_step = (i32)wparam;
        return 0;
    case CTL_VIEW_MSG_SET_HEADER:
        // The old header is removed in either case; a null description or one without a procedure
        // leaves the view without a header.
        if (const FrameId header = Header())
            FrameDestroy(header);
        if (const auto* desc = reinterpret_cast<const CtlViewPage*>(wparam); desc && desc->proc)
            FrameCreate(id, desc->style | CHILD_STYLE, CTL_VIEW_CHILD_HEADER, desc->proc, desc->createParam, nullptr);
        FrameInvalidateLayout(id);
        return 0;
    case CTL_VIEW_MSG_SHOW_RECT: {
        const auto* rect = reinterpret_cast<const FrameRect*>(wparam);
        ASSERTMSG(rect && FrameRectIsValid(*rect), "MathRectIsValid(data)");
        if (const FrameId bar = BarX()) {
            // Rounded outward, so partly covered units at both ends are brought into view.
            CtlScrollRange range{(i32)std::floor(rect->x0), (i32)std::ceil(rect->x1)};
            FrameSendMessage(bar, CTL_SCROLL_MSG_SHOW_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
        }
        if (const FrameId bar = BarY()) {
            // Page coordinates count up from the bottom and the bar counts down from the top, so
            // the ends swap. With max 300, a rectangle from y 250 to 280 becomes the range 20 to
            // 50. The subtraction runs in i64 so that it cannot overflow before the cast.
            const i64 max = StateOf(bar).max;
            CtlScrollRange range{(i32)(max - (i64)std::ceil(rect->y1)), (i32)(max - (i64)std::floor(rect->y0))};
            FrameSendMessage(bar, CTL_SCROLL_MSG_SHOW_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
        }
        return 0;
    }
    case CTL_VIEW_MSG_SET_BARS_SHOWN:
        m_barsShown = wparam != 0;
        FrameInvalidateLayout(id);
        return 0;
    case CTL_VIEW_MSG_GET_SCROLL_Y:
    case CTL_VIEW_MSG_GET_SCROLL_X:
        ASSERTMSG(lparam, "scrollData");
        *reinterpret_cast<CtlViewScroll*>(lparam) = StateOf(hdr.msgId == CTL_VIEW_MSG_GET_SCROLL_Y ? BarY() : BarX());
        return 0;
    case CTL_VIEW_MSG_GET_PAGE:
        ASSERTMSG(lparam, "pageId");
        *reinterpret_cast<FrameId*>(lparam) = Page();
        return 0;
    case CTL_VIEW_MSG_GET_HEADER:
        ASSERTMSG(lparam, "headerId");
        *reinterpret_cast<FrameId*>(lparam) = Header();
        return 0;
    default:
        // CTL_VIEW_MSG_SHOW_HEADER is the lowest of the view's own messages. A new one placed
        // below it would need this bound lowered too, or it would be swallowed here by the page.
        if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < CTL_VIEW_MSG_SHOW_HEADER) {
            if (const FrameId page = Page())
                return FrameSendMessage(page, hdr.msgId, wparam, lparam);
        }
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlView>(hdr, wparam, lparam);
}

void CtlViewShowHeader(FrameId frameId, bool show) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_HEADER, show ? 1 : 0, 0);
}

void CtlViewSetScrollY(FrameId frameId, i32 pos) {
    // The position passes through u32, so -1 travels as 0xFFFFFFFF and the handler's cast to i32
    // gives -1 again. Without a vertical bar the call has no effect.
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_POS_Y, (uintptr_t)(u32)pos, 0);
}

// The view reads the structure during the call, so it may be a temporary. Null removes the page.
void CtlViewSetPage(FrameId frameId, const CtlViewPage* page) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_PAGE, reinterpret_cast<uintptr_t>(page), 0);
}

void CtlViewSetStep(FrameId frameId, i32 units) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_STEP, (uintptr_t)(u32)units, 0);
}

void CtlViewSetScrollX(FrameId frameId, i32 pos) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_POS_X, (uintptr_t)(u32)pos, 0);
}

void CtlViewSetHeader(FrameId frameId, const CtlViewPage* header) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_HEADER, reinterpret_cast<uintptr_t>(header), 0);
}

// Scrolls just along axes that have a bar at the moment.
void CtlViewShowRect(FrameId frameId, const FrameRect& rect) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_RECT, reinterpret_cast<uintptr_t>(&rect), 0);
}

void CtlViewSetBarsShown(FrameId frameId, bool shown) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_BARS_SHOWN, shown ? 1 : 0, 0);
}

void CtlViewGetScrollY(FrameId frameId, CtlViewScroll* scroll) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_SCROLL_Y, 0, reinterpret_cast<uintptr_t>(scroll));
}

FrameId CtlViewGetPage(FrameId frameId) {
    // Stays 0 when the view has no page or does not answer.
    FrameId page = 0;
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_PAGE, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
}

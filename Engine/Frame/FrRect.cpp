// Frame placement: placement records, the layout queue and pass, rectangles, measuring, hit
// testing and the mapping of points between frames.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// Edges this close count as unmoved: 10.05 against 10 is no change, 10.2 is one. ApplyRect keeps
// the stored rectangle when nothing changed, so slow drift still adds up against it and is
// noticed.
constexpr float RECT_TOLERANCE = 0.1f;
// Stands for "no limit" when FrameMeasureFrame is given a maximum of zero or less.
constexpr float MEASURE_UNLIMITED = 100000.0f;

CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

bool Near(float a, float b) {
    return std::fabs(a - b) <= RECT_TOLERANCE;
}

bool RectNear(const FrameRect& a, const FrameRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

// Compares extents only, which lets ApplyRect tell a move from a resize.
bool SizeNear(const FrameRect& a, const FrameRect& b) {
    return Near(a.x1 - a.x0, b.x1 - b.x0) && Near(a.y1 - a.y0, b.y1 - b.y0);
}

FrameRect RootRect() {
    return FrameRect{0, 0, FrameG().rootWidth, FrameG().rootHeight};
}

// Null yields the root size, so callers may pass the parent of the root frame.
FrameVec2 ClientSize(const CFrame* f) {
    if (!f)
        return FrameVec2{FrameG().rootWidth, FrameG().rootHeight};
    return FrameVec2{f->rect.m_client.x1 - f->rect.m_client.x0, f->rect.m_client.y1 - f->rect.m_client.y0};
}

// Sizes are stored in 16 bits: -5 becomes 0 and 70000 becomes 65535.
u16 Clamp16(i32 v) {
    return (u16)(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// The minimum size per axis: the stored one, else the form control's.
void MinSizeOf(const CFrame* f, i32* width, i32* height) {
    *width = f->rect.m_minSize[0];
    *height = f->rect.m_minSize[1];
    // Zero means not set, and each axis falls back on its own. The form's fraction is cut off, so
    // 10.9 counts as 10.
    if (!*width || !*height) {
        FrameVec2 form = FrameFormGetControlMinSize(f);
        if (!*width)
            *width = (i32)form.x;
        if (!*height)
            *height = (i32)form.y;
    }
}

// One axis of a placement: the two edges of the rectangle.
void PlaceAxis(bool low, bool high, float a, float b, float size, float* e0, float* e1) {
    // The offsets count from the anchored edges. In a parent of 100, both anchors with 10 and 20
    // give 10 to 80; the high anchor with 30 and 10 gives 70 to 90; no anchor with 15 and 15 gives
    // 35 to 65 around the centre. The low anchor takes the offsets as the edges.
    if (low && high) {
        *e0 = a;
        *e1 = std::max(size - b, a);
    } else if (low) {
        *e0 = a;
        *e1 = b;
    } else if (high) {
        *e0 = size - a;
        *e1 = size - b;
    } else {
        *e0 = size / 2 - a;
        *e1 = size / 2 + b;
    }
}

// One axis of position and size turned into placement offsets.
void AnchorAxis(bool low, bool high, float pos, float len, float size, float* a, float* b) {
    // The inverse of PlaceAxis, case by case, so a change to one needs the same change in the
    // other. Position 70 and length 20 with the high anchor in 100 give the offsets 30 and 10,
    // which PlaceAxis turns back into 70 to 90.
    if (low && high) {
        *a = pos;
        *b = size - pos - len;
    } else if (low) {
        *a = pos;
        *b = pos + len;
    } else if (high) {
        *a = size - pos;
        *b = size - pos - len;
    } else {
        *a = size / 2 - pos;
        *b = pos + len - size / 2;
    }
}

// The y axis points up: the bottom is the low side and y1 the top edge. Crossed edges collapse to
// zero extent, which ComputeRect treats as a size still to be found.
FrameRect PlacementRect(const FramePlacement& p, FrameVec2 parent) {
    FrameRect r;
    PlaceAxis(p.anchorFlags & ANCHOR_LEFT, p.anchorFlags & ANCHOR_RIGHT, p.x1, p.x2, parent.x, &r.x0, &r.x1);
    PlaceAxis(p.anchorFlags & ANCHOR_BOTTOM, p.anchorFlags & ANCHOR_TOP, p.y1, p.y2, parent.y, &r.y0, &r.y1);
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

FrameVec2 RoundedSize(FrameVec2 v) {
    return FrameVec2{std::round(v.x), std::round(v.y)};
}

// The root rectangle for popups, overlays and the root, else the parent's visible rectangle.
FrameRect ClipArea(const CFrame* f) {
    if (!f->rel.m_parent || FrameIsPopupOrOverlay(f))
        return RootRect();
    return f->rel.m_parent->rect.m_visible;
}

// Works out a frame's rectangle in root coordinates without storing it. Measuring sends messages
// whose handlers may release the frame, so the id and release stamp are taken first, and the
// caller has to repeat the validity check before using the result.
FrameRect ComputeRect(CFrame* f) {
    CFrame* parent = f->rel.m_parent;
    if (!parent)
        return RootRect();
    // Such a frame takes the parent's client area as it is; anchors, minimum size and scrolling do
    // not apply.
    if (f->style & FRAME_STYLE_FILL_PARENT)
        return parent->rect.m_client;
    FrameVec2 parentSize = ClientSize(parent);
    const FramePlacement& p = f->rect.m_placement;
    FrameRect r = PlacementRect(p, parentSize);
    float w = r.x1 - r.x0, h = r.y1 - r.y0;
    FrameId id = f->msg.m_frameId;
    const u32 stamp = FrameG().releases;
    // A zero extent means the placement leaves that axis open. The form control is asked first,
    // then measuring, and an axis that is already known is never replaced.
    if (w == 0 || h == 0) {
        FrameVec2 ctl;
        if (FrameFormGetControlSize(f, RoundedSize(parentSize), &ctl)) {
            if (w == 0)
                w = ctl.x;
            if (h == 0)
                h = ctl.y;
        }
        if (w == 0 || h == 0) {
            // A known axis limits the measurement and an open one gets the root's extent: width
            // 200 with open height measures within 200 by the root height.
            FrameVec2 m = FrameMeasureFrame(f, FrameVec2{w ? w : FrameG().rootWidth, h ? h : FrameG().rootHeight});
            if (!FrameStillValid(id, stamp))
                return r;
            if (w == 0)
                w = m.x;
            if (h == 0)
                h = m.y;
        }
    }
    i32 minW, minH;
    MinSizeOf(f, &minW, &minH);
    w = std::max(w, (float)minW);
    h = std::max(h, (float)minH);
    float x = 0, y = 0;
    if (!(p.anchorFlags & ANCHOR_FORM)) {
        x = r.x0;
        y = r.y0;
        // With no height in the placement both edges lie on the same line, so the frame hangs down
        // from it: a line at 90 and a measured height of 30 give y = 60.
        if ((p.anchorFlags & ANCHOR_TOP) && r.y1 == r.y0)
            y = r.y0 - h;
    } else {
        // The form works from the top down, so the origin is flipped going in and the position
        // coming out. In a parent 100 high, position 10 with height 20 becomes y = 70, and the top
        // edge lies 10 below the parent's.
        FrameVec2 parentOrigin{parent->rect.m_client.x0, FrameG().rootHeight - parent->rect.m_client.y1};
        FrameVec2 pos;
        if (FrameFormGetControlPosition(f, parentOrigin, RoundedSize(parentSize), FrameVec2{w, h}, &pos)) {
            x = pos.x;
            y = parentSize.y - pos.y - h;
        }
    }
    // Modal popups are centred on the root whatever their anchors say: width 200 in 1024 starts at
    // 412.
    if ((f->style & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) == (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) {
        x = FrameG().rootWidth / 2 - w / 2;
        y = FrameG().rootHeight / 2 - h / 2;
    } else {
        // Placements are relative to the parent's client area. Adding the scroll offset here moves
        // the children without touching their stored placements.
        x += parent->rect.m_client.x0 + (float)parent->rect.m_scroll[0];
        y += parent->rect.m_client.y0 + (float)parent->rect.m_scroll[1];
    }
    FrameRect out{x, y, x + w, y + h};
    out.x0 = std::min(out.x0, out.x1);
    out.y0 = std::min(out.y0, out.y1);
    return out;
}

// Rectangles that do not meet give an empty result instead of an inverted one: 0 to 10 with 20 to
// 30 yields 20 to 20.
FrameRect Overlap(const FrameRect& a, const FrameRect& b) {
    FrameRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    return r;
}

// Children already waiting keep their place: everything in the queue comes after the frame
// being placed, so they are placed after it either way, and only once.
void QueueChildren(CFrame* f) {
    for (CFrame* c = FrameListFirst(f->rel.m_childList); c; c = FrameListNext(f->rel.m_childList, c)) {
        if (!c->rect.m_queueLink.IsLinked())
            FrameQueueLayout(c);
    }
}

// Stores the new rectangles, then tells content, children and the frame itself what changed. Each
// comparison is made against the old value before it is overwritten. Handlers may release the
// frame, so validity is checked after each message that is followed by more work on it.
void ApplyRect(CFrame* f, FrameRect r) {
    ASSERTMSG(FrameRectIsValid(r), "MathRectIsValid(rect)");
    FrameId id = f->msg.m_frameId;
    const u32 stamp = FrameG().releases;
    FrameGlobals& g = FrameG();
    // A popup is first pushed back onto the screen, then cut to it: 750 to 900 on a root 800 wide
    // moves to 650 to 800. One wider than the root is aligned to the low edge and loses the rest.
    if ((f->style & FRAME_STYLE_POPUP) && f->rel.m_parent) {
        float dx = 0, dy = 0;
        if (r.x0 < 0)
            dx = -r.x0;
        else if (r.x1 > g.rootWidth)
            dx = g.rootWidth - r.x1;
        if (r.y0 < 0)
            dy = -r.y0;
        else if (r.y1 > g.rootHeight)
            dy = g.rootHeight - r.y1;
        r = FrameRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
        r = Overlap(r, RootRect());
    }
    FrameRectPart& rp = f->rect;
    bool frameChanged = !RectNear(r, rp.m_frame);
    const bool sizeSame = SizeNear(r, rp.m_frame);
    if (frameChanged)
        rp.m_frame = r;

    FrameRect v = FrameSnapRectToPixel(ClipArea(f));
    bool clipped = f->rel.m_parent && (std::min(r.x1, v.x1) <= std::max(r.x0, v.x0) ||
                                       std::min(r.y1, v.y1) <= std::max(r.y0, v.y0));
    // The state is changed only when it differs, and a false result ends the placement here.
    if (clipped != FrameTestState(f, FRAME_STATE_CLIPPED) && !FrameSetState(f, 0, 0, FRAME_STATE_CLIPPED))
        return;

    float border[4] = {0, 0, 0, 0};
    FrameMsgSend(f, FRAME_MSG_CLIENT_BORDER, 0, (uintptr_t)border);
    if (!FrameStillValid(id, stamp))
        return;
    // The four border widths come in the order left, bottom, right, top. A frame narrower than its
    // borders gets an empty client area, not an inverted one.
    FrameRect c{r.x0 + border[0], r.y0 + border[1], r.x1 - border[2], r.y1 - border[3]};
    c.x0 = std::min(c.x0, c.x1);
    c.y0 = std::min(c.y0, c.y1);
    bool clientChanged = !RectNear(c, rp.m_client);
    bool clientResized = clientChanged && !SizeNear(c, rp.m_client);
    if (clientChanged)
        rp.m_client = c;

    // A frame that draws models of its own (or scrolls) sees its client area within what it may
    // show: the parent's visible area, the whole screen for a popup or overlay. Its models are
    // drawn with that rectangle as the viewport, so a popup's must not be the whole screen.
    FrameRect vis;
    const bool unclipped = !f->rel.m_parent || FrameIsPopupOrOverlay(f);
    if (f->rel.m_parent && ((f->style & FRAME_STYLE_MODEL_RENDER) || FrameTestState(f, FRAME_STATE_SCROLLED)))
        vis = Overlap(c, unclipped ? RootRect() : f->rel.m_parent->rect.m_visible);
    else if (unclipped)
        vis = RootRect();
    else
        vis = f->rel.m_parent->rect.m_visible;
    bool visibleChanged = !RectNear(vis, rp.m_visible);
    if (visibleChanged)
        rp.m_visible = vis;

    // A new size repaints every layer; a move or a new visible area only moves the views.
    if ((frameChanged && !sizeSame) || clientResized)
        FrameContentOnRectChange(f, 0, 0);
    else if (frameChanged || clientChanged || visibleChanged)
        FrameContentOnRectChange(f, 1, 0);
    // Children are placed within the client area and clipped by the visible one, so a change to
    // either puts them in the queue.
    if (clientChanged || visibleChanged)
        QueueChildren(f);

    if (clientResized || FrameTestState(f, FRAME_STATE_LAYOUT_PENDING)) {
        // Cleared before the message goes out, so a handler that invalidates the layout again is
        // not lost and gets another turn.
        FrameSetState(f, 0, FRAME_STATE_LAYOUT_PENDING, 0);
        // The frame's own rectangle is given relative to its client area: with a border of 5 its
        // low corner is at -5, -5.
        FrameMsgLayout msg{c.x1 - c.x0, c.y1 - c.y0, {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0}};
        FrameMsgSend(f, FRAME_MSG_LAYOUT, (uintptr_t)&msg, 0);
        if (!FrameStillValid(id, stamp))
            return;
    }
    // The first placement is reported even if the rectangle matches the old one. FrameLayoutPass
    // sets the laid-out state only after this function returns.
    if ((frameChanged || !FrameTestState(f, FRAME_STATE_LAID_OUT)) && f->rel.m_parent) {
        FrameVec2 origin = FrameOriginInParent(f);
        FrameVec2 ps = ClientSize(f->rel.m_parent);
        FrameMsgRectChanged msg{origin.x, origin.y, r.x1 - r.x0, r.y1 - r.y0, ps.x, ps.y};
        FrameMsgSend(f, FRAME_MSG_RECT_CHANGED, (uintptr_t)&msg, 0);
    }
}

// Queues the frame even when the placement is unchanged; nothing moves until the next layout pass.
void SetPlacement(CFrame* f, const FramePlacement& p) {
    f->rect.m_placement = p;
    FrameQueueLayout(f);
}

}  // namespace

// ---- Part set-up and release ------------------------------------------------------------------

void FrameRectInit(CFrame* f) {
    FrameQueueLayout(f);
}

// Tells the parent that its size or layout depends on this child, as FrameRectRelease does again
// when the child goes.
void FrameRectSetUp(CFrame* f) {
    CFrame* parent = f->rel.m_parent;
    if (!parent)
        return;
    if (f->style & FRAME_STYLE_PARENT_SIZE)
        FrameInvalidateSizeFrame(parent);
    if (f->style & FRAME_STYLE_PARENT_LAYOUT)
        FrameInvalidateLayout(FrameIdOf(parent));
}

void FrameRectRelease(CFrame* f) {
    // Leaves the queue first, so the layout pass cannot pick up a released frame.
    f->rect.m_queueLink.Unlink();
    CFrame* parent = f->rel.m_parent;
    // While a whole tree is being destroyed the parent's id may already be invalid, and then there
    // is nobody to tell.
    if (!parent || !FrameIsValid(FrameIdOf(parent)))
        return;
    if (f->style & FRAME_STYLE_PARENT_SIZE)
        FrameInvalidateSizeFrame(parent);
    if (f->style & FRAME_STYLE_PARENT_LAYOUT)
        FrameInvalidateLayout(FrameIdOf(parent));
}

// Each frame has a single queue link, so it can wait at one place at most.
void FrameQueueLayout(CFrame* f) {
    FrameG().layoutQueue.LinkTail(f);
}

// ---- The layout pass ---------------------------------------------------------------------------

void FrameLayoutPass() {
    // Runs until the queue is empty, including frames that handlers add on the way. A frame is
    // unlinked before it is placed so that it can be queued again meanwhile. A layout handler that
    // invalidates its own frame every time would keep this loop from ending.
    FrameGlobals& g = FrameG();
    while (CFrame* f = g.layoutQueue.Head()) {
        g.layoutQueue.Unlink(f);
        FrameId id = f->msg.m_frameId;
    const u32 stamp = FrameG().releases;
        FrameRect r = ComputeRect(f);
        if (!FrameStillValid(id, stamp))
            continue;
        ApplyRect(f, r);
        if (!FrameStillValid(id, stamp))
            continue;
        FrameLayoutItemsPlace(f, FrameVec2{f->rect.m_frame.x1 - f->rect.m_frame.x0, f->rect.m_frame.y1 - f->rect.m_frame.y0});
        if (!FrameStillValid(id, stamp))
            continue;
        // Set last, because ApplyRect reads the missing state as a first placement.
        FrameSetState(f, FRAME_STATE_LAID_OUT, 0, 0);
    }
}

void FrameResetRects() {
    FrameGlobals& g = FrameG();
    if (g.codeTable.Empty())
        return;
    // Level by level from the root: every frame comes after its parent, and a parent's new
    // rectangle finds its children already waiting.
    TList<CFrame>& queue = g.layoutQueue;
    CFrame* root = FrameGetRoot();
    queue.LinkTail(root);
    // The queue serves as the walk's own work list: children are appended behind the current frame
    // and reached later by the same loop.
    for (CFrame* f = root; f; f = queue.Next(f)) {
        FrameSetState(f, 0, FRAME_STATE_LAID_OUT, 0);
        // With empty rectangles and the laid-out state cleared, the next pass compares against
        // nothing and reports each child frame's rectangle anew.
        f->rect.m_frame = f->rect.m_client = f->rect.m_visible = FrameRect{};
        for (CFrame* c = FrameListFirst(f->rel.m_childList); c; c = FrameListNext(f->rel.m_childList, c))
            queue.LinkTail(c);
    }
}

// ---- Setters ---------------------------------------------------------------------------------

void FrameSetRectAnchored(FrameId frameId, FrameVec2 position, FrameVec2 size, u32 anchorFlags) {
    // Offsets are worked out from the parent's client size at this moment, and the anchors govern
    // what happens when it changes. Position 70 and width 20, anchored right in 100, becomes 170
    // to 190 once the parent is 200 wide. The root has no parent and is left alone.
    CFrame* f = Checked(frameId);
    if (!f->rel.m_parent)
        return;
    FrameVec2 ps = ClientSize(f->rel.m_parent);
    FramePlacement p{anchorFlags, 0, 0, 0, 0};
    AnchorAxis(anchorFlags & ANCHOR_LEFT, anchorFlags & ANCHOR_RIGHT, position.x, size.x, ps.x, &p.x1, &p.x2);
    AnchorAxis(anchorFlags & ANCHOR_BOTTOM, anchorFlags & ANCHOR_TOP, position.y, size.y, ps.y, &p.y1, &p.y2);
    SetPlacement(f, p);
}

void FrameSetRect(FrameId frameId, FrameVec2 position, FrameVec2 size) {
    FrameSetRectAnchored(frameId, position, size, ANCHOR_LEFT | ANCHOR_BOTTOM);
}

void FrameMoveFrame(CFrame* f, FrameVec2 position, FrameVec2 size) {
    FrameSetRect(f->msg.m_frameId, position, size);
}

// The size comes from the placement, not from the last layout, so an axis left open stays zero and
// is still measured. The anchors become left and bottom whatever they were.
void FrameMove(FrameId frameId, FrameVec2 position) {
    CFrame* f = Checked(frameId);
    FrameVec2 ps = ClientSize(f->rel.m_parent);
    FrameRect r = PlacementRect(f->rect.m_placement, ps);
    FrameSetRect(frameId, position, FrameVec2{r.x1 - r.x0, r.y1 - r.y0});
}

void FrameMoveFromTopLeft(CFrame* f, FrameVec2 position) {
    FrameVec2 ps = ClientSize(f->rel.m_parent);
    FrameRect r = PlacementRect(f->rect.m_placement, ps);
    float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Offsets count down from the parent's top edge: y = 10 and height 30 in 100 give the edges 60
    // and 90. Adding the height to the first offset puts the low edge below the top one.
    SetPlacement(f, FramePlacement{ANCHOR_LEFT | ANCHOR_TOP, position.x, position.y + h, position.x + w, position.y});
}

namespace {

// Changes the extent and keeps the anchored edge in place, or the centre without an anchor. In
// 100, offsets 10 and 30 span 40 to 80; size 60 turns them into 20 and 40, spanning 30 to 90
// around the same 60. A negative size becomes 1, while zero stays and leaves the axis to be
// measured.
void SizeAxis(bool low, bool high, float v, float* a, float* b) {
    if (v < 0)
        v = 1;
    // With both edges anchored the parent decides the extent, so a requested size has no effect.
    if (low && high)
        return;
    if (low) {
        *b = *a + v;
    } else if (high) {
        *a = *b + v;
    } else {
        float c = (*b - *a) / 2;
        *a = v / 2 - c;
        *b = v / 2 + c;
    }
}

// A null pointer leaves that axis as it is, which is how width and height are set separately.
void SetSizeAxes(FrameId frameId, const float* w, const float* h) {
    CFrame* f = Checked(frameId);
    FramePlacement p = f->rect.m_placement;
    if (w)
        SizeAxis(p.anchorFlags & ANCHOR_LEFT, p.anchorFlags & ANCHOR_RIGHT, *w, &p.x1, &p.x2);
    if (h)
        SizeAxis(p.anchorFlags & ANCHOR_BOTTOM, p.anchorFlags & ANCHOR_TOP, *h, &p.y1, &p.y2);
    SetPlacement(f, p);
}

}  // namespace

void FrameSetSize(FrameId frameId, FrameVec2 size) {
    SetSizeAxes(frameId, &size.x, &size.y);
}

void FrameSetWidth(FrameId frameId, float width) {
    SetSizeAxes(frameId, &width, nullptr);
}

void FrameSetHeight(FrameId frameId, float height) {
    SetSizeAxes(frameId, nullptr, &height);
}

void FrameSetPosition(FrameId frameId, const FramePlacement& position) {
    SetPlacement(Checked(frameId), position);
}

void FrameGetPosition(FrameId frameId, FramePlacement* position) {
    CFrame* f = Checked(frameId);
    ASSERTMSG(position, "position");
    *position = f->rect.m_placement;
}

// Values are clamped before the comparison, so an out-of-range request that ends up the same does
// not queue the frame. Zero hands the axis back to the form control's minimum.
void FrameSetMinSize(FrameId frameId, i32 width, i32 height) {
    CFrame* f = Checked(frameId);
    u16 w = Clamp16(width), h = Clamp16(height);
    if (f->rect.m_minSize[0] == w && f->rect.m_minSize[1] == h)
        return;
    f->rect.m_minSize[0] = w;
    f->rect.m_minSize[1] = h;
    FrameQueueLayout(f);
}

void FrameSetMaxSize(FrameId frameId, i32 width, i32 height) {
    CFrame* f = Checked(frameId);
    u16 w = Clamp16(width), h = Clamp16(height);
    if (f->rect.m_maxSize[0] == w && f->rect.m_maxSize[1] == h)
        return;
    f->rect.m_maxSize[0] = w;
    f->rect.m_maxSize[1] = h;
    FrameQueueLayout(f);
}

void FrameGetMinSize(FrameId frameId, i32* width, i32* height) {
    MinSizeOf(Checked(frameId), width, height);
}

void FrameGetMaxSize(FrameId frameId, i32* width, i32* height) {
    CFrame* f = Checked(frameId);
    *width = f->rect.m_maxSize[0];
    *height = f->rect.m_maxSize[1];
}

// The pending state makes ApplyRect send the layout message even if the size turns out the same.
void FrameInvalidateLayout(FrameId frameId) {
    CFrame* f = Checked(frameId);
    FrameSetState(f, FRAME_STATE_LAYOUT_PENDING, 0, 0);
    FrameQueueLayout(f);
}

// Passes a change of natural size upwards: ancestors that depend on it come first, then the
// frame's own notification. The root is never invalidated this way.
void FrameInvalidateSizeFrame(CFrame* f) {
    CFrame* parent = f->rel.m_parent;
    if (!parent)
        return;
    FrameId id = f->msg.m_frameId;
    const u32 stamp = FrameG().releases;
    if (f->style & FRAME_STYLE_PARENT_SIZE)
        FrameInvalidateSizeFrame(parent);
    if (f->style & FRAME_STYLE_PARENT_LAYOUT) {
        FrameSetState(parent, FRAME_STATE_LAYOUT_PENDING, 0, 0);
        FrameQueueLayout(parent);
    }
    FrameMsgNotify(f, FRAME_NOTIFY_SIZE, 0, 0);
    if (!FrameStillValid(id, stamp))
        return;
    FrameRect r = PlacementRect(f->rect.m_placement, ClientSize(parent));
    ASSERTMSG(FrameRectIsValid(r), "MathRectIsValid(rect)");
    FrameVec2 ctl{0, 0};
    FrameFormGetControlSize(f, FrameVec2{0, 0}, &ctl);
    // Only a frame with an axis that neither placement nor form fixes gets its size from
    // measuring, so only that one needs a new placement. One placed at 100 by 20 stays out of the
    // queue.
    if ((r.x1 - r.x0 == 0 && ctl.x == 0) || (r.y1 - r.y0 == 0 && ctl.y == 0))
        FrameQueueLayout(f);
}

void FrameInvalidateSize(FrameId frameId) {
    FrameInvalidateSizeFrame(Checked(frameId));
}

void FrameSetScrollOffset(FrameId frameId, FrameVec2 offset) {
    CFrame* f = Checked(frameId);
    i32 x = (i32)std::lround(offset.x), y = (i32)std::lround(offset.y);
    bool first = !FrameTestState(f, FRAME_STATE_SCROLLED);
    if (!first && f->rect.m_scroll[0] == x && f->rect.m_scroll[1] == y)
        return;
    f->rect.m_scroll[0] = x;
    f->rect.m_scroll[1] = y;
    // Scrolling changes how ApplyRect computes the visible area, so the first call, even with a
    // zero offset, places the frame itself again. Later offsets only move the children.
    if (first) {
        FrameSetState(f, FRAME_STATE_SCROLLED, 0, 0);
        FrameQueueLayout(f);
    }
    QueueChildren(f);
}

// ---- Measuring -------------------------------------------------------------------------------

FrameVec2 FrameMeasureFrame(CFrame* f, FrameVec2 maxSize) {
    FrameId id = f->msg.m_frameId;
    const u32 stamp = FrameG().releases;
    i32 minW, minH;
    MinSizeOf(f, &minW, &minH);
    float mx = maxSize.x <= 0 ? MEASURE_UNLIMITED : std::max(maxSize.x, (float)minW);
    float my = maxSize.y <= 0 ? MEASURE_UNLIMITED : std::max(maxSize.y, (float)minH);
    float border[4] = {0, 0, 0, 0};
    FrameMsgSend(f, FRAME_MSG_CLIENT_BORDER, 0, (uintptr_t)border);
    if (!FrameStillValid(id, stamp))
        return FrameVec2{0, 0};
    // Content is measured inside the border, which is added back at the end: a limit of 200 with
    // borders of 5 offers 190, and an answer of 100 returns 110.
    float lx = std::max(mx - border[0] - border[2], 0.0f);
    float ly = std::max(my - border[1] - border[3], 0.0f);
    float answer[2] = {0, 0};
    FrameMsgMeasure msg{lx, ly, answer};
    FrameMsgSend(f, FRAME_MSG_MEASURE, (uintptr_t)&msg, 0);
    if (!FrameStillValid(id, stamp))
        return FrameVec2{0, 0};
    if (answer[0] == 0 || answer[1] == 0) {
        FrameVec2 form = FrameFormGetSize(f);
        if (answer[0] == 0)
            answer[0] = std::min(form.x, lx);
        if (answer[1] == 0)
            answer[1] = std::min(form.y, ly);
    }
    if (answer[0] == 0 || answer[1] == 0) {
        FrameVec2 items = FrameLayoutItemsMeasure(f, FrameVec2{lx, ly});
        if (!FrameStillValid(id, stamp))
            return FrameVec2{0, 0};
        if (answer[0] == 0)
            answer[0] = items.x;
        if (answer[1] == 0)
            answer[1] = items.y;
    }
    return FrameVec2{answer[0] + border[0] + border[2], answer[1] + border[1] + border[3]};
}

FrameVec2 FrameMeasure(FrameId frameId, FrameVec2 maxSize) {
    return FrameMeasureFrame(Checked(frameId), maxSize);
}

// Zero limits mean unlimited, so this is the size the frame takes when nothing confines it.
FrameVec2 FrameGetDesiredSize(FrameId frameId) {
    return FrameMeasure(frameId, FrameVec2{0, 0});
}

// ---- Queries ---------------------------------------------------------------------------------

FrameVec2 FrameOriginInParent(const CFrame* f) {
    const CFrame* parent = f->rel.m_parent;
    if (!parent)
        return FrameVec2{0, 0};
    return FrameVec2{f->rect.m_frame.x0 - parent->rect.m_client.x0, f->rect.m_frame.y0 - parent->rect.m_client.y0};
}

FrameVec2 FrameOriginFromTopLeft(const CFrame* f) {
    const CFrame* parent = f->rel.m_parent;
    if (!parent)
        return FrameVec2{0, 0};
    // Measured down from the parent's top edge: a client top of 100 and a frame top of 90 give 10.
    return FrameVec2{f->rect.m_frame.x0 - parent->rect.m_client.x0, parent->rect.m_client.y1 - f->rect.m_frame.y1};
}

// Id 0 selects the root, and each output pointer may be null. Position and size are those of the
// last layout, so a placement set since then does not show yet.
void FrameGetMetrics(FrameId frameId, FrameVec2* position, FrameVec2* size, FrameVec2* parentSize,
                     u32* anchorFlags) {
    CFrame* f = frameId ? FrameFromId(frameId) : FrameGetRoot();
    if (position)
        *position = FrameOriginInParent(f);
    if (size)
        *size = FrameVec2{f->rect.m_frame.x1 - f->rect.m_frame.x0, f->rect.m_frame.y1 - f->rect.m_frame.y0};
    if (parentSize)
        *parentSize = ClientSize(f->rel.m_parent);
    if (anchorFlags)
        *anchorFlags = f->rect.m_placement.anchorFlags;
}

FrameRect FrameGetClientBorder(FrameId frameId) {
    float border[4] = {0, 0, 0, 0};
    FrameMsgSend(Checked(frameId), FRAME_MSG_CLIENT_BORDER, 0, (uintptr_t)border);
    // The fields hold border widths for left, bottom, right and top, not the corners of a
    // rectangle.
    return FrameRect{border[0], border[1], border[2], border[3]};
}

FrameRect FrameGetVisibleRect(FrameId frameId) {
    return Checked(frameId)->rect.m_visible;
}

FrameRect FrameGetRect(FrameId frameId) {
    return Checked(frameId)->rect.m_frame;
}

FrameRect FrameGetClientRect(FrameId frameId) {
    return Checked(frameId)->rect.m_client;
}

FrameVec2 FrameGetRootSize() {
    return FrameVec2{FrameG().rootWidth, FrameG().rootHeight};
}

FrameVec2 FrameMapPoint(FrameId srcFrameId, FrameVec2 point, FrameId dstFrameId) {
    // Mapping a frame to itself counts as a caller's error: past the assertion the result is zero,
    // not the given point.
    if (srcFrameId == dstFrameId) {
        ASSERTMSG(srcFrameId != dstFrameId, "srcFrameId != dstFrameId");
        return FrameVec2{0, 0};
    }
    CFrame* src = srcFrameId ? FrameFromId(srcFrameId) : FrameGetRoot();
    CFrame* dst = dstFrameId ? FrameFromId(dstFrameId) : FrameGetRoot();
    // Goes through root coordinates: x = 5 in a client area starting at 100 is 65 in one starting
    // at 40.
    return FrameVec2{point.x + src->rect.m_client.x0 - dst->rect.m_client.x0,
                     point.y + src->rect.m_client.y0 - dst->rect.m_client.y0};
}

// Maps -1 to 1 onto the client area, relative to its low corner: x = 0 in a width of 200 gives
// 100.
FrameVec2 FrameMapFromNormalized(FrameId frameId, FrameVec2 point) {
    CFrame* f = Checked(frameId);
    FrameVec2 c = ClientSize(f);
    return FrameVec2{(point.x + 1) / 2 * c.x, (point.y + 1) / 2 * c.y};
}

FrameVec2 FrameMapToClient(const CFrame* f, FrameVec2 point) {
    return FrameVec2{point.x - f->rect.m_client.x0, point.y - f->rect.m_client.y0};
}

FrameVec2 FrameMapFromClient(const CFrame* f, FrameVec2 point) {
    return FrameVec2{point.x + f->rect.m_client.x0, point.y + f->rect.m_client.y0};
}

// Takes a point relative to the client area, as FrameMapToClient returns it. Width and height are
// divisors, so neither may be zero.
FrameVec2 FrameMapToNormalized(const CFrame* f, FrameVec2 point) {
    const FrameRect& c = f->rect.m_client;
    ASSERTMSG(FrameRectIsValid(c), "MathRectIsValid(rect)");
    return FrameVec2{point.x / (c.x1 - c.x0) * 2 - 1, point.y / (c.y1 - c.y0) * 2 - 1};
}

u32 FrameHitTest(FrameId frameId, FrameVec2 pt) {
    CFrame* f = Checked(frameId);
    FrameRect area = FrameSnapRectToPixel(ClipArea(f));
    // The high edges are excluded, so a point on the border between two adjoining areas belongs to
    // one of them only.
    if (pt.x < area.x0 || pt.x >= area.x1 || pt.y < area.y0 || pt.y >= area.y1)
        return 0;
    const FrameRect& r = f->rect.m_frame;
    // The rectangle supplies the default answer, which the handlers can overwrite through the
    // pointer. The client-area question follows only while the answer is still 1 and the frame
    // still exists.
    u32 result = (pt.x >= r.x0 && pt.x < r.x1 && pt.y >= r.y0 && pt.y < r.y1) ? 1 : 0;
    FrameMsgHitTest frameMsg{pt.x - r.x0, pt.y - r.y0, r.x1 - r.x0, r.y1 - r.y0, &result};
    FrameMsgSend(f, FRAME_MSG_HIT_TEST_FRAME, (uintptr_t)&frameMsg, 0);
    if (result == 1 && FrameIsValid(frameId)) {
        const FrameRect& c = f->rect.m_client;
        FrameMsgHitTest clientMsg{pt.x - c.x0, pt.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &result};
        FrameMsgSend(f, FRAME_MSG_HIT_TEST, (uintptr_t)&clientMsg, 0);
    }
    return result;
}

// ---- Pixels ----------------------------------------------------------------------------------

float FrameGetPixelSize() {
    return FrameG().pixelSize;
}

// Rounds up with a slack of a hundredth of a pixel, so float noise does not cost a whole one: at
// pixel size 1, 5.005 stays 5 and 5.2 becomes 6.
float FrameSnapToPixel(float x) {
    float p = FrameG().pixelSize;
    return std::ceil(x / p - 0.01f) * p;
}

FrameVec2 FrameSnapPointToPixel(FrameVec2 point) {
    float p = FrameG().pixelSize;
    return FrameVec2{std::round(point.x / p) * p, std::round(point.y / p) * p};
}

// Grows the rectangle outwards to whole pixels, with the same slack on each edge: at pixel size 1,
// 9.5 to 20.5 becomes 9 to 21, while 9.995 to 20.005 becomes 10 to 20.
FrameRect FrameSnapRectToPixel(const FrameRect& rect) {
    float p = FrameG().pixelSize;
    if (p == 1.0f)  // the common case: v / 1 is v
        return FrameRect{std::floor(rect.x0 + 0.01f), std::floor(rect.y0 + 0.01f), std::ceil(rect.x1 - 0.01f),
                         std::ceil(rect.y1 - 0.01f)};
    return FrameRect{std::floor(rect.x0 / p + 0.01f) * p, std::floor(rect.y0 / p + 0.01f) * p,
                     std::ceil(rect.x1 / p - 0.01f) * p, std::ceil(rect.y1 / p - 0.01f) * p};
}

/*
 * Turns a range, a page and a position into arrows, a track and a thumb, and turns presses, drags,
 * held buttons and keys into reports to the parent. OnMessage updates the one Scroll state;
 * painting, hit testing and dragging each call Measure afresh, so no stored geometry can go stale.
 * User input leaves through Notify or Propose and moves the position only when the parent answers
 * with CTL_SCROLL_MSG_SET_POS. A report runs the parent's code, which may end the frame, so the
 * mouse and timer handlers check FrameIsValid before going on.
 */
#include "Engine/Controls/CtlScroll.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

namespace {

constexpr u32 LAYER_TRACK = 0x10;  // layer 4: arrows and track
constexpr u32 LAYER_THUMB = 0x20;  // layer 5: the thumb
constexpr float DEFAULT_THICKNESS = 12;
constexpr float MIN_THUMB = 32;
// Seconds until a held press repeats, then seconds between repeats; the longer first wait lets a
// short click count once.
constexpr float FIRST_REPEAT = 0.5f;
constexpr float REPEAT = 0.1f;
// Ease has this length built in as its factor 4 (1 / 0.25), so the two must change together.
constexpr float SMOOTH_SECONDS = 0.25f;
constexpr u32 REPEAT_TIMER = 0;

// The values index the colour table in PaintFill, and OnMessage tests them as one unbroken run.
enum : u32 {
    PAINT_ARROW_FORWARD = 1,
    PAINT_ARROW_BACK = 2,
    PAINT_TRACK = 3,
    PAINT_THUMB = 4,
};

struct Smooth {
    i32 distance;
    float elapsed;
};

struct Scroll {
    // The part first hit by the press, kept until release. While it is the thumb, Measure places
    // the thumb by the pointer and not by pos.
    u32 part = CTL_SCROLL_PART_NONE;
    FrameId frameId = 0;
    float width = 0, height = 0;
    // Along the axis; kept for the repeat timer, which brings no coordinate of its own.
    float pointer = 0;
    u32 page = 0;
    i32 pos = 0;
    i32 min = 0, max = 0;
    u32 axis = 1;  // 0 horizontal, 1 vertical
    // Owned; null when no smooth scroll runs.
    Smooth* smooth = nullptr;
    // Distance from the thumb's back end to the point where it was pressed, so that the thumb does
    // not jump under the pointer.
    float grab = 0;

    bool Vertical() const { return axis == 1; }
    bool Reversed() const { return FrameTestStyles(frameId, CTL_SCROLL_STYLE_REVERSED) != 0; }
    float Length() const { return Vertical() ? height : width; }
    float Thickness() const { return Vertical() ? width : height; }
    // q lies forward of p: downwards on a vertical bar, rightwards on a horizontal one.
    bool Forward(float q, float p) const { return Vertical() ? q < p : q > p; }
    // p moved forward by d.
    float Ahead(float p, float d) const { return Vertical() ? p - d : p + d; }
};

// The geometry along the axis, from the bar's size, range, page and position.
struct Geometry {
    float arrow;
    float forwardEdge;  // the forward arrow's inner edge
    float backEdge;     // the back arrow's inner edge
    float thumb;        // the thumb's length
    double scale;       // units per position
    float thumbBack;    // the thumb's back end
    float thumbForward;
};

// The span of positions, max - min + 1, in 64 bits.
i64 Span(const Scroll* s) {
    return (i64)s->max - (i64)s->min + 1;
}

// Whether the page is smaller than the span, the two compared as unsigned.
bool PageFits(const Scroll* s) {
    return (u64)s->page < (u64)Span(s);
}

// The last position is the one whose page ends at max: with 0 to 99 and a page of 20 it is 99 - 20
// + 1 = 80, so 95 gives 80. A page that covers the span leaves only min. The 64-bit argument lets
// callers pass sums that would overflow an i32.
i32 Clamp(const Scroll* s, i64 pos) {
    if (!PageFits(s))
        return s->min;
    const i64 last = (i64)s->max - (i64)s->page + 1;
    return (i32)std::clamp(pos, (i64)s->min, last);
}

// The bar has no case for this message, so the zeros stand unless another procedure answers, and
// an arrow is then as long as the bar is thick. The limit of half the length keeps the two arrows
// from overlapping on a short bar.
float ArrowLength(const Scroll* s) {
    float answer[2] = {0, 0};
    FrameSendMessage(s->frameId, CTL_SCROLL_MSG_GET_ARROW_SIZE, 0, reinterpret_cast<uintptr_t>(answer));
    const float arrow = answer[1] > 0 ? answer[1] : s->Thickness();
    return std::min(s->Length() / 2, arrow);
}

// For a vertical bar 224 long with arrows of 12, positions 0 to 99 and a page of 20, the track is
// 200, the thumb 200 * 20 / 100 = 40 and the scale (200 - 40) / (100 - 20) = 2. The y axis grows
// upwards, so the back edge is 224 - 12 = 212, and at position 10 the thumb runs from 212 - 20 =
// 192 down to 152.
Geometry Measure(const Scroll* s) {
    Geometry g{};
    g.arrow = ArrowLength(s);
    g.forwardEdge = s->Vertical() ? g.arrow : s->width - g.arrow;
    g.backEdge = s->Vertical() ? s->height - g.forwardEdge : s->width - g.forwardEdge;
    const float track = std::max(s->Length() - 2 * g.arrow, 0.0f);
    if (PageFits(s)) {
        const double span = (double)Span(s);
        g.thumb = (float)(track * (double)s->page / span);
        // Keeps the thumb large enough to grab, but on a short track leaves it half the track to
        // travel. The scale must come after this, since it depends on the final length.
        if (g.thumb < MIN_THUMB)
            g.thumb = std::min(track / 2, MIN_THUMB);
        g.scale = (track - g.thumb) / (span - (double)s->page);
    } else {
        g.thumb = track;
        g.scale = 0;
    }
    // A held thumb follows the pointer, whatever position the parent has set, and stays between
    // the arrows.
    if (s->part == CTL_SCROLL_PART_THUMB) {
        const float back = s->Vertical() ? s->pointer + s->grab : s->pointer - s->grab;
        const float limit = s->Ahead(g.forwardEdge, -g.thumb);  // one thumb back from the forward edge
        // Which edge is the larger coordinate depends on the axis, and std::clamp needs its lower
        // bound first.
        const float lo = std::min(g.backEdge, limit), hi = std::max(g.backEdge, limit);
        g.thumbBack = std::clamp(back, lo, hi);
    } else {
        // Steps away from the back edge; on a reversed bar the last position lies there, so they
        // count down from it.
        const i64 steps = s->Reversed() ? (i64)s->max - s->page + 1 - s->pos : (i64)s->pos - s->min;
        g.thumbBack = s->Ahead(g.backEdge, (float)(g.scale * (double)steps));
    }
    g.thumbForward = s->Ahead(g.thumbBack, g.thumb);
    return g;
}

// A rectangle across the bar between two coordinates along it.
FrameRect Segment(const Scroll* s, float a, float b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    return s->Vertical() ? FrameRect{0, lo, s->width, hi} : FrameRect{lo, 0, hi, s->height};
}

// Tests from the outside in, so that each test can rely on the earlier ones. A hit on the thumb
// records the grab unless keepGrab is set, as it is for the repeat timer, which only asks what
// lies under the pointer.
u32 HitTest(Scroll* s, float c, bool keepGrab) {
    if (c < 0 || c > s->Length())
        return CTL_SCROLL_PART_NONE;
    const Geometry g = Measure(s);
    if (!s->Forward(c, g.backEdge) && c != g.backEdge)
        return CTL_SCROLL_PART_ARROW_BACK;
    if (s->Forward(c, g.forwardEdge))
        return CTL_SCROLL_PART_ARROW_FORWARD;
    if (FrameTestStyles(s->frameId, CTL_SCROLL_STYLE_ARROWS_ONLY))
        return CTL_SCROLL_PART_NONE;
    if (s->Forward(g.thumbBack, c))
        return CTL_SCROLL_PART_PAGE_BACK;
    if (s->Forward(c, g.thumbForward))
        return CTL_SCROLL_PART_PAGE_FORWARD;
    if (!keepGrab)
        s->grab = s->Vertical() ? g.thumbBack - c : c - g.thumbBack;
    return CTL_SCROLL_PART_THUMB;
}

// Takes parts up to page back; the thumb would index past the table. Parts are places on the bar
// while reports speak of positions, so on a reversed bar the forward arrow reports a line back.
u32 NotifyOf(const Scroll* s, u32 part) {
    static const u32 ids[] = {0, CTL_SCROLL_NOTIFY_LINE_FORWARD, CTL_SCROLL_NOTIFY_LINE_BACK,
                              CTL_SCROLL_NOTIFY_PAGE_FORWARD, CTL_SCROLL_NOTIFY_PAGE_BACK};
    u32 id = ids[part];
    if (s->Reversed())
        id ^= 1;  // 6 <-> 7, 8 <-> 9
    return id;
}

void Notify(const Scroll* s, u32 id, uintptr_t data = 0) {
    FrameNotifyParent(s->frameId, id, data, 0);
}

// The position travels as its 32-bit pattern: -1 arrives as 0xffffffff and the receiver casts it
// back to i32.
void Propose(const Scroll* s, i64 pos) {
    Notify(s, CTL_SCROLL_NOTIFY_POS, (uintptr_t)(u32)Clamp(s, pos));
}

// The position under a pointer coordinate while the thumb is held.
i32 PositionAt(const Scroll* s, const Geometry& g, float c) {
    i64 k = 0;
    // A thumb without travel has scale 0; k then stays 0, which avoids a division by zero.
    if (g.scale != 0) {
        const float along = s->Vertical() ? g.backEdge - c : c - g.backEdge;
        // With the back edge at 212, a scale of 2 and a grab of 5, a pointer at 187 gives (25 - 5)
        // / 2 = 10.
        k = (i64)std::lround((along - s->grab) / g.scale);
    }
    return Clamp(s, s->Reversed() ? (i64)s->max - s->page + 1 - k : (i64)s->min + k);
}

void Redraw(const Scroll* s, u32 layers) {
    FrameInvalidateLayers(s->frameId, layers);
}

// Starts fast and slows to a stop: 0 gives 0, 0.125 gives 0.75 and 0.25 gives 1. It falls again
// past 0.25, so the time must be capped first.
float Ease(float t) {
    const float u = 1 - 4 * t;
    return 1 - u * u;
}

void EndSmooth(Scroll* s) {
    MemFree(s->smooth);
    s->smooth = nullptr;
    FrameUnregisterBroadcast(s->frameId, FRAME_MSG_UPDATE);
}

// Each step is the change of the rounded eased distance, so that the steps add up to it.
void SmoothStep(Scroll* s, float seconds) {
    if (!s->smooth) {
        FrameUnregisterBroadcast(s->frameId, FRAME_MSG_UPDATE);
        return;
    }
    Smooth& m = *s->smooth;
    const float t = m.elapsed;
    // A negative, infinite or NaN time counts as 0, and the cap makes the last step land on the
    // full distance.
    const float next = std::min(t + (std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f), SMOOTH_SECONDS);
    // For a distance of 10 and updates at 0.125 and 0.25 seconds, the steps are 8 (7.5 rounded)
    // and 10 - 8 = 2.
    const i64 step = std::llround((double)Ease(next) * m.distance) - std::llround((double)Ease(t) * m.distance);
    m.elapsed = next;
    // Ended before the report, because the parent may start a new scroll from within it, which
    // must survive. m dangles from here on.
    if (next >= SMOOTH_SECONDS)
        EndSmooth(s);
    // Counts from the present pos, so the scroll advances only as far as the parent accepts the
    // proposals.
    Propose(s, (i64)s->pos + step);
}

// Proposes the smallest move that shows the range, whose max counts here as one past its end. A
// range already in view, or sticking out on both sides, changes nothing. With a page of 20 at
// position 50, 10 to 15 gives 10, 80 to 90 gives 90 - 20 = 70, and 30 to 65, too long to fit,
// gives 65 - 20 = 45.
void ShowRange(Scroll* s, const CtlScrollRange& range) {
    const bool before = range.min < s->pos;
    const bool beyond = (i64)s->pos + s->page < (i64)range.max;
    if (before == beyond)
        return;
    i64 pos = range.min;
    if (before != ((i64)s->page >= (i64)range.max - range.min))
        pos = (i64)range.max - s->page;
    Propose(s, pos);
}

bool ValidRange(const CtlScrollRange* range) {
    if (range && range->max >= range->min)
        return true;
    LOG_AT(1, "Scroll bar: a range whose maximum lies below its minimum is ignored");
    return false;
}

void PaintFill(const FrameMsgHeader& hdr, const FramePaintMsg& paint) {
    static const u32 colors[] = {0, 0xff606060, 0xff606060, 0xffc8c8c8, 0xff808080};
    HGrMaterial material = GrMaterialCreateSolidColorEx(colors[paint.kind], 0x3E0, 0);
    FrameAddMaterial(hdr.frameId, paint.rect, material, {0, 0}, {1, 1}, paint.value, paint.data);
    HandleClose(material);
}

// Stores the size first, because Measure works from it.
void Paint(const FrameMsgHeader& hdr, Scroll* s, const FramePaintedMsg& paint) {
    s->width = paint.width;
    s->height = paint.height;
    const Geometry g = Measure(s);
    const bool arrowsOnly = FrameTestStyles(hdr.frameId, CTL_SCROLL_STYLE_ARROWS_ONLY) != 0;
    auto request = [&](u32 kind, const FrameRect& r, u32 layer) {
        // Empty pieces are dropped, and the frame is tested each time because an earlier request
        // may have ended it.
        if (r.x1 > r.x0 && r.y1 > r.y0 && FrameIsValid(hdr.frameId))
            FramePaintRect(hdr.frameId, kind, 0, r, layer, nullptr);
    };
    if ((paint.layerMask & LAYER_THUMB) && !arrowsOnly)
        request(PAINT_THUMB, Segment(s, g.thumbBack, g.thumbForward), 5);
    if (paint.layerMask & LAYER_TRACK) {
        if (!arrowsOnly)
            request(PAINT_TRACK, Segment(s, g.backEdge, g.forwardEdge), 4);
        request(PAINT_ARROW_BACK, Segment(s, g.backEdge, s->Vertical() ? s->height : 0), 4);
        request(PAINT_ARROW_FORWARD, Segment(s, g.forwardEdge, s->Vertical() ? 0 : s->width), 4);
    }
}

float Along(const Scroll* s, const FrameMouseMsg& m) {
    return s->Vertical() ? m.y : m.x;
}

template <class T>
T* Out(uintptr_t lparam, const char* what) {
    ASSERTMSG(lparam, what);
    return reinterpret_cast<T*>(lparam);
}

}  // namespace

namespace {

CtlAnswer OnMessage(const FrameMsgHeader& hdr, Scroll* s, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = reinterpret_cast<const FramePaintMsg*>(wparam);
        if (paint->kind >= PAINT_ARROW_FORWARD && paint->kind <= PAINT_THUMB) {
            PaintFill(hdr, *paint);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINTED:
        Paint(hdr, s, *reinterpret_cast<const FramePaintedMsg*>(wparam));
        return 0;
    case FRAME_MSG_MEASURE: {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        float answer[2] = {0, 0};
        FrameSendMessage(hdr.frameId, CTL_SCROLL_MSG_GET_ARROW_SIZE, 0, reinterpret_cast<uintptr_t>(answer));
        const float thickness = answer[0] > 0 ? answer[0] : DEFAULT_THICKNESS;
        float along = 2 * (answer[1] > 0 ? answer[1] : thickness);
        // A bar with a track takes all the length offered, but at least its two arrows; arrows
        // alone take 24 with the default thickness.
        if (!FrameTestStyles(hdr.frameId, CTL_SCROLL_STYLE_ARROWS_ONLY))
            along = std::max(along, s->Vertical() ? m->maxHeight : m->maxWidth);
        m->answer[0] = s->Vertical() ? thickness : along;
        m->answer[1] = s->Vertical() ? along : thickness;
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* m = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (m->button == 0 && m->buttonState == 1) {
            // A press takes over from a smooth scroll, which would otherwise keep moving the
            // position under the user's hand.
            if (s->smooth)
                EndSmooth(s);
            s->pointer = Along(s, *m);
            s->part = HitTest(s, s->pointer, false);
            Redraw(s, LAYER_TRACK | LAYER_THUMB);
            // Relies on the arrow and page parts being neighbours, 1 to 4. A press on the thumb
            // reports nothing until it moves.
            if (s->part >= CTL_SCROLL_PART_ARROW_FORWARD && s->part <= CTL_SCROLL_PART_PAGE_BACK) {
                Notify(s, NotifyOf(s, s->part));
                if (FrameIsValid(hdr.frameId))
                    FrameSetTimer(hdr.frameId, REPEAT_TIMER, FIRST_REPEAT);
            }
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
        break;
    }
    case FRAME_MSG_TIMER: {
        if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId != REPEAT_TIMER)
            break;
        const u32 part = s->part;
        // Repeats only while the pointer is over the part first pressed, so paging stops when the
        // thumb reaches the pointer. The timer is set again either way, so the repeat resumes if
        // the pointer comes back.
        if (part >= CTL_SCROLL_PART_ARROW_FORWARD && part <= CTL_SCROLL_PART_PAGE_BACK &&
            HitTest(s, s->pointer, true) == part) {
            Notify(s, NotifyOf(s, part));
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
        FrameSetTimer(hdr.frameId, REPEAT_TIMER, REPEAT);
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* m = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (!(m->buttonState & 1))
            break;
        const float previous = s->pointer;
        s->pointer = Along(s, *m);
        if (s->part == CTL_SCROLL_PART_THUMB) {
            // One measurement serves both coordinates, since PositionAt uses only the back edge
            // and the scale. Comparing with the previous pointer, not with pos, spares the parent
            // a repeat of a proposal it did not follow.
            const Geometry g = Measure(s);
            const i32 before = PositionAt(s, g, previous), after = PositionAt(s, g, s->pointer);
            Redraw(s, LAYER_THUMB);
            if (before != after)
                Notify(s, CTL_SCROLL_NOTIFY_POS, (uintptr_t)(u32)after);
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (reinterpret_cast<const FrameMouseMsg*>(wparam)->button == 0) {
            // The thumb is placed by pos again, so a drag that the parent did not follow springs
            // back.
            s->part = CTL_SCROLL_PART_NONE;
            Redraw(s, LAYER_TRACK | LAYER_THUMB);
            FrameKillTimer(hdr.frameId, REPEAT_TIMER);
        }
        break;
    case FRAME_MSG_KEY_DOWN: {
        // The keys of both axes work on either bar, and report without holding a part or starting
        // the timer.
        u32 part = 0;
        switch (reinterpret_cast<const FrameKeyMsg*>(wparam)->key) {
        case KEY_PAGE_DOWN: part = CTL_SCROLL_PART_PAGE_FORWARD; break;
        case KEY_PAGE_UP: part = CTL_SCROLL_PART_PAGE_BACK; break;
        case KEY_DOWN:
        case KEY_RIGHT: part = CTL_SCROLL_PART_ARROW_FORWARD; break;
        case KEY_UP:
        case KEY_LEFT: part = CTL_SCROLL_PART_ARROW_BACK; break;
        default: break;
        }
        if (!part)
            break;
        Notify(s, NotifyOf(s, part));
        return 0;
    }
    case FRAME_MSG_UPDATE:
        SmoothStep(s, reinterpret_cast<const float*>(wparam)[0]);
        return 0;
    case CTL_SCROLL_MSG_GET_PART:
        *Out<u32>(lparam, "element") = s->part;
        return 0;
    case CTL_SCROLL_MSG_GET_PAGE:
        *Out<u32>(lparam, "size") = s->page;
        return 0;
    case CTL_SCROLL_MSG_GET_POS:
        *Out<i32>(lparam, "pos") = s->pos;
        return 0;
    case CTL_SCROLL_MSG_GET_RANGE:
        *Out<CtlScrollRange>(lparam, "range") = CtlScrollRange{s->min, s->max};
        return 0;
    case CTL_SCROLL_MSG_SMOOTH_SCROLL:
        // A scroll already running is replaced: its remaining distance is dropped and the time
        // starts again at 0.
        if (!s->smooth)
            s->smooth = static_cast<Smooth*>(MemAlloc(sizeof(Smooth), 0, __FILE__, __LINE__));
        *s->smooth = Smooth{(i32)wparam, 0};
        FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
        return 0;
    case CTL_SCROLL_MSG_SHOW_RANGE: {
        const auto* range = reinterpret_cast<const CtlScrollRange*>(wparam);
        if (ValidRange(range))
            ShowRange(s, *range);
        return 0;
    }
    case CTL_SCROLL_MSG_SET_PAGE:
        s->page = std::max((u32)wparam, 1u);
        // A larger page lowers the last position, so pos may have to come down with it.
        s->pos = Clamp(s, s->pos);
        Redraw(s, LAYER_THUMB);
        return 0;
    case CTL_SCROLL_MSG_SET_POS:
        // Sends no report, so a parent that sets the position from within one does not set off
        // another.
        s->pos = Clamp(s, (i32)wparam);
        Redraw(s, LAYER_THUMB);
        return 0;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const auto* range = reinterpret_cast<const CtlScrollRange*>(wparam);
        if (!ValidRange(range))
            return 0;
        s->min = range->min;
        s->max = range->max;
        s->pos = Clamp(s, s->pos);
        Redraw(s, LAYER_THUMB);
        return 0;
    }
    default:
        break;
    }
    return CTL_PASS;
}

// The bar's object, bound to its frame by the template.
class CtlScroll final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        m_bar.frameId = m_frameId;
        // Fixed here for the bar's life, while the other styles are read at each use.
        m_bar.axis = FrameTestStyles(m_frameId, CTL_SCROLL_STYLE_HORIZONTAL) ? 0 : 1;
    }
    void OnDestroy() { MemFree(m_bar.smooth); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, &m_bar, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, &m_bar, wparam, lparam);
    }

private:
    Scroll m_bar;
};

}  // namespace

i32 CtlScrollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlScroll>(hdr, wparam, lparam);
}

void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_RANGE, 0, reinterpret_cast<uintptr_t>(range));
}

bool CtlScrollIsNeeded(FrameId frameId) {
    CtlScrollRange range{0, 0};
    CtlScrollGetRange(frameId, &range);
    u32 page = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_PAGE, 0, reinterpret_cast<uintptr_t>(&page));
    // The test of PageFits made from outside: 0 to 99 needs a bar for a page of 99 but not for one
    // of 100.
    return (u64)page < (u64)((i64)range.max - range.min + 1);
}

/*
 * Runs a slider whose state is a fraction of its range, from which the whole value is derived by
 * rounding. A press on the thumb drags it; a press elsewhere makes it walk towards the pointer one
 * value at a time, driven by a timer. Dragging, walking, keys and CTL_SLIDER_MSG_SET_VALUE go
 * through SetFraction, which clamps, moves the thumb and, if asked, tells the parent when the
 * whole value changes. The thumb is a model painted at the zero end and shifted by its transform,
 * so a move needs no repaint while the model exists.
 */
#include "Engine/Controls/CtlSlider.h"

#include <algorithm>
#include <cmath>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 LAYER_TRACK = 0x10;  // layer 4
constexpr u32 LAYER_THUMB = 0x20;  // layer 5
constexpr u32 WALK_TIMER = 0;
constexpr float FIRST_STEP = 0.25f;
constexpr u32 FLAG_DRAGGING = 0x1;

class CtlSlider final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        // Without a range both ends stay 0 and the slider is Empty until one is set.
        if (createParam) {
            const auto* range = reinterpret_cast<const CtlSliderRange*>(createParam);
            m_min = range->min;
            m_max = range->max;
        }
    }
    void OnDestroy() { HandleCloseSafe(m_thumb); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    bool Vertical() const { return FrameTestStyles(m_frameId, CTL_SLIDER_STYLE_VERTICAL) != 0; }
    // Without a range (max not above min) nothing moves: the fraction stays 0.
    bool Empty() const { return m_max <= m_min; }
    // In double, since the difference can exceed an i32.
    double Span() const { return (double)m_max - (double)m_min; }
    // Rounds to the nearest value: with 10 to 20, a fraction of 0.34 gives floor(3.4 + 0.5) = 3
    // and so 13, while 0.36 gives 14.
    i32 ValueOf(float fraction) const {
        if (Empty())
            return m_min;
        const double steps = std::floor((double)fraction * Span() + 0.5);
        return (i32)std::min((double)m_max, (double)m_min + steps);
    }
    i32 Value() const { return ValueOf(m_fraction); }
    float Track() const { return Vertical() ? m_trackY : m_trackX; }
    float ThumbLength() const { return Vertical() ? m_thumbH : m_thumbW; }
    float Along(const FrameMouseMsg& m) const { return Vertical() ? m.y : m.x; }
    // The coordinate stands for the thumb's centre: with a track of 200 and a thumb of 8, 104
    // gives (104 - 4) / 200 = 0.5. Without a track, as before the first paint, the answer is 0.
    float FractionAt(float along) const {
        const float track = Track();
        if (!(track > 0))
            return 0;
        const float f = (along - ThumbLength() / 2) / track;
        return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    }
    // Returns whether the frame outlived the report; on false the caller has to stop.
    bool Notify(u32 id, uintptr_t data = 0) {
        FrameNotifyParent(m_frameId, id, data, 0);
        return FrameIsValid(m_frameId);
    }
    void SetFraction(float fraction, bool notify);
    void MoveThumb();
    bool Step(u32 steps);
    void Paint(const FramePaintedMsg& paint);
    CtlSliderMetrics Metrics() {
        CtlSliderMetrics m{0, 0, 0};
        FrameSendMessage(m_frameId, CTL_SLIDER_MSG_GET_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
        return m;
    }

    u32 m_flags = 0;
    // Where the thumb is held, measured from its centre.
    float m_grab = 0;
    i32 m_min = 0, m_max = 0;
    float m_fraction = 0;
    // The fraction a walk heads for; it follows the pointer while the button is held.
    float m_target = 0;
    float m_thumbW = 0, m_thumbH = 0;
    // The thumb's travel on each axis: the frame's size less the thumb's, not the length of the
    // painted track.
    float m_trackX = 0, m_trackY = 0;
    // Owned; null before the first paint or when the paint gave no model.
    HGrModel m_thumb = nullptr;
};

void CtlSlider::SetFraction(float fraction, bool notify) {
    if (Empty() || std::isnan(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == m_fraction)
        return;
    // Taken before the change, to tell whether the whole value moves: with 0 to 10, going from
    // 0.31 to 0.33 moves the fraction but reports nothing. The report comes last, since the parent
    // may end the frame in it.
    const i32 old = Value();
    m_fraction = fraction;
    MoveThumb();
    if (notify && Value() != old)
        Notify(CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(u32)Value());
}

// The thumb stands at the whole value, even while the fraction lies between two.
void CtlSlider::MoveThumb() {
    // With no model to shift, the layer is painted again, and Paint calls back here once it has
    // one.
    if (!m_thumb) {
        FrameInvalidateLayers(m_frameId, LAYER_THUMB);
        return;
    }
    // Value 13 of 10 to 20 on a track of 200 gives 3 * 200 / 10 = 60.
    const float offset = Empty() ? 0.0f : (float)(((double)Value() - m_min) * Track() / Span());
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starting from identity makes the offset count from the painted place and not add to an
    // earlier transform; the push and pop keep the caller's transform intact.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, Vertical() ? GrVec3{0, offset, 0} : GrVec3{offset, 0, 0});
    GrModelSetTransform(m_thumb, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

// Moves the fraction `steps` values towards the target; false when that brings it no closer.
bool CtlSlider::Step(u32 steps) {
    if (Empty())
        return false;
    // With 0 to 10, a fraction of 0.5 and a target of 0.72, the steps give 0.6 and 0.7; the next,
    // 0.8, would lie further off than 0.7, so the walk ends there and does not swing around the
    // target.
    const double distance = (double)m_target - m_fraction;
    const double next = m_fraction + std::copysign((double)steps / Span(), distance);
    if (!(std::fabs((double)m_target - next) < std::fabs(distance)))
        return false;
    SetFraction((float)next, true);
    return true;
}

void CtlSlider::Paint(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    // Asking for the metrics sends a message whose handler may end the frame, so nothing is stored
    // before the check.
    const CtlSliderMetrics m = Metrics();
    if (!FrameIsValid(id))
        return;
    m_thumbW = m.thumbWidth;
    m_thumbH = m.thumbHeight;
    m_trackX = std::max(paint.width - m_thumbW, 0.0f);
    m_trackY = std::max(paint.height - m_thumbH, 0.0f);
    const float cx = paint.width / 2, cy = paint.height / 2;
    const bool vertical = Vertical();
    if (paint.layerMask & LAYER_THUMB) {
        HandleCloseSafe(m_thumb);
        m_thumb = nullptr;
        // Painted at the zero end whatever the value; MoveThumb adds the offset.
        const FrameRect thumb = vertical ? FrameRect{cx - m_thumbW / 2, 0, cx + m_thumbW / 2, m_thumbH}
                                         : FrameRect{0, cy - m_thumbH / 2, m_thumbW, cy + m_thumbH / 2};
        if (thumb.x1 > thumb.x0 && thumb.y1 > thumb.y0) {
            // Held locally until the frame is known to be alive; if the paint ended it, the model
            // is closed here and never reaches the member.
            HGrModel model = nullptr;
            FramePaintRect(id, CTL_SLIDER_PAINT_THUMB, 0, thumb, 5, &model);
            if (!FrameIsValid(id)) {
                HandleCloseSafe(model);
                return;
            }
            m_thumb = model;
            if (m_thumb)
                MoveThumb();
        }
    }
    if (paint.layerMask & LAYER_TRACK) {
        const float t = m.trackThickness;
        const FrameRect track = vertical ? FrameRect{cx - t / 2, 0, cx + t / 2, paint.height}
                                         : FrameRect{0, cy - t / 2, paint.width, cy + t / 2};
        if (track.x1 > track.x0 && track.y1 > track.y0)
            FramePaintRect(id, CTL_SLIDER_PAINT_TRACK, 0, track, 4, nullptr);
    }
}

CtlAnswer CtlSlider::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // A local copy, so that the checks after a report need not read the object.
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = reinterpret_cast<const FramePaintMsg*>(wparam);
        if (paint->kind != CTL_SLIDER_PAINT_TRACK && paint->kind != CTL_SLIDER_PAINT_THUMB)
            return CTL_PASS;
        // A disabled slider shows its thumb in the track's colour.
        u32 color = 0xffc8c8c8;
        if (paint->kind == CTL_SLIDER_PAINT_THUMB && FrameIsEnabled(id))
            color = 0xff808080;
        HGrMaterial material = GrMaterialCreateSolidColorEx(color, 0x3E0, 0);
        FrameAddMaterial(id, paint->rect, material, {0, 0}, {1, 1}, paint->value, paint->data);
        HandleClose(material);
        return 0;
    }
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_MEASURE: {
        auto* measure = reinterpret_cast<FrameMsgMeasure*>(wparam);
        const CtlSliderMetrics m = Metrics();
        const float across = std::max(m.trackThickness, Vertical() ? m.thumbWidth : m.thumbHeight);
        // Asks for half the cross size per value: a range of 0 to 10 and a cross size of 16 give
        // 80.
        const float along = Empty() ? 0.0f : (float)(Span() * across / 2);
        measure->answer[0] = Vertical() ? across : along;
        measure->answer[1] = Vertical() ? along : across;
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(id);
        return CTL_PASS;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button != 0)
            return CTL_PASS;
        // Sent first, so that the parent hears of the press before any change it causes.
        if (!Notify(CTL_SLIDER_NOTIFY_PRESSED))
            return 0;
        const float along = Along(*mouse);
        const float across = Vertical() ? mouse->x : mouse->y;
        const float start = m_fraction * Track();
        const float acrossLength = Vertical() ? m_thumbW : m_thumbH;
        if (along >= start && along < start + ThumbLength() && across >= 0 && across < acrossLength) {
            // Keeps the thumb still at the press: with a track of 200, a thumb of 8 and a fraction
            // of 0.5, the centre is 104, a press at 106 gives a grab of 2, and 106 - 2 leads back
            // to 0.5.
            m_grab = along - (start + ThumbLength() / 2);
            m_flags |= FLAG_DRAGGING;
            SetFraction(FractionAt(along - m_grab), true);
        } else {
            m_target = FractionAt(along);
            // The first step is taken at once and the next waits for FIRST_STEP, so that a short
            // click moves one value.
            if (Step(1) && FrameIsValid(id))
                FrameSetTimer(id, WALK_TIMER, FIRST_STEP);
        }
        return FrameIsValid(id) ? CTL_PASS : CtlAnswer(0);
    }
    case FRAME_MSG_TIMER:
        if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId != WALK_TIMER)
            return CTL_PASS;
        // Waiting 1 / Span seconds per value makes a walk over the whole range last about a
        // second: 0.01 each for 0 to 100.
        if (Step(1) && FrameIsValid(id))
            FrameSetTimer(id, WALK_TIMER, (float)(1.0 / Span()));
        return 0;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        // Only a drag moves the thumb directly; otherwise a held button moves the target and
        // leaves the motion to the timer.
        if (m_flags & FLAG_DRAGGING)
            SetFraction(FractionAt(Along(*mouse) - m_grab), true);
        else if (mouse->buttonState & 1)
            m_target = FractionAt(Along(*mouse));
        return FrameIsValid(id) ? CTL_PASS : CtlAnswer(0);
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button != 0)
            return CTL_PASS;
        if (m_flags & FLAG_DRAGGING) {
            const float f = FractionAt(Along(*mouse) - m_grab);
            // Puts the fraction on a whole value, so 0.34 of 0 to 10 becomes 0.3. No change is
            // reported, as the release report below carries the value.
            const float snapped = Empty() ? 0.0f : (float)(((double)ValueOf(f) - m_min) / Span());
            SetFraction(snapped, false);
            m_flags &= ~FLAG_DRAGGING;
        } else {
            FrameKillTimer(id, WALK_TIMER);
        }
        if (!Notify(CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)(u32)Value()))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_KEY_DOWN: {
        float delta = 0;
        switch (reinterpret_cast<const FrameKeyMsg*>(wparam)->key) {
        case KEY_DOWN:
        case KEY_RIGHT: delta = 1; break;
        case KEY_UP:
        case KEY_LEFT: delta = -1; break;
        default: return CTL_PASS;
        }
        // One key press is one value, 0.1 for 0 to 10; an empty range has no span to divide by.
        if (!Empty())
            SetFraction((float)(m_fraction + delta / Span()), true);
        return 0;
    }
    case CTL_SLIDER_MSG_SET_RANGE: {
        ASSERTMSG(wparam, "range");
        const auto* range = reinterpret_cast<const CtlSliderRange*>(wparam);
        m_min = range->min;
        m_max = range->max;
        // Otherwise the fraction is kept and the value scales with the range: 5 of 0 to 10 becomes
        // 50 of 0 to 100, without a report. The size is invalidated too, since the measured length
        // depends on the span.
        if (Empty())
            m_fraction = 0;
        FrameInvalidateLayers(id, LAYER_THUMB);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTL_SLIDER_MSG_SET_VALUE: {
        const i32 value = (i32)wparam;
        ASSERTMSG(value >= m_min, "value >= m_range.min");
        ASSERTMSG(value <= m_max, "value <= m_range.max");
        // Set without a report, so a parent may call this while handling one.
        SetFraction(Empty() ? 0.0f : (float)(((double)value - m_min) / Span()), false);
        return 0;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        ASSERTMSG(lparam, "value");
        *reinterpret_cast<i32*>(lparam) = Value();
        return 0;
    case CTL_SLIDER_MSG_GET_METRICS: {
        auto* m = reinterpret_cast<CtlSliderMetrics*>(lparam);
        *m = CtlSliderMetrics{4.0f, 16.0f, 8.0f};
        return 0;
    }
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlSliderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlSlider>(hdr, wparam, lparam);
}

// Gives 0 when nothing answers the message.
i32 CtlSliderGetValue(FrameId frameId) {
    i32 value = 0;
    FrameSendMessage(frameId, CTL_SLIDER_MSG_GET_VALUE, 0, reinterpret_cast<uintptr_t>(&value));
    return value;
}

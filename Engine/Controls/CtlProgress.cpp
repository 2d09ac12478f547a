/*
 * Shows a current value against a maximum as a filled bar with optional text, and can advance the
 * value over time. One Progress record per frame holds the state, and both message handlers of the
 * control lead to one switch. A changed value marks layers stale through a message the frame sends
 * itself; the next paint rebuilds any automatic text and sends a draw message, so a stacked
 * procedure can step in at either point. A caption goes another way: it is stored coded, handed
 * over for decoding, and shown when the decoded text comes back as a message.
 */
#include "Engine/Controls/CtlProgress.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 LAYER_BAR = 0x10;
constexpr u32 LAYER_TEXT = 0x40;
constexpr u32 ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
constexpr u32 PAINT_KIND_FILL = 1;
constexpr u32 BAR_LAYER = 4;
constexpr u32 TEXT_ALIGN = FrameTextAlign::CENTER_H | FrameTextAlign::CENTER_V | FrameTextAlign::SINGLE_LINE;
constexpr u32 TEXT_FONT_FLAGS = 16;
constexpr float TEXT_MIN_HEIGHT = 0.85f;  // of the line height
constexpr float MEASURE_HEIGHT = 1.5f;    // of the line height

struct Progress {
    FrameId frameId = 0;
    u32 current = 0;
    u32 max = 100;
    float rate = 0;
    float fraction = 0;
    TArray<char16_t> caption{128};  // the coded caption with its NUL, empty when none
    TArray<char16_t> shown{128};    // the decoded caption or the automatic text, with its NUL
};

bool AutoText(FrameId frameId) {
    return FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) != 0;
}

// The text layer is marked only when the text is made from the values; a caption doesn't change
// with them.
void Invalidate(Progress* p) {
    FrameSendMessage(p->frameId, CTL_PROGRESS_MSG_INVALIDATE,
                     CTL_PROGRESS_PART_BAR | (AutoText(p->frameId) ? CTL_PROGRESS_PART_TEXT : 0), 0);
}

// Nothing is limited to the maximum here: the bar is capped when drawn, while the automatic text
// shows the real numbers, such as 150 / 100.
void SetValue(Progress* p, u32* field, u32 value) {
    if (*field == value)
        return;
    *field = value;
    Invalidate(p);
}

u32 Length(const char16_t* s) {
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

void SetShown(Progress* p, const char16_t* text) {
    p->shown.Clear();
    if (text)
        p->shown.Add(text, Length(text) + 1);
}

// The automatic text. A maximum of 0 has no percentage: it shows 0.
void FormatAutoText(Progress* p, u32 styles) {
    char buffer[64];
    if (styles & CTL_PROGRESS_STYLE_PERCENT) {
        // Widened to 64 bits, as the product no longer fits 32 bits from a value of 42949673 on.
        // The division rounds down: 2 of 3 shows 66%.
        const u64 percent = p->max ? (u64)p->current * 100 / p->max : 0;
        snprintf(buffer, sizeof(buffer), "%llu%%", (unsigned long long)percent);
    } else {
        snprintf(buffer, sizeof(buffer), "%u / %u", p->current, p->max);
    }
    p->shown.Clear();
    for (const char* c = buffer; *c; ++c)
        p->shown.Add((char16_t)*c);
    p->shown.Add(u'\0');
}

// Keeps the coded form, since a language change must decode it again. The decoded text arrives
// with FRAME_MSG_TEXT_DECODED, which fills the shown text and marks its layer, so a new caption
// isn't redrawn from here. Null drops both forms. Automatic text rules a caption out because Paint
// writes into the same shown array.
void SetCaption(Progress* p, const char16_t* coded) {
    ASSERTMSG(!AutoText(p->frameId), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    if (!coded) {
        if (p->caption.Count() || p->shown.Count()) {
            p->caption.Clear();
            p->shown.Clear();
            FrameInvalidateLayers(p->frameId, LAYER_TEXT);
        }
        return;
    }
    const u32 n = Length(coded);
    if (p->caption.Count() == n + 1 && memcmp(p->caption.Ptr(), coded, n * sizeof(char16_t)) == 0)
        return;
    p->caption.Clear();
    p->caption.Add(coded, n + 1);
    FrameDecodeText(p->frameId, p->caption.Ptr(), 0);
}

void DrawBar(const FrameMsgHeader& hdr, const CtlProgressBar& bar) {
    if (bar.layerMask & LAYER_BAR) {
        ASSERTMSG(FrameRectIsValid(bar.rect), "MathRectIsValid(rect)");
        // An empty range, and a value past the maximum, fill nothing and everything.
        float fraction = bar.max ? (float)bar.current / (float)bar.max : 0.0f;
        if (fraction > 1)
            fraction = 1;
        FrameRect r = bar.rect;
        // A vertical bar is painted as a horizontal one and turned back. A rectangle from 0, 0 to
        // 10, 40 becomes 0, -10 to 40, 0; a quarter of it is x 0 to 10 there, which turns back
        // into y 0 to 10 over the full width.
        const bool vertical = CtlProgressRectIsVertical(r);
        if (vertical)
            CtlProgressRectRotate(&r);
        const FrameRect filled{r.x0, r.y0, r.x0 + (r.x1 - r.x0) * fraction, r.y1};
        HGrModel model = nullptr;
        FramePaintRect(hdr.frameId, PAINT_KIND_FILL, 0, filled, BAR_LAYER, &model);
        if (model) {
            if (vertical)
                CtlProgressRotateModels(1, &model);
            HandleClose(model);
        }
        if (!FrameIsValid(hdr.frameId))
            return;
    }
    if ((bar.layerMask & LAYER_TEXT) && bar.text && !CtlProgressRectIsVertical(bar.rect)) {
        // Text is left out when the bar is too low for it: with a font height of 20, below 17.
        if (FrameGetFontHeight(hdr.frameId) * TEXT_MIN_HEIGHT <= bar.rect.y1 - bar.rect.y0)
            FrameSendTextMessage(hdr.frameId, CTL_PROGRESS_MSG_DRAW_TEXT, bar.text, 0xFFFFFFFFu, bar.rect, TEXT_ALIGN,
                                 TEXT_FONT_FLAGS, 0, nullptr, nullptr);
    }
}

void Paint(const FrameMsgHeader& hdr, Progress* p, const FramePaintedMsg& paint) {
    const u32 styles = FrameTestStyles(hdr.frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK);
    if (styles)
        FormatAutoText(p, styles);
    // The bar lies in the client area: a class above that gives the bar a client border draws
    // its frame there.
    // The shown text counts its NUL: fewer than two entries is no text. A caption of one
    // character (a bar's number 0 to 9) is shown as any other.
    CtlProgressBar bar{paint.layerMask, paint.client, p->current, p->max,
                       p->shown.Count() >= 2 ? p->shown.Ptr() : nullptr};
    // The text pointer refers to the record's own array, so a receiver must not keep it after the
    // send.
    FrameSendMessage(hdr.frameId, CTL_PROGRESS_MSG_DRAW_BAR, reinterpret_cast<uintptr_t>(&bar), 0);
}

// Unused time stays in fraction, in seconds, so slow rates still add up. At 20 per second with
// 0.12 saved, 2.4 gives 2 whole steps; they cost 0.1, and 0.02 is left.
void Run(Progress* p, float seconds) {
    if (p->rate == 0)
        return;
    if (p->current <= p->max) {
        if (std::isfinite(seconds) && seconds > 0)
            p->fraction += seconds;
        const double speed = std::fabs((double)p->rate);
        const double whole = std::floor((double)p->fraction * speed);
        if (whole < 1)
            return;
        p->fraction -= (float)(whole / speed);
        const u32 range = p->rate > 0 ? p->max - p->current : p->current;
        // Compared as doubles before the cast, so a huge step count stops at the end of the range
        // instead of overflowing.
        const u32 steps = whole >= (double)range ? range : (u32)whole;
        p->current = p->rate > 0 ? p->current + steps : p->current - steps;
        Invalidate(p);
        if (!FrameIsValid(p->frameId))
            return;
        // Reaching either end finishes the run. A run up from 0 isn't finished by its own start,
        // as it has moved at least one step by now.
        if (p->current != 0 && p->current != p->max)
            return;
    }
    // Cleared before the parent is told, so a rate the parent sets in its handler isn't
    // overwritten. A value already above the maximum gets here at once, without moving.
    p->rate = 0;
    FrameNotifyParent(p->frameId, CTL_PROGRESS_NOTIFY_DONE, 0, 0);
}

u32* Out(uintptr_t lparam, const char* what) {
    ASSERTMSG(lparam, what);
    return reinterpret_cast<u32*>(lparam);
}

}  // namespace

// Strictly higher than wide: a square counts as horizontal.
bool CtlProgressRectIsVertical(const FrameRect& rect) {
    ASSERTMSG(FrameRectIsValid(rect), "MathRectIsValid(rect)");
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

void CtlProgressRectRotate(FrameRect* rect) {
    ASSERTMSG(rect, "rect");
    ASSERTMSG(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    const FrameRect r = *rect;
    *rect = FrameRect{r.y0, -r.x1, r.y1, -r.x0};
}

// Undoes CtlProgressRectRotate: that takes x, y to y, -x, and this matrix takes it back. The push
// and pop around each model leave the caller's world transform as it was.
void CtlProgressRotateModels(u32 count, const HGrModel* models) {
    static const float QUARTER_TURN[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (u32 i = 0; i < count; ++i) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, QUARTER_TURN);
        GrModelSetTransform(models[i], 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
}

namespace {

CtlAnswer OnMessage(const FrameMsgHeader& hdr, Progress* p, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED:
        Paint(hdr, p, *reinterpret_cast<const FramePaintedMsg*>(wparam));
        return 0;
    case FRAME_MSG_MEASURE: {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = m->maxWidth;
        m->answer[1] = MEASURE_HEIGHT * FrameGetFontHeight(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(hdr.frameId, LAYER_BAR | LAYER_TEXT);
        FrameInvalidateSize(hdr.frameId);
        return 0;
    case FRAME_MSG_TEXT_DECODED:
        SetShown(p, reinterpret_cast<const FrameTextDecoded*>(wparam)->text);
        FrameInvalidateLayers(hdr.frameId, LAYER_TEXT);
        return 0;
    case FRAME_MSG_LANGUAGE_CHANGED:
        if (p->caption.Count())
            FrameDecodeText(hdr.frameId, p->caption.Ptr(), 0);
        return 0;
    case FRAME_MSG_UPDATE:
        Run(p, reinterpret_cast<const float*>(wparam)[0]);
        return 0;
    case CTL_PROGRESS_MSG_GET_CURRENT:
        *Out(lparam, "curr") = p->current;
        return 0;
    case CTL_PROGRESS_MSG_GET_MAX:
        *Out(lparam, "max") = p->max;
        return 0;
    case CTL_PROGRESS_MSG_SET_CURRENT:
        SetValue(p, &p->current, (u32)wparam);
        return 0;
    case CTL_PROGRESS_MSG_SET_RATE: {
        ASSERTMSG(wparam, "incrementsPerSecond");
        const float rate = *reinterpret_cast<const float*>(wparam);
        // NaN compares unequal to everything, hence the finite test. A new rate drops the saved
        // time, which would otherwise be spent at the new speed. A rate of 0 stops the run without
        // CTL_PROGRESS_NOTIFY_DONE.
        if (rate != p->rate && std::isfinite(rate)) {
            p->rate = rate;
            p->fraction = 0;
            FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
        }
        return 0;
    }
    case CTL_PROGRESS_MSG_SET_MAX:
        SetValue(p, &p->max, (u32)wparam);
        return 0;
    case CTL_PROGRESS_MSG_SET_PERCENT:
        // Taken of the maximum at this moment, so set the maximum first; changing it later doesn't
        // rescale the value. 33 percent of 10 gives 3.
        SetValue(p, &p->current, (u32)((u64)(u32)wparam * p->max / 100));
        return 0;
    case CTL_PROGRESS_MSG_SET_CAPTION:
        SetCaption(p, reinterpret_cast<const char16_t*>(wparam));
        return 0;
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        FrameAddTextParams(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam));
        return 0;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        DrawBar(hdr, *reinterpret_cast<const CtlProgressBar*>(wparam));
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        u32 layers = (wparam & CTL_PROGRESS_PART_BAR ? LAYER_BAR : 0) | (wparam & CTL_PROGRESS_PART_TEXT ? LAYER_TEXT : 0);
        if (layers)
            FrameInvalidateLayers(hdr.frameId, layers);
        return 0;
    }
    default:
        return CTL_PASS;
    }
}

// The bar's object, bound to its frame by the template.
class CtlProgress final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        m_bar.frameId = m_frameId;
        FrameSetMouseFlags(m_frameId, 0, ALL_MOUSE_FLAGS);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, &m_bar, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, &m_bar, wparam, lparam);
    }

private:
    Progress m_bar;
};

}  // namespace

i32 CtlProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlProgress>(hdr, wparam, lparam);
}

u32 CtlProgressGetMax(FrameId frameId) {
    u32 max = 0;
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_MAX, 0, reinterpret_cast<uintptr_t>(&max));
    return max;
}

void CtlProgressSetRate(FrameId frameId, float incrementsPerSecond) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_RATE, reinterpret_cast<uintptr_t>(&incrementsPerSecond), 0);
}

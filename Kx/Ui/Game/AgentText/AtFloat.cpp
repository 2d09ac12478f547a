// The floaters' list and side-step, and the text floater: a text control drawn as a model that
// rises over its agent at a constant speed, fading in and out, and destroys itself at the end of
// its travel. With them, the floaters' part of the module's start and stop.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"

namespace {

// Child 2 is neither 0 nor 1, the codes CAtBase takes for a text's lines, so its Place finds no
// first line here and measures the whole frame.
constexpr u32 CHILD_TEXT = 2, TEXT_STYLE = 0x184280, TEXT_FLAGS = 16;
constexpr f32 START_Y = -15;
constexpr f32 GAP = 4;

// The two rises: travel, speed (units a second), and where the fade-in ends and the fade-out
// starts (fractions of the travel).
struct Motion {
    f32 travel, speed, fadeIn, fadeOut;
};
// Row 0 crosses its 50 units in 50 / 40 = 1.25 s, row 1 in 50 / 25 = 2 s; from START_Y the offset
// runs from -15 to 35.
constexpr Motion MOTION[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

struct FloatList {
    CAtFloat* head = nullptr;
    CAtFloat* tail = nullptr;
    u32 count = 0;
    bool left = false;  // the side of the last side-step
};
FloatList s_list;

class CAtTextFloat final : public CAtFloat {
public:
    using CAtFloat::CAtFloat;

    void Create(const uintptr_t* w) {
        m_kind = (i32)(u32)w[AT_FLOAT_KIND];
        m_agent = (u32)w[AT_FLOAT_AGENT];
        m_color = (u32)w[AT_FLOAT_COLOR];
        m_offset.y = START_Y;
        m_scale = 1;
        m_row = w[AT_FLOAT_FAST] ? 0 : 1;
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, w[AT_FLOAT_TEXT], nullptr);
        CtlTextSetColor(text, m_color);
        FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS, 0);
        FrameSetTextStyle(text, (u32)w[AT_FLOAT_TEXT_STYLE]);
        m_flags |= AT_FLAG_ABOVE;
        Place();
        FrameMove(m_frameId, m_origin);
        // The shift is kept in m_offset, which later calls of Place add again, so the floater
        // stays aside while it rises.
        SideStep(GAP);
        // Hidden until an Update: its Place shows the frame again, by then with the alpha of the
        // fade-in.
        HideUntilPlaced();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER);
        Join();
        FrameEnable(m_frameId, false);
    }
    void Update(f32 seconds) override {
        const Motion& m = MOTION[m_row];
        // The travel advances even while the agent is off screen, so a hidden floater still ends
        // on time.
        m_offset.y += m.speed * seconds;
        const f32 travelled = m_offset.y - START_Y;
        if (travelled > m.travel) {
            // The destroy message deletes this object, so no member may be touched after this
            // call.
            FrameDestroy(m_frameId);
            return;
        }
        // At most 1 after the test above, so the fade-out cannot go below 0. In row 0, 37.5 units
        // travelled give p = 0.75 and alpha 255 * 0.25 / 0.5 = 127.5, rounded to 128.
        const f32 p = travelled / m.travel;
        u32 alpha = 255;
        if (p < m.fadeIn)
            alpha = (u32)std::lround(255 * p / m.fadeIn);
        else if (p > m.fadeOut)
            alpha = (u32)std::lround(255 * (1 - p) / (1 - m.fadeOut));
        // The fade replaces the alpha of the record's colour and keeps only its RGB.
        m_color = (m_color & 0xFFFFFF) | alpha << 24;
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSendMessage(text, CTLTEXT_MSG_SET_MODEL_COLOR, (uintptr_t)&m_color, 0);
        Place();
        FrameMove(m_frameId, m_origin);
    }
    void Measure(f32 size[2]) override {
        const FrameVec2 m = FrameMeasure(FrameGetChild(m_frameId, CHILD_TEXT), {0, 0});
        size[0] = m.x, size[1] = m.y;
    }
};

}  // namespace

CAtFloat::CAtFloat(FrameId frameId) : CAtBase(frameId) {}

CAtFloat::~CAtFloat() {
    if (!m_listed)
        return;
    FloatList& l = s_list;
    (m_prev ? m_prev->m_next : l.head) = m_next;
    (m_next ? m_next->m_prev : l.tail) = m_prev;
    --l.count;
}

void CAtFloat::Update(f32) {}

void CAtFloat::Measure(f32 size[2]) {
    size[0] = size[1] = 0;
}

// The side flips on every call, moved or not, and holds for the whole call. Floaters of all agents
// count, hidden ones at their last rectangle. With a listed one at x 100 to 140 and this at 120 to
// 160, right moves it by 20 to 140, left by 60 to end at 100; touching edges do not overlap.
void CAtFloat::SideStep(f32 gap) {
    s_list.left = !s_list.left;
    const f32 side = s_list.left ? -1.0f : 1.0f;
    bool moved = false;
    for (CAtFloat* f = s_list.head; f;) {
        if (f == this || !AtAvoidOverlap(f->m_rect, m_rect)) {
            f = f->m_next;
            continue;
        }
        // Clear of it to the chosen side: by the overlap's width.
        const f32 d = side > 0 ? f->m_rect.x1 - m_rect.x0 : m_rect.x1 - f->m_rect.x0;
        m_offset.x += side * d;
        m_rect.x0 += side * d;
        m_rect.x1 += side * d;
        m_origin.x += side * d;
        moved = true;
        // The new place may overlap a floater already passed, so the scan starts over.
        f = s_list.head;
    }
    // The gap goes into the offset alone; rectangle and origin take it up at the next Place.
    if (moved)
        m_offset.x += side * gap;
}

void CAtFloat::Join() {
    FloatList& l = s_list;
    ASSERTMSG(!m_listed, "!m_listed");
    m_prev = l.tail;
    (l.tail ? l.tail->m_next : l.head) = this;
    l.tail = this;
    m_listed = true;
    ++l.count;
}

CAtFloat* AtFloatListHead() {
    return s_list.head;
}

u32 AtFloatListCount() {
    return s_list.count;
}

i32 AtFloatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtTextFloat* text = AtObject<CAtTextFloat>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            const auto* w = reinterpret_cast<const uintptr_t*>(*reinterpret_cast<const uintptr_t*>(wparam));
            ASSERTMSG(w, "msg.createParam");
            // A refused frame keeps an empty slot, so its later messages find no object and go to
            // FrameDefProc.
            if (!AtAgentInRange(w[AT_FLOAT_AGENT], "floating text")) {
                FrameShow(hdr.frameId, false);
                return 0;
            }
            text = new CAtTextFloat(hdr.frameId);
            *hdr.param = (uintptr_t)text;
            // The slot is filled first because Place, called in Create, measures the frame, and
            // the measure message finds the object through it.
            text->Create(w);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete text;
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!text)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: text->Update(*reinterpret_cast<const f32*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure& m = *reinterpret_cast<const FrameMsgMeasure*>(wparam);
            text->Measure(m.answer);
            return 0;
        }
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}

// The body-scale page of state 4: a slider from -8 to 7 beside the character in the pregame
// scene, stretched from the top of its shortest to the top of its tallest variant, with a marker
// along it; the slider writes the appearance word's body scale.
#include <cmath>

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Links a slider to the body scale in the shared CrContext and keeps it beside the character as
// the view changes. OnRenderUi asks the view frame for the character's vertical span, fades the
// slider out when the span is unusable, and otherwise lets Place turn it into rectangles. Slider
// notices write the property, and the creation broadcasts bring the word back through Follow.
// m_span holds the last span placed, so small movements do not shift the controls.
constexpr u32 BODY_CHILD_LABEL = 0, BODY_CHILD_SLIDER = 1, BODY_CHILD_MARKER = 2;
constexpr u32 BODY_LABEL_TEXT = 418, BODY_LABEL_STYLE = 8, BODY_LABEL_COLOR = 0xFFFFEAB8;
constexpr i32 SCALE_MIN = -8, SCALE_MAX = 7;
constexpr u32 SOUND_SCALE = 175332;
constexpr u32 VIEW_MSG_SPAN = 73;
constexpr float BODY_FADE = 1, FAINT = 0.2f, SPAN_CHANGE = 0.1f;
constexpr float SLIDER_BELOW = 48, SLIDER_EXTRA = 32, MARKER_SIDE = 32, LABEL_LEFT = 144, LABEL_ABOVE = 82;
constexpr u32 BODY_ALL_MOUSE = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                               MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

class CrBodyScalePage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        const FrameId label = FrameCreate(m_frameId, 0, BODY_CHILD_LABEL, CtlTextProc,
                                          (uintptr_t)TextEncodeId(BODY_LABEL_TEXT), u"Label");
        FrameSetTextStyle(label, BODY_LABEL_STYLE);
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&BODY_LABEL_COLOR, 0);
        // Label, marker and page give up the mouse; the slider alone keeps it, and the scene
        // behind stays reachable.
        FrameSetMouseFlags(label, 0, BODY_ALL_MOUSE);
        const CtlSliderRange range{SCALE_MIN, SCALE_MAX};
        FrameCreate(m_frameId, CTL_SLIDER_STYLE_VERTICAL, BODY_CHILD_SLIDER, CtlSliderProc, (uintptr_t)&range,
                    u"ScaleSlider");
        const FrameId marker = FrameCreate(m_frameId, 0, BODY_CHILD_MARKER, FrameDefProc, 0, u"SliderMarker");
        FrameSetMouseFlags(marker, 0, BODY_ALL_MOUSE);
        FrameSetMouseFlags(m_frameId, 0, BODY_ALL_MOUSE);
        // Follow needs both m_context and the slider child, so it comes after their setup.
        Follow();
        FrameSetForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        for (u32 msg : {(u32)FRAME_MSG_RENDER_SCENE, (u32)CR_MSG_APPEARANCE, (u32)CR_MSG_SEX, (u32)CR_MSG_PROFESSION})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnShow(bool shown) override {
        if (shown)
            FrameFadeOpacity(m_frameId, 0, 1, BODY_FADE, 0);
    }
    // Nothing is placed here. Resetting the remembered span makes OnRenderUi compare the next one
    // with 1: a b of 0.5 then gives a change of -0.5 and is placed.
    void OnLayout(const FrameMsgLayout&) override { m_span[0] = m_span[1] = 1; }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != BODY_CHILD_SLIDER ||
            (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED && n.notifyId != CTL_SLIDER_NOTIFY_RELEASED))
            return;
        // The cast through i32 keeps the sign of the slider's value: -8 is stored as 0xFFFFFFF8.
        m_context->SetProperty(CR_PROP_BODY_SCALE, (u32)(i32)n.data);
        CrPlaySound(SOUND_SCALE);
    }

    // The slider shows the word's body scale.
    void Follow() {
        // Widening through intptr_t carries the sign, so a scale of -8 arrives as -8 and not as a
        // large positive number.
        FrameSendMessage(Slider(), CTL_SLIDER_MSG_SET_VALUE, (uintptr_t)(intptr_t)CrBodyScale(m_context->Appearance()),
                         0);
    }

    void OnRenderUi(float) override {
        const FrameId view = m_context->ViewFrame();
        // The zeros double as the answer for no view, and the test below treats a span of two
        // zeros as no character.
        float span[2] = {0, 0};
        if (view)
            FrameSendMessage(view, VIEW_MSG_SPAN, 0, (uintptr_t)span);
        const float a = span[0], b = span[1];
        // The span is in view units from -1 to 1, so a beyond -1 or b beyond 1 means that the
        // character does not fit the view.
        if ((a == 0 && b == 0) || b > 1 || a < -1) {
            Follow();
            // m_fadingOut keeps the fade from being started again on each frame while the span
            // stays unusable.
            if (FrameGetOpacity(Slider()) > 0 && !m_fadingOut) {
                FrameFadeOpacity(Slider(), 1, 0, BODY_FADE, 0);
                m_fadingOut = true;
            }
            return;
        }
        // Only b is compared, relative to its last placed value: from 0.5, a b of 0.54 is a change
        // of 0.08 and is ignored, while 0.56 gives 0.12 and is placed. A remembered 0 counts as a
        // full change and avoids the division.
        const float change = m_span[1] != 0 ? (b - m_span[1]) / m_span[1] : 1;
        if (change >= -SPAN_CHANGE && change <= SPAN_CHANGE && FrameGetOpacity(Slider()) >= FAINT)
            return;
        m_span[0] = a;
        m_span[1] = b;
        m_fadingOut = false;
        if (FrameGetOpacity(Slider()) < 1)
            FrameFadeOpacity(Slider(), 0, 1, BODY_FADE, 0);
        Place(a, b);
    }

private:
    FrameId Slider() const { return FrameGetChild(m_frameId, BODY_CHILD_SLIDER); }
    // Maps -1..1 to the root's height: with a root 1000 high, a = -0.5 and b = 0.5 become 250 and
    // 750. The slider then starts at 202 with height 532, and the marker at 218 with height 500.
    void Place(float a, float b) {
        const FrameVec2 root = FrameGetRootSize();
        const float ya = (a + 1) / 2 * root.y, yb = (b + 1) / 2 * root.y;
        const float half = root.x / 2;
        FrameSetRect(Slider(), {0, ya - SLIDER_BELOW}, {half, yb - ya + SLIDER_EXTRA});
        FrameSetRect(FrameGetChild(m_frameId, BODY_CHILD_MARKER), {half - MARKER_SIDE, ya - MARKER_SIDE},
                     {MARKER_SIDE, yb - ya});
        const FrameId label = FrameGetChild(m_frameId, BODY_CHILD_LABEL);
        FrameSetRect(label, {half - LABEL_LEFT, ya + LABEL_ABOVE}, FrameMeasure(label, {root.x, root.y}));
    }

    CrContext* m_context = nullptr;
    float m_span[2] = {1, 1};
    bool m_fadingOut = false;
};

}  // namespace

i32 CrBodyScaleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The creation messages end here, whichever one it is, and each just refreshes the slider.
    // Without an instance there is nothing to refresh.
    if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CrBodyScalePage>(hdr)->Follow();
        return 0;
    }
    return UiCtlInstanceProc<CrBodyScalePage>(hdr, wparam, lparam);
}

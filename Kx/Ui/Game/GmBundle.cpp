// The bundle button: shown while the controlled character carries a bundle, it drops the bundle
// when pressed.
#include <algorithm>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_BUTTON = 0, BUTTON_STYLE = 0x20380, TEXT_DROP = 762;
constexpr u32 NOTIFY_PRESSED = 6;
constexpr f32 FADE_SECONDS = 0.15f;

// Follows the bundle of the controlled agent: the item id in m_bundle decides whether the button
// is shown, and broadcasts change it through OnBundle.
class CGmBundle final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const FrameId button =
            FrameCreate(m_frameId, BUTTON_STYLE, CHILD_BUTTON, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_DROP), nullptr);
        // Disabled and transparent matches m_bundle being 0, so Show is needed only when there is
        // a bundle.
        FrameEnable(button, false);
        FrameSetOpacity(button, 0);
        // The broadcasts tell only of later changes, so a bundle already carried has to be asked
        // for here.
        m_bundle = GmProcs().charAgentGetBundle(GmWorldGet().ControlledAgent());
        if (m_bundle)
            Show(true);
        FrameRegisterBroadcast(m_frameId, UI_MSG_BUNDLE_TAKEN);
        FrameRegisterBroadcast(m_frameId, UI_MSG_BUNDLE_DROPPED);
    }
    void OnNotify(const NotifyParams& notify) override {
        // A press only requests the drop. The button stays until the dropped broadcast arrives.
        if (notify.childId == CHILD_BUTTON && notify.notifyId == NOTIFY_PRESSED)
            GmProcs().charDropBundle();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_BUTTON), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 button = FrameMeasure(FrameGetChild(m_frameId, CHILD_BUTTON), {measure.maxWidth, measure.maxHeight});
        // Takes the whole offered width, or the button's if that is larger: 200 offered and a
        // button of 120 gives 200.
        measure.answer[0] = std::max(measure.maxWidth, button.x);
        measure.answer[1] = button.y;
    }

    // A second bundle while one is shown is only remembered: the button does not blink.
    void OnBundle(u32 item) {
        if (m_bundle && !item)
            Show(false);
        else if (!m_bundle && item)
            Show(true);
        // Stored last, because the tests above need the previous bundle to see a change between
        // none and some.
        m_bundle = item;
    }

private:
    void Show(bool shown) {
        const FrameId button = FrameGetChild(m_frameId, CHILD_BUTTON);
        // The button is disabled at once, so it cannot be pressed again during the fade-out.
        FrameEnable(button, shown);
        FrameFadeOpacity(button, shown ? 0.0f : 1.0f, shown ? 1.0f : 0.0f, FADE_SECONDS, 0);
    }

    // 0 means no bundle is carried.
    u32 m_bundle = 0;
};

}  // namespace

i32 GmBundleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case UI_MSG_BUNDLE_TAKEN:
        case UI_MSG_BUNDLE_DROPPED: {
            // A taken message carries the agent and the item, a dropped one only the agent.
            // Messages about other agents are ignored, and a drop is passed on as item 0.
            const u32 args = hdr.msgId == UI_MSG_BUNDLE_TAKEN ? 2 : 1;
            if (words && lparam >= args && (u32)words[0] == GmWorldGet().ControlledAgent())
                UiCtlInstanceGet<CGmBundle>(hdr)->OnBundle(args == 2 ? (u32)words[1] : 0);
            return 0;
        }
        default: return UiCtlInstanceProc<CGmBundle>(hdr, wparam, lparam);
    }
}

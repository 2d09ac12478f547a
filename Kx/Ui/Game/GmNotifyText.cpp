// The notification in the HUD's "NotifyText" queue: one line of light grey text that waits for its
// turn, fades in, stays for its reading time and a second more (4 s at the least) and fades out.
#include <algorithm>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmPopups.h"

namespace {

constexpr u32 CHILD_TEXT = 0, TEXT_STYLE = 0x24300, TEXT_STYLE_VALUE = 8, COLOR = 0xFFF0F0F0;
constexpr u32 MOUSE_ALL = 0x3F;
constexpr u32 TIMER_END = 0;
constexpr f32 FADE_SECONDS = 1, AFTER_READING_SECONDS = 1, MIN_SECONDS = 4;
constexpr f32 UNBOUNDED = 1e6f;

// Two things must come together before the text appears: it must be decoded and the queue must
// have made this item active. They can come in either order, so OnNotify and Activate each check
// for the other and the later one calls Show.
class CGmNotifyText final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        // Invisible from the start; the frame exists and is measured while it waits, and Show
        // fades it in.
        FrameSetOpacity(m_frameId, 0);
        const auto* w = reinterpret_cast<const uintptr_t*>(createParam);
        // The parameter points to words whose first is the text; a null parameter is treated like
        // a missing text.
        const auto* text = w ? reinterpret_cast<const char16_t*>(w[0]) : nullptr;
        if (!text || !text[0]) {
            // The server's record without a text: nothing to show; the item leaves its queue.
            LogMsg(2, "Notification without a text; dropped");
            // No child is created on this path, so layout and measuring find nothing and
            // m_duration stays 0.
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
            return;
        }
        const FrameId line = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, (uintptr_t)text, nullptr);
        FrameSetTextStyle(line, TEXT_STYLE_VALUE);
        FrameSendMessage(line, CTLTEXT_MSG_SET_FLAGS, TEXT_STYLE_VALUE, 0);
        CtlTextSetColor(line, COLOR);
    }
    void OnNotify(const NotifyParams& n) override {
        // The reading time follows the text as decoded, until the line shows.
        if (n.childId != CHILD_TEXT || n.notifyId != CTLTEXT_NOTIFY_DECODED || m_shown)
            return;
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(n.childFrameId, &decoded);
        // An empty result is passed as an empty string, not as the array's pointer.
        m_duration = GmTextGetShowSeconds(decoded.Count() ? decoded.Ptr() : u"");
        u32 active = 0;
        // The queue writes its answer into active during the call; if left at 0, the item waits
        // for Activate.
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, (uintptr_t)&active, 0);
        if (active)
            Show();
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != TIMER_END)
            return;
        UiQueueItemFadeAway(m_frameId, TIMER_END, FADE_SECONDS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& l) override {
        if (const FrameId line = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetRect(line, {l.frame.x0, l.frame.y0}, {l.frame.x1 - l.frame.x0, l.frame.y1 - l.frame.y0});
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        if (const FrameId line = FrameGetChild(m_frameId, CHILD_TEXT)) {
            // Width is limited to what is offered, height is not, so the text can take as much
            // height as it needs.
            const FrameVec2 size = FrameMeasure(line, {m.maxWidth, UNBOUNDED});
            m.answer[0] = size.x, m.answer[1] = size.y;
        }
    }

    void Activate() {
        // 0 means that the decoded text hasn't arrived yet; OnNotify then shows the item later.
        if (m_duration > 0)
            Show();
    }
    void MakeRoom(u32* hide) { UiQueueItemMakeRoom(m_frameId, TIMER_END, FADE_SECONDS, hide); }
private:
    void Show() {
        m_shown = true;
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // Until here m_duration is the reading time, from now on the whole stay: 2 s of reading
        // become 3 and are raised to 4, while 5 s become 6. The timer starts together with the
        // fade-in, so that second is part of the stay.
        m_duration = std::max(m_duration + AFTER_READING_SECONDS, MIN_SECONDS);
        FrameSetTimer(m_frameId, TIMER_END, m_duration);
    }

    f32 m_duration = 0;
    bool m_shown = false;
};

}  // namespace

// The queue's two messages are answered with 1; the rest goes to the overrides.
i32 GmNotifyTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_ACTIVATE: UiCtlInstanceGet<CGmNotifyText>(hdr)->Activate(); return 1;
        case UI_QUEUE_ITEM_REMOVING:
            UiCtlInstanceGet<CGmNotifyText>(hdr)->MakeRoom(reinterpret_cast<u32*>(wparam));
            return 1;
        default: return UiCtlInstanceProc<CGmNotifyText>(hdr, wparam, lparam);
    }
}

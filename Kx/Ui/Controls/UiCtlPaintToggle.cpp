/*
 * Runs a two-state button that keeps only its flags and an icon value and leaves the drawing to
 * whoever answers its paint requests. Mouse handlers and control messages change that state, each
 * change invalidates the content, and the next OnPainted turns the state into paint kinds, one per
 * layer: face, icon, highlight. Only a press notifies the parent; changes made by message are
 * silent.
 */
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"

#include <algorithm>

#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

enum : u32 {
    FLAG_HIGHLIGHTED = 0x1,
    FLAG_ACTIVE = 0x2,
};

class UiCtlPaintToggle final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        if (FrameTestStyles(m_frameId, UI_CTL_PAINT_TOGGLE_STYLE_NO_INPUT))
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        if (createParam)
            m_icon = *reinterpret_cast<const u32*>(createParam);
    }
    void OnPainted(const FramePaintedMsg& paint) override {
        const FrameId id = m_frameId;
        const bool active = m_flags & FLAG_ACTIVE;
        if ((paint.layerMask & 1) && !FrameTestStyles(id, UI_CTL_PAINT_TOGGLE_STYLE_NO_INPUT)) {
            FramePaintRect(id, active ? UI_CTL_PAINT_TOGGLE_FACE_ACTIVE : UI_CTL_PAINT_TOGGLE_FACE, 0, paint.rect, 0,
                           nullptr);
            // The paint request runs the owner's code, which may destroy this frame and the object
            // with it. That is why id is a local copy and no member is read again before this
            // check.
            if (!FrameIsValid(id))
                return;
        }
        if (paint.layerMask & 2) {
            FramePaintRect(id, active ? UI_CTL_PAINT_TOGGLE_ICON_ACTIVE : UI_CTL_PAINT_TOGGLE_ICON, m_icon, paint.rect,
                           1, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        // An active button shows no highlight, whichever way the highlight was asked for.
        if ((paint.layerMask & 4) && !active && ((m_flags & FLAG_HIGHLIGHTED) || FrameHasMouseFocus(id)))
            FramePaintRect(id, UI_CTL_PAINT_TOGGLE_HIGHLIGHT, 0, paint.rect, 2, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0 || !mouse.over)
            return;
        // From flags 0 a press gives 0x2 and sends 7; the next press gives 0 and sends 6. The
        // notification comes last, after all use of the object, because the parent may destroy the
        // button while handling it.
        m_flags ^= FLAG_ACTIVE;
        FrameInvalidateContent(m_frameId);
        FrameNotifyParent(m_frameId, (m_flags & FLAG_ACTIVE) ? UI_CTL_PAINT_TOGGLE_NOTIFY_ON : UI_CTL_PAINT_TOGGLE_NOTIFY_OFF,
                          0, 0);
    }
    // Mouse focus and the highlight message share one bit, so losing the focus also ends a
    // highlight set by message.
    void OnMouseFocus(bool gained) override { Set(FLAG_HIGHLIGHTED, gained); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // The answer is a square: an offer of 40 by 18 gives 18 by 18, and 100 by 100 gives 24 by
        // 24.
        measure.answer[0] = measure.answer[1] =
            std::min({measure.maxWidth, measure.maxHeight, UI_CTL_PAINT_TOGGLE_SIZE});
    }

    void Set(u32 flag, bool on) {
        const u32 flags = on ? (m_flags | flag) : (m_flags & ~flag);
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameInvalidateContent(m_frameId);
    }
    void SetIcon(u32 icon) {
        if (icon == m_icon)
            return;
        m_icon = icon;
        FrameInvalidateContent(m_frameId);
    }

    u32 m_flags = 0;
    u32 m_icon = 0;
};

}  // namespace

i32 UiCtlPaintToggleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The three messages here need the object, so they may be sent only between create and
        // destroy; UiCtlInstanceGet asserts otherwise.
        case UI_CTL_PAINT_TOGGLE_MSG_SET_HIGHLIGHT:
            UiCtlInstanceGet<UiCtlPaintToggle>(hdr)->Set(FLAG_HIGHLIGHTED, wparam != 0);
            return 0;
        case UI_CTL_PAINT_TOGGLE_MSG_SET_ICON: UiCtlInstanceGet<UiCtlPaintToggle>(hdr)->SetIcon((u32)wparam); return 0;
        case UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE:
            UiCtlInstanceGet<UiCtlPaintToggle>(hdr)->Set(FLAG_ACTIVE, wparam != 0);
            return 0;
        default: return UiCtlInstanceProc<UiCtlPaintToggle>(hdr, wparam, lparam);
    }
}

/*
 * Keeps a hover and a selected bit in one state word, which two messages change through Set and
 * the paint of layer 0 turns into the highlight.
 */
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"

#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

constexpr u32 HOVERED = 0x1, SELECTED = 0x2;

class CGmCtlSelection final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF); }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (painted.layerMask & 1u)
            UiArtDrawHighlight(m_frameId, painted.rect, 0, (m_state & SELECTED) != 0, (m_state & HOVERED) != 0, nullptr);
    }
    void Set(u32 bit, bool on) {
        // The bits are independent: with HOVERED set, adding SELECTED gives 0x3. An unchanged
        // state returns early, so a repeated message causes no repaint.
        const u32 state = on ? m_state | bit : m_state & ~bit;
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidateContent(m_frameId);
    }

    u32 m_state = 0;
};

}  // namespace

i32 GmCtlSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_CTL_SELECTION_MSG_SET_HOVER: UiCtlInstanceGet<CGmCtlSelection>(hdr)->Set(HOVERED, wparam != 0); break;
        case GM_CTL_SELECTION_MSG_SET_SELECTED:
            UiCtlInstanceGet<CGmCtlSelection>(hdr)->Set(SELECTED, wparam != 0);
            break;
        default: return UiCtlInstanceProc<CGmCtlSelection>(hdr, wparam, lparam);
    }
    // Only the two setters get here; every other message has already returned through the
    // instance.
    return FrameDefProc(hdr, wparam, lparam);
}

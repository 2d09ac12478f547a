#include "Kx/Ui/Controls/UiCtlPanel.h"

#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr u32 TINT = 0x80FFFFFF;
constexpr u32 LOOK_8_OP = 4;
// Margins (left, bottom, right, top).
constexpr float BORDER[4] = {6, 4, 6, 4}, BORDER_LOOK_8[4] = {4, 9, 4, 10};

u32 Art(u32 word) {
    if (word & UI_CTL_PANEL_LOOK_8)
        return UI_CTL_ART_PANEL_8;
    if (word & UI_CTL_PANEL_LOOK_2)
        return UI_CTL_ART_PANEL_2;
    if (word & UI_CTL_PANEL_LOOK_4)
        return UI_CTL_ART_PANEL_4;
    if (word & UI_CTL_PANEL_LOOK_10)
        return UI_CTL_ART_PANEL_10;
    return UI_CTL_ART_PANEL;
}

void Paint(FrameId frame, u32 word, const FramePaintedMsg& p) {
    u32 layer = 0, art = 0, op = UI_CTL_ART_OP;
    if (word & UI_CTL_PANEL_ALT) {
        if (!(p.layerMask & (1u << UI_CTL_PANEL_ALT_LAYER)))
            return;
        layer = UI_CTL_PANEL_ALT_LAYER;
        art = UI_CTL_ART_PANEL_ALT;
    } else {
        if (!(p.layerMask & 1))
            return;
        art = Art(word);
        if (art == UI_CTL_ART_PANEL_8)
            op = LOOK_8_OP;
    }
    UiCtlArtAdd(frame, p.rect, art, layer, nullptr, op);
    if (word & UI_CTL_PANEL_TINTED)
        UiCtlArtAddSolid(frame, p.rect, TINT, layer);
}

}  // namespace

i32 UiCtlPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const u32 word = hdr.classFlags & ~CLASS_FLAG_DISPATCHABLE;
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: Paint(hdr.frameId, word, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER:
            if (!(word & UI_CTL_PANEL_ALT)) {
                const i32 answer = FrameDefProc(hdr, wparam, lparam);
                const float* set = (word & UI_CTL_PANEL_LOOK_8) ? BORDER_LOOK_8 : BORDER;
                float* border = reinterpret_cast<float*>(lparam);
                for (u32 i = 0; i < 4; ++i)
                    border[i] = set[i];
                return answer;
            }
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

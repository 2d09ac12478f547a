/*
 * Turns the engine's static text control into a white caption on a bar, by naming CtlTextProc as
 * its base and adding to what that does on create, paint and border messages.
 */
#include "Kx/Ui/Controls/UiCtlCaption.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr float BORDER[4] = {12, 8, 12, 8};  // left, bottom, right, top

void PaintBar(FrameId frame, const FramePaintedMsg& p) {
    // The mask has one bit per layer: layer 2 is bit value 4, and without it no art is added.
    if (!(p.layerMask & (1u << UI_CTL_CAPTION_BAR_LAYER)))
        return;
    UiCtlArtAddImage(frame, p.rect, UI_CTL_ART_CAPTION_BAR, UI_CTL_CAPTION_BAR_LAYER);
}

}  // namespace

i32 UiCtlCaptionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        case FRAME_MSG_CREATE: {
            // The base runs first, so the colour, font flags and style below are applied to a text
            // control that has handled its creation.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            CtlTextSetColor(hdr.frameId, 0xFFFFFFFF);
            FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_FLAGS, UI_CTL_CAPTION_FONT_FLAGS, 0);
            FrameSetTextStyle(hdr.frameId, UI_CTL_CAPTION_TEXT_STYLE);
            return answer;
        }
        case FRAME_MSG_PAINTED: PaintBar(hdr.frameId, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER: {
            // Whatever border the base writes is then replaced by BORDER.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            float* border = reinterpret_cast<float*>(lparam);
            for (u32 i = 0; i < 4; ++i)
                border[i] = BORDER[i];
            return answer;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

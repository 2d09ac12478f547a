#include "Kx/Ui/Controls/UiCtlCaption.h"

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr float BORDER[4] = {12, 8, 12, 8};  // left, bottom, right, top

void PaintBar(FrameId frame, const FramePaintedMsg& p) {
    if (!(p.layerMask & (1u << UI_CTL_CAPTION_BAR_LAYER)) || p.rect.x0 >= p.rect.x1 || p.rect.y0 >= p.rect.y1)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(UI_CTL_ART_CAPTION_BAR, path);
    const UiCtlArtFile art = UiCtlArtOf(UI_CTL_ART_CAPTION_BAR);
    FrameAddArt(frame, p.rect, path, {art.width, art.height}, {0, 0}, {art.width, art.height}, UI_CTL_ART_OP,
                UI_CTL_ART_OP_ARG, UI_CTL_CAPTION_BAR_LAYER, nullptr);
}

}  // namespace

i32 UiCtlCaptionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            CtlTextSetColor(hdr.frameId, 0xFFFFFFFF);
            FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_FLAGS, UI_CTL_CAPTION_FONT_FLAGS, 0);
            FrameSetTextStyle(hdr.frameId, UI_CTL_CAPTION_TEXT_STYLE);
            return answer;
        }
        case FRAME_MSG_PAINTED: PaintBar(hdr.frameId, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER: {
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

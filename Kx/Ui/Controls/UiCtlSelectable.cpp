/*
 * Replaces the text and background drawing of the engine's selectable text and leaves the rest to
 * CtlTextSelectableProc. The text and number messages share DrawText and differ only in alignment,
 * while the background message draws the highlight on its own layer. No selection state is kept
 * here: each draw asks the frame for it, so the colour and the highlight follow the control.
 */
#include "Kx/Ui/Controls/UiCtlSelectable.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr float SELECTABLE_BORDER[4] = {1, 0, 1, 2};

bool IsSelected(FrameId id) {
    // Zeroed first, so a frame that does not answer the message counts as not selected.
    u32 selected = 0;
    FrameSendMessage(id, CTLTEXTSELECTABLE_MSG_IS_SELECTED, 0, reinterpret_cast<uintptr_t>(&selected));
    return selected != 0;
}

void DrawText(FrameId id, const FrameTextMessage& text, u32 alignFlags) {
    // Disabled is tested first, so a row both disabled and selected gets the dim colour.
    const u32 color = !FrameIsEnabled(id) ? UI_CTL_ART_TEXT_DIM
                      : IsSelected(id)    ? UI_CTL_SELECTABLE_SELECTED
                                          : UI_CTL_SELECTABLE_TEXT;
    FrameAddText(id, text.text, text.length, text.rect, text.alignFlags | alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                 text.fontFlags, color, text.result, text.models, UI_CTL_ART_TEXT_LAYER);
}

}  // namespace

i32 UiCtlSelectableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextSelectableProc; return 0;
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, SELECTABLE_BORDER); return 0;
        case CTLTEXTSELECTABLE_MSG_DRAW_TEXT:
            DrawText(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam), FrameTextAlign::SINGLE_LINE);
            return 0;
        case CTLTEXTSELECTABLE_MSG_DRAW_NUMBER:
            DrawText(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam),
                     FrameTextAlign::SINGLE_LINE | FrameTextAlign::CENTER_H);
            return 0;
        case CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // One bit per layer: layer 5 is bit 0x20, and the highlight is added only when that
            // layer is being painted.
            if (paint.layerMask & (1u << UI_CTL_SELECTABLE_HIGHLIGHT_LAYER))
                UiArtDrawHighlight(hdr.frameId, paint.rect, UI_CTL_SELECTABLE_HIGHLIGHT_LAYER, IsSelected(hdr.frameId),
                                   FrameHasMouseFocus(hdr.frameId), nullptr);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

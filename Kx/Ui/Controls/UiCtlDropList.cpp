/*
 * Gives the engine's drop list and its opened list the game's look, leaving selection and opening
 * to the engine classes beneath. The field's state picks a look, which supplies both the margins
 * and the arrow's place, so a change of state needs a new layout as well as a repaint. When the
 * engine asks how to set up the list, the field names the second procedure here as its class.
 * Messages not answered here go on to the default procedure.
 */
#include "Kx/Ui/Controls/UiCtlDropList.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

// These become the list metrics, not a client border.
constexpr float LIST_ITEM_BORDER[4] = {4, 4, 4, 2};  // left, bottom, right, top

const UiCtlDropListLook& Look(FrameId id) {
    // Disabled is tested first, so a disabled field does not light up under the mouse.
    if (!FrameIsEnabled(id))
        return UI_CTL_DROP_LOOKS[UI_CTL_DROP_DISABLED];
    return UI_CTL_DROP_LOOKS[FrameHasMouseFocus(id) ? UI_CTL_DROP_HOVERED : UI_CTL_DROP_ENABLED];
}

void PaintField(FrameId id, const FramePaintMsg& paint) {
    // Open goes before disabled here, so a field that is disabled while its list is open keeps the
    // open face.
    const u32 face = CtlDropListIsOpen(id)  ? UI_CTL_ART_DROP_FACE_OPEN
                     : FrameIsEnabled(id) ? UI_CTL_ART_DROP_FACE
                                          : UI_CTL_ART_DROP_FACE_DISABLED;
    const FrameRect r = UiCtlArtFrameRect(id);
    UiCtlArtAdd(id, r, face, paint.value, paint.data);
    const UiCtlDropListLook& look = Look(id);
    // The arrow's right edge lies arrowRight inside the field and its centre arrowDrop below the
    // middle, as y grows upwards. Both come from the look, so the arrow can shift with the state.
    const float right = r.x1 - look.arrowRight, middle = (r.y0 + r.y1) / 2 - look.arrowDrop;
    const float half = UI_CTL_DROP_ARROW_SIZE / 2;
    UiCtlArtAddImage(id, {right - UI_CTL_DROP_ARROW_SIZE, middle - half, right, middle + half},
                     UI_CTL_ART_DROP_ARROW, paint.value, UI_CTL_ART_OP_DOUBLE);
}

}  // namespace

i32 UiCtlDropListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlDropListProc; return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Other kinds of painting are left to the engine's class.
            if (paint.kind != 0)
                break;
            PaintField(id, paint);
            return 0;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            // Uses the same look as painting, so margins and arrow match as long as both are
            // renewed together.
            const UiCtlDropListLook& look = Look(id);
            float* border = reinterpret_cast<float*>(lparam);
            for (u32 i = 0; i < 4; ++i)
                border[i] = look.border[i];
            return 0;
        }
        // The margins follow the state: lay the field out again.
        case FRAME_MSG_ENABLE:
        // Not consumed: the engine's class still has to see the change.
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateLayout(id);
            FrameInvalidateContent(id);
            break;
        case CTL_DROPLIST_MSG_GET_LIST_SETUP: {
            auto& setup = *reinterpret_cast<CtlDropListSetup*>(lparam);
            // This ties the two procedures together: the list that opens is drawn and spaced by
            // UiCtlListItemProc.
            setup.listProc = UiCtlListItemProc;
            setup.xInset = UI_CTL_DROP_LIST_INSETS[0];
            setup.extraWidth = UI_CTL_DROP_LIST_INSETS[1];
            setup.offsetBelow = UI_CTL_DROP_LIST_INSETS[2];
            setup.gapAbove = UI_CTL_DROP_LIST_INSETS[3];
            return 0;
        }
        // The engine lays the text over the whole field: it goes inside the margins.
        case CTL_DROPLIST_MSG_DRAW_TEXT: {
            // The message is const, so a copy gets the new rectangle.
            FrameTextMessage text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            const FrameRect frame = FrameGetRect(id), client = FrameGetClientRect(id);
            // Text is placed from the frame's own corner. With the frame at x 100 and the client
            // from 104 to 180, the text runs from 4 to 80.
            text.rect = {client.x0 - frame.x0, client.y0 - frame.y0, client.x1 - frame.x0, client.y1 - frame.y0};
            UiCtlArtAddText(id, text, !FrameIsEnabled(id));
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlListItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlListProc; return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // As in the field, only kind 0 is replaced; the rest falls through to the engine's
            // list.
            if (paint.kind != 0)
                break;
            UiCtlArtAdd(hdr.frameId, paint.rect, UI_CTL_ART_LIST_ITEM, paint.value, paint.data);
            return 0;
        }
        // The list keeps its margins in its metrics: its rows are laid out inside them.
        case CTL_LIST_MSG_GET_METRICS: {
            auto& m = *reinterpret_cast<CtlListMetrics*>(lparam);
            // The array runs left, bottom, right, top, so the entries must be matched by side when
            // either is changed.
            m.leftBorder = LIST_ITEM_BORDER[0];
            m.bottomBorder = LIST_ITEM_BORDER[1];
            m.rightBorder = LIST_ITEM_BORDER[2];
            m.topBorder = LIST_ITEM_BORDER[3];
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

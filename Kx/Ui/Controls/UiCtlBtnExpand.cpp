/*
 * Draws a check box as a single image that fills the button. It stands on UiCtlBtnProc, which in
 * turn stands on the engine's button, so clicking and the checked state come from below. Paint,
 * margins, metrics and size are answered here and never reach the lower looks. The image list is
 * shared by the class and lives from registration to unregistration.
 */
#include "Kx/Ui/Controls/UiCtlBtnExpand.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"

namespace {

HFrameImageList s_imageList = nullptr;

}  // namespace

u32 UiCtlBtnExpandImage(bool open, bool hovered) {
    // An open box under the pointer gives 2 + 1 = 3, the last of the four images.
    return (open ? 2 : 0) + (hovered ? 1 : 0);
}

i32 UiCtlBtnExpandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The styles are added to those already set, so the creator's own bits stay.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_imageList, "!s_imageList");
            s_imageList = UiCtlArtImageList(UI_CTL_ART_BTN_EXPAND, {16, 16}, UI_CTL_BTN_EXPAND_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_imageList, "s_imageList");
            HandleClose(s_imageList);
            // Cleared so that the class can register again: registration asserts a null list.
            s_imageList = nullptr;
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            if (paint.kind == 0 && s_imageList) {
                const FrameId id = hdr.frameId;
                // Open is the button's checked state, the same query that UiCtlBtnProc reads for
                // its check mark.
                const u32 image = UiCtlBtnExpandImage(CtlQueryMsg72(id), FrameHasMouseFocus(id));
                FrameAddImage(id, paint.rect, s_imageList, image, paint.value, paint.data);
            }
            // The box is the whole button: no face under it and no check mark beside it.
            return 0;
        }
        // With no margins the paint's rectangle is the whole button, so the image isn't narrowed
        // by the face's margins.
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, nullptr); return 0;
        // No mark of the engine's check box: the images are the box.
        case CTL_BTN_MSG_GET_CHECK_METRICS: *reinterpret_cast<CtlBtnCheckMetrics*>(lparam) = {0, 0, 0}; return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = UI_CTL_BTN_EXPAND_SIZE;
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

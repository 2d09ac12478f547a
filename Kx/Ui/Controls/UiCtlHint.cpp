/*
 * Draws a hint's background and optional close box as two separate layers and makes the box
 * respond to the mouse. The class flags choose the look at each paint, so no state is kept per
 * frame; the close images are shared by all hints, made when the class is registered and closed
 * when it is unregistered. Painting and hit testing take the box from the same function, so the
 * drawn and the clickable area agree.
 */
#include "Kx/Ui/Controls/UiCtlHint.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr u32 LAYER_BACKGROUND = 1, LAYER_CLOSE = 2;
constexpr float HINT_BORDER[4] = {10, 12, 10, 12};
constexpr float HINT_TOP_WITH_CLOSE = 26;
constexpr u32 CLOSE_IMAGES = 2;

// The close box's images: the standard look, the alternate look, the warning look.
HFrameImageList s_closeStandardImgList = nullptr;
HFrameImageList s_closeAltImgList = nullptr;
HFrameImageList s_closeWarningImgList = nullptr;

HFrameImageList CloseImages(u32 flags) {
    // Warning wins when both look flags are set, here as in Background.
    return (flags & UI_CTL_HINT_WARNING) ? s_closeWarningImgList
           : (flags & UI_CTL_HINT_ALT)   ? s_closeAltImgList
                                         : s_closeStandardImgList;
}

u32 Background(u32 flags) {
    return (flags & UI_CTL_HINT_WARNING) ? (u32)UI_CTL_ART_HINT_WARNING
           : (flags & UI_CTL_HINT_ALT)   ? (u32)UI_CTL_ART_HINT_ALT
                                         : (u32)UI_CTL_ART_HINT;
}

void Paint(const FrameMsgHeader& hdr, const FramePaintedMsg& paint) {
    const u32 flags = hdr.classFlags;
    if (paint.layerMask & (1u << LAYER_BACKGROUND))
        UiCtlArtAdd(hdr.frameId, paint.rect, Background(flags), LAYER_BACKGROUND);
    if ((paint.layerMask & (1u << LAYER_CLOSE)) && (flags & UI_CTL_HINT_CLOSE))
        if (const HFrameImageList list = CloseImages(flags)) {
            // The box shows image 1 while the mouse is over it or it is being clicked, and image 0
            // otherwise.
            const bool lit = paint.clickedElement == FRAME_HIT_CLOSE || paint.trackedElement == FRAME_HIT_CLOSE;
            FrameAddImage(hdr.frameId, UiCtlHintCloseBox(paint.width, paint.height), list, lit ? 1 : 0, LAYER_CLOSE,
                          nullptr);
        }
}

}  // namespace

FrameRect UiCtlHintCloseBox(float w, float h) {
    // For a hint 200 wide and 100 high this gives x from 182 to 198 and y from 74 to 90.
    return {w - 18, h - 26, w - 2, h - 10};
}

i32 UiCtlHintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_closeStandardImgList, "!s_closeStandardImgList");
            ASSERTMSG(!s_closeWarningImgList, "!s_closeWarningImgList");
            s_closeStandardImgList = UiCtlArtImageList(UI_CTL_ART_HINT_CLOSE, {16, 16}, CLOSE_IMAGES);
            s_closeAltImgList = UiCtlArtImageList(UI_CTL_ART_HINT_CLOSE_ALT, {16, 16}, CLOSE_IMAGES);
            s_closeWarningImgList = UiCtlArtImageList(UI_CTL_ART_HINT_CLOSE_ALT, {16, 16}, CLOSE_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            // The loop goes over the addresses of the handles so that the reset reaches the
            // variables themselves; the asserts at registration rely on finding null there.
            for (HFrameImageList* list : {&s_closeStandardImgList, &s_closeAltImgList, &s_closeWarningImgList}) {
                if (*list)
                    HandleClose(*list);
                *list = nullptr;
            }
            return 0;
        case FRAME_MSG_PAINTED: Paint(hdr, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER: {
            UiCtlArtSetBorder(lparam, HINT_BORDER);
            // The common margins are written first, then the top one, index 3, is raised from 12
            // to 26. The box's lower edge lies 26 below the top, so the content starts just under
            // it.
            if (hdr.classFlags & UI_CTL_HINT_CLOSE)
                reinterpret_cast<float*>(lparam)[3] = HINT_TOP_WITH_CLOSE;
            return 0;
        }
        case FRAME_MSG_HIT_TEST_FRAME: {
            const auto& t = *reinterpret_cast<const FrameMsgHitTest*>(wparam);
            const FrameRect box = UiCtlHintCloseBox(t.width, t.height);
            // The left and bottom edges belong to the box, the right and top ones do not. A point
            // outside it goes on to the base.
            if ((hdr.classFlags & UI_CTL_HINT_CLOSE) && t.x >= box.x0 && t.x < box.x1 && t.y >= box.y0 && t.y < box.y1) {
                *t.result = FRAME_HIT_CLOSE;
                return 1;
            }
            break;
        }
        case FRAME_MSG_NONCLIENT_HOVER:
            // Only the close layer is redrawn when the mouse enters or leaves the box, which is
            // why Paint tests the mask bit of each layer.
            if (reinterpret_cast<const FrameNonclientHoverMsg*>(wparam)->changedMask & (1u << FRAME_HIT_CLOSE))
                FrameInvalidateLayers(hdr.frameId, 1u << LAYER_CLOSE);
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

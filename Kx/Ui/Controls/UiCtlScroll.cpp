/*
 * Draws the engine scroll bar's parts with the game's art, leaving every message it does not
 * answer to CtlScrollProc, its base, through FrameDefProc. The two arrow strips are shared by all
 * bars of the class: class registration loads them, unregistration closes them, and paints in
 * between pick one by orientation. Each paint message names one part, and an arrow's paint first
 * asks the same frame which part is active to choose between the normal and pressed image.
 */
#include "Kx/Ui/Controls/UiCtlScroll.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlScroll.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

// The engine bar's paint parts.
enum : u32 {
    PART_ARROW_FORWARD = 1,
    PART_ARROW_BACK = 2,
    PART_TRACK = 3,
    PART_THUMB = 4,
};
constexpr u32 ARROW_IMAGES = 4;

// The arrow strips: the vertical bar's, the horizontal bar's.
HFrameImageList s_arrows[2] = {};

bool Horizontal(FrameId id) {
    return FrameTestStyles(id, CTL_SCROLL_STYLE_HORIZONTAL) != 0;
}

void Paint(FrameId id, const FramePaintMsg& paint) {
    const bool horizontal = Horizontal(id);
    switch (paint.kind) {
        case PART_ARROW_FORWARD:
        case PART_ARROW_BACK: {
            const bool forward = paint.kind == PART_ARROW_FORWARD;
            // Preset, so the arrow is drawn unpressed if the message leaves the variable
            // unwritten.
            u32 active = CTL_SCROLL_PART_NONE;
            FrameSendMessage(id, CTL_SCROLL_MSG_GET_PART, 0, reinterpret_cast<uintptr_t>(&active));
            const bool pressed = active == (forward ? CTL_SCROLL_PART_ARROW_FORWARD : CTL_SCROLL_PART_ARROW_BACK);
            // The bool is the index: false is 0, the vertical strip, and true is 1, the horizontal
            // one. With a null strip the arrow is left undrawn.
            if (HFrameImageList arrows = s_arrows[horizontal])
                FrameAddImage(id, paint.rect, arrows, UiCtlScrollArrowImage(forward, pressed), paint.value, paint.data);
            break;
        }
        case PART_TRACK:
            UiCtlArtAddImage(id, paint.rect, horizontal ? UI_CTL_ART_SCROLL_TRACK_H : UI_CTL_ART_SCROLL_TRACK,
                             paint.value);
            break;
        case PART_THUMB:
            UiCtlArtAdd(id, paint.rect, horizontal ? UI_CTL_ART_SCROLL_THUMB_H : UI_CTL_ART_SCROLL_THUMB, paint.value,
                        paint.data);
            break;
        default: break;
    }
}

}  // namespace

u32 UiCtlScrollArrowImage(bool forward, bool pressed) {
    // A pressed forward arrow gives 1 + 2 = 3, the highest result, so the strips need ARROW_IMAGES
    // = 4 images.
    return (forward ? 1 : 0) + (pressed ? 2 : 0);
}

i32 UiCtlScrollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlScrollProc; return 0;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_arrows[0] && !s_arrows[1], "!s_arrowImgList");
            s_arrows[0] = UiCtlArtImageList(UI_CTL_ART_SCROLL_ARROWS, {16, 16}, ARROW_IMAGES);
            s_arrows[1] = UiCtlArtImageList(UI_CTL_ART_SCROLL_ARROWS_H, {16, 16}, ARROW_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            for (HFrameImageList& list : s_arrows) {
                if (list)
                    HandleClose(list);
                list = nullptr;
            }
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Part kinds outside 1 to 4 fall through to the engine bar's own painting.
            if (paint.kind < PART_ARROW_FORWARD || paint.kind > PART_THUMB)
                break;
            Paint(hdr.frameId, paint);
            return 0;
        }
        case CTL_SCROLL_MSG_GET_ARROW_SIZE: {
            float* answer = reinterpret_cast<float*>(lparam);
            answer[0] = answer[1] = UI_CTL_SCROLL_ARROW;
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

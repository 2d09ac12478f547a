/*
 * Shows a small dot, filled or hollow, by driving the engine's image list control, its base
 * procedure. The class owns one image list for all bullets, which must exist before a bullet is
 * created, as each one is given it then. Later changes only switch the index shown.
 */
#include "Kx/Ui/Controls/UiCtlBullet.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr u32 IMAGE_SIZE = 13;
// The side of the square the frame asks for, separate from the 13-unit cell that each image is cut
// from.
constexpr float SIZE = 10;
// Margins (left, bottom, right, top): the dot keeps 2 units clear of the right edge.
constexpr float BORDER[4] = {0, 0, 2, 0};

HFrameImageList s_bulletImageList = nullptr;

}  // namespace

i32 UiCtlBulletProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlImageListProc; return 0;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_bulletImageList, "!s_bulletImageList");
            s_bulletImageList = UiCtlArtImageList(UI_CTL_ART_BULLET, {IMAGE_SIZE, IMAGE_SIZE}, UI_CTL_BULLET_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_bulletImageList) {
                HandleClose(s_bulletImageList);
                s_bulletImageList = nullptr;
            }
            return 0;
        case FRAME_MSG_CREATED: {
            // The base handles its own creation first, so the image is set on a finished control;
            // its answer is kept and returned. A new bullet starts filled.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            CtlImageListSetImage(hdr.frameId, s_bulletImageList, UI_CTL_BULLET_IMAGE_FILLED);
            return answer;
        }
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, BORDER); return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = SIZE;
            return 0;
        }
        case UI_CTL_BULLET_MSG_SET_FILLED:
            // Sent to the same frame: this procedure does not handle the index message, so it
            // falls through to the base. Any wparam other than 0 means filled.
            FrameSendMessage(hdr.frameId, CTL_IMAGELIST_MSG_SET_INDEX,
                             wparam ? UI_CTL_BULLET_IMAGE_FILLED : UI_CTL_BULLET_IMAGE_HOLLOW, 0);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

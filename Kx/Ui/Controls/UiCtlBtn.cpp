/*
 * Puts the game's look on the engine's button, which it names as its base procedure. Painting,
 * margins, caption and check box metrics are answered here, and whatever is not answered goes on
 * to FrameDefProc. No state is kept per button: enabled, checked, pushed and hovered are asked of
 * the frame at each paint. The one shared thing is the check box image list, which lives from
 * class registration to unregistration.
 */
#include "Kx/Ui/Controls/UiCtlBtn.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr u32 CHECK_IMAGES = 6, CHECK_SIZE = 21;
constexpr u32 DEFAULT_STYLES = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_DEFAULT_PRIORITY;
constexpr CtlBtnCheckMetrics CHECK_METRICS{18, 18, 4};
// Margins (left, bottom, right, top) of a face and of a tab; a pressed button's caption moves
// one unit right and down.
constexpr float FACE_BORDER[4] = {12, 6, 12, 6}, TAB_BORDER[4] = {10, 4, 10, 6};
// Opposite sides change by opposite amounts, so the caption's area moves without changing size: a
// pressed face has {13, 5, 11, 7}, still 24 across and 12 down in total.
constexpr float PRESSED_SHIFT[4] = {1, -1, -1, 1};

HFrameImageList s_btnCheckImageList = nullptr;

// PaintCheck passes the first query on as checked and the second as pushed. Faces and margins
// don't tell them apart, so a checked button looks held down.
bool Active(FrameId id) {
    return CtlQueryMsg72(id) || CtlQueryMsg73(id);
}

void PaintFace(const FrameMsgHeader& hdr, const FramePaintMsg& paint) {
    const FrameId id = hdr.frameId;
    const bool enabled = FrameIsEnabled(id);
    const u32 face = UiCtlBtnFaceArt(hdr.classFlags & UI_CTL_BTN_CLASS_TAB, enabled, Active(id),
                                     FrameTestStyles(id, DEFAULT_STYLES) != 0);
    // The face covers the whole frame and not the paint's own rectangle, which the margins have
    // already narrowed for the caption.
    const FrameRect whole = UiCtlArtFrameRect(id);
    UiCtlArtAdd(id, whole, face, paint.value, paint.data);
    // Added after the face and in the same layer, since its texture op works on the colour already
    // under it. A disabled button gets no highlight.
    if (enabled && FrameHasMouseFocus(id))
        UiCtlArtAdd(id, whole, UI_CTL_ART_BTN_HIGHLIGHT, paint.value, nullptr, UI_CTL_ART_OP_DOUBLE);
}

void PaintCheck(FrameId id, const FramePaintMsg& paint) {
    // The list is null if it could not be made; the check mark is then left out.
    if (!s_btnCheckImageList)
        return;
    const u32 image = UiCtlBtnCheckImage(FrameIsEnabled(id), CtlQueryMsg72(id), CtlQueryMsg73(id));
    FrameAddImage(id, paint.rect, s_btnCheckImageList, image, paint.value, paint.data);
}

void Border(const FrameMsgHeader& hdr, float* border) {
    const float* set = (hdr.classFlags & UI_CTL_BTN_CLASS_TAB) ? TAB_BORDER : FACE_BORDER;
    const bool pressed = Active(hdr.frameId);
    for (u32 i = 0; i < 4; ++i)
        border[i] = set[i] + (pressed ? PRESSED_SHIFT[i] : 0);
}

}  // namespace

u32 UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed) {
    // Pushed is ignored while disabled, and the order turns round: checked is 4 and clear is 5.
    if (!enabled)
        return checked ? 4 : 5;
    // Checked and pushed add up, so a checked box held down gives 2 + 1 = 3.
    return (checked ? 2 : 0) + (pushed ? 1 : 0);
}

u32 UiCtlBtnFaceArt(bool tab, bool enabled, bool active, bool isDefault) {
    // The order of the tests sets the priority: a tab never shows the default look, and a disabled
    // button shows the disabled face even when it is the default one.
    if (tab)
        return !enabled ? UI_CTL_ART_BTN_TAB_DISABLED : active ? UI_CTL_ART_BTN_TAB_ACTIVE : UI_CTL_ART_BTN_TAB;
    if (!enabled)
        return UI_CTL_ART_BTN_FACE_DISABLED;
    if (isDefault)
        return active ? UI_CTL_ART_BTN_FACE_DEFAULT_ACTIVE : UI_CTL_ART_BTN_FACE_DEFAULT;
    return active ? UI_CTL_ART_BTN_FACE_ACTIVE : UI_CTL_ART_BTN_FACE;
}

i32 UiCtlBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlBtnProc; return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The list belongs to the class, so a second registration without an unregistration
            // between would overwrite an open handle.
            ASSERTMSG(!s_btnCheckImageList, "!s_btnCheckImageList");
            s_btnCheckImageList = UiCtlArtImageList(UI_CTL_ART_BTN_CHECK, {CHECK_SIZE, CHECK_SIZE}, CHECK_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_btnCheckImageList) {
                HandleClose(s_btnCheckImageList);
                s_btnCheckImageList = nullptr;
            }
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            if (paint.kind == CTL_BTN_PAINT_CHECK) {
                PaintCheck(hdr.frameId, paint);
                return 0;
            }
            // The face: the game's art with the face style, else nothing (a check box or a bare
            // caption stands on its window's own background, not on the engine's plain band).
            if (paint.kind == 0) {
                if (hdr.style & UI_CTL_BTN_STYLE_FACE)
                    PaintFace(hdr, paint);
                return 0;
            }
            // Other kinds of paint are left to the base.
            break;
        }
        case FRAME_MSG_CLIENT_BORDER:
            // Without the face style the margins stay those of the base, and the caption does not
            // shift when pressed.
            if (hdr.style & UI_CTL_BTN_STYLE_FACE) {
                Border(hdr, reinterpret_cast<float*>(lparam));
                return 0;
            }
            break;
        case CTL_BTN_MSG_DRAW_TEXT: {
            const auto& text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            UiCtlArtAddText(hdr.frameId, text, !FrameIsEnabled(hdr.frameId) || (text.options & 1));
            return 0;
        }
        case CTL_BTN_MSG_GET_CHECK_METRICS: *reinterpret_cast<CtlBtnCheckMetrics*>(lparam) = CHECK_METRICS; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

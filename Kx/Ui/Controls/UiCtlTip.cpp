/*
 * Draws a tip box around a static text: an optional solid background, the border art over it, and
 * an optional close button. One class word per frame decides all of this, and ClassWord looks it
 * up anew for painting, borders and hit tests, so the three agree. The close button's images are
 * shared by the class, loaded at registration and closed at unregistration. A hit test on the
 * button reports an element id, which later comes back in the paint message as the hovered or
 * clicked element.
 */
#include "Kx/Ui/Controls/UiCtlTip.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTexture.h"

namespace {

constexpr u32 ART_OP = 7, ART_ARG = 18;
constexpr Coord2u FACE_DIMS{64, 64};
constexpr float BORDER[4] = {7, 9, 7, 9};  // left, bottom, right, top
constexpr float BORDER_TOP_CLOSE = 20;
constexpr float BACKGROUND_INSET = 2;
constexpr float CLOSE_SIZE = 16, CLOSE_INSET = 4;
constexpr u32 CLOSE_IMAGES = 3;
// The class word given by control message 0x7FFFFFFF is kept in the slot's own word, marked
// so that a word of 0 also counts as given.
constexpr uintptr_t WORD_GIVEN = uintptr_t{1} << 32;

HFrameImageList s_closeImgList = nullptr;

// The word given last, else the parameter the class was added with, else the frame's style.
u32 ClassWord(const FrameMsgHeader& hdr) {
    // The mark is bit 32, above the word itself, so the cast to u32 drops it. A given word of 0 is
    // stored as 0x100000000 and still wins over the other two sources.
    if (hdr.param && (*hdr.param & WORD_GIVEN))
        return (u32)*hdr.param;
    // The dispatchable flag is not part of the word and is masked off. If nothing else remains,
    // the frame's style is used.
    const u32 added = hdr.classFlags & ~CLASS_FLAG_DISPATCHABLE;
    return added ? added : hdr.style;
}

void Paint(const FrameMsgHeader& hdr, const FramePaintedMsg& p) {
    if (!(p.layerMask & 1))
        return;
    const u32 word = ClassWord(hdr);
    // The threshold is the lowest word with a nonzero alpha byte. In a colour, bit 0 still asks
    // for the close button: 0xFF000001 gives both.
    const bool colored = word >= UI_CTL_TIP_COLORED;
    if (colored) {
        const FrameRect inset{p.rect.x0 + BACKGROUND_INSET, p.rect.y0 + BACKGROUND_INSET,
                              p.rect.x1 - BACKGROUND_INSET, p.rect.y1 - BACKGROUND_INSET};
        // The inset takes 4 units off each dimension, so a box 4 units wide or high, or smaller,
        // gets no background.
        if (inset.x0 < inset.x1 && inset.y0 < inset.y1)
            if (HGrMaterial background = GrMaterialCreateSolidColor(word)) {
                FrameAddMaterial(hdr.frameId, inset, background, {0, 0}, {1, 1}, 0, nullptr);
                // The material is made anew at each paint, so this handle is closed as soon as the
                // material has been added.
                HandleClose(background);
            }
    }
    char16_t art[FILE_ID_MAX_PATH];
    FilePathFromId(colored ? UI_CTL_TIP_ART_FRAMED : UI_CTL_TIP_ART_PLAIN, art);
    FrameAddArtSlicedThirds(hdr.frameId, p.rect, art, FACE_DIMS, ART_OP, ART_ARG, 0, nullptr);
    if ((word & UI_CTL_TIP_CLOSE) && s_closeImgList) {
        // In a box from (0, 0) to (100, 50) the button covers x 80 to 96 and y 30 to 46.
        // UiCtlTipOnClose uses the same constants and must keep matching.
        const FrameRect close{p.rect.x1 - CLOSE_INSET - CLOSE_SIZE, p.rect.y1 - CLOSE_INSET - CLOSE_SIZE,
                              p.rect.x1 - CLOSE_INSET, p.rect.y1 - CLOSE_INSET};
        const bool hovered = p.trackedElement == UI_CTL_TIP_HIT_CLOSE;
        const bool pressed = p.clickedElement == UI_CTL_TIP_HIT_CLOSE;
        FrameAddImage(hdr.frameId, close, s_closeImgList, UiCtlTipCloseImage(hovered, pressed), 0, nullptr);
    }
}

}  // namespace

void UiCtlTipBorder(bool closeButton, float border[4]) {
    for (u32 i = 0; i < 4; ++i)
        border[i] = BORDER[i];
    // The top margin grows from 9 to 20, the button's inset of 4 plus its size of 16, which keeps
    // the text below it.
    if (closeButton)
        border[3] = BORDER_TOP_CLOSE;
}

bool UiCtlTipOnClose(float x, float y, float w, float h) {
    // The lower edges belong to the button and the upper ones do not: at width 100, x = 80 hits
    // and x = 96 misses.
    return x >= w - CLOSE_INSET - CLOSE_SIZE && x < w - CLOSE_INSET && y >= h - CLOSE_INSET - CLOSE_SIZE &&
           y < h - CLOSE_INSET;
}

u32 UiCtlTipCloseImage(bool hovered, bool pressed) {
    // Pressed counts only while hovered, so dragging off the button shows the normal face again.
    return !hovered ? 0 : pressed ? 2 : 1;
}

i32 UiCtlTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc;
            return 1;
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERTMSG(!s_closeImgList, "!s_closeImgList");
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(UI_CTL_TIP_ART_CLOSE, art);
            s_closeImgList = FrameImageListCreate(0, ART_OP, ART_ARG, {16, 16}, {64, 32}, art, CLOSE_IMAGES);
            break;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_closeImgList) {
                HandleClose(s_closeImgList);
                s_closeImgList = nullptr;
            }
            break;
        // The box is drawn before the message goes on to the base text.
        case FRAME_MSG_PAINTED: Paint(hdr, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER:
            UiCtlTipBorder(ClassWord(hdr) & UI_CTL_TIP_CLOSE, reinterpret_cast<float*>(lparam));
            return 1;
        case FRAME_MSG_HIT_TEST_FRAME: {
            const auto* t = reinterpret_cast<const FrameMsgHitTest*>(wparam);
            if ((ClassWord(hdr) & UI_CTL_TIP_CLOSE) && UiCtlTipOnClose(t->x, t->y, t->width, t->height)) {
                *t->result = UI_CTL_TIP_HIT_CLOSE;
                return 1;
            }
            break;
        }
        case UI_CTL_TIP_MSG_SET_WORD:
            // The word lives in the slot hdr.param points to; without one the message has no
            // effect.
            if (hdr.param) {
                const uintptr_t given = WORD_GIVEN | (u32)wparam;
                // Giving the same word again costs no repaint. A new one can change the colour
                // and, through the close button, the top margin, so both content and size are
                // invalidated.
                if (*hdr.param != given) {
                    *hdr.param = given;
                    FrameInvalidateContent(hdr.frameId);
                    FrameInvalidateSize(hdr.frameId);
                }
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

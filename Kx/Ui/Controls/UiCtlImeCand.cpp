/*
 * Dresses the engine's input method windows by chaining a procedure in front of each engine one
 * and changing only some answers. The candidate window gets its look from the panel class added at
 * creation and hands the engine, in its setup record, the procedures for its buttons, rows, scroll
 * bar and label. The paging buttons build on the candidate button, which in turn builds on the
 * game's button. Nothing is stored here: pushed, checked and hovered states are asked of the frame
 * whenever they are needed.
 */
#include "Kx/Ui/Controls/UiCtlImeCand.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImeWnd.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlSelectable.h"

namespace {

// The candidate button's paint parts and its check mark.
enum : u32 { PART_FACE = 0, PART_CHECK = 1 };
constexpr u32 CHECK_LAYER = 4;
constexpr Coord2u CHECK_AT{32, 0}, CHECK_SIZE{32, 32};
constexpr CtlBtnCheckMetrics CHECK_METRICS{32, 32, 8};
// The page counter's text flags.
constexpr u32 LABEL_FLAGS = 17;

// The answer is written through the pointer in lparam; a message that nobody answers reads as 0.
u32 Query(FrameId id, u32 msgId) {
    u32 value = 0;
    FrameSendMessage(id, msgId, 0, reinterpret_cast<uintptr_t>(&value));
    return value;
}

void PaintButton(FrameId id, const FramePaintMsg& paint) {
    if (paint.kind == PART_FACE) {
        // A button that is neither pushed nor hovered has face 0 and draws nothing, so the panel
        // shows through.
        if (const u32 face = UiCtlImeCandBtnFace(Query(id, CTL_BTN_MSG_GET_PUSHED) != 0, FrameHasMouseFocus(id)))
            UiCtlArtAdd(id, UiCtlArtFrameRect(id), face, paint.value, paint.data, UI_CTL_ART_OP, 0);
        return;
    }
    if (!Query(id, CTL_BTN_MSG_GET_CHECKED))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(UI_CTL_ART_IME_BTN_CHECK, path);
    // The art file holds more than the mark: its full size is passed along with the 32 by 32 cell
    // that starts 32 units across, and that cell is drawn into the paint rectangle.
    const UiCtlArtFile art = UiCtlArtOf(UI_CTL_ART_IME_BTN_CHECK);
    FrameAddArt(id, paint.rect, path, {art.width, art.height}, CHECK_AT, CHECK_SIZE, UI_CTL_ART_OP, 0, CHECK_LAYER,
                paint.data);
}

// The margins of a candidate button (all sides `side`), moved while it is pushed.
void Border(FrameId id, float side, float* border) {
    const bool pushed = Query(id, CTL_BTN_MSG_GET_PUSHED) != 0;
    // Opposite sides change by opposite amounts, so the content moves 2 right and 2 down without
    // changing size: a border of 10 becomes 12, 8, 8, 12 while pushed, and a border of 4 becomes
    // 6, 2, 2, 6.
    for (u32 i = 0; i < 4; ++i)
        border[i] = side + (pushed ? UI_CTL_IME_PUSH_OFFSET[i] : 0);
}

// A paging button: the candidate button with a plain caption and narrower margins.
i32 PageButton(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, const char16_t* caption) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATED: {
            // The candidate button handles creation first, and the caption is set only if the
            // frame is still valid afterwards. It is literal text, not a coded string.
            const i32 answer = UiCtlImeCandBtnProc(hdr, wparam, lparam);
            if (FrameIsValid(hdr.frameId))
                CtlBtnSetLiteralText(hdr.frameId, caption);
            return answer;
        }
        case FRAME_MSG_CLIENT_BORDER:
            Border(hdr.frameId, UI_CTL_IME_PAGE_BORDER, reinterpret_cast<float*>(lparam));
            return 0;
        default: return UiCtlImeCandBtnProc(hdr, wparam, lparam);
    }
}

}  // namespace

u32 UiCtlImeCandBtnFace(bool pushed, bool hovered) {
    // Pushed wins over hovered, since a button being pressed usually has the pointer on it too.
    return pushed ? (u32)UI_CTL_ART_IME_BTN_PUSHED : hovered ? (u32)UI_CTL_ART_IME_BTN_HOVER : 0u;
}

i32 UiCtlImeCandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlImeCandProc; return 0;
        case FRAME_MSG_CREATED: FrameAddClass(hdr.frameId, UiCtlPanelProc, UI_CTL_IME_PANEL); break;
        // The panel draws the window; the engine's background stays out.
        case FRAME_MSG_PAINTED: return 0;
        case CTL_IME_CAND_MSG_GET_SETUP:
            // The setup record is filled by position. The five procedures share one type, so
            // swapping two of them, such as next and previous, would still compile and give the
            // window the wrong parts.
            ASSERTMSG(lparam, "param");
            *reinterpret_cast<CtlImeCandSetup*>(lparam) =
                CtlImeCandSetup{UiCtlImeCandNextProc, UiCtlImeCandPrevProc, UiCtlImeCandItemProc, UiCtlScrollProc,
                                UiCtlImeCandLabelProc, 2.0f, 3.0f, 6.0f, 16.0f, 60.0f, 24.0f};
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlImeReadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlImeReadingProc; return 0;
        case FRAME_MSG_CREATED: FrameAddClass(hdr.frameId, UiCtlPanelProc, UI_CTL_IME_PANEL); break;
        case FRAME_MSG_PAINT:
            // Part 0 is dropped so that the base does not draw it over the panel; the other parts
            // still reach the engine.
            if (reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0)
                return 0;
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlImeCandBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = UiCtlBtnProc; return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Both parts are answered here even when nothing is drawn, which keeps the base
            // button's own face and check mark from appearing. Unknown parts go to the base.
            if (paint.kind != PART_FACE && paint.kind != PART_CHECK)
                break;
            PaintButton(hdr.frameId, paint);
            return 0;
        }
        case FRAME_MSG_CLIENT_BORDER: Border(hdr.frameId, UI_CTL_IME_BTN_BORDER, reinterpret_cast<float*>(lparam)); return 0;
        case CTL_BTN_MSG_GET_CHECK_METRICS: *reinterpret_cast<CtlBtnCheckMetrics*>(lparam) = CHECK_METRICS; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlImeCandNextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return PageButton(hdr, wparam, lparam, u">");
}

i32 UiCtlImeCandPrevProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return PageButton(hdr, wparam, lparam, u"<");
}

i32 UiCtlImeCandItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTLTEXTSELECTABLE_MSG_DRAW_NUMBER && wparam) {
        // The caller's record is read-only, so the centring flag is added to a copy and the other
        // alignment bits are kept. The copy lives on the stack and is valid only until the call
        // returns.
        FrameTextMessage centred = *reinterpret_cast<const FrameTextMessage*>(wparam);
        centred.alignFlags |= FrameTextAlign::CENTER_H;
        return UiCtlSelectableProc(hdr, reinterpret_cast<uintptr_t>(&centred), lparam);
    }
    return UiCtlSelectableProc(hdr, wparam, lparam);
}

i32 UiCtlImeCandLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        // Here the flags travel in wparam by value, and the message then goes on to the base.
        case FRAME_MSG_CREATED: FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_FLAGS, LABEL_FLAGS, 0); break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

/*
 * Gives the engine's slider, list, page control and static text the game's look by answering their
 * paint, metrics, border and text messages. Three of these classes also answer metrics queries,
 * and through them the list names its scroll bar class and the page control names the body and tab
 * classes. What a procedure does not answer, and some messages it only reacts to, go on to
 * FrameDefProc. Nothing is stored between messages: enabled and checked states are asked of the
 * frame whenever something is drawn or a border is wanted.
 */
#include "Kx/Ui/Controls/UiCtlSkins.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"

namespace {

constexpr CtlSliderMetrics SLIDER_METRICS{16, 32, 32};
// The list's row highlight reaches past the row: left, bottom, right, top.
constexpr float ROW_GROWTH[4] = {3, 1, 5, 1};
constexpr u32 LIST_TEXT = 0xFFF0F0F0, LIST_TEXT_SELECTED = 0xFFFFEAB8;
constexpr u32 LIST_TEXT_FLAGS = 0x10, TAB_TEXT_FLAGS = 0x40;
// Naming the body and tab procedures here is what ties them to the page control; neither answers
// FRAME_MSG_GET_BASE itself.
constexpr CtlPageMetrics PAGE_METRICS{UiCtlPageBodyProc, UiCtlPageTabProc, 8, 0, -2, 26, 0};

// The caller's alignment bits are added to those the control already put in the message, so
// neither set is lost.
void AddText(FrameId id, const FrameTextMessage& text, u32 alignFlags, u32 color) {
    FrameAddText(id, text.text, text.length, text.rect, text.alignFlags | alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                 text.fontFlags, color, text.result, text.models, UI_CTL_ART_TEXT_LAYER);
}

bool Checked(FrameId id) {
    // Starts at 0, so an unanswered query reads as unchecked.
    u32 checked = 0;
    FrameSendMessage(id, CTL_BTN_MSG_GET_CHECKED, 0, reinterpret_cast<uintptr_t>(&checked));
    return checked != 0;
}

}  // namespace

i32 UiCtlSliderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlSliderProc; return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Read at each paint, since track and thumb both have a separate image for the
            // disabled slider.
            const bool on = FrameIsEnabled(hdr.frameId);
            if (paint.kind == CTL_SLIDER_PAINT_TRACK) {
                UiCtlArtAdd(hdr.frameId, paint.rect, on ? UI_CTL_ART_SLIDER_TRACK : UI_CTL_ART_SLIDER_TRACK_OFF,
                            paint.value, paint.data);
                return 0;
            }
            if (paint.kind == CTL_SLIDER_PAINT_THUMB) {
                UiCtlArtAddImage(hdr.frameId, paint.rect, on ? UI_CTL_ART_SLIDER_THUMB : UI_CTL_ART_SLIDER_THUMB_OFF,
                                 paint.value, UI_CTL_ART_OP, paint.data);
                return 0;
            }
            // A paint kind other than track or thumb goes on to the base slider.
            break;
        }
        // The images depend on the enabled state, so a change must repaint the slider. The break
        // still lets the base class see the message.
        case FRAME_MSG_ENABLE: FrameInvalidateContent(hdr.frameId); break;
        case CTL_SLIDER_MSG_GET_METRICS: *reinterpret_cast<CtlSliderMetrics*>(lparam) = SLIDER_METRICS; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlListProc; return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Only paint kind 1 is drawn here; other kinds stay with the engine list.
            if (paint.kind != 1)
                break;
            const FrameRect& r = paint.rect;
            // The growth moves each edge outwards: a row from (0, 0) to (100, 20) is highlighted
            // from (-3, -1) to (105, 21).
            UiArtDrawHighlight(hdr.frameId,
                               {r.x0 - ROW_GROWTH[0], r.y0 - ROW_GROWTH[1], r.x1 + ROW_GROWTH[2], r.y1 + ROW_GROWTH[3]},
                               paint.value, true, false, paint.data);
            return 0;
        }
        case CTL_LIST_MSG_GET_METRICS:
            *reinterpret_cast<CtlListMetrics*>(lparam) = CtlListMetrics{UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
            return 0;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            // The three draw messages carry the same text structure and differ only in the colour
            // they call for, so the message id picks it.
            const u32 color = hdr.msgId == CTL_LIST_MSG_DRAW_TEXT            ? LIST_TEXT
                              : hdr.msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? UI_CTL_ART_TEXT_DIM
                                                                             : LIST_TEXT_SELECTED;
            AddText(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam), LIST_TEXT_FLAGS, color);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlPageProc; return 0;
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, nullptr); return 0;
        case CTLPAGE_MSG_GET_METRICS:
            // A single state asks for no classes and no insets.
            *reinterpret_cast<CtlPageMetrics*>(lparam) = wparam ? CtlPageMetrics{} : PAGE_METRICS;
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlPageBodyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // Bit 0 is layer 0, so the art is added only when that layer is painted. The message
            // then goes on to FrameDefProc in either case.
            if (paint.layerMask & 1)
                UiCtlArtAdd(hdr.frameId, paint.rect, UI_CTL_ART_PAGE_BODY, 0);
            break;
        }
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, UI_CTL_PAGE_BODY_BORDER); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlPageTabProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // The checked state is the selected tab, and it must be read the same way here and in
            // the border case below so that face and margins agree.
            if (paint.layerMask & 1)
                UiCtlArtAdd(hdr.frameId, paint.rect,
                            Checked(hdr.frameId) ? UI_CTL_ART_PAGE_TAB_SELECTED : UI_CTL_ART_PAGE_TAB, 0);
            break;
        }
        case FRAME_MSG_CLIENT_BORDER:
            // Bottom and top add up to 16 in both sets (4 + 12 and 2 + 14). Selecting a tab
            // therefore raises its content by 2 units without changing the height the margins
            // take.
            UiCtlArtSetBorder(lparam, Checked(hdr.frameId) ? UI_CTL_TAB_BORDER_SELECTED : UI_CTL_TAB_BORDER);
            return 0;
        case CTL_BTN_MSG_DRAW_TEXT:
            // Unlike the face, the caption colour depends on whether the tab is enabled, not on
            // whether it is selected.
            AddText(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam), TAB_TEXT_FLAGS,
                    FrameIsEnabled(hdr.frameId) ? UI_CTL_ART_TEXT : UI_CTL_ART_TEXT_DIM);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        // Breaks instead of returning, so the base text class also gets the message after the
        // style is set.
        case FRAME_MSG_CREATED: FrameSetTextStyle(hdr.frameId, UI_CTL_LABEL_TEXT_STYLE); break;
        case FRAME_MSG_CLIENT_BORDER: {
            UiCtlArtSetBorder(lparam, nullptr);
            // The plain border is written first, then only its bottom and top are replaced. With a
            // font height of 18 each gets 9, one full line in total.
            if (hdr.style & UI_CTL_LABEL_STYLE_SPACED) {
                float* border = reinterpret_cast<float*>(lparam);
                border[1] = border[3] = FrameGetFontHeight(hdr.frameId) / 2;
            }
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

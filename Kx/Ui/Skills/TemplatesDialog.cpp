// What the template load and save dialogs share: their column of buttons and the notice shown
// once the agent a dialog works for has left.
#include <algorithm>

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Skills/Templates.h"

namespace {

// Places and measures the column of buttons on a dialog's right edge, and builds the coloured text
// notice. The buttons must already exist as children, since both column functions find them by
// code and measure them. The layout function returns the column's left edge, which tells the
// caller how much width is left for its other children.
constexpr u32 NOTICE_STYLE = 0x24080, NOTICE_MOUSE_FLAGS = 17, NOTICE_COLOR = 0xFFFC423B;
constexpr i32 NOTICE_Z = 1;
constexpr float DIALOG_LIST_MIN_WIDTH = 200, DIALOG_LIST_MIN_HEIGHT = 120;

}  // namespace

float TemplatesLayoutButtons(FrameId dialog, const FrameMsgLayout& layout, u32 close, u32 action, u32 open, u32 refresh) {
    const float x = std::max(layout.clientWidth - TEMPLATES_BUTTON_WIDTH, 0.0f);
    const FrameId closeButton = FrameGetChild(dialog, close);
    // y grows upwards: the close button's top is the client's.
    const float closeHeight = FrameMeasure(closeButton, {TEMPLATES_BUTTON_WIDTH, layout.clientHeight}).y;
    const float below = std::max(layout.clientHeight - closeHeight, 0.0f);
    FrameSetRect(closeButton, {x, below}, {TEMPLATES_BUTTON_WIDTH, closeHeight});
    // Both codes are placed from the same `below`, so the two buttons share one place instead of
    // stacking. With a client 300 high, a close button of 30 and a button of 25, `below` is 270
    // and the button starts at 245.
    for (const u32 code : {action, open}) {
        const FrameId button = FrameGetChild(dialog, code);
        const float h = FrameMeasure(button, {TEMPLATES_BUTTON_WIDTH, layout.clientHeight}).y;
        FrameSetRect(button, {x, std::max(below - h, 0.0f)}, {TEMPLATES_BUTTON_WIDTH, h});
    }
    const FrameId refreshButton = FrameGetChild(dialog, refresh);
    const float h = FrameMeasure(refreshButton, {TEMPLATES_BUTTON_WIDTH, layout.clientHeight}).y;
    FrameSetRect(refreshButton, {x, 0}, {TEMPLATES_BUTTON_WIDTH, h});
    return x;
}

// Takes no open button because that one shares the action button's place and adds no height.
void TemplatesMeasureButtons(FrameId dialog, FrameMsgMeasure& measure, u32 close, u32 action, u32 refresh) {
    float column = 0;
    for (const u32 code : {close, action, refresh})
        column += FrameMeasure(FrameGetChild(dialog, code), {TEMPLATES_BUTTON_WIDTH, measure.maxHeight}).y;
    measure.answer[0] = DIALOG_LIST_MIN_WIDTH + TEMPLATES_BUTTON_WIDTH;
    measure.answer[1] = std::max(column, DIALOG_LIST_MIN_HEIGHT);
}

FrameId TemplatesCreateLeftNotice(FrameId dialog, u32 code, u32 text, const char16_t* agentName) {
    const FrameId notice = FrameCreate(dialog, NOTICE_STYLE, code, CtlTextProc, 0, nullptr);
    CtlTextSetText(notice, TextEncode(text, TEXT_PARAM_SEGMENT1, agentName, 0u));
    FrameAddClass(notice, UiCtlTipProc, 0);
    FrameSetMouseFlags(notice, NOTICE_MOUSE_FLAGS, 0);
    FrameSetZOrder(notice, NOTICE_Z);
    CtlTextSetColor(notice, NOTICE_COLOR);
    return notice;
}

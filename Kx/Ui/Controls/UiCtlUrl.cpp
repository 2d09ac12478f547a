/*
 * Turns the engine's text button into a link chosen by a row number. The row is kept in the
 * frame's own word, set at creation and replaced by the set message, and each set also changes the
 * label. A click reads the row back and opens its URL id.
 */
#include "Kx/Ui/Controls/UiCtlUrl.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

// Callers name a row by its position, so inserting or reordering entries changes what existing row
// numbers mean. Row 1, for example, is URL id 27 with label text 13.
constexpr UiCtlUrlRow s_urlInfo[UI_CTL_URL_ROWS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// The row lives in the slot's own word.
u32 Row(const FrameMsgHeader& hdr) {
    // A frame with no word reads as row 0.
    return hdr.param ? (u32)*hdr.param : 0;
}

void SetRow(const FrameMsgHeader& hdr, u32 row) {
    ASSERTMSG(row < UI_CTL_URL_ROWS, "url < arrsize(s_urlInfo)");
    *hdr.param = row;
    CtlTextBtnSetText(hdr.frameId, TextEncodeId(s_urlInfo[row].labelTextId));
}

}  // namespace

const UiCtlUrlRow& UiCtlUrlGetRow(u32 row) {
    ASSERTMSG(row < UI_CTL_URL_ROWS, "url < arrsize(s_urlInfo)");
    return s_urlInfo[row];
}

i32 UiCtlUrlProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The create parameter is a row, not the text button's caption.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = CtlTextBtnProc;
            *base->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The base class must create the text button before SetRow can give it a label.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            SetRow(hdr, (u32)*reinterpret_cast<const uintptr_t*>(wparam));
            return answer;
        }
        case FRAME_MSG_NOTIFY_HOOK:
            // The click is acted on here and still passed on to the base class.
            if (reinterpret_cast<const NotifyParams*>(wparam)->notifyId == CTLTEXTBTN_NOTIFY_CLICK)
                UiOpenUrl(s_urlInfo[Row(hdr)].urlId);
            break;
        case UI_CTL_URL_MSG_SET: SetRow(hdr, (u32)wparam); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

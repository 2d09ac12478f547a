// The chat window's small parts: the state button, the channel filter strip, the tab row and its
// tabs, and the chat edit class both of its boxes wear.
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/SocialInt.h"

namespace {

// ---- The state button ------------------------------------------------------------------------------

// Two 40 x 32 images, one above the other, on a 64 x 64 sheet: closed, then open.
constexpr u32 ART_STATE = 143014;
constexpr Coord2u STATE_SHEET = {64, 64}, STATE_IMAGE = {40, 32};

// One is allocated per button frame on create and freed on destroy; StateButtonClass keeps its
// address in the frame's param word.
struct StateButton {
    u32 state = GM_CHAT_STATE_INITIAL;
};

i32 StateButtonClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The word is set to 0 on destroy, so this can be null, and the paint and state cases test it
    // before use.
    auto* button = hdr.param ? reinterpret_cast<StateButton*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: *hdr.param = reinterpret_cast<uintptr_t>(new StateButton); break;
        case FRAME_MSG_DESTROY:
            delete button;
            *hdr.param = 0;
            break;
        case FRAME_MSG_PAINT:
        // Answered here, so neither message reaches FrameDefProc; the picture is added on
        // FRAME_MSG_PAINTED instead.
        case FRAME_MSG_CLIENT_BORDER: return 1;
        case FRAME_MSG_PAINTED: {
            const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // A state past GM_CHAT_STATE_TYPING has no image, and the art belongs to the layer of
            // mask bit 0, so it is left out when that layer is not being painted.
            if (!button || button->state > GM_CHAT_STATE_TYPING || !(painted.layerMask & 1))
                break;
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(ART_STATE, path);
            // The open image starts one image height down: closed reads the sheet at {0, 0}, the
            // other drawable states at {0, 32}.
            const Coord2u at = {0, button->state == GM_CHAT_STATE_CLOSED ? 0u : STATE_IMAGE.y};
            FrameAddArt(hdr.frameId, painted.rect, path, STATE_SHEET, at, STATE_IMAGE, 7, 18, 0, nullptr);
            break;
        }
        // The state is stored as it comes and judged when painted; the invalidation is what brings
        // the new image onto the screen.
        case GM_CHAT_BTN_MSG_SET_STATE:
            if (button) {
                button->state = (u32)wparam;
                FrameInvalidateContent(hdr.frameId);
            }
            return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- The filter strip --------------------------------------------------------------------------------

struct FilterRow {
    u32 commType, caption, observerCaption;
};
// A row's index is also its checkbox's child id and its place from the left, so OnNotify can look
// the channel up by child id. Reordering the rows moves caption, channel and position together.
constexpr FilterRow FILTER_ROWS[GM_CHAT_FILTERS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// Keeps no state of its own: the boxes are set from the chat log's hidden channels on create, and
// later clicks are written straight to the preferences.
class CGmChatFilters final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Read once, so the captions stay as chosen for as long as the strip lives; just the third
        // row has a different observer caption, 719 for 720.
        const bool observing = GmProcs().missionIsObserver();
        for (u32 i = 0; i < GM_CHAT_FILTERS; ++i) {
            const FilterRow& row = FILTER_ROWS[i];
            const FrameId button =
                FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, i, UiCtlBtnProc,
                            (uintptr_t)TextEncodeId(observing ? row.observerCaption : row.caption), nullptr);
            // The log knows hidden channels while the box says shown, hence the negation.
            FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, !ChatLogIsChannelHidden(row.commType), 0);
        }
    }
    void OnNotify(const NotifyParams& n) override {
        // The child id is checked before it indexes FILTER_ROWS.
        if (n.childId >= GM_CHAT_FILTERS || (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED))
            return;
        const u32 pref = ChatLogGetChannelPref(FILTER_ROWS[n.childId].commType);
        ASSERTMSG(pref != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
        // The preference flag means hidden, so unchecking a box sets it and checking clears it.
        PrefSetFlag(pref, n.notifyId == CTL_BTN_NOTIFY_UNCHECKED);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // Equal shares: with six filters a strip 300 wide gives 50 to each, and the third starts
        // at x0 + 100.
        const float width = (f.x1 - f.x0) / GM_CHAT_FILTERS;
        for (u32 i = 0; i < GM_CHAT_FILTERS; ++i)
            FrameSetRect(FrameGetChild(m_frameId, i), {f.x0 + width * i, f.y0}, {width, f.y1 - f.y0});
    }
};

// ---- The tab row ----------------------------------------------------------------------------------------

// The selected tab's face: sliced art with 32 x 32 corners.
constexpr u32 ART_TAB = 134756;
constexpr Coord2u TAB_SHEET = {128, 64};
constexpr float TAB_CORNERS[4] = {32, 32, 32, 32};

// Keeps no selection of its own: at each painted message it asks the tab row which page is shown
// and adds the face if that page is this tab's.
i32 TabProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER)
        return 1;
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        u32 shown = 0xFFFFFFFF;
        FrameSendMessage(FrameGetParent(hdr.frameId), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&shown);
        // A tab's child id is the bitwise complement of its page's id: the tab of page 2 has id
        // 0xFFFFFFFD, and ~ gives 2 back.
        if (~FrameGetChildId(hdr.frameId) == shown && (painted.layerMask & 1)) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(ART_TAB, path);
            FrameAddArtSliced(hdr.frameId, painted.rect, TAB_CORNERS, path, TAB_SHEET, 7, 18, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

struct PageRow {
    u32 state = GM_CHAT_STATE_INITIAL;
};

i32 PageClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    auto* row = hdr.param ? reinterpret_cast<PageRow*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            *hdr.param = reinterpret_cast<uintptr_t>(new PageRow);
            FrameSetMouseFlags(hdr.frameId, 0, 0x3F);
            break;
        case FRAME_MSG_DESTROY:
            delete row;
            *hdr.param = 0;
            break;
        case CTLPAGE_MSG_GET_METRICS: {
            // The default runs first and its answer is returned; the tab class is put in
            // afterwards, so nothing the default writes there can replace TabProc.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            reinterpret_cast<CtlPageMetrics*>(lparam)->tabClass = TabProc;
            return answer;
        }
        case GM_CHAT_PAGE_MSG_SET_STATE:
            if (row) {
                row->state = (u32)wparam;
                FrameInvalidateContent(hdr.frameId);
            }
            return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- The chat edit class ---------------------------------------------------------------------------------

constexpr u32 TIP_CHILD = 0x1000000;
constexpr u32 TIP_STYLE = 288;
constexpr float TIP_WIDTH_MAX = 400;

// The tip beside the box: right of it when the box is in the left half of the screen, else
// left of it; below it in the upper half, else above.
void PlaceTip(FrameId box, FrameId tip) {
    const FrameRect r = FrameGetRect(box);
    const FrameVec2 root = FrameGetRootSize();
    const FrameVec2 size = FrameMeasure(tip, {TIP_WIDTH_MAX, 0});
    // With a root 1000 wide, a box from 100 to 300 has its centre at 200, so the tip starts at
    // 300. A box from 700 to 900 with a tip 150 wide puts it at 550, its right edge on the box.
    const float x = (r.x0 + r.x1) / 2 < root.x / 2 ? r.x1 : r.x0 - size.x;
    // y grows upward, so y1 is the box's top. A centre exactly halfway counts as the lower half
    // and puts the tip above.
    const float y = (r.y0 + r.y1) / 2 > root.y / 2 ? r.y0 - size.y : r.y1;
    // The corner is worked out in root coordinates, but the tip is a child of the box and needs it
    // in the box's own.
    const FrameVec2 local = FrameMapPoint(0, {x, y}, box);
    FrameSetRect(tip, local, size);
}

// A box has at most one tip, found by TIP_CHILD: a second text reuses the frame, and GM_TEXT_NONE
// destroys it or does nothing when there is none.
void SetTip(FrameId box, u32 textId) {
    FrameId tip = FrameGetChild(box, TIP_CHILD);
    if (textId == GM_TEXT_NONE) {
        if (tip)
            FrameDestroy(tip);
        return;
    }
    if (!tip) {
        tip = FrameCreate(box, TIP_STYLE, TIP_CHILD, CtlTextMlProc, 0, nullptr);
        FrameAddClass(tip, UiCtlTipProc, 0);
    }
    CtlTextMlSetText(tip, TextEncodeId(textId));
    // Placed after the text is set, because the position depends on the measured size.
    PlaceTip(box, tip);
}

}  // namespace

FrameId GmChatBtnCreate(FrameId parent, u32 style, u32 childId) {
    const FrameId button = FrameCreate(parent, style, childId, UiCtlBtnProc, 0, u"BtnStateSwitch");
    FrameAddClass(button, StateButtonClass, 0);
    return button;
}

i32 GmChatFiltersProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGmChatFilters>(hdr, wparam, lparam);
}

// PageClass on top of the page control is what gives the row's tabs TabProc, through its answer to
// CTLPAGE_MSG_GET_METRICS.
FrameId GmChatPageCreate(FrameId parent, u32 style, u32 childId) {
    const FrameId row = FrameCreate(parent, style, childId, CtlPageProc, 0, u"Tabs");
    FrameAddClass(row, PageClass, 0);
    return row;
}

i32 GmChatEditClassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            // The parent sees the key first; a nonzero answer uses it up and the edit control does
            // not get it.
            if (FrameNotifyParent(hdr.frameId, GM_CHAT_EDIT_NOTIFY_KEY, wparam, 0))
                return 1;
            break;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            const auto& text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            // The parent writes the colour through this pointer; if it leaves it alone, the text
            // is drawn with 0.
            u32 color = 0;
            FrameNotifyParent(hdr.frameId, GM_CHAT_EDIT_NOTIFY_COLOR, 0, (uintptr_t)&color);
            FrameAddText(hdr.frameId, text.text, text.length, text.rect, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                         text.fontFlags, color, text.result, text.models, FRAME_LAYER_TEXT);
            // The text has been added with the parent's colour, so the default must not draw it
            // again.
            return 1;
        }
        // Redrawing makes the box ask its parent for the colour again.
        case GM_CHAT_EDIT_MSG_REFRESH: FrameInvalidateContent(hdr.frameId); return 1;
        case GM_CHAT_EDIT_MSG_SET_TIP: SetTip(hdr.frameId, (u32)wparam); return 1;
        // The tip's side and position follow the box's rectangle, so it is placed anew whenever
        // that changes; the default still gets the message.
        case FRAME_MSG_RECT_CHANGED:
            if (const FrameId tip = FrameGetChild(hdr.frameId, TIP_CHILD))
                PlaceTip(hdr.frameId, tip);
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
